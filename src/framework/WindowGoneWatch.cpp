#include "framework/WindowGoneWatch.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xproto.h>

CWindowGoneWatch::CWindowGoneWatch(std::function<void(QWidget* window)> onGone)
    : m_onGone(std::move(onGone))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

CWindowGoneWatch::~CWindowGoneWatch()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool CWindowGoneWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
        return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    // Only the window's own report: a child of ours going is Qt's business.
    if (destroyed->window != destroyed->event)
        return false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A window Qt destroyed itself has its new id (or none) by now. Not
        // so a tip: Qt makes its window anew for the screen it shows on and
        // the old one's report names the tip still shown, which no window
        // manager can close anyway.
        if (!widget->isVisible() || widget->windowType() == Qt::ToolTip ||
            widget->internalWinId() != WId(destroyed->window))
            continue;
        QPointer<QWidget> window(widget);
        QTimer::singleShot(0, widget, [onGone = m_onGone, window] {
            if (window && onGone)
                onGone(window);
        });
        break;
    }
    return false;
}
