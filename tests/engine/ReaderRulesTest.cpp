// Readers: their own streams only, pictures turned upright, and a stop that
// reaches a read waiting for data.

#include "engine/FrameRotation.h"
#include "engine/MediaFile.h"
#include "engine/RunInterrupt.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::shared_ptr<CMediaFile> OpenClip(const char* name)
{
    const QString path = CMediaFixtures::Instance().Clip(QString::fromLatin1(name));
    EXPECT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    auto file = std::make_shared<CMediaFile>();
    EXPECT_EQ(file->Open(path), S_OK) << name;
    return file;
}

// Reads the sound to its end; the result of the last read.
HRESULT ReadAllSound(IMediaReader& reader)
{
    for (int turn = 0; turn < 10000; ++turn) {
        std::shared_ptr<IMediaSample> sample;
        const HRESULT hr = reader.ReadAudioSample(500.0, sample);
        if (hr != S_OK)
            return hr;
    }
    return E_UNEXPECTED;
}

TEST(ReaderStreams, ASoundReaderNeverQueuesPicturesAndAnOverflowIsAnError)
{
    auto file = OpenClip("dense.mkv");
    ASSERT_EQ(file->GetVideoStreamCount(), 1);

    std::shared_ptr<IMediaReader> sound;
    ASSERT_EQ(file->CreateStreamReader(sound, ReaderStreams::Audio), S_OK);
    EXPECT_EQ(ReadAllSound(*sound), S_FALSE);
    std::shared_ptr<IMediaSample> picture;
    EXPECT_TRUE(FAILED(sound->ReadVideoSample(picture)));
    EXPECT_EQ(sound->Restart(2000.0), S_OK);

    // A reader of both streams read for its sound alone runs out of room:
    // that is an error, never pictures dropped without a word.
    std::shared_ptr<IMediaReader> both;
    ASSERT_EQ(file->CreateStreamReader(both, ReaderStreams::Both), S_OK);
    EXPECT_EQ(ReadAllSound(*both), E_MEDIA_READ);

    std::shared_ptr<IMediaReader> pictures;
    ASSERT_EQ(file->CreateStreamReader(pictures, ReaderStreams::Video), S_OK);
    std::shared_ptr<IMediaSample> sample;
    EXPECT_EQ(pictures->ReadVideoSample(sample), S_OK);
    EXPECT_TRUE(FAILED(pictures->ReadAudioSample(100.0, sample)));
}

// Sound that goes from mono at 44.1 kHz to stereo at 48 kHz, or back, in one
// stream, as a seek into MPEG sound can also meet it (a block misread just
// after the seek): every block comes out in the one output format, to the end.
TEST(ReaderStreams, SoundThatChangesItsChannelsMidwayIsReadToItsEnd)
{
    const char* const kOrders[][2] = {{"mono.mp2", "stereo48k.mp2"}, {"stereo48k.mp2", "mono.mp2"}};
    for (const auto& order : kOrders) {
        SCOPED_TRACE(order[0]);
        QByteArray bytes;
        for (const char* part : order) {
            QFile file(CMediaFixtures::Instance().Clip(QString::fromLatin1(part)));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            bytes += file.readAll();
        }
        const QString path = CMediaFixtures::Instance().WriteFile(QStringLiteral("changing.mp2"), bytes);
        auto file = std::make_shared<CMediaFile>();
        ASSERT_EQ(file->Open(path), S_OK);
        std::shared_ptr<IMediaReader> sound;
        ASSERT_EQ(file->CreateStreamReader(sound, ReaderStreams::Audio), S_OK);
        double seconds = 0.0;
        HRESULT hr = S_OK;
        for (int turn = 0; turn < 1000; ++turn) {
            std::shared_ptr<IMediaSample> sample;
            hr = sound->ReadAudioSample(500.0, sample);
            if (hr != S_OK)
                break;
            const CAudioStreamFormat format = sample->GetFormat();
            ASSERT_GT(format.blockAlign * format.sampleRate, 0);
            seconds += double(sample->GetSize()) / format.blockAlign / format.sampleRate;
        }
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_NEAR(seconds, 4.0, 0.1);
    }
}

// The lying clip with the display matrix a phone writes for a quarter turn
// clockwise, in the first (the video) track header.
QString PortraitClip()
{
    QFile lying(CMediaFixtures::Instance().Clip(QStringLiteral("lying.mp4")));
    EXPECT_TRUE(lying.open(QIODevice::ReadOnly));
    QByteArray bytes = lying.readAll();
    const int header = bytes.indexOf("tkhd");
    EXPECT_GT(header, 0);
    const quint32 matrix[9] = {0, 0x10000, 0, 0xFFFF0000u, 0, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i) {
        for (int b = 0; b < 4; ++b)
            bytes[header + 44 + i * 4 + b] = char(matrix[i] >> (24 - 8 * b));
    }
    return CMediaFixtures::Instance().WriteFile(QStringLiteral("portrait.mp4"), bytes);
}

TEST(ReaderRotation, APortraitClipComesOutUpright)
{
    auto file = std::make_shared<CMediaFile>();
    ASSERT_EQ(file->Open(PortraitClip()), S_OK);
    CVideoStreamFormat format;
    ASSERT_EQ(file->GetVideoFormat(format), S_OK);
    EXPECT_EQ(format.width, 176);
    EXPECT_EQ(format.height, 320);
    EXPECT_LT(format.aspectX, format.aspectY);

    // The thumbnail and the reader's samples alike.
    std::shared_ptr<IVideoFrame> frame;
    ASSERT_EQ(file->Seek(200.0), S_OK);
    ASSERT_EQ(file->GetCurrentFrame(frame), S_OK);
    EXPECT_EQ(frame->GetFormat().width, 176);
    EXPECT_EQ(frame->GetFormat().height, 320);
    std::shared_ptr<IMediaReader> reader;
    ASSERT_EQ(file->CreateStreamReader(reader, ReaderStreams::Video), S_OK);
    std::shared_ptr<IMediaSample> sample;
    ASSERT_EQ(reader->ReadVideoSample(sample), S_OK);
    EXPECT_EQ(sample->GetVideoFrame()->GetFormat().width, 176);
    EXPECT_EQ(sample->GetVideoFrame()->GetFormat().height, 320);
}

TEST(ReaderRotation, TurnsThePlanesClockwise)
{
    // A 4x2 picture whose luma counts 0..7 row by row.
    FramePtr frame(av_frame_alloc());
    frame->width = 4;
    frame->height = 2;
    frame->format = AV_PIX_FMT_YUV420P;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x)
            frame->data[0][y * frame->linesize[0] + x] = std::uint8_t(y * 4 + x);
    }
    const struct {
        int degrees;
        int width;
        std::uint8_t firstRow[4];
    } cases[] = {{90, 2, {4, 0}}, {180, 4, {7, 6, 5, 4}}, {270, 2, {3, 7}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        FramePtr turned = RotateFrame(frame.get(), c.degrees);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->width, c.width);
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(turned->data[0][x], c.firstRow[x]);
    }
}

// A source on a pipe whose writer stalls: the open waits for data, the run's
// wait hook is called while it waits, and the run's stop ends the wait.
TEST(ReaderInterrupt, AStopReachesAReadThatWaitsOnAStalledPipe)
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("stalled.ts")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int writer = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    QFile clip(CMediaFixtures::Instance().Clip(QStringLiteral("clip.ts")));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray head = clip.read(4096);
    ASSERT_EQ(::write(writer, head.constData(), std::size_t(head.size())), head.size());

    auto interrupt = std::make_shared<CRunInterrupt>();
    int waits = 0;
    interrupt->SetWaitHook([&] {
        if (++waits == 3)
            interrupt->RequestStop();
    });
    CMediaFile file;
    file.SetInterrupt(interrupt);
    EXPECT_EQ(file.Open(QString::fromLocal8Bit(fifo)), E_ABORT);
    EXPECT_EQ(waits, 3);
    ::close(writer);
}

// A stop that cuts a seek (a Matroska file reads its index on the first one)
// fails that seek only: once the stop is over the same reader seeks and reads
// again, instead of being left closed.
TEST(ReaderInterrupt, AStoppedSeekLeavesTheFileOpen)
{
    auto file = OpenClip("clip.mkv");
    auto interrupt = std::make_shared<CRunInterrupt>();
    file->SetInterrupt(interrupt);
    interrupt->RequestStop();
    EXPECT_EQ(file->Restart(0.0), E_ABORT);
    interrupt->ClearStop();
    EXPECT_EQ(file->Restart(0.0), S_OK);
    std::shared_ptr<IMediaSample> sample;
    EXPECT_EQ(file->ReadVideoSample(sample), S_OK);
    EXPECT_TRUE(sample);
}

// What the window asks of a file: streams, formats and durations.
struct Answers {
    int videoStreams = 0;
    int audioStreams = 0;
    double videoDuration = 0.0;
    double audioDuration = 0.0;
    int width = 0;
    int sampleRate = 0;
    QString path;
    bool operator==(const Answers&) const = default;
};

Answers Ask(CMediaFile& file)
{
    Answers answers;
    answers.videoStreams = file.GetVideoStreamCount();
    answers.audioStreams = file.GetAudioStreamCount();
    answers.videoDuration = file.GetVideoDuration();
    answers.audioDuration = file.GetAudioDuration();
    CVideoStreamFormat video;
    file.GetVideoFormat(video);
    answers.width = video.width;
    answers.sampleRate = file.GetAudioOutputFormat().sampleRate;
    answers.path = file.GetPath();
    return answers;
}

// The same answers from another thread, within the bound. The asking thread
// is let go, so a file that keeps it waiting fails the test instead of hanging it.
bool AnswersAtOnce(const std::shared_ptr<CMediaFile>& file, const Answers& expected)
{
    auto answer = std::make_shared<std::promise<Answers>>();
    std::future<Answers> answered = answer->get_future();
    std::thread([file, answer] { answer->set_value(Ask(*file)); }).detach();
    if (answered.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the questions waited";
        return false;
    }
    return answered.get() == expected;
}

// A listener of the open runs with no lock held: another thread's questions
// answer from the moment the file knows its streams.
TEST(MediaFileLocks, AListenerOfTheOpenHoldsUpNoQuestion)
{
    struct Listener final : IMediaFileEvents {
        HRESULT Invoke(int, CProgressEventArgs& args) override
        {
            auto opening = file.lock();
            if (args.percent == 100 && opening) {
                const Answers expected = Ask(*opening);
                answered = expected.videoStreams == 1 && expected.width == 176 && AnswersAtOnce(opening, expected);
            }
            return S_OK;
        }
        std::weak_ptr<CMediaFile> file;
        bool answered = false;
    };
    auto file = std::make_shared<CMediaFile>();
    auto listener = std::make_shared<Listener>();
    listener->file = file;
    std::uint32_t cookie = 0;
    ASSERT_EQ(file->Advise(listener, cookie), S_OK);
    ASSERT_EQ(file->Open(CMediaFixtures::Instance().Clip(QStringLiteral("clip.flv"))), S_OK);
    EXPECT_TRUE(listener->answered);
}

// A read that waits on a stalled pipe holds up none of the window's questions;
// the run's stop then ends the read.
TEST(MediaFileLocks, AReadThatWaitsOnAStalledPipeHoldsUpNoQuestion)
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("stalled.mkv")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int writer = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    // A quarter of a minute-long clip (more than the open looks at), in one
    // write into a pipe made large enough; the writer stays, so the read
    // after it waits.
    QFile clip(CMediaFixtures::Instance().Clip(QStringLiteral("minute.mkv")));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray quarter = clip.read(clip.size() / 4);
    ASSERT_GE(::fcntl(writer, F_SETPIPE_SZ, 1 << 20), quarter.size());
    ASSERT_EQ(::write(writer, quarter.constData(), std::size_t(quarter.size())), quarter.size());
    auto file = std::make_shared<CMediaFile>();
    auto interrupt = std::make_shared<CRunInterrupt>();
    file->SetInterrupt(interrupt);
    int openWaits = 0;
    interrupt->SetWaitHook([&] {
        if (++openWaits > 500)
            interrupt->RequestStop(); // the open itself waited: give up rather than hang
    });
    ASSERT_EQ(file->Open(QString::fromLocal8Bit(fifo)), S_OK);
    const Answers expected = Ask(*file);
    ASSERT_EQ(expected.videoStreams, 1);
    std::promise<void> waiting;
    std::atomic<bool> told{false};
    std::thread reading([&] {
        // The read thread tells once its read waits for data; the hook is its own.
        interrupt->SetWaitHook([&] {
            if (!told.exchange(true))
                waiting.set_value();
        });
        HRESULT hr = S_OK;
        for (int turn = 0; turn < 1000 && hr == S_OK; ++turn) {
            std::shared_ptr<IMediaSample> sample;
            hr = file->ReadVideoSample(sample);
        }
    });
    const bool stalled = waiting.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(stalled) << "the read never waited";
    if (stalled) {
        EXPECT_TRUE(AnswersAtOnce(file, expected));
    }
    interrupt->RequestStop();
    reading.join();
    ::close(writer);
}

} // namespace
