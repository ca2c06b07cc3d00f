/*
 * Tests that clips are joined into a conversion task with a delete zone across the join, that
 * samples can be read back from the task, and that a media writer can write them to PSP and AVI
 * containers. Each task is built in a fixed order: set a profile, add segments, optionally set
 * delete zones, set output formats, call Prepare, then read samples, with Restart to start reading
 * again from a given time. A writer needs a container type and a profile before BeginWrite, and
 * Close or the writer's destructor finishes the file. The MPEG-4 tests write one AVI per option
 * set and compare either the file bytes or the picture types that ffprobe reports.
 */
#include "engine/CodecMap.h"
#include "engine/ConversionTask.h"
#include "engine/MediaFile.h"
#include "engine/MediaWriter.h"
#include "engine/ProfileComponents.h"
#include "engine/TimeRangeList.h"
#include "support/MediaFixtures.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Failures here are EXPECTs, not ASSERTs, so a missing fixture or a failed Open is reported but a
// file object is still returned and the calling test goes on.
std::shared_ptr<CMediaFile> Open(const char* clip)
{
    const QString path = CMediaFixtures::Instance().Clip(QString::fromLatin1(clip));
    EXPECT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    auto file = std::make_shared<CMediaFile>();
    EXPECT_EQ(file->Open(path), S_OK);
    return file;
}

// A profile of its own: small H.264 and AAC, so the tests stay fast.
std::shared_ptr<IProfile> SmallProfile()
{
    auto profile = CreateProfileComponent();
    auto video = CreateVideoFormatComponent(VideoFormatClass::H264);
    video->SetCodecId(28);
    video->SetWidth(160);
    video->SetHeight(96);
    video->SetFrameRate(25.0);
    video->SetBitrate(200000);
    // This relies on the H.264 component also implementing IH264EncoderSettings, because the cast
    // result is used without a null check.
    std::dynamic_pointer_cast<IH264EncoderSettings>(video)->SetRateMode(2);
    auto audio = CreateAudioFormatComponent(AudioFormatClass::Aac);
    audio->SetSampleRate(44100);
    audio->SetChannels(2);
    audio->SetBitrate(96000);
    profile->AddStream(video);
    profile->AddStream(audio);
    return profile;
}

// The output formats of the small profile: 160x96 pictures, 44.1 kHz stereo.
void SetSmallOutput(CConversionTask& task)
{
    // Kept equal to SmallProfile's 160x96 and 44100 Hz stereo; ReadAll checks every frame against
    // 160x96.
    CVideoStreamFormat video;
    video.width = 160;
    video.height = 96;
    video.pixelFormat = kPixelFormatYuv420;
    task.SetVideoOutputFormat(video);
    CAudioStreamFormat audio;
    audio.sampleRate = 44100;
    audio.channels = 2;
    task.SetAudioOutputFormat(audio);
}

// Two sources one after the other, with a zone across the join.
std::shared_ptr<CConversionTask> JoinedTask(const std::shared_ptr<CMediaFile>& a, const std::shared_ptr<CMediaFile>& b,
                                            std::int32_t ids[2])
{
    // Each clip adds 2000 ms to stream 0, and the zone 1500–2500 removes 1000 ms around the join
    // at 2000. The result is 2000 + 2000 − 1000 = 3000 ms, which the tests expect.
    auto task = std::make_shared<CConversionTask>();
    task->SetProfile(SmallProfile());
    std::int32_t audioId = 0;
    // ids receives the segment ids that ReadAll later matches against GetCurrentSegmentId; audioId
    // is shared by both audio segments and is not read afterwards.
    task->AddVideoSegment(0, a, 2000.0, ids[0]);
    task->AddVideoSegment(0, b, 2000.0, ids[1]);
    task->AddAudioSegment(0, a, 2000.0, audioId);
    task->AddAudioSegment(0, b, 2000.0, audioId);
    auto zones = std::make_shared<CTimeRangeList>();
    zones->SetEnabled(-1);
    zones->Add(1500.0, 2500.0, 0, nullptr);
    task->SetVideoDeleteZones(0, zones);
    task->SetAudioDeleteZones(0, zones);
    SetSmallOutput(*task);
    EXPECT_EQ(task->Prepare(), S_OK);
    return task;
}

// Results of one full read. starts and segments hold one entry per video sample, videoEnd is the
// end of the last video sample, audio is the summed audio duration in ms, and audioHash is the MD5
// of all audio bytes.
struct Reading {
    std::vector<double> starts;
    std::vector<std::int32_t> segments;
    double videoEnd = 0.0;
    double audio = 0.0;
    QByteArray audioHash;
};

Reading ReadAll(CConversionTask& task)
{
    Reading reading;
    std::shared_ptr<IMediaSample> sample;
    // All video is drained before any audio is read. The 0.01 ms slack absorbs rounding when a
    // sample starts exactly where the previous one ended.
    while (task.ReadVideoSample(sample) == S_OK) {
        // In order and never overlapping (a source may skip a frame).
        EXPECT_GE(sample->GetStart(), reading.videoEnd - 0.01) << reading.starts.size();
        const CVideoStreamFormat format = sample->GetVideoFrame()->GetFormat();
        EXPECT_EQ(format.width, 160);
        EXPECT_EQ(format.height, 96);
        reading.starts.push_back(sample->GetStart());
        reading.segments.push_back(task.GetCurrentSegmentId(0));
        reading.videoEnd = sample->GetEnd();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Audio is requested in 500 ms amounts until the task stops returning S_OK.
    while (task.ReadAudioSample(500.0, sample) == S_OK) {
        reading.audio += sample->GetDuration();
        hash.addData(QByteArrayView(sample->GetBuffer(), sample->GetSize()));
    }
    reading.audioHash = hash.result();
    return reading;
}

TEST(ConversionTask, JoinsSegmentsAndCutsZonesFromBothStreams)
{
    auto a = Open("clip.avi");
    auto b = Open("clip.mkv");
    std::int32_t ids[2] = {};
    auto task = JoinedTask(a, b, ids);
    // Both durations already reflect the cut: 4000 ms of sources minus the 1000 ms zone.
    EXPECT_DOUBLE_EQ(task->GetVideoDuration(), 3000.0);
    EXPECT_DOUBLE_EQ(task->GetAudioDuration(), 3000.0);
    const Reading reading = ReadAll(*task);
    EXPECT_NEAR(reading.videoEnd, 3000.0, 1.0);
    EXPECT_NEAR(reading.audio, 3000.0, 1.0);
    ASSERT_FALSE(reading.segments.empty());
    EXPECT_EQ(reading.segments.front(), ids[0]);
    EXPECT_EQ(reading.segments.back(), ids[1]);
    // Once the last sample has been read, no segment is current.
    EXPECT_EQ(task->GetCurrentSegmentId(0), -1); // after the last
}

// Sound that outlasts the picture: the last picture is held until the sound
// ends, also where reading starts past the picture, after a cut or a seek.
TEST(ConversionTask, TheLastPictureIsHeldPastACutOrASeekBeyondThePicture)
{
    // Traced cases, with the picture ending at 1000. A 1500–2500 cut removes 1000 ms of held time,
    // so video ends at 2900. A 500–1500 cut removes 500 ms of picture and 500 ms of held time,
    // which also ends at 2900. With no zone, a seek to 2500 must still produce a first frame near
    // 2500, and video ends at 3900.
    constexpr double kLength = 3900.0; // a 1 s picture over 3.9 s of sound
    const struct {
        double zoneStart, zoneEnd, restart, end;
    } cases[] = {
        {1500.0, 2500.0, 0.0, kLength - 1000.0}, // a cut in the held time
        {500.0, 1500.0, 0.0, kLength - 1000.0},  // a cut across the picture's end
        {-1.0, -1.0, 2500.0, kLength},           // a seek into the held time
    };
    auto file = Open("longsound.mkv");
    for (const auto& c : cases) {
        // Both values are traced so that a failure shows which case it came from; a zoneStart of
        // -1 marks the case with no zones.
        SCOPED_TRACE(c.zoneStart);
        SCOPED_TRACE(c.restart);
        auto task = std::make_shared<CConversionTask>();
        task->SetProfile(SmallProfile());
        std::int32_t id = 0;
        task->AddVideoSegment(0, file, kLength, id);
        task->AddAudioSegment(0, file, kLength, id);
        if (c.zoneStart >= 0.0) {
            auto zones = std::make_shared<CTimeRangeList>();
            zones->SetEnabled(-1);
            zones->Add(c.zoneStart, c.zoneEnd, 0, nullptr);
            task->SetVideoDeleteZones(0, zones);
            task->SetAudioDeleteZones(0, zones);
        }
        SetSmallOutput(*task);
        ASSERT_EQ(task->Prepare(), S_OK);
        // Called for every case, so the cut cases also exercise Restart(0.0) right after Prepare.
        ASSERT_EQ(task->Restart(c.restart), S_OK);
        std::shared_ptr<IMediaSample> sample;
        ASSERT_EQ(task->ReadVideoSample(sample), S_OK);
        EXPECT_NEAR(sample->GetStart(), c.restart, 50.0);
        double end = sample->GetEnd();
        while (task->ReadVideoSample(sample) == S_OK)
            end = sample->GetEnd();
        EXPECT_NEAR(end, c.end, 50.0);
    }
}

// Video start times must match exactly, and the audio must match byte for byte through its hash,
// after restarting from 0.
TEST(ConversionTask, ReadingAgainGivesTheSameSamples)
{
    auto a = Open("clip.avi");
    auto b = Open("clip.mkv");
    std::int32_t ids[2] = {};
    auto task = JoinedTask(a, b, ids);
    const Reading first = ReadAll(*task);
    ASSERT_EQ(task->Restart(0.0), S_OK);
    const Reading second = ReadAll(*task);
    EXPECT_EQ(first.starts, second.starts);
    EXPECT_EQ(first.audioHash, second.audioHash);
}

TEST(ConversionTask, StoppingHalfWayLeavesNothingRunning)
{
    auto a = Open("clip.avi");
    auto b = Open("clip.mkv");
    std::int32_t ids[2] = {};
    auto task = JoinedTask(a, b, ids);
    std::shared_ptr<IMediaSample> sample;
    ASSERT_EQ(task->ReadVideoSample(sample), S_OK);
    // Dropping the last reference while samples are still unread is the whole check: the test
    // passes if destruction returns.
    task.reset(); // the read-ahead stops with the task
}

TEST(MediaWriter, WritesThePspContainerFromATask)
{
    QTemporaryDir dir;
    auto a = Open("clip.avi");
    auto b = Open("clip.mkv");
    std::int32_t ids[2] = {};
    auto task = JoinedTask(a, b, ids);
    CMediaWriter writer;
    // An unknown container id is rejected, and BeginWrite refuses to start until a profile is set.
    EXPECT_EQ(writer.SetContainerType(12345), E_MEDIA_UNSUPPORTED);
    ASSERT_EQ(writer.SetContainerType(kContainerPsp), S_OK);
    EXPECT_EQ(writer.BeginWrite(dir.filePath(QStringLiteral("x.mp4"))), E_INVALIDARG); // no profile yet
    ASSERT_EQ(writer.SetProfile(task->GetProfile()), S_OK);
    const QString path = dir.filePath(QStringLiteral("out.mp4"));
    ASSERT_EQ(writer.BeginWrite(path), S_OK);
    EXPECT_TRUE(writer.IsOutputOpen());
    std::shared_ptr<IMediaSample> sample;
    while (task->ReadVideoSample(sample) == S_OK) {
        ASSERT_EQ(writer.WriteVideoSample(sample), S_OK);
        // Interleaving: after each video sample, audio is requested for the time video is ahead.
        // For example, 40 ms of video against 0 ms of audio requests 40 ms.
        const double amount = writer.GetVideoWritten() - writer.GetAudioWritten();
        if (amount > 0.0 && task->ReadAudioSample(amount, sample) == S_OK) {
            ASSERT_EQ(writer.WriteAudioSample(sample), S_OK);
        }
    }
    // At 25 fps one frame lasts 40 ms, so this tolerance allows one frame.
    EXPECT_NEAR(writer.GetVideoWritten(), 3000.0, 40.0);
    EXPECT_NEAR(writer.GetAudioWritten(), writer.GetVideoWritten(), 1.0);
    ASSERT_EQ(writer.Close(), S_OK);
    EXPECT_FALSE(writer.IsOutputOpen());

    CMediaFile written;
    ASSERT_EQ(written.Open(path), S_OK);
    EXPECT_EQ(written.GetVideoStreamCount(), 1);
    EXPECT_EQ(written.GetAudioStreamCount(), 1);
    EXPECT_NEAR(written.GetVideoDuration(), 3000.0, 40.0);
    CVideoStreamFormat format;
    written.GetVideoFormat(format);
    EXPECT_EQ(format.width, 160);
    EXPECT_EQ(format.height, 96);
}

// The writer goes out of scope still open after at most 10 frames and without Close; its
// destructor must leave a file that CMediaFile can open.
TEST(MediaWriter, AWriterDroppedWhileOpenFinishesItsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("open.mp4"));
    {
        auto a = Open("clip.avi");
        auto task = std::make_shared<CConversionTask>();
        task->SetProfile(SmallProfile());
        std::int32_t id = 0;
        task->AddVideoSegment(0, a, 2000.0, id);
        ASSERT_EQ(task->Prepare(), S_OK);
        CMediaWriter writer;
        writer.SetContainerType(kContainerPsp);
        writer.SetProfile(task->GetProfile());
        ASSERT_EQ(writer.BeginWrite(path), S_OK);
        std::shared_ptr<IMediaSample> sample;
        for (int i = 0; i < 10 && task->ReadVideoSample(sample) == S_OK; ++i)
            writer.WriteVideoSample(sample);
    }
    CMediaFile written;
    EXPECT_EQ(written.Open(path), S_OK);
}

TEST(MediaWriter, AFolderThatIsNotThereLeavesNoFile)
{
    QTemporaryDir dir;
    CMediaWriter writer;
    writer.SetContainerType(kContainerPsp);
    writer.SetProfile(SmallProfile());
    const QString path = dir.filePath(QStringLiteral("missing/out.mp4"));
    // A missing parent folder must make BeginWrite fail, leave the writer closed and create no
    // file; Close on a writer that never opened still returns S_OK.
    EXPECT_LT(writer.BeginWrite(path), 0);
    EXPECT_FALSE(writer.IsOutputOpen());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(writer.Close(), S_OK);
}


// The video of clip.avi written to an AVI file through an MPEG-4 (XviD)
// profile at 160x96, after `change` has set its options.
QString WriteXvid(const QTemporaryDir& dir, const char* name, const std::function<void(IXviDEncoderSettings&)>& change)
{
    // The base settings come first and `change` runs after them, so it can override width, rate or
    // bitrate. The profile has only a video stream, so the AVI gets no audio.
    auto video = CreateVideoFormatComponent(VideoFormatClass::XviD);
    video->SetWidth(160);
    video->SetHeight(96);
    video->SetFrameRate(25.0);
    video->SetBitrate(150000);
    change(*std::dynamic_pointer_cast<IXviDEncoderSettings>(video));
    auto profile = CreateProfileComponent();
    profile->AddStream(video);

    auto task = std::make_shared<CConversionTask>();
    task->SetProfile(profile);
    std::int32_t id = 0;
    task->AddVideoSegment(0, Open("clip.avi"), 2000.0, id);
    CVideoStreamFormat format;
    format.width = 160;
    format.height = 96;
    format.pixelFormat = kPixelFormatYuv420;
    task->SetVideoOutputFormat(format);
    EXPECT_EQ(task->Prepare(), S_OK);
    CMediaWriter writer;
    writer.SetContainerType(kContainerAvi);
    writer.SetProfile(profile);
    const QString path = dir.filePath(QLatin1String(name) + QStringLiteral(".avi"));
    EXPECT_EQ(writer.BeginWrite(path), S_OK);
    std::shared_ptr<IMediaSample> sample;
    while (task->ReadVideoSample(sample) == S_OK)
        EXPECT_EQ(writer.WriteVideoSample(sample), S_OK);
    EXPECT_EQ(writer.Close(), S_OK);
    return path;
}

// The picture types of a file's video in the order shown, "IBBBP...".
QString PictureTypes(const QString& path)
{
    // Needs ffprobe on the PATH. With csv=p=0 it prints one picture type per line, and removing
    // newlines and commas turns that into a single string such as "IBBP".
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v"), QStringLiteral("-show_entries"),
                                            QStringLiteral("frame=pict_type"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), path});
    EXPECT_TRUE(probe.waitForFinished(60000));
    return QString::fromLatin1(probe.readAllStandardOutput()).remove(QLatin1Char('\n')).remove(QLatin1Char(','));
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    // The open result is not checked, so a missing file yields an empty array; the first MPEG-4
    // test asserts the base file is not empty.
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Each MPEG-4 option that FFmpeg's encoder has a counterpart of changes the
// stream written; searching no motion at all costs bits at a fixed quantizer.
TEST(MediaWriter, MpegFourEncoderOptionsChangeTheStream)
{
    QTemporaryDir dir;
    // A fixed quantizer with bitrate control off keeps size differences down to the encoder
    // options rather than rate control.
    const auto fixed = [](IXviDEncoderSettings& x) {
        x.SetUseBitrate(false);
        x.SetQuantizer(500);
    };
    const QString base = WriteXvid(dir, "base", fixed);
    const QByteArray baseBytes = Contents(base);
    ASSERT_FALSE(baseBytes.isEmpty());

    const QString still = WriteXvid(dir, "still", [&](IXviDEncoderSettings& x) {
        fixed(x);
        x.SetMotionSearch(0);
    });
    // Integer arithmetic asks for more than 5% growth. A 20000-byte base, for example, needs a
    // still file over 21000 bytes.
    EXPECT_GT(QFileInfo(still).size(), QFileInfo(base).size() * 21 / 20);

    struct Option {
        const char* name;
        std::function<void(IXviDEncoderSettings&)> change;
    };
    const Option options[] = {
        {"motion-low", [](IXviDEncoderSettings& x) { x.SetMotionSearch(2); }},
        {"vhq-off", [](IXviDEncoderSettings& x) { x.SetVhqMode(0); }},
        {"vhq-wide", [](IXviDEncoderSettings& x) { x.SetVhqMode(4); }},
        {"no-chroma-motion", [](IXviDEncoderSettings& x) { x.SetChromaMotion(false); }},
    };
    // Each option is applied on top of the fixed-quantizer settings and must change at least one
    // byte of the file.
    for (const auto& option : options) {
        SCOPED_TRACE(option.name);
        const QString path = WriteXvid(dir, option.name, [&](IXviDEncoderSettings& x) {
            fixed(x);
            option.change(x);
        });
        EXPECT_NE(Contents(path), baseBytes);
    }

    // Lumimasking and the B-VOP quantizer rules act through the rate control.
    const QString rated = WriteXvid(dir, "rated", [](IXviDEncoderSettings&) {});
    const Option rateOptions[] = {
        {"lumimasking", [](IXviDEncoderSettings& x) { x.SetLumiMasking(true); }},
        {"bquant-ratio", [](IXviDEncoderSettings& x) { x.SetBQuantRatio(300); }},
        {"bquant-offset", [](IXviDEncoderSettings& x) { x.SetBQuantOffset(400); }},
    };
    for (const auto& option : rateOptions) {
        SCOPED_TRACE(option.name);
        EXPECT_NE(Contents(WriteXvid(dir, option.name, option.change)), Contents(rated));
    }
}

// Up to five B-VOPs in a row, as the B-VOP page offers; none when unticked.
TEST(MediaWriter, MpegFourTakesAsManyConsecutiveBVopsAsSet)
{
    QTemporaryDir dir;
    const QString five = PictureTypes(WriteXvid(dir, "five", [](IXviDEncoderSettings& x) { x.SetMaxBVops(5); }));
    EXPECT_TRUE(five.contains(QStringLiteral("PBBBBBP")) || five.contains(QStringLiteral("IBBBBBP"))) << five.toStdString();
    EXPECT_FALSE(five.contains(QStringLiteral("BBBBBB"))) << five.toStdString();
    const QString none = PictureTypes(WriteXvid(dir, "none", [](IXviDEncoderSettings& x) { x.SetUseBVops(false); }));
    // Without this, an empty ffprobe output would pass the no-B check below trivially.
    EXPECT_FALSE(none.isEmpty());
    EXPECT_FALSE(none.contains(QLatin1Char('B'))) << none.toStdString();
}

} // namespace
