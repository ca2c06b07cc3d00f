// The codecs a media file in write mode lists for the containers whose codec
// choice is the machine's own.
#include "engine/CodecMap.h"
#include "engine/ConversionInterfaces.h"
#include "engine/ProfileInterfaces.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList VideoNames(IMediaFile& file)
{
    QStringList names;
    for (int i = 0; i < file.GetVideoCodecCount(); ++i)
        names << file.GetVideoCodecFormat(i, 0)->GetCodecName();
    return names;
}

QStringList AudioNames(IMediaFile& file)
{
    QStringList names;
    for (int i = 0; i < file.GetAudioCodecCount(); ++i)
        names << file.GetAudioCodecFormat(i, 0)->GetCodecName();
    return names;
}

TEST(ContainerCodecs, WindowsMediaListsTheMachinesEncodersUncompressedFirst)
{
    auto file = CreateMediaWriter();
    ASSERT_EQ(file->SetContainerType(kContainerAsf), S_OK);
    EXPECT_EQ(VideoNames(*file), QStringList({"Uncompressed", "Windows Media Video 7", "Windows Media Video 8",
                                              "Microsoft MPEG-4 Video Codec V3"}));
    EXPECT_EQ(AudioNames(*file), QStringList({"PCM", "Windows Media Audio 1", "Windows Media Audio 2"}));

    // The editor tells the video codecs apart by FourCC, the audio codecs by format id.
    EXPECT_EQ(file->GetVideoCodecFormat(0, 0)->GetFourCC(), 0u);
    EXPECT_EQ(file->GetVideoCodecFormat(2, 0)->GetFourCC(), MakeFourCC('W', 'M', 'V', '2'));
    EXPECT_EQ(file->GetAudioCodecFormat(2, 0)->GetFormatId(), 0x161);
    EXPECT_FALSE(file->GetVideoCodecFormat(0, 1)) << "a video codec has one format";
    EXPECT_FALSE(file->GetVideoCodecFormat(9, 0));
    EXPECT_FALSE(file->GetAudioCodecFormat(1, 99));

    // The first format of the first audio codec is PCM 8000 Hz mono; WMA
    // offers 128 kbit/s 44100 Hz stereo among its later formats.
    const auto pcm = file->GetAudioCodecFormat(0, 0);
    EXPECT_EQ(pcm->GetSampleRate(), 8000);
    EXPECT_EQ(pcm->GetChannels(), 1);
    bool wma128 = false;
    for (int k = 1; k < file->GetAudioFormatCount(2); ++k) {
        const auto format = file->GetAudioCodecFormat(2, k);
        wma128 = wma128
            || (format->GetBitrate() == 128000 && format->GetSampleRate() == 44100 && format->GetChannels() == 2);
        EXPECT_FALSE(format->GetFormatDescription().isEmpty());
    }
    EXPECT_TRUE(wma128);

    // Each getter hands out an object of the caller's own.
    EXPECT_NE(file->GetVideoCodecFormat(1, 0), file->GetVideoCodecFormat(1, 0));
}

TEST(ContainerCodecs, RealMediaListsRealVideoOneAndTwoAndTheRealAudioCoder)
{
    auto file = CreateMediaWriter();
    ASSERT_EQ(file->SetContainerType(kContainerRealMedia), S_OK);
    ASSERT_EQ(file->GetVideoCodecCount(), 2);
    EXPECT_EQ(file->GetVideoCodecFormat(0, 0)->GetCodecId(), 6);
    EXPECT_EQ(file->GetVideoCodecFormat(1, 0)->GetCodecId(), 7);
    EXPECT_NE(std::dynamic_pointer_cast<IRealVideoSettings>(file->GetVideoCodecFormat(1, 0)), nullptr);
    ASSERT_EQ(file->GetAudioCodecCount(), 1);
    ASSERT_EQ(file->GetAudioFormatCount(0), 1);
    const auto flavor = file->GetAudioCodecFormat(0, 0);
    EXPECT_EQ(flavor->GetCodecId(), 86039) << "the catalogue's RealAudio";
    EXPECT_EQ(flavor->GetFormatDescription(), QStringLiteral("8 kbps, 8000 Hz, Mono"));
    EXPECT_NE(std::dynamic_pointer_cast<IRealAudioSettings>(flavor), nullptr);
}

TEST(ContainerCodecs, OtherContainersListNothing)
{
    auto writer = CreateMediaWriter();
    ASSERT_EQ(writer->SetContainerType(kContainerPsp), S_OK);
    EXPECT_EQ(writer->GetVideoCodecCount(), 0);
    EXPECT_EQ(writer->GetAudioCodecCount(), 0);
}

} // namespace
