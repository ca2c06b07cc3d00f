#include "app/TrayIcon.h"

#include "framework/BuildConfig.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"

#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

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

} // namespace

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
{
    m_icon->onActivated = [this] { OnTrayMinimizeRestore(); };
    m_window->installEventFilter(this);
    connect(&CMessageBoxNotifier::Instance(), &CMessageBoxNotifier::aboutToShow, this,
            &CTrayController::OnMessageShowing);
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

void CTrayController::OnTrayMinimizeRestore()
{
    if (m_inTray) {
        RestoreFromTray();
        return;
    }
    // Without a tray there is nothing to click to get the window back.
    if (!m_icon->HasWindow()) {
        m_window->showMinimized();
        return;
    }
    HideToTray();
}

bool CTrayController::OnMinimize()
{
    if (!MinimizesToTray() || !m_icon->HasWindow())
        return false;
    HideToTray();
    return true;
}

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
}

void CTrayController::RestoreFromTray()
{
    m_inTray = false;
    if (m_wasMaximized)
        m_window->showMaximized();
    else
        m_window->showNormal();
    for (const QPointer<QWidget>& tool : std::exchange(m_toolWindows, {}))
        if (tool)
            tool->show();
    m_window->raise();
    m_window->activateWindow();
    if (!MinimizesToTray())
        m_icon->Hide();
}

void CTrayController::OnMessageShowing(QWidget* parent)
{
    // A message of the window in the tray brings the window back with it:
    // alone on the desktop, the box would hold the program with nothing
    // behind it, and the icon takes no clicks while it is open. One of
    // another window in view needs nothing of this one.
    QWidget* owner = parent ? parent->window() : nullptr;
    if (!m_inTray || (owner && owner != m_window && owner->isVisible()))
        return;
    RestoreFromTray();
}

bool CTrayController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isMinimized() && !m_inTray) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        m_wasMaximized = (change->oldState() | m_window->windowState()) & Qt::WindowMaximized;
        OnMinimize();
    }
    return QObject::eventFilter(watched, event);
}
