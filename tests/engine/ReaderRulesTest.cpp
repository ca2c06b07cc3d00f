// Readers: their own streams only, pictures turned upright, and a stop that
// reaches a read waiting for data.

#include "engine/FrameRotation.h"
#include "engine/MediaFile.h"
#include "engine/RunInterrupt.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace
