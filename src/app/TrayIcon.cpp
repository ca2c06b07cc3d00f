#include "app/TrayIcon.h"

#include "framework/BuildConfig.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"

#include <QApplication>
#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

class CSystemTrayIcon final : public ITrayIcon {
public:
    bool Create(const QString& toolTip, const QIcon& icon, QMenu* menu) override
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return false;
        m_icon = std::make_unique<QSystemTrayIcon>(icon);
        m_icon->setToolTip(toolTip);
        m_icon->setContextMenu(menu);
        QObject::connect(m_icon.get(), &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
        return true;
    }
    bool HasWindow() const override { return m_icon != nullptr; }
    // Qt takes the icon out of a tray that ends and puts it back into a new
    // one by itself, while the icon still says it is visible: only the
    // desktop knows whether a tray holds it now.
    bool IsTrayAvailable() const override { return m_icon && QSystemTrayIcon::isSystemTrayAvailable(); }
    void Show() override
    {
        if (m_icon)
            m_icon->show();
    }
    void Hide() override
    {
        if (m_icon)
            m_icon->hide();
    }
    bool IsShown() const override { return m_icon && m_icon->isVisible(); }
    void SetToolTip(const QString& text) override
    {
        if (m_icon)
            m_icon->setToolTip(text);
    }

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

TrayIconFactory& Factory()
{
    static TrayIconFactory factory;
    return factory;
}

bool MinimizesToTray() { return AppSetting(&CAppSettings::MinimizeToTray, 0) != 0; }

// How often the window in the tray looks whether the tray is still there.
constexpr int kTrayWatchMs = 1000;

// The window a dialog was opened over, through dialogs opened from
// dialogs; null for one opened over no window.
QWidget* OwnerWindow(QWidget* dialog)
{
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    while (owner && owner->parentWidget())
        owner = owner->parentWidget()->window();
    return owner;
}

void Unminimise(QWidget* window)
{
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
}

// The open dialogs that stand over window, the outermost first and the one
// that takes input last.
QList<QWidget*> DialogsOver(QWidget* window)
{
    QList<QWidget*> chain;
    for (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != window;
         dialog = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr) {
        if (dialog->isVisible())
            chain.prepend(dialog);
    }
    return chain;
}

void BringUp(QWidget* window)
{
    Unminimise(window);
    window->raise();
    window->activateWindow();
}

} // namespace

void BringForwardWithQuestion(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    // Back as it was before it was minimised: maximised stays maximised.
    BringUp(window);
    // The window manager minimises the dialogs with the window they stand
    // over; each comes back over the one it was opened from.
    for (QWidget* dialog : DialogsOver(window))
        BringUp(dialog);
}

void ITrayIcon::Activated(QSystemTrayIcon::ActivationReason reason)
{
    // A double click has told its first click already: acting on the double
    // click too would send the window straight back where the click took it.
    if (reason == QSystemTrayIcon::Trigger && onActivated)
        onActivated();
}

void SetTrayIconFactory(TrayIconFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<ITrayIcon> MakeTrayIcon()
{
    if (Factory())
        return Factory()();
    return std::make_unique<CSystemTrayIcon>();
}

CTrayController::CTrayController(QWidget* window, QMenu* menu, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_menu(menu)
    , m_icon(MakeTrayIcon())
    , m_trayWatch(new QTimer(this))
{
    m_icon->onActivated = [this] { OnTrayMinimizeRestore(); };
    // The window's minimise, and the dialogs that block it as they open and
    // close, whatever opened them.
    m_window->installEventFilter(this);
    connect(&CMessageBoxNotifier::Instance(), &CMessageBoxNotifier::aboutToShow, this,
            &CTrayController::OnMessageShowing);
    m_trayWatch->setInterval(kTrayWatchMs);
    connect(m_trayWatch, &QTimer::timeout, this, [this] {
        if (!m_icon->IsTrayAvailable())
            Handle(TrayInput::TrayGone);
    });
}

CTrayController::~CTrayController()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void CTrayController::CreateIcon()
{
    m_icon->Create(QStringLiteral(PALLENDO_PRODUCT_TITLE), QIcon(QStringLiteral(":/images/ribbon/program.svg")), m_menu);
    AppLog("Creating TrayIcon: %i\n", m_icon->HasWindow() ? 1 : 0);
}

void CTrayController::StartUp()
{
    if (!MinimizesToTray())
        return;
    CreateIcon();
    m_icon->Show();
}

void CTrayController::OnMinimizeToTrayOption()
{
    CAppSettings* settings = AppSettings();
    const int setting = settings ? (settings->MinimizeToTray = settings->MinimizeToTray ? 0 : 1) : 0;
    // A desktop that had no tray at the last try may have one now.
    if (!m_icon->HasWindow())
        CreateIcon();
    if (m_icon->HasWindow()) {
        if (setting)
            m_icon->Show();
        else
            m_icon->Hide();
    }
    if (CProductApp* app = CProductApp::Instance())
        app->SaveSettings();
}

bool CTrayController::CanHideInTray() const { return m_icon->HasWindow() && m_icon->IsTrayAvailable(); }

bool CTrayController::IsDialogOpen() { return QApplication::activeModalWidget() != nullptr; }

void CTrayController::Handle(TrayInput input)
{
    switch (m_place) {
    case TrayPlace::Desktop: OnDesktop(input); break;
    case TrayPlace::WaitingForAnswer: OnWaiting(input); break;
    case TrayPlace::Tray: OnTray(input); break;
    case TrayPlace::LeavingGoneTray: OnLeavingGoneTray(input); break;
    }
}

void CTrayController::OnDesktop(TrayInput input)
{
    switch (input) {
    case TrayInput::Minimised:
        if (MinimizesToTray())
            TowardsTheTray();
        break;
    case TrayInput::TrayCommand:
        // A dialog waits for an answer: the window comes to it, not away.
        if (IsDialogOpen())
            BringForwardWithQuestion(m_window);
        // Without a tray there is nothing to click to get the window back.
        else if (!CanHideInTray())
            m_window->showMinimized();
        else
            HideToTray();
        break;
    case TrayInput::BringForward: BringForwardWithQuestion(m_window); break;
    default: break;
    }
}

void CTrayController::OnWaiting(TrayInput input)
{
    switch (input) {
    case TrayInput::Restored: m_place = TrayPlace::Desktop; break;
    case TrayInput::DialogsClosed:
        if (IsDialogOpen())
            break;
        m_place = TrayPlace::Desktop;
        if (m_window->isMinimized() && MinimizesToTray())
            TowardsTheTray();
        break;
    case TrayInput::TrayCommand:
    case TrayInput::BringForward: BringForwardWithQuestion(m_window); break;
    default: break;
    }
}

void CTrayController::OnTray(TrayInput input)
{
    switch (input) {
    case TrayInput::TrayCommand:
    case TrayInput::BringForward:
    // Alone on the desktop, a question would hold the program with nothing
    // behind it, and the icon takes no clicks while it is open.
    case TrayInput::QuestionComing:
        LeaveTray();
        BringForwardWithQuestion(m_window);
        if (!MinimizesToTray())
            m_icon->Hide();
        break;
    case TrayInput::TrayGone:
        AppLog("tray icon: the desktop's tray is gone, the window waits in the task bar\n");
        LeaveTray();
        // Shown as it was, then minimised once the window manager has it on
        // the screen: a dialog shown minimised straight from hidden comes up
        // in full, and one minimised before it is managed stays so.
        m_place = TrayPlace::LeavingGoneTray;
        break;
    default: break;
    }
}

void CTrayController::OnLeavingGoneTray(TrayInput input)
{
    switch (input) {
    case TrayInput::Exposed:
        m_place = TrayPlace::Desktop;
        QTimer::singleShot(0, m_window, [this] {
            if (m_place == TrayPlace::Desktop)
                m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
        });
        break;
    case TrayInput::TrayCommand:
    case TrayInput::BringForward:
        m_place = TrayPlace::Desktop;
        BringForwardWithQuestion(m_window);
        break;
    default: break;
    }
}

void CTrayController::TowardsTheTray()
{
    if (!CanHideInTray())
        return;
    // Hidden, a dialog would hold the program out of sight, and a window
    // shown again is no longer held by it: the task bar keeps both until
    // every dialog over the window is closed.
    if (IsDialogOpen()) {
        m_place = TrayPlace::WaitingForAnswer;
        return;
    }
    HideToTray();
}

void CTrayController::HideToTray()
{
    // Minimised by its title bar, it may still carry its maximised state.
    if (!m_window->isMinimized())
        m_wasMaximized = m_window->isMaximized();
    m_place = TrayPlace::Tray;
    m_icon->Show();
    WatchWindowHandle();
    // Hidden after the state change has run its course. Its tool windows go
    // with it: left on the desktop, their buttons would act on a window
    // nobody sees.
    QTimer::singleShot(0, m_window, [this] {
        if (m_place != TrayPlace::Tray)
            return;
        for (QWidget* child : m_window->findChildren<QWidget*>()) {
            if (child->isWindow() && child->windowType() == Qt::Tool && child->isVisible()) {
                m_toolWindows << child;
                child->hide();
            }
        }
        m_window->hide();
    });
    m_trayWatch->start();
}

void CTrayController::LeaveTray()
{
    m_place = TrayPlace::Desktop;
    m_trayWatch->stop();
    if (m_wasMaximized)
        m_window->showMaximized();
    else
        m_window->showNormal();
    for (const QPointer<QWidget>& tool : std::exchange(m_toolWindows, {}))
        if (tool)
            tool->show();
}

bool CTrayController::IsOfThisWindow(QWidget* owner) const
{
    // One of another window in view needs nothing of this one.
    return !owner || owner == m_window || !owner->isVisible();
}

void CTrayController::OnMessageShowing(QWidget* parent)
{
    if (IsOfThisWindow(parent ? parent->window() : nullptr))
        Handle(TrayInput::QuestionComing);
}

void CTrayController::OnWindowStateChange(const QWindowStateChangeEvent& change)
{
    // The window in the tray is hidden: its state changes are the tray's own.
    if (m_place == TrayPlace::Tray)
        return;
    if (!m_window->isMinimized()) {
        Handle(TrayInput::Restored);
        return;
    }
    m_wasMaximized = (change.oldState() | m_window->windowState()) & Qt::WindowMaximized;
    Handle(TrayInput::Minimised);
}

void CTrayController::WatchWindowHandle()
{
    // The native window tells when it is on the screen; made at the first show.
    if (QWindow* handle = m_window->windowHandle())
        handle->installEventFilter(this);
}

bool CTrayController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowStateChange:
        if (watched == m_window)
            OnWindowStateChange(*static_cast<QWindowStateChangeEvent*>(event));
        break;
    case QEvent::Expose:
        if (watched == m_window->windowHandle() && m_window->windowHandle()->isExposed())
            Handle(TrayInput::Exposed);
        break;
    // A dialog over the window, at whatever depth and whoever opened it, holds
    // it: the window takes no input until the last of them is closed.
    case QEvent::WindowBlocked:
        if (QWidget* dialog = QApplication::activeModalWidget(); watched == m_window && dialog)
            if (IsOfThisWindow(OwnerWindow(dialog)))
                Handle(TrayInput::QuestionComing);
        break;
    case QEvent::WindowUnblocked:
        // Once the closed dialog's loop has given the window back.
        if (watched == m_window)
            QTimer::singleShot(0, this, [this] { Handle(TrayInput::DialogsClosed); });
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
