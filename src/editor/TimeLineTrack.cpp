/*
 * Draws the timeline's horizontal bands. The base track fills its own height from the top of the
 * given rectangle, as a row-by-row gradient or as a flat fill, then adds an optional frame and the
 * divider after the header column; its mouse handlers report every message as unhandled.
 * CClipTrack draws that base first, then lays each clip's box end to end along the edited time
 * axis, with two nested frames, a thumbnail scaled to the box height, and the clip's styled name.
 * Scaled thumbnails are cached per image so repaints reuse them; all colours and geometry come
 * from the owning timeline.
 */
#include "editor/TimeLineTrack.h"

#include "controls/ColorRules.h"
#include "controls/PaintHelpers.h"
#include "controls/TextFormat.h"
#include "editor/TimeLine.h"

#include <QPainter>

#include <algorithm>

using namespace timeline;

namespace {

// Passing the same colour for both sides of the 3D frame gives a plain one-colour outline.
void FrameRect(QPainter& p, const CWinRect& r, COLORREF c)
{
    paint::Frame3d(p, r, c, c);
}

} // namespace

CTimeLineTrack::CTimeLineTrack(CTimeLine* timeLine, int kind, int height)
    : m_timeLine(timeLine)
    , m_kind(kind)
    , m_height(height)
{
}

CTimeLineTrack::~CTimeLineTrack() = default;

// The base band ignores the scroll arguments.
void CTimeLineTrack::Draw(QPainter& painter, const CWinRect& rect, qint64, qint64, qint64)
{
    const CWinRect r{rect.left, rect.top, rect.right, rect.top + m_height};
    COLORREF face = m_timeLine->FaceColor();
    const COLORREF line = m_timeLine->BorderColor();
    COLORREF fill = Blend(face, m_timeLine->ShadowColor(), 0.7);
    // Dimming lightens both ends of the gradient by the same amount, so the fade keeps its shape.
    if (m_dimmed) {
        face = Lighten(face, 100);
        fill = Lighten(fill, 100);
    }
    if (m_gradient) {
        const int h = r.Height();
        // Row i of h gets Blend(face, fill, 1 - i/h), so the weight runs from 1 on the top row
        // down to 1/h on the bottom row; with h = 20, row 10 gets 0.5.
        for (int i = 0; i < h; ++i)
            paint::FillRect(painter, r.left, r.top + i, r.Width(), 1, Blend(face, fill, 1.0 - double(i) / h));
    } else {
        paint::FillRect(painter, r, fill);
    }
    if (m_border)
        FrameRect(painter, r, line);
    // This is a one-pixel vertical line at the right edge of the header column.
    if (kHeaderWidth > 0)
        paint::FillRect(painter, r.left + kHeaderWidth, r.top, 1, m_height, line);
}

// Returning false reports the message as unhandled, so a plain band never takes mouse input.
bool CTimeLineTrack::OnMouseMove(unsigned, int, int) { return false; }

bool CTimeLineTrack::OnLButtonDown(unsigned, int, int) { return false; }

bool CTimeLineTrack::OnLButtonUp(unsigned, int, int) { return false; }

bool CTimeLineTrack::OnLButtonDblClk(unsigned, int, int) { return false; }

CClipTrack::CClipTrack(CTimeLine* timeLine)
    : CTimeLineTrack(timeLine, 2, kClipTrackHeight)
{
}

void CClipTrack::Draw(QPainter& painter, const CWinRect& rect, qint64 scroll, qint64 visibleEnd, qint64 fullWidth)
{
    CTimeLineTrack::Draw(painter, rect, scroll, visibleEnd, fullWidth);
    const COLORREF frame = Lighten(m_timeLine->ShadowColor(), 80);
    const CWinRect area = m_timeLine->GetTrackArea(true);
    const int cw = m_timeLine->GetContentWidth();
    // Each clip starts where the kept part of the previous one ends, because the deleted length is
    // left out of the sum. Clips of 10 s with 2 s deleted and then 5 s span 0–8 and 8–13.
    double edited = 0.0;
    for (int i = 0; i < m_timeLine->GetClipCount(); ++i) {
        const CTimeLineClip* clip = m_timeLine->GetClip(i);
        // Both ends are clamped to the content width. The upper bound is forced to at least 0
        // because std::clamp needs lo <= hi, which a negative width would break.
        const qint64 x1 = std::clamp<qint64>(m_timeLine->TimeToPixel64(edited), 0, std::max(cw, 0));
        edited += clip->Duration() - clip->Deleted();
        const qint64 x2 = std::clamp<qint64>(m_timeLine->TimeToPixel64(edited), 0, std::max(cw, 0));
        // The box is shifted past the header column and inset one pixel from the band's top and
        // bottom.
        CWinRect box{area.left + kHeaderWidth + int(x1) + 1, rect.top + 1, area.left + kHeaderWidth + int(x2) + 2,
                     rect.top + Height() - 1};
        // The two frames are drawn only on boxes wider than 2 pixels; each frame shrinks the box
        // by one pixel on every side.
        if (box.Width() > 2) {
            FrameRect(painter, box, frame);
            box = {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
            FrameRect(painter, box, frame);
            box = {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
        }
        if (box.Width() > 4 && clip->HasThumbnail()) {
            box = {box.left + 1, box.top + 1, box.right, box.bottom - 1};
            const QImage& image = clip->Thumbnail();
            const int h = box.Height();
            // The thumbnail keeps its aspect ratio at the box height and is capped at the box
            // width; a 160×90 image in a box 36 pixels high is 64 pixels wide.
            const int w = std::min(image.height() > 0 ? image.width() * h / image.height() : 0, box.Width());
            if (w > 0 && h > 0) {
                const QImage& scaled = Scaled(image, QSize(w, h));
                painter.drawImage(QPoint(box.left, box.top), scaled);
            }
            // The name starts one pixel to the right of the thumbnail.
            box.left += w + 1;
        }
        if (box.Width() > 4) {
            const CTimeLineTextStyle& style = clip->Style();
            const CWinRect textBox{box.left + style.m_marginLeft, box.top + style.m_marginTop,
                                   box.right - style.m_marginRight, box.bottom - style.m_marginBottom};
            // The text is skipped when the style's margins leave no room.
            if (textBox.Width() > 0 && textBox.Height() > 0) {
                painter.setFont(style.Font());
                painter.setPen(ToQColor(style.m_textColor));
                DrawFormattedText(painter, textBox.ToQRect(), style.m_text, style.m_format);
            }
        }
    }
}

// The cache holds one scaled copy per source image, so asking for a new size replaces the old
// copy. The returned reference points into the cache and is used at once by Draw.
const QImage& CClipTrack::Scaled(const QImage& image, QSize size)
{
    // Scaling a thumbnail smoothly at every repaint would cost more than all
    // the rest of the drawing, so each image is scaled once per size.
    auto it = m_scaled.find(image.cacheKey());
    if (it == m_scaled.end() || it->second.size() != size) {
        QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        it = m_scaled.insert_or_assign(image.cacheKey(), std::move(scaled)).first;
    }
    return it->second;
}
