#pragma once

#include "controls/SliderModel.h"
#include "editor/TimeLineGeometry.h"

#include <QImage>

#include <unordered_map>

class CTimeLine;
class QPainter;

// One horizontal band of the timeline. The tracks are drawn by the timeline
// into its own window and are offered its mouse messages (client coordinates).
class CTimeLineTrack {
public:
    CTimeLineTrack(CTimeLine* timeLine, int kind, int height);
    virtual ~CTimeLineTrack();
    CTimeLineTrack(const CTimeLineTrack&) = delete;
    CTimeLineTrack& operator=(const CTimeLineTrack&) = delete;

    int Kind() const { return m_kind; }
    int Id() const { return m_id; }
    void SetId(int id) { m_id = id; }
    int Height() const { return m_height; }
    void SetHeight(int height) { m_height = height; }
    bool IsDimmed() const { return m_dimmed; }
    void SetDimmed(bool dimmed) { m_dimmed = dimmed; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool HasGradient() const { return m_gradient; }
    void SetGradient(bool gradient) { m_gradient = gradient; }
    bool HasBorder() const { return m_border; }
    void SetBorder(bool border) { m_border = border; }
    CTimeLine* TimeLine() const { return m_timeLine; }

    // Draws the track with its top-left at the rectangle's top-left and its own
    // height. scroll is the horizontal scroll position, visibleEnd the pixel of
    // the full width where the view ends.
    virtual void Draw(QPainter& painter, const CWinRect& rect, qint64 scroll, qint64 visibleEnd, qint64 fullWidth);
    // Each returns whether the track handled the message.
    virtual bool OnMouseMove(unsigned flags, int x, int y);
    virtual bool OnLButtonDown(unsigned flags, int x, int y);
    virtual bool OnLButtonUp(unsigned flags, int x, int y);
    virtual bool OnLButtonDblClk(unsigned flags, int x, int y);

protected:
    CTimeLine* m_timeLine;

private:
    int m_kind;
    int m_id = -1;
    int m_height;
    bool m_dimmed = false;
    bool m_visible = true;
    bool m_gradient = true;
    bool m_border = false;
};

// The clips laid end to end on the edited axis, each with its thumbnail and name.
class CClipTrack : public CTimeLineTrack {
public:
    explicit CClipTrack(CTimeLine* timeLine);

    void Draw(QPainter& painter, const CWinRect& rect, qint64 scroll, qint64 visibleEnd, qint64 fullWidth) override;

private:
    const QImage& Scaled(const QImage& image, QSize size);

    std::unordered_map<qint64, QImage> m_scaled; // by the image's cache key
};
