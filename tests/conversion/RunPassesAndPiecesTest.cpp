// Runs started from the page that encode twice or write their output in
// pieces: what the user sees of them and what they leave on disk.
#include "RunFixture.h"

#include "OutputProbe.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <algorithm>

namespace run_test {
namespace {

const QString kCompleted = QStringLiteral("Conversion is completed!");
const QString kFailed = QStringLiteral("Error during conversion. Conversion isn't completed!");

class RunPassesAndPieces : public RunFixture {
protected:
    // The first profile codes MPEG-4; this makes it encode in two passes.
    void TwoPasses(int bitrate)
    {
        auto video = std::dynamic_pointer_cast<IXviDEncoderSettings>(m_manager->GetProfile(0)->GetVideoStream(0));
        ASSERT_NE(video, nullptr);
        video->SetPassMode(1);
        video->SetBitrate(bitrate);
        m_manager->SetProfileIndex(0);
    }
    QStringList Statistics() const
    {
        return QDir(m_app.UserDataFolder()).entryList({QStringLiteral("pass_*")}, QDir::Files);
    }
    // The run's percentage as the window title shows it.
    int TitlePercent() const { return m_main.m_window.windowTitle().section(QLatin1Char('%'), 0, 0).toInt(); }
    QStringList Outputs(const QString& stem) const
    {
        return QDir(m_dir.path()).entryList({stem + QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
    }
};

// Both passes count in the run's progress, the second reads the statistics
// of the first, and none of them stay behind: after a completed run nor
// after a Stop in the second pass.
TEST_F(RunPassesAndPieces, TwoPassesShowInTheProgressAndLeaveNoStatistics)
{
    TwoPasses(800000);
    Open("clip.avi");
    const QString out = OutputOf(0);
    struct Report {
        int percent;
        bool statistics;
    };
    QList<Report> reports;
    QString total;
    bool stopInSecondPass = false;
    m_main.m_onTray = [&](const QString&) {
        if (!m_main.IsConverting())
            return;
        reports.push_back({TitlePercent(), !Statistics().filter(QStringLiteral(".stat")).isEmpty()});
        total = m_main.m_lines[1];
        // The first pass has ended: half of the run's work, its statistics written.
        if (stopInSecondPass && reports.last().percent >= 45)
            m_page->OnStartStop();
    };
    const auto endOfFirstPass = [&] {
        return std::any_of(reports.begin(), reports.end(),
                           [](const Report& r) { return r.percent >= 45 && r.percent <= 50 && r.statistics; });
    };
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    EXPECT_TRUE(endOfFirstPass());
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_GE(reports.last().percent, 95);
    EXPECT_TRUE(total.endsWith(QStringLiteral("/00:00:04"))) << total.toStdString(); // 2 s read twice
    EXPECT_TRUE(Statistics().isEmpty()) << Statistics().join(' ').toStdString();
    EXPECT_NEAR(ProbeOutput(out).videoSeconds, 2.0, 0.1);

    m_events.clear();
    reports.clear();
    stopInSecondPass = true;
    m_answers = {IDYES};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Output file already exists, are you sure you want to replace it?")});
    EXPECT_TRUE(endOfFirstPass());
    EXPECT_LE(reports.last().percent, 50);
    EXPECT_TRUE(Statistics().isEmpty()) << Statistics().join(' ').toStdString();
    EXPECT_FALSE(m_main.IsConverting());
}

// The smallest size offered with a two-pass profile of a high rate: the run
// writes the source in numbered pieces that each hold what fits in the size
// and together hold it all.
TEST_F(RunPassesAndPieces, BySizeWritesNumberedPiecesThatAddUp)
{
    TwoPasses(8000000);
    Open("long.mp4");
    QTest::mouseClick(Control<QCheckBox>(1296), Qt::LeftButton);
    Control<QComboBox>(1176)->setCurrentIndex(0);
    ASSERT_EQ(Control<QComboBox>(1176)->currentData().toInt(), 4096);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    const QStringList pieces = Outputs(QStringLiteral("long_New"));
    ASSERT_EQ(pieces, (QStringList{QStringLiteral("long_New.mp4"), QStringLiteral("long_New_1.mp4"),
                                   QStringLiteral("long_New_2.mp4")}));
    double seconds = 0.0;
    for (const QString& piece : pieces) {
        SCOPED_TRACE(piece.toStdString());
        const QString path = m_dir.filePath(piece);
        EXPECT_LE(QFileInfo(path).size(), 4 * 1024 * 1024);
        const OutputProbe probe = ProbeOutput(path);
        EXPECT_GT(probe.videoSeconds, 1.0);
        seconds += probe.videoSeconds;
    }
    EXPECT_NEAR(seconds, 10.0, 0.2);
    EXPECT_TRUE(Statistics().isEmpty()) << Statistics().join(' ').toStdString();
}

// Markers set on a joined list cut its one output at each of them, across
// the joint of its files.
TEST_F(RunPassesAndPieces, MarkersOfAJoinedListCutItsOutputAtEachOne)
{
    Open("clip.avi");
    Open("clip.mp4", QStringLiteral("second.mp4"));
    Control<QCheckBox>(1034)->click();
    ASSERT_EQ(m_manager->GetSeparateFiles(), 0);
    COutputJob& job = *MediaItemOf(m_manager->GetJoinItem())->OutputJob();
    job.EditedMarkers() = {1000.0, 3000.0};
    QTest::mouseClick(Control<QCheckBox>(1170), Qt::LeftButton);
    const QString stem = QFileInfo(OutputOf(0)).completeBaseName();
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kCompleted});
    const QStringList pieces = Outputs(stem);
    ASSERT_EQ(pieces, (QStringList{stem + QStringLiteral(".mp4"), stem + QStringLiteral("_1.mp4"),
                                   stem + QStringLiteral("_2.mp4")}));
    const double expected[] = {1.0, 2.0, 1.0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pieces[i].toStdString());
        EXPECT_NEAR(ProbeOutput(m_dir.filePath(pieces[i])).videoSeconds, expected[i], 0.1);
    }
}

// An output folder removed since it was chosen: the run fails, names the
// file it could not make, and writes nothing anywhere else.
TEST_F(RunPassesAndPieces, AnOutputFolderThatIsGoneFailsTheRun)
{
    Open("clip.avi");
    const QString folder = m_dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(folder));
    m_manager->SetOutputPath(0, folder + QStringLiteral("/out.mp4"));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kFailed + QStringLiteral("\n\ncannot create ") +
                                   QDir::toNativeSeparators(folder + QStringLiteral("/out.mp4")) +
                                   QStringLiteral(": No such file or directory")});
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(m_main.IsConverting());
}

// A folder standing under the output's name cannot give way to the file:
// after Yes to the replace question the run fails before the first pass
// encodes anything, says why, and leaves the folder as it was.
TEST_F(RunPassesAndPieces, AFolderUnderTheOutputNameFailsTheRunAtItsStart)
{
    TwoPasses(800000);
    Open("clip.avi");
    const QString out = OutputOf(0);
    ASSERT_TRUE(QDir().mkpath(out));
    QFile kept(out + QStringLiteral("/kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    m_answers = {IDYES};
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("Output file already exists, are you sure you want to replace it?"),
                                    kFailed + QStringLiteral("\n\ncannot create ") + QDir::toNativeSeparators(out) +
                                        QStringLiteral(": Is a directory")}));
    EXPECT_TRUE(m_main.m_tray.filter(QStringLiteral("% - ")).isEmpty()) << m_main.m_tray.join('|').toStdString();
    EXPECT_TRUE(kept.exists());
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral(".*part")}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(Statistics().isEmpty()) << Statistics().join(' ').toStdString();
    EXPECT_FALSE(m_main.IsConverting());
}

// A joined file that has no picture to read (files without one are not
// opened; this one has lost its track): the run is refused before it
// starts, and the message names the file.
TEST_F(RunPassesAndPieces, AJoinedFileWithoutAPictureIsNamedInTheRefusal)
{
    Open("clip.avi");
    const QString second = Open("clip.mp4", QStringLiteral("second.mp4"));
    Control<QCheckBox>(1034)->click();
    ASSERT_EQ(m_manager->GetSeparateFiles(), 0);
    MediaItemOf(m_manager->Items()[1].get())->VideoTracks().clear();
    const QString out = OutputOf(0);
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{kFailed + QStringLiteral("\n\n") + QDir::toNativeSeparators(second) +
                                   QStringLiteral(" has no picture: only files with a picture can be joined.")});
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_FALSE(m_main.IsConverting());
}

} // namespace
} // namespace run_test
