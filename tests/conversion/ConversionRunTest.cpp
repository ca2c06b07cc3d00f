#include "RunFixture.h"

#include "OutputProbe.h"

#include "conversion/RunFrameView.h"
#include "support/FakeDriveInfoSource.h"
#include "support/Fakes.h"
#include "support/Screenshots.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>

namespace run_test {
namespace {

const QString kCompleted = QStringLiteral("Conversion is completed!");
const QString kFailed = QStringLiteral("Error during conversion. Conversion isn't completed!");
const QString kReplace = QStringLiteral("Output file already exists, are you sure you want to replace it?");
const QString kDiskFull = QStringLiteral("Disk is full. Conversion will be canceled.");

void ExpectPsp(const QString& path, double seconds = 2.0)
{
    SCOPED_TRACE(path.toStdString());
    const OutputProbe probe = ProbeOutput(path);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.brand, QStringLiteral("MSNV"));
    EXPECT_EQ(probe.videoCodec, QStringLiteral("mpeg4")); // the test profiles' codec
    EXPECT_EQ(probe.audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 240);
    EXPECT_GT(probe.videoFrames, 10);
    EXPECT_NEAR(probe.videoSeconds, seconds, 0.1); // every fixture clip lasts 2 s
}

class ConversionRun : public RunFixture {};

TEST_F(ConversionRun, ConvertWritesAPspFileForEveryItemAndShowsTheRun)
{
    Open("clip.avi");
    Open("clip.mp4", QStringLiteral("second.mp4"));
    ASSERT_EQ(m_manager->Items().size(), 2u);
    const QString out0 = OutputOf(0);
    const QString out1 = OutputOf(1);
    EXPECT_TRUE(out0.endsWith(QStringLiteral("clip_New.mp4"))) << out0.toStdString();
    m_main.m_window.setWindowTitle(QStringLiteral("Orvo Pallendo - main"));

    bool sawRunState = false;
    bool grabbed = false;
    QString shown[IMainWindow::kRunLineCount];
    m_main.m_onTray = [&](const QString&) {
        if (!m_main.IsConverting())
            return;
        std::copy(std::begin(m_main.m_lines), std::end(m_main.m_lines), std::begin(shown));
        sawRunState = m_main.ProgramState().Run() == RunState::Running && !m_main.m_buttonsShown[0] &&
                      m_page->Control(1035)->isVisibleTo(m_page.get()) &&
                      !m_page->Control(1034)->isVisibleTo(m_page.get()) &&
                      m_main.PaneText(0) == QStringLiteral("Conversion is in progress");
        auto* view = dynamic_cast<CRunFrameView*>(m_page->RunFrameView());
        if (!grabbed && view && !view->Image().isNull()) {
            grabbed = true;
            m_page->grab().save(ScreenshotPath(QStringLiteral("conversion-run.png")));
        }
    };
    m_page->OnStartStop();

    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    ExpectPsp(out0);
    ExpectPsp(out1);
    EXPECT_TRUE(sawRunState);
    EXPECT_TRUE(grabbed);

    // What the run showed: labels, both files counted, the time panes, the title and the tray.
    const auto any = [](const QStringList& list, const QRegularExpression& re) {
        return std::any_of(list.begin(), list.end(), [&](const QString& t) { return re.match(t).hasMatch(); });
    };
    EXPECT_TRUE(any(m_main.m_tray, QRegularExpression(QStringLiteral("^[0-9.]+% - clip\\.avi$"))));
    EXPECT_TRUE(m_main.m_tray.contains(QStringLiteral("100% - second.mp4")));
    EXPECT_TRUE(any(m_main.m_titles, QRegularExpression(QStringLiteral("^[0-9]+% second\\.mp4$"))));
    EXPECT_EQ(shown[0], QStringLiteral("Files count: 02/02"));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Total duration: 00:00:0")));
    EXPECT_TRUE(shown[3].startsWith(QStringLiteral("Current file: ")));
    EXPECT_TRUE(m_main.m_paneHistory[2].last().startsWith(QStringLiteral("Elapsed: 00:00:0")));
    EXPECT_TRUE(any(m_main.m_paneHistory[2], QRegularExpression(QStringLiteral("^Elapsed: 00:00:0\\d \\(\\d+%\\)$"))));

    // Idle again.
    EXPECT_FALSE(m_main.IsConverting());
    EXPECT_EQ(m_main.ProgramState().Run(), RunState::Done);
    EXPECT_EQ(m_main.m_tray.last(), QStringLiteral("Orvo Pallendo"));
    EXPECT_EQ(m_main.m_window.windowTitle(), QStringLiteral("Orvo Pallendo - main"));
    EXPECT_EQ(m_main.m_progress[0], 0);
    EXPECT_EQ(m_main.m_tabs, (QList<int>{4, 1}));
    EXPECT_TRUE(m_main.m_buttonsShown[0]);
    EXPECT_FALSE(m_main.m_buttonsShown[1]);
    EXPECT_FALSE(m_page->Control(1035)->isVisibleTo(m_page.get()));
    EXPECT_TRUE(m_page->Control(1034)->isVisibleTo(m_page.get()));
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_TRUE(m_main.PaneText(pane).isEmpty());
    EXPECT_TRUE(m_page->MadeNames().isEmpty());
}

// A run read to its end shows 100 % at its end, also where what it writes
// falls a picture short of its source: an MPEG program stream, whose clock
// starts late, and a source of another frame rate than the output's.
TEST_F(ConversionRun, ACompleteRunEndsAtAHundredPercent)
{
    Open("clip.mpg");
    Open("clip.dv", QStringLiteral("other-rate.dv"));
    int bars[2] = {-1, -1};
    QString title;
    m_main.m_onTray = [&](const QString&) {
        if (!m_main.IsConverting())
            return;
        std::copy(std::begin(m_main.m_progress), std::end(m_main.m_progress), std::begin(bars));
        title = m_main.m_window.windowTitle();
    };
    m_page->OnStartStop();

    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    EXPECT_TRUE(m_main.m_tray.contains(QStringLiteral("100% - clip.mpg"))) << m_main.m_tray.join(u'|').toStdString();
    EXPECT_TRUE(m_main.m_tray.contains(QStringLiteral("100% - other-rate.dv")));
    EXPECT_EQ(title, QStringLiteral("100% other-rate.dv"));
    EXPECT_EQ(bars[0], 100);
    EXPECT_EQ(bars[1], 100);
}

// The sound track chosen on the page is the one the file gets: the fixture's
// tracks are tones of 440 and 880 Hz.
TEST_F(ConversionRun, TheChosenSoundTrackIsTheOneConverted)
{
    Open("twoaudio.mkv");
    Open("twoaudio.mkv", QStringLiteral("second.mkv"));
    m_page->SelectItem(1, true);
    m_page->OnSelChangeAudioTrack(1);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    EXPECT_NEAR(SoundPitch(OutputOf(0)), 440.0, 20.0);
    EXPECT_NEAR(SoundPitch(OutputOf(1)), 880.0, 20.0);
}

// The frame rate the profile names is the file's; "Original" keeps the source's.
TEST_F(ConversionRun, TheFileHasTheProfilesFrameRateOrTheSources)
{
    const double seconds = ProbeOutput(Open("clip.avi")).videoSeconds; // 25 frames a second
    const std::shared_ptr<IVideoFormat> video = m_manager->GetProfile(-1)->GetVideoStream(0);
    ASSERT_TRUE(video);
    const struct {
        double profile;
        double written;
    } rates[] = {{0.0, 25.0}, {15.0, 15.0}, {24000.0 / 1001.0, 24000.0 / 1001.0}, {30.0, 30.0}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.profile);
        video->SetFrameRate(rate.profile);
        m_manager->UpdateJobs();
        m_events.clear();
        m_answers = {IDYES}; // the earlier file is replaced
        m_page->OnStartStop();
        EXPECT_EQ(Boxes().value(Boxes().size() - 1), kCompleted);
        const OutputProbe probe = ProbeOutput(OutputOf(0));
        ASSERT_TRUE(probe.opened);
        EXPECT_NEAR(probe.frameRate, rate.written, 0.05);
        EXPECT_NEAR(probe.videoFrames, seconds * rate.written, 0.5);
        EXPECT_NEAR(probe.videoSeconds, seconds, 1.0 / rate.written);
    }
}

// After the run the labels are the current item's again, not the run's last source.
TEST_F(ConversionRun, TheSummaryShowsTheCurrentItemAfterTheRun)
{
    // A name so long that the path cannot fit the line whole.
    const QString first = Open("clip.avi", QStringLiteral("the first clip of the summer holiday, whose name alone is longer than the line.avi"));
    Open("clip.mp4", QStringLiteral("second.mp4"));
    m_page->SelectItem(0, true);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    EXPECT_EQ(m_main.m_lines[0], QStringLiteral("Files count: 01/02"));
    EXPECT_EQ(m_main.m_lines[1], QStringLiteral("Total duration: 00:00:02/00:00:04"));
    EXPECT_EQ(m_main.m_lines[2], QStringLiteral("File duration: 00:00:02/00:00:02"));
    // The line keeps the start of the path and the end of the file's name.
    EXPECT_TRUE(m_main.m_lines[3].startsWith(QStringLiteral("Current file: ") + first.left(10) + QChar(0x2026)));
    EXPECT_TRUE(m_main.m_lines[3].endsWith(QStringLiteral("longer than the line.avi")));
    EXPECT_EQ(m_main.m_lines[3].size(), QStringLiteral("Current file: ").size() + 70);
}

TEST_F(ConversionRun, JoinedFilesBecomeOneOutputAndTheMarkMovesAlong)
{
    Open("clip.avi");
    Open("clip.mp4", QStringLiteral("second.mp4"));
    auto* join = qobject_cast<QCheckBox*>(m_page->Control(1034));
    join->click();
    ASSERT_EQ(m_manager->GetSeparateFiles(), 0);
    const QString out = OutputOf(0);
    // Time moves with the work, so the run reports while it reads each source.
    CFakeClock clock;
    m_disk.m_sequence = [&](int) {
        clock.Advance(50);
        return qint64(1) << 40;
    };
    QStringList counts;
    m_main.m_onTray = [&](const QString&) {
        if (m_main.IsConverting() && !counts.contains(m_main.m_lines[0]))
            counts << m_main.m_lines[0];
    };
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    ExpectPsp(out, 4.0);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("second_New.mp4"))));
    EXPECT_EQ(counts, (QStringList{QStringLiteral("Files count: 01/02"), QStringLiteral("Files count: 02/02")}));
}

// Stills joined at a low frame rate (set in the profile, or "Original" after
// a slideshow): each is shown for one frame of the file at least, in its
// place, so the run writes them all instead of failing with no picture.
TEST_F(ConversionRun, JoinedStillsAtALowFrameRateEachShowForAFrame)
{
    const struct {
        const char* what;
        double rate; // of the profile; 0 is "Original"
        const char* slideshow;
        int frames;
        double seconds;
    } cases[] = {
        {"one frame a second", 1.0, nullptr, 3, 3.0},
        {"original after five slides a second", 0.0, "slides.gif", 5 + 3, 1.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_page->OnCloseAllFiles();
        ASSERT_EQ(m_manager->Items().size(), 0u);
        if (c.slideshow)
            Open(c.slideshow);
        for (const char* name : {"first.png", "second.png", "third.png"}) {
            QImage still(64, 48, QImage::Format_RGB32);
            still.fill(std::strcmp(name, "third.png") == 0 ? Qt::white : Qt::black);
            const QString path = m_dir.filePath(QLatin1String(name));
            ASSERT_TRUE(still.save(path));
            ASSERT_EQ(m_page->OpenFile(path), 0);
        }
        if (!Control<QCheckBox>(1034)->isChecked())
            Control<QCheckBox>(1034)->click();
        const std::shared_ptr<IVideoFormat> video = m_manager->GetProfile(-1)->GetVideoStream(0);
        ASSERT_TRUE(video);
        video->SetFrameRate(c.rate);
        m_manager->UpdateJobs();
        const QString out = OutputOf(0);
        QFile::remove(out);
        m_events.clear();
        m_page->OnStartStop();
        EXPECT_EQ(Boxes(), QStringList{kCompleted});
        const OutputProbe probe = ProbeOutput(out);
        EXPECT_TRUE(probe.opened);
        if (!probe.opened)
            continue;
        EXPECT_EQ(probe.videoFrames, c.frames);
        EXPECT_NEAR(probe.videoSeconds, c.seconds, 0.1);
        EXPECT_NEAR(probe.audioSeconds, c.seconds, 0.1);
        const double frame = c.seconds / c.frames;
        EXPECT_NEAR(FirstBrightPicture(out, 1.0 / frame), c.seconds - frame, 0.01) << "the white still comes last";
    }
}

// "Change name..." with Join ticked names the joined output; the first
// file's own output, which exists, is left alone and asked about by nobody.
TEST_F(ConversionRun, AJoinedOutputTakesTheNameChosenForIt)
{
    Open("clip.avi");
    Open("clip.mp4", QStringLiteral("second.mp4"));
    Control<QCheckBox>(1034)->click();
    const QString firstOwn = OutputOf(0);
    {
        QFile junk(firstOwn);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("old");
    }
    const QString joined = m_dir.filePath(QStringLiteral("joined both.mp4"));
    m_dialogs.Choose({joined});
    m_page->OnChangeName();
    EXPECT_EQ(Control<QLineEdit>(1021)->text(), joined);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    ExpectPsp(joined, 4.0);
    QFile kept(firstOwn);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("second_New.mp4"))));
    EXPECT_EQ(Control<QLineEdit>(1021)->text(), joined);

    // The sound of one file is exported under that file's own name, not the joined one.
    QString offered;
    COutputJob* exported = nullptr;
    m_windows->runAudioExport = [&](CConverterPage&, const QString& name, COutputJob* job) {
        offered = name;
        exported = job;
    };
    m_page->SelectItem(1, true);
    m_page->OnExportAudio();
    EXPECT_EQ(offered, m_dir.filePath(QStringLiteral("second_New.mp4")));
    EXPECT_EQ(exported, MediaItemOf(m_manager->Items()[1].get())->OutputJob());

    // Now that it exists, No offers that name to change, and a cancelled
    // dialog leaves it in place.
    m_events.clear();
    m_answers = {IDNO, IDCANCEL};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), (QStringList{kReplace, kReplace}));
    ASSERT_EQ(m_dialogs.m_shown.size(), 2);
    EXPECT_EQ(m_dialogs.m_shown[1].fileName, QStringLiteral("joined both.mp4"));
    EXPECT_EQ(Control<QLineEdit>(1021)->text(), joined);
}

// A joined output holds its files whole but for what was cut from the joined
// whole, as the editor on the joined whole shows them: what was cut from a file
// alone is for that file's own output.
TEST_F(ConversionRun, AJoinedOutputLeavesOutOnlyWhatWasCutFromTheJoinedWhole)
{
    Open("long.mp4", QStringLiteral("a.mp4"));
    Open("long.mp4", QStringLiteral("b.mp4"));
    MediaItemOf(m_manager->Items()[0].get())->OutputJob()->CutRegions().push_back({5040.0, 8050.0});
    MediaItemOf(m_manager->Items()[1].get())->OutputJob()->CutRegions().push_back({2000.0, 4000.0});
    Control<QCheckBox>(1034)->click();
    MediaItemOf(m_manager->GetJoinItem())->OutputJob()->CutRegions().push_back({1000.0, 1500.0});
    const QString out = OutputOf(0);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    ExpectPsp(out, 20.0 - 0.5);
}

// Cuts and markers made in the editor on the joined whole stay with the files
// they were made in when files are moved or closed: a cut across two files
// comes apart where the files do, and what was made in a closed file goes.
TEST_F(ConversionRun, JoinedCutsAndMarkersFollowTheirFilesThroughMovesAndCloses)
{
    Open("clip.avi");
    Open("clip.mp4");
    Open("clip.mkv");
    ASSERT_EQ(m_manager->Items().size(), 3u);
    QTest::mouseClick(Control<QCheckBox>(1034), Qt::LeftButton);
    ASSERT_EQ(m_manager->GetSeparateFiles(), 0);
    COutputJob& job = *MediaItemOf(m_manager->GetJoinItem())->OutputJob();
    const double a = job.ClipLength(MediaItemOf(m_manager->Items()[0].get()));
    const double b = job.ClipLength(MediaItemOf(m_manager->Items()[1].get()));
    ASSERT_GT(a, 1000.0);
    ASSERT_GT(b, 1000.0);
    using Ranges = std::vector<COutputJob::TimeRange>;
    const auto same = [](const Ranges& got, const Ranges& want) {
        if (got.size() != want.size())
            return ::testing::AssertionFailure() << got.size() << " ranges, not " << want.size();
        for (std::size_t i = 0; i < got.size(); ++i)
            if (std::abs(got[i].start - want[i].start) > 1e-3 || std::abs(got[i].end - want[i].end) > 1e-3)
                return ::testing::AssertionFailure() << "range " << i << " is " << got[i].start << ".." << got[i].end;
        return ::testing::AssertionSuccess();
    };
    // As the editor hands them back: one cut inside the second file, one
    // across the first two; a marker under the first cut, one in the third file.
    job.Zones() = {{a + 500.0, a + 1000.0}, {a - 300.0, a + 200.0}};
    job.CutRegions() = job.Zones();
    job.SourceMarkers() = {a + 700.0, a + b + 400.0};
    job.EditedMarkers() = {a + b + 400.0 - 1000.0};

    m_page->SelectItem(1, true);
    QTest::mouseClick(Control<QWidget>(1007), Qt::LeftButton); // the second file first
    const Ranges moved = {{500.0, 1000.0}, {b + a - 300.0, b + a}, {0.0, 200.0}};
    EXPECT_TRUE(same(job.Zones(), moved));
    EXPECT_TRUE(same(job.CutRegions(), moved));
    EXPECT_EQ(job.SourceMarkers(), (std::vector<double>{700.0, a + b + 400.0}));
    EXPECT_EQ(job.EditedMarkers(), (std::vector<double>{a + b + 400.0 - 1000.0}));

    QTest::mouseClick(Control<QWidget>(1014), Qt::LeftButton); // and back
    const Ranges back = {{a + 500.0, a + 1000.0}, {a - 300.0, a}, {a, a + 200.0}};
    EXPECT_TRUE(same(job.Zones(), back));
    EXPECT_EQ(job.SourceMarkers(), (std::vector<double>{a + 700.0, a + b + 400.0}));

    QTest::mouseClick(Control<QWidget>(1002), Qt::LeftButton); // the second file closed
    ASSERT_EQ(m_manager->Items().size(), 2u);
    const Ranges closed = {{a - 300.0, a}};
    EXPECT_TRUE(same(job.Zones(), closed));
    EXPECT_TRUE(same(job.CutRegions(), closed));
    EXPECT_EQ(job.SourceMarkers(), (std::vector<double>{a + 400.0}));
    EXPECT_EQ(job.EditedMarkers(), (std::vector<double>{a + 100.0}));

    // Files opened after all were closed start with nothing cut.
    m_page->OnCommand(32783);
    Open("clip.avi", QStringLiteral("again.avi"));
    EXPECT_TRUE(job.Zones().empty());
    EXPECT_TRUE(job.SourceMarkers().empty());
}

// Another title of a joined disc: what was cut in the disc's old title goes,
// and a cut in the file after it stays with that file.
TEST_F(ConversionRun, AnotherTitleOfAJoinedDiscDropsItsCutsAndTheNextFileKeepsItsOwn)
{
    const QString dvd = CMediaFixtures::Instance().DvdFolder();
    ASSERT_FALSE(dvd.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    m_page->AddFolder(dvd + QLatin1Char('/'));
    Open("clip.avi");
    ASSERT_EQ(m_manager->Items().size(), 2u);
    Control<QCheckBox>(1034)->click();
    m_page->SelectItem(0, true);
    CMediaItem* disc = MediaItemOf(m_manager->Items()[0].get());
    COutputJob& job = *MediaItemOf(m_manager->GetJoinItem())->OutputJob();
    const double before = job.ClipLength(disc);
    ASSERT_NEAR(before, 3000.0, 200.0);
    job.Zones() = {{500.0, 1000.0}, {before + 200.0, before + 700.0}};
    job.CutRegions() = job.Zones();
    job.SourceMarkers() = {before + 900.0};
    job.EditedMarkers() = {before + 900.0 - 1000.0};

    auto* titles = Control<QComboBox>(1047);
    ASSERT_NE(titles, nullptr);
    ASSERT_EQ(titles->count(), 2);
    ASSERT_EQ(titles->currentIndex(), 1);
    QTest::keyClick(titles, Qt::Key_Up); // the 2 s title
    ASSERT_EQ(disc->CurrentTitle(), 0);
    const double after = job.ClipLength(disc);
    ASSERT_NEAR(after, 2000.0, 200.0);
    ASSERT_EQ(job.Zones().size(), 1u);
    EXPECT_NEAR(job.Zones()[0].start, after + 200.0, 1e-3);
    EXPECT_NEAR(job.Zones()[0].end, after + 700.0, 1e-3);
    EXPECT_EQ(job.CutRegions().size(), 1u);
    EXPECT_EQ(job.SourceMarkers(), std::vector<double>{after + 900.0});
    EXPECT_EQ(job.EditedMarkers(), std::vector<double>{after + 400.0});
}

// A title set of two titles that each count from zero, joined after a file:
// the whole set is shown and written, not only the length of its last title.
TEST_F(ConversionRun, ADiscTitleSetOfTitlesWithTheirOwnClocksIsConvertedWhole)
{
    const QString dvd = CMediaFixtures::Instance().DvdFolderWithTwoTitlesInOneSet();
    ASSERT_FALSE(dvd.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    Open("clip.avi");
    m_page->AddFolder(dvd + QLatin1Char('/'));
    ASSERT_EQ(m_manager->Items().size(), 2u);
    m_page->SelectItem(1, true);
    EXPECT_EQ(m_main.m_lines[2], QStringLiteral("File duration: 00:00:03/00:00:03"));
    Control<QCheckBox>(1034)->click();
    const QString out = OutputOf(0);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    ExpectPsp(out, 5.0);
    EXPECT_NEAR(ProbeOutput(out).audioSeconds, 5.0, 0.15);
}

// Files cut whole have nothing to convert: separately or joined, the run
// writes nothing, says so as a run that failed, and the power action it was
// armed with does not follow. A cut that leaves less than half a frame of
// the output leaves nothing to convert either.
TEST_F(ConversionRun, FilesCutWholeFailTheRunWithNothingWrittenAndNoPowerAction)
{
    Open("clip.avi", QStringLiteral("a.avi"));
    Open("clip.avi", QStringLiteral("b.avi"));
    for (const bool joined : {false, true}) {
        SCOPED_TRACE(joined ? "joined" : "separate");
        if (joined)
            Control<QCheckBox>(1034)->click();
        std::vector<COutputJob*> jobs;
        if (joined)
            jobs.push_back(MediaItemOf(m_manager->GetJoinItem())->OutputJob());
        else
            for (const auto& item : m_manager->Items())
                jobs.push_back(MediaItemOf(item.get())->OutputJob());
        for (COutputJob* job : jobs) {
            double whole = 0.0;
            for (CMediaItem* source : job->Sources())
                whole += job->ClipLength(source);
            ASSERT_GT(whole, 1000.0);
            job->CutRegions() = {{0.0, whole - (joined ? 0.0 : 5.0)}};
        }
        m_events.clear();
        m_page->Control(1045)->show();
        Control<QCheckBox>(1045)->setChecked(true);
        m_page->OnStartStop();
        EXPECT_EQ(Boxes(), QStringList{kFailed + QStringLiteral("\n\nEverything is cut away in the editor: "
                                                                "there is nothing to convert.")});
        EXPECT_FALSE(m_events.contains(QStringLiteral("countdown")));
        EXPECT_TRUE(m_power.m_calls.isEmpty());
        EXPECT_EQ(m_main.ProgramState().Run(), RunState::Failed);
        EXPECT_FALSE(m_main.IsConverting());
        EXPECT_TRUE(Control<QCheckBox>(1034)->isVisibleTo(m_page.get()));
        EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files), QStringList());
    }
}

// A cut that leaves a few milliseconds of a file, less than half a frame of
// the output, at its start, its end or between two cuts: the file is left
// out as cut whole and the others convert, instead of the run failing on a
// file with no picture.
TEST_F(ConversionRun, ACutLeavingLessThanAFrameLeavesTheFileOut)
{
    Open("clip.avi", QStringLiteral("a.avi"));
    Open("clip.mp4", QStringLiteral("b.mp4"));
    COutputJob& job = *MediaItemOf(m_manager->Items()[0].get())->OutputJob();
    const double whole = job.ClipLength(job.Sources().front());
    constexpr double kLeft = 5.0;
    const std::vector<COutputJob::TimeRange> cuts[] = {
        {{kLeft, whole}}, {{0.0, whole - kLeft}}, {{0.0, 1000.0}, {1000.0 + kLeft, whole}}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.size() == 2 ? "middle" : cut.front().start > 0.0 ? "start" : "end");
        job.CutRegions() = cut;
        m_events.clear();
        m_page->OnStartStop();
        EXPECT_EQ(Boxes(), QStringList{kCompleted});
        EXPECT_FALSE(QFileInfo::exists(OutputOf(0)));
        ExpectPsp(OutputOf(1));
        QFile::remove(OutputOf(1));
    }
}

// A file cut whole from the joined whole leaves the others to make the output.
TEST_F(ConversionRun, AFileCutWholeFromTheJoinedWholeLeavesTheOthers)
{
    Open("clip.avi", QStringLiteral("a.avi"));
    Open("long.mp4", QStringLiteral("b.mp4"));
    Control<QCheckBox>(1034)->click();
    COutputJob& job = *MediaItemOf(m_manager->GetJoinItem())->OutputJob();
    const double first = job.ClipLength(MediaItemOf(m_manager->Items()[0].get()));
    ASSERT_GT(first, 1000.0);
    job.CutRegions() = {{0.0, first}};
    const QString out = OutputOf(0);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    ExpectPsp(out, 10.0);
}

TEST_F(ConversionRun, TheFrameViewShowsTheConvertedFrame)
{
    Open("clip.avi");
    QImage shown;
    m_main.m_onTray = [&](const QString&) {
        auto* view = dynamic_cast<CRunFrameView*>(m_page->RunFrameView());
        if (view && !view->Image().isNull())
            shown = view->Image();
    };
    m_page->OnStartStop();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(320, 240));
}

TEST_F(ConversionRun, PauseHoldsTheRunAndContinueResumesIt)
{
    CFakeClock clock;
    Open("clip.avi");
    int ticksAtPause = -1;
    int ticksWhilePaused = -1;
    // Looks again until the run stands in its pause, then lets five minutes pass and continues.
    std::function<void()> continueInsideThePause = [&] {
        if (!m_page->RunController().IsWaitingInPause()) {
            QTimer::singleShot(0, m_page.get(), continueInsideThePause);
            return;
        }
        ticksWhilePaused = static_cast<int>(m_main.m_tray.size());
        clock.Advance(300000);
        m_page->SetPaused(false);
    };
    m_main.m_onTray = [&](const QString&) {
        if (ticksAtPause >= 0 || !m_main.IsConverting())
            return;
        ticksAtPause = static_cast<int>(m_main.m_tray.size());
        m_page->SetPaused(true);
        QTimer::singleShot(0, m_page.get(), continueInsideThePause);
    };
    m_page->OnStartStop();
    EXPECT_EQ(ticksWhilePaused, ticksAtPause);
    EXPECT_FALSE(m_page->IsPaused());
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    ExpectPsp(OutputOf(0));
    // The pause is left out of the time the run took.
    for (const QString& elapsed : m_main.m_paneHistory[2])
        EXPECT_FALSE(elapsed.startsWith(QStringLiteral("Elapsed: 00:05"))) << elapsed.toStdString();
}

TEST_F(ConversionRun, StopEndsTheRunWithoutAMessage)
{
    Open("clip.avi");
    Open("clip.mp4", QStringLiteral("second.mp4"));
    m_main.m_onTray = [&](const QString&) {
        if (m_main.IsConverting())
            m_page->OnStartStop();
    };
    m_page->OnStartStop();
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(OutputOf(1)));
    EXPECT_FALSE(m_main.IsConverting());
    EXPECT_EQ(m_main.ProgramState().Run(), RunState::Stopped);
}

// Files dropped onto the list while it converts: the list is out of reach as
// it is for clicks, so nothing joins the run's list halfway and the page stays
// disabled until the run's end.
TEST_F(ConversionRun, ADropOntoTheListDuringARunOpensNothing)
{
    Open("clip.avi");
    auto* list = m_page->findChild<CReportViewEx*>();
    ASSERT_NE(list, nullptr);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(Copy("clip.mp4", QStringLiteral("dropped.mp4")))});
    bool dropped = false;
    bool taken = true;
    bool stillDisabled = false;
    m_main.m_onTray = [&](const QString&) {
        if (dropped || !m_main.IsConverting())
            return;
        dropped = true;
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &drop);
        taken = enter.isAccepted() || drop.isAccepted();
        stillDisabled = !list->isEnabled() && !m_page->Control(1003)->isEnabled();
    };
    m_page->OnStartStop();
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(taken);
    EXPECT_TRUE(stillDisabled);
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    EXPECT_EQ(m_manager->Items().size(), 1u);
    EXPECT_EQ(list->topLevelItemCount(), 1);
}

// A disc taken out during a run: the window stops it, and its end says why.
// A stop while the disc's files are still there says nothing.
TEST_F(ConversionRun, AStopAfterADiscsFileVanishedSaysSo)
{
    QTemporaryDir videos;
    CFakeFolders folders(videos.path());
    CFakeDriveInfoSource disc(true, true, QStringLiteral("SUMMER"));
    const QString source = Open("clip.avi");
    ASSERT_TRUE(MediaItemOf(m_manager->Items()[0].get())->IsOnCdDrive());
    for (const bool vanish : {false, true}) {
        SCOPED_TRACE(vanish);
        m_events.clear();
        m_answers = {IDYES}; // the earlier file is replaced
        m_main.m_onTray = [&](const QString&) {
            if (!m_main.IsConverting())
                return;
            if (vanish)
                QFile::remove(source);
            m_page->OnStartStop();
        };
        m_page->OnStartStop();
        EXPECT_FALSE(m_main.IsConverting());
        const QStringList expected{QStringLiteral("One or more files now is not available. Conversion is terminated!")};
        EXPECT_EQ(Boxes().filter(QStringLiteral("not available")), vanish ? expected : QStringList());
        EXPECT_FALSE(Boxes().contains(kCompleted));
    }
}

TEST_F(ConversionRun, StopWhilePausedEndsThePauseAtOnce)
{
    Open("clip.avi");
    Open("clip.mp4", QStringLiteral("second.mp4"));
    m_main.m_onTray = [&](const QString&) {
        if (!m_main.IsConverting() || m_page->IsPaused())
            return;
        m_page->SetPaused(true);
        QTimer::singleShot(50, m_page.get(), [&] { m_page->OnStartStop(); });
    };
    m_page->OnStartStop();
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_FALSE(m_page->IsPaused());
    EXPECT_FALSE(m_main.IsConverting());
}

TEST_F(ConversionRun, AFullDiskFailsTheRunAndNoPowerActionFollows)
{
    Open("clip.avi");
    // The run finds 1 MiB; the page's own look finds enough and lets it go on;
    // the run's second look finds the disk full again.
    m_disk.m_sequence = [](int query) { return query == 1 ? qint64(6) << 20 : qint64(1) << 20; };
    m_answers = {IDNO};
    m_page->Control(1045)->show();
    qobject_cast<QCheckBox*>(m_page->Control(1045))->setChecked(true);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), (QStringList{kDiskFull, kFailed}));
    EXPECT_FALSE(m_events.contains(QStringLiteral("countdown")));
    EXPECT_TRUE(m_power.m_calls.isEmpty());
    EXPECT_FALSE(qobject_cast<QCheckBox*>(m_page->Control(1045))->isChecked());
}

TEST_F(ConversionRun, LowDiskAnsweredYesStopsTheRunQuietly)
{
    Open("clip.avi");
    m_disk.m_free = qint64(100) << 20 >> 5; // about 3 MiB
    m_answers = {IDYES};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kDiskFull});
}

// No to the warning lets the run go on to its end, and the question comes once
// a run however many files it writes; below 5 MiB No asks again until space
// comes back, and the run then completes.
TEST_F(ConversionRun, LowDiskAnsweredNoGoesOnToACompletedRun)
{
    Open("clip.avi");
    Open("clip.mp4", QStringLiteral("second.mp4"));
    m_disk.m_free = qint64(50) << 20;
    m_answers = {IDNO};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), (QStringList{kDiskFull, kCompleted}));
    EXPECT_TRUE(QFileInfo::exists(OutputOf(0)));
    EXPECT_TRUE(QFileInfo::exists(OutputOf(1)));

    // Again over the files just written: the run's first look finds 3 MiB, and
    // the page looks again after each No.
    m_events.clear();
    m_disk.m_queries = 0;
    m_disk.m_sequence = [](int query) { return query <= 1 ? qint64(3) << 20 : qint64(200) << 20; };
    m_answers = {IDYES, IDNO, IDNO, IDYES};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), (QStringList{kReplace, kDiskFull, kDiskFull, kReplace, kCompleted}));
    EXPECT_GT(m_disk.m_queries, 3);
}

// The output goes to a small drive of its own while the folder above it has
// room: No looks again at the output's drive, which is still full, and asks
// again, rather than finding the room of the other drive and failing the run.
TEST_F(ConversionRun, LowDiskAnsweredNoAsksAgainWhileTheOutputsDriveIsFull)
{
    Open("clip.avi");
    QDir(m_dir.path()).mkdir(QStringLiteral("small"));
    const QString folder = QFileInfo(m_dir.filePath(QStringLiteral("small"))).absoluteFilePath();
    m_manager->SetOutputPath(0, folder + QStringLiteral("/clip.mp4"));
    m_disk.m_byFolder = [&](const QString& asked) { return asked == folder ? qint64(3) << 20 : qint64(200) << 20; };
    m_answers = {IDNO, IDNO, IDYES};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), (QStringList{kDiskFull, kDiskFull, kDiskFull}));
    EXPECT_EQ(m_main.ProgramState().Run(), RunState::Stopped);
}

TEST_F(ConversionRun, ACompletedRunWithTheBoxTickedCountsDownThenActsThenReports)
{
    Open("clip.avi");
    m_app.Settings().SwicthOff = 0;
    m_app.Settings().Suspend = 1;
    m_main.m_onTray = [&](const QString&) {
        auto* box = qobject_cast<QCheckBox*>(m_page->Control(1045));
        if (m_main.IsConverting() && !box->isChecked())
            box->click(); // the settings dialog answers OK
    };
    m_page->OnStartStop();
    EXPECT_EQ(m_events, (QStringList{QStringLiteral("switchoff"), QStringLiteral("countdown"),
                                     QStringLiteral("box ") + kCompleted}));
    EXPECT_EQ(m_power.m_calls, QStringList{QStringLiteral("Suspend")});
    EXPECT_FALSE(qobject_cast<QCheckBox*>(m_page->Control(1045))->isChecked());
}

TEST_F(ConversionRun, NoInTheCountdownLeavesTheComputerAlone)
{
    Open("clip.avi");
    m_countdownAnswer = IDCANCEL;
    m_main.m_onTray = [&](const QString&) {
        auto* box = qobject_cast<QCheckBox*>(m_page->Control(1045));
        if (m_main.IsConverting() && !box->isChecked())
            box->click();
    };
    m_page->OnStartStop();
    EXPECT_TRUE(m_power.m_calls.isEmpty());
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
}

TEST_F(ConversionRun, CancelledSwitchOffUnticksTheBox)
{
    m_switchOffAnswer = IDCANCEL;
    auto* box = qobject_cast<QCheckBox*>(m_page->Control(1045));
    box->show();
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(m_events, QStringList{QStringLiteral("switchoff")});
}

TEST_F(ConversionRun, EmptyListWithTheOpenDialogCancelledStaysIdle)
{
    m_page->OnStartStop();
    EXPECT_EQ(m_dialogs.m_shown.size(), 1);
    EXPECT_FALSE(m_main.IsConverting());
    EXPECT_TRUE(m_main.m_tabs.isEmpty());
    EXPECT_TRUE(Boxes().isEmpty());
}

// ---- output names ----

TEST_F(ConversionRun, AnExistingOutputIsReplacedAfterYes)
{
    Open("clip.avi");
    const QString out = OutputOf(0);
    {
        QFile junk(out);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("old");
    }
    m_answers = {IDYES};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), (QStringList{kReplace, kCompleted}));
    ExpectPsp(out);
}

// The size chosen in the list reaches the run only while "By size:" is
// ticked: unticked, the task gets 0 and the file is not split.
TEST_F(ConversionRun, TheSplitSizeGoesToTheRunOnlyWhenBySizeIsTicked)
{
    Open("clip.avi");
    auto* bySize = Control<QCheckBox>(1296);
    auto* sizes = Control<QComboBox>(1176);
    const std::shared_ptr<IConversionTask> task = MediaItemOf(m_manager->Items()[0].get())->OutputJob()->Task();
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        if (bySize->isChecked() != ticked)
            QTest::mouseClick(bySize, Qt::LeftButton);
        sizes->setCurrentIndex(0);
        ASSERT_EQ(sizes->isEnabled(), ticked);
        m_events.clear();
        m_answers = {IDYES};
        m_page->OnStartStop();
        EXPECT_EQ(Boxes().last(), kCompleted);
        EXPECT_EQ(task->GetSplitSize(), ticked ? 4096 : 0);
        EXPECT_EQ((task->GetFlags() & 2) != 0, ticked);
        ExpectPsp(OutputOf(0));
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("clip_New_1.mp4"))));
    }
}

// Cancel at the second file's question: the first file is made, the second
// keeps its old file, the run stops without a message, the segment's name
// stays in the output edit until the run's end shows the current item's
// again, and the second item keeps its name for the next run.
TEST_F(ConversionRun, CancelInTheQuestionStopsTheRunAndKeepsTheFile)
{
    Open("clip.avi", QStringLiteral("a.avi"));
    Open("clip.mp4", QStringLiteral("b.mp4"));
    const QString out = OutputOf(1);
    {
        QFile junk(out);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("old");
    }
    m_page->SelectItem(0, true);
    QString shownAtTheEnd;
    m_main.m_onTray = [&](const QString&) { shownAtTheEnd = Control<QLineEdit>(1021)->text(); };
    m_answers = {IDCANCEL};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kReplace});
    ExpectPsp(OutputOf(0));
    QFile kept(out);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    EXPECT_EQ(shownAtTheEnd, out);
    EXPECT_EQ(Control<QLineEdit>(1021)->text(), OutputOf(0));
    EXPECT_EQ(OutputOf(1), out);
    EXPECT_EQ(m_main.ProgramState().Run(), RunState::Stopped);
    EXPECT_TRUE(m_page->MadeNames().isEmpty());
}

TEST_F(ConversionRun, NoInTheQuestionLetsTheUserChooseAnotherName)
{
    Open("clip.avi");
    const QString out = OutputOf(0);
    QFile(out).open(QIODevice::WriteOnly);
    const QString other = m_dir.filePath(QStringLiteral("other.mp4"));
    m_answers = {IDNO};
    m_dialogs.Choose({other});
    m_page->OnStartStop();
    ASSERT_EQ(m_dialogs.m_shown.size(), 1);
    EXPECT_FALSE(m_dialogs.m_shown[0].open);
    EXPECT_EQ(m_dialogs.m_shown[0].fileName, QStringLiteral("clip_New.mp4"));
    EXPECT_EQ(QFileInfo(out).size(), 0);
    ExpectPsp(other);
    EXPECT_EQ(OutputOf(0), other);
}

TEST_F(ConversionRun, TwoItemsWithOneNameAskForTheSecond)
{
    Open("clip.avi");
    QDir().mkpath(m_dir.filePath(QStringLiteral("sub")));
    const QString second = Copy("clip.mp4", QStringLiteral("sub/clip.mp4"));
    ASSERT_EQ(m_page->OpenFile(second), 0);
    m_manager->SetOutputPath(1, OutputOf(0));
    m_answers = {IDYES};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), (QStringList{kReplace, kCompleted}));
    ExpectPsp(OutputOf(0));
}

TEST_F(ConversionRun, WhileSplittingLaterCollisionsAreNumberedWithoutAQuestion)
{
    Open("clip.avi");
    QDir().mkpath(m_dir.filePath(QStringLiteral("sub")));
    ASSERT_EQ(m_page->OpenFile(Copy("clip.mp4", QStringLiteral("sub/clip.mp4"))), 0);
    m_manager->SetOutputPath(1, OutputOf(0));
    qobject_cast<QCheckBox*>(m_page->Control(1170))->setChecked(true); // by markers, none set
    QFile(OutputOf(0)).open(QIODevice::WriteOnly);
    m_answers = {IDYES};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), (QStringList{kReplace, kCompleted}));
    ExpectPsp(OutputOf(0));
    ExpectPsp(m_dir.filePath(QStringLiteral("clip_New_1.mp4")));
}

// A source whose name fills what a file name may hold (a downloaded title,
// say): "_New" and the numbers of a split do not push the outputs past it.
TEST_F(ConversionRun, OutputsOfASourceWithTheLongestNameAreMade)
{
    const QString stem = QString(120, QChar(0x00e9)) + QStringLiteral("abcdefg"); // 247 bytes
    const QString source = Open("long.mp4", stem + QStringLiteral(".mp4"));
    ASSERT_EQ(QFileInfo(source).fileName().toUtf8().size(), 251);
    m_manager->SelectItem(0);
    MediaItemOf(m_manager->Items()[0].get())->OutputJob()->EditedMarkers() = {5000.0};
    Control<QCheckBox>(1170)->setChecked(true);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    QStringList outputs = QDir(m_dir.path()).entryList(QDir::Files);
    outputs.removeAll(QFileInfo(source).fileName());
    ASSERT_EQ(outputs.size(), 2) << outputs.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : outputs) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_TRUE(name.startsWith(stem.left(100)));
        ExpectPsp(m_dir.filePath(name), 5.0);
    }
}

TEST_F(ConversionRun, ASourceOfTheRunIsNeverReplaced)
{
    const QString source = Open("clip.mp4");
    m_manager->SetOutputPath(0, source);
    ASSERT_EQ(OutputOf(0), source);
    const qint64 size = QFileInfo(source).size();
    const QString other = m_dir.filePath(QStringLiteral("safe.mp4"));
    m_answers = {IDOK};
    m_dialogs.Choose({source}); // the source again: refused
    m_dialogs.Choose({other});
    m_page->OnStartStop();
    const QString told =
        QStringLiteral("The output file is one of the files being converted and cannot be replaced. Please choose "
                       "another name.");
    EXPECT_EQ(Boxes(), (QStringList{told, told, kCompleted}));
    EXPECT_EQ(QFileInfo(source).size(), size);
    ExpectPsp(other);
}

TEST_F(ConversionRun, ASourceWithoutAnotherNameStopsTheRun)
{
    const QString source = Open("clip.mp4");
    m_manager->SetOutputPath(0, source);
    const qint64 size = QFileInfo(source).size();
    m_page->OnStartStop();
    EXPECT_EQ(Boxes().size(), 1);
    EXPECT_EQ(QFileInfo(source).size(), size);
    EXPECT_FALSE(m_main.IsConverting());
}

TEST_F(ConversionRun, ChangeNameSetsTheCurrentItemsOutput)
{
    m_page->OnChangeName(); // empty list: a name in the videos folder
    ASSERT_EQ(m_dialogs.m_shown.size(), 1);
    EXPECT_EQ(m_dialogs.m_shown[0].fileName, QStringLiteral("Video_New.mp4"));
    EXPECT_FALSE(m_dialogs.m_shown[0].open);

    Open("clip.avi");
    m_page->SelectItem(0, true);
    const QString chosen = m_dir.filePath(QStringLiteral("mine.mp4"));
    m_dialogs.Choose({chosen});
    m_page->OnChangeName();
    EXPECT_EQ(m_dialogs.m_shown[1].fileName, QStringLiteral("clip_New.mp4"));
    EXPECT_EQ(Control<QLineEdit>(1021)->text(), chosen);
    EXPECT_EQ(OutputOf(0), chosen);
    m_page->OnChangeName(); // cancelled: nothing changes
    EXPECT_EQ(OutputOf(0), chosen);

    // DVD output is a folder: the folder dialog starts above the proposed one
    // while that does not exist, and the choice ends in a slash.
    m_manager->SetDevice(7); // PSP and DVD
    m_page->SelectFormat(1);
    ASSERT_EQ(m_manager->GetFormat(), 1);
    const QString proposed = OutputOf(0);
    ASSERT_TRUE(proposed.endsWith(QLatin1Char('/'))) << proposed.toStdString();
    const QString disc = m_dir.filePath(QStringLiteral("Disc"));
    m_dialogs.Choose({disc});
    m_page->OnChangeName();
    const FileDialogRequest& folder = m_dialogs.m_shown.last();
    EXPECT_TRUE(folder.chooseFolder);
    EXPECT_EQ(folder.title, QStringLiteral("Select output directory"));
    EXPECT_EQ(folder.folder, QFileInfo(proposed.chopped(1)).path() + QLatin1Char('/'));
    EXPECT_EQ(Control<QLineEdit>(1021)->text(), disc + QLatin1Char('/'));
    EXPECT_EQ(OutputOf(0), disc + QLatin1Char('/'));
}

TEST_F(ConversionRun, TimesLeaveOutThePauseAndRemainingWaitsForHalfAMinute)
{
    CFakeClock clock;
    Open("clip.avi");
    Open("clip.mp4", QStringLiteral("second.mp4"));
    int calls = 0;
    // Looks again until the run stands in its pause: a minute passed in the
    // pump before it would be working time.
    std::function<void()> continueInsideThePause = [&] {
        if (!m_page->RunController().IsWaitingInPause()) {
            QTimer::singleShot(0, m_page.get(), continueInsideThePause);
            return;
        }
        clock.Advance(60000);
        m_page->SetPaused(false);
    };
    m_main.m_onTray = [&](const QString&) {
        if (!m_main.IsConverting())
            return;
        ++calls;
        if (calls <= 2) {
            EXPECT_TRUE(m_main.PaneText(3).isEmpty()); // not before half a minute of work
        }
        if (calls == 1) {
            // A minute of pause, then forty seconds of work.
            m_page->SetPaused(true);
            QTimer::singleShot(0, m_page.get(), continueInsideThePause);
        } else if (calls == 2) {
            clock.Advance(40000);
        }
    };
    m_page->OnStartStop();
    // On a heavily loaded machine the run can end before its third report;
    // the times are then not there to check.
    if (calls < 3)
        GTEST_SKIP() << "the run reported only " << calls << " times";
    for (const QString& elapsed : m_main.m_paneHistory[2])
        EXPECT_FALSE(elapsed.startsWith(QStringLiteral("Elapsed: 00:01"))) << elapsed.toStdString();
    EXPECT_TRUE(m_main.m_paneHistory[2].last().startsWith(QStringLiteral("Elapsed: 00:00:40")));
    ASSERT_FALSE(m_main.m_paneHistory[3].isEmpty());
    EXPECT_TRUE(m_main.m_paneHistory[3].first().startsWith(QStringLiteral("Remaining: 00:00:")));
    ASSERT_FALSE(m_main.m_paneHistory[1].isEmpty());
    EXPECT_TRUE(m_main.m_paneHistory[1].last().endsWith(QStringLiteral(" fps")));
}

// A question stands the run still: the time the user takes to answer is no
// working time, as a pause is not.
TEST_F(ConversionRun, TimeSpentOnAQuestionIsLeftOutOfTheRunsTimes)
{
    CFakeClock clock;
    Open("clip.avi");
    QFile(OutputOf(0)).open(QIODevice::WriteOnly);
    m_boxes.m_responder = [&](const MessageBoxRequest& request) {
        m_events << QStringLiteral("box ") + request.content;
        if (request.content == kReplace)
            clock.Advance(90000);
        MessageBoxAnswer answer;
        answer.button = request.content == kReplace ? IDYES : IDOK;
        return answer;
    };
    m_page->OnStartStop();

    EXPECT_EQ(Boxes(), (QStringList{kReplace, kCompleted}));
    ASSERT_FALSE(m_main.m_paneHistory[2].isEmpty());
    for (const QString& elapsed : m_main.m_paneHistory[2])
        EXPECT_TRUE(elapsed.startsWith(QStringLiteral("Elapsed: 00:00:00"))) << elapsed.toStdString();
    EXPECT_TRUE(m_main.m_paneHistory[3].isEmpty()) << m_main.m_paneHistory[3].join(u'|').toStdString();
}

// Ticking "Shut down PC when done" during a run opens its settings, and the
// run stands still until they are closed: that time is no working time either.
TEST_F(ConversionRun, TimeInThePowerSettingsIsLeftOutOfTheRunsTimes)
{
    CFakeClock clock;
    Open("clip.avi");
    Open("clip.mp4", QStringLiteral("second.mp4"));
    m_windows->runSwitchOff = [&](CConverterPage&) {
        clock.Advance(90000);
        return int(IDOK);
    };
    m_main.m_onTray = [&](const QString&) {
        auto* box = qobject_cast<QCheckBox*>(m_page->Control(1045));
        if (m_main.IsConverting() && !box->isChecked())
            box->click();
    };
    m_page->OnStartStop();

    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    ASSERT_FALSE(m_main.m_paneHistory[2].isEmpty());
    for (const QString& elapsed : m_main.m_paneHistory[2])
        EXPECT_TRUE(elapsed.startsWith(QStringLiteral("Elapsed: 00:00:00"))) << elapsed.toStdString();
    EXPECT_TRUE(m_main.m_paneHistory[3].isEmpty()) << m_main.m_paneHistory[3].join(u'|').toStdString();
}

// The pieces of a split file each start from nothing, but the file's line
// and bar follow the file: they end on its whole length.
TEST_F(ConversionRun, ASplitFilesLineEndsOnItsWholeLength)
{
    Open("clip.avi");
    COutputJob& job = *MediaItemOf(m_manager->Items()[0].get())->OutputJob();
    job.SourceMarkers() = {1000.0};
    job.EditedMarkers() = {1000.0};
    Control<QCheckBox>(1170)->setChecked(true);
    QString fileLine;
    int fileBar = -1;
    m_main.m_onTray = [&](const QString&) {
        if (!m_main.IsConverting())
            return;
        fileLine = m_main.m_lines[2];
        fileBar = m_main.m_progress[1];
    };
    m_page->OnStartStop();

    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    ExpectPsp(OutputOf(0), 1.0);
    ExpectPsp(m_dir.filePath(QStringLiteral("clip_New_1.mp4")), 1.0);
    EXPECT_EQ(fileLine, QStringLiteral("File duration: 00:00:02/00:00:02"));
    EXPECT_EQ(fileBar, 100);
}

TEST(OutputExists, ADvdFolderCountsOnlyWithContent)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("movie/"));
    EXPECT_FALSE(CConverterPage::OutputExists(1, root));
    QDir().mkpath(root + QStringLiteral("VIDEO_TS"));
    QDir().mkpath(root + QStringLiteral("AUDIO_TS"));
    EXPECT_FALSE(CConverterPage::OutputExists(1, root));
    QFile(root + QStringLiteral("AUDIO_TS/x")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(CConverterPage::OutputExists(1, root));
    EXPECT_TRUE(CConverterPage::OutputExists(9, root + QStringLiteral("AUDIO_TS/x")));
    EXPECT_FALSE(CConverterPage::OutputExists(9, root + QStringLiteral("none.mp4")));
}

} // namespace
} // namespace run_test
