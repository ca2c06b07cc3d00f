#pragma once

// Helpers of the control tests: a parent that records slider messages, mouse
// events sent straight to a widget, a fixed palette and screenshots.

#include "controls/ColorRules.h"
#include "controls/SliderMessages.h"

#include <QList>
#include <QWidget>

class CMessageRecorder : public QWidget {
public:
    CMessageRecorder();
    int Count(int message) const { return static_cast<int>(m_messages.count(message)); }
    void Clear() { m_messages.clear(); }

    QList<int> m_messages;
    QList<QWidget*> m_senders;

protected:
    bool event(QEvent* event) override;
};

// Colours the tests know: face 0xF0F0F0, shadow 0xA0A0A0, highlight white.
constexpr COLORREF kTestFace = 0xF0F0F0;
constexpr COLORREF kTestShadow = 0xA0A0A0;
constexpr COLORREF kTestHighlight = 0xFFFFFF;
void SetTestPalette(QWidget* widget);

void Press(QWidget* widget, QPoint point);
void Move(QWidget* widget, QPoint point, bool buttonDown);
void Release(QWidget* widget, QPoint point);
void Leave(QWidget* widget);

// Shows the window and waits until the window system has put it up.
void ShowAndExpose(QWidget* window);
// The widget as it looks now.
QImage Grab(QWidget* widget);
COLORREF PixelAt(const QImage& image, int x, int y);
// Saves a picture of the widget for people to look at (see support/Screenshots.h).
void SaveScreenshot(QWidget* widget, const QString& name);
