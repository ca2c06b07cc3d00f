#pragma once

#include <QImage>
#include <QWidget>

// Paints the player's latest picture inside its video window, keeping the
// picture's display shape and filling the rest with the background colour.
// Clicks go through to the window beneath.
class CVideoSurface final : public QWidget {
    Q_OBJECT
public:
    CVideoSurface();

    // image: 32-bit pixels; aspect 0:0 shows the pixels square.
    void SetPicture(const QImage& image, int aspectX, int aspectY);
    void ClearPicture();
    const QImage& Picture() const { return m_image; }
    // 0x00BBGGRR.
    void SetBackgroundColor(std::uint32_t color);
    // Where the picture lands inside the surface.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_aspectX = 0;
    int m_aspectY = 0;
    QColor m_background = Qt::black;
};
