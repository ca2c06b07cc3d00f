/*
 * Converts one test clip to several audio-only file types and checks each written file by probing
 * and decoding it. Export builds a media item, an output job and a conversion runner. The job's
 * task is then converted, with a callback that names the output and collects error codes.
 * AudioProfile turns one row of kAudioOutputs into the single-stream profile the job is rebuilt
 * with. ProbeAudio then measures the file against the row and against the source's own decoded
 * length.
 */
#include "AudioProbe.h"

#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "engine/CodecMap.h"
#include "profiles/Catalogue.h"
#include "engine/ProfileComponents.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Hands out one name and records errors.
class CNamingCallback : public IConversionCallback {
public:
    // Every request gets the same m_name, so all output the runner asks to name goes to that one
    // path; the second argument is ignored.
    int GetOutputFileName(QString* name, std::int16_t*) override
    {
        *name = m_name;
        return 0;
    }
    // Only the error code is kept; the test takes an empty list as a conversion without errors.
    int OnError(int code, int, std::int16_t*) override
    {
        m_errors << code;
        return 0;
    }
    QString m_name;
    QList<int> m_errors;
};

struct AudioOutputCase {
    const char* file;
    // Passed to COutputJob::Rebuild as the output container; it must agree with formatName and
    // codec below.
    std::int32_t container;
    int codecRow; // of AudioCodecTable
    int sampleRate;
    int channels;
    int bitrate;
    // The demuxer name ProbeAudio reads back from libavformat; the MP4 family reports the whole
    // comma-separated list, as in the m4a row.
    const char* formatName;
    const char* codec;
};

const AudioOutputCase kAudioOutputs[] = {
    {"song.wav", kContainerWav, 1, 22050, 2, 22050 * 2 * 2, "wav", "pcm_s16le"},
    {"song.mp3", kContainerMp3, 2, 44100, 2, 192000, "mp3", "mp3"},
    {"song.m4a", kContainerM4v, 3, 48000, 2, 128000, "mov,mp4,m4a,3gp,3g2,mj2", "aac"},
    {"song.aac", kContainerAacStream, 3, 44100, 1, 96000, "aac", "aac"},
    {"song.ogg", kContainerOggVorbis, 13, 32000, 2, 112000, "ogg", "vorbis"},
    {"song.amr", kContainerAmr, 9, 8000, 1, 7400, "amr", "amr_nb"},
};

// Builds a profile holding one audio stream set to the row's bitrate, sample rate and channels. It
// returns nullptr when either component cannot be created.
std::shared_ptr<IProfile> AudioProfile(const AudioOutputCase& c)
{
    std::shared_ptr<IAudioFormat> audio = CreateAudioFormat(c.codecRow);
    std::shared_ptr<IProfile> profile = CreateProfileComponent();
    if (!audio || !profile)
        return nullptr;
    // The stream is configured before it is added to the profile.
    audio->SetBitrate(c.bitrate);
    audio->SetSampleRate(c.sampleRate);
    audio->SetChannels(c.channels);
    profile->AddStream(audio);
    return profile;
}

// Writes the sound of a clip (less the cut regions) through the runner.
QList<int> Export(const QString& source, const AudioOutputCase& c, const QString& output,
                  std::vector<COutputJob::TimeRange> cuts = {})
{
    // The item lives on this stack frame and the job stores only its address, so item, job and
    // runner must stay in this order and scope until Convert returns.
    CMediaItem item(nullptr);
    EXPECT_EQ(item.Open(false, source), 0) << source.toStdString();
    COutputJob job(nullptr);
    job.Sources().push_back(&item);
    // Cut regions are start and end times in milliseconds; the cut test passes {500, 1200} and
    // expects 0.7 s less sound.
    job.CutRegions() = std::move(cuts);
    // EXPECT rather than ASSERT, so a failed open or rebuild still goes on to Convert and the
    // caller sees any reported errors.
    EXPECT_EQ(job.Rebuild(false, true, true, AudioProfile(c), c.container), S_OK);
    CNamingCallback callback;
    callback.m_name = output;
    CConversionRunner runner;
    runner.SetCallback(&callback);
    EXPECT_EQ(runner.Convert(job.Task()), S_OK);
    // Returns the codes OnError received; the file itself is checked by the caller.
    return callback.m_errors;
}

TEST(AudioOutput, EachAudioFileTypeHoldsTheSoundAtItsSettings)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi"));
    ASSERT_FALSE(clip.isEmpty());
    // The source's own sound, as a decoder plays it.
    const double seconds = ProbeAudio(clip).seconds;
    // The source must hold close to two seconds of sound, so that the 0.05 s tolerance below
    // measures more than rounding.
    ASSERT_GT(seconds, 1.9);
    QTemporaryDir dir;
    for (const auto& c : kAudioOutputs) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QLatin1String(c.file));
        // Each file type goes to its own path in the temporary directory, which is removed with
        // the directory object at the end of the test.
        EXPECT_TRUE(Export(clip, c, path).isEmpty());
        const AudioProbe probe = ProbeAudio(path);
        ASSERT_TRUE(probe.opened);
        EXPECT_EQ(probe.formatName, QLatin1String(c.formatName));
        // The audio-only profile must leave no video stream in any output, even though the source
        // is an AVI clip.
        EXPECT_EQ(probe.videoStreams, 0);
        EXPECT_EQ(probe.audioStreams, 1);
        EXPECT_EQ(probe.codec, QLatin1String(c.codec));
        EXPECT_EQ(probe.sampleRate, c.sampleRate);
        EXPECT_EQ(probe.channels, c.channels);
        // Lengths come from decoded sample counts on both sides, so container padding or header
        // estimates do not count.
        EXPECT_NEAR(probe.seconds, seconds, 0.05);
    }
}

TEST(AudioOutput, CutRegionsAreLeftOutOfTheSound)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi"));
    ASSERT_FALSE(clip.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.mp3"));
    // Row 1 of kAudioOutputs is the MP3 output, cut from 500 ms to 1200 ms of the source.
    EXPECT_TRUE(Export(clip, kAudioOutputs[1], path, {{500.0, 1200.0}}).isEmpty());
    EXPECT_NEAR(ProbeAudio(path).seconds, ProbeAudio(clip).seconds - 0.7, 0.05);
}

} // namespace
