/*
 * Draws a button as one of four pixmaps, chosen by its press, hover and enabled state. The pixmap
 * sits over a fill colour, over a saved copy of the parent's pixels, or over nothing. Each paint
 * works out the state. When it differs from the one last drawn and the two images differ, a fade
 * starts from the old image. Each fade step calls update, so painting repeats until the fade ends.
 * Setters repaint at once while the button is visible.
 */
#include "controls/BitmapButtonEx.h"

#include "controls/ResourceImage.h"

#include <QMouseEvent>
#include <QPainter>

CBitmapButtonEx::CBitmapButtonEx(QWidget* parent)
    : QAbstractButton(parent)
    , m_background(FromQColor(palette().color(QPalette::Button)))
{
    setMouseTracking(true);
    // Each fade step schedules a paint, and paintEvent reads the progress to blend.
    connect(&m_fade, &CFadeAnimation::Stepped, this, qOverload<>(&QWidget::update));
}

void CBitmapButtonEx::RepaintNow()
{
    if (isVisible())
        repaint();
}

bool CBitmapButtonEx::SetImages(const QString& normal, const QString& hot, const QString& pressed,
                                const QString& disabled)
{
    // Loaded in the order the names come; stored by state.
    const QString names[4] = {normal, hot, pressed, disabled};
    QPixmap loaded[4];
    const bool result = LoadResourceImages(loaded, 4, names);
    // Position and state differ here: the hot name comes second but StateHot is 2, and the pressed
    // name comes third but StatePressed is 1.
    m_images[StateNormal] = loaded[0];
    m_images[StateHot] = loaded[1];
    m_images[StatePressed] = loaded[2];
    m_images[StateDisabled] = loaded[3];
    updateGeometry();
    RepaintNow();
    return result;
}

void CBitmapButtonEx::SetBkColor(COLORREF colour)
{
    m_background = colour;
    RepaintNow();
}

bool CBitmapButtonEx::EnableWindow(bool enable)
{
    const bool wasDisabled = !isEnabled();
    setEnabled(enable);
    RepaintNow();
    return wasDisabled;
}

void CBitmapButtonEx::CaptureBackground(const QImage& parentImage)
{
    // Only the first non-null image is kept. geometry() is in the parent's coordinates, so the
    // copy is the area under the button.
    if (!m_backgroundCopy.isNull() || parentImage.isNull())
        return;
    m_backgroundCopy = parentImage.copy(geometry());
}

CBitmapButtonEx::State CBitmapButtonEx::ChooseState(bool pressed, bool hover, bool disabled, bool hasHot,
                                                    bool hasPressed, bool hasDisabled)
{
    State state = StateNormal;
    if (pressed && hasPressed)
        state = StatePressed;
    else if (hover && hasHot)
        state = StateHot;
    else if (disabled && hasDisabled)
        state = StateDisabled;
    // A disabled image wins over everything: pressed and disabled with both images gives
    // StateDisabled. When disabled has no image, the pressed, hot or normal choice stands.
    if (disabled && hasDisabled)
        state = StateDisabled;
    return state;
}

CBitmapButtonEx::State CBitmapButtonEx::CurrentState() const
{
    return ChooseState(isDown(), m_hover, !isEnabled(), !m_images[StateHot].isNull(),
                       !m_images[StatePressed].isNull(), !m_images[StateDisabled].isNull());
}

QSize CBitmapButtonEx::sizeHint() const
{
    return m_images[StateNormal].isNull() ? QSize(16, 16) : m_images[StateNormal].size();
}

void CBitmapButtonEx::DrawBackground(QPainter& p) const
{
    if (!IsHollowColor(m_background))
        p.fillRect(rect(), ToQColor(m_background));
    else if (!m_backgroundCopy.isNull())
        p.drawImage(0, 0, m_backgroundCopy);
    // Otherwise the parent's own painting shows through.
}

void CBitmapButtonEx::paintEvent(QPaintEvent*)
{
    const State state = CurrentState();
    if (state != m_lastState) {
        const QPixmap& from = m_images[m_lastState];
        const QPixmap& to = m_images[state];
        // A state change whose images are the same pixmap, or both empty, is drawn at once without
        // a fade.
        if (from.cacheKey() != to.cacheKey() || from.isNull() != to.isNull()) {
            m_fadeFrom = m_lastState;
            m_fade.Start();
        }
        m_lastState = state;
    }

    QPainter p(this);
    DrawBackground(p);
    const QPixmap& image = m_images[state];
    if (!m_fade.IsRunning()) {
        if (!image.isNull())
            p.drawPixmap(0, 0, image);
        return;
    }
    // The old look, then the new one (its background and image) fading in over it.
    const QPixmap& old = m_images[m_fadeFrom];
    if (!old.isNull())
        p.drawPixmap(QRect(QPoint(0, 0), image.isNull() ? old.size() : image.size()), old);
    QImage next(size(), QImage::Format_ARGB32_Premultiplied);
    next.fill(Qt::transparent);
    {
        QPainter np(&next);
        DrawBackground(np);
        if (!image.isNull())
            np.drawPixmap(0, 0, image);
    }
    p.setOpacity(m_fade.Progress());
    p.drawImage(0, 0, next);
}

void CBitmapButtonEx::SetHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    RepaintNow();
}

void CBitmapButtonEx::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractButton::mouseMoveEvent(event);
    // Move events also arrive outside the button while a press holds the mouse, so hover follows
    // the pointer's position rather than enter and leave alone.
    SetHover(rect().contains(event->position().toPoint()));
}

void CBitmapButtonEx::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    SetHover(true);
}

void CBitmapButtonEx::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    SetHover(false);
}

void CBitmapButtonEx::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}
