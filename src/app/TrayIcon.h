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

// The window comes forward, out of the task bar, with every dialog that is
// open over it (a message box over a settings dialog over an editor), the
// one that takes input on top: the window takes no input while they are
// open, so none of them may be out of sight.
void BringForwardWithQuestion(QWidget* window);

// Where the main window is, as the tray sees it.
enum class TrayPlace {
    // On the desktop: in view, or minimised into the task bar as any window.
    Desktop,
    // Minimised while a dialog was open over it: it waits in the task bar
    // with the dialog and goes into the tray once every dialog is closed.
    WaitingForAnswer,
    // Hidden in the tray; the icon brings it back.
    Tray,
    // Out of a tray that went: back on the screen, then into the task bar.
    LeavingGoneTray,
};

// What moves the window between its places.
enum class TrayInput {
    // The window was minimised: its title bar, its task-bar entry, a call.
    Minimised,
    // The window is out of the task bar again.
    Restored,
    // The tray menu's "Minimize / Maximize to tray", or a click on the icon.
    TrayCommand,
    // A later start of the program asks for the window.
    BringForward,
    // A question of this window (a message box, a dialog over it) is coming.
    QuestionComing,
    // Every dialog that was open over the window is closed.
    DialogsClosed,
    // The desktop's tray ended while the window was in it.
    TrayGone,
    // The window is on the screen.
    Exposed,
};

// The main window's tray: the option that hides the minimised window in the
// tray, and the tray menu's minimise / restore. The window is never hidden
// where the user cannot reach it: not while a dialog is open over it, and
// not in a tray that is gone. Every move between places is made by Handle.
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
    // While a dialog is open the window comes forward with it instead.
    void OnTrayMinimizeRestore() { Handle(TrayInput::TrayCommand); }
    // A later start: the window comes forward from wherever it is.
    void BringForward() { Handle(TrayInput::BringForward); }

    void Handle(TrayInput input);
    TrayPlace Place() const { return m_place; }
    bool IsInTray() const { return m_place == TrayPlace::Tray; }
    ITrayIcon* Icon() const { return m_icon.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateIcon();
    // The icon was added and the desktop's tray is there to click it.
    bool CanHideInTray() const;
    // Any modal dialog of the program is open: the window takes no input.
    static bool IsDialogOpen();
    void OnDesktop(TrayInput input);
    void OnWaiting(TrayInput input);
    void OnTray(TrayInput input);
    void OnLeavingGoneTray(TrayInput input);
    // Minimised, or asked into the tray: into it, or left in the task bar.
    void TowardsTheTray();
    void HideToTray();
    // The window and its tool windows shown again as they were.
    void LeaveTray();
    // A window of the program that belongs to this one: itself, none (a
    // message of the program), or one out of view that only this window
    // brings back.
    bool IsOfThisWindow(QWidget* owner) const;
    void OnMessageShowing(QWidget* parent);
    void OnWindowStateChange(const QWindowStateChangeEvent& change);
    void WatchWindowHandle();

    QWidget* m_window;
    QMenu* m_menu;
    std::unique_ptr<ITrayIcon> m_icon;
    TrayPlace m_place = TrayPlace::Desktop;
    // The window's tool windows (a floating toolbar) that went into the tray with it.
    QList<QPointer<QWidget>> m_toolWindows;
    // The window comes back from the tray as it was before: maximised or not.
    bool m_wasMaximized = false;
    // Looks, while the window is in the tray, whether the tray is still there.
    QTimer* m_trayWatch;
};
