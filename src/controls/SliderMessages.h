#pragma once

#include "framework/EventTypes.h"

#include <QEvent>

class QWidget;

// What the custom sliders tell their parent. Each message is sent at once (not
// queued) to the slider's parent widget as a CSliderMessageEvent naming the
// slider; the slider also emits the matching signal, for owners that are not
// its direct parent.
constexpr int WM_SLIDER_CHANGED = 0x408;           // the user has set a value
constexpr int WM_SLIDER_TRACKING = 0x409;          // the position changes under the mouse
constexpr int WM_SLIDER_SELECTION_CHANGED = 0x40A; // a selection-marker drag ended
constexpr int WM_SLIDER_SELSTART_TRACKING = 0x40B; // the selection start changes under the mouse
constexpr int WM_SLIDER_SELEND_TRACKING = 0x40C;   // the selection end changes under the mouse

class CSliderMessageEvent final : public QEvent {
public:
    CSliderMessageEvent(int message, QWidget* slider)
        : QEvent(EventType(AppEvent::SliderMessage)), m_message(message), m_slider(slider)
    {
    }

    // One event type for every slider message; the message says which.
    static bool IsSliderMessage(const QEvent* event) { return event->type() == EventType(AppEvent::SliderMessage); }

    int Message() const { return m_message; }
    QWidget* Slider() const { return m_slider; }

private:
    int m_message;
    QWidget* m_slider;
};
