/*
 * Implements a timeline window: the fixed marker and clip tracks are stacked at the top of a
 * framed area, and the scrolling tracks sit below them, with the widget's own vertical and
 * horizontal QScrollBars. The horizontal view lives in m_hscroll and the vertical one in
 * m_vscroll. User actions on the bars arrive through OnHorizontalAction and OnVerticalAction; code
 * that moves a bar sets m_settingBar so the bar's signals are not taken as user scrolls. Mouse
 * events become MK_ flags and go through Route to the tracks, which may also ask for a pointer
 * shape. Zoom, scroll and selection changes update the scroll state and invalidate only the part
 * of the track area that changes.
 */
#include "editor/TimeLine.h"

#include "controls/PaintHelpers.h"
#include "editor/MarkerTrack.h"
#include "editor/TimeLineOwner.h"
#include "editor/TimeLineTrack.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace timeline;

namespace {

// Translates Qt buttons and modifiers into the MK_ flags that the tracks' handlers take; other
// buttons and modifiers are dropped.
unsigned KeyFlags(const QMouseEvent* event)
{
    unsigned flags = 0;
    if (event->buttons() & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (event->buttons() & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// Lays the shown tracks from first on down from top, a pixel apart: true when
// trackId is among them (its rectangle in rect, cut at the area's bottom when
// clip), false when the area's bottom comes first, nothing when the tracks end.
std::optional<bool> PlaceTrack(const std::vector<CTimeLineTrack*>& tracks, size_t first, int trackId,
                               const CWinRect& area, bool clip, int& top, CWinRect* rect)
{
    // Hidden tracks and tracks with a negative height are skipped entirely, while a shown
    // zero-height track still takes its one-pixel gap. Example: starting at top 1, a non-matching
    // 30-pixel track before the target puts the target at top 32.
    for (size_t i = first; i < tracks.size(); ++i) {
        const CTimeLineTrack* track = tracks[i];
        if (track->Height() < 0 || !track->IsVisible())
            continue;
        if (track->Id() == trackId) {
            const int bottom = top + track->Height();
            if (rect)
                *rect = {area.left, top, area.right, clip ? std::min(bottom, area.bottom) : bottom};
            return true;
        }
        top += track->Height() + 1;
        if (top >= area.bottom)
            return false;
    }
    return std::nullopt;
}

// A vertical dotted line, every other pixel from y0 up to (not including) y1.
void DottedLine(QPainter& p, int x, int y0, int y1, const QColor& colour)
{
    // Example: y0 10 and y1 15 paint pixels 10, 12 and 14.
    for (int y = y0; y < y1; y += 2)
        p.fillRect(x, y, 1, 1, colour);
}

} // namespace

CTimeLine::CTimeLine(QWidget* parent)
    : QWidget(parent)
    , m_markerTrack(std::make_unique<CMarkerTrack>(this))
    , m_clipTrack(std::make_unique<CClipTrack>(this))
{
    // The marker track takes id 0 and the clip track id 1, counted from m_nextTrackId.
    m_markerTrack->SetId(m_nextTrackId++);
    m_clipTrack->SetId(m_nextTrackId++);
    m_fixedTracks = {m_markerTrack.get(), m_clipTrack.get()};

    // Qt does not clear the widget before paintEvent, which paints the frames, the corner and the
    // track areas itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events arrive without a pressed button too, so tracks can react to hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_vbar->setObjectName(QStringLiteral("timeLineVerticalBar"));
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_hbar->setObjectName(QStringLiteral("timeLineHorizontalBar"));
    // Both bars stay empty and disabled until resizeEvent gives them a range.
    for (QScrollBar* bar : {m_vbar, m_hbar}) {
        bar->setRange(0, 0);
        bar->setEnabled(false);
    }
    connect(m_hbar, &QAbstractSlider::actionTriggered, this, &CTimeLine::OnHorizontalAction);
    connect(m_vbar, &QAbstractSlider::actionTriggered, this, &CTimeLine::OnVerticalAction);
}

CTimeLine::~CTimeLine() = default;

bool CTimeLine::Attach(QWidget* placeholder)
{
    if (!placeholder)
        return false;
    QWidget* parent = placeholder->parentWidget();
    setParent(parent);
    setGeometry(placeholder->geometry());
    if (parent && parent->layout())
        delete parent->layout()->replaceWidget(placeholder, this);
    // The timeline is shown only if the placeholder was not hidden.
    if (!placeholder->isHidden())
        show();
    placeholder->hide();
    return true;
}

void CTimeLine::SetZoom(int zoom)
{
    // A negative zoom fits the selection only when there is one; otherwise it becomes a request
    // for 100.
    bool fit = zoom < 0;
    qint64 target = std::max(zoom, 100);
    if (fit && !HasSelection())
        fit = false;

    const double start = StoredSelectionStart();
    const double end = StoredSelectionEnd();
    const double duration = GetDuration();
    const int cw = GetContentWidth();
    qint64 anchorX = 0;
    double anchorTime = 0.0;
    // While following, the anchor is the leftmost selection edge on screen, or else the time at
    // the middle of the content. After the zoom, the view scrolls so that this time sits on the
    // same pixel again.
    if (m_follow) {
        if (fit) {
            // Example: a 60-second duration and a selection from 10 to 25 seconds give 60 * 100 /
            // 15 = 400 percent, capped at the ruler's maximum zoom.
            target = duration > 0.0 ? Trunc(duration * 100.0 / std::abs(end - start)) : 100;
            target = std::min<qint64>(target, GetMaxZoom(-1.0));
        }
        const qint64 xs = TimeToPixel64(start);
        const qint64 xe = TimeToPixel64(end);
        const bool startShown = xs >= 0 && xs <= cw;
        const bool endShown = xe >= 0 && xe <= cw;
        if (startShown && endShown) {
            anchorX = std::min(xs, xe);
            anchorTime = std::min(start, end);
        } else if (startShown) {
            anchorX = xs;
            anchorTime = start;
        } else if (endShown) {
            anchorX = xe;
            anchorTime = end;
        } else {
            anchorX = cw / 2;
            anchorTime = PixelToTime(cw / 2);
        }
    }
    target = std::max<qint64>(target, 100);
    // An unchanged zoom leaves the scroll position and the screen as they are.
    if (target == m_zoom)
        return;
    m_zoom = static_cast<int>(target);
    // When not following, only this range update moves the view.
    UpdateHorizontalScroll(false);

    if (m_follow) {
        const qint64 fw = GetFullWidth();
        if (duration > 0.0) {
            if (fit) {
                // For a fit, the selection's width w at the new zoom is centred by setting anchorX
                // to (cw - w) / 2; this is negative when the selection is wider than the content.
                const qint64 w = std::abs(Trunc(double(fw) * end / duration) - Trunc(double(fw) * start / duration));
                anchorX = (cw - w) / 2;
            }
            // Example: a full width of 4000 pixels, duration 60 and anchor time 15 with anchorX
            // 100 give 1000 - 100 = 900 before clamping.
            m_hscroll.position = Trunc(double(fw) / duration * anchorTime - double(anchorX));
        } else {
            m_hscroll.position = 0;
        }
        m_hscroll.position = std::clamp<qint64>(m_hscroll.position, 0, m_hscroll.maximum);
        SetHorizontalBox();
    }
    InvalidateTracks(false);
}

int CTimeLine::GetMaxZoom(double ticksPerSecond) const
{
    if (ticksPerSecond < 0.0)
        ticksPerSecond = RulerResolution();
    return MaxZoom(GetDuration(), ticksPerSecond, GetContentWidth());
}

qint64 CTimeLine::TimeToPixel64(double t) const
{
    return timeline::TimeToPixel(t, GetDuration(), GetFullWidth(), m_hscroll.position);
}

double CTimeLine::PixelToTime(qint64 x) const
{
    return timeline::PixelToTime(x, GetDuration(), GetFullWidth(), m_hscroll.position);
}

int CTimeLine::FixedTracksHeight() const
{
    // One pixel for the top frame, then each shown track plus its one-pixel gap. Example: tracks
    // of 30 and 50 pixels give 1 + 31 + 51 + 18 = 101.
    int height = 1;
    for (const CTimeLineTrack* track : m_fixedTracks) {
        if (track->IsVisible() && track->Height() > 0)
            height += track->Height() + 1;
    }
    // The track area leaves 18 pixels below it for the scroll bar and the frame.
    return height + 18;
}

CWinRect CTimeLine::GetTrackArea(bool withHeader) const
{
    // One frame pixel on the left and top, and 18 pixels on the right and bottom for the 16-pixel
    // bars and the frames.
    CWinRect area{1, 1, width() - 18, height() - 18};
    if (!withHeader)
        area.left = kHeaderWidth + 2;
    return area;
}

bool CTimeLine::GetTrackRect(int trackId, CWinRect* rect) const
{
    const CWinRect area = GetTrackArea(true);
    int top = area.top;
    // Fixed tracks are placed unclipped from the area's top. Any result there, whether the track
    // was found or the area is already full, ends the search.
    const std::optional<bool> fixed = PlaceTrack(m_fixedTracks, 0, trackId, area, false, top, rect);
    if (fixed.has_value())
        return *fixed;
    // The vertical position first skips whole tracks, the rest moves the first one shown up.
    int remaining = m_vscroll;
    size_t i = 0;
    for (; i < m_scrollingTracks.size(); ++i) {
        const CTimeLineTrack* track = m_scrollingTracks[i];
        if (track->Height() <= 0 || !track->IsVisible())
            continue;
        if (track->Height() > remaining)
            break;
        remaining -= track->Height();
    }
    // Example: a vertical position of 70 over scrolling tracks of 50 and 40 pixels skips the first
    // track and starts the second 20 pixels above the line under the fixed tracks.
    top -= remaining;
    // Scrolling tracks are clipped at the area's bottom, and a track the loop never reaches gives
    // false.
    return PlaceTrack(m_scrollingTracks, i, trackId, area, true, top, rect).value_or(false);
}

int CTimeLine::TrackAtPoint(int x, int y) const
{
    // Fixed tracks are tested first, so where rectangles overlap a fixed track wins.
    for (CTimeLineTrack* track : AllTracks()) {
        CWinRect rect;
        if (GetTrackRect(track->Id(), &rect) && rect.Contains(QPoint(x, y)))
            return track->Id();
    }
    return -1;
}

void CTimeLine::UpdateHorizontalScroll(bool keep)
{
    timeline::UpdateHorizontalScroll(m_hscroll, GetContentWidth(), GetFullWidth(), keep);
    // Makes OnHorizontalAction ignore any action signalled while the range changes.
    m_settingBar = true;
    m_hbar->setRange(0, m_hscroll.range);
    m_settingBar = false;
    // The page step counts in bar units: 800 content pixels at 4 pixels per unit give 200.
    m_hbar->setPageStep(std::max<int>(1, static_cast<int>(std::max(GetContentWidth(), 1) / m_hscroll.unit)));
    SetHorizontalBox();
    m_hbar->setEnabled(m_hscroll.enabled);
}

void CTimeLine::UpdateVerticalScroll()
{
    // The total includes the fixed tracks. Example: 300 pixels of tracks in 200 visible pixels
    // give a range of 0..100 with a page of 200. Each call puts the view back at the top.
    const int visible = height() - 19;
    int total = 0;
    for (CTimeLineTrack* track : AllTracks())
        total += std::max(track->Height(), 0);
    m_vscroll = 0;
    if (total > visible) {
        m_vbar->setRange(0, total - visible);
        m_vbar->setPageStep(std::max(visible, 1));
        m_vbar->setEnabled(true);
    } else {
        m_vbar->setRange(0, 0);
        m_vbar->setEnabled(false);
    }
    m_vbar->setValue(0);
}

void CTimeLine::OnHScroll(int code, int thumb)
{
    // ScrollTo turns the code and thumb into a new pixel position; the bar's box follows, and the
    // content without the header is redrawn.
    m_hscroll.position = ScrollTo(m_hscroll, code, thumb);
    SetHorizontalBox();
    InvalidateTracks(false);
}

void CTimeLine::ScrollBy(qint64 pixels)
{
    // Only the bar's box follows; nothing is invalidated here.
    m_hscroll.position = std::clamp<qint64>(m_hscroll.position + pixels, 0, m_hscroll.maximum);
    SetHorizontalBox();
}

void CTimeLine::OnVScroll(int code, int thumb)
{
    // The result stays within the bar's own range.
    m_vscroll = static_cast<int>(ScrolledPosition(m_vscroll, code, thumb, m_vbar->minimum(), m_vbar->maximum()));
    m_settingBar = true;
    m_vbar->setValue(m_vscroll);
    m_settingBar = false;
    const CWinRect area = GetTrackArea(true);
    // Only the part below the fixed tracks is redrawn, since the fixed tracks never scroll
    // vertically.
    InvalidateRect({area.left, area.top + FixedHeight(), area.right, area.bottom});
}

void CTimeLine::InvalidateTracks(bool withHeader) { InvalidateRect(GetTrackArea(withHeader)); }

void CTimeLine::InvalidateRect(const CWinRect& rect)
{
    // Empty or inverted rectangles are dropped.
    if (rect.right > rect.left && rect.bottom > rect.top)
        update(rect.ToQRect());
}

COLORREF CTimeLine::FaceColor() const { return FromQColor(palette().color(QPalette::Button)); }

COLORREF CTimeLine::ShadowColor() const { return FromQColor(palette().color(QPalette::Dark)); }

COLORREF CTimeLine::BorderColor() const { return FromQColor(palette().color(QPalette::Mid)); }

void CTimeLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    const COLORREF border = BorderColor();
    // Draws the outer frame, then the frame around the part left of and above the bars, then fills
    // the square where the bars meet.
    paint::Frame3d(p, {0, 0, w, h}, border, border);
    paint::Frame3d(p, {0, 0, w - 17, h - 17}, border, border);
    paint::FillRect(p, {w - 17, h - 17, w - 1, h - 1}, FaceColor());

    const CWinRect area = GetTrackArea(true);
    const int fixedHeight = FixedHeight();
    const int cw = GetContentWidth();
    const qint64 fw = GetFullWidth();
    const qint64 scroll = m_hscroll.position;
    const qint64 visibleEnd = std::min<qint64>(scroll + cw, fw);
    qint64 xs = 0;
    qint64 xe = 0;
    m_markerTrack->GetSelectionPixels(&xs, &xe);
    const bool showStart = xs >= 0 && xs <= cw;
    // An end on the same pixel as the start is drawn only once, as the start.
    const bool showEnd = xe != xs && xe >= 0 && xe <= cw;
    // Content pixels become client x by adding the area's left edge, the header width and one
    // pixel.
    const int Xs = area.left + kHeaderWidth + 1 + ClampToInt(xs);
    const int Xe = area.left + kHeaderWidth + 1 + ClampToInt(xe);
    // Red marks a selected range and blue a single cursor.
    const QColor lineColour = xs != xe ? QColor(255, 0, 0) : QColor(0, 0, 255);

    const CWinRect fixedRect{area.left, area.top, area.right, std::min(area.top + fixedHeight, area.bottom)};
    if (fixedRect.Width() > 0 && fixedRect.Height() > 0) {
        p.save();
        p.setClipRect(fixedRect.ToQRect());
        int y = area.top;
        for (CTimeLineTrack* track : m_fixedTracks) {
            if (!track->IsVisible() || track->Height() < 0)
                continue;
            // Fixed tracks are drawn one under another with no gap between them, each given the
            // visible span of the full width.
            track->Draw(p, {area.left, y, area.right, area.bottom}, scroll, visibleEnd, fw);
            y += track->Height();
        }
        // On the marker track the lines are solid from 8 pixels below its top for its height less
        // 8, drawn over the dots.
        const int solidHeight = m_markerTrack->IsVisible() ? m_markerTrack->Height() - 8 : 0;
        for (auto [show, x] : {std::pair{showStart, Xs}, std::pair{showEnd, Xe}}) {
            if (!show)
                continue;
            DottedLine(p, x, area.top + 8, area.top + fixedHeight, lineColour);
            if (solidHeight > 0)
                p.fillRect(x, area.top + 8, 1, solidHeight, lineColour);
        }
        p.restore();
    }

    const CWinRect lower{area.left, area.top + fixedHeight, area.right, area.bottom};
    if (lower.Width() > 0 && lower.Height() > 0) {
        p.save();
        p.setClipRect(lower.ToQRect());
        paint::FillRect(p, lower, FaceColor());
        int top = lower.top;
        int remaining = m_vscroll;
        // Skips scrolling tracks lying wholly above the vertical position. The first track shown
        // is drawn shifted up by what remains of the position, and the rest follow until the
        // area's bottom.
        for (CTimeLineTrack* track : m_scrollingTracks) {
            if (!track->IsVisible() || track->Height() <= 0)
                continue;
            if (remaining >= track->Height()) {
                remaining -= track->Height();
                continue;
            }
            track->Draw(p, {area.left, top - remaining, area.right, area.bottom}, 0, 0, 0);
            top += track->Height() - remaining;
            remaining = 0;
            if (top >= area.bottom)
                break;
        }
        for (auto [show, x] : {std::pair{showStart, Xs}, std::pair{showEnd, Xe}})
            if (show)
                DottedLine(p, x, lower.top + ((lower.top - area.top - 8) & 1), lower.bottom, lineColour);
        p.restore();
    }
}

void CTimeLine::resizeEvent(QResizeEvent*)
{
    const int w = width();
    const int h = height();
    // The vertical bar runs down the right inside the frame; the horizontal bar runs along the
    // bottom and stops before the corner square.
    m_vbar->setGeometry(w - 17, 1, 16, h - 2);
    m_hbar->setGeometry(1, h - 17, w - 18, 16);
    // A resize puts the vertical view back at the top, while the horizontal position is kept.
    UpdateVerticalScroll();
    UpdateHorizontalScroll(true);
    update(1, 1, w - 2, h - 2);
}

void CTimeLine::mouseMoveEvent(QMouseEvent* event)
{
    // With no clips, mouse moves reach no track.
    if (GetClipCount() == 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    Route(MouseMessage::Move, KeyFlags(event), event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void CTimeLine::mousePressEvent(QMouseEvent* event)
{
    // Only left presses count; focus is taken even when there are no clips.
    if (event->button() != Qt::LeftButton)
        return;
    m_leftDown = true;
    setFocus(Qt::MouseFocusReason);
    if (GetClipCount() == 0)
        return;
    Route(MouseMessage::Down, KeyFlags(event), event->position().toPoint());
}

void CTimeLine::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_leftDown = false;
    // Releases are routed even with no clips, after m_leftDown is cleared.
    Route(MouseMessage::Up, KeyFlags(event), event->position().toPoint());
}

void CTimeLine::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || GetClipCount() == 0)
        return;
    Route(MouseMessage::DoubleClick, KeyFlags(event), event->position().toPoint());
}

void CTimeLine::wheelEvent(QWheelEvent* event)
{
    // Scrolls one line per event whatever the wheel's delta; a zero delta counts as down.
    OnVScroll(event->angleDelta().y() <= 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    event->accept();
}

void CTimeLine::leaveEvent(QEvent* event)
{
    // A hovered header button holds the mouse until the pointer leaves every
    // button; leaving the window leaves them all.
    if (GetClipCount() > 0 && m_markerTrack->GetButtonState() != 0 && !m_leftDown)
        Route(MouseMessage::Move, 0, QPoint(-1, -1));
    QWidget::leaveEvent(event);
}

void CTimeLine::Repaint()
{
    // The scroll bars repaint themselves when they change; drawing them
    // again with every change of the tracks would cost more than the tracks.
    update(QRegion(rect()).subtracted(m_vbar->geometry()).subtracted(m_hbar->geometry()));
}

void CTimeLine::OnDurationChanged()
{
    // A duration change recomputes the range without keeping the position.
    UpdateHorizontalScroll(false);
    Repaint();
}

void CTimeLine::OnSelectionSet(double oldStart, double oldEnd)
{
    // While following, a selection start off screen scrolls the view so that it lands at the
    // content's left edge. Example: start 30 of 60 seconds at a full width of 4000 gives position
    // 2000 before clamping.
    if (m_follow) {
        const double start = StoredSelectionStart();
        const qint64 x = TimeToPixel64(start);
        if (x < 0 || x > GetContentWidth()) {
            const double duration = GetDuration();
            const qint64 fw = GetFullWidth();
            const qint64 position = duration > 0.0 ? Trunc(double(fw) / duration * start) : 0;
            m_hscroll.position = std::clamp<qint64>(position, 0, m_hscroll.maximum);
            SetHorizontalBox();
        } else if (start == StoredSelectionEnd() && TimeToPixel64(oldStart) == TimeToPixel64(oldEnd) &&
                   x == TimeToPixel64(oldStart)) {
            // The cursor stays on the same pixel: nothing to redraw.
            return;
        }
    }
    InvalidateTracks(false);
}

void CTimeLine::Route(MouseMessage message, unsigned flags, QPoint point)
{
    // Each message starts from the arrow pointer, and a track may ask for another with SetPointer.
    // The cursor is set only when the request differs from the shape in use.
    const Qt::CursorShape before = cursor().shape();
    m_pointerRequest = Qt::ArrowCursor;
    bool handled = false;
    for (CTimeLineTrack* track : AllTracks()) {
        // Every track sees the message until one handles it; after that only the captured track
        // still gets it, and its answer replaces handled.
        if (handled && track->Id() != m_capturedTrack)
            continue;
        switch (message) {
        case MouseMessage::Move: handled = track->OnMouseMove(flags, point.x(), point.y()); break;
        case MouseMessage::Down: handled = track->OnLButtonDown(flags, point.x(), point.y()); break;
        case MouseMessage::Up: handled = track->OnLButtonUp(flags, point.x(), point.y()); break;
        case MouseMessage::DoubleClick: handled = track->OnLButtonDblClk(flags, point.x(), point.y()); break;
        }
    }
    if (m_pointerRequest != before)
        setCursor(m_pointerRequest);
}

std::vector<CTimeLineTrack*> CTimeLine::AllTracks() const
{
    // Fixed tracks come first, and this order sets the routing and hit-test priority.
    std::vector<CTimeLineTrack*> tracks = m_fixedTracks;
    tracks.insert(tracks.end(), m_scrollingTracks.begin(), m_scrollingTracks.end());
    return tracks;
}

void CTimeLine::SetHorizontalBox()
{
    // Moving the box is not a request of the user's to scroll.
    m_settingBar = true;
    m_hbar->setValue(m_hscroll.Box());
    m_settingBar = false;
}

namespace {

// The scroll code a scroll bar's action stands for; -1 for none.
int ActionScrollCode(int action)
{
    // Actions without a matching code map to -1 and are ignored.
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    default: return -1;
    }
}

} // namespace

void CTimeLine::OnHorizontalAction(int action)
{
    const int code = ActionScrollCode(action);
    // Bar moves made by code are ignored. For SliderMove the thumb comes from sliderPosition,
    // which Qt has already moved when actionTriggered fires, while value has not yet changed.
    if (m_settingBar || code < 0)
        return;
    OnHScroll(code, code == SB_THUMBTRACK ? m_hbar->sliderPosition() : 0);
}

void CTimeLine::OnVerticalAction(int action)
{
    const int code = ActionScrollCode(action);
    if (m_settingBar || code < 0)
        return;
    OnVScroll(code, code == SB_THUMBTRACK ? m_vbar->sliderPosition() : 0);
}

int CTimeLine::FixedHeight() const
{
    // Adds only the heights of the shown fixed tracks, with no gaps or frame, unlike
    // FixedTracksHeight; paintEvent and OnVScroll use it as the top of the scrolling part.
    int total = 0;
    for (CTimeLineTrack* track : m_fixedTracks)
        if (track->IsVisible() && track->Height() > 0)
            total += track->Height();
    return total;
}
