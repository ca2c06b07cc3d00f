/*
 * Checks the profile components the factory makes: which settings interfaces each video and audio
 * kind answers through As<>, the defaults they start with, refusal by a component override, deep
 * cloning, reset to defaults, the H.264 quantizer following the bitrate, the XviD indexed options,
 * the wave-format mapping, and the stream and profile lists with their index checks.
 * RefuseComponents installs its override for as long as it lives, so it must stay in scope across
 * the factory calls it is meant to affect.
 */
#include "engine/ComponentFactory.h"
#include "engine/ProfileComponents.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Makes the listed classes refuse for as long as it lives.
struct RefuseComponents {
    // The lambda holds its own copy of the set, so the caller's set may go away. For a refused
    // class it sets handled and returns null, which the factory functions below then hand back as
    // a null component. For any other class handled is false and the component is made as usual.
    explicit RefuseComponents(std::set<ComponentClass> refused)
    {
        SetComponentOverride([refused](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
            handled = refused.count(cls) > 0;
            return nullptr;
        });
    }
    // An empty function removes the override, so the tests that follow get real components again;
    // without this, the refusal would leak into them.
    ~RefuseComponents() { SetComponentOverride({}); }
};

} // namespace

TEST(ProfileComponents, EachKindAnswersItsInterfaces)
{
    // Each row says which of four settings interfaces the kind must expose and which codec id it
    // reports; the loop checks the shared defaults (600000, 320x240, 24 fps) for every row.
    struct Case {
        VideoFormatClass cls;
        bool amv, real, xvid, h264;
        int codecId;
    };
    const Case cases[] = {
        {VideoFormatClass::Video, true, false, false, false, 0},
        {VideoFormatClass::RealVideo, false, true, false, false, 0},
        {VideoFormatClass::Vfw, false, false, false, false, 0},
        {VideoFormatClass::H264, false, false, false, true, 28},
        {VideoFormatClass::XviD, false, false, true, false, 63},
    };
    for (const auto& c : cases) {
        // Tags failures with the enum's integer value so the failing row can be told apart.
        SCOPED_TRACE(static_cast<int>(c.cls));
        const auto format = CreateVideoFormatComponent(c.cls);
        // An ASSERT inside the loop ends the whole test, not just this row, because the checks
        // below would dereference null.
        ASSERT_TRUE(format);
        // As<> gives null when the component lacks the interface, so comparing with the row's flag
        // checks both presence and absence; the Vfw row expects none of the four.
        EXPECT_EQ(As<IAmvVideoSettings>(format) != nullptr, c.amv);
        EXPECT_EQ(As<IRealVideoSettings>(format) != nullptr, c.real);
        EXPECT_EQ(As<IXviDEncoderSettings>(format) != nullptr, c.xvid);
        EXPECT_EQ(As<IH264EncoderSettings>(format) != nullptr, c.h264);
        EXPECT_EQ(format->GetCodecId(), c.codecId);
        EXPECT_EQ(format->GetBitrate(), 600000);
        EXPECT_EQ(format->GetWidth(), 320);
        EXPECT_EQ(format->GetHeight(), 240);
        EXPECT_DOUBLE_EQ(format->GetFrameRate(), 24.0);
    }
    // Only RealAudio answers IRealAudioSettings; Aac does not, yet still reports its codec name.
    EXPECT_TRUE(As<IRealAudioSettings>(CreateAudioFormatComponent(AudioFormatClass::RealAudio)));
    EXPECT_FALSE(As<IRealAudioSettings>(CreateAudioFormatComponent(AudioFormatClass::Aac)));
    EXPECT_EQ(CreateAudioFormatComponent(AudioFormatClass::Aac)->GetCodecName(), QStringLiteral("AAC"));
}

TEST(ProfileComponents, RefusedClassesGiveNull)
{
    // Refusal is per class: the two listed classes give null while audio formats and profiles are
    // still made.
    RefuseComponents refuse({ComponentClass::VideoFormat, ComponentClass::ProfileCollection});
    EXPECT_FALSE(CreateVideoFormatComponent(VideoFormatClass::XviD));
    EXPECT_FALSE(CreateProfileCollectionComponent());
    EXPECT_TRUE(CreateAudioFormatComponent(AudioFormatClass::Mp3));
    EXPECT_TRUE(CreateProfileComponent());
}

TEST(ProfileComponents, CloneIsADeepCopyOfTheSameKind)
{
    // Several values are set before Clone and changed after it; if the copy shared state with the
    // original, the later changes would show through it.
    auto original = As<IXviDEncoderSettings>(CreateVideoFormatComponent(VideoFormatClass::XviD));
    original->SetWidth(480);
    original->SetProfileLevel(3);
    original->SetCartoonMode(0, true);
    // As<> on the clone must succeed, so Clone keeps the concrete kind and not just the base
    // interface.
    const auto copy = As<IXviDEncoderSettings>(original->Clone());
    ASSERT_TRUE(copy);
    original->SetWidth(720);
    original->SetProfileLevel(0);
    EXPECT_EQ(copy->GetWidth(), 480);
    EXPECT_EQ(copy->GetProfileLevel(), 3);
    EXPECT_TRUE(copy->GetCartoonMode(0));

    // The same holds for audio: flavor 7, set before Clone, survives the original's change to 1.
    auto real = CreateAudioFormatComponent(AudioFormatClass::RealAudio);
    As<IRealAudioSettings>(real)->SetFlavor(7);
    const auto realCopy = real->Clone();
    As<IRealAudioSettings>(real)->SetFlavor(1);
    ASSERT_TRUE(As<IRealAudioSettings>(realCopy));
    EXPECT_EQ(As<IRealAudioSettings>(realCopy)->GetFlavor(), 7);
}

TEST(ProfileComponents, ResetToDefaultsRestoresOptionsButKeepsThePicture)
{
    // Picture size and the stat file path are meant to survive ResetToDefaults, while the encoder
    // options go back to 600000, level 30, no 8x8 transform and at most 2 reference frames.
    auto h264 = As<IH264EncoderSettings>(CreateVideoFormatComponent(VideoFormatClass::H264));
    h264->SetWidth(480);
    h264->SetHeight(272);
    // The setter accepts a negative bitrate; after the reset it reads 600000 again.
    h264->SetBitrate(-700 * 1024);
    h264->SetLevel(51);
    h264->SetTransform8x8(true);
    h264->SetStatFile(QStringLiteral("/tmp/pass_1_0.stat"));
    h264->ResetToDefaults();
    EXPECT_EQ(h264->GetWidth(), 480);
    EXPECT_EQ(h264->GetHeight(), 272);
    EXPECT_EQ(h264->GetCodecId(), 28);
    EXPECT_EQ(h264->GetBitrate(), 600000);
    EXPECT_EQ(h264->GetLevel(), 30);
    EXPECT_FALSE(h264->GetTransform8x8());
    EXPECT_LE(h264->GetMaxRefFrames(), 2);
    EXPECT_EQ(h264->GetStatFile(), QStringLiteral("/tmp/pass_1_0.stat"));

    // XviD's reset turns bitrate mode back on and brings the quantizer back to 400.
    auto xvid = As<IXviDEncoderSettings>(CreateVideoFormatComponent(VideoFormatClass::XviD));
    xvid->SetUseBitrate(false);
    xvid->SetQuantizer(900);
    xvid->ResetToDefaults();
    EXPECT_TRUE(xvid->GetUseBitrate());
    EXPECT_EQ(xvid->GetQuantizer(), 400);
}

TEST(ProfileComponents, H264QuantizerFollowsTheBitrateInConstantQuantizerMode)
{
    auto h264 = As<IH264EncoderSettings>(CreateVideoFormatComponent(VideoFormatClass::H264));
    // No rate mode is set before this call, so the component starts in mode 2, where SetBitrate
    // leaves the quantizer at 26.
    h264->SetBitrate(30);
    EXPECT_EQ(h264->GetQuantizer(), 26) << "a bitrate is a bitrate while the rate mode is 2";
    // In mode 0 the bitrate value becomes the quantizer: 30 gives 30, but 600000 still reads 30,
    // so a value that large is not taken over.
    h264->SetRateMode(0);
    h264->SetBitrate(30);
    EXPECT_EQ(h264->GetQuantizer(), 30);
    h264->SetBitrate(600000);
    EXPECT_EQ(h264->GetQuantizer(), 30);
}

TEST(ProfileComponents, XviDIndexedOptionsHoldIndexZeroOnly)
{
    auto xvid = As<IXviDEncoderSettings>(CreateVideoFormatComponent(VideoFormatClass::XviD));
    // Only index 0 is stored: setting index 1 returns E_INVALIDARG, and reading index 1 gives
    // false.
    EXPECT_EQ(xvid->SetGrayscale(0, true), S_OK);
    EXPECT_EQ(xvid->SetGrayscale(1, false), E_INVALIDARG);
    EXPECT_TRUE(xvid->GetGrayscale(0));
    EXPECT_FALSE(xvid->GetGrayscale(1));
}

TEST(ProfileComponents, WaveFormatMapsToTheFields)
{
    auto format = CreateAudioFormatComponent(AudioFormatClass::Audio);
    WaveFormat pcm;
    pcm.formatTag = kWaveFormatPcm;
    pcm.channels = 2;
    pcm.samplesPerSec = 48000;
    pcm.blockAlign = 4;
    pcm.avgBytesPerSec = 192000;
    pcm.bitsPerSample = 16;
    // The struct is spread over the fields: formatTag becomes the format id 1, and the bitrate is
    // bytes per second times eight, 192000 * 8 = 1536000.
    format->SetWaveFormat(pcm);
    EXPECT_EQ(format->GetFormatId(), 1);
    EXPECT_EQ(format->GetChannels(), 2);
    EXPECT_EQ(format->GetSampleRate(), 48000);
    EXPECT_EQ(format->GetBlockAlign(), 4);
    EXPECT_EQ(format->GetBitrate(), 1536000);
    // GetWaveFormat rebuilds the struct from the fields, giving back the same bytes per second and
    // bits per sample.
    const WaveFormat back = format->GetWaveFormat();
    EXPECT_EQ(back.avgBytesPerSec, 192000u);
    EXPECT_EQ(back.bitsPerSample, 16);
}

TEST(Profile, HandsOutItsOwnStreamsAndChecksIndices)
{
    auto profile = CreateProfileComponent();
    const auto video = CreateVideoFormatComponent(VideoFormatClass::XviD);
    const auto audio = CreateAudioFormatComponent(AudioFormatClass::Aac);
    // AddStream files each format by its type into the video or the audio list.
    EXPECT_EQ(profile->AddStream(video), S_OK);
    EXPECT_EQ(profile->AddStream(audio), S_OK);
    // A null stream returns E_POINTER and is not counted.
    EXPECT_EQ(profile->AddStream(std::shared_ptr<IVideoFormat>()), E_POINTER);
    EXPECT_EQ(profile->GetVideoStreamCount(), 1);
    EXPECT_EQ(profile->GetAudioStreamCount(), 1);

    // An editor's change through the stream is the profile's state at once.
    profile->GetVideoStream(0)->SetWidth(480);
    EXPECT_EQ(video->GetWidth(), 480);

    // Indices outside 0..count-1 give null in both directions.
    EXPECT_FALSE(profile->GetVideoStream(1));
    EXPECT_FALSE(profile->GetAudioStream(-1));
    // SetVideoStream only replaces an existing entry: with one stream, index 1 is E_INVALIDARG, so
    // it cannot append.
    EXPECT_EQ(profile->SetVideoStream(1, video), E_INVALIDARG);
    const auto other = CreateVideoFormatComponent(VideoFormatClass::H264);
    EXPECT_EQ(profile->SetVideoStream(0, other), S_OK);
    EXPECT_EQ(profile->GetVideoStream(0), other);

    // Empties both lists at once.
    profile->RemoveAllStreams();
    EXPECT_EQ(profile->GetVideoStreamCount(), 0);
    EXPECT_EQ(profile->GetAudioStreamCount(), 0);
}

TEST(ProfileCollection, KeepsOrderAndChecksIndices)
{
    auto collection = CreateProfileCollectionComponent();
    auto a = CreateProfileComponent();
    auto b = CreateProfileComponent();
    auto c = CreateProfileComponent();
    // Inserting at index 0 into an empty collection is allowed, so an index equal to the count is
    // accepted. Add appends, and Insert(1, b) goes between, giving a, b, c.
    EXPECT_EQ(collection->Insert(0, a), S_OK);
    EXPECT_EQ(collection->Add(c), S_OK);
    EXPECT_EQ(collection->Insert(1, b), S_OK);
    // With three profiles, index 4 is past the count and is rejected.
    EXPECT_EQ(collection->Insert(4, b), E_INVALIDARG);
    EXPECT_EQ(collection->Add(nullptr), E_POINTER);
    ASSERT_EQ(collection->GetCount(), 3);
    EXPECT_EQ(collection->Get(0), a);
    EXPECT_EQ(collection->Get(1), b);
    EXPECT_EQ(collection->Get(2), c);
    EXPECT_FALSE(collection->Get(3));
    // Set replaces in place, and the same profile may then stand at two indices; index 3, equal to
    // the count, is rejected.
    EXPECT_EQ(collection->Set(2, a), S_OK);
    EXPECT_EQ(collection->Get(2), a);
    EXPECT_EQ(collection->Set(3, a), E_INVALIDARG);
    collection->Clear();
    EXPECT_EQ(collection->GetCount(), 0);
}
