/*
 * Converts the last sample a run writes into an RGB32 image and paints it, scaled to fit and
 * centred on black, in whatever window it is attached to. ShowSample decodes through SampleImage
 * and keeps the result, and a null format clears it. Every change schedules a repaint, and
 * paintEvent only draws the stored image, so nothing is decoded while painting.
 */
#include "conversion/RunFrameView.h"

#include "engine/MediaInterfaces.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

inline std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

} // namespace

// Qt may skip clearing the background, because paintEvent fills the whole rectangle black before
// drawing anything.
CRunFrameView::CRunFrameView() { setAttribute(Qt::WA_OpaquePaintEvent); }

bool CRunFrameView::SetVideoWindow(QWidget* window)
{
    if (!window) {
        hide();
        setParent(nullptr);
        return true;
    }
    // The view becomes a child covering the window's rectangle as it is now. Both branches report
    // success.
    setParent(window);
    setGeometry(window->rect());
    show();
    return true;
}

void CRunFrameView::SetVideoFormat(const CVideoStreamFormat* format)
{
    m_hasFormat = format != nullptr;
    // A non-null format keeps the current picture until the next sample replaces it.
    if (!format)
        m_image = QImage();
    update();
}

void CRunFrameView::ShowSample(const std::shared_ptr<IMediaSample>& sample)
{
    m_image = sample ? SampleImage(*sample) : QImage();
    update();
}

QImage CRunFrameView::SampleImage(const IMediaSample& sample)
{
    const std::shared_ptr<IVideoFrame> frame = sample.GetVideoFrame();
    if (!frame)
        return {};
    const CVideoStreamFormat format = frame->GetFormat();
    const int w = format.width;
    const int h = format.height;
    if (w <= 0 || h <= 0 || !frame->GetPlane(0))
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    if (format.pixelFormat == kPixelFormatRgb32 || format.pixelFormat == kPixelFormatArgb32) {
        // Rows are copied one at a time because the plane's stride may be larger than the w * 4
        // bytes an image row holds.
        for (int y = 0; y < h; ++y)
            std::copy_n(frame->GetPlane(0) + static_cast<std::ptrdiff_t>(y) * frame->GetStride(0), w * 4,
                        image.scanLine(y));
        return image;
    }
    if (format.pixelFormat != kPixelFormatYuv420 || !frame->GetPlane(1) || !frame->GetPlane(2))
        return {};
    // BT.601 limited range, which is what the encoders are fed.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* py = frame->GetPlane(0) + static_cast<std::ptrdiff_t>(y) * frame->GetStride(0);
        const std::uint8_t* pu = frame->GetPlane(1) + static_cast<std::ptrdiff_t>(y / 2) * frame->GetStride(1);
        const std::uint8_t* pv = frame->GetPlane(2) + static_cast<std::ptrdiff_t>(y / 2) * frame->GetStride(2);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Each chroma sample serves a 2x2 block through y / 2 and x / 2. Example: Y 235 with U
            // and V 128 gives c = 65262 and d = e = 0, so each channel is (65262 + 128) >> 8 =
            // 255, white. Y 16 gives 0, black.
            const int c = 298 * (py[x] - 16);
            const int d = pu[x / 2] - 128;
            const int e = pv[x / 2] - 128;
            out[x] = qRgb(Clamp((c + 409 * e + 128) >> 8), Clamp((c - 100 * d - 208 * e + 128) >> 8),
                          Clamp((c + 516 * d + 128) >> 8));
        }
    }
    return image;
}

void CRunFrameView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void CRunFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    // Example: a 640x480 image in an 800x400 view scales to 533x400 and is drawn from x 133,
    // leaving black bars at the sides.
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}
