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
class QTimer;
class QWindowStateChangeEvent;
class QWidget;

// The icon in the desktop's notification area.
class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    // Adds the icon; false when the desktop has no tray.
    virtual bool Create(const QString& toolTip, const QIcon& icon, QMenu* menu) = 0;
    // Whether the icon was added; only then can the window hide in the tray.
    virtual bool HasWindow() const = 0;
    // Whether the desktop has a tray for the icon now: the program that
    // keeps it (a panel) may end or restart long after the icon was added.
    virtual bool IsTrayAvailable() const = 0;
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

// The window comes forward, out of the task bar, with the question that is
// open over it (a message box, a dialog) on top of it: the window takes no
// input while the question waits, so it must never be out of sight.
void BringForwardWithQuestion(QWidget* window);

// The main window's tray: the option that hides the minimised window in the
// tray, and the tray menu's minimise / restore. The window is never hidden
// where the user cannot reach it: not while a question waits over it, and
// not in a tray that is gone.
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
    // While a question is open the window comes forward with it instead.
    void OnTrayMinimizeRestore();
    // A minimise of the window; true when it went to the tray. While a
    // question is open over the window, the window stays in the task bar
    // with it and goes into the tray once it is answered.
    bool OnMinimize();

    bool IsInTray() const { return m_inTray; }
    ITrayIcon* Icon() const { return m_icon.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateIcon();
    // The icon was added and the desktop's tray is there to click it.
    bool CanHideInTray() const;
    void HideToTray();
    void RestoreFromTray();
    // The tray went while the window was in it: the window waits in the task bar.
    void OnTrayGone();
    // The window and its tool windows shown again as they were.
    void LeaveTray();
    void OnMessageShowing(QWidget* parent);
    // A window of the program that belongs to this one: itself, none (a
    // message of the program), or one out of view that only this window
    // brings back.
    bool IsOfThisWindow(QWidget* owner) const;
    // The modal dialog open over the window (a message box, a dialog of
    // its pages); null when none.
    QWidget* OpenQuestion() const;
    bool IsQuestion(QWidget* widget) const;
    void OnQuestionAnswered();
    void OnWindowStateChange(const QWindowStateChangeEvent& change);
    void OnWindowExposed();
    void OnDialogShownOrHidden(QWidget* widget, bool shown);

    QWidget* m_window;
    QMenu* m_menu;
    std::unique_ptr<ITrayIcon> m_icon;
    bool m_inTray = false;
    // The window's tool windows (a floating toolbar) that went into the tray with it.
    QList<QPointer<QWidget>> m_toolWindows;
    // The window comes back from the tray as it was before: maximised or not.
    bool m_wasMaximized = false;
    // Minimised while a question was open: into the tray once it is answered.
    bool m_trayWhenAnswered = false;
    // Looks, while the window is in the tray, whether the tray is still there.
    QTimer* m_trayWatch;
    // Out of a tray that went: into the task bar once it is on the screen.
    bool m_minimiseWhenExposed = false;
};
