/*
 * Drives CMediaItem against fixture clips and fakes: opening each container family and reading its
 * track records, making the preview thumbnail, switching DVD titles and falling back when a switch
 * fails, naming the default output file, and reporting progress through listeners and
 * CProgressEventSink. Several tests swap engine parts through process-wide hooks
 * (SetMediaItemServices, SetComponentOverride, SetAppLog) and reset them before the item or the
 * test goes on, so later tests see the defaults. Fixture paths come from CMediaFixtures, which
 * gives an empty path and a LastError text when a clip cannot be produced.
 */
#include "conversion/MediaItem.h"

#include "engine/ComponentFactory.h"
#include "engine/MediaEngine.h"
#include "framework/LogFile.h"
#include "support/FakeDriveInfoSource.h"
#include "support/Fakes.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace {

// Returns the fixture clip's path; an empty path is recorded as a non-fatal failure carrying the
// fixture's error text, and the caller still gets the empty string, so its own Open check fails
// next.
QString ClipOrFail(const QString& name)
{
    const QString path = CMediaFixtures::Instance().Clip(name);
    EXPECT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    return path;
}

// Expected properties of one fixture clip; seconds is the clip length, compared against track
// durations that are kept in milliseconds.
struct FamilyCase {
    const char* clip;
    std::int32_t container;
    int width;
    int height;
    double frameRate;
    int sampleRate;
    int channels;
    double seconds;
};

// All rows but the last share a 176 x 144, 25 fps, mono, 2 s picture; the 3gp row differs only in
// its sample rate, and the last row in everything, with a rate of 30000 / 1001, about 29.97 fps.
const FamilyCase kFamilies[] = {
    {"clip.avi", 100, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.mpg", 110, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.vob", 110, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.mp4", 125, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.mov", 120, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.3gp", 123, 176, 144, 25.0, 16000, 1, 2.0},
    {"clip.mkv", 106, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.flv", 141, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.wmv", 130, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.ts", 113, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.rm", 103, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.swf", 140, 176, 144, 25.0, 44100, 1, 2.0},
    {"clip.dv", 107, 720, 480, 30000.0 / 1001, 48000, 2, 1.0},
};

TEST(MediaItemOpen, EveryContainerFamilyOpensWithItsTracks)
{
    for (const FamilyCase& c : kFamilies) {
        // One test walks every row, so each failure is tagged with the clip name.
        SCOPED_TRACE(c.clip);
        const QString path = ClipOrFail(QString::fromLatin1(c.clip));
        CMediaItem item(nullptr);
        ASSERT_EQ(item.Open(false, path), 0);
        EXPECT_TRUE(item.IsOpened());
        EXPECT_EQ(item.ContainerId(), c.container);
        ASSERT_EQ(item.VideoStreamCount(), 1);
        // The item keeps one track record per video stream, so both counts must agree.
        ASSERT_EQ(item.VideoTracks().size(), 1u);
        const CVideoTrackInfo& video = *item.VideoTracks()[0];
        EXPECT_FALSE(video.m_codecName.isEmpty());
        EXPECT_EQ(video.m_width, c.width);
        EXPECT_EQ(video.m_height, c.height);
        EXPECT_NEAR(video.m_frameRate, c.frameRate, 0.01);
        // Durations are in milliseconds: a 2 s clip is checked against 2000 with 150 ms of slack
        // for video and 200 ms for audio.
        EXPECT_NEAR(video.m_duration, c.seconds * 1000.0, 150.0);
        // The frame count must equal the truncated product of rate and length: 25 fps over 2000 ms
        // gives int(25 * 2000 * 0.001) = 50.
        EXPECT_EQ(video.m_frameCount, int(video.m_frameRate * video.m_duration * 0.001));
        EXPECT_GT(video.m_aspectX, 0);
        EXPECT_GT(video.m_aspectY, 0);
        ASSERT_EQ(item.AudioStreamCount(), 1);
        const CAudioTrackInfo& audio = *item.AudioTracks()[0];
        // Audio tracks of a plain file are named by their one-based position.
        EXPECT_EQ(audio.m_displayName, QStringLiteral("Track 1"));
        EXPECT_FALSE(audio.m_codecName.isEmpty());
        EXPECT_EQ(audio.m_sampleRate, c.sampleRate);
        EXPECT_EQ(audio.m_channels, c.channels);
        EXPECT_NE(audio.m_channelMask, 0u);
        EXPECT_NEAR(audio.m_duration, c.seconds * 1000.0, 200.0);
        // The preview is RGB32 and 320 wide whatever the source size, and its height is the one
        // recorded on the track as m_previewHeight.
        ASSERT_TRUE(video.PreviewFrame());
        EXPECT_EQ(video.PreviewFrame()->GetFormat().pixelFormat, kPixelFormatRgb32);
        EXPECT_EQ(video.PreviewFrame()->GetFormat().width, 320);
        EXPECT_EQ(video.PreviewFrame()->GetFormat().height, video.m_previewHeight);
        // A freshly opened item has the first video and first audio stream selected.
        EXPECT_EQ(item.SelectedVideoStream(), 0);
        EXPECT_EQ(item.SelectedAudioStream(), 0);
    }
}

TEST(MediaItemOpen, StartsEmptyWithItsDefaults)
{
    // A fresh item reports no task or run (-1), one title, indexed, not opened and not protected,
    // yet already owns a media file component and has no output job.
    CMediaItem item(nullptr);
    EXPECT_EQ(item.TaskId(), -1);
    EXPECT_EQ(item.RunIndex(), -1);
    EXPECT_EQ(item.TitleCount(), 1);
    EXPECT_EQ(item.CurrentTitle(), 0);
    EXPECT_TRUE(item.IsIndexed());
    EXPECT_FALSE(item.IsOpened());
    EXPECT_FALSE(item.IsProtected());
    EXPECT_FALSE(item.IsOnCdDrive());
    EXPECT_TRUE(item.MediaFile());
    EXPECT_EQ(item.OutputJob(), nullptr);
}

TEST(MediaItemOpen, AudioOnlyFileIsRefusedAndClosed)
{
    CMediaItem item(nullptr);
    // A file without a picture is refused with -1, and the item closes its media file again, so no
    // video stream stays visible on it.
    EXPECT_EQ(item.Open(false, ClipOrFail("audio.mp3")), -1);
    EXPECT_FALSE(item.IsOpened());
    EXPECT_TRUE(item.VideoTracks().empty());
    EXPECT_EQ(item.MediaFile()->GetVideoStreamCount(), 0); // closed
}

TEST(MediaItemOpen, StillImageOpensAsAnImageItem)
{
    CMediaItem item(nullptr);
    // True as the first argument opens the path as an image; the still then becomes one video
    // track with a preview, and no audio.
    ASSERT_EQ(item.Open(true, ClipOrFail("still.png")), 0);
    EXPECT_TRUE(item.IsImageFile());
    EXPECT_EQ(item.ContainerId(), 150);
    ASSERT_EQ(item.VideoTracks().size(), 1u);
    EXPECT_EQ(item.VideoTracks()[0]->m_width, 176);
    EXPECT_TRUE(item.VideoTracks()[0]->PreviewFrame());
    EXPECT_EQ(item.AudioStreamCount(), 0);
}

TEST(MediaItemOpen, SeveralAudioStreamsAndTheTagTitle)
{
    CMediaItem item(nullptr);
    // Each of the two audio streams gets its own numbered name, and the file's title tag is
    // exposed through TagTitle.
    ASSERT_EQ(item.Open(false, ClipOrFail("twoaudio.mkv")), 0);
    ASSERT_EQ(item.AudioTracks().size(), 2u);
    EXPECT_EQ(item.AudioTracks()[0]->m_displayName, QStringLiteral("Track 1"));
    EXPECT_EQ(item.AudioTracks()[1]->m_displayName, QStringLiteral("Track 2"));
    EXPECT_EQ(item.TagTitle(), QStringLiteral("Summer trip"));
    ASSERT_TRUE(item.MediaTags());
}

// A processor that tells on which thread it made its picture.
class CThreadTellingProcessor final : public IVideoProcessor {
public:
    HRESULT SetOutputFormat(const CVideoStreamFormat& format) override { return m_inner->SetOutputFormat(format); }
    CVideoStreamFormat GetOutputFormat() const override { return m_inner->GetOutputFormat(); }
    HRESULT SetCropScale(std::int32_t percent) override { return m_inner->SetCropScale(percent); }
    std::int32_t GetCropScale() const override { return m_inner->GetCropScale(); }
    // Forwards to a real processor, then records the calling thread; a std::promise holds one
    // value, so each object serves one Process call, and a second would throw std::future_error.
    HRESULT Process(const std::shared_ptr<IVideoFrame>& input, std::shared_ptr<IVideoFrame>& output) override
    {
        const HRESULT hr = m_inner->Process(input, output);
        m_thread.set_value(std::this_thread::get_id());
        return hr;
    }
    std::future<std::thread::id> Thread() { return m_thread.get_future(); }

private:
    // The factory's own processor does the work, so the picture is the one the item would get
    // without this wrapper.
    std::shared_ptr<IVideoProcessor> m_inner = CreateVideoProcessor();
    std::promise<std::thread::id> m_thread;
};

TEST(MediaItemThumbnail, IsMadeAwayFromTheOpeningAndLeavesTheItemsReaderAtTheStart)
{
    // Decoding up to a large picture's thumbnail is no part of opening its file.
    const auto processor = std::make_shared<CThreadTellingProcessor>();
    // The future is taken before Open starts, since get_future may be called only once and the
    // value may arrive from another thread at any moment.
    std::future<std::thread::id> thread = processor->Thread();
    CMediaItemServices services;
    // The hook hands the item this processor; the lambda captures the local by reference, which
    // holds because the hook is cleared right after Open, well before the local goes away.
    services.videoProcessor = [&](CProfileManager*) { return processor; };
    SetMediaItemServices(services);
    CMediaItem item(nullptr);
    const int opened = item.Open(false, ClipOrFail("longwide.mp4"));
    // Cleared at once so later tests get the default services; the thumbnail still arrives
    // afterwards, as the wait below shows.
    SetMediaItemServices({});
    ASSERT_EQ(opened, 0);
    const auto reader = Query<IMediaReader>(item.MediaFile());
    ASSERT_TRUE(reader);
    // Right after Open the item's reader is still at position 0, so making the thumbnail did not
    // move it.
    EXPECT_EQ(reader->GetVideoPosition(), 0.0);
    // Waits up to 30 s for the thumbnail, then checks it was made on a thread other than the
    // test's.
    ASSERT_EQ(thread.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(thread.get(), std::this_thread::get_id());
    ASSERT_TRUE(item.VideoTracks()[0]->PreviewFrame());
    // Thumbnail times are in milliseconds; 4000 is the point taken for a long clip, with 40 ms of
    // slack.
    EXPECT_NEAR(item.VideoTracks()[0]->PreviewFrame()->GetTime(), 4000.0, 40.0);
}

TEST(MediaItemThumbnail, IsTakenMidwayAt320WideCutToSixteen)
{
    // 640 x 360 at 16:9: 180 rows, cut down to 176.
    CMediaItem item(nullptr);
    ASSERT_EQ(item.Open(false, ClipOrFail("wide.mp4")), 0);
    const CVideoTrackInfo& track = *item.VideoTracks()[0];
    EXPECT_EQ(track.m_aspectX, 16);
    EXPECT_EQ(track.m_aspectY, 9);
    // The preview width is always 320; the height follows from it and the aspect.
    EXPECT_EQ(track.m_previewWidth, 320);
    EXPECT_EQ(track.m_previewHeight, 176);
    ASSERT_TRUE(track.PreviewFrame());
    const auto format = track.PreviewFrame()->GetFormat();
    EXPECT_EQ(format.width, 320);
    EXPECT_EQ(format.height, 176);

    // The long clip's thumbnail comes from 4000 ms (half its length is later).
    CMediaItem longItem(nullptr);
    ASSERT_EQ(longItem.Open(false, ClipOrFail("long.mp4")), 0);
    ASSERT_TRUE(longItem.VideoTracks()[0]->PreviewFrame());
    EXPECT_NEAR(longItem.VideoTracks()[0]->PreviewFrame()->GetTime(), 4000.0, 40.0);
    // The short clip's from half its length.
    CMediaItem shortItem(nullptr);
    ASSERT_EQ(shortItem.Open(false, ClipOrFail("clip.mkv")), 0);
    // clip.mkv is 2 s long, so half its length is 1000 ms.
    EXPECT_NEAR(shortItem.VideoTracks()[0]->PreviewFrame()->GetTime(), 1000.0, 40.0);
}

TEST(MediaItemThumbnail, WithoutProcessorTheFrameItselfIsKept)
{
    // The override answers only for the video processor class, marking it handled and returning no
    // object, so the item gets no processor; every other class is left unhandled.
    SetComponentOverride([](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        handled = cls == ComponentClass::VideoProcessor;
        return nullptr;
    });
    CMediaItem item(nullptr);
    const int result = item.Open(false, ClipOrFail("clip.mp4"));
    // Reset right after Open so no later code sees the override.
    SetComponentOverride(nullptr);
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(item.VideoTracks()[0]->PreviewFrame());
    // Without a processor the preview is the decoded frame at the clip's own 176 width, not scaled
    // to 320.
    EXPECT_EQ(item.VideoTracks()[0]->PreviewFrame()->GetFormat().width, 176);
}

TEST(MediaItemOpen, WithoutMediaFileComponentOpenFails)
{
    SetComponentOverride([](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        handled = cls == ComponentClass::MediaFile;
        return nullptr;
    });
    CMediaItem item(nullptr);
    // Removed right after construction, so only the media file the constructor creates is missing;
    // Open and Close then both report -1.
    SetComponentOverride(nullptr);
    EXPECT_FALSE(item.MediaFile());
    EXPECT_EQ(item.Open(false, ClipOrFail("clip.mp4")), -1);
    EXPECT_EQ(item.Close(), -1);
}

TEST(MediaItemOpen, ReopenAndCloseKeepTheSource)
{
    CMediaItem item(nullptr);
    const QString path = ClipOrFail("clip.flv");
    ASSERT_EQ(item.Open(false, path), 0);
    // Both refresh calls report true for this clip while it is opened.
    EXPECT_TRUE(item.StreamRefresh());
    EXPECT_TRUE(item.Refresh());
    EXPECT_EQ(item.Close(), 0);
    EXPECT_FALSE(item.IsOpened());
    // Reopen opens the source again after Close, and SourcePath still holds the first path.
    EXPECT_EQ(item.Reopen(), 0);
    EXPECT_TRUE(item.IsOpened());
    EXPECT_EQ(item.SourcePath(), path);
    // Only a growing-file source refreshes.
    CMediaItem other(nullptr);
    ASSERT_EQ(other.Open(false, ClipOrFail("clip.mp4")), 0);
    EXPECT_FALSE(other.Refresh());
}

TEST(MediaItemOpen, UnindexedWindowsMediaIsMarkedAndThumbnailedAtTheStart)
{
    // A Windows Media file without an index still opens, is marked unindexed and gets an ASF
    // indexer, and its thumbnail comes from the first frame instead of the middle.
    const QString path = CMediaFixtures::Instance().UnindexedWmv();
    ASSERT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    CMediaItem item(nullptr);
    ASSERT_EQ(item.Open(false, path), 0);
    EXPECT_EQ(item.ContainerId(), 130);
    EXPECT_FALSE(item.IsIndexed());
    EXPECT_TRUE(item.AsfIndexer());
    ASSERT_TRUE(item.VideoTracks()[0]->PreviewFrame());
    EXPECT_LT(item.VideoTracks()[0]->PreviewFrame()->GetTime(), 80.0); // the first frame

    CMediaItem indexed(nullptr);
    ASSERT_EQ(indexed.Open(false, ClipOrFail("clip.wmv")), 0);
    // The ordinary wmv fixture carries an index.
    EXPECT_TRUE(indexed.IsIndexed());
}

TEST(MediaItemOpen, VcdTrackOnADiscIsNamedAfterTheLabel)
{
    const QString path = CMediaFixtures::Instance().VcdTrack();
    ASSERT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    QTemporaryDir root;
    // The fake folders and the fake drive are never passed to the item; they live until the test
    // ends, pointing standard folders into the temporary root and reporting an optical drive with
    // the label SUMMER CD.
    CFakeFolders folders(root.path());
    CFakeDriveInfoSource drive(true, true, QStringLiteral("SUMMER CD"));
    CMediaItem item(nullptr);
    ASSERT_EQ(item.Open(false, path), 0);
    EXPECT_EQ(item.ContainerId(), 111);
    EXPECT_TRUE(item.IsOnCdDrive());
    // On an optical drive the output goes into the Videos folder, named from the label with only
    // its first letter upper case, SUMMER CD becoming Summer cd, and keeping the source's
    // extension.
    EXPECT_EQ(item.DefaultOutputPath(), folders.Get(StandardFolder::Videos, false) + QStringLiteral("Summer cd.DAT"));
    EXPECT_EQ(item.VideoTracks()[0]->m_width, 176);
}

// ---------------------------------------------------------------- DVD

TEST(MediaItemDvd, ASoundTrackWithoutALanguageKeepsItsNumber)
{
    const QString folder = CMediaFixtures::Instance().DvdFolderWithoutLanguages();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    CMediaItem item(nullptr);
    ASSERT_EQ(item.Open(false, folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")), 0);
    ASSERT_EQ(item.AudioTracks().size(), 1u);
    EXPECT_EQ(item.AudioTracks()[0]->m_displayName, QStringLiteral("Track 1"));
    // Sound tracks without a language keep numbered names: the title opened first has one such
    // track, title 0 has two.
    ASSERT_EQ(item.SelectTitle(0), 0);
    ASSERT_EQ(item.AudioTracks().size(), 2u);
    EXPECT_EQ(item.AudioTracks()[1]->m_displayName, QStringLiteral("Track 2"));
}

TEST(MediaItemDvd, OpensTitlesSwitchesAndNamesLanguages)
{
    const QString folder = CMediaFixtures::Instance().DvdFolder();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    CMediaItem item(nullptr);
    // Opening VIDEO_TS.IFO inside the folder opens the whole disc, with its two titles.
    ASSERT_EQ(item.Open(false, folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")), 0);
    EXPECT_EQ(item.ContainerId(), 112);
    EXPECT_EQ(item.TitleCount(), 2);
    ASSERT_TRUE(item.DvdNavigator());
    EXPECT_FALSE(item.IsProtected());
    // The longest title set opens first: the 3 s one in French.
    EXPECT_EQ(item.CurrentTitle(), 1);
    ASSERT_EQ(item.AudioTracks().size(), 1u);
    EXPECT_EQ(item.AudioTracks()[0]->m_displayName, QStringLiteral("French"));
    EXPECT_NEAR(item.VideoTracks()[0]->m_duration, 3000.0, 200.0);
    EXPECT_EQ(item.VideoTracks()[0]->m_aspectX, 4);
    EXPECT_EQ(item.VideoTracks()[0]->m_aspectY, 3);

    // Title 0 is the 2 s, 720 wide, 16:9 one with English and German sound; its preview height is
    // 320 * 9 / 16 = 180, cut to 176.
    item.SelectTitle(0);
    EXPECT_EQ(item.CurrentTitle(), 0);
    ASSERT_EQ(item.AudioTracks().size(), 2u);
    EXPECT_EQ(item.AudioTracks()[0]->m_displayName, QStringLiteral("English"));
    EXPECT_EQ(item.AudioTracks()[1]->m_displayName, QStringLiteral("German"));
    EXPECT_NEAR(item.VideoTracks()[0]->m_duration, 2000.0, 200.0);
    EXPECT_EQ(item.VideoTracks()[0]->m_width, 720);
    EXPECT_EQ(item.VideoTracks()[0]->m_aspectX, 16);
    EXPECT_EQ(item.VideoTracks()[0]->m_aspectY, 9);
    ASSERT_TRUE(item.VideoTracks()[0]->PreviewFrame());
    EXPECT_EQ(item.VideoTracks()[0]->m_previewHeight, 176);

    // A title the disc does not have leaves the current one.
    item.SelectTitle(5);
    EXPECT_EQ(item.CurrentTitle(), 0);
    EXPECT_EQ(item.AudioTracks().size(), 2u);
    // On a hard disk: named after the folder above VIDEO_TS.
    EXPECT_EQ(item.DefaultOutputPath(), QFileInfo(folder).path() + QStringLiteral("/Myfilm_New.IFO"));
}

// A stand-in navigator that refuses one title, to see the way back.
class CRefusingNavigator final : public IDvdNavigator {
public:
    // Reports four titles and always refuses title 2; m_refused adds one more refused title of the
    // test's choice.
    std::int32_t GetTitleCount() override { return 4; }
    std::int32_t GetTitle() override { return m_title; }
    HRESULT SetTitle(std::int32_t title) override
    {
        // Every request is recorded, refused or not, so the test can check the order in which the
        // item asked for titles.
        m_calls.push_back(title);
        if (title == 2 || title == m_refused)
            return E_FAIL;
        m_title = title;
        return S_OK;
    }
    std::int32_t m_title = 0;
    std::vector<int> m_calls;
    int m_refused = -1; // a title the file cannot go back to by itself
};

class CFakeDvdFile final : public IMediaFile, public IMediaInput {
public:
    // Opening counts itself and resets the navigator to title 0 with no extra refusal, so after a
    // reopen any title but 2 can be reached again.
    HRESULT Open(const QString&) override
    {
        ++m_opens;
        m_navigator->m_title = 0;
        m_navigator->m_refused = -1;
        return S_OK;
    }
    HRESULT Close() override { return S_OK; }
    // The same container id the real DVD fixture reports.
    std::int32_t GetContainerType() override { return 112; }
    std::shared_ptr<IMediaTags> GetTags() override { return nullptr; }
    // Title 1 holds no picture.
    std::int32_t GetVideoStreamCount() override { return m_navigator->m_title == 1 ? 0 : 1; }
    std::int32_t GetAudioStreamCount() override { return 0; }
    HRESULT SelectVideoStream(std::int32_t) override { return S_OK; }
    HRESULT SelectAudioStream(std::int32_t) override { return S_OK; }
    double GetVideoDuration() override { return 1000.0; }
    double GetAudioDuration() override { return 0.0; }
    HRESULT GetVideoFormat(CVideoStreamFormat& format) override
    {
        format.width = 720;
        format.height = 480;
        return S_OK;
    }
    HRESULT GetAudioFormat(CAudioStreamFormat&) override { return E_FAIL; }
    bool IsSeekable() override { return false; }
    HRESULT Seek(double) override { return S_OK; }
    HRESULT GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame) override
    {
        frame.reset();
        return S_FALSE;
    }
    HRESULT SetOutputFate(OutputFate) override { return E_NOTIMPL; }
    HRESULT SetProperty(const QString&, const QVariant&) override { return S_OK; }
    HRESULT GetProperty(const QString& name, QVariant& value) override
    {
        // Protected answers short -1, which the item shows as IsProtected true; every other
        // property comes back as an empty QVariant.
        value = name == QLatin1String("Protected") ? QVariant(short(-1)) : QVariant();
        return S_OK;
    }
    // The navigator is handed out as the file's extension and shared, so the test can read its
    // calls after the item has used it.
    std::shared_ptr<IComponent> GetExtension() override { return m_navigator; }
    QString GetPath() override { return {}; }
    HRESULT CreateReader(std::shared_ptr<IMediaReader>&) override { return E_NOTIMPL; }

    std::shared_ptr<CRefusingNavigator> m_navigator = std::make_shared<CRefusingNavigator>();
    int m_opens = 0;
};

TEST(MediaItemDvd, FailedTitleChangesGoBackToTheTitleThatWorked)
{
    auto fake = std::make_shared<CFakeDvdFile>();
    SetComponentOverride([fake](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        handled = cls == ComponentClass::MediaFile;
        return std::static_pointer_cast<IMediaFile>(fake);
    });
    CMediaItem item(nullptr);
    SetComponentOverride(nullptr);
    ASSERT_EQ(item.Open(false, QStringLiteral("/media/dvd/VIDEO_TS/VIDEO_TS.IFO")), 0);
    EXPECT_TRUE(item.IsProtected());
    EXPECT_EQ(item.TitleCount(), 4);
    // Selecting the title already current makes no navigator call.
    EXPECT_EQ(item.SelectTitle(0), 0);
    EXPECT_TRUE(fake->m_navigator->m_calls.empty());
    // Title 2 is refused: the item asks for title 0 again, giving the calls 2 then 0, and passes
    // on the refusal's E_FAIL.
    EXPECT_EQ(item.SelectTitle(2), E_FAIL);
    EXPECT_EQ(item.CurrentTitle(), 0);
    EXPECT_EQ(fake->m_navigator->m_calls, (std::vector<int>{2, 0}));

    // A title without a picture: back to the one that worked, its tracks read again.
    EXPECT_EQ(item.SelectTitle(1), CMediaItem::kTitleTracksUnreadable);
    EXPECT_EQ(item.CurrentTitle(), 0);
    EXPECT_EQ(item.VideoTracks().size(), 1u);
    EXPECT_TRUE(item.IsOpened());
    // This fallback needs no reopen, because the navigator could go back to title 0 by itself.
    EXPECT_EQ(fake->m_opens, 1);

    // When the file cannot go back by itself, it is opened afresh on that title.
    ASSERT_EQ(item.SelectTitle(3), 0);
    fake->m_navigator->m_refused = 3;
    // Trace: SetTitle(1) succeeds but shows no video, SetTitle(3) is then refused, so the item
    // opens the file again (m_opens 2), which resets the navigator to title 0 and clears the
    // refusal, and SetTitle(3) succeeds.
    EXPECT_EQ(item.SelectTitle(1), CMediaItem::kTitleTracksUnreadable);
    EXPECT_EQ(fake->m_opens, 2);
    EXPECT_EQ(item.CurrentTitle(), 3);
    EXPECT_EQ(fake->m_navigator->m_title, 3);
    EXPECT_EQ(item.VideoTracks().size(), 1u);
    EXPECT_TRUE(item.IsOpened());
}

// The engine's own disc: a title set that holds sound alone opens, but has no
// picture to convert. The item stays on the title it had, still reading it.
TEST(MediaItemDvd, ATitleWithoutPictureLeavesTheTitleThatWorked)
{
    const QString folder = CMediaFixtures::Instance().DvdFolderWithSoundOnlyTitle();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    CMediaItem item(nullptr);
    ASSERT_EQ(item.Open(false, folder + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")), 0);
    // The fixture opens on title 1; title 0 holds sound only.
    ASSERT_EQ(item.CurrentTitle(), 1);
    EXPECT_EQ(item.SelectTitle(0), CMediaItem::kTitleTracksUnreadable);
    EXPECT_EQ(item.CurrentTitle(), 1);
    EXPECT_TRUE(item.IsOpened());
    ASSERT_EQ(item.VideoTracks().size(), 1u);
    EXPECT_EQ(item.VideoTracks()[0]->m_width, 720);
    EXPECT_NEAR(item.VideoTracks()[0]->m_duration, 3000.0, 200.0);
    ASSERT_EQ(item.AudioTracks().size(), 1u);
    EXPECT_EQ(item.AudioTracks()[0]->m_displayName, QStringLiteral("French"));
    EXPECT_EQ(item.DvdNavigator()->GetTitle(), 1);
    ASSERT_EQ(item.MediaFile()->GetVideoStreamCount(), 1);
    // Seeking and reading a frame show the file is still reading title 1's picture, not just
    // reporting it.
    ASSERT_TRUE(SUCCEEDED(item.MediaFile()->Seek(1000.0)));
    std::shared_ptr<IVideoFrame> frame;
    EXPECT_TRUE(SUCCEEDED(item.MediaFile()->GetCurrentFrame(frame)));
    EXPECT_TRUE(frame);
}

// ---------------------------------------------------------------- output path

struct OutputPathCase {
    const char* source;
    std::int32_t container;
    bool optical;
    bool labelReadable;
    const char* label;
    const char* expected; // <videos> stands for the user's video folder
};

const OutputPathCase kOutputPathCases[] = {
    {"/clips/party.avi", 100, false, false, "", "/clips/party_New.avi"},
    {"/media/dvd/VIDEO_TS/VIDEO_TS.IFO", 112, true, true, "HOLIDAY 2010", "<videos>Holiday 2010.IFO"},
    {"/rips/MyFilm/VIDEO_TS/VIDEO_TS.IFO", 112, false, false, "", "/rips/Myfilm_New.IFO"},
    {"/media/dvd/VIDEO_TS/VIDEO_TS.IFO", 112, true, true, "a:b\"c", "<videos>A_b'c.IFO"},
    {"/media/dvd/VIDEO_TS/VIDEO_TS.IFO", 112, true, true, " <x>|y?*/\\ ", "<videos>[x]_y____.IFO"},
    {"/media/dvd/VIDEO_TS/VIDEO_TS.IFO", 112, true, true, "   ", "<videos>DVDVideo_New.IFO"},
    {"/media/dvd/VIDEO_TS/VIDEO_TS.IFO", 112, true, false, "LABEL", "<videos>DVDVideo_New.IFO"},
    {"/media/cd/MPEGAV/AVSEQ01.DAT", 111, true, true, "MY VCD", "<videos>My vcd.DAT"},
    {"/media/cd/movie.avi", 100, true, true, "DISC", "<videos>movie_New.avi"},
    {"/backup/films/VIDEO_TS.IFO", 112, false, false, "", "/backup/films/VIDEO_TS_New.IFO"},
    {"/VIDEO_TS/VIDEO_TS.IFO", 112, false, false, "", "/VIDEO_TS/VIDEO_TS_New.IFO"},
    {"/clips/noext", 100, false, false, "", "/clips/noext_New"},
};

TEST(MediaItemOutputPath, FollowsTheNamingRules)
{
    QTemporaryDir root;
    CFakeFolders folders(root.path());
    const QString videos = folders.Get(StandardFolder::Videos, false);
    for (const OutputPathCase& c : kOutputPathCases) {
        SCOPED_TRACE(c.source);
        // A new fake drive per row sets optical, label readable and label for that row only.
        CFakeDriveInfoSource drive(c.optical, c.labelReadable, QString::fromUtf8(c.label));
        const auto output = CMediaItem::BuildDefaultOutputPath(QString::fromUtf8(c.source), c.container);
        QString expected = QString::fromUtf8(c.expected);
        expected.replace(QLatin1String("<videos>"), videos);
        EXPECT_EQ(output.path, expected);
        EXPECT_EQ(output.onCdDrive, c.optical);
        // The folder part always ends with a slash, so a file name can be appended directly.
        EXPECT_TRUE(output.folder.endsWith(QLatin1Char('/')));
    }
}

TEST(MediaItemOutputPath, WithoutVideoFolderTheSourceFolderStays)
{
    QTemporaryDir root;
    CFakeFolders folders(root.path());
    folders.m_missing << StandardFolder::Videos;
    CFakeDriveInfoSource drive(true, true, QStringLiteral("HOLIDAY"));
    const auto output = CMediaItem::BuildDefaultOutputPath(QStringLiteral("/media/dvd/VIDEO_TS/VIDEO_TS.IFO"), 112);
    // With no Videos folder the label is not used: the source's own folder and name are kept, with
    // _New added.
    EXPECT_EQ(output.path, QStringLiteral("/media/dvd/VIDEO_TS/VIDEO_TS_New.IFO"));
}

// ---------------------------------------------------------------- progress

class CRecordingListener final : public IProgressCallback {
public:
    // Records every percentage and, once m_cancelAt is reached, writes -1 into the cancel flag; an
    // m_cancelAt of -1 never cancels.
    void OnProgress(int percent, short* cancel) override
    {
        m_percents.push_back(percent);
        if (m_cancelAt >= 0 && percent >= m_cancelAt)
            *cancel = -1;
    }
    std::vector<int> m_percents;
    int m_cancelAt = -1;
};

TEST(MediaItemProgress, ListenerSeesOpeningAndCanCancelIt)
{
    const QString path = ClipOrFail("clip.mp4");
    CRecordingListener listener;
    {
        // The first item lives in its own block so it is destroyed before the cancelling run
        // starts.
        CMediaItem item(nullptr);
        item.AddProgressListener(&listener);
        ASSERT_EQ(item.Open(false, path), 0);
        ASSERT_FALSE(listener.m_percents.empty());
        EXPECT_EQ(listener.m_percents.front(), 0);
        EXPECT_EQ(listener.m_percents.back(), 100);
    }
    CRecordingListener canceller;
    // Cancelling at 0 stops the opening at its first report.
    canceller.m_cancelAt = 0;
    QTemporaryDir logDir;
    CLogFile log(logDir.filePath(QStringLiteral("test.log")));
    // The app log goes to a temporary file and is detached and closed before the test reads the
    // cancel message back.
    SetAppLog(&log);
    CMediaItem item(nullptr);
    item.AddProgressListener(&canceller);
    const int result = item.Open(false, path);
    SetAppLog(nullptr);
    log.Close();
    // A cancelled Open returns E_ABORT and leaves the item closed.
    EXPECT_EQ(result, E_ABORT);
    EXPECT_FALSE(item.IsOpened());
    QFile file(log.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("cancelled"));
}

TEST(ProgressEventSink, AnswersOnlyTheProgressEvent)
{
    struct Owner final : IProgressListenerOwner {
        // The sink asks its owner for the listener at each event, so setting owner.listener later
        // changes the outcome of the next call.
        IProgressCallback* FirstProgressListener() const override { return listener; }
        IProgressCallback* listener = nullptr;
    } owner;
    CRecordingListener listener;
    listener.m_cancelAt = 50;
    auto sink = std::make_shared<CProgressEventSink>(&owner);

    CProgressEventArgs args;
    // Event id 2 is not handled; id 1, the progress event, is.
    EXPECT_EQ(sink->Invoke(2, args), E_NOTIMPL);

    // No listener: the cancel value goes back as it came.
    std::int16_t cancel = 7;
    args.percent = 60;
    args.cancelRef = &cancel;
    EXPECT_EQ(sink->Invoke(1, args), S_OK);
    EXPECT_EQ(cancel, 7);

    owner.listener = &listener;
    cancel = 0;
    EXPECT_EQ(sink->Invoke(1, args), S_OK);
    // The listener cancels from 50, so percent 60 sets the flag to -1 through cancelRef, and the
    // percentage is recorded once.
    EXPECT_EQ(cancel, -1);
    EXPECT_EQ(listener.m_percents, std::vector<int>{60});

    // By value: answered, nothing written back.
    CProgressEventArgs byValue;
    byValue.percent = 70;
    EXPECT_EQ(sink->Invoke(1, byValue), S_OK);
    EXPECT_EQ(byValue.cancel, 0);
}

TEST(ProgressEventSink, AdviseAndUnadviseFollowTheCookie)
{
    auto sink = std::make_shared<CProgressEventSink>(nullptr);
    // A null object is refused by both calls with 0.
    EXPECT_EQ(sink->Unadvise(nullptr), 0);
    EXPECT_EQ(sink->Advise(nullptr), 0);
    // An object without events: advised "successfully", cookie stays 0.
    auto plain = std::make_shared<CFakeDvdFile>();
    // Advising an object without events reports 1 but takes no cookie, and unadvising it then
    // reports 0.
    EXPECT_EQ(sink->Advise(plain), 1);
    EXPECT_EQ(sink->Cookie(), 0u);
    EXPECT_EQ(sink->Unadvise(plain), 0);

    CMediaItem item(nullptr);
    std::shared_ptr<IComponent> file = item.MediaFile();
    // The item's media file does offer events: advising takes a nonzero cookie, unadvising reports
    // 1, and the cookie value stays afterwards.
    EXPECT_EQ(sink->Advise(file), 1);
    EXPECT_NE(sink->Cookie(), 0u);
    EXPECT_EQ(sink->Unadvise(file), 1);
    EXPECT_NE(sink->Cookie(), 0u); // kept
}

} // namespace
