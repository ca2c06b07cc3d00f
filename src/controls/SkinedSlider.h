/*
 * Declares a slider skinned from two fixed image tables: thumb slots indexed by ThumbImage and
 * track slots indexed by TrackImage, whose Count values size the arrays. It keeps its own range
 * and position. It plugs into CSliderBase through IsThumbDragging and EndDrag, so the base's
 * commit countdown and missed-release handling can reach its drag.
 */
#pragma once

#include "controls/ColorRules.h"
#include "controls/SliderBase.h"
#include "controls/SliderModel.h"

#include <QPixmap>

// A slider drawn from images: five thumb images and eight track images.
class CSkinedSlider : public CSliderBase {
    Q_OBJECT
public:
    // The enumerator order is both the argument order of SetThumbImages and the array index;
    // ThumbImageCount must stay last.
    enum ThumbImage { ThumbNormal, ThumbControlHover, ThumbHot, ThumbPressed, ThumbDisabled, ThumbImageCount };
    // Same rule for SetTrackImages and m_track, with TrackImageCount last.
    enum TrackImage {
        Track, TrackLeftEnd, TrackRightEnd, TrackHot, TrackDisabled, Played, PlayedHot, PlayedDisabled,
        TrackImageCount
    };

    explicit CSkinedSlider(QWidget* parent = nullptr);

    // Only the first image is required; an empty name leaves its slot empty.
    bool SetThumbImages(const QString& normal, const QString& controlHover = {}, const QString& hot = {},
                        const QString& pressed = {}, const QString& disabled = {});
    bool SetTrackImages(const QString& track, const QString& leftEnd = {}, const QString& rightEnd = {},
                        const QString& trackHot = {}, const QString& trackDisabled = {}, const QString& played = {},
                        const QString& playedHot = {}, const QString& playedDisabled = {});
    void SetPos(int value);
    int GetPos() const { return m_pos; }
    void SetRange(int a, int b);
    void GetRange(int& minimum, int& maximum) const;
    void SetBkColor(COLORREF colour, bool wholeThumb);

    CSkinedSliderLayout Layout() const;
    // No range check is made: slot must be below ThumbImageCount, or below TrackImageCount for the
    // track accessor.
    const QPixmap& ThumbImageAt(int slot) const { return m_thumb[slot]; }
    const QPixmap& TrackImageAt(int slot) const { return m_track[slot]; }
    // The thumb image that the next paint draws.
    int ChosenThumbImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool IsThumbDragging() const override { return m_dragging; }
    void EndDrag() override;

private:
    void TrackTo(QPoint point);
    void Draw(QPainter& p) const;

    QPixmap m_thumb[ThumbImageCount];
    QPixmap m_track[TrackImageCount];
    // SetRange and SetPos keep m_min no greater than m_max and m_pos between them.
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    bool m_dragging = false;
    int m_trackHeight = 0;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    // Sizes follow the client height until images give them.
    bool m_thumbSizeFromImage = false;
    bool m_trackHeightFromImage = false;
    // True draws the thumb image unscaled; false stretches the normal and disabled images into a
    // position bar.
    bool m_wholeThumb = true;
    COLORREF m_background;
    // m_hover means the pointer is inside the widget; m_thumbHover means it is on the thumb or a
    // drag is under way.
    bool m_hover = false;
    bool m_thumbHover = false;
};
