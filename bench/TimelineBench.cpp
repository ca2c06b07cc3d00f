// Repaint speed of the editor's timeline: a 3-hour item with 2,000 markers and
// 500 cut zones in a 1920-pixel-wide window, drawn whole again and again.
// Prints the median time of one repaint and, last, "ratio: X.XX" against one
// frame at 60 Hz (16.7 ms): below 1 means every repaint fits in a frame.
#include "editor/MarkerTrack.h"
#include "editor/TimeLine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

enum class Repaint {
    Window, // the whole window with its scroll bars, as when it is resized
    Model,  // all but the scroll bars, as after a change of clips, zones or markers
    Tracks, // the tracks, as when the cursor, the selection, the zoom or the view moves
};

double MedianRepaintMs(CTimeLine& timeLine, QImage& target, int rounds, Repaint what)
{
    const QRegion model = QRegion(timeLine.rect())
                              .subtracted(timeLine.HorizontalBar()->geometry())
                              .subtracted(timeLine.VerticalBar()->geometry());
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (what == Repaint::Window)
            timeLine.render(&target);
        else if (what == Repaint::Model)
            timeLine.render(&target, QPoint(), model);
        else
            timeLine.render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1.0e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    CTimeLine timeLine;
    timeLine.resize(1920, 220);
    const double duration = 3 * 3600.0;
    for (int i = 0; i < 3; ++i) {
        auto clip = std::make_unique<CTimeLineClip>();
        clip->SetDuration(duration / 3);
        clip->SetName(QStringLiteral("part %1.avi").arg(i + 1));
        QImage thumbnail(320, 240, QImage::Format_RGB32);
        thumbnail.fill(QColor(40 + 60 * i, 90, 160));
        clip->SetThumbnail(thumbnail);
        timeLine.AddClip(std::move(clip), nullptr);
    }
    for (int i = 0; i < 3; ++i) {
        QImage button(16, 16, QImage::Format_ARGB32);
        button.fill(QColor(0, 100, 0, 200));
        timeLine.MarkerTrack().AddButton(std::make_unique<CTimeLineButton>(button), nullptr);
    }
    for (int i = 0; i < 2000; ++i)
        timeLine.AddMarker(duration * (i + 0.5) / 2000);
    // Zones of 4 s spread over the item, added as the editor adds stored ones.
    for (int i = 0; i < 500; ++i) {
        const double start = duration * (i + 0.25) / 500;
        timeLine.AddDeleteZone(timeLine.SourceToEdited(start), timeLine.SourceToEdited(start + 4.0));
    }
    timeLine.SetSelection(3600.0, 5400.0);
    timeLine.show();
    QApplication::processEvents();

    QImage target(timeLine.size(), QImage::Format_ARGB32_Premultiplied);
    MedianRepaintMs(timeLine, target, 20, Repaint::Window); // warm up fonts and caches

    // The whole item in view (every mark drawn), then a zoomed view scrolled
    // into the middle, alternating.
    std::vector<double> window;
    std::vector<double> model;
    std::vector<double> whole;
    std::vector<double> zoomed;
    for (int round = 0; round < 5; ++round) {
        timeLine.SetZoom(100);
        window.push_back(MedianRepaintMs(timeLine, target, 40, Repaint::Window));
        model.push_back(MedianRepaintMs(timeLine, target, 40, Repaint::Model));
        whole.push_back(MedianRepaintMs(timeLine, target, 40, Repaint::Tracks));
        timeLine.SetZoom(timeLine.GetMaxZoom(50.0) / 4);
        timeLine.OnHScroll(timeline::SB_THUMBPOSITION, timeLine.HorizontalBar()->maximum() / 2);
        zoomed.push_back(MedianRepaintMs(timeLine, target, 40, Repaint::Tracks));
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double medianWindow = median(window);
    const double medianModel = median(model);
    const double medianWhole = median(whole);
    const double medianZoomed = median(zoomed);
    // Resizing is rare; every edit and every move repaints the rest.
    const double worst = std::max({medianModel, medianWhole, medianZoomed});
    std::printf("markers: %d, zones: %d, cut regions: %d, edited duration: %.1f s\n", timeLine.GetMarkerCount(),
                timeLine.GetDeleteZoneCount(), timeLine.GetCutRegionCount(), timeLine.GetDuration());
    std::printf("median repaint, whole window with its scroll bars (resizing): %.3f ms\n", medianWindow);
    std::printf("median repaint, after an edit (all but the scroll bars): %.3f ms\n", medianModel);
    std::printf("median repaint, tracks, whole item in view: %.3f ms\n", medianWhole);
    std::printf("median repaint, tracks, zoomed in: %.3f ms\n", medianZoomed);
    std::printf("median repaint: %.3f ms (the slowest but resizing; one frame at 60 Hz: %.1f ms)\n", worst, kFrameMs);
    std::printf("ratio: %.2f\n", worst / kFrameMs);
    return 0;
}
