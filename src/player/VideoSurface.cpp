/*
 * Draws the player's latest picture letterboxed in the widget. SetPicture and ClearPicture store
 * the image and schedule a repaint. PictureRect fits the picture's display shape into the widget.
 * paintEvent fills only the borders around that rectangle, then draws the image, scaling it only
 * when the sizes differ.
 */
#include "player/VideoSurface.h"

#include <QPainter>

CVideoSurface::CVideoSurface()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CVideoSurface::SetPicture(const QImage& image, int aspectX, int aspectY)
{
    m_image = image;
    m_aspectX = aspectX;
    m_aspectY = aspectY;
    update();
}

void CVideoSurface::ClearPicture()
{
    m_image = QImage();
    update();
}

void CVideoSurface::SetBackgroundColor(std::uint32_t color)
{
    // The low byte is red: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    m_background = QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    update();
}

QRect CVideoSurface::PictureRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    const double shape = m_aspectX > 0 && m_aspectY > 0 ? double(m_aspectX) / m_aspectY
                                                        : double(m_image.width()) / m_image.height();
    int w = width();
    // Fits the full width first and falls back to the full height when too tall. A 400x300 widget
    // at 16:9 gives h=225 and w=400. A 400x200 widget at 4:3 gives h=300, which exceeds 200, so
    // h=200 and w=267.
    int h = int(w / shape + 0.5);
    if (h > height()) {
        h = height();
        w = int(h * shape + 0.5);
    }
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void CVideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect target = PictureRect();
    if (target.isEmpty()) {
        painter.fillRect(rect(), m_background);
        return;
    }
    // Only the borders, so the picture is written once.
    const QRegion borders = QRegion(rect()).subtracted(target);
    for (const QRect& r : borders)
        painter.fillRect(r, m_background);
    if (target.size() == m_image.size())
        painter.drawImage(target.topLeft(), m_image);
    else
        painter.drawImage(target, m_image);
}
