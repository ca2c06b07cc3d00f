#include "engine/CodecMap.h"
#include "engine/EngineLog.h"
#include "engine/MediaFile.h"
#include "support/MediaFixtures.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

extern "C" {
#include <libavutil/cpu.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

QString ClipOrFail(const QString& name)
{
    const QString path = CMediaFixtures::Instance().Clip(name);
    EXPECT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    return path;
}

std::shared_ptr<CMediaFile> OpenOrFail(const QString& path)
{
    auto file = std::make_shared<CMediaFile>();
    const HRESULT hr = file->Open(path);
    EXPECT_EQ(hr, S_OK) << path.toStdString();
    return SUCCEEDED(hr) ? file : nullptr;
}

// Collects the engine's log lines while it lives.
class CLogCapture {
public:
    CLogCapture()
    {
        SetEngineLogSink([this](const QString& line) { m_lines << line; });
    }
    ~CLogCapture() { SetEngineLogSink(nullptr); }
    QStringList m_lines;
};

TEST(CodecMap, CatalogueIdsMapByTableNotByNumber)
{
    struct Case {
        std::int32_t id;
        AVCodecID codec;
        bool video;
    };
    const Case cases[] = {
        {28, AV_CODEC_ID_H264, true},     {63, AV_CODEC_ID_MPEG4, true},   {1, AV_CODEC_ID_MPEG1VIDEO, true},
        {2, AV_CODEC_ID_MPEG2VIDEO, true}, {22, AV_CODEC_ID_FLV1, true},   {111, AV_CODEC_ID_AMV, true},
        {86020, AV_CODEC_ID_AC3, false},  {86018, AV_CODEC_ID_AAC, false}, {86017, AV_CODEC_ID_MP3, false},
        {65536, AV_CODEC_ID_PCM_S16LE, false}, {69651, AV_CODEC_ID_ADPCM_IMA_AMV, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.video ? FFmpegVideoCodec(c.id) : FFmpegAudioCodec(c.id), c.codec);
        EXPECT_EQ(c.video ? VideoCodecIdFromFFmpeg(c.codec) : AudioCodecIdFromFFmpeg(c.codec), c.id);
    }
    EXPECT_EQ(FFmpegVideoCodec(196608), AV_CODEC_ID_RV40);
    EXPECT_EQ(FFmpegAudioCodec(12345), AV_CODEC_ID_NONE);
    EXPECT_EQ(FFmpegPixelFormat(kPixelFormatRgb32), AV_PIX_FMT_BGR0);
    EXPECT_EQ(FFmpegPixelFormat(kPixelFormatYuv420), AV_PIX_FMT_YUV420P);
    EXPECT_EQ(PixelFormatCode(AV_PIX_FMT_YUV420P), kPixelFormatYuv420);
    EXPECT_STREQ(MuxerForContainer(122), "psp");
    EXPECT_STREQ(MuxerForContainer(125), "mp4");
    EXPECT_EQ(ContainerFromDemuxer("mov,mp4,m4a,3gp,3g2,mj2", "3gp"), 123);
    EXPECT_EQ(ContainerFromDemuxer("mov,mp4,m4a,3gp,3g2,mj2", "MOV"), 120);
    EXPECT_EQ(ContainerFromDemuxer("png_pipe", "png"), 150);
    EXPECT_EQ(ContainerFromDemuxer("nonsense", "x"), 0);
}

// ---------------------------------------------------------------- reading

struct SeekCase {
    const char* clip;
    double ms;
};

// A seek lands on the frame shown at that time, whatever the container.
TEST(MediaReader, SeekLandsOnTheFrameShownAtThatTime)
{
    const SeekCase cases[] = {
        {"long.mp4", 3020.0}, {"long.mp4", 7999.0}, {"long.mp4", 40.0}, {"clip.mpg", 1230.0},
        {"clip.ts", 1500.0},  {"clip.avi", 1010.0}, {"clip.mkv", 520.0}, {"clip.wmv", 1260.0},
        {"clip.mov", 1900.0}, {"clip.flv", 800.0},  {"clip.swf", 1100.0}, {"clip.rm", 700.0},
        {"clip.dv", 500.0},  {"clip.3gp", 1500.0},
        // Program and transport streams seek by bytes: near the end a seek
        // lands after the last key picture and must go back for it.
        {"clip.mpg", 1965.0}, {"clip.ts", 1965.0}, {"clip.vob", 1965.0},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " at " + std::to_string(c.ms));
        auto file = OpenOrFail(ClipOrFail(QString::fromLatin1(c.clip)));
        ASSERT_TRUE(file);
        CVideoStreamFormat format;
        ASSERT_EQ(file->GetVideoFormat(format), S_OK);
        const double frameMs = 1000.0 / format.frameRate;
        ASSERT_EQ(file->Seek(c.ms), S_OK);
        std::shared_ptr<IVideoFrame> frame;
        ASSERT_EQ(file->GetCurrentFrame(frame), S_OK);
        ASSERT_TRUE(frame);
        // The frame shown at ms: it starts at or before ms and lasts past it.
        const double expected = frame->GetTime();
        EXPECT_LE(expected, c.ms + 0.001);
        EXPECT_GT(expected + frameMs, c.ms);
        // The reader goes on from that very frame.
        std::shared_ptr<IMediaSample> sample;
        ASSERT_EQ(file->ReadVideoSample(sample), S_OK);
        EXPECT_NEAR(sample->GetStart(), expected, 1.0);
        ASSERT_EQ(file->ReadVideoSample(sample), S_OK);
        EXPECT_NEAR(sample->GetStart(), expected + frameMs, 1.0);
        EXPECT_NEAR(sample->GetDuration(), frameMs, 0.01);
    }
}

TEST(MediaReader, StepsForwardAndBackFrameByFrame)
{
    auto file = OpenOrFail(ClipOrFail("long.mp4"));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Restart(2000.0), S_OK);
    std::shared_ptr<IMediaSample> sample;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(file->ReadVideoSample(sample), S_OK);
        EXPECT_NEAR(sample->GetStart(), 2000.0 + 40.0 * i, 1.0);
    }
    EXPECT_NEAR(file->GetVideoPosition(), 2200.0, 1.0);
    // One frame back from the last shown (2160) is 2120.
    ASSERT_EQ(file->Restart(sample->GetStart() - 40.0), S_OK);
    ASSERT_EQ(file->ReadVideoSample(sample), S_OK);
    EXPECT_NEAR(sample->GetStart(), 2120.0, 1.0);
    // Back over a keyframe boundary (every 2 s).
    ASSERT_EQ(file->Restart(1960.0), S_OK);
    ASSERT_EQ(file->ReadVideoSample(sample), S_OK);
    EXPECT_NEAR(sample->GetStart(), 1960.0, 1.0);
}

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The process's threads once those that ended have left its list: a thread
// just joined can stand in it a moment longer (long under a debugger).
int ThreadCountDownTo(int target)
{
    const QDeadlineTimer deadline(2000);
    int count = ThreadCount();
    while (count > target && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = ThreadCount();
    }
    return count;
}

// A file kept for its thumbnail lets its decoders (and their threads and
// pictures) go; reading later goes on exactly where it stood, picture and sound.
TEST(MediaReader, FreedDecodersOpenAgainWhereTheReadingStood)
{
    const QString path = ClipOrFail("longwide.mp4");
    auto reference = OpenOrFail(path);
    auto file = OpenOrFail(path);
    ASSERT_TRUE(reference && file);
    const int threadsBefore = ThreadCount();
    ASSERT_EQ(file->Seek(3020.0), S_OK);
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(file->GetCurrentFrame(frame), S_OK);
    const int threadsDecoding = ThreadCount();
    ASSERT_EQ(file->FreeDecoders(), S_OK);
    // On one core the decoders decode on the reader's thread: they have no threads to let go.
    if (av_cpu_count() > 1) {
        EXPECT_LT(ThreadCountDownTo(threadsDecoding - 1), threadsDecoding);
    }
    EXPECT_LE(ThreadCountDownTo(threadsBefore), threadsBefore);
    std::shared_ptr<IVideoFrame> still;
    ASSERT_EQ(file->GetCurrentFrame(still), S_OK);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->GetTime(), frame->GetTime());
    ASSERT_EQ(file->FreeDecoders(), S_OK);

    ASSERT_EQ(reference->Seek(3020.0), S_OK);
    auto nextStart = [](CMediaFile& f) {
        std::shared_ptr<IMediaSample> sample;
        EXPECT_EQ(f.ReadVideoSample(sample), S_OK);
        return sample ? sample->GetStart() : -1.0;
    };
    auto nextSound = [](CMediaFile& f) {
        std::shared_ptr<IMediaSample> sample;
        EXPECT_EQ(f.ReadAudioSample(200.0, sample), S_OK);
        return sample ? QByteArray(reinterpret_cast<const char*>(sample->GetBuffer()), sample->GetSize())
                      : QByteArray();
    };
    // The sound starts again at its time in milliseconds: within a sample.
    const int frameBytes = file->GetAudioOutputFormat().blockAlign;
    auto sameSound = [frameBytes](const QByteArray& a, const QByteArray& b) {
        const int n = int(std::min(a.size(), b.size())) - frameBytes;
        for (int shift : {0, frameBytes, -frameBytes}) {
            const int from = std::max(0, shift);
            if (n > 0 && a.mid(from, n - frameBytes) == b.mid(from - shift, n - frameBytes))
                return true;
        }
        return false;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(nextStart(*file), nextStart(*reference));
        EXPECT_TRUE(sameSound(nextSound(*file), nextSound(*reference)));
        ASSERT_EQ(file->FreeDecoders(), S_OK);
    }
}

// The pictures well before a seek's target that no other picture refers to
// are not decoded: the picture reached is still the one reading through from
// the start gives, on a picture nothing refers to and on one others do.
TEST(MediaReader, SeekingOverPicturesNothingRefersToReachesThePictureOfReadingThrough)
{
    const QString path = ClipOrFail("bframes.mp4");
    auto through = OpenOrFail(path);
    auto seeking = OpenOrFail(path);
    ASSERT_TRUE(through && seeking);
    for (double target : {2020.0, 2060.0, 4100.0, 4140.0}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(seeking->Seek(target), S_OK);
        std::shared_ptr<IVideoFrame> still;
        ASSERT_EQ(seeking->GetCurrentFrame(still), S_OK);
        ASSERT_TRUE(still);
        ASSERT_EQ(through->Restart(0.0), S_OK);
        std::shared_ptr<IVideoFrame> read;
        for (;;) {
            std::shared_ptr<IMediaSample> sample;
            ASSERT_EQ(through->ReadVideoSample(sample), S_OK);
            if (sample->GetEnd() > target + 0.001) { // the picture shown at the target
                read = sample->GetVideoFrame();
                break;
            }
        }
        ASSERT_TRUE(read);
        EXPECT_NEAR(read->GetTime(), still->GetTime(), 0.5);
        const CVideoStreamFormat format = still->GetFormat();
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane ? format.height / 2 : format.height;
            const int bytes = plane ? format.width / 2 : format.width;
            for (int y = 0; y < rows; ++y) {
                ASSERT_EQ(std::memcmp(still->GetPlane(plane) + y * still->GetStride(plane),
                                      read->GetPlane(plane) + y * read->GetStride(plane), std::size_t(bytes)),
                          0)
                    << "plane " << plane << " row " << y;
            }
        }
    }
}

// A small picture decodes on the reading thread: a thumbnail of a small clip
// starts no threads (starting them cost more than the decoding).
TEST(MediaReader, SmallPicturesDecodeWithoutThreads)
{
    auto file = OpenOrFail(ClipOrFail("long.mp4"));
    ASSERT_TRUE(file);
    const int threadsBefore = ThreadCount();
    ASSERT_EQ(file->Seek(3020.0), S_OK);
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(file->GetCurrentFrame(frame), S_OK);
    ASSERT_TRUE(frame);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// Two passes over the same source must see exactly the same samples.
TEST(MediaReader, RestartReadsTheSameSamplesAgain)
{
    auto file = OpenOrFail(ClipOrFail("clip.mp4"));
    ASSERT_TRUE(file);
    CAudioStreamFormat pcm;
    pcm.sampleRate = 22050;
    pcm.channels = 2;
    ASSERT_EQ(file->SetAudioOutputFormat(pcm), S_OK);
    auto readAll = [&] {
        std::vector<double> times;
        std::size_t audioBytes = 0;
        EXPECT_EQ(file->Restart(0.0), S_OK);
        for (;;) {
            std::shared_ptr<IMediaSample> video;
            std::shared_ptr<IMediaSample> audio;
            const HRESULT v = file->ReadVideoSample(video);
            const HRESULT a = file->ReadAudioSample(500.0, audio);
            EXPECT_TRUE(SUCCEEDED(v) && SUCCEEDED(a));
            if (video)
                times.push_back(video->GetStart());
            if (audio)
                audioBytes += std::size_t(audio->GetSize());
            if (!video && !audio)
                break;
        }
        return std::make_pair(times, audioBytes);
    };
    const auto first = readAll();
    const auto second = readAll();
    EXPECT_EQ(first.first.size(), 50u);
    EXPECT_EQ(first, second);
    // 2 s of 16-bit stereo at 22050 Hz, give or take the encoder's padding.
    EXPECT_NEAR(double(first.second), 2.0 * 22050 * 4, 22050 * 4 * 0.05);
}

TEST(MediaReader, AudioComesAsPcmFromTheRestartPoint)
{
    auto file = OpenOrFail(ClipOrFail("clip.mkv"));
    ASSERT_TRUE(file);
    const CAudioStreamFormat out = file->GetAudioOutputFormat();
    EXPECT_EQ(out.codecId, 65536);
    EXPECT_EQ(out.sampleRate, 44100);
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.blockAlign, 2);
    ASSERT_EQ(file->Restart(1500.0), S_OK);
    std::shared_ptr<IMediaSample> sample;
    ASSERT_EQ(file->ReadAudioSample(250.0, sample), S_OK);
    EXPECT_EQ(sample->GetSize(), 11025 * 2);
    EXPECT_NEAR(sample->GetStart(), 1500.0, 0.01);
    EXPECT_NEAR(sample->GetDuration(), 250.0, 0.01);
    std::size_t rest = 0;
    while (file->ReadAudioSample(250.0, sample) == S_OK)
        rest += std::size_t(sample->GetSize());
    EXPECT_NEAR(double(rest) / 2 / 44.1, 250.0, 30.0);
    EXPECT_EQ(file->ReadAudioSample(250.0, sample), S_FALSE);
    EXPECT_FALSE(sample);
    EXPECT_EQ(file->ReadAudioSample(0.0, sample), E_INVALIDARG);
}

// All the sound from the reader's position on, asked for in blocks of the given lengths in turn.
QByteArray ReadSound(IMediaReader& reader, const std::vector<double>& blocks)
{
    QByteArray bytes;
    for (std::size_t i = 0;; ++i) {
        std::shared_ptr<IMediaSample> sample;
        const HRESULT hr = reader.ReadAudioSample(blocks[i % blocks.size()], sample);
        EXPECT_TRUE(SUCCEEDED(hr));
        if (hr != S_OK || !sample)
            return bytes;
        bytes.append(reinterpret_cast<const char*>(sample->GetBuffer()), sample->GetSize());
    }
}

TEST(MediaReader, AReaderOfSoundAloneGivesTheSameSoundAsAReaderOfBoth)
{
    for (const char* name : {"clip.mp4", "clip.mkv"}) {
        SCOPED_TRACE(name);
        auto file = OpenOrFail(ClipOrFail(name));
        ASSERT_TRUE(file);
        std::shared_ptr<IMediaReader> sound;
        ASSERT_EQ(file->CreateStreamReader(sound, ReaderStreams::Audio), S_OK);
        const QByteArray whole = ReadSound(*file, {500.0});
        ASSERT_GT(whole.size(), 44100);
        EXPECT_EQ(ReadSound(*sound, {37.0, 500.0, 3.0, 1200.0}), whole);

        // A restart while sound waits decoded leaves none of it behind.
        std::shared_ptr<IMediaReader> fresh;
        ASSERT_EQ(file->CreateStreamReader(fresh, ReaderStreams::Audio), S_OK);
        std::shared_ptr<IMediaSample> first;
        ASSERT_EQ(sound->Restart(0.0), S_OK);
        ASSERT_EQ(sound->ReadAudioSample(100.0, first), S_OK);
        EXPECT_EQ(sound->Restart(700.0), S_OK);
        EXPECT_EQ(fresh->Restart(700.0), S_OK);
        const QByteArray fromMiddle = ReadSound(*fresh, {500.0});
        const QByteArray again = ReadSound(*sound, {250.0, 11.0});
        EXPECT_GT(fromMiddle.size(), 44100);
        // AAC's decoder starts a little differently after a flush than new: the length is what counts there.
        if (QLatin1String(name) == QLatin1String("clip.mkv"))
            EXPECT_EQ(again, fromMiddle);
        else
            EXPECT_EQ(again.size(), fromMiddle.size());

        // A new format mid-way goes on from the sound handed out, however far
        // the reader has decoded.
        EXPECT_EQ(sound->Restart(0.0), S_OK);
        ASSERT_EQ(sound->ReadAudioSample(500.0, first), S_OK);
        CAudioStreamFormat stereo;
        stereo.sampleRate = 22050;
        stereo.channels = 2;
        ASSERT_EQ(sound->SetAudioOutputFormat(stereo), S_OK);
        const QByteArray rest = ReadSound(*sound, {300.0});
        const double wholeMs = whole.size() / 2 / 44.1;
        EXPECT_NEAR(500.0 + rest.size() / 4 / 22.05, wholeMs, 30.0);
    }
}

TEST(MediaReader, VideoComesInTheOutputFormat)
{
    auto file = OpenOrFail(ClipOrFail("clip.avi"));
    ASSERT_TRUE(file);
    CVideoStreamFormat out;
    out.width = 96;
    out.height = 64;
    out.pixelFormat = kPixelFormatRgb32;
    ASSERT_EQ(file->SetVideoOutputFormat(out), S_OK);
    std::shared_ptr<IMediaSample> sample;
    ASSERT_EQ(file->ReadVideoSample(sample), S_OK);
    const auto frame = sample->GetVideoFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetFormat().width, 96);
    EXPECT_EQ(frame->GetFormat().height, 64);
    EXPECT_EQ(frame->GetFormat().pixelFormat, kPixelFormatRgb32);
    EXPECT_GE(frame->GetStride(0), 96 * 4);
    out.pixelFormat = 12345;
    EXPECT_EQ(file->SetVideoOutputFormat(out), E_INVALIDARG);
}

TEST(MediaReader, ASecondReaderReadsTheSameSourceOnItsOwn)
{
    auto file = OpenOrFail(ClipOrFail("clip.mp4"));
    ASSERT_TRUE(file);
    std::shared_ptr<IMediaReader> reader;
    ASSERT_EQ(file->CreateReader(reader), S_OK);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->Restart(1000.0), S_OK);
    std::shared_ptr<IMediaSample> a;
    std::shared_ptr<IMediaSample> b;
    ASSERT_EQ(reader->ReadVideoSample(a), S_OK);
    ASSERT_EQ(file->ReadVideoSample(b), S_OK);
    EXPECT_NEAR(a->GetStart(), 1000.0, 1.0);
    EXPECT_NEAR(b->GetStart(), 0.0, 1.0);
}

// A player reads on a thread of its own while the window's thread picks the
// tracks and the sound format of the same file: neither may find a decoder
// freed or half set up under it, and the file reads cleanly afterwards.
TEST(MediaReader, ReadsOnOneThreadWhileAnotherSwitchesTracksAndFormats)
{
    auto file = OpenOrFail(ClipOrFail("twoaudio.mkv"));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->GetAudioStreamCount(), 2);
    std::atomic<bool> done{false};
    std::atomic<int> samples{0};
    std::atomic<int> failures{0};
    std::thread reader([&] {
        std::shared_ptr<IMediaSample> sample;
        while (!done) {
            if (FAILED(file->Restart(0.0)))
                ++failures;
            for (;;) {
                const HRESULT video = file->ReadVideoSample(sample);
                const HRESULT audio = file->ReadAudioSample(40.0, sample);
                if (FAILED(video) || FAILED(audio))
                    ++failures;
                if (video != S_OK || audio != S_OK || done)
                    break;
                ++samples;
            }
        }
    });
    for (int i = 0; i < 300 || samples < 50; ++i) {
        file->SelectAudioStream(i % 2);
        CAudioStreamFormat format = file->GetAudioOutputFormat();
        format.sampleRate = i % 3 ? 44100 : 22050;
        format.channels = 1 + i % 2;
        format.blockAlign = format.channels * 2;
        file->SetAudioOutputFormat(format);
        CAudioStreamFormat source;
        file->GetAudioFormat(source);
        file->GetAudioDuration();
    }
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);

    // Afterwards it reads what a file left alone reads.
    auto reference = OpenOrFail(file->GetPath());
    ASSERT_TRUE(reference);
    for (const auto& f : {file, reference}) {
        f->SelectAudioStream(1);
        f->SetAudioOutputFormat(file->GetAudioOutputFormat());
        ASSERT_EQ(f->Restart(500.0), S_OK);
    }
    std::shared_ptr<IMediaSample> a;
    std::shared_ptr<IMediaSample> b;
    ASSERT_EQ(file->ReadVideoSample(a), S_OK);
    ASSERT_EQ(reference->ReadVideoSample(b), S_OK);
    EXPECT_EQ(a->GetStart(), b->GetStart());
    ASSERT_EQ(file->ReadAudioSample(100.0, a), S_OK);
    ASSERT_EQ(reference->ReadAudioSample(100.0, b), S_OK);
    EXPECT_EQ(a->GetStart(), b->GetStart());
    ASSERT_EQ(a->GetSize(), b->GetSize());
    EXPECT_EQ(std::memcmp(a->GetBuffer(), b->GetBuffer(), std::size_t(a->GetSize())), 0);
}

TEST(MediaFile, ReportsPropertiesAndRefusesUnknownOnes)
{
    auto file = OpenOrFail(ClipOrFail("clip.mp4"));
    ASSERT_TRUE(file);
    QVariant value;
    ASSERT_EQ(file->GetProperty(QStringLiteral("TotalDuration"), value), S_OK);
    EXPECT_NEAR(value.toDouble(), 2000.0, 100.0);
    ASSERT_EQ(file->GetProperty(QStringLiteral("Protected"), value), S_OK);
    EXPECT_EQ(value.toInt(), 0);
    EXPECT_EQ(file->GetProperty(QStringLiteral("LanguageName"), value), E_FAIL);
    EXPECT_EQ(file->GetProperty(QStringLiteral("Nonsense"), value), E_INVALIDARG);
    EXPECT_EQ(file->SetProperty(QStringLiteral("Nonsense"), 1), E_INVALIDARG);
    EXPECT_TRUE(file->IsSeekable());
    EXPECT_EQ(file->SelectVideoStream(1), E_INVALIDARG);
    EXPECT_EQ(file->SelectAudioStream(-1), E_INVALIDARG);
    EXPECT_EQ(file->Close(), S_OK);
    EXPECT_EQ(file->Seek(10.0), E_MEDIA_NOT_OPEN);
    std::shared_ptr<IMediaSample> sample;
    EXPECT_EQ(file->ReadVideoSample(sample), E_MEDIA_NOT_OPEN);
}

// Matroska whose timestamps begin 5 s after its zero lasts as long as what it
// holds, as other containers that begin late do.
TEST(MediaFile, AFileThatBeginsLateLastsAsLongAsItsContent)
{
    const QString path = CMediaFixtures::Instance().Clip(QStringLiteral("late.mkv"));
    ASSERT_FALSE(path.isEmpty());
    CMediaFile file;
    ASSERT_EQ(file.Open(path), S_OK);
    EXPECT_NEAR(file.GetVideoDuration(), 2000.0, 100.0);
    EXPECT_NEAR(file.GetAudioDuration(), 2000.0, 100.0);
}

// Each stream's rate is what it states, or its share of the file's: a still
// picture has none, the "variable" mark of an MPEG picture is no rate, sound
// kept at a fixed size per sample has the rate its samples make, and streams
// that state none (Matroska) together make up what the file's rate leaves.
TEST(MediaFile, StreamRatesAreStatedOrShareTheFilesRate)
{
    const struct {
        const char* clip;
        int videoMin, videoMax; // -1: not looked at
        int audioMin, audioMax;
        bool makeUpTheFile; // the streams' rates add up to the file's
    } cases[] = {
        {"still.jpg", 0, 0, -1, -1, false},
        {"still.png", 0, 0, -1, -1, false},
        {"clip.mpg", 50000, 2000000, 1, 512000, false},
        {"clip.dv", -1, -1, 48000 * 2 * 16, 48000 * 2 * 16, false},
        {"clip.avi", 50000, 2000000, 1, 512000, false},
        {"clip.mp4", 50000, 2000000, 1, 512000, false},
        {"aac.mkv", 50000, 2000000, 16000, 512000, true},
        {"twoaudio.mkv", 50000, 2000000, 1000, 512000, true},
        {"stats.mkv", 300000, 300000, 96000, 96000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        const QString path = ClipOrFail(QString::fromLatin1(c.clip));
        auto file = OpenOrFail(path);
        ASSERT_TRUE(file);
        double sum = 0.0;
        for (int i = 0; i < file->GetVideoStreamCount(); ++i) {
            ASSERT_EQ(file->SelectVideoStream(i), S_OK);
            CVideoStreamFormat format;
            ASSERT_EQ(file->GetVideoFormat(format), S_OK);
            sum += format.bitrate;
            if (c.videoMin >= 0) {
                EXPECT_GE(format.bitrate, c.videoMin);
                EXPECT_LE(format.bitrate, c.videoMax);
            }
        }
        for (int i = 0; i < file->GetAudioStreamCount(); ++i) {
            ASSERT_EQ(file->SelectAudioStream(i), S_OK);
            CAudioStreamFormat format;
            ASSERT_EQ(file->GetAudioFormat(format), S_OK);
            sum += format.bitrate;
            if (c.audioMin >= 0) {
                EXPECT_GE(format.bitrate, c.audioMin) << "sound track " << i;
                EXPECT_LE(format.bitrate, c.audioMax) << "sound track " << i;
            }
        }
        if (c.makeUpTheFile) {
            QVariant total;
            ASSERT_EQ(file->GetProperty(QStringLiteral("TotalDuration"), total), S_OK);
            const double fileRate = double(QFileInfo(path).size()) * 8000.0 / total.toDouble();
            EXPECT_NEAR(sum / fileRate, 1.0, 0.03);
        }
    }
}

TEST(MediaTags, ReadsTheContainersTags)
{
    auto file = OpenOrFail(ClipOrFail("tagged.mkv"));
    ASSERT_TRUE(file);
    auto tags = file->GetTags();
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->GetTitle(), QStringLiteral("The End"));
    EXPECT_EQ(tags->GetAuthor(), QStringLiteral("Somebody"));
    EXPECT_EQ(tags->GetAlbum(), QStringLiteral("Holidays"));
    EXPECT_EQ(tags->GetGenre(), QStringLiteral("Home"));
    EXPECT_EQ(tags->GetYear(), 2009);
    EXPECT_EQ(tags->GetComment(), QStringLiteral("Beach"));
    EXPECT_EQ(tags->GetCopyright(), QStringLiteral("(c) us"));
    EXPECT_EQ(tags->GetTrack(), 3);
    // A file without tags gives empty texts and zero numbers.
    auto plain = OpenOrFail(ClipOrFail("clip.avi"));
    ASSERT_TRUE(plain && plain->GetTags());
    EXPECT_TRUE(plain->GetTags()->GetTitle().isEmpty());
    EXPECT_EQ(plain->GetTags()->GetYear(), 0);
    EXPECT_EQ(plain->GetTags()->GetTrack(), 0);
}

// ---------------------------------------------------------------- DVD

TEST(DvdNavigator, SwitchesTitleSetsAndReadsEachToItsEnd)
{
    const QString folder = CMediaFixtures::Instance().DvdFolder();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    // The folder itself, the VIDEO_TS folder and its IFO all open the disc.
    for (const QString& path : {folder, folder + "/VIDEO_TS", folder + "/VIDEO_TS/VIDEO_TS.IFO"}) {
        SCOPED_TRACE(path.toStdString());
        auto file = OpenOrFail(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->GetContainerType(), kContainerDvd);
        auto navigator = Query<IDvdNavigator>(file->GetExtension());
        ASSERT_TRUE(navigator);
        EXPECT_EQ(navigator->GetTitleCount(), 2);
    }
    auto file = OpenOrFail(folder + "/VIDEO_TS/VIDEO_TS.IFO");
    ASSERT_TRUE(file);
    auto navigator = Query<IDvdNavigator>(file->GetExtension());
    EXPECT_EQ(navigator->SetTitle(0), S_OK);
    EXPECT_EQ(navigator->GetTitle(), 0);
    EXPECT_EQ(file->GetAudioStreamCount(), 2);
    ASSERT_EQ(file->SelectAudioStream(1), S_OK);
    QVariant language;
    ASSERT_EQ(file->GetProperty(QStringLiteral("LanguageName"), language), S_OK);
    EXPECT_EQ(language.toString(), QStringLiteral("German"));
    EXPECT_EQ(navigator->SetTitle(2), E_INVALIDARG);
    EXPECT_EQ(navigator->GetTitle(), 0);
    // Read the whole title: about 60 frames of 2 s at 29.97.
    int frames = 0;
    std::shared_ptr<IMediaSample> sample;
    while (file->ReadVideoSample(sample) == S_OK && frames < 1000)
        ++frames;
    EXPECT_NEAR(frames, 60, 3);
    ASSERT_EQ(file->Seek(1000.0), S_OK);
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(file->GetCurrentFrame(frame), S_OK);
    EXPECT_NEAR(frame->GetTime(), 1000.0, 34.0);
}

TEST(DvdNavigator, ATitleSetOfTitlesThatEachStartTheirClockReadsAsOneRun)
{
    // Two titles of 2 s and 1 s in one title set, each counting from zero:
    // the set lasts 3 s, and its pictures and sound run on across the join.
    const QString folder = CMediaFixtures::Instance().DvdFolderWithTwoTitlesInOneSet();
    ASSERT_FALSE(folder.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    auto file = OpenOrFail(folder);
    ASSERT_TRUE(file);
    EXPECT_NEAR(file->GetVideoDuration(), 3000.0, 80.0);
    EXPECT_NEAR(file->GetAudioDuration(), 3000.0, 80.0);
    int frames = 0;
    double last = -1.0;
    std::shared_ptr<IMediaSample> sample;
    while (file->ReadVideoSample(sample) == S_OK && frames < 1000) {
        EXPECT_GT(sample->GetStart(), last) << "frame " << frames;
        last = sample->GetStart();
        ++frames;
    }
    EXPECT_NEAR(frames, 90, 3);
    EXPECT_NEAR(last, 2970.0, 80.0);
    ASSERT_EQ(file->Restart(0.0), S_OK);
    double sound = 0.0;
    while (file->ReadAudioSample(500.0, sample) == S_OK && sound < 10000.0)
        sound = sample->GetEnd();
    EXPECT_NEAR(sound, 3000.0, 100.0);
    // A place in either title is found on the set's own time line: what is
    // left to read from there is the rest of the set.
    for (const double at : {500.0, 1000.0, 1500.0, 2300.0, 2700.0}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(file->Restart(at), S_OK);
        int rest = 0;
        double first = -1.0;
        while (file->ReadVideoSample(sample) == S_OK && rest < 1000) {
            if (first < 0.0)
                first = sample->GetStart();
            ++rest;
        }
        EXPECT_NEAR(first, at, 40.0);
        EXPECT_NEAR(rest, (3000.0 - at) * 30.0 / 1001.0, 3.0);
    }
}

// ---------------------------------------------------------------- cancel

class CCancellingSink final : public IMediaFileEvents {
public:
    HRESULT Invoke(int dispId, CProgressEventArgs& args) override
    {
        EXPECT_EQ(dispId, kDispIdProgress);
        m_percents.push_back(args.percent);
        if (m_onEvent)
            m_onEvent();
        if (args.percent >= m_cancelAt && args.cancelRef)
            *args.cancelRef = -1;
        return S_OK;
    }
    int m_cancelAt = 1000;
    std::vector<int> m_percents;
    std::function<void()> m_onEvent;
};

TEST(MediaFileCancel, OpeningStopsWhenAProgressEventAsks)
{
    for (const QString& path : {ClipOrFail("clip.mp4"), CMediaFixtures::Instance().DvdFolder()}) {
        SCOPED_TRACE(path.toStdString());
        CLogCapture log;
        auto file = std::make_shared<CMediaFile>();
        auto sink = std::make_shared<CCancellingSink>();
        sink->m_cancelAt = 0;
        std::uint32_t cookie = 0;
        ASSERT_EQ(file->Advise(sink, cookie), S_OK);
        EXPECT_NE(cookie, 0u);
        EXPECT_EQ(file->Open(path), E_ABORT);
        EXPECT_EQ(file->GetVideoStreamCount(), 0);
        EXPECT_FALSE(log.m_lines.isEmpty());
        // Without the cancelling listener the same file opens.
        ASSERT_EQ(file->Unadvise(cookie), S_OK);
        EXPECT_EQ(file->Unadvise(cookie), E_INVALIDARG);
        EXPECT_EQ(file->Open(path), S_OK);
    }
}

TEST(MediaFileCancel, ClosingFromAListenerWhileOpeningCancelsTheOpen)
{
    auto file = std::make_shared<CMediaFile>();
    auto sink = std::make_shared<CCancellingSink>();
    sink->m_onEvent = [weak = std::weak_ptr<CMediaFile>(file)] {
        if (auto f = weak.lock())
            f->Close();
    };
    std::uint32_t cookie = 0;
    file->Advise(sink, cookie);
    EXPECT_EQ(file->Open(ClipOrFail("clip.mkv")), E_ABORT);
    EXPECT_EQ(file->GetVideoStreamCount(), 0);
}

// ---------------------------------------------------------------- indexing and growing files

TEST(AsfIndexer, WritesAnIndexedCopyOfAnUnindexedFile)
{
    const QString unindexed = CMediaFixtures::Instance().UnindexedWmv();
    ASSERT_FALSE(unindexed.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    auto file = OpenOrFail(unindexed);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->IsSeekable());
    auto indexer = Query<IAsfIndexer>(file->GetExtension());
    ASSERT_TRUE(indexer);
    EXPECT_EQ(indexer->Index(unindexed), E_INVALIDARG);
    // The source under another name is the source still.
    const QString link = CMediaFixtures::Instance().Folder() + "/link-to-unindexed.wmv";
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(unindexed, link));
    const qint64 size = QFileInfo(unindexed).size();
    EXPECT_EQ(indexer->Index(link), E_INVALIDARG);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(unindexed).size(), size);
    const QString target = CMediaFixtures::Instance().Folder() + "/indexed.wmv";
    ASSERT_EQ(indexer->Index(target), S_OK);
    auto copy = OpenOrFail(target);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsSeekable());
    EXPECT_NEAR(copy->GetVideoDuration(), file->GetVideoDuration(), 100.0);

    // A cancelled copy leaves nothing behind.
    auto sink = std::make_shared<CCancellingSink>();
    sink->m_cancelAt = 0;
    std::uint32_t cookie = 0;
    file->Advise(sink, cookie);
    const QString cancelled = CMediaFixtures::Instance().Folder() + "/cancelled.wmv";
    EXPECT_EQ(indexer->Index(cancelled), E_ABORT);
    EXPECT_FALSE(QFileInfo::exists(cancelled));
    EXPECT_FALSE(QFileInfo::exists(cancelled + ".part"));
}

TEST(StreamRefresh, DurationsFollowAGrowingFile)
{
    QFile whole(ClipOrFail("piped.flv"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString growing = CMediaFixtures::Instance().WriteFile("growing.flv", bytes.left(bytes.size() / 2));
    auto file = OpenOrFail(growing);
    ASSERT_TRUE(file);
    const double before = file->GetVideoDuration();
    EXPECT_GT(before, 0.0);
    EXPECT_LT(before, 1800.0);
    QFile append(growing);
    ASSERT_TRUE(append.open(QIODevice::Append));
    append.write(bytes.mid(bytes.size() / 2));
    append.close();
    auto refresh = Query<IStreamRefresh>(file->GetExtension());
    ASSERT_TRUE(refresh);
    ASSERT_EQ(refresh->Refresh(), S_OK);
    EXPECT_NEAR(file->GetVideoDuration(), 2000.0, 100.0);
}

// Only a Matroska file that may be cut short is read from its end: one whose
// Segment ends within the file is whole, one that ends past it or does not say
// where it ends is looked at from its last blocks.
TEST(MediaFile, OnlyAMatroskaFileThatMayBeCutShortIsReadFromItsEnd)
{
    QFile made(ClipOrFail("indexlast.mkv"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QByteArray whole = made.readAll();
    QByteArray unsized = whole;
    const qsizetype segment = unsized.indexOf(QByteArray("\x18\x53\x80\x67", 4));
    ASSERT_GT(segment, 0);
    ASSERT_EQ(quint8(unsized[segment + 4]), 0x01) << "an eight-byte size follows the Segment id";
    unsized.replace(segment + 4, 8, QByteArray("\x01\xff\xff\xff\xff\xff\xff\xff", 8));

    struct Case {
        const char* name;
        QByteArray bytes;
        bool readFromEnd;
        double seconds;
    };
    const Case cases[] = {
        {"whole.mkv", whole, false, 4.0},
        {"unsized.mkv", unsized, true, 4.0},
        {"halved.mkv", whole.left(whole.size() / 2), true, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = CMediaFixtures::Instance().WriteFile(QLatin1String(c.name), c.bytes);
        CLogCapture log;
        auto file = OpenOrFail(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(!log.m_lines.filter(QStringLiteral("read from its last blocks")).isEmpty(), c.readFromEnd)
            << log.m_lines.join(QString()).toStdString();
        EXPECT_NEAR(file->GetVideoDuration() / 1000.0, c.seconds, 0.6);
    }
}

namespace {

// The chunks of an AVI's movi list, each with its header.
QList<QByteArray> AviChunks(const QByteArray& avi, qsizetype& moviAt)
{
    const auto le32 = [&avi](qsizetype at) { return qFromLittleEndian<quint32>(avi.constData() + at); };
    moviAt = 12;
    while (moviAt + 12 <= avi.size() && !(avi.mid(moviAt, 4) == "LIST" && avi.mid(moviAt + 8, 4) == "movi"))
        moviAt += 8 + le32(moviAt + 4) + (le32(moviAt + 4) & 1);
    QList<QByteArray> chunks;
    const qsizetype end = moviAt + 8 + le32(moviAt + 4);
    for (qsizetype at = moviAt + 12; at + 8 <= end;) {
        const qsizetype size = 8 + le32(at + 4) + (le32(at + 4) & 1);
        chunks << avi.mid(at, size);
        at += size;
    }
    return chunks;
}

QByteArray Riff(const char* tag, const char* type, const QByteArray& body)
{
    QByteArray out(tag, 4);
    const quint32 size = quint32(body.size() + 4);
    out += QByteArray(reinterpret_cast<const char*>(&size), 4) + QByteArray(type, 4) + body;
    return out;
}

// The AVI as a file over the size of one RIFF chunk is kept: its first half
// of chunks in the RIFF AVI chunk with the header, the rest in a RIFF AVIX
// chunk after it, and no index.
QByteArray AsLargeAvi(const QByteArray& avi)
{
    qsizetype moviAt = 0;
    const QList<QByteArray> chunks = AviChunks(avi, moviAt);
    const qsizetype half = chunks.size() / 2;
    const QByteArray first = chunks.mid(0, half).join();
    const QByteArray rest = chunks.mid(half).join();
    return Riff("RIFF", "AVI ", avi.mid(12, moviAt - 12) + Riff("LIST", "movi", first))
        + Riff("RIFF", "AVIX", Riff("LIST", "movi", rest));
}

qint64 BytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

// An AVI cut short lasts as long as the chunks it holds whole, also when it
// goes on past its first RIFF chunk, and its end is found from the chunks'
// headers: the pictures in them are not read.
TEST(MediaFile, AnAviCutShortEndsWhereItsChunksDo)
{
    QFile raw(ClipOrFail("raw.avi"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray rawBytes = raw.readAll();
    const QString cutRaw = CMediaFixtures::Instance().WriteFile("cutraw.avi", rawBytes.left(rawBytes.size() * 3 / 4));
    const qint64 before = BytesReadSoFar();
    auto file = OpenOrFail(cutRaw);
    ASSERT_TRUE(file);
    const qint64 read = BytesReadSoFar() - before;
    EXPECT_NEAR(file->GetVideoDuration(), 3000.0, 80.0);
    EXPECT_NEAR(file->GetAudioDuration(), 3000.0, 80.0);
    EXPECT_LT(read, rawBytes.size() / 4) << "the open read the pictures of the file";

    QFile clip(ClipOrFail("clip.avi"));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray large = AsLargeAvi(clip.readAll());
    // The first RIFF chunk holds the first second; the file is cut in the second.
    const struct {
        const char* name;
        QByteArray bytes;
        double fromSeconds, toSeconds;
    } cases[] = {
        {"large.avi", large, 1.95, 2.1},
        {"cutlarge.avi", large.left(large.size() * 3 / 4), 1.0, 1.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opened = OpenOrFail(CMediaFixtures::Instance().WriteFile(QLatin1String(c.name), c.bytes));
        ASSERT_TRUE(opened);
        const double video = opened->GetVideoDuration() / 1000.0;
        EXPECT_GE(video, c.fromSeconds);
        EXPECT_LE(video, c.toSeconds);
        EXPECT_NEAR(opened->GetAudioDuration() / 1000.0, video, 0.15);
    }
}

// ---------------------------------------------------------------- bad input

// Every fixture, broken in the ways files arrive broken: the engine answers
// with a result (and a log line when it refuses), never a crash or a hang.
TEST(MediaFileBadInput, DamagedFilesFailCleanlyOrReadToTheEnd)
{
    QStringList clips = CMediaFixtures::ContainerClips();
    clips << "still.png" << "audio.mp3";
    std::uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return char(seed >> 16);
    };
    int refused = 0;
    int opened = 0;
    for (const QString& clip : clips) {
        QFile source(ClipOrFail(clip));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const QString suffix = QFileInfo(clip).suffix();
        QByteArray flipped = bytes;
        for (int i = 256; i < flipped.size(); i += 97)
            flipped[i] = char(~flipped[i]);
        QByteArray noise(bytes.size(), 0);
        for (char& c : noise)
            c = random();
        const struct {
            const char* kind;
            QByteArray data;
            QString suffix;
            bool mustFail;
        } variants[] = {
            {"empty", QByteArray(), suffix, true},
            {"noise", noise, suffix, false},
            {"100 bytes", bytes.left(100), suffix, false},
            {"half", bytes.left(bytes.size() / 2), suffix, false},
            {"flipped", flipped, suffix, false},
            {"mislabelled", bytes, suffix == "avi" ? QStringLiteral("mp4") : QStringLiteral("avi"), false},
        };
        for (const auto& variant : variants) {
            SCOPED_TRACE((clip + " " + variant.kind).toStdString());
            const QString path = CMediaFixtures::Instance().WriteFile(
                QStringLiteral("bad-%1-%2.%3").arg(QFileInfo(clip).completeBaseName(), QString::fromLatin1(variant.kind).replace(QLatin1Char(' '), QLatin1Char('_')), variant.suffix),
                variant.data);
            ASSERT_FALSE(path.isEmpty());
            CLogCapture log;
            auto file = std::make_shared<CMediaFile>();
            const HRESULT hr = file->Open(path);
            if (FAILED(hr)) {
                ++refused;
                EXPECT_FALSE(log.m_lines.isEmpty());
                EXPECT_EQ(file->GetVideoStreamCount(), 0);
                continue;
            }
            EXPECT_FALSE(variant.mustFail);
            ++opened;
            // What opened reads to its end (or to an error) rather than looping for ever.
            CVideoStreamFormat format;
            if (file->GetVideoStreamCount() > 0) {
                EXPECT_EQ(file->GetVideoFormat(format), S_OK);
            }
            std::shared_ptr<IVideoFrame> frame;
            file->Seek(file->GetVideoDuration() / 2);
            file->GetCurrentFrame(frame);
            file->Restart(0.0);
            bool ended = false;
            for (int turn = 0; turn < 2000 && !ended; ++turn) {
                std::shared_ptr<IMediaSample> video;
                std::shared_ptr<IMediaSample> audio;
                const HRESULT v = file->GetVideoStreamCount() > 0 ? file->ReadVideoSample(video) : S_FALSE;
                const HRESULT a = file->GetAudioStreamCount() > 0 ? file->ReadAudioSample(200.0, audio) : S_FALSE;
                ended = v != S_OK && a != S_OK;
            }
            EXPECT_TRUE(ended);
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(opened, 0);
}

TEST(MediaFileBadInput, MissingPathsAndPlainFoldersAreRefused)
{
    CLogCapture log;
    CMediaFile file;
    EXPECT_EQ(file.Open(CMediaFixtures::Instance().Folder() + "/nothing-here.mp4"), E_MEDIA_NOT_FOUND);
    EXPECT_EQ(file.Open(QString()), E_MEDIA_NOT_FOUND);
    EXPECT_TRUE(FAILED(file.Open(CMediaFixtures::Instance().Folder())));
    // A name that reads like a protocol is only ever a file name.
    EXPECT_EQ(file.Open(QStringLiteral("concat:%1|%1").arg(ClipOrFail("clip.mpg"))), E_MEDIA_NOT_FOUND);
    EXPECT_GE(log.m_lines.size(), 3);
}

} // namespace
