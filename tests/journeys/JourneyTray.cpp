/*
 * Implements the program's tray icon interface as a small frameless top-level window, made when
 * the program creates its icon, that turns mouse presses into the tray's activation reasons. Two
 * static slots hold the most recently constructed icon and whether the desktop has a tray. EndTray
 * and StartTray flip that flag and hide or re-show the window according to what the program last
 * asked through Show and Hide. Free helpers minimise and restore a window together with its
 * transient dialogs, and the scope object installs this icon as the program's tray factory.
 */
#include "journeys/JourneyTray.h"

#include "journeys/UserInput.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace journey {
namespace {

// The icon's own window, as Qt makes it for a freedesktop tray.
class CIconWindow final : public QWidget {
public:
    CIconWindow(ITrayIcon& icon, QMenu* menu)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
        , m_icon(icon)
        , m_menu(menu)
    {
        setObjectName(QStringLiteral("JourneyTrayIcon"));
        setGeometry(1, 1, 22, 22);
    }

protected:
    // A right press pops the menu at the pointer's global position, then reports Context. A left
    // press reports Trigger. Other buttons report nothing.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton && m_menu)
            m_menu->popup(event->globalPosition().toPoint());
        if (event->button() == Qt::LeftButton)
            m_icon.Activated(QSystemTrayIcon::Trigger);
        else if (event->button() == Qt::RightButton)
            m_icon.Activated(QSystemTrayIcon::Context);
    }
    // The first press of a double click has already reported Trigger through mousePressEvent, so
    // the double click is told after its first click.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_icon.Activated(QSystemTrayIcon::DoubleClick);
    }

private:
    ITrayIcon& m_icon;
    // A QPointer becomes null if the program deletes its menu, and the right-click popup is then
    // skipped.
    QPointer<QMenu> m_menu;
};

} // namespace

// Returned by reference so the constructor can assign it. The destructor clears it only while it
// still points at this icon, so destroying an older icon leaves a newer one current.
CJourneyDesktopTray*& CJourneyDesktopTray::Current()
{
    static CJourneyDesktopTray* current = nullptr;
    return current;
}

// Starts true. It stays false after EndTray until StartTray runs or the scope's destructor resets
// it.
bool& CJourneyDesktopTray::DesktopHasTray()
{
    static bool hasTray = true;
    return hasTray;
}

CJourneyDesktopTray::CJourneyDesktopTray() { Current() = this; }

CJourneyDesktopTray::~CJourneyDesktopTray()
{
    if (Current() == this)
        Current() = nullptr;
}

// With no tray, this returns false and makes no window. Each successful call replaces the menu and
// the window.
bool CJourneyDesktopTray::Create(const QString&, const QIcon&, QMenu* menu)
{
    if (!DesktopHasTray())
        return false;
    m_menu = menu;
    m_window = std::make_unique<CIconWindow>(*this, menu);
    return true;
}

void CJourneyDesktopTray::Show()
{
    // The wish is recorded even when nothing can be shown, so a later StartTray shows the window.
    m_wanted = true;
    if (m_window && DesktopHasTray())
        m_window->show();
}

void CJourneyDesktopTray::Hide()
{
    m_wanted = false;
    if (m_window)
        m_window->hide();
}

void CJourneyDesktopTray::EndTray()
{
    // m_wanted is left alone: IsShown turns false while the program's request stands.
    DesktopHasTray() = false;
    if (m_window)
        m_window->hide();
}

void CJourneyDesktopTray::StartTray()
{
    DesktopHasTray() = true;
    if (m_window && m_wanted)
        m_window->show();
}

bool CJourneyDesktopTray::IsShown() const { return m_window && m_window->isVisible(); }

bool CJourneyDesktopTray::Click()
{
    if (!IsShown()) {
        ADD_FAILURE() << "no icon in the tray to click";
        return false;
    }
    return journey::Click(m_window.get());
}

bool CJourneyDesktopTray::DoubleClick()
{
    if (!IsShown()) {
        ADD_FAILURE() << "no icon in the tray to click";
        return false;
    }
    return journey::DoubleClick(m_window.get());
}

bool CJourneyDesktopTray::ChooseFromMenu(const QString& entry)
{
    if (!IsShown()) {
        ADD_FAILURE() << "no icon in the tray to right-click";
        return false;
    }
    bool chosen = false;
    // Both the menu opening within 5000 ms and the entry being clicked must succeed.
    const bool opened = WithMenu([this] { RightClick(m_window.get()); },
                                 [&](QMenu* menu) { chosen = ClickMenuEntry(menu, entry); }, 5000);
    return opened && chosen;
}

namespace {

// The visible windows that stand over window, itself first.
QList<QWidget*> WithItsDialogs(QWidget* window)
{
    QList<QWidget*> windows{window};
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // transientParent needs a native window, so widgets without one are skipped.
        if (widget == window || !widget->isVisible() || !widget->windowHandle())
            continue;
        // Walking up the whole chain also collects dialogs that stand over the window's own
        // dialogs.
        for (QWindow* parent = widget->windowHandle()->transientParent(); parent; parent = parent->transientParent()) {
            if (parent == window->windowHandle()) {
                windows << widget;
                break;
            }
        }
    }
    return windows;
}

} // namespace

void MinimizeByTitleBar(QWidget* window)
{
    if (!window->isVisible()) {
        ADD_FAILURE() << "no window to minimise";
        return;
    }
    for (QWidget* shown : WithItsDialogs(window))
        shown->setWindowState(shown->windowState() | Qt::WindowMinimized);
    Pump(50);
}

bool ClickInTaskBar(QWidget* window)
{
    if (!window->isVisible()) {
        ADD_FAILURE() << "the window has no entry in the task bar";
        return false;
    }
    for (QWidget* shown : WithItsDialogs(window))
        shown->setWindowState((shown->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    Pump(50);
    return true;
}

CJourneyTrayScope::CJourneyTrayScope()
{
    SetTrayIconFactory([] { return std::make_unique<CJourneyDesktopTray>(); });
}

CJourneyTrayScope::~CJourneyTrayScope()
{
    // An empty factory removes the journey icons once the scope ends.
    SetTrayIconFactory({});
    CJourneyDesktopTray::DesktopHasTray() = true;
}

} // namespace journey
