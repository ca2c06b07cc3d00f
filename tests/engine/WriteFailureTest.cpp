// A write that cannot start says why, in words the user can act on.
#include "engine/CodecMap.h"
#include "engine/ConversionInterfaces.h"
#include "engine/ProfileComponents.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// streams adds the case's streams to a fresh profile, and reason only needs to appear somewhere in
// the writer's error text.
struct WriteFailureCase {
    const char* what;
    std::int32_t container;
    std::function<void(IProfile&)> streams;
    const char* reason; // a part of the text
};

TEST(WriteFailure, TheWriterTellsWhyItCannotBegin)
{
    // The three cases fail at different stages: the encoder refusing an option, no encoder for the
    // codec, and an empty profile.
    const WriteFailureCase cases[] = {
        {"a rate the encoder refuses, in FFmpeg's own words", kContainerAsf,
         [](IProfile& profile) {
             auto wma = CreateAudioFormatComponent(AudioFormatClass::Audio);
             wma->SetCodecId(86025);
             wma->SetBitrate(16000);
             wma->SetSampleRate(44100);
             wma->SetChannels(2);
             profile.AddStream(wma);
         },
         "open audio encoder: bitrate too low: got 16000, need 24000 or higher"},
        {"a codec this machine cannot write", kContainerRealMedia,
         [](IProfile& profile) {
             auto video = CreateVideoFormatComponent(VideoFormatClass::RealVideo);
             video->SetCodecId(72);
             profile.AddStream(video);
         },
         "no encoder for the video codec RealVideo (72)"},
        {"a profile without streams", kContainerPsp, [](IProfile&) {}, "the profile has no stream to write"},
    };
    // All writes aim at a path inside a fresh temporary folder.
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new profile and writer for each case, so no stream or error text carries over between
        // cases.
        auto profile = CreateProfileComponent();
        c.streams(*profile);
        auto writer = CreateMediaWriter();
        ASSERT_EQ(writer->SetContainerType(c.container), S_OK);
        ASSERT_EQ(writer->SetProfile(profile), S_OK);
        // Only failure is required; the text below carries the reason.
        EXPECT_TRUE(FAILED(writer->BeginWrite(dir.filePath(QStringLiteral("out")))));
        // On a mismatch the whole error text is printed, so the difference can be seen.
        EXPECT_TRUE(writer->GetErrorText().contains(QLatin1String(c.reason))) << writer->GetErrorText().toStdString();
    }
}

} // namespace
