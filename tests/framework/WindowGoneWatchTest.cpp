#include "framework/WindowGoneWatch.h"

#include <QCoreApplication>
#include <QDialog>
#include <QWidget>

#include <xcb/xproto.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the X server reports when one of our windows is destroyed.
void ReportDestroyed(CWindowGoneWatch& watch, const QWidget& window)
{
    xcb_destroy_notify_event_t event{};
    event.response_type = XCB_DESTROY_NOTIFY;
    event.window = static_cast<xcb_window_t>(window.internalWinId());
    event.event = event.window;
    watch.nativeEventFilter(QByteArrayLiteral("xcb_generic_event_t"), &event, nullptr);
    QCoreApplication::processEvents();
}

} // namespace

// Qt makes a tip's window anew for the screen it shows on, and the server's
// report of the old window names the tip it still shows: a tip taken for
// gone was closed the moment it came up.
TEST(WindowGoneWatch, ADestroyedDialogIsHandedOnButNeverATip)
{
    std::vector<QWidget*> gone;
    CWindowGoneWatch watch([&](QWidget* window) { gone.push_back(window); });
    QWidget tip(nullptr, Qt::ToolTip);
    tip.resize(40, 20);
    tip.show();
    QDialog dialog;
    dialog.show();
    ASSERT_TRUE(tip.isVisible());

    ReportDestroyed(watch, tip);
    EXPECT_TRUE(gone.empty());

    ReportDestroyed(watch, dialog);
    EXPECT_EQ(gone, std::vector<QWidget*>{&dialog});
}
