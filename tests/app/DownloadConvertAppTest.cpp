/*
 * Runs the whole main window end to end, from a pasted page address to a converted file. A
 * loopback HTTP server serves an HTML page whose video tag points at a fixture clip. The test
 * downloads that clip through the downloader page, driving its timer by hand, and hands the
 * finished file to the converter page. It then converts the file to the PSP format and checks the
 * output with libavformat against the source clip. The site analyser is set for the test and
 * cleared by a scope guard, so later tests start without one.
 */
#include "MainDlgFixture.h"

#include "controls/CommandIds.h"
#include "controls/RibbonControls.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "profiles/Catalogue.h"
#include "web/Downloader.h"
#include "web/WebTask.h"
#include "web/YtDlpRunner.h"

#include "support/FakeDiskSpace.h"
#include "support/FakeMediaPlayer.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/WaitFor.h"

#include <QDir>

extern "C" {
#include <libavformat/avformat.h>
}

namespace maindlg_test {
namespace {

// Adds nothing to CMainDlg; the test builds its window from this final type.
class CRealPagesMainDlg final : public CMainDlg {};

// Holds what ProbeContainer read from a file; on any failure the strings stay empty and seconds
// stays 0.0, so a bad file shows up as failed expectations rather than a crash.
struct ContainerProbe {
    QString format;
    QString brand;
    QString videoCodec;
    QString audioCodec;
    double seconds = 0.0;
};

// Opens the file with libavformat and reads its stream info. It records the demuxer name, the
// major_brand metadata, and the codec names of the first video and first audio streams. It takes
// the length from the first video stream, converted by that stream's time base. For example, a
// duration of 3000 at a time base of 1/1000 gives 3.0 seconds.
ContainerProbe ProbeContainer(const QString& path)
{
    ContainerProbe probe;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return probe;
    // If the stream info can't be read, every field stays empty, but the opened context is still
    // closed below.
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        probe.format = QString::fromLatin1(format->iformat->name);
        if (const AVDictionaryEntry* brand = av_dict_get(format->metadata, "major_brand", nullptr, 0))
            probe.brand = QString::fromLatin1(brand->value);
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            const QString codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && probe.videoCodec.isEmpty()) {
                probe.videoCodec = codec;
                // An unknown duration leaves seconds at 0.0.
                if (stream->duration != AV_NOPTS_VALUE)
                    probe.seconds = stream->duration * av_q2d(stream->time_base);
            } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && probe.audioCodec.isEmpty()) {
                probe.audioCodec = codec;
            }
        }
    }
    // Reached whenever the open succeeded, so every opened context is freed exactly once.
    avformat_close_input(&format);
    return probe;
}

using DownloadConvertApp = MainDlgFixture;

TEST_F(DownloadConvertApp, APastedPageDownloadsAndConvertsIntoAPspFile)
{
    CFakeDiskSpace disk;
    CFakePlayerFactory players;
    // The guard on the next line puts the analyser back to null when the test ends, even after a
    // failed assertion.
    SetDefaultSiteAnalyzer(std::make_shared<CYtDlpRunner>(QStringLiteral("/nonexistent")));
    const auto analyser = qScopeGuard([] { SetDefaultSiteAnalyzer(nullptr); });
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    // Keeps the trailing slash on the folder path, and the folder must exist before the download
    // writes into it.
    app.Settings().WebOutputFolder = root.filePath(QStringLiteral("Downloads/"));
    ASSERT_TRUE(QDir().mkpath(app.Settings().WebOutputFolder));

    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    LoopbackServeOptions html;
    html.contentType = "text/html; charset=utf-8";
    // The page carries the clip only as a video source tag, so the download has to follow
    // /media/walk.mp4 to the file served from the fixture clip.
    server.ServeBytes("/watch", "<html><head><title>Harbour walk</title></head><body><video controls>"
                                "<source src=\"/media/walk.mp4\" type=\"video/mp4\"></video></body></html>",
                      html);
    server.ServeFile("/media/walk.mp4", clip);

    auto window = std::make_unique<CRealPagesMainDlg>();
    window->show();
    QApplication::processEvents();
    CDownloader* downloader = window->Downloader();
    ASSERT_TRUE(downloader && window->Parts().urlEdit);
    window->Parts().urlEdit->SetText(server.QUrlText("/watch"));
    window->OnCommand(cmd::kDownloadNow);
    // Download-now takes the address out of the edit box and adds exactly one row.
    EXPECT_TRUE(window->Parts().urlEdit->Text().isEmpty());
    ASSERT_EQ(downloader->RowCount(), 1);
    CWebTask* task = downloader->TaskAt(0);
    // The page's timer starts the download and ticks it on.
    ASSERT_TRUE(WaitFor([&] {
        // The timers are fake, so each poll moves them 500 ms to let the page's timer tick;
        // WaitFor ends the loop once the task reports Done.
        timers.Advance(500);
        return task->State() == WebTaskState::Done;
    }));
    // Equal sizes show that the whole clip was fetched, not just a part of it.
    ASSERT_EQ(QFileInfo(task->DstFileName()).size(), QFileInfo(clip).size());

    // Convert hands the file to the converter page.
    downloader->SelectRows({0});
    // Convert on the one selected row must put exactly one item in the profile manager, sourced
    // from the downloaded file.
    downloader->OnCommand(kCmdConvertVideo);
    CProfileManager* manager = window->ProfileManager();
    ASSERT_EQ(manager->Items().size(), 1u);
    IProfileManagerItem* entry = manager->Items().front().get();
    CMediaItem* item = MediaItemOf(entry);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->SourcePath(), task->DstFileName());
    window->ConverterPage()->SelectFormat(kFormatPsp);
    const QString output = entry->GetOutputPath();
    ASSERT_FALSE(output.isEmpty());

    // The run completes inside this call: the completion message box is already recorded when it
    // returns.
    window->ConverterPage()->OnStartStop();
    ASSERT_FALSE(boxes.m_shown.isEmpty());
    EXPECT_EQ(boxes.m_shown.last().content, QStringLiteral("Conversion is completed!"));
    const ContainerProbe probe = ProbeContainer(output);
    EXPECT_TRUE(probe.format.contains(QStringLiteral("mp4"))) << probe.format.toStdString();
    EXPECT_EQ(probe.brand, QStringLiteral("MSNV"));
    EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(probe.audioCodec, QStringLiteral("aac"));
    const ContainerProbe source = ProbeContainer(clip);
    // The tolerance is 1001/30000 s, about 33.4 ms, one frame period at 30000/1001 frames per
    // second.
    EXPECT_NEAR(probe.seconds, source.seconds, 1001.0 / 30000.0);
    // Destroys the window inside the test body, before the server, the player factory and the disk
    // fake go out of scope.
    window.reset();
}

} // namespace
} // namespace maindlg_test
