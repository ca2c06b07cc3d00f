/*
 * Checks the conversion runner's set-up arithmetic and rules without converting any file. It
 * covers the video bitrate drawn from a target size, the size estimate of a two-pass split, and
 * the markers taken as split points. It also covers the pass count and rate mode read from encoder
 * settings, and how each segment's set-up rewrites the encoder's pass mode, statistics file and
 * PCM format. The set-up cases call SetupOutputStreams on one runner several times, so each call
 * sees what the call before it changed. CFakeClock fixes the time that statistics ids are drawn
 * from.
 */
#include "ConversionTestSupport.h"
#include "FakeConversionEngine.h"

#include "conversion/ConversionRunner.h"
#include "engine/ProfileComponents.h"
#include "engine/TimeRangeList.h"
#include "support/Fakes.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// One row of the target-size table: the arguments of TargetBitrate in order, then the bitrate it
// must return.
struct BitrateCase {
    int targetKb;
    double duration;
    double frameRate;
    int streams;
    int audio;
    int expected;
};

TEST(ConversionRules, TargetSizeGivesTheVideoBitrate)
{
    // The second row shows a floor of 64000 when the size cannot hold the sound. The third shows a
    // cap of 10000000. With a zero length, the last argument, 555, comes back unchanged.
    const BitrateCase cases[] = {
        {10240, 100000.0, 25.0, 2, 128000, 687234},
        {100, 100000.0, 25.0, 2, 128000, 64000},          // too small for the sound
        {4000000, 10000.0, 25.0, 2, 128000, 10000000},    // capped
        {10240, 0.0, 25.0, 2, 128000, 555},               // no length: the format's own
    };
    for (const BitrateCase& c : cases) {
        SCOPED_TRACE(c.targetKb);
        EXPECT_EQ(CConversionRunner::TargetBitrate(c.targetKb, c.duration, c.frameRate, c.streams, c.audio, 555),
                  c.expected);
    }
}

TEST(ConversionRules, SizeEstimateOfATwoPassSplit)
{
    // 82208.26 is 10485760 × 7840 / (2 × 25 × 0.024 + 1000000), the same form the estimate test at
    // the end checks. A size of 1024 comes out as 1000.0 instead.
    EXPECT_NEAR(CRunnerUnderTest::SizeEstimate(10485760, 2, 25.0, 1000000), 82208.26, 0.01);
    EXPECT_DOUBLE_EQ(CRunnerUnderTest::SizeEstimate(1024, 2, 25.0, 1000000), 1000.0);
    EXPECT_DOUBLE_EQ(CRunnerUnderTest::SizeEstimate(1024, 0, 0.0, 0), 0.0); // nothing to divide by
}

TEST(ConversionRules, SplitPointsAreTheEnabledMarkersInsideTheTask)
{
    auto list = std::make_shared<CTimeRangeList>();
    list->SetEnabled(-1);
    // The times are out of order; 0 and 10000 lie at the task's ends, 0.00005 and 5000.00005 sit a
    // hair from other points, and 3000 is disabled. Only 2000 and 5000 remain, sorted.
    for (double t : {5000.0, 0.0, 0.00005, 5000.00005, 2000.0, 10000.0, 3000.0}) {
        std::int32_t id = 0;
        list->Add(t, 0.0, 0, &id);
        list->SetItemEnabled(id, t == 3000.0 ? 0 : -1);
    }
    CRunnerUnderTest runner;
    runner.CollectSplitPoints(list, 10000.0);
    EXPECT_EQ(runner.SplitPoints(), (std::vector<double>{2000.0, 5000.0}));

    // A list switched off as a whole and a null list both leave no split points.
    CRunnerUnderTest disabled;
    list->SetEnabled(0);
    disabled.CollectSplitPoints(list, 10000.0);
    disabled.CollectSplitPoints(nullptr, 10000.0);
    EXPECT_TRUE(disabled.SplitPoints().empty());
}

TEST(ConversionRules, PassCountAndRateModeFollowTheEncoderSettings)
{
    auto xvid = std::dynamic_pointer_cast<IXviDEncoderSettings>(CreateVideoFormatComponent(VideoFormatClass::XviD));
    auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(CreateVideoFormatComponent(VideoFormatClass::H264));
    auto plain = CreateVideoFormatComponent(VideoFormatClass::Video);
    int target = -1;

    // XviD with a bitrate and a nonzero target size gives mode 1 and writes that size to target. A
    // zero size gives 0, and no bitrate gives 2.
    xvid->SetUseBitrate(true);
    xvid->SetTargetSize(700);
    EXPECT_EQ(CRunnerUnderTest::GetEncoderRateMode(xvid.get(), &target), 1);
    EXPECT_EQ(target, 700);
    xvid->SetTargetSize(0);
    EXPECT_EQ(CRunnerUnderTest::GetEncoderRateMode(xvid.get(), &target), 0);
    xvid->SetUseBitrate(false);
    EXPECT_EQ(CRunnerUnderTest::GetEncoderRateMode(xvid.get(), &target), 2);

    // For H.264, rate mode 0 gives 2. A negative bitrate gives 1 with its magnitude as the target,
    // a positive one gives 0, and a plain video format gives 0 with target zeroed.
    h264->SetRateMode(0);
    EXPECT_EQ(CRunnerUnderTest::GetEncoderRateMode(h264.get(), &target), 2);
    h264->SetRateMode(2);
    h264->SetBitrate(-10240);
    EXPECT_EQ(CRunnerUnderTest::GetEncoderRateMode(h264.get(), &target), 1);
    EXPECT_EQ(target, 10240);
    h264->SetBitrate(768000);
    EXPECT_EQ(CRunnerUnderTest::GetEncoderRateMode(h264.get(), &target), 0);
    EXPECT_EQ(CRunnerUnderTest::GetEncoderRateMode(plain.get(), &target), 0);
    EXPECT_EQ(target, 0);

    EXPECT_EQ(CRunnerUnderTest::GetPassCount(nullptr), 1);
    EXPECT_EQ(CRunnerUnderTest::GetPassCount(MakeFakeProfile(false).get()), 1);
    EXPECT_EQ(CRunnerUnderTest::GetPassCount(MakeFakeProfile(true).get()), 2);
}

TEST(ConversionRules, SegmentSetUpRewritesPassesStatisticsAndPcm)
{
    CFakeClock clock;
    auto profile = MakeFakeProfile(false);
    auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(profile->GetVideoStream(0));
    h264->SetPassMode(1);
    // The negative bitrate stands for a target size. -10240 over a length of 100000 becomes
    // 687234, matching the first row of the target-size table.
    h264->SetBitrate(-10240);
    CRunnerUnderTest runner;
    runner.SetupOutputStreams(*profile, 0, 0, 100000.0);
    EXPECT_EQ(h264->GetPassMode(), 2);
    EXPECT_EQ(h264->GetBitrate(), 687234);
    EXPECT_EQ(h264->GetPixelFormat(), 0x8000001Eu);
    EXPECT_EQ(h264->GetStatFile(), runner.StatisticsFileName(0));
    EXPECT_TRUE(QFileInfo(h264->GetStatFile()).fileName().startsWith(QStringLiteral("pass_%1_0").arg(runner.StatisticsId())));
    runner.SetupOutputStreams(*profile, 1, 1, 100000.0);
    EXPECT_EQ(h264->GetPassMode(), 3);
    EXPECT_TRUE(h264->GetStatFile().endsWith(QStringLiteral("_1.stat")));
    // 2 channels × 2 bytes give a block of 4, and 48000 blocks a second give 192000 bytes.
    const WaveFormat pcm = runner.PcmFormat()->GetWaveFormat();
    EXPECT_EQ(pcm.samplesPerSec, 48000u);
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.blockAlign, 4);
    EXPECT_EQ(pcm.avgBytesPerSec, 192000u);

    auto xvidProfile = CreateProfileComponent();
    auto xvid = std::dynamic_pointer_cast<IXviDEncoderSettings>(CreateVideoFormatComponent(VideoFormatClass::XviD));
    xvid->SetPassMode(1);
    xvidProfile->AddStream(std::static_pointer_cast<IVideoFormat>(xvid));
    // XviD counts passes differently: mode 1 stays 1 on the first pass and becomes 2 on the
    // second.
    runner.SetupOutputStreams(*xvidProfile, 0, 0, 1000.0);
    EXPECT_EQ(xvid->GetPassMode(), 1);
    runner.SetupOutputStreams(*xvidProfile, 1, 0, 1000.0);
    EXPECT_EQ(xvid->GetPassMode(), 2);
}

TEST(ConversionRules, AStatisticsFileAlreadyThereMakesANewId)
{
    CFakeClock clock; // two runners started in the same second draw the same id
    CRunnerUnderTest first;
    CRunnerUnderTest second;
    ASSERT_EQ(first.StatisticsId(), second.StatisticsId());
    // Putting the first runner's statistics file on disk forces the second runner's set-up to draw
    // a different id, kept within 0x7fffffff.
    QFile taken(first.StatisticsFileName(0));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    auto profile = MakeFakeProfile(true);
    second.SetupOutputStreams(*profile, 0, 0, 1000.0);
    EXPECT_NE(second.StatisticsId(), first.StatisticsId());
    EXPECT_LE(second.StatisticsId(), 0x7fffffffu);
    QFile::remove(first.StatisticsFileName(0));
}

TEST(ConversionRules, TheTwoPassSizeSplitUsesTheEstimate)
{
    auto profile = MakeFakeProfile(true); // 768 + 128 kbit/s at 25 frames/s, two streams
    CRunnerUnderTest runner;
    runner.SetSizeSplit(true, 10485760);
    runner.SetupOutputStreams(*profile, 0, 0, 100000.0);
    EXPECT_TRUE(runner.EstimateFlag());
    // 896000 is the profile's 768000 + 128000, and 2 × 25 × 0.024 adds 1.2. The estimate is
    // therefore about 91750.28.
    EXPECT_NEAR(runner.SizeEstimateMs(), 10485760.0 * 7840 / (2 * 25 * 0.024 + 896000), 0.01);
    // A one-pass profile clears the estimate flag again.
    runner.SetupOutputStreams(*MakeFakeProfile(false), 0, 0, 100000.0);
    EXPECT_FALSE(runner.EstimateFlag());
}

} // namespace
