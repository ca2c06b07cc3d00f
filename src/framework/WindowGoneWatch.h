#pragma once

// Someone other than the program can destroy one of its windows on the X
// server (`xdotool windowclose`, a window manager's "destroy" or "kill
// window" without killing the client). The server tells the program, but
// Qt does not pass that on: the widget still counts as shown, with nothing
// on the screen, and a program whose main window went that way runs on out
// of the user's reach. The watch hands each of our shown top-level widgets
// whose window was destroyed to its owner, after the event's own handling.

#include <QAbstractNativeEventFilter>

#include <functional>

class QWidget;

class CWindowGoneWatch : public QAbstractNativeEventFilter {
public:
    // Installs itself on the application; onGone runs on its thread.
    explicit CWindowGoneWatch(std::function<void(QWidget* window)> onGone);
    ~CWindowGoneWatch() override;
    CWindowGoneWatch(const CWindowGoneWatch&) = delete;
    CWindowGoneWatch& operator=(const CWindowGoneWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(QWidget*)> m_onGone;
};
