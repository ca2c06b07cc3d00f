#include "ConversionTestSupport.h"
#include "OutputProbe.h"

#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "engine/CodecMap.h"
#include "engine/RunInterrupt.h"
#include "support/FakeDiskSpace.h"
#include "support/FileSizeLimit.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPspFrame = 1001.0 / 30000.0; // seconds

// One run's own output folder and what the run told its callback.
struct CRun {
    CRun() { callback.m_folder = dir.path(); }
    QTemporaryDir dir;
    CRecordingCallback callback;
};

class ConversionEndToEnd : public ::testing::Test {
protected:
    // A case of a table starts over with a folder and a callback of its own.
    void NextRun() { m_run = std::make_unique<CRun>(); }
    CRecordingCallback& Callback() { return m_run->callback; }
    QString Folder() const { return m_run->dir.path(); }

    // Opens the sources, builds their job with the profile and converts it
    // into the run's folder.
    void Convert(const QStringList& sources, const std::shared_ptr<IProfile>& profile,
                 const std::function<void(COutputJob&)>& edit = {})
    {
        std::vector<std::unique_ptr<CMediaItem>> items;
        COutputJob job(nullptr);
        for (const QString& source : sources) {
            items.push_back(std::make_unique<CMediaItem>(nullptr));
            ASSERT_EQ(items.back()->Open(false, source), 0) << source.toStdString();
            job.Sources().push_back(items.back().get());
        }
        if (edit)
            edit(job);
        ASSERT_EQ(job.Rebuild(false, true, true, profile, kContainerPsp), S_OK);
        CConversionRunner runner;
        runner.SetCallback(&Callback());
        m_runner = &runner;
        EXPECT_EQ(runner.Convert(job.Task()), S_OK);
        m_runner = nullptr;
    }

    CFakeDiskSpace m_disk;
    CConversionRunner* m_runner = nullptr; // during Convert
    std::unique_ptr<CRun> m_run = std::make_unique<CRun>();
};

TEST_F(ConversionEndToEnd, OneInputBecomesAPspFile)
{
    const QString source = Clip("clip.avi");
    const double seconds = ProbeOutput(source).videoSeconds;
    Convert({source}, ShippedPspProfile(0));
    ASSERT_TRUE(Callback().m_errors.isEmpty());
    ASSERT_EQ(Callback().m_given.size(), 1);
    const OutputProbe probe = ProbeOutput(Callback().m_given.front());
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.brand, QStringLiteral("MSNV"));
    EXPECT_EQ(probe.videoStreams, 1);
    EXPECT_EQ(probe.audioStreams, 1);
    EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(probe.videoProfile, QStringLiteral("Main"));
    EXPECT_EQ(probe.videoLevel, 21);
    EXPECT_EQ(probe.audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(probe.width, 480);
    EXPECT_EQ(probe.height, 272);
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(probe.channels, 2);
    EXPECT_NEAR(probe.videoFrames, seconds / kPspFrame, 1.0);
    EXPECT_NEAR(probe.videoSeconds, seconds, kPspFrame);
    EXPECT_NEAR(probe.audioSeconds, seconds, kPspFrame);
}

} // namespace

namespace {

std::shared_ptr<IH264EncoderSettings> H264Of(const std::shared_ptr<IProfile>& profile)
{
    return std::dynamic_pointer_cast<IH264EncoderSettings>(profile->GetVideoStream(0));
}

TEST_F(ConversionEndToEnd, EveryShippedProfileWritesTheFileItDescribes)
{
    // Each profile the program ships, as the user picks it from the list: the
    // picture size, codec and rate it names, AAC sound at 48 kHz in stereo.
    const struct {
        const char* codec;
        int width;
        int height;
    } profiles[] = {
        {"h264", 480, 272}, {"h264", 480, 272}, {"h264", 368, 208}, {"h264", 320, 240},
        {"mpeg4", 480, 272}, {"mpeg4", 368, 208}, {"mpeg4", 320, 240},
    };
    const QString source = Clip("wide.mp4");
    const double seconds = ProbeOutput(source).videoSeconds;
    for (int index = 0; index < int(std::size(profiles)); ++index) {
        SCOPED_TRACE(index);
        NextRun();
        const std::shared_ptr<IProfile> profile = ShippedPspProfile(index);
        ASSERT_TRUE(profile);
        Convert({source}, profile);
        ASSERT_TRUE(Callback().m_errors.isEmpty());
        ASSERT_EQ(Callback().m_given.size(), 1);
        const OutputProbe probe = ProbeOutput(Callback().m_given.front());
        ASSERT_TRUE(probe.opened);
        EXPECT_EQ(probe.brand, QStringLiteral("MSNV"));
        EXPECT_EQ(probe.videoCodec, QLatin1String(profiles[index].codec));
        EXPECT_EQ(probe.width, profiles[index].width);
        EXPECT_EQ(probe.height, profiles[index].height);
        EXPECT_NEAR(probe.frameRate, 1.0 / kPspFrame, 0.05);
        EXPECT_NEAR(probe.videoFrames, seconds / kPspFrame, 1.0);
        EXPECT_NEAR(probe.videoSeconds, seconds, kPspFrame);
        EXPECT_EQ(probe.audioCodec, QStringLiteral("aac"));
        EXPECT_EQ(probe.sampleRate, 48000);
        EXPECT_EQ(probe.channels, 2);
        EXPECT_NEAR(probe.audioSeconds, seconds, kPspFrame);
    }
}

// "No audio" is one of the PSP's audio choices: the file holds the pictures alone.
TEST_F(ConversionEndToEnd, AProfileWithoutSoundWritesThePicturesAlone)
{
    const std::shared_ptr<IProfile> profile = ShippedPspProfile(4);
    ASSERT_TRUE(profile);
    const auto video = profile->GetVideoStream(0);
    profile->RemoveAllStreams();
    profile->AddStream(video);
    const QString source = Clip("clip.avi");
    const double seconds = ProbeOutput(source).videoSeconds;
    Convert({source}, profile);
    EXPECT_TRUE(Callback().m_errors.isEmpty());
    ASSERT_EQ(Callback().m_given.size(), 1);
    const OutputProbe probe = ProbeOutput(Callback().m_given.front());
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.videoCodec, QStringLiteral("mpeg4"));
    EXPECT_NEAR(probe.videoSeconds, seconds, kPspFrame);
    EXPECT_EQ(probe.audioStreams, 0);
}

// The first half of a clip, as a download that stopped leaves it: its index
// still names the whole length.
QString CutShort(const char* clip)
{
    QFile whole(Clip(clip));
    if (!whole.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = whole.readAll();
    return CMediaFixtures::Instance().WriteFile(QStringLiteral("cut-") + QLatin1String(clip),
                                                bytes.left(bytes.size() / 2));
}

// A file cut short on disk (a download that stopped) still names its whole
// length in its index or header: the output ends where its pictures and
// sound end, not in seconds of its last picture over silence, and the run's
// progress reaches its end there. An AVI without its index and an FLV
// without one say where they end only in their blocks.
TEST_F(ConversionEndToEnd, ASourceCutShortEndsWhereWhatItHoldsEnds)
{
    const struct {
        const char* clip;
        double named; // seconds
    } cases[] = {{"indexfirst.mp4", 4.0}, {"indexfirstsilent.mp4", 4.0}, {"indexlast.mkv", 4.0}, {"clip.avi", 2.0},
                 {"long.flv", 10.0}};
    for (const auto& [clip, named] : cases) {
        SCOPED_TRACE(clip);
        const QString cut = CutShort(clip);
        NextRun();
        Convert({cut}, ShippedPspProfile(0));
        EXPECT_TRUE(Callback().m_errors.isEmpty());
        ASSERT_EQ(Callback().m_given.size(), 1);
        const OutputProbe probe = ProbeOutput(Callback().m_given.front());
        ASSERT_TRUE(probe.opened);
        EXPECT_GT(probe.videoSeconds, named / 4);
        EXPECT_LT(probe.videoSeconds, named * 3 / 4);
        EXPECT_NEAR(probe.audioSeconds, probe.videoSeconds, 2 * kPspFrame);
        ASSERT_FALSE(Callback().m_progress.isEmpty());
        const auto& last = Callback().m_progress.back();
        EXPECT_NEAR(last.runDone / last.runTotal, 1.0, 0.05) << "the progress bar ends full";
        EXPECT_NEAR(last.runTotal / 1000.0, probe.videoSeconds, 0.1);
    }
}

// Sound alone from a file cut short: as long as what the file holds, not
// padded with silence to the length its index names.
TEST_F(ConversionEndToEnd, TheSoundOfASourceCutShortIsWhatItHolds)
{
    const QString cut = CutShort("indexfirst.mp4");
    const std::shared_ptr<IProfile> profile = ShippedPspProfile(0);
    ASSERT_TRUE(profile);
    const auto sound = profile->GetAudioStream(0);
    ASSERT_TRUE(sound);
    profile->RemoveAllStreams();
    profile->AddStream(sound);
    Convert({cut}, profile);
    EXPECT_TRUE(Callback().m_errors.isEmpty());
    const OutputProbe probe = ProbeOutput(Callback().m_given.value(0));
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.videoStreams, 0);
    EXPECT_GT(probe.audioSeconds, 1.0);
    EXPECT_LT(probe.audioSeconds, 3.0);
}

// A source cut short in the middle of a joined list: the next source follows
// where it ends, with no held picture over silence between them.
TEST_F(ConversionEndToEnd, AJoinedSourceCutShortIsFollowedAtOnce)
{
    const struct {
        const char* clip;
        double named; // seconds
    } cases[] = {{"indexfirst.mp4", 4.0}, {"clip.flv", 2.0}};
    for (const auto& [clip, named] : cases) {
        SCOPED_TRACE(clip);
        const QString cut = CutShort(clip);
        const QString last = Clip("magenta.mp4");
        NextRun();
        Convert({Clip("clip.avi"), cut, last}, ShippedPspProfile(0));
        ASSERT_TRUE(Callback().m_errors.isEmpty());
        CMediaItem item(nullptr);
        ASSERT_EQ(item.Open(false, cut), 0);
        ASSERT_FALSE(item.VideoTracks().empty());
        const double cutSeconds = item.VideoTracks().front()->m_duration / 1000.0;
        EXPECT_GT(cutSeconds, named / 4);
        EXPECT_LT(cutSeconds, named * 3 / 4) << "the cut source counts what it holds";
        const double held = ProbeOutput(Clip("clip.avi")).videoSeconds + cutSeconds + ProbeOutput(last).videoSeconds;
        const OutputProbe probe = ProbeOutput(Callback().m_given.value(0));
        ASSERT_TRUE(probe.opened);
        EXPECT_NEAR(probe.videoSeconds, held, 2 * kPspFrame);
        EXPECT_NEAR(probe.audioSeconds, held, 2 * kPspFrame);
    }
}

// A slideshow whose last slide stays two seconds, as an animation may say
// while its rate says a fifth of a second: that slide keeps its time, alone
// and joined, instead of lasting one frame and the next file taking its place.
TEST_F(ConversionEndToEnd, ASlideShownLongerThanTheRateKeepsItsTime)
{
    QFile made(Clip("slides.gif"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    QByteArray bytes = made.readAll();
    // The delay of the last picture (hundredths of a second) in its graphic control block.
    const qsizetype control = bytes.lastIndexOf(QByteArray("\x21\xf9\x04", 3));
    ASSERT_GT(control, 0);
    bytes[control + 4] = char(200);
    bytes[control + 5] = 0;
    const QString slides = CMediaFixtures::Instance().WriteFile(QStringLiteral("longlast.gif"), bytes);
    constexpr double kSlides = 0.8 + 2.0;
    const QString white = Clip("white.mp4");
    const double whiteSeconds = ProbeOutput(white).videoSeconds;

    struct Case {
        const char* what;
        QStringList sources;
        double seconds;
    };
    const Case cases[] = {
        {"alone", {slides}, kSlides},
        {"joined", {slides, white}, kSlides + whiteSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextRun();
        Convert(c.sources, ShippedPspProfile(0));
        ASSERT_TRUE(Callback().m_errors.isEmpty());
        const QString output = Callback().m_given.value(0);
        const OutputProbe probe = ProbeOutput(output);
        EXPECT_NEAR(probe.videoSeconds, c.seconds, 2 * kPspFrame);
        EXPECT_NEAR(probe.audioSeconds, c.seconds, 2 * kPspFrame);
        if (c.sources.size() > 1) {
            EXPECT_NEAR(FirstBrightPicture(output, 1.0 / kPspFrame), kSlides, 2 * kPspFrame)
                << "the white file begins where the slides end";
        }
    }
}

// A source whose picture begins after its sound, or whose sound begins after
// its picture, keeps them together: the picture turns white where the tone
// begins, and the output runs to where the later of them ends.
TEST_F(ConversionEndToEnd, APictureOrSoundThatBeginsLateStaysInTimeWithTheOther)
{
    for (const char* clip : {"latepicture.mp4", "latesound.mp4"}) {
        SCOPED_TRACE(clip);
        NextRun();
        Convert({Clip(clip)}, ShippedPspProfile(0));
        EXPECT_TRUE(Callback().m_errors.isEmpty());
        ASSERT_EQ(Callback().m_given.size(), 1);
        const QString output = Callback().m_given.front();
        const double white = FirstBrightPicture(output, 1.0 / kPspFrame);
        const double tone = FirstLoudSound(output);
        EXPECT_NEAR(white, 1.5, 2 * kPspFrame);
        EXPECT_NEAR(tone, 1.5, 2 * kPspFrame);
        const OutputProbe probe = ProbeOutput(output);
        EXPECT_NEAR(probe.videoSeconds, 2.5, 2 * kPspFrame);
        EXPECT_NEAR(probe.audioSeconds, 2.5, 2 * kPspFrame);
    }
}

TEST_F(ConversionEndToEnd, JoinedInputsMakeOneFileAsLongAsBoth)
{
    const QString first = Clip("clip.avi");
    const QString second = Clip("silent.mp4");
    const double seconds = ProbeOutput(first).videoSeconds + ProbeOutput(second).videoSeconds;
    Convert({first, second}, ShippedPspProfile(0));
    ASSERT_TRUE(Callback().m_errors.isEmpty());
    ASSERT_EQ(Callback().m_given.size(), 1);
    const OutputProbe probe = ProbeOutput(Callback().m_given.front());
    EXPECT_NEAR(probe.videoFrames, seconds / kPspFrame, 1.0);
    EXPECT_NEAR(probe.videoSeconds, seconds, kPspFrame);
    EXPECT_NEAR(probe.audioSeconds, seconds, kPspFrame);
}

TEST_F(ConversionEndToEnd, ATransportStreamKeepsThePicturesBeforeItsFirstSearchPoint)
{
    // A search by time for the start of such a stream lands past its only key
    // picture: the file came out with no picture at all and the item failed.
    const QString source = Clip("camera.m2ts");
    const double seconds = ProbeOutput(source).videoSeconds;
    Convert({source}, ShippedPspProfile(0));
    ASSERT_TRUE(Callback().m_errors.isEmpty());
    const OutputProbe probe = ProbeOutput(Callback().m_given.value(0));
    EXPECT_NEAR(probe.videoFrames, seconds / kPspFrame, 2.0);
    EXPECT_NEAR(probe.audioSeconds, seconds, 2 * kPspFrame);
}

TEST_F(ConversionEndToEnd, ASourceWithoutSoundGetsSilenceAsLongAsThePicture)
{
    const QString source = Clip("silent.mp4");
    const double seconds = ProbeOutput(source).videoSeconds;
    Convert({source}, ShippedPspProfile(0));
    ASSERT_TRUE(Callback().m_errors.isEmpty());
    const OutputProbe probe = ProbeOutput(Callback().m_given.value(0));
    EXPECT_EQ(probe.audioStreams, 1);
    EXPECT_EQ(probe.audioCodec, QStringLiteral("aac"));
    EXPECT_NEAR(probe.audioSeconds, seconds, kPspFrame);
    EXPECT_NEAR(probe.videoSeconds, seconds, kPspFrame);
}

TEST_F(ConversionEndToEnd, DeleteZonesLeaveTheTimelineWithSoundInStep)
{
    const QString source = Clip("long.mp4");
    const double seconds = ProbeOutput(source).videoSeconds;
    Convert({source}, ShippedPspProfile(2), [](COutputJob& job) {
        job.CutRegions().push_back({1000.0, 4000.0});
        job.CutRegions().push_back({8000.0, 9000.0});
    });
    ASSERT_TRUE(Callback().m_errors.isEmpty());
    const OutputProbe probe = ProbeOutput(Callback().m_given.value(0));
    EXPECT_NEAR(probe.videoSeconds, seconds - 4.0, kPspFrame);
    EXPECT_NEAR(probe.audioSeconds, seconds - 4.0, kPspFrame);
    EXPECT_NEAR(probe.videoFrames, (seconds - 4.0) / kPspFrame, 1.0);
}

TEST_F(ConversionEndToEnd, MarkersSplitTheOutputIntoFilesThatAddUp)
{
    const QString source = Clip("long.mp4");
    const double seconds = ProbeOutput(source).videoSeconds;
    Convert({source}, ShippedPspProfile(2), [](COutputJob& job) {
        job.EditedMarkers() = {3000.0, 7000.0};
        job.Task()->SetFlags(kTaskSplitAtMarkers);
        job.Task()->SetMarkers(job.CreateMarkerList());
    });
    ASSERT_TRUE(Callback().m_errors.isEmpty());
    ASSERT_EQ(Callback().m_given.size(), 3);
    const double expected[] = {3.0, 4.0, seconds - 7.0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const OutputProbe probe = ProbeOutput(Callback().m_given[i]);
        EXPECT_NEAR(probe.videoSeconds, expected[i], kPspFrame);
        EXPECT_NEAR(probe.audioSeconds, expected[i], kPspFrame);
    }
}

// A marker less than half a picture before the end would leave a last piece
// without a picture of its own: it is passed over as one at the end is, and
// the run completes. A picture and a half before the end still splits.
TEST_F(ConversionEndToEnd, AMarkerInTheLastPictureMakesNoEmptyPiece)
{
    const struct {
        double picturesBeforeTheEnd;
        int files;
    } cases[] = {{0.3, 1}, {1.5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picturesBeforeTheEnd);
        NextRun();
        Convert({Clip("long.mp4")}, ShippedPspProfile(2), [&](COutputJob& job) {
            const double end = job.LengthOf(job.Sources().front());
            job.EditedMarkers() = {end - c.picturesBeforeTheEnd * kPspFrame * 1000.0};
            job.Task()->SetFlags(kTaskSplitAtMarkers);
            job.Task()->SetMarkers(job.CreateMarkerList());
        });
        EXPECT_TRUE(Callback().m_errors.isEmpty());
        ASSERT_EQ(Callback().m_given.size(), c.files);
        for (const QString& file : Callback().m_given)
            EXPECT_GT(ProbeOutput(file).videoFrames, 0) << file.toStdString();
    }
}

TEST_F(ConversionEndToEnd, SplitBySizeKeepsEveryPartWithinTheSize)
{
    const QString source = Clip("long.mp4");
    const double seconds = ProbeOutput(source).videoSeconds;
    constexpr int kSplitKb = 1300;
    Convert({source}, ShippedPspProfile(0), [](COutputJob& job) {
        job.Task()->SetFlags(kTaskSplitBySize);
        job.Task()->SetSplitSize(kSplitKb);
    });
    ASSERT_TRUE(Callback().m_errors.isEmpty());
    ASSERT_GE(Callback().m_given.size(), 2);
    double total = 0.0;
    for (const QString& part : Callback().m_given) {
        SCOPED_TRACE(part.toStdString());
        EXPECT_LE(QFileInfo(part).size(), kSplitKb * 1024);
        const OutputProbe probe = ProbeOutput(part);
        ASSERT_TRUE(probe.opened);
        EXPECT_EQ(probe.brand, QStringLiteral("MSNV"));
        total += probe.videoSeconds;
    }
    EXPECT_NEAR(total, seconds, kPspFrame * Callback().m_given.size());
}

// A source that loses its second half while it is read fails its item, and
// the run says which file was cut short, where it used to end at the cut
// as if that were the file's end and call the run complete.
TEST_F(ConversionEndToEnd, ASourceCutShortWhileItIsReadFailsAndIsNamed)
{
    const QString source = QDir(Folder()).filePath(QStringLiteral("cut.mp4"));
    ASSERT_TRUE(QFile::copy(Clip("long.mp4"), source));
    const qint64 size = QFileInfo(source).size();
    QString why;
    Callback().m_cancelAt = [&](const QString& event) {
        if (event == QLatin1String("started"))
            QFile::resize(source, size / 3);
        if (event == QLatin1String("item") && m_runner)
            why = m_runner->ErrorText();
        return false;
    };
    Convert({source}, ShippedPspProfile(0));
    ASSERT_EQ(Callback().m_errors.size(), 1);
    EXPECT_EQ(Callback().m_errors.front(), qMakePair(6, int(E_MEDIA_CHANGED)));
    EXPECT_EQ(why, QStringLiteral("the source file %1 was cut short while it was read")
                       .arg(QDir::toNativeSeparators(source)));
    // The item failed: no file stands under its name as if it were whole.
    ASSERT_EQ(Callback().m_given.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(Callback().m_given.front()));
}

// The size of the index that a file gets as it closes, from its top-level boxes.
qint64 IndexBoxSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    for (qsizetype at = 0; at + 8 <= bytes.size();) {
        const auto* head = reinterpret_cast<const uchar*>(bytes.constData() + at);
        const qint64 size = (qint64(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        if (bytes.mid(at + 4, 4) == "moov")
            return size;
        if (size < 8)
            return -1;
        at += size;
    }
    return -1;
}

// What the writer says its file will grow by as it closes covers the index
// the file gets, so a split by size can count it before it is written.
TEST_F(ConversionEndToEnd, TheWriterForeseesTheIndexItAddsAtTheClose)
{
    QList<qint64> foreseen;
    Callback().m_cancelAt = [&](const QString& event) {
        std::shared_ptr<IMediaFile> writer;
        QVariant bytes;
        if (event == QLatin1String("finishing") && m_runner && SUCCEEDED(m_runner->GetCurrentWriter(&writer)) &&
            writer && SUCCEEDED(writer->GetProperty(QStringLiteral("IndexBytes"), bytes)))
            foreseen << bytes.toLongLong();
        return false;
    };
    Convert({Clip("long.mp4")}, ShippedPspProfile(0));
    ASSERT_TRUE(Callback().m_errors.isEmpty());
    ASSERT_EQ(Callback().m_given.size(), 1);
    ASSERT_EQ(foreseen.size(), 1);
    const qint64 index = IndexBoxSize(Callback().m_given.front());
    ASSERT_GT(index, 0);
    EXPECT_GE(foreseen.front(), index);
    EXPECT_LE(foreseen.front(), 2 * index + 4096); // and not so much that pieces come out far short
}

TEST_F(ConversionEndToEnd, TwoPassWritesStatisticsAndRemovesThem)
{
    const std::shared_ptr<IProfile> profile = ShippedPspProfile(0);
    H264Of(profile)->SetPassMode(2);
    QStringList statisticsSeen;
    QString statisticsFolder;
    Callback().m_cancelAt = [&](const QString& event) {
        // Each segment of the second pass starts with its statistics in place.
        if (event == QStringLiteral("started") && Callback().Count(QStringLiteral("started")) == 2) {
            const QDir folder(statisticsFolder);
            statisticsSeen = folder.entryList({QStringLiteral("pass_*.stat")}, QDir::Files);
        }
        return false;
    };
    const QString source = Clip("clip.avi");
    const double seconds = ProbeOutput(source).videoSeconds;
    std::unique_ptr<CMediaItem> item = std::make_unique<CMediaItem>(nullptr);
    ASSERT_EQ(item->Open(false, source), 0);
    COutputJob job(nullptr);
    job.Sources().push_back(item.get());
    ASSERT_EQ(job.Rebuild(false, true, true, profile, kContainerPsp), S_OK);
    CRunnerUnderTest runner;
    statisticsFolder = QFileInfo(runner.StatisticsFileName(0)).absolutePath();
    runner.SetCallback(&Callback());
    EXPECT_EQ(runner.Convert(job.Task()), S_OK);

    ASSERT_TRUE(Callback().m_errors.isEmpty());
    EXPECT_EQ(Callback().Count(QStringLiteral("name")), 1);
    EXPECT_EQ(Callback().Count(QStringLiteral("started")), 2);
    EXPECT_TRUE(statisticsSeen.contains(QFileInfo(runner.StatisticsFileName(0)).fileName())) << statisticsSeen.join(' ').toStdString();
    EXPECT_TRUE(QDir(statisticsFolder).entryList({QStringLiteral("pass_*")}, QDir::Files).isEmpty());
    const OutputProbe probe = ProbeOutput(Callback().m_given.value(0));
    EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
    EXPECT_NEAR(probe.videoSeconds, seconds, kPspFrame);
    EXPECT_NEAR(probe.audioSeconds, seconds, kPspFrame);
}

// The first of two passes writes no file: the one its name still holds, kept
// until the new one is whole, is not what the size split measures.
TEST_F(ConversionEndToEnd, ATwoPassSplitBySizeIsNotMisledByTheFileItReplaces)
{
    const std::shared_ptr<IProfile> profile = ShippedPspProfile(0);
    H264Of(profile)->SetPassMode(2);
    constexpr int kSplitKb = 1300;
    {
        // A piece of an earlier run, as large as the pieces are.
        QFile earlier(QDir(Folder()).filePath(QStringLiteral("out_0.psp")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(kSplitKb * 1000, 'x'));
    }
    const QString source = Clip("long.mp4");
    const double seconds = ProbeOutput(source).videoSeconds;
    Convert({source}, profile, [](COutputJob& job) {
        job.Task()->SetFlags(kTaskSplitBySize);
        job.Task()->SetSplitSize(kSplitKb);
    });
    ASSERT_TRUE(Callback().m_errors.isEmpty());
    double total = 0.0;
    for (const QString& part : Callback().m_given) {
        SCOPED_TRACE(part.toStdString());
        const OutputProbe probe = ProbeOutput(part);
        ASSERT_TRUE(probe.opened);
        EXPECT_GT(probe.videoSeconds, 1.0);
        EXPECT_LE(QFileInfo(part).size(), kSplitKb * 1024);
        total += probe.videoSeconds;
    }
    EXPECT_NEAR(total, seconds, kPspFrame * Callback().m_given.size());
}

// A file that cannot be made is told before the first of two passes, not after it.
TEST_F(ConversionEndToEnd, ATwoPassOutputThatCannotBeMadeFailsAtOnce)
{
    const std::shared_ptr<IProfile> profile = ShippedPspProfile(0);
    H264Of(profile)->SetPassMode(2);
    Callback().m_names = {QDir(Folder()).filePath(QStringLiteral("missing/out.psp"))};
    Convert({Clip("long.mp4")}, profile);
    ASSERT_EQ(Callback().m_errors.size(), 1);
    EXPECT_EQ(Callback().m_errors.front().first, int(ConversionErrorStartWriting));
    EXPECT_EQ(Callback().Count(QStringLiteral("progress")), 0);
    EXPECT_EQ(Callback().Count(QStringLiteral("started")), 0);
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ConversionEndToEnd, TheXviDFormatWritesMpeg4InTwoPasses)
{
    const std::shared_ptr<IProfile> profile = ShippedPspProfile(4);
    std::dynamic_pointer_cast<IXviDEncoderSettings>(profile->GetVideoStream(0))->SetPassMode(1);
    const QString source = Clip("clip.mpg");
    const double seconds = ProbeOutput(source).videoSeconds;
    Convert({source}, profile);
    ASSERT_TRUE(Callback().m_errors.isEmpty());
    const OutputProbe probe = ProbeOutput(Callback().m_given.value(0));
    EXPECT_EQ(probe.videoCodec, QStringLiteral("mpeg4"));
    EXPECT_EQ(probe.brand, QStringLiteral("MSNV"));
    EXPECT_NEAR(probe.videoSeconds, seconds, kPspFrame);
}

} // namespace

#include "FakeConversionEngine.h"

namespace {

TEST_F(ConversionEndToEnd, CancelAtAnyPointLeavesClosedFilesAndNoStatistics)
{
    CTickingClock ticking;
    const QString source = Clip("clip.avi");
    for (const char* point : {"created", "configured", "name", "started", "progress", "finishing", "finished"}) {
        for (const int cancelAt : {1, 2}) {
            SCOPED_TRACE(std::string(point) + " #" + std::to_string(cancelAt));
            NextRun();
            const std::shared_ptr<IProfile> profile = ShippedPspProfile(2);
            H264Of(profile)->SetPassMode(2);
            Callback().m_cancelAt = [&](const QString& event) {
                return event == QLatin1String(point) && Callback().Count(event) == cancelAt;
            };
            auto item = std::make_unique<CMediaItem>(nullptr);
            ASSERT_EQ(item->Open(false, source), 0);
            COutputJob job(nullptr);
            job.Sources().push_back(item.get());
            ASSERT_EQ(job.Rebuild(false, true, true, profile, kContainerPsp), S_OK);
            CRunnerUnderTest runner;
            runner.SetCallback(&Callback());
            const QString statistics = QFileInfo(runner.StatisticsFileName(0)).absolutePath();
            EXPECT_EQ(runner.Convert(job.Task()), S_OK);
            EXPECT_EQ(Callback().Count(QStringLiteral("item 0")), 1);
            std::shared_ptr<IMediaFile> writer;
            runner.GetCurrentWriter(&writer);
            EXPECT_FALSE(writer);
            EXPECT_TRUE(QDir(statistics).entryList({QStringLiteral("pass_*")}, QDir::Files).isEmpty());
            // What was written is a whole file; nothing else is left behind.
            for (const QString& name : Callback().m_given) {
                if (QFileInfo::exists(name)) {
                    EXPECT_TRUE(ProbeOutput(name).opened) << name.toStdString();
                }
            }
        }
    }
}

// The user stops a run and starts the next: before it the page prepares every
// task again, which seeks each source to its start (a Matroska source reads its
// index then). The stop of the run before reaches none of that, and the next
// run converts the source whole.
TEST_F(ConversionEndToEnd, TheStopOfOneRunReachesNoLaterRun)
{
    auto item = std::make_unique<CMediaItem>(nullptr);
    ASSERT_EQ(item->Open(false, Clip("clip.mkv")), 0);
    COutputJob job(nullptr);
    job.Sources().push_back(item.get());
    const std::shared_ptr<IProfile> profile = ShippedPspProfile(0);
    ASSERT_EQ(job.Rebuild(false, true, true, profile, kContainerPsp), S_OK);
    const auto run = [&](bool stop, CRecordingCallback& callback) {
        auto interrupt = std::make_shared<CRunInterrupt>();
        callback.m_folder = Folder();
        callback.m_cancelAt = [&](const QString& event) {
            if (stop && event == QLatin1String("started"))
                interrupt->RequestStop();
            return false;
        };
        CConversionRunner runner;
        runner.SetCallback(&callback);
        runner.SetInterrupt(interrupt);
        EXPECT_EQ(runner.Convert(job.Task()), S_OK);
    };
    CRecordingCallback stopped;
    run(true, stopped);
    ASSERT_TRUE(stopped.m_errors.isEmpty());

    EXPECT_EQ(job.Rebuild(false, true, true, profile, kContainerPsp), S_OK);
    CRecordingCallback next;
    run(false, next);
    EXPECT_TRUE(next.m_errors.isEmpty()) << next.m_events.join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(next.m_given.size(), 1);
    const OutputProbe probe = ProbeOutput(next.m_given.front());
    EXPECT_NEAR(probe.videoSeconds, 2.0, 0.1); // the clip's whole length
}

TEST_F(ConversionEndToEnd, AFileThatCannotBeFinishedIsRemovedAndTheItemFails)
{
    const QString source = Clip("long.mp4");
    {
        CFileSizeLimit limit(100 * 1024);
        Convert({source}, ShippedPspProfile(0));
    }
    ASSERT_FALSE(Callback().m_errors.isEmpty());
    EXPECT_EQ(Callback().m_errors.front().first, ConversionErrorWriteSample);
    EXPECT_EQ(Callback().Count(QStringLiteral("item 0")), 1);
    EXPECT_FALSE(QFileInfo::exists(Callback().m_given.value(0)));
}

} // namespace

