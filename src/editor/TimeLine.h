#pragma once

#include "controls/ColorRules.h"
#include "controls/SliderModel.h"
#include "editor/TimeLineGeometry.h"
#include "editor/TimeLineModel.h"

#include <QWidget>

#include <memory>
#include <vector>

class CClipTrack;
class CMarkerTrack;
class CTimeLineTrack;
class QScrollBar;

// The video editor's timeline: the ruler track with markers, cut marks and the
// selection above the clip track, with its own scroll bars and zoom. The data
// and the editing rules are those of CTimeLineModel; this adds the window.
class CTimeLine : public QWidget, public CTimeLineModel {
    Q_OBJECT
public:
    explicit CTimeLine(QWidget* parent = nullptr);
    ~CTimeLine() override;

    // Takes the place of a placeholder widget (its parent, geometry and place
    // in a layout); the placeholder is hidden. False for none.
    bool Attach(QWidget* placeholder);

    CMarkerTrack& MarkerTrack() { return *m_markerTrack; }
    CClipTrack& ClipTrack() { return *m_clipTrack; }

    // Zoom in percent, at least 100; a negative request fits the selection.
    int GetZoom() const { return m_zoom; }
    void SetZoom(int zoom);
    // The zoom at which one ruler tick spans 1 / ticksPerSecond seconds; a
    // negative value takes the ruler resolution given with the owner.
    int GetMaxZoom(double ticksPerSecond = -1.0) const;

    int GetContentWidth() const { return timeline::ContentWidth(width()); }
    // The height at which the ruler and the clips show whole, with the
    // scroll bar below them.
    int FixedTracksHeight() const;
    qint64 GetFullWidth() const { return timeline::FullWidth(GetContentWidth(), m_zoom); }
    // Edited time as a pixel relative to the content's left edge.
    int TimeToPixel(double t) const { return timeline::ClampToInt(TimeToPixel64(t)); }
    qint64 TimeToPixel64(double t) const;
    // The edited time under pixel x of the content (x relative to its left edge).
    double PixelToTime(qint64 x) const;

    // The client rectangle less the frame and the scroll bars; without the
    // header it starts where the time content starts.
    CWinRect GetTrackArea(bool withHeader) const;
    bool GetTrackRect(int trackId, CWinRect* rect) const;
    // Id of the track at a client point, -1 when none.
    int TrackAtPoint(int x, int y) const;

    void UpdateHorizontalScroll(bool keep);
    void UpdateVerticalScroll();
    // Scroll-bar requests (timeline::ScrollCode); thumb counts in bar steps.
    void OnHScroll(int code, int thumb);
    void OnVScroll(int code, int thumb);
    // Moves the view by some pixels of the full width, within its range.
    void ScrollBy(qint64 pixels);
    qint64 GetScrollPosition() const { return m_hscroll.position; }
    qint64 GetScrollMaximum() const { return m_hscroll.maximum; }
    const timeline::HorizontalScroll& HorizontalScrollState() const { return m_hscroll; }
    int GetVerticalScrollPosition() const { return m_vscroll; }
    QScrollBar* HorizontalBar() const { return m_hbar; }
    QScrollBar* VerticalBar() const { return m_vbar; }

    // While following, selection and zoom changes scroll the relevant time into view.
    bool IsFollowing() const { return m_follow; }
    void SetFollowing(bool follow) { m_follow = follow; }
    int GetCapturedTrack() const { return m_capturedTrack; }
    void SetCapturedTrack(int trackId) { m_capturedTrack = trackId; }
    // The tracks hold the mouse from a press (or a hover over a header button) until released.
    void CaptureMouse() { m_captured = true; }
    void ReleaseMouseCapture() { m_captured = false; }
    bool HasMouseCapture() const { return m_captured; }
    // The pointer's shape for the current mouse message.
    void SetPointer(Qt::CursorShape shape) { m_pointerRequest = shape; }

    // Invalidates the track area (with or without the header) or a rectangle of
    // the window and updates it; nothing is erased, the tracks paint it all.
    void InvalidateTracks(bool withHeader);
    void InvalidateRect(const CWinRect& rect);

    COLORREF FaceColor() const;
    COLORREF ShadowColor() const;
    COLORREF BorderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

    void Repaint() override;
    void OnDurationChanged() override;
    void OnSelectionSet(double oldStart, double oldEnd) override;

private:
    enum class MouseMessage { Move, Down, Up, DoubleClick };
    void Route(MouseMessage message, unsigned flags, QPoint point);
    std::vector<CTimeLineTrack*> AllTracks() const;
    void SetHorizontalBox();
    void OnHorizontalAction(int action);
    void OnVerticalAction(int action);
    int FixedHeight() const;

    std::unique_ptr<CMarkerTrack> m_markerTrack;
    std::unique_ptr<CClipTrack> m_clipTrack;
    std::vector<CTimeLineTrack*> m_fixedTracks;
    // Tracks below the fixed ones, moved by the vertical bar.
    std::vector<CTimeLineTrack*> m_scrollingTracks;
    int m_nextTrackId = 0;
    QScrollBar* m_vbar = nullptr;
    QScrollBar* m_hbar = nullptr;
    int m_vscroll = 0;
    timeline::HorizontalScroll m_hscroll;
    bool m_follow = true;
    int m_zoom = 100;
    int m_capturedTrack = -1;
    bool m_captured = false;
    Qt::CursorShape m_pointerRequest = Qt::ArrowCursor;
    bool m_settingBar = false;
    bool m_leftDown = false;
};
