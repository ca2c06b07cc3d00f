/*
 * Implements the control-test helpers. A widget takes slider message events into lists in arrival
 * order, and a palette is fixed to the known test colours. Mouse and leave events are delivered
 * synchronously to one widget, bypassing the window system. Widgets can also be grabbed as images
 * or as enlarged screenshots.
 */
#include "ControlTestSupport.h"
#include "support/Screenshots.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>

// The palette is set at construction, so sliders parented to the recorder inherit the test
// colours.
CMessageRecorder::CMessageRecorder() { SetTestPalette(this); }

bool CMessageRecorder::event(QEvent* event)
{
    // Slider messages are recorded and returned as handled so they go no further; every other
    // event gets normal QWidget handling.
    if (CSliderMessageEvent::IsSliderMessage(event)) {
        const auto* message = static_cast<CSliderMessageEvent*>(event);
        m_messages << message->Message();
        m_senders << message->Slider();
        return true;
    }
    return QWidget::event(event);
}

void SetTestPalette(QWidget* widget)
{
    QPalette palette = widget->palette();
    // All three colour groups get the same colours, so focus or enabled state never changes what a
    // pixel check sees.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Button, ToQColor(kTestFace));
        palette.setColor(group, QPalette::Window, ToQColor(kTestFace));
        palette.setColor(group, QPalette::Dark, ToQColor(kTestShadow));
        palette.setColor(group, QPalette::Light, ToQColor(kTestHighlight));
        palette.setColor(group, QPalette::WindowText, Qt::black);
    }
    widget->setPalette(palette);
}

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local(point);
    // The global position comes from the widget's own mapping. sendEvent delivers at once, so the
    // widget has handled the event before this returns.
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

void Press(QWidget* widget, QPoint point)
{
    // A press names the left button both as its cause and in the held set; the release below
    // clears the set.
    SendMouse(widget, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
}

void Move(QWidget* widget, QPoint point, bool buttonDown)
{
    // Moves name no causing button; buttonDown only says whether left is held, as in a drag.
    SendMouse(widget, QEvent::MouseMove, point, Qt::NoButton, buttonDown ? Qt::LeftButton : Qt::NoButton);
}

void Release(QWidget* widget, QPoint point)
{
    SendMouse(widget, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

void Leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

void ShowAndExpose(QWidget* window)
{
    window->show();
    (void)QTest::qWaitForWindowExposed(window);
}

// Converted to RGB32 so PixelAt reads one format whatever the grab produced.
QImage Grab(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

COLORREF PixelAt(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

void SaveScreenshot(QWidget* widget, const QString& name)
{
    // Small controls are saved three times larger, pixel for pixel, to be seen at all.
    const QImage image = widget->grab().toImage();
    // Widths under 400 px are tripled, and fast transformation keeps hard pixel edges instead of
    // smoothing them.
    const int scale = image.width() < 400 ? 3 : 1;
    image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(ScreenshotPath(name + QStringLiteral(".png")));
}
