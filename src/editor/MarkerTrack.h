#pragma once

#include "editor/TimeLineTextStyle.h"
#include "editor/TimeLineTrack.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

// An image button in the ruler track's header (zoom in, zoom out, zoom reset).
class CTimeLineButton {
public:
    explicit CTimeLineButton(const QImage& image = {});

    const QImage& Image() const { return m_image; }
    void SetImage(const QImage& image) { m_image = image; }
    int Id() const { return m_id; }

private:
    friend class CMarkerTrack;
    QImage m_image;
    int m_id = -1;
};

// The first track of the timeline: header buttons, the time ruler with its
// labels, the selection band, the markers and the cut marks. It is the one
// track that answers the mouse: clicks and drags here move the cursor, the
// selection ends and the markers, and pick zones and markers.
class CMarkerTrack : public CTimeLineTrack {
public:
    explicit CMarkerTrack(CTimeLine* timeLine);
    ~CMarkerTrack() override;

    // Takes the button; id (when given) receives its id. A null button does nothing.
    void AddButton(std::unique_ptr<CTimeLineButton> button, int* id);
    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    // Index of the header button under the mouse or pressed, -1 when none.
    int GetHotButton() const { return m_hotButton; }
    // 0 none, 1 raised (hovered), 2 pressed.
    int GetButtonState() const { return m_buttonState; }
    // The area of a header button that answers the mouse, in window
    // coordinates; empty for no such button.
    CWinRect GetButtonRect(int index) const;

    // Marks are drawn as triangles unless both images of a pair are set.
    void SetMarkerImages(const QImage& marker, const QImage& selectedMarker);
    void SetCutMarkImages(const QImage& cutMark, const QImage& selectedCutMark);

    // The selection's stored start and end as content pixels.
    void GetSelectionPixels(qint64* xs, qint64* xe) const;
    // Index of the marker that follows the mouse, -1 when none.
    int GetDraggedMarker() const { return m_draggedMarker; }
    bool IsDraggingStart() const { return m_draggingStart; }
    bool IsDraggingEnd() const { return m_draggingEnd; }

    static QString FormatTime(qint64 ms) { return timeline::FormatTime(ms); }
    // The ruler's steps at the last drawing.
    const timeline::RulerScale& RulerScale() const { return m_rulerScale; }
    // The width of the box a ruler label is drawn in, for a timeline of that length.
    // Measured for device when given (the one drawn on), else for the screen.
    int LabelWidth(double duration, QPaintDevice* device = nullptr) const;

    void Draw(QPainter& painter, const CWinRect& rect, qint64 scroll, qint64 visibleEnd, qint64 fullWidth) override;
    bool OnMouseMove(unsigned flags, int x, int y) override;
    bool OnLButtonDown(unsigned flags, int x, int y) override;
    bool OnLButtonUp(unsigned flags, int x, int y) override;
    bool OnLButtonDblClk(unsigned flags, int x, int y) override;

private:
    struct Layout {
        CWinRect track;
        CWinRect header;
        CWinRect content;
        CWinRect strip;
    };
    struct Canvas;
    bool GetLayout(Layout* layout) const;
    // The layers of the track, in the order they are painted over each other.
    void DrawSelection(QPainter& painter, const Canvas& canvas) const;
    void DrawRuler(QPainter& painter, const Canvas& canvas);
    void DrawMarkers(QPainter& painter, const Canvas& canvas) const;
    void DrawCutMarks(QPainter& painter, const Canvas& canvas) const;
    void DrawHeader(QPainter& painter, const Canvas& canvas) const;
    // A press in each part of the track; the strip and the ruler return the hit they report.
    int PressStrip(const Layout& layout, QPoint point);
    int PressRuler(unsigned flags, const Layout& layout, QPoint point);
    void PressHeader(unsigned flags, QPoint point);
    // Selects the mark under a point of the strip: the hit, and the marker picked (-1 for none).
    int PickMark(const Layout& layout, QPoint point, int* picked = nullptr);
    bool IsDragging() const { return m_draggedMarker >= 0 || m_draggingStart || m_draggingEnd; }
    // The dragged marker or selection edge to the pointer; beyond the content the view scrolls.
    void DragTo(const Layout& layout, int x);
    // The pointer's look and the header buttons' lighting; whether the point is on the track.
    bool Hover(unsigned flags, const Layout& layout, QPoint point);
    std::vector<timeline::ButtonPlace> ButtonPlaces() const;
    // The first valid marker whose mark holds the point, -1 when none.
    int MarkerAt(const Layout& layout, QPoint point) const;
    // The last cut region whose mark holds the point, -1 when none.
    int CutMarkAt(const Layout& layout, QPoint point) const;
    int ButtonAt(QPoint point) const;
    void SelectMarkerAt(int index, const Layout& layout);
    void SelectCutAt(int index, const Layout& layout);
    double TimeAt(const Layout& layout, int x) const;
    void ClearButtonLook();
    void InvalidateHeader();

    CTimeLineTextStyle m_labelStyle;
    timeline::RulerScale m_rulerScale;
    std::vector<std::unique_ptr<CTimeLineButton>> m_buttons;
    int m_nextButtonId = 0;
    int m_hotButton = -1;
    int m_buttonState = 0;
    bool m_draggingStart = false;
    bool m_draggingEnd = false;
    int m_draggedMarker = -1;
    QImage m_markerImage;
    QImage m_selectedMarkerImage;
    QImage m_cutMarkImage;
    QImage m_selectedCutMarkImage;
};
