/*
 * Turns the media player's current video frame into a picture file. SaveScreenshot fills a black
 * RGB32 QImage from the frame, either by copying one packed plane of four bytes per pixel or by
 * converting three planes with ConvertYuv420ToRgb32. It then encodes the image in memory with
 * Encode and writes it under the first free name from NextScreenshotPath.
 * CVideoEditor::TakeScreenshot supplies the folder and format from the application settings.
 * OnExportImage runs the settings dialog first and takes the screenshot only when the dialog ends
 * with kScreenShotCreate.
 */
#include "editor/VideoEditor.h"

#include "editor/ScreenShotManager.h"
#include "engine/GifImage.h"
#include "framework/AppSettings.h"
#include "framework/Formatting.h"
#include "framework/ProductApp.h"
#include "platform/WholeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace {

// Saturates a computed channel to 0..255, so -40 becomes 0 and 300 becomes 255.
inline std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Any format outside 1..3, including negative ones, gets .bmp, matching WriterOf's BMP fallback.
const char* ExtensionOf(int format)
{
    switch (format) {
    case 1: return ".jpg";
    case 2: return ".png";
    case 3: return ".gif";
    default: return ".bmp";
    }
}

// Format 3 has no case because Encode hands GIF to the engine's encoder before asking for a
// writer.
const char* WriterOf(int format)
{
    switch (format) {
    case 1: return "JPEG";
    case 2: return "PNG";
    default: return "BMP";
    }
}

// The picture in the format's file, encoded in memory; empty when it cannot
// be. Qt has no GIF writer: GIF goes through the engine's encoder.
QByteArray Encode(const QImage& image, int format)
{
    if (format == 3)
        return EncodeGifImage(image.constBits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A failed open or save gives an empty array, which SaveScreenshot treats as failure.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, WriterOf(format)))
        return {};
    return bytes;
}

} // namespace

// Writes four bytes per pixel into dst, with rows dstWidth pixels apart, using one U and one V
// sample per two columns and two rows. A negative height marks a bottom-up source, so output row 0
// comes from the last luma row. Only a multiple of 8 columns is converted and an odd last row is
// skipped; those pixels keep what dst held. Widths under 8 or fewer than 2 rows write nothing.
void ConvertYuv420ToRgb32(std::uint8_t* dst, int dstWidth, const std::uint8_t* y, const std::uint8_t* u,
                          const std::uint8_t* v, int yStride, int cStride, int width, int height)
{
    const int rows = height < 0 ? -height : height;
    // Example: width 30 gives 24 converted columns.
    const int columns = (width / 8) * 8;
    const int pairs = rows / 2;
    if (width < 8 || rows < 2)
        return;
    for (int p = 0; p < pairs; ++p) {
        // For a bottom-up source of 6 rows, pair 0 reads luma rows 5 and 4 and chroma row 2.
        const int luma0 = height > 0 ? 2 * p : rows - 1 - 2 * p;
        const int luma1 = height > 0 ? 2 * p + 1 : rows - 2 - 2 * p;
        const int chroma = height > 0 ? p : rows / 2 - 1 - p;
        const std::uint8_t* lumaRows[2] = {y + static_cast<std::ptrdiff_t>(luma0) * yStride,
                                           y + static_cast<std::ptrdiff_t>(luma1) * yStride};
        const std::uint8_t* uRow = u + static_cast<std::ptrdiff_t>(chroma) * cStride;
        const std::uint8_t* vRow = v + static_cast<std::ptrdiff_t>(chroma) * cStride;
        for (int r = 0; r < 2; ++r) {
            std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(2 * p + r) * dstWidth * 4;
            for (int x = 0; x < columns; ++x) {
                // Coefficients are scaled by 64 and the >> 6 below divides back: luma 235 with
                // neutral chroma gives 74 * 219 >> 6 = 253 in each colour byte.
                const int luma = 74 * (lumaRows[r][x] - 16);
                const int cu = uRow[x / 2] - 128;
                const int cv = vRow[x / 2] - 128;
                // Arithmetic shifts round toward minus infinity.
                out[4 * x + 0] = Clamp((luma + 129 * cu) >> 6);
                out[4 * x + 1] = Clamp((luma - 25 * cu - 52 * cv) >> 6);
                out[4 * x + 2] = Clamp((luma + 102 * cv) >> 6);
                out[4 * x + 3] = 0;
            }
        }
    }
}

QString NextScreenshotPath(const QString& folder, int format)
{
    QString base = folder;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    for (int n = 0;; ++n) {
        const QString path = base + QStringLiteral("Screenshot_") + IntToString(n) + QLatin1String(ExtensionOf(format));
        // A link whose target is gone still takes its number: the picture
        // would be written through it, wherever it points.
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return path;
    }
}

// False, with nothing written, for an empty frame size, missing planes, too narrow strides, or a
// failed encode or write. On success the path goes into written when that is not null.
bool SaveScreenshot(const IVideoFrame& frame, const QString& folder, int format, QString* written)
{
    const CVideoStreamFormat info = frame.GetFormat();
    const int w = info.width;
    const int h = info.height;
    if (w <= 0 || h <= 0)
        return false;
    QImage image(w, h, QImage::Format_RGB32);
    // Columns and rows the conversion leaves out stay black.
    image.fill(Qt::black);
    const std::uint8_t* planes[4];
    int strides[4];
    for (int i = 0; i < 4; ++i) {
        planes[i] = frame.GetPlane(i);
        strides[i] = frame.GetStride(i);
    }
    const int code = info.pixelFormat;
    // These codes are read as one packed plane of four bytes per pixel; every other code is read
    // as three planes.
    if (code >= 27 && code <= 30) {
        if (!planes[0] || strides[0] < w * 4)
            return false;
        for (int row = 0; row < h; ++row)
            std::copy_n(planes[0] + static_cast<std::ptrdiff_t>(row) * strides[0], w * 4, image.scanLine(row));
    } else {
        // Only planes that exist and are wide enough for the picture are read.
        if (!planes[0] || !planes[1] || !planes[2] || strides[0] < w || strides[1] < w / 2)
            return false;
        ConvertYuv420ToRgb32(image.bits(), w, planes[0], planes[1], planes[2], strides[0], strides[1], w, h);
    }
    // The picture is encoded whole before it takes its name, and takes it
    // only once it is on the disk whole: a full disk leaves no cut-off or
    // empty file that would pass for a screenshot.
    const QByteArray bytes = Encode(image, format);
    const QString path = NextScreenshotPath(folder, format);
    if (bytes.isEmpty() || !WriteWholeFile(path, bytes))
        return false;
    if (written)
        *written = path;
    return true;
}

// Does nothing without a player, a current frame or the application object. A stored format
// outside 1..3 falls back to 0, BMP.
void CVideoEditor::TakeScreenshot()
{
    IMediaPlayer* player = Player();
    if (!player)
        return;
    std::shared_ptr<IVideoFrame> frame;
    if (FAILED(player->GetCurrentFrame(frame)) || !frame)
        return;
    CProductApp* app = CProductApp::Instance();
    if (!app)
        return;
    const int format = app->Settings().ScreenShotFormat;
    SaveScreenshot(*frame, app->Settings().ScreenShotFolder, format >= 1 && format <= 3 ? format : 0);
}

void CVideoEditor::OnExportImage()
{
    // The dialog stores both settings before ending with kScreenShotCreate, so TakeScreenshot
    // reads the folder and format just chosen.
    CScreenShotManager dialog(this);
    if (RunScreenShotManager(dialog) == kScreenShotCreate)
        TakeScreenshot();
}
