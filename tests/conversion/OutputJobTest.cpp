/*
 * Checks how COutputJob turns a device profile and its source items into the settings of one
 * conversion: picture size and rate taken from the source where the profile leaves them at 0,
 * channel layout kept or reduced, the marker list built from edited times, the length each joined
 * source keeps after cuts, and refusal of a source without picture. Sources are CMediaItem objects
 * filled only with track records and never opened, and each profile sits in a PSP profile manager
 * over fake folders.
 */
#include "ConversionTestSupport.h"

#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "engine/ProfileComponents.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"
#include "support/Fakes.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The PSP device with one profile of the test's own as its current profile.
struct PspManager {
    // Declared first, so the temporary root exists before the fake folders and manager are built
    // and outlives both, members being destroyed in reverse order.
    QTemporaryDir dir;
    CFakeFolders folders{dir.path()};
    std::unique_ptr<CProfileManager> manager;

    explicit PspManager(const std::shared_ptr<IProfile>& profile)
    {
        ProfileManagerSetup setup;
        // Shipped profiles are read from a share folder beside the test binary.
        setup.shippedFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/pallendo/Profiles/");
        manager = std::make_unique<CProfileManager>(setup);
        manager->SetDevice(kDevicePsp);
        manager->SetFormatIndex(0);
        // The test's profile is placed at slot 0 and made current; the test later reads it back
        // through GetProfile(-1).
        manager->SetProfile(profile, 0);
        manager->SetProfileIndex(0);
    }
};

// Width, height or rate 0 leave the value to the source, as the checks below show; the aspect is
// left at 0 too.
std::shared_ptr<IProfile> ProfileOf(int width, int height, double rate, int audioCodec = 86018, int channels = 2,
                                    int sampleRate = 48000)
{
    auto profile = CreateProfileComponent();
    auto video = CreateVideoFormatComponent(VideoFormatClass::H264);
    video->SetWidth(width);
    video->SetHeight(height);
    video->SetFrameRate(rate);
    video->SetAspectX(0);
    video->SetAspectY(0);
    auto audio = CreateAudioFormatComponent(AudioFormatClass::Audio);
    audio->SetCodecId(audioCodec);
    audio->SetChannels(channels);
    audio->SetSampleRate(sampleRate);
    profile->AddStream(video);
    profile->AddStream(audio);
    return profile;
}

// A source known only by its track records.
std::unique_ptr<CMediaItem> SourceOf(int width, int height, int aspectX, int aspectY, double rate, int channels = 2,
                                     std::uint32_t mask = 0, int sampleRate = 44100)
{
    // The item is never opened; its records go straight into the track lists, and the caller keeps
    // it alive while a job points at it.
    auto item = std::make_unique<CMediaItem>(nullptr);
    auto video = std::make_unique<CVideoTrackInfo>();
    video->m_width = width;
    video->m_height = height;
    video->m_aspectX = aspectX;
    video->m_aspectY = aspectY;
    video->m_frameRate = rate;
    item->VideoTracks().push_back(std::move(video));
    auto audio = std::make_unique<CAudioTrackInfo>();
    audio->m_channels = channels;
    audio->m_channelMask = mask;
    audio->m_sampleRate = sampleRate;
    item->AudioTracks().push_back(std::move(audio));
    return item;
}

struct PictureCase {
    const char* name;
    int width, height;
    double rate;
    bool source;
    int expectWidth, expectHeight;
    double expectRate;
};

TEST(OutputJob, ResolvesPictureSizeAndRateFromTheSource)
{
    // Expected sizes follow height = width * aspectY / aspectX rounded down to a multiple of 16:
    // 480 * 3 / 4 = 360 gives 352, 720 * 3 / 4 = 540 gives 528, and a 240 height gives 240 * 4 / 3
    // = 320 wide; without a source 320 x 240 at 30 fps is used, and a rate of 0 takes the source's
    // 25.
    const PictureCase cases[] = {
        {"no source", 0, 0, 0.0, false, 320, 240, 30.0},
        {"4:3 PAL into 480 wide", 480, 0, 0.0, true, 480, 352, 25.0},
        {"both from the source", 0, 0, 0.0, true, 720, 528, 25.0},
        {"width from the height", 0, 240, 29.97, true, 320, 240, 29.97},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PspManager psp(ProfileOf(c.width, c.height, c.rate));
        auto source = SourceOf(720, 576, 4, 3, 25.0);
        COutputJob job(psp.manager.get());
        if (c.source)
            job.Sources().push_back(source.get());
        const auto resolved = job.ResolveProfile(false);
        ASSERT_TRUE(resolved);
        const auto video = resolved->GetVideoStream(0);
        EXPECT_EQ(video->GetWidth(), c.expectWidth);
        EXPECT_EQ(video->GetHeight(), c.expectHeight);
        EXPECT_DOUBLE_EQ(video->GetFrameRate(), c.expectRate);
        // The user's profile keeps its "as the source" values.
        EXPECT_EQ(psp.manager->GetProfile(-1)->GetVideoStream(0)->GetWidth(), c.width);
    }
}

TEST(OutputJob, AnUnknownSourceAspectTakesThePictureShape)
{
    PspManager psp(ProfileOf(320, 0, 0.0));
    auto source = SourceOf(640, 360, 0, 0, 25.0);
    COutputJob job(psp.manager.get());
    job.Sources().push_back(source.get());
    EXPECT_EQ(job.ResolveProfile(false)->GetVideoStream(0)->GetHeight(), 176); // 180 cut to 16
}

TEST(OutputJob, ManyChannelsStayOnlyForAc3OutsideThePreview)
{
    struct Case {
        const char* name;
        bool preview;
        bool second;
        int secondRate;
        int channels;
        std::uint32_t mask;
    };
    // Profile channels and rate are 0, so they come from the 6-channel, 44100 Hz first source; the
    // preview and a join of differing sample rates drop to stereo with mask 0, and the rate stays
    // the first source's 44100. Block align is channels times 2, as 6 * 2 = 12.
    const Case cases[] = {
        {"5.1 AC-3", false, false, 0, 6, 0x3f},
        {"the preview", true, false, 0, 2, 0},
        {"joined with another rate", false, true, 48000, 2, 0},
        {"joined alike", false, true, 44100, 6, 0x3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PspManager psp(ProfileOf(480, 272, 0.0, 86020, 0, 0));
        auto first = SourceOf(720, 576, 4, 3, 25.0, 6, 0x3f, 44100);
        auto second = SourceOf(720, 576, 4, 3, 25.0, 6, 0x3f, c.secondRate);
        COutputJob job(psp.manager.get());
        job.Sources().push_back(first.get());
        if (c.second)
            job.Sources().push_back(second.get());
        const auto audio = job.ResolveProfile(c.preview)->GetAudioStream(0);
        EXPECT_EQ(audio->GetChannels(), c.channels);
        EXPECT_EQ(audio->GetChannelMask(), c.mask);
        EXPECT_EQ(audio->GetSampleRate(), 44100);
        EXPECT_EQ(audio->GetBlockAlign(), c.channels * 2);
    }
}

TEST(OutputJob, MarkerListHoldsTheEditedTimesEnabled)
{
    COutputJob job(nullptr);
    job.EditedMarkers() = {1000.0, 2500.0};
    // Each edited time becomes one enabled item starting there; end starts at -1 so the check
    // shows GetItem writes 0 into it.
    const auto list = Query<ITimeRangeList>(job.CreateMarkerList());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetEnabled(), -1);
    ASSERT_EQ(list->GetCount(), 2);
    double start = 0.0;
    double end = -1.0;
    ASSERT_EQ(list->GetItem(list->GetId(1), start, end), S_OK);
    EXPECT_DOUBLE_EQ(start, 2500.0);
    EXPECT_DOUBLE_EQ(end, 0.0);
    EXPECT_EQ(list->GetItemEnabled(list->GetId(0)), -1);
}

// What the cuts leave of each source of a joined job, on the timeline where
// the sources of 4 s and 6 s lie one after the other.
TEST(OutputJob, EachSourceKeepsWhatTheCutsLeaveOfIt)
{
    struct KeptCase {
        const char* what;
        std::vector<COutputJob::TimeRange> cuts;
        double first, second;
    };
    // The first source covers 0 to 4000 ms, the second 4000 to 10000: a 3000 to 5000 cut takes
    // 1000 from each; overlapping cuts merge to 1000 to 2500, 1500 off the first; 9000 to 20000
    // takes only the second's last 1000.
    const KeptCase cases[] = {
        {"no cuts", {}, 4000.0, 6000.0},
        {"a cut across both", {{3000.0, 5000.0}}, 3000.0, 5000.0},
        {"overlapping cuts count once", {{1000.0, 2000.0}, {1500.0, 2500.0}}, 2500.0, 6000.0},
        {"a cut past the end", {{9000.0, 20000.0}}, 4000.0, 5000.0},
        {"everything", {{0.0, 10000.0}}, 0.0, 0.0},
    };
    auto first = SourceOf(320, 240, 4, 3, 25.0);
    auto second = SourceOf(320, 240, 4, 3, 25.0);
    first->VideoTracks()[0]->m_duration = 4000.0;
    second->VideoTracks()[0]->m_duration = 6000.0;
    COutputJob job(nullptr);
    job.Sources() = {first.get(), second.get()};
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.what);
        job.CutRegions() = c.cuts;
        EXPECT_EQ(job.KeptLengths(), (std::vector<double>{c.first, c.second}));
    }
}

TEST(OutputJob, ASourceWithoutPictureCannotBeBuilt)
{
    COutputJob job(nullptr);
    CMediaItem audioOnly(nullptr);
    job.Sources().push_back(&audioOnly);
    // An item with no video track makes BuildOutput return E_INVALIDARG.
    EXPECT_EQ(job.BuildOutput(false, ShippedPspProfile(0), 122), E_INVALIDARG);
}

} // namespace
