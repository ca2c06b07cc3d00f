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

} // namespace

void BringForwardWithQuestion(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    // Back as it was before it was minimised: maximised stays maximised.
    Unminimise(window);
    window->raise();
    window->activateWindow();
    // The window manager minimises a dialog with the window it stands over.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window && modal->isVisible()) {
        Unminimise(modal);
        modal->raise();
        modal->activateWindow();
    }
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
    // The window's minimise, and every dialog of the program as it opens
    // and closes, whoever opens it: one over the window in the tray brings
    // the window back.
    qApp->installEventFilter(this);
    connect(&CMessageBoxNotifier::Instance(), &CMessageBoxNotifier::aboutToShow, this,
            &CTrayController::OnMessageShowing);
    m_trayWatch->setInterval(kTrayWatchMs);
    connect(m_trayWatch, &QTimer::timeout, this, [this] {
        if (m_inTray && !m_icon->IsTrayAvailable())
            OnTrayGone();
    });
}

CTrayController::~CTrayController() { qApp->removeEventFilter(this); }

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

void CTrayController::OnTrayMinimizeRestore()
{
    if (m_inTray) {
        RestoreFromTray();
        return;
    }
    // A question waits for an answer: the window comes to it, not away.
    if (OpenQuestion()) {
        BringForwardWithQuestion(m_window);
        return;
    }
    // Without a tray there is nothing to click to get the window back.
    if (!CanHideInTray()) {
        m_window->showMinimized();
        return;
    }
    HideToTray();
}

bool CTrayController::OnMinimize()
{
    if (!MinimizesToTray() || !CanHideInTray())
        return false;
    // Hidden, the question would hold the program out of sight, and the
    // icon takes no clicks while it is open: the task bar keeps both.
    if (OpenQuestion()) {
        m_trayWhenAnswered = true;
        return false;
    }
    HideToTray();
    return true;
}

bool CTrayController::CanHideInTray() const { return m_icon->HasWindow() && m_icon->IsTrayAvailable(); }

void CTrayController::HideToTray()
{
    // Minimised by its title bar, it may still carry its maximised state.
    if (!m_window->isMinimized())
        m_wasMaximized = m_window->isMaximized();
    m_inTray = true;
    m_icon->Show();
    // Hidden after the state change has run its course. Its tool windows go
    // with it: left on the desktop, their buttons would act on a window
    // nobody sees.
    QTimer::singleShot(0, m_window, [this] {
        if (!m_inTray)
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

void CTrayController::RestoreFromTray()
{
    LeaveTray();
    BringForwardWithQuestion(m_window);
    if (!MinimizesToTray())
        m_icon->Hide();
}

void CTrayController::OnTrayGone()
{
    AppLog("tray icon: the desktop's tray is gone, the window waits in the task bar\n");
    LeaveTray();
    // Shown as it was, then minimised once the window manager has it on the
    // screen: a dialog shown minimised straight from hidden comes up in
    // full, and one minimised before it is managed stays so.
    m_minimiseWhenExposed = true;
}

void CTrayController::LeaveTray()
{
    m_inTray = false;
    m_minimiseWhenExposed = false;
    m_trayWatch->stop();
    if (m_wasMaximized)
        m_window->showMaximized();
    else
        m_window->showNormal();
    for (const QPointer<QWidget>& tool : std::exchange(m_toolWindows, {}))
        if (tool)
            tool->show();
}

void CTrayController::OnMessageShowing(QWidget* parent)
{
    // A message of the window in the tray brings the window back with it:
    // alone on the desktop, the box would hold the program with nothing
    // behind it, and the icon takes no clicks while it is open.
    if (m_inTray && IsOfThisWindow(parent ? parent->window() : nullptr))
        RestoreFromTray();
}

bool CTrayController::IsOfThisWindow(QWidget* owner) const
{
    // One of another window in view needs nothing of this one.
    return !owner || owner == m_window || !owner->isVisible();
}

bool CTrayController::IsQuestion(QWidget* widget) const
{
    return widget && widget != m_window && widget->isWindow() && widget->isModal() &&
           IsOfThisWindow(OwnerWindow(widget));
}

QWidget* CTrayController::OpenQuestion() const
{
    QWidget* modal = QApplication::activeModalWidget();
    return IsQuestion(modal) ? modal : nullptr;
}

void CTrayController::OnQuestionAnswered()
{
    if (!m_trayWhenAnswered || OpenQuestion())
        return;
    m_trayWhenAnswered = false;
    if (m_window->isMinimized() && !m_inTray)
        OnMinimize();
}

void CTrayController::OnWindowStateChange(const QWindowStateChangeEvent& change)
{
    if (m_inTray)
        return;
    if (!m_window->isMinimized()) {
        m_trayWhenAnswered = false;
        return;
    }
    m_wasMaximized = (change.oldState() | m_window->windowState()) & Qt::WindowMaximized;
    OnMinimize();
}

void CTrayController::OnWindowExposed()
{
    if (!m_minimiseWhenExposed || !m_window->windowHandle()->isExposed())
        return;
    m_minimiseWhenExposed = false;
    QTimer::singleShot(0, m_window, [this] {
        if (!m_inTray)
            m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
    });
}

void CTrayController::OnDialogShownOrHidden(QWidget* widget, bool shown)
{
    if (!IsQuestion(widget))
        return;
    if (shown && m_inTray)
        RestoreFromTray();
    // Once its loop has given the window back.
    else if (!shown && m_trayWhenAnswered)
        QTimer::singleShot(0, this, &CTrayController::OnQuestionAnswered);
}

bool CTrayController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowStateChange:
        if (watched == m_window)
            OnWindowStateChange(*static_cast<QWindowStateChangeEvent*>(event));
        break;
    case QEvent::Expose:
        if (watched == m_window->windowHandle())
            OnWindowExposed();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (watched->isWidgetType())
            OnDialogShownOrHidden(static_cast<QWidget*>(watched), event->type() == QEvent::Show);
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
