#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

// The icon in the desktop's notification area.
class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    // Adds the icon; false when the desktop has no tray.
    virtual bool Create(const QString& toolTip, const QIcon& icon, QMenu* menu) = 0;
    // Whether the icon was added; only then can the window hide in the tray.
    virtual bool HasWindow() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsShown() const = 0;
    virtual void SetToolTip(const QString& text) = 0;

    // What the desktop tells of a click on the icon; a click or a double
    // click runs the default action once.
    void Activated(QSystemTrayIcon::ActivationReason reason);

    // The icon's default action.
    std::function<void()> onActivated;
};

using TrayIconFactory = std::function<std::unique_ptr<ITrayIcon>()>;
// Replaces how tray icons are made; an empty factory restores the desktop's.
void SetTrayIconFactory(TrayIconFactory factory);
std::unique_ptr<ITrayIcon> MakeTrayIcon();

// The main window's tray: the option that hides the minimised window in the
// tray, and the tray menu's minimise / restore.
class CTrayController : public QObject {
    Q_OBJECT
public:
    CTrayController(QWidget* window, QMenu* menu, QObject* parent = nullptr);
    ~CTrayController() override;

    // At start, when the setting asks for the tray.
    void StartUp();
    // "Minimize to tray" (33111): inverts the setting, tries to add the icon
    // while there is none, shows or hides it, and saves.
    void OnMinimizeToTrayOption();
    // "Minimize / Maximize to tray" (33112), also the icon's default action.
    void OnTrayMinimizeRestore();
    // A minimise of the window; true when it went to the tray.
    bool OnMinimize();

    bool IsInTray() const { return m_inTray; }
    ITrayIcon* Icon() const { return m_icon.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateIcon();
    void HideToTray();
    void RestoreFromTray();
    void OnMessageShowing(QWidget* parent);

    QWidget* m_window;
    QMenu* m_menu;
    std::unique_ptr<ITrayIcon> m_icon;
    bool m_inTray = false;
    // The window's tool windows (a floating toolbar) that went into the tray with it.
    QList<QPointer<QWidget>> m_toolWindows;
    // The window comes back from the tray as it was before: maximised or not.
    bool m_wasMaximized = false;
};
