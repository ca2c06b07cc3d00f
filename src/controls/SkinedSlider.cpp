/*
 * Draws and drives a slider from loaded pixmaps. The setters fill the thumb and track image slots
 * and take the thumb and track sizes from the loaded images. Layout packs the widget size with
 * those sizes, so hit tests, value lookup and painting share one geometry. A left press on the
 * track or thumb starts a drag; each move maps x to a value, sends a tracking message and restarts
 * the inherited commit countdown, and the release or a missed release commits through EndDrag.
 * Hover flags set in the mouse handlers decide which image slot each paint uses.
 */
#include "controls/SkinedSlider.h"

#include "controls/PaintHelpers.h"
#include "controls/ResourceImage.h"
#include "controls/SliderMessages.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Falls back slot by slot: a disabled control without a disabled image, or a hovered one without a
// hot image, gets the normal image. Disabled is checked before hover.
const QPixmap& Pick(const QPixmap& normal, const QPixmap& hot, const QPixmap& disabled, bool hover, bool enabled)
{
    if (!enabled && !disabled.isNull())
        return disabled;
    if (hover && !hot.isNull())
        return hot;
    return normal;
}

} // namespace

// The background starts as the palette's button colour; Draw paints it over the system face unless
// IsHollowColor holds for it.
CSkinedSlider::CSkinedSlider(QWidget* parent)
    : CSliderBase(parent)
    , m_background(FromQColor(palette().color(QPalette::Button)))
{
    // Tracking delivers moves with no button held, which the hover flags and cursor changes in
    // mouseMoveEvent depend on.
    setMouseTracking(true);
}

CSkinedSliderLayout CSkinedSlider::Layout() const
{
    return {width(), height(), m_trackHeight, m_thumbWidth, m_thumbHeight};
}

// Until images fix them, the thumb is half the height wide and full height, and the track is full
// height. A 24 pixel tall slider gets a 12 by 24 thumb on a 24 pixel track.
void CSkinedSlider::resizeEvent(QResizeEvent* event)
{
    if (!m_thumbSizeFromImage) {
        m_thumbWidth = height() / 2;
        m_thumbHeight = height();
    }
    if (!m_trackHeightFromImage)
        m_trackHeight = height();
    QWidget::resizeEvent(event);
}

// Names are listed in ThumbImage order, so each lands in its enum slot. Once the normal image
// loads, its size replaces the height-derived thumb size, and resizeEvent stops touching it. The
// repaint happens even when loading fails.
bool CSkinedSlider::SetThumbImages(const QString& normal, const QString& controlHover, const QString& hot,
                                   const QString& pressed, const QString& disabled)
{
    const QString names[ThumbImageCount] = {normal, controlHover, hot, pressed, disabled};
    const bool result = LoadResourceImages(m_thumb, ThumbImageCount, names);
    if (!m_thumb[ThumbNormal].isNull()) {
        m_thumbWidth = m_thumb[ThumbNormal].width();
        m_thumbHeight = m_thumb[ThumbNormal].height();
        m_thumbSizeFromImage = true;
    }
    RepaintNow();
    return result;
}

// Names follow TrackImage order; only the plain track image sets the track height.
bool CSkinedSlider::SetTrackImages(const QString& track, const QString& leftEnd, const QString& rightEnd,
                                   const QString& trackHot, const QString& trackDisabled, const QString& played,
                                   const QString& playedHot, const QString& playedDisabled)
{
    const QString names[TrackImageCount] = {track,         leftEnd, rightEnd,  trackHot,
                                            trackDisabled, played,  playedHot, playedDisabled};
    const bool result = LoadResourceImages(m_track, TrackImageCount, names);
    if (!m_track[Track].isNull()) {
        m_trackHeight = m_track[Track].height();
        m_trackHeightFromImage = true;
    }
    RepaintNow();
    return result;
}

// Clamped to the current range and only invalidated; no slider message is sent for a move made by
// code.
void CSkinedSlider::SetPos(int value)
{
    m_pos = Clamp(value, m_min, m_max);
    update();
}

// Bounds may come in either order: SetRange(100, 0) gives 0..100, and a position of 150 is pulled
// back to 100.
void CSkinedSlider::SetRange(int a, int b)
{
    m_min = std::min(a, b);
    m_max = std::max(a, b);
    m_pos = Clamp(m_pos, m_min, m_max);
    update();
}

void CSkinedSlider::GetRange(int& minimum, int& maximum) const
{
    minimum = m_min;
    maximum = m_max;
}

// wholeThumb decides whether Draw shows the normal and disabled thumb images as they are or
// stretches them into a bar that follows the position.
void CSkinedSlider::SetBkColor(COLORREF colour, bool wholeThumb)
{
    m_background = colour;
    m_wholeThumb = wholeThumb;
    RepaintNow();
}

// A move that maps to the current value sends nothing and leaves the countdown running, so small
// moves within one value step never delay the commit.
void CSkinedSlider::TrackTo(QPoint point)
{
    const int value = Layout().ValueAt(m_min, m_max, point.x());
    if (value == m_pos)
        return;
    m_pos = value;
    SendSliderMessage(WM_SLIDER_TRACKING);
    RestartCommitCountdown();
}

// Only a left press on an enabled control, landing on the track or thumb, starts a drag; the press
// is passed on to QWidget either way.
void CSkinedSlider::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const CSkinedSliderLayout layout = Layout();
    if (event->button() == Qt::LeftButton && isEnabled()
        && (layout.Track().Contains(point) || layout.Thumb(m_min, m_max, m_pos).Contains(point))) {
        setCursor(Qt::PointingHandCursor);
        m_dragging = true;
        m_thumbHover = true;
        TrackTo(point);
        update();
    }
    QWidget::mousePressEvent(event);
}

void CSkinedSlider::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    const CSkinedSliderLayout layout = Layout();
    // A drag whose button is already up is ended first, so this same move is then handled as a
    // plain hover.
    if (m_dragging && ReleaseMissed(event))
        EndDrag();
    if (m_dragging) {
        setCursor(Qt::PointingHandCursor);
        m_thumbHover = true;
        TrackTo(point);
    } else if (isEnabled()) {
        const CWinRect thumb = layout.Thumb(m_min, m_max, m_pos);
        if (layout.Track().Contains(point) || thumb.Contains(point))
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        // Refreshed only when enabled and not dragging; during a drag it stays true.
        m_thumbHover = thumb.Contains(point);
    }
    // Runs on every move, dragging or not, so m_hover tracks the widget rectangle during a drag
    // too.
    FollowHover(m_hover, point);
}

void CSkinedSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        EndDrag();
    QWidget::mouseReleaseEvent(event);
}

// EndThumbDrag does nothing unless m_dragging is set, so a stray release or a second call sends
// nothing.
void CSkinedSlider::EndDrag() { EndThumbDrag(m_dragging); }

// Clears both hover flags but leaves any drag under way running.
void CSkinedSlider::leaveEvent(QEvent* event)
{
    m_hover = false;
    m_thumbHover = false;
    update();
    QWidget::leaveEvent(event);
}

// The pointer over the widget but off the thumb gives ControlHover. A drag sets m_thumbHover, so
// during a drag Pressed wins over ControlHover. Each choice needs its image to be loaded;
// otherwise the next rule is tried.
int CSkinedSlider::ChosenThumbImage() const
{
    if (!isEnabled() && !m_thumb[ThumbDisabled].isNull())
        return ThumbDisabled;
    if (m_hover && !m_thumbHover && !m_thumb[ThumbControlHover].isNull())
        return ThumbControlHover;
    if (m_dragging && !m_thumb[ThumbPressed].isNull())
        return ThumbPressed;
    if (m_thumbHover && !m_thumb[ThumbHot].isNull())
        return ThumbHot;
    return ThumbNormal;
}

// Paints in layers from the bottom: system face, background colour, track, played part, end caps,
// thumb.
void CSkinedSlider::Draw(QPainter& p) const
{
    const CSkinedSliderLayout layout = Layout();
    paint::FillRect(p, 0, 0, width(), height(), CSystemColors::Of(this).face);
    if (!IsHollowColor(m_background))
        paint::FillRect(p, 0, 0, width(), height(), m_background);

    const bool enabled = isEnabled();
    const CWinRect track = layout.Track();
    const QPixmap& trackImage = Pick(m_track[Track], m_track[TrackHot], m_track[TrackDisabled], m_hover, enabled);
    if (!trackImage.isNull() && track.Width() > 0)
        p.drawPixmap(track.ToQRect(), trackImage);
    const int played = layout.PlayedWidth(m_min, m_max, m_pos);
    const QPixmap& playedImage = Pick(m_track[Played], m_track[PlayedHot], m_track[PlayedDisabled], m_hover, enabled);
    // The played image is stretched over the left part of the track up to PlayedWidth, covering
    // the track image there.
    if (!playedImage.isNull() && played > 0)
        p.drawPixmap(QRect(track.left, track.top, played, track.Height()), playedImage);
    if (!m_track[TrackLeftEnd].isNull())
        p.drawPixmap(track.left, track.top, m_track[TrackLeftEnd]);
    // The right cap is placed so that its right edge meets track.right.
    if (!m_track[TrackRightEnd].isNull())
        p.drawPixmap(track.right - m_track[TrackRightEnd].width(), track.top, m_track[TrackRightEnd]);

    const int chosen = ChosenThumbImage();
    const QPixmap& thumbImage = m_thumb[chosen];
    if (thumbImage.isNull())
        return;
    const CWinRect thumb = layout.Thumb(m_min, m_max, m_pos);
    // Hot, pressed and control-hover thumbs are always drawn unscaled at the thumb rectangle; only
    // normal and disabled ones are stretched when m_wholeThumb is off.
    if (m_wholeThumb || (chosen != ThumbNormal && chosen != ThumbDisabled)) {
        p.drawPixmap(thumb.left, thumb.top, thumbImage);
        return;
    }
    // The thumb as a growing bar: from the track's start to the thumb's middle.
    const int left = std::max(thumb.left - m_thumbWidth / 2, m_thumbWidth / 2);
    // With a 10 pixel thumb at left 50, the bar runs from 45 to 55. Its left end is never below
    // half a thumb width, so at left 0 both ends are 5 and nothing is drawn.
    const int right = thumb.left + m_thumbWidth / 2;
    if (right > left)
        p.drawPixmap(QRect(left, thumb.top, right - left, m_thumbHeight), thumbImage);
}

void CSkinedSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Draw(p);
}
