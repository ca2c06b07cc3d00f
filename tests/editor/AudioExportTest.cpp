#include "AudioProbe.h"

#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "conversion/SoundExport.h"
#include "editor/AudioExport.h"
#include "engine/ConversionInterfaces.h"
#include "framework/ProductApp.h"
#include "platform/Clock.h"
#include "support/FakeDiskSpace.h"
#include "support/FakeFileDialog.h"
#include "support/FakeMessageBox.h"
#include "support/MediaFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {


QStringList Items(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

QByteArray Digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// An opened clip with its own output job, and the dialog over its sound.
struct ExportFixture {
    explicit ExportFixture(const char* clip = "clip.avi")
    {
        EXPECT_EQ(item.Open(false, Clip(clip)), 0);
        job.Sources().push_back(&item);
        dialog.SetSound(SoundOf(job));
        dialog.SetOutputFileName(dir.filePath(QStringLiteral("song.avi")));
        dialog.OnInitDialog();
        seconds = ProbeAudio(Clip(clip)).seconds;
    }
    // Areas cut from the item in the editor, and the dialog opened on them.
    void Cut(std::vector<COutputJob::TimeRange> cuts)
    {
        job.CutRegions() = std::move(cuts);
        dialog.SetSound(SoundOf(job));
    }
    void Choose(int format)
    {
        dialog.FormatRadio(format)->click();
    }
    QStringList Messages() const
    {
        QStringList texts;
        for (const auto& shown : box.m_shown)
            texts << shown.content;
        return texts;
    }

    QTemporaryDir dir;
    CFakeDiskSpace disk;
    CFakeMessageBox box{IDOK};
    CFakeFileDialog files;
    CMediaItem item{nullptr};
    COutputJob job{nullptr};
    CAudioExport dialog;
    double seconds = 0.0; // the source's sound, as a decoder plays it
};

TEST(AudioExportDialog, OpensOnMp3WithItsDefaults)
{
    ExportFixture f;
    EXPECT_TRUE(f.dialog.FormatRadio(1)->isChecked());
    EXPECT_EQ(f.dialog.OutputFileName(), f.dir.filePath(QStringLiteral("song.mp3")));
    EXPECT_EQ(f.dialog.OutputEdit()->text(), f.dialog.OutputFileName());
    EXPECT_EQ(f.dialog.BitrateList()->count(), 13);
    EXPECT_EQ(f.dialog.BitrateList()->currentText(), QStringLiteral("128 ") + Text(20035));
    EXPECT_EQ(f.dialog.SampleRateList()->currentText(), QStringLiteral("44100 ") + Text(20037));
    EXPECT_EQ(f.dialog.ChannelList()->currentText(), QStringLiteral("Stereo"));
}

TEST(AudioExportDialog, ListsFollowTheFormatAndTheExtensionIsSwapped)
{
    ExportFixture f;
    f.Choose(0); // WAV
    EXPECT_EQ(f.dialog.BitrateList()->count(), 0);
    EXPECT_FALSE(f.dialog.BitrateList()->isEnabled());
    EXPECT_EQ(f.dialog.SampleRateList()->count(), 8);
    EXPECT_TRUE(f.dialog.OutputFileName().endsWith(QStringLiteral("/song.wav")));

    f.Choose(5); // AMR
    EXPECT_TRUE(f.dialog.BitrateList()->isEnabled());
    EXPECT_EQ(f.dialog.BitrateList()->currentIndex(), 0);
    EXPECT_EQ(f.dialog.BitrateList()->currentText(), QStringLiteral("4.75 ") + Text(20035));
    EXPECT_EQ(Items(f.dialog.SampleRateList()), QStringList{QStringLiteral("8000 ") + Text(20037)});
    EXPECT_EQ(Items(f.dialog.ChannelList()), QStringList{QStringLiteral("Mono")});

    f.Choose(1);
    f.Choose(4); // MP3 -> OGG keeps the folder and the name
    EXPECT_EQ(f.dialog.OutputFileName(), f.dir.filePath(QStringLiteral("song.ogg")));
}

TEST(AudioExportDialog, AmrRowsEncodeAtTheirModeRates)
{
    const int expected[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(AudioExportBitrate(20 + i), expected[i]);
    EXPECT_EQ(AudioExportBitrate(9), 128000);
}

struct ExportCase {
    int format;
    const char* formatName;
    const char* codec;
    int sampleRate;
    int channels;
    int bitrate; // what the profile's audio stream carries
};

const ExportCase kExports[] = {
    {0, "wav", "pcm_s16le", 44100, 2, 176400},
    {1, "mp3", "mp3", 44100, 2, 128000},
    {2, "mov,mp4,m4a,3gp,3g2,mj2", "aac", 44100, 2, 128000},
    {3, "aac", "aac", 44100, 2, 128000},
    {4, "ogg", "vorbis", 44100, 2, 128000},
    {5, "amr", "amr_nb", 8000, 1, 4750},
};

TEST(AudioExportDialog, EachFormatWritesTheSoundOfTheItem)
{
    ExportFixture f;
    for (const auto& c : kExports) {
        SCOPED_TRACE(c.formatName);
        f.box.m_shown.clear();
        f.Choose(c.format);
        f.dialog.Export();
        EXPECT_EQ(f.Messages(), QStringList{Text(23029)});
        EXPECT_EQ(f.dialog.ChosenFormat().bitrate, c.bitrate);
        const AudioProbe probe = ProbeAudio(f.dialog.OutputFileName());
        ASSERT_TRUE(probe.opened);
        EXPECT_EQ(probe.formatName, QLatin1String(c.formatName));
        EXPECT_EQ(probe.videoStreams, 0);
        EXPECT_EQ(probe.codec, QLatin1String(c.codec));
        EXPECT_EQ(probe.sampleRate, c.sampleRate);
        EXPECT_EQ(probe.channels, c.channels);
        EXPECT_NEAR(probe.seconds, f.seconds, 0.05);
        EXPECT_EQ(f.dialog.Progress()->value(), 0);
        EXPECT_TRUE(f.dialog.IsIdle());
        EXPECT_EQ(f.dialog.ExportButton()->text(), Text(40314));
    }
}

struct ChoiceCase {
    int format;
    const char* codec;
    int sampleRate;
    int channels;
    int kbps;
};

// Every rate, channel count and bitrate the lists offer is written as chosen,
// also where the encoder refuses that bitrate at that rate and takes its nearest.
const ChoiceCase kChoices[] = {
    {4, "vorbis", 8000, 1, 128}, {4, "vorbis", 48000, 2, 32}, {4, "vorbis", 44100, 1, 320},
    {4, "vorbis", 22050, 1, 128}, {1, "mp3", 8000, 1, 320},   {2, "aac", 11025, 1, 32},
};

TEST(AudioExportDialog, EveryChoiceOfTheListsIsWrittenAsChosen)
{
    ExportFixture f;
    for (const auto& c : kChoices) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.sampleRate) + " Hz " + std::to_string(c.channels) +
                     " ch " + std::to_string(c.kbps) + " kbps");
        f.box.m_shown.clear();
        f.box.Answer(IDYES);
        f.Choose(c.format);
        QComboBox* rates = f.dialog.SampleRateList();
        rates->setCurrentIndex(rates->findText(QStringLiteral("%1 ").arg(c.sampleRate) + Text(20037)));
        QComboBox* channels = f.dialog.ChannelList();
        const QString layout = c.channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
        channels->setCurrentIndex(channels->findText(layout));
        QComboBox* bitrates = f.dialog.BitrateList();
        bitrates->setCurrentIndex(bitrates->findText(QStringLiteral("%1 ").arg(c.kbps) + Text(20035)));
        ASSERT_GE(rates->currentIndex(), 0);
        ASSERT_GE(bitrates->currentIndex(), 0);
        f.dialog.Export();
        EXPECT_EQ(f.Messages().value(f.Messages().size() - 1), Text(23029));
        const AudioProbe probe = ProbeAudio(f.dialog.OutputFileName());
        EXPECT_EQ(probe.codec, QLatin1String(c.codec));
        EXPECT_EQ(probe.sampleRate, c.sampleRate);
        EXPECT_EQ(probe.channels, c.channels);
        EXPECT_NEAR(probe.seconds, f.seconds, 0.05);
    }
}

TEST(AudioExportDialog, ALongExportEncodedInPiecesKeepsItsLength)
{
    ExportFixture f("minute.mkv");
    for (const auto& c : {kExports[1], kExports[2]}) {
        SCOPED_TRACE(c.formatName);
        f.Choose(c.format);
        f.dialog.Export();
        const AudioProbe probe = ProbeAudio(f.dialog.OutputFileName());
        EXPECT_EQ(probe.codec, QLatin1String(c.codec));
        EXPECT_EQ(probe.channels, c.channels);
        EXPECT_NEAR(probe.seconds, f.seconds, 0.05);
    }
}

TEST(AudioExportDialog, DeletedAreasAreLeftOutOnlyWhenAsked)
{
    ExportFixture f;
    f.Cut({{500.0, 1200.0}});
    f.dialog.Export();
    EXPECT_NEAR(ProbeAudio(f.dialog.OutputFileName()).seconds, f.seconds, 0.05);
    f.dialog.ZonesBox()->setChecked(true);
    f.box.Answer(IDYES);
    f.dialog.Export();
    EXPECT_NEAR(ProbeAudio(f.dialog.OutputFileName()).seconds, f.seconds - 0.7, 0.05);
    // The areas handed to the task before are not kept without the check box.
    f.dialog.ZonesBox()->setChecked(false);
    f.box.Answer(IDYES);
    f.dialog.Export();
    EXPECT_NEAR(ProbeAudio(f.dialog.OutputFileName()).seconds, f.seconds, 0.05);
}

// A conversion split at markers and by size leaves its task so: the sound is
// still exported whole, under its one name, without asking to replace the
// piece it has just written.
TEST(AudioExportDialog, TheSoundIsExportedWholeAfterAConversionSplitIt)
{
    ExportFixture f;
    f.job.EditedMarkers() = {f.seconds * 500.0};
    f.job.Task()->SetFlags(kTaskSplitAtMarkers | kTaskSplitBySize);
    f.job.Task()->SetSplitSize(1);
    f.job.Task()->SetMarkers(f.job.CreateMarkerList());
    f.dialog.Export();
    EXPECT_EQ(f.Messages(), QStringList{Text(23029)});
    EXPECT_NEAR(ProbeAudio(f.dialog.OutputFileName()).seconds, f.seconds, 0.05);
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("song.mp3")});
}

// A sound cut whole, exported without its deleted areas, leaves nothing to
// export: the user is told so and no file is made; with the areas kept the
// whole sound is exported.
TEST(AudioExportDialog, ASoundCutWholeIsRefusedWithoutAFile)
{
    ExportFixture f;
    ASSERT_FALSE(f.item.VideoTracks().empty());
    f.Cut({{0.0, f.item.VideoTracks()[0]->m_duration}});
    f.dialog.ZonesBox()->setChecked(true);
    f.dialog.Export();
    EXPECT_EQ(f.Messages(), QStringList{Text(40316)});
    EXPECT_FALSE(QFileInfo::exists(f.dialog.OutputFileName()));
    EXPECT_TRUE(f.dialog.ZonesBox()->isEnabled());
    f.dialog.ZonesBox()->setChecked(false);
    f.dialog.Export();
    EXPECT_EQ(f.Messages().last(), Text(23029));
    EXPECT_NEAR(ProbeAudio(f.dialog.OutputFileName()).seconds, f.seconds, 0.05);
}

TEST(AudioExportDialog, CancelAtTheOverwriteQuestionLeavesTheFileAlone)
{
    ExportFixture f;
    QFile existing(f.dir.filePath(QStringLiteral("song.mp3")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the user's own song");
    existing.close();
    const QByteArray before = Digest(existing.fileName());
    f.box.Answer(IDCANCEL);
    f.dialog.Export();
    ASSERT_EQ(f.box.m_shown.size(), 1);
    EXPECT_EQ(f.box.m_shown.front().content, Text(23028));
    EXPECT_EQ(Digest(existing.fileName()), before);
    EXPECT_EQ(f.box.m_shown.size(), 1); // neither success nor error follows
}

TEST(AudioExportDialog, OverwriteAnswersNameTheFileWritten)
{
    ExportFixture f;
    const QString first = f.dialog.OutputFileName();
    QFile(first).open(QIODevice::WriteOnly);

    // No: the save dialog picks another name (after one cancelled dialog the question comes again).
    const QString other = f.dir.filePath(QStringLiteral("other.mp3"));
    f.box.Answer(IDNO);
    f.box.Answer(IDNO);
    f.files.Choose({});
    f.files.Choose({other});
    f.dialog.Export();
    EXPECT_EQ(f.box.m_shown.size(), 3); // two questions, then the success message
    EXPECT_EQ(f.dialog.OutputFileName(), other);
    EXPECT_EQ(f.dialog.OutputEdit()->text(), other);
    EXPECT_TRUE(ProbeAudio(other).opened);
    EXPECT_EQ(QFileInfo(first).size(), 0);

    // Yes to All holds for the rest of this export only.
    f.box.m_shown.clear();
    f.box.Answer(4);
    f.dialog.Export();
    EXPECT_EQ(f.Messages(), (QStringList{Text(23028), Text(23029)}));
    f.box.m_shown.clear();
    f.box.Answer(IDYES);
    f.dialog.Export();
    EXPECT_EQ(f.Messages(), (QStringList{Text(23028), Text(23029)}));
}

// Advances a second on every reading, so the runner reports progress at every turn.
class CSteppingClock final : public IClock {
public:
    CSteppingClock() { SetClock(this); }
    ~CSteppingClock() override { SetClock(nullptr); }
    QDateTime Now() const override { return QDateTime::fromSecsSinceEpoch(1300000000 + m_calls++); }
    qint64 TickMs() const override { return m_calls * 1000; }
    mutable qint64 m_calls = 0;
};

TEST(AudioExportDialog, AStoppedExportIsNeitherReportedNorPutInPlaceOfTheOldFile)
{
    CSteppingClock clock;
    ExportFixture f("long.mp4");
    QFile existing(f.dialog.OutputFileName());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the song that was there");
    existing.close();
    const QByteArray before = Digest(existing.fileName());
    f.box.Answer(IDYES);
    int progressSeen = -1;
    bool stillOpen = false;
    // Arrives through the messages the running export dispatches.
    QTimer::singleShot(0, &f.dialog, [&] {
        progressSeen = f.dialog.Progress()->value();
        EXPECT_FALSE(f.dialog.CloseButton()->isEnabled());
        EXPECT_FALSE(f.dialog.FormatRadio(0)->isEnabled());
        EXPECT_EQ(f.dialog.ExportButton()->text(), Text(20103));
        f.dialog.CloseButton()->click();
        f.dialog.reject();
        stillOpen = f.dialog.IsExporting() && f.dialog.result() == 0;
        f.dialog.ExportButton()->click();
    });
    f.dialog.show();
    f.dialog.Export();
    EXPECT_GE(progressSeen, 0);
    EXPECT_LT(progressSeen, 100);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(f.Messages(), QStringList{Text(23028)}); // the question only: no success
    EXPECT_EQ(Digest(existing.fileName()), before);
    EXPECT_EQ(f.dialog.Progress()->value(), 0);
    EXPECT_TRUE(f.dialog.CloseButton()->isEnabled());
    EXPECT_TRUE(f.dialog.isVisible());
}

// Cancelled half way, the export leaves no part of the sound under the name
// of the whole one, nor a working file beside it.
TEST(AudioExportDialog, AStoppedExportLeavesNoPartOfTheSound)
{
    ExportFixture f("minute.mkv");
    f.Choose(0); // PCM: what is written is on disk at once
    const auto written = [&f] {
        qint64 bytes = 0;
        for (const QFileInfo& file : QDir(f.dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
            bytes += file.size();
        return bytes;
    };
    bool stopped = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &f.dialog, [&] {
        if (!stopped && written() > 64 * 1024) {
            stopped = true;
            f.dialog.ExportButton()->click();
        }
    });
    poll.start();
    f.dialog.show();
    f.dialog.Export();
    poll.stop();
    ASSERT_TRUE(stopped) << "the export ended before it could be cancelled";
    EXPECT_TRUE(f.Messages().isEmpty());
    EXPECT_EQ(f.dialog.Progress()->value(), 0);
    EXPECT_FALSE(QFileInfo::exists(f.dialog.OutputFileName()));
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(AudioExportDialog, TheExportIsTheProgramsRunAndTheWindowCanStopIt)
{
    ExportFixture f("minute.mkv");
    CProgramState program;
    f.dialog.SetProgramState(&program);
    bool runningSeen = false;
    QTimer::singleShot(0, &f.dialog, [&] {
        runningSeen = program.IsRunning() && f.dialog.IsExporting();
        // The window closing down asks the program's run to stop.
        program.AskStop();
    });
    f.dialog.Export();
    EXPECT_TRUE(runningSeen);
    EXPECT_TRUE(f.Messages().isEmpty()) << "a stopped export reports nothing";
    EXPECT_EQ(program.Run(), RunState::Stopped);

    // The same window exports again, whole: the stop is over once the export
    // ends, and the source reads again.
    f.box.Answer(IDYES);
    f.dialog.Export();
    ASSERT_FALSE(f.Messages().isEmpty());
    EXPECT_EQ(f.Messages().back(), Text(23029));
    EXPECT_NEAR(ProbeAudio(f.dialog.OutputFileName()).seconds, f.seconds, 0.2);
    EXPECT_EQ(program.Run(), RunState::Done);

    // While another run goes on the export does not begin.
    ExportFixture g;
    g.dialog.SetProgramState(&program);
    ASSERT_TRUE(program.BeginRun());
    g.dialog.Export();
    EXPECT_FALSE(g.dialog.IsIdle());
    EXPECT_TRUE(g.dialog.CloseButton()->isEnabled());
    EXPECT_TRUE(g.Messages().isEmpty());
    program.EndRun(false);
    g.dialog.Export();
    EXPECT_EQ(g.Messages(), QStringList{Text(23029)});
    EXPECT_EQ(program.Run(), RunState::Done);
}

// Low disk space is only a warning nobody is asked about: the export goes on
// to its end. An error ends it with the error message.
TEST(AudioExportDialog, ErrorsStopTheExportButLowDiskIsOnlyAWarning)
{
    ExportFixture f;
    f.disk.m_free = qint64(50) << 20;
    f.dialog.Export();
    EXPECT_EQ(f.Messages(), QStringList{Text(23029)});
    EXPECT_EQ(f.dialog.FirstError(), 0);
    EXPECT_NEAR(ProbeAudio(f.dialog.OutputFileName()).seconds, f.seconds, 0.05);

    // A folder that is not there: the file cannot be started.
    f.box.m_shown.clear();
    f.disk.m_free = qint64(1) << 40;
    f.dialog.SetOutputFileName(f.dir.filePath(QStringLiteral("missing/song.mp3")));
    f.dialog.Export();
    EXPECT_EQ(f.Messages(), QStringList{Text(23030)});
    EXPECT_EQ(f.dialog.FirstError(), 4);
}

TEST(AudioExportDialog, ASourceWithoutSoundIsRefusedBeforeAnyFile)
{
    ExportFixture f("silent.mp4");
    f.dialog.Export();
    EXPECT_EQ(f.Messages(), QStringList{Text(40316)});
    EXPECT_FALSE(QFileInfo::exists(f.dialog.OutputFileName()));
}

} // namespace
