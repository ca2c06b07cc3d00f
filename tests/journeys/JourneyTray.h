#pragma once

// The desktop's notification area as the program meets it on an X11 desktop
// with a freedesktop tray: the icon is a small top-level window of the
// program's own, outside the main window, which takes the user's clicks as
// Qt's own icon window does (a press of the left button is a click, a double
// click is told after its first click, a press of the right button opens the
// icon's menu where the mouse is). Clicks reach it through the window system
// like any other, so whatever blocks a window of the program blocks it too.

#include "app/TrayIcon.h"

#include <QPointer>
#include <QString>

#include <memory>

class QMenu;
class QWidget;

namespace journey {

class CJourneyDesktopTray final : public ITrayIcon {
public:
    // The icon the program added last; null when it has none.
    static CJourneyDesktopTray*& Current();
    // Whether the desktop has a tray to add an icon to.
    static bool& DesktopHasTray();

    CJourneyDesktopTray();
    ~CJourneyDesktopTray() override;

    bool Create(const QString& toolTip, const QIcon& icon, QMenu* menu) override;
    bool HasWindow() const override { return m_window != nullptr; }
    bool IsTrayAvailable() const override { return m_window && DesktopHasTray(); }
    void Show() override;
    void Hide() override;
    bool IsShown() const override;
    void SetToolTip(const QString&) override {}

    // The icon's window in the tray, where the user clicks.
    QWidget* IconWindow() const { return m_window.get(); }
    // A click on the icon.
    bool Click();
    bool DoubleClick();
    // A right click on the icon and a click on an entry of the menu it opens.
    bool ChooseFromMenu(const QString& entry);

    // The program that keeps the tray (a panel) ends: the icon's window
    // leaves the desktop, while the icon still counts as shown to its
    // program. A tray that starts again takes the icon back, as Qt puts it
    // into a new tray by itself.
    void EndTray();
    void StartTray();

private:
    QPointer<QMenu> m_menu;
    std::unique_ptr<QWidget> m_window;
    // What the program asked: the icon shown or not.
    bool m_wanted = false;
};

// The window manager's part of the desktop. The title bar's minimise
// minimises the window together with the dialogs that stand over it (its
// transient windows); a click on the window's entry in the task bar brings
// them back. A window hidden has no entry there: that click fails the test,
// as the user finds nothing to click.
void MinimizeByTitleBar(QWidget* window);
bool ClickInTaskBar(QWidget* window);

// For its lifetime the program's tray icons are journey trays, on a desktop
// that has a tray.
struct CJourneyTrayScope {
    CJourneyTrayScope();
    ~CJourneyTrayScope();
    CJourneyTrayScope(const CJourneyTrayScope&) = delete;
    CJourneyTrayScope& operator=(const CJourneyTrayScope&) = delete;
};

} // namespace journey
