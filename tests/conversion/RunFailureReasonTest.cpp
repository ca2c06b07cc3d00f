// A run that fails tells the user why, and a two-pass rate the encoder
// cannot reach is refused before it can bring the program down.
#include "RunFixture.h"

#include "framework/LogFile.h"

#include <QDir>

namespace run_test {
namespace {

const QString kRunFailedText = QStringLiteral("Error during conversion. Conversion isn't completed!");

class RunFailureReason : public RunFixture {
protected:
    // Starts the run with the log written to a file of its own; what it wrote.
    QByteArray RunLogged()
    {
        QTemporaryDir logDir;
        CLogFile log(logDir.filePath(QStringLiteral("run.log")));
        SetAppLog(&log);
        m_page->OnStartStop();
        SetAppLog(nullptr);
        log.Close();
        QFile file(log.Path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

TEST_F(RunFailureReason, ATwoPassRateTooLowForTheVideoIsRefusedWithARateThatWorks)
{
    // The first profile codes MPEG-4; in two passes at 16 kbit/s its second
    // pass cannot reach the rate.
    auto video = std::dynamic_pointer_cast<IXviDEncoderSettings>(m_manager->GetProfile(0)->GetVideoStream(0));
    ASSERT_NE(video, nullptr);
    video->SetPassMode(1);
    video->SetBitrate(16000);
    m_manager->SetProfileIndex(0);
    const QString source = Open("clip.avi");
    m_page->OnStartStop();

    ASSERT_EQ(Boxes().size(), 1);
    const QString box = Boxes().front();
    EXPECT_TRUE(box.startsWith(kRunFailedText + QStringLiteral("\n\n"))) << box.toStdString();
    static const QRegularExpression reason(
        QStringLiteral("the video bit rate of 16 kbps is too low for two passes over this video; use (\\d+) kbps or "
                       "more$"));
    const QRegularExpressionMatch match = reason.match(box);
    ASSERT_TRUE(match.hasMatch()) << box.toStdString();
    const int advised = match.captured(1).toInt();
    EXPECT_GT(advised, 16);

    // The rate it advises converts.
    m_events.clear();
    video->SetBitrate(advised * 1000);
    m_manager->UpdateJobs();
    m_page->OnStartStop();
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Conversion is completed!")});
    EXPECT_TRUE(QFileInfo::exists(OutputOf(0)));
}

// A source deleted after it was added: the run fails and says which file is
// gone, also when it is one of several joined into one output, whose file
// would otherwise be written without it and called complete.
TEST_F(RunFailureReason, ASourceGoneSinceItWasAddedFailsTheRunAndIsNamed)
{
    for (const bool joined : {false, true}) {
        SCOPED_TRACE(joined ? "joined" : "each file its own output");
        m_events.clear();
        m_manager->DeleteMediaItems();
        const QString first = Open("clip.avi");
        const QString second = Open("clip.mp4", QStringLiteral("second.mp4"));
        auto* join = Control<QCheckBox>(1034);
        if (join->isChecked() != joined)
            join->click();
        ASSERT_EQ(m_manager->GetSeparateFiles() == 0, joined);
        ASSERT_TRUE(QFile::remove(second));
        m_page->OnStartStop();
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes().front(), kRunFailedText + QStringLiteral("\n\nthe source file ") +
                                       QDir::toNativeSeparators(second) + QStringLiteral(" is no longer there"));
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("second_New.mp4"))));
        if (joined) {
            EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("clip_New.mp4"))))
                << "a joined output without one of its sources is no finished file";
        }
        QFile::remove(m_dir.filePath(QStringLiteral("clip_New.mp4")));
        QFile::remove(first);
    }
}

// The log holds one line for one failure, not one from the runner and one
// from the page that heard of it.
TEST_F(RunFailureReason, AFailureIsWrittenToTheLogOnce)
{
    const QString source = Open("clip.avi");
    ASSERT_TRUE(QFile::remove(source));
    const QByteArray text = RunLogged();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(text.count("conversion error"), 1) << text.toStdString();
}

// The line that ends a run in the log says how it ended: a run whose source
// went away, or that the user stopped for want of disk space, is no "done".
TEST_F(RunFailureReason, TheLogEndsAFailedRunWithFail)
{
    struct Case {
        const char* what;
        bool sourceGone;
        qint64 freeBytes;
        const char* last;
    };
    const Case cases[] = {
        {"a whole run", false, qint64(1) << 40, "conversion: done"},
        {"its source gone", true, qint64(1) << 40, "conversion: fail"},
        {"the disk full, stopped", false, qint64(3) << 20, "conversion: fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_events.clear();
        m_manager->DeleteMediaItems();
        const QString source = Open("clip.avi", QString::fromLatin1(c.what) + QStringLiteral(".avi"));
        if (c.sourceGone) {
            ASSERT_TRUE(QFile::remove(source));
        }
        m_disk.m_free = c.freeBytes;
        m_answers = {IDYES};
        const QByteArray text = RunLogged();
        QByteArray runEnd;
        for (const QByteArray& line : text.split('\n')) {
            if (line.contains("): conversion: "))
                runEnd = line.mid(line.indexOf("conversion: "));
        }
        EXPECT_EQ(runEnd, QByteArray(c.last)) << text.toStdString();
    }
}

} // namespace
} // namespace run_test
