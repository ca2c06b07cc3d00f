/*
 * Paints the timeline's first track and turns its mouse events into edits. Draw builds a Canvas
 * from the timeline's state once per paint and passes it to each drawing layer in turn; DrawRuler
 * also stores the chosen ruler scale. Each mouse event builds a Layout from the timeline's track
 * rectangle. A press sets the drag or button state (m_draggedMarker, m_draggingStart,
 * m_draggingEnd, m_hotButton, m_buttonState) and captures the mouse. Later moves act on that state
 * in DragTo or Hover, and the release clears it and reports to the timeline's owner what was moved
 * or clicked.
 */
#include "editor/MarkerTrack.h"

#include "controls/ColorRules.h"
#include "controls/PaintHelpers.h"
#include "controls/TextFormat.h"
#include "editor/TimeLine.h"
#include "editor/TimeLineOwner.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

using namespace timeline;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);

// A mark: a triangle pointing down from the top of the strip, 7 pixels wide
// and 7 high, with a smaller one inside, drawn once per pair of colours.
QImage MakeMark(COLORREF outer, COLORREF inner)
{
    // Premultiplied ARGB, filled transparent, so only the triangle's pixels cover the strip. The
    // outer rows are 7, 7, 5, 5, 3, 3 and 1 pixels wide; the inner rows are 3, 3, 1, 1 and 1 wide,
    // centred on column 3.
    QImage image(7, 7, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (int row = 0; row < 7; ++row) {
        const int half = (7 - row) / 2;
        p.fillRect(3 - half, row, 2 * half + 1, 1, ToQColor(outer));
    }
    for (int row = 0; row < 5; ++row) {
        const int half = row < 2 ? 1 : 0;
        p.fillRect(3 - half, row, 2 * half + 1, 1, ToQColor(inner));
    }
    return image;
}

const QImage& Mark(COLORREF outer, COLORREF inner)
{
    // Built on first use for each colour pair and kept for the program's life. A std::map node
    // never moves when others are inserted, so the reference returned stays valid.
    static std::map<std::pair<COLORREF, COLORREF>, QImage> s_marks;
    auto it = s_marks.find({outer, inner});
    if (it == s_marks.end())
        it = s_marks.emplace(std::pair{outer, inner}, MakeMark(outer, inner)).first;
    return it->second;
}

} // namespace

CTimeLineButton::CTimeLineButton(const QImage& image)
    : m_image(image)
{
}

CMarkerTrack::CMarkerTrack(CTimeLine* timeLine)
    : CTimeLineTrack(timeLine, -1, kMarkerTrackHeight)
{
    SetDimmed(true);
    SetGradient(false);
    SetBorder(false);
    m_labelStyle.m_format = DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS;
}

CMarkerTrack::~CMarkerTrack() = default;

void CMarkerTrack::AddButton(std::unique_ptr<CTimeLineButton> button, int* id)
{
    if (!button)
        return;
    // Ids count up from 0 in the order buttons are added. The owner's click report uses this id,
    // not the button's index.
    button->m_id = m_nextButtonId++;
    if (id)
        *id = button->m_id;
    m_buttons.push_back(std::move(button));
}

void CMarkerTrack::SetMarkerImages(const QImage& marker, const QImage& selectedMarker)
{
    m_markerImage = marker;
    m_selectedMarkerImage = selectedMarker;
}

void CMarkerTrack::SetCutMarkImages(const QImage& cutMark, const QImage& selectedCutMark)
{
    m_cutMarkImage = cutMark;
    m_selectedCutMarkImage = selectedCutMark;
}

void CMarkerTrack::GetSelectionPixels(qint64* xs, qint64* xe) const
{
    const double duration = m_timeLine->GetDuration();
    const double fw = static_cast<double>(m_timeLine->GetFullWidth());
    const double scroll = static_cast<double>(m_timeLine->GetScrollPosition());
    const double start = m_timeLine->StoredSelectionStart();
    const double end = m_timeLine->StoredSelectionEnd();
    // Time as a fraction of the duration, times the full width, less the scroll. For example,
    // duration 100, full width 2000, scroll 500 and start 30 give 600 - 500 = 100. A duration of
    // zero or less gives 0 and avoids dividing by it.
    if (xs)
        *xs = duration > 0.0 ? Trunc(start / duration * fw - scroll) : 0;
    if (xe)
        *xe = duration > 0.0 ? Trunc(fw * (end / duration) - scroll) : 0;
}

int CMarkerTrack::LabelWidth(double duration, QPaintDevice* device) const
{
    const QFontMetrics metrics = device ? QFontMetrics(m_labelStyle.Font(), device) : QFontMetrics(m_labelStyle.Font());
    // Measures a sample time of 36000000 ms for timelines of 3600 s or more, else 600000 ms, plus
    // 4 pixels. Metrics taken for the painted device can differ from the screen's.
    return metrics.horizontalAdvance(FormatTime(duration >= 3600.0 ? 36000000 : 600000)) + 4;
}

// What every layer of the track is drawn in: the track's rectangle, the
// content's left edge (time 0 unscrolled) and the view on the full width.
struct CMarkerTrack::Canvas {
    CWinRect r;
    // The content's left edge in window pixels: the header plus its one-pixel dividing line.
    int left;
    int contentWidth;
    double duration;
    qint64 scroll;
    qint64 visibleEnd;
    qint64 fullWidth;
    COLORREF face;
    COLORREF fill;
    COLORREF line;

    // The time's pixel on the content, already shifted by the scroll, so 0 is the content's left
    // edge in view.
    qint64 PixelOf(double t) const { return timeline::TimeToPixel(t, duration, fullWidth, scroll); }
};

void CMarkerTrack::Draw(QPainter& painter, const CWinRect& rect, qint64 scroll, qint64 visibleEnd, qint64 fullWidth)
{
    // The face colour, a shadow-blended fill and the border colour, worked out once for every
    // layer.
    const Canvas canvas{
        {rect.left, rect.top, rect.right, rect.top + Height()},
        rect.left + kHeaderWidth + 1,
        m_timeLine->GetContentWidth(),
        m_timeLine->GetDuration(),
        scroll,
        visibleEnd,
        fullWidth,
        Lighten(m_timeLine->FaceColor(), 100),
        Lighten(Blend(m_timeLine->FaceColor(), m_timeLine->ShadowColor(), 0.75), 100),
        m_timeLine->BorderColor(),
    };
    const CWinRect& r = canvas.r;
    // The order matters. The selection band lies on the fill, the lines and the ruler over it, cut
    // marks over markers, and the header last, so a label or mark that reaches left of the content
    // is covered by it.
    paint::FillRect(painter, r, canvas.fill);
    DrawSelection(painter, canvas);
    paint::FillRect(painter, r.left, r.top + 30, r.Width(), 1, canvas.line);
    paint::FillRect(painter, r.left, r.top + 7, r.Width(), 1, canvas.line);
    DrawRuler(painter, canvas);
    DrawMarkers(painter, canvas);
    DrawCutMarks(painter, canvas);
    DrawHeader(painter, canvas);
}

void CMarkerTrack::DrawSelection(QPainter& painter, const Canvas& canvas) const
{
    qint64 xs = 0;
    qint64 xe = 0;
    GetSelectionPixels(&xs, &xe);
    // Equal ends mean a cursor with no selection, which gets no band.
    if (xs == xe)
        return;
    const int cw = std::max(canvas.contentWidth, 0);
    const qint64 lo = std::clamp<qint64>(std::min(xs, xe), 0, cw);
    // Clamped to the content, so a selection partly scrolled out is cut at the content's edges.
    const qint64 hi = std::clamp<qint64>(std::max(xs, xe), 0, cw);
    const CWinRect area = m_timeLine->GetTrackArea(true);
    // Placed from the timeline's track area, starting below the line at top + 7, in a colour
    // lighter than the fill.
    paint::FillRect(painter,
                    {area.left + kHeaderWidth + int(lo) + 1, area.top + 7, area.left + kHeaderWidth + int(hi) + 1,
                     area.top + Height()},
                    Lighten(canvas.fill, 100));
}

void CMarkerTrack::DrawRuler(QPainter& painter, const Canvas& canvas)
{
    // The ruler at round times, and the labels kept within the content, so
    // the first and the last show whole.
    const CWinRect& r = canvas.r;
    const int left = canvas.left;
    const int cw = canvas.contentWidth;
    const double duration = canvas.duration;
    painter.setFont(m_labelStyle.Font());
    const int labelWidth = LabelWidth(duration, painter.device());
    // Label steps are kept at least 16 pixels wider than a label.
    m_rulerScale = ChooseRulerScale(duration, canvas.fullWidth, labelWidth + 16);
    const QColor black = ToQColor(kBlack);
    painter.setPen(black);
    // With no usable step, only the label for 0 is drawn at the content's left.
    if (m_rulerScale.labelSeconds <= 0.0) {
        DrawFormattedText(painter, QRect(left, r.top + 8, labelWidth, 10), FormatTime(0), DT_SINGLELINE | DT_LEFT);
        return;
    }
    // Each label step has ten tick slots. k counts those tenths, and every tenth slot carries a
    // label.
    const double tenth = m_rulerScale.labelSeconds / 10.0;
    const double secondsPerPixel = duration / static_cast<double>(canvas.fullWidth);
    // From the label before the view, so one half outside still shows.
    const qint64 first =
        std::max<qint64>(0, static_cast<qint64>(std::floor((canvas.scroll - labelWidth) * secondsPerPixel / tenth)));
    // The 1e-6 keeps a duration that is a whole number of tenths from losing its last slot to
    // rounding, as when 10 / 0.1 comes out just under 100.
    const qint64 last = static_cast<qint64>(std::floor(duration / tenth + 1e-6));
    const int contentRight = left + std::max(cw, 0);
    // The start's label lies beside the header and the end's inside the
    // right edge whenever their ticks are in view, so both show whole; a
    // label next to one of them that would then meet it is left out.
    auto boxOf = [&](qint64 k) {
        return QRect(left + int(canvas.PixelOf(static_cast<double>(k) * tenth)) - labelWidth / 2, r.top + 8,
                     labelWidth, 10);
    };
    auto tickInView = [&](qint64 k) {
        const qint64 x = canvas.PixelOf(static_cast<double>(k) * tenth);
        return x >= 0 && x <= cw;
    };
    // The last labelled slot: last rounded down to a multiple of ten.
    const qint64 endLabel = last / 10 * 10;
    std::optional<QRect> startBox;
    std::optional<QRect> endBox;
    if (tickInView(0) && boxOf(0).left() < left)
        startBox = boxOf(0).translated(left - boxOf(0).left(), 0);
    if (endLabel > 0 && tickInView(endLabel) && boxOf(endLabel).right() > contentRight) {
        const QRect box = boxOf(endLabel).translated(contentRight - boxOf(endLabel).right(), 0);
        // The end label is dropped when it would come within 2 pixels of the shifted start label.
        if (!startBox || box.left() > startBox->right() + 2)
            endBox = box;
    }
    for (qint64 k = first; k <= last; ++k) {
        const qint64 x64 = canvas.PixelOf(static_cast<double>(k) * tenth); // content pixels from the view's left
        // x64 plus the scroll is the tick's pixel on the full width. Slots more than a label's
        // width past the visible end can neither draw nor show a label, so the loop stops there.
        if (x64 + canvas.scroll > canvas.visibleEnd + labelWidth)
            break;
        const int x = left + int(x64);
        const RulerTick tick = TickAt(k, m_rulerScale.tenths);
        // Ticks are drawn only inside the view. Labels can still be drawn half outside it.
        if (tick.length > 0 && x64 >= 0 && x64 + canvas.scroll <= canvas.visibleEnd)
            painter.fillRect(x, r.top + tick.bottom - tick.length + 1, 1, tick.length, black);
        if (k % 10 != 0)
            continue;
        QRect box(x - labelWidth / 2, r.top + 8, labelWidth, 10);
        if (k == 0 && startBox) {
            box = *startBox;
        } else if (k == endLabel && endBox) {
            box = *endBox;
        } else {
            // An ordinary label that would meet a shifted start or end label is left out.
            if (startBox && box.left() <= startBox->right() + 2)
                continue;
            if (endBox && box.right() >= endBox->left() - 2)
                continue;
        }
        // The label is the slot's time in milliseconds, rounded to the nearest one.
        DrawFormattedText(painter, box, FormatTime(std::llround(static_cast<double>(k) * tenth * 1000.0)),
                          m_labelStyle.m_format);
    }
}

void CMarkerTrack::DrawMarkers(QPainter& painter, const Canvas& canvas) const
{
    // Custom images are used only when both the normal and the selected image are set.
    const bool markerImages = !m_markerImage.isNull() && !m_selectedMarkerImage.isNull();
    for (int i = 0; i < m_timeLine->GetMarkerCount(); ++i) {
        const CTimeLineMarker* marker = m_timeLine->GetMarker(i);
        if (!marker->valid)
            continue;
        const qint64 x = canvas.PixelOf(marker->editedPosition);
        // Marks outside the content in view are skipped, so none is drawn over the header.
        if (x < 0 || x > canvas.contentWidth)
            continue;
        const int X = canvas.left + int(x);
        if (i == m_draggedMarker)
            painter.fillRect(X, canvas.r.top, 1, Height(), QColor(255, 0, 0));
        if (markerImages) {
            painter.drawImage(QPoint(X, canvas.r.top), marker->selected ? m_selectedMarkerImage : m_markerImage);
        } else {
            // The triangle is 7 pixels wide, so X - 3 puts its tip column on the marker's pixel.
            painter.drawImage(QPoint(X - 3, canvas.r.top),
                              Mark(marker->selected ? RGB(192, 0, 0) : RGB(255, 0, 0), RGB(255, 0, 0)));
        }
    }
}

void CMarkerTrack::DrawCutMarks(QPainter& painter, const Canvas& canvas) const
{
    const bool cutImages = !m_cutMarkImage.isNull() && !m_selectedCutMarkImage.isNull();
    for (int i = 0; i < m_timeLine->GetCutRegionCount(); ++i) {
        const CCutRegion* cut = m_timeLine->GetCutRegion(i);
        const qint64 x = canvas.PixelOf(cut->editedPosition);
        if (x < 0 || x > canvas.contentWidth)
            continue;
        const int X = canvas.left + int(x);
        // A cut region with no zone is drawn as unselected.
        const bool selected = cut->zone && cut->zone->selected;
        if (cutImages) {
            const QImage& image = selected ? m_selectedCutMarkImage : m_cutMarkImage;
            // Custom cut-mark images are centred on the mark's pixel by half their width.
            painter.drawImage(QPoint(X - image.width() / 2, canvas.r.top), image);
        } else {
            painter.drawImage(QPoint(X - 3, canvas.r.top),
                              Mark(selected ? RGB(144, 80, 0) : RGB(192, 128, 64), RGB(192, 128, 64)));
        }
    }
}

void CMarkerTrack::DrawHeader(QPainter& painter, const Canvas& canvas) const
{
    const CWinRect& r = canvas.r;
    paint::FillRect(painter, {r.left, r.top, r.left + kHeaderWidth, r.bottom}, canvas.fill);
    paint::FillRect(painter, r.left + kHeaderWidth, r.top, 1, Height(), canvas.line);
    const COLORREF light = Lighten(canvas.face, 10);
    const COLORREF dark = Darken(canvas.fill, 30);
    const std::vector<ButtonPlace> places = ButtonPlaces();
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const ButtonPlace& place = places[i];
        painter.drawImage(QPoint(place.image.left, place.image.top), m_buttons[i]->Image());
        // A hot button is framed only while its state is nonzero. State 1 and state 2 pass the
        // light and dark colours in swapped order.
        if (int(i) == m_hotButton && m_buttonState != 0) {
            if (m_buttonState == 1)
                paint::Frame3d(painter, place.hot, light, dark);
            else
                paint::Frame3d(painter, place.hot, dark, light);
        }
        paint::FillRect(painter, place.image.right + 8, 5, 1, 22, canvas.line);
    }
}

bool CMarkerTrack::OnLButtonDown(unsigned flags, int x, int y)
{
    Layout layout;
    const QPoint point(x, y);
    // Returning false leaves a press outside this track, or on a hidden one, unhandled.
    if (!IsVisible() || !GetLayout(&layout) || !layout.track.Contains(point))
        return false;
    int hit = HitHeader;
    // A press in the header reports HitHeader whether or not it lands on a button.
    if (!layout.content.Contains(point))
        PressHeader(flags, point);
    else if (layout.strip.Contains(point))
        hit = PressStrip(layout, point);
    else
        hit = PressRuler(flags, layout, point);
    if (ITimeLineOwner* owner = m_timeLine->Owner())
        owner->OnTrackButtonDown(Id(), hit);
    return true;
}

int CMarkerTrack::PressStrip(const Layout& layout, QPoint point)
{
    int marker = -1;
    const int hit = PickMark(layout, point, &marker);
    // Only a marker begins a drag. A cut mark press just selects its zone.
    if (marker >= 0) {
        m_draggedMarker = marker;
        m_timeLine->SetCapturedTrack(Id());
        m_timeLine->SetPointer(Qt::PointingHandCursor);
        m_timeLine->CaptureMouse();
    }
    return hit;
}

int CMarkerTrack::PressRuler(unsigned flags, const Layout& layout, QPoint point)
{
    ITimeLineOwner* owner = m_timeLine->Owner();
    const bool editing = m_timeLine->IsSelectionEditingEnabled();
    qint64 xs = 0;
    qint64 xe = 0;
    GetSelectionPixels(&xs, &xe);
    const bool onStart = EdgeRect(layout.content.left, xs, layout.track.top, layout.track.bottom).Contains(point);
    const bool onEnd = EdgeRect(layout.content.left, xe, layout.track.top, layout.track.bottom).Contains(point);
    if (editing && (onStart || onEnd)) {
        (onStart ? m_draggingStart : m_draggingEnd) = true;
        m_timeLine->SetCapturedTrack(Id());
        m_timeLine->SetPointer(Qt::SizeHorCursor);
        m_timeLine->CaptureMouse();
        return HitContent | HitSelectionEdge;
    }
    const double t = TimeAt(layout, point.x());
    // A shift-click moves whichever end the time lies beyond. A time inside the selection changes
    // nothing but still reports HitContent.
    if ((flags & MK_SHIFT) && editing) {
        const double lo = m_timeLine->GetSelectionStart();
        const double hi = m_timeLine->GetSelectionEnd();
        if (t > hi) {
            m_timeLine->SetSelection(lo, t);
            if (owner)
                owner->OnSelectionEndChanged(t);
        } else if (t < lo) {
            m_timeLine->SetSelection(t, hi);
            if (owner)
                owner->OnSelectionStartChanged(t);
        }
        return HitContent;
    }
    // A plain click makes the selection a cursor at t. With editing on, it also starts dragging
    // the end, so a drag from the click stretches a new selection.
    m_timeLine->SetSelection(t, t);
    if (owner)
        owner->OnCursorChanged(t);
    if (editing) {
        m_draggingEnd = true;
        m_timeLine->SetCapturedTrack(Id());
        m_timeLine->CaptureMouse();
    }
    return HitContent;
}

void CMarkerTrack::PressHeader(unsigned flags, QPoint point)
{
    // The previous hot button and its look are cleared before the new press is tested.
    m_timeLine->SetCapturedTrack(-1);
    m_hotButton = -1;
    if (m_buttonState != 0)
        ClearButtonLook();
    const int button = ButtonAt(point);
    if (button < 0)
        return;
    m_timeLine->SetCapturedTrack(Id());
    m_hotButton = button;
    m_timeLine->CaptureMouse();
    // The pressed look is used only when the flags are exactly MK_LBUTTON. Any other key held with
    // the button gives the raised look.
    m_buttonState = flags == MK_LBUTTON ? 2 : 1;
    InvalidateHeader();
}

bool CMarkerTrack::OnMouseMove(unsigned flags, int x, int y)
{
    Layout layout;
    if (!IsVisible() || !GetLayout(&layout))
        return false;
    // A drag goes on only while no header button is hot.
    if (IsDragging() && m_hotButton < 0) {
        DragTo(layout, x);
        return true;
    }
    return Hover(flags, layout, QPoint(x, y));
}

void CMarkerTrack::DragTo(const Layout& layout, int x)
{
    const bool follow = m_timeLine->IsFollowing();
    // Following is off for the whole drag and restored after it, so the view is not moved by it
    // while the marker or selection changes.
    m_timeLine->SetFollowing(false);
    const int cw = m_timeLine->GetContentWidth();
    double t = 0.0;
    bool atEdge = true;
    if (x >= layout.content.left && x < layout.content.right) {
        t = TimeAt(layout, x);
        atEdge = false;
    } else if (x < layout.content.left) {
        t = m_timeLine->PixelToTime(0);
    } else if (x > layout.content.right) {
        // A pointer exactly on content.right matches no branch. It reaches the last else, which
        // restores following and changes nothing.
        t = m_timeLine->PixelToTime(cw);
    } else {
        m_timeLine->SetFollowing(follow);
        return;
    }
    if (atEdge) {
        // Holding the pointer beyond an edge keeps the view moving that way.
        m_timeLine->ScrollBy(x < layout.content.left ? -6 : 6);
    }
    if (m_draggedMarker >= 0) {
        if (CTimeLineMarker* marker = m_timeLine->GetMarker(m_draggedMarker))
            marker->editedPosition = t;
        // The marker's source time is recomputed from its new edited position.
        m_timeLine->UpdateMarkerSourceTimes();
        m_timeLine->InvalidateTracks(false);
        m_timeLine->SetPointer(Qt::PointingHandCursor);
    } else {
        // When neither the start nor a marker is being dragged, the end is dragged. The other end
        // keeps its stored value.
        if (m_draggingStart)
            m_timeLine->SetSelection(t, m_timeLine->StoredSelectionEnd());
        else
            m_timeLine->SetSelection(m_timeLine->StoredSelectionStart(), t);
        if (ITimeLineOwner* owner = m_timeLine->Owner()) {
            if (m_draggingStart)
                owner->OnSelectionStartChanged(t);
            else
                owner->OnSelectionEndChanged(t);
        }
        // Only an edge drag has scrolled the view, so only then are the tracks repainted here.
        if (atEdge)
            m_timeLine->InvalidateTracks(false);
        m_timeLine->SetPointer(Qt::SizeHorCursor);
    }
    m_timeLine->SetFollowing(follow);
}

bool CMarkerTrack::Hover(unsigned flags, const Layout& layout, QPoint point)
{
    // Capture and the hot button are reset on every move. Only a point on a button sets them
    // again.
    m_timeLine->SetCapturedTrack(-1);
    m_hotButton = -1;
    const bool inHeader = layout.header.Contains(point);
    const bool inContent = layout.content.Contains(point);
    if (inHeader) {
        const int button = ButtonAt(point);
        if (button >= 0) {
            m_timeLine->SetCapturedTrack(Id());
            m_hotButton = button;
            // The capture and the state are set only on entering a button, so a button already
            // pressed stays pressed while the pointer stays on it.
            if (m_buttonState == 0) {
                m_timeLine->CaptureMouse();
                m_buttonState = flags == MK_LBUTTON ? 2 : 1;
            }
            InvalidateHeader();
            return true;
        }
    }
    if (inContent) {
        if (layout.strip.Contains(point)) {
            if (MarkerAt(layout, point) >= 0)
                m_timeLine->SetPointer(Qt::PointingHandCursor);
        } else if (m_timeLine->IsSelectionEditingEnabled()) {
            qint64 xs = 0;
            qint64 xe = 0;
            GetSelectionPixels(&xs, &xe);
            if (EdgeRect(layout.content.left, xs, layout.track.top, layout.track.bottom).Contains(point) ||
                EdgeRect(layout.content.left, xe, layout.track.top, layout.track.bottom).Contains(point))
                m_timeLine->SetPointer(Qt::SizeHorCursor);
        }
    }
    // A move off the buttons clears their look and releases capture. A later release then finds
    // m_hotButton at -1 and clicks nothing.
    if (m_buttonState != 0)
        ClearButtonLook();
    return inHeader || inContent;
}

bool CMarkerTrack::OnLButtonUp(unsigned, int, int)
{
    if (!IsVisible() || (!IsDragging() && m_hotButton < 0))
        return false;
    // Saved before the state is cleared, so the owner's reports below still get them.
    const int marker = m_draggedMarker;
    const int button = m_hotButton;
    m_timeLine->ReleaseMouseCapture();
    m_draggingStart = false;
    m_draggingEnd = false;
    m_draggedMarker = -1;
    m_hotButton = -1;
    m_buttonState = 0;
    m_timeLine->SetCapturedTrack(-1);
    // The header too, so a clicked button loses its pressed look at once.
    m_timeLine->InvalidateTracks(button >= 0);
    if (ITimeLineOwner* owner = m_timeLine->Owner()) {
        owner->OnTrackButtonUp(Id(), 0);
        // The index is checked against the button count before the button's id is reported.
        if (button >= 0 && button < GetButtonCount())
            owner->OnButtonClick(m_buttons[size_t(button)]->Id());
        if (marker >= 0)
            owner->OnMarkerMoved(marker);
    }
    return true;
}

bool CMarkerTrack::OnLButtonDblClk(unsigned, int x, int y)
{
    Layout layout;
    const QPoint point(x, y);
    if (!IsVisible() || !GetLayout(&layout) || !layout.track.Contains(point))
        return false;
    // The toolkit presses again before it reports the double click, and that
    // press began a drag. A double click drags nothing, and the owner may
    // remove the very marker the drag would hold by its index.
    if (IsDragging()) {
        m_timeLine->ReleaseMouseCapture();
        m_timeLine->SetCapturedTrack(-1);
        m_draggingStart = false;
        m_draggingEnd = false;
        m_draggedMarker = -1;
        m_timeLine->InvalidateTracks(false);
    }
    int hit = HitHeader;
    if (layout.content.Contains(point))
        hit = layout.strip.Contains(point) ? PickMark(layout, point) : HitContent;
    if (ITimeLineOwner* owner = m_timeLine->Owner())
        owner->OnTrackDoubleClick(Id(), hit);
    return true;
}

bool CMarkerTrack::GetLayout(Layout* layout) const
{
    CWinRect r;
    if (!m_timeLine->GetTrackRect(Id(), &r))
        return false;
    layout->track = r;
    layout->header = {r.left, r.top, r.left + kHeaderWidth, r.bottom};
    // The content starts one pixel after the header (the dividing line) and ends one pixel before
    // the track's right edge.
    layout->content = {r.left + kHeaderWidth + 1, r.top, r.right - 1, r.bottom};
    // The strip is the top 6 rows of the content, where marks are picked.
    layout->strip = {layout->content.left, r.top, layout->content.right, r.top + 6};
    return true;
}

int CMarkerTrack::PickMark(const Layout& layout, QPoint point, int* picked)
{
    // A marker's mark wins over a cut mark under it.
    const int marker = MarkerAt(layout, point);
    if (picked)
        *picked = marker;
    if (marker >= 0) {
        SelectMarkerAt(marker, layout);
        // HitMarker is reported together with the strip and content flags.
        return HitContent | HitMarkerStrip | HitMarker;
    }
    const int cut = CutMarkAt(layout, point);
    if (cut < 0)
        return HitContent | HitMarkerStrip;
    SelectCutAt(cut, layout);
    return HitContent | HitMarkerStrip | HitCutMark;
}

int CMarkerTrack::MarkerAt(const Layout& layout, QPoint point) const
{
    for (int i = 0; i < m_timeLine->GetMarkerCount(); ++i) {
        const CTimeLineMarker* marker = m_timeLine->GetMarker(i);
        if (marker->valid &&
            MarkRect(layout.content.left, m_timeLine->TimeToPixel64(marker->editedPosition), layout.track.top)
                .Contains(point))
            return i;
    }
    return -1;
}

int CMarkerTrack::CutMarkAt(const Layout& layout, QPoint point) const
{
    // Searches from the last cut region because it is drawn last and so lies on top.
    for (int i = m_timeLine->GetCutRegionCount() - 1; i >= 0; --i) {
        const CCutRegion* cut = m_timeLine->GetCutRegion(i);
        if (MarkRect(layout.content.left, m_timeLine->TimeToPixel64(cut->editedPosition), layout.track.top)
                .Contains(point))
            return i;
    }
    return -1;
}

std::vector<ButtonPlace> CMarkerTrack::ButtonPlaces() const
{
    std::vector<QSize> sizes;
    for (const auto& button : m_buttons)
        sizes.push_back(button->Image().size());
    return LayoutButtons(sizes);
}

CWinRect CMarkerTrack::GetButtonRect(int index) const
{
    const std::vector<ButtonPlace> places = ButtonPlaces();
    // The layout is worked out again on each call. An index out of range gives an empty rectangle.
    return index >= 0 && index < static_cast<int>(places.size()) ? places[static_cast<size_t>(index)].hot : CWinRect{};
}

int CMarkerTrack::ButtonAt(QPoint point) const
{
    for (int i = 0; i < GetButtonCount(); ++i)
        if (GetButtonRect(i).Contains(point))
            return i;
    return -1;
}

void CMarkerTrack::SelectMarkerAt(int index, const Layout& layout)
{
    for (int i = 0; i < m_timeLine->GetMarkerCount(); ++i)
        m_timeLine->GetMarker(i)->selected = i == index;
    m_timeLine->InvalidateRect({layout.content.left, layout.track.top, layout.content.right, layout.track.top + Height()});
}

void CMarkerTrack::SelectCutAt(int index, const Layout& layout)
{
    // A cut region is selected through the delete zone it belongs to.
    m_timeLine->SelectDeleteZone(m_timeLine->GetCutRegionZoneId(index));
    m_timeLine->InvalidateRect(layout.strip);
}

double CMarkerTrack::TimeAt(const Layout& layout, int x) const
{
    // Window x becomes a content pixel before it is turned into a time.
    return m_timeLine->PixelToTime(qint64(x) - layout.content.left);
}

void CMarkerTrack::ClearButtonLook()
{
    // Releases the capture taken when the button became hot.
    m_timeLine->ReleaseMouseCapture();
    m_buttonState = 0;
    InvalidateHeader();
}

void CMarkerTrack::InvalidateHeader()
{
    Layout layout;
    if (GetLayout(&layout))
        m_timeLine->InvalidateRect(layout.header);
}
