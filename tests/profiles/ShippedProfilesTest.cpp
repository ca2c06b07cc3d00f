/*
 * Checks every profile in the shipped PSP profile file against what the test treats as playable on
 * a PSP. It loads the file through the profile collection component, then checks each profile's
 * single video and single audio stream: frame size, frame rate, bitrate and a codec the PSP format
 * offers. H.264 streams must stay within level and reference-frame limits, use no 8x8 transform
 * and no B-frame references, and use target-bitrate rate control. Every other video stream must be
 * XviD without quarter-pel, global motion or B-VOPs.
 */
#include "engine/ProfileComponents.h"
#include "profiles/Catalogue.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The build copies shipped data beside the binaries, as an installation does.
QString ShippedPspFile()
{
    // The path is relative to the test binary's folder, so the test finds the file only where the
    // build has copied the shipped data.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/pallendo/Profiles/PSP_MP4Profile.xml");
}

} // namespace

TEST(ShippedProfiles, EveryPspProfileIsOneAPspPlays)
{
    const QString path = ShippedPspFile();
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    auto collection = CreateProfileCollectionComponent();
    QString error;
    // Any message the loader leaves in error is printed beside a failed load.
    ASSERT_EQ(collection->Load(path, &error), S_OK) << error.toStdString();
    ASSERT_GT(collection->GetCount(), 0);

    for (int i = 0; i < collection->GetCount(); ++i) {
        const auto profile = collection->Get(i);
        // Names the profile in every failure message below, so a failure points to the profile
        // that caused it.
        SCOPED_TRACE(profile->GetName().toStdString());
        EXPECT_FALSE(profile->GetName().isEmpty());
        EXPECT_FALSE(profile->GetGroup().isEmpty());
        // These are ASSERTs because the reads below take stream 0. A profile with the wrong stream
        // count ends the whole test, not just this iteration.
        ASSERT_EQ(profile->GetVideoStreamCount(), 1);
        ASSERT_EQ(profile->GetAudioStreamCount(), 1);

        const auto video = profile->GetVideoStream(0);
        const int width = video->GetWidth();
        const int height = video->GetHeight();
        // Exactly three frame sizes are accepted; the failure message prints the actual size, such
        // as "640x480".
        EXPECT_TRUE((width == 480 && height == 272) || (width == 368 && height == 208)
                    || (width == 320 && height == 240))
            << width << "x" << height;
        EXPECT_GT(video->GetFrameRate(), 0.0);
        EXPECT_LE(video->GetFrameRate(), 30.0);
        EXPECT_GT(video->GetBitrate(), 0);
        // A result of 0 means the codec id and FourCC pair is not among the PSP format's video
        // codecs.
        EXPECT_NE(FindVideoCodecInFormat(kFormatPsp, video->GetCodecId(), video->GetFourCC()), 0)
            << "a codec the PSP format offers";

        // The video stream is either H.264 or, through the ASSERT in the else branch, XviD. Any
        // other encoder fails the test.
        if (const auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(video)) {
            EXPECT_LE(h264->GetLevel(), 30);
            EXPECT_GE(h264->GetLevel(), 10);
            EXPECT_LE(h264->GetMaxRefFrames(), 2);
            EXPECT_FALSE(h264->GetTransform8x8()) << "8x8 transform is High profile";
            EXPECT_FALSE(h264->GetBFrameReferences());
            EXPECT_EQ(h264->GetRateMode(), 2);
            int maximum = 0;
            // QueryEncoderRateMode returns the rate mode and fills in the maximum bitrate for
            // these settings. The stream's own bitrate must not exceed it.
            EXPECT_EQ(QueryEncoderRateMode(h264.get(), &maximum, nullptr), kRateTargetBitrate);
            EXPECT_LE(video->GetBitrate(), maximum);
        } else {
            const auto xvid = std::dynamic_pointer_cast<IXviDEncoderSettings>(video);
            ASSERT_TRUE(xvid);
            EXPECT_FALSE(xvid->GetQuarterPel());
            EXPECT_FALSE(xvid->GetGlobalMotion());
            EXPECT_FALSE(xvid->GetUseBVops());
            EXPECT_TRUE(IsBitrateUsed(xvid.get()));
            int maximum = 0;
            EXPECT_EQ(QueryEncoderRateMode(xvid.get(), &maximum, nullptr), kRateTargetBitrate);
            EXPECT_LE(video->GetBitrate(), maximum);
        }

        const auto audio = profile->GetAudioStream(0);
        EXPECT_EQ(audio->GetCodecId(), 86018);
        EXPECT_EQ(audio->GetSampleRate(), 48000);
        EXPECT_EQ(audio->GetChannels(), 2);
        EXPECT_GT(audio->GetBitrate(), 0);
    }
}
