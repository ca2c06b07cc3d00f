// A run never reports nothing as success, never costs the user a file, and
// never writes onto what it reads.

#include "ConversionTestSupport.h"
#include "FakeConversionEngine.h"
#include "OutputProbe.h"

#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "engine/CodecMap.h"
#include "engine/OutputFiles.h"
#include "platform/Clock.h"
#include "support/FakeDiskSpace.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Reads the whole file; a file that cannot be opened yields an empty array, so comparing it with
// expected bytes fails instead of crashing.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates or truncates the file and records a test failure if it cannot be opened. It still
// returns the path, so callers can use the result as the file's name in one expression.
QString Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Converts one source with the profile; false when the source did not open.
bool ConvertOne(const QString& source, const std::shared_ptr<IProfile>& profile, CRecordingCallback& callback)
{
    CMediaItem item(nullptr);
    // A nonzero result means the source was refused at opening; callers treat that false as a
    // failure the user already saw.
    if (item.Open(false, source) != 0)
        return false;
    COutputJob job(nullptr);
    job.Sources().push_back(&item);
    // A failed rebuild also counts as not converted, so no run starts.
    if (FAILED(job.Rebuild(false, true, true, profile, kContainerPsp)))
        return false;
    CConversionRunner runner;
    runner.SetCallback(&callback);
    // The run is expected to return S_OK even when it fails: failures reach the tests only through
    // the callback's m_errors.
    EXPECT_EQ(runner.Convert(job.Task()), S_OK);
    return true;
}

// Nothing but the user's own files stays in the folder.
QStringList Leftovers(const QString& folder)
{
    // Hidden files are listed too, so dot-prefixed working files left by a run are caught.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

TEST(RunSafety, APassThatWritesNoPictureFailsAndLeavesNoFile)
{
    // The head of a Matroska clip up to its first cluster: it opens, no frame decodes.
    const QByteArray whole = Bytes(Clip("clip.mkv"));
    // The assert below requires the marker to be found past offset 0. The copy then keeps the
    // bytes before it plus 8 more.
    const int cluster = whole.indexOf(QByteArray("\x1F\x43\xB6\x75", 4));
    ASSERT_GT(cluster, 0);
    QTemporaryDir dir;
    const QString truncated = Write(dir.filePath(QStringLiteral("cut.mkv")), whole.left(cluster + 8));

    const std::shared_ptr<IProfile> slow = ShippedPspProfile(0);
    // This profile is shared by the second case only; the first case gets a fresh shipped profile.
    slow->GetVideoStream(0)->SetFrameRate(0.001);
    const struct {
        const char* what;
        QString source;
        std::shared_ptr<IProfile> profile;
    } cases[] = {
        {"no frame decodes", truncated, ShippedPspProfile(0)},
        {"a frame rate of 0.001", Clip("clip.avi"), slow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeDiskSpace disk;
        CRecordingCallback callback;
        callback.m_folder = dir.path() + QStringLiteral("/out");
        QDir().mkpath(callback.m_folder);
        // The source may be refused at opening, or it may open and then fail in the run; both
        // count as failures the user sees.
        if (!ConvertOne(c.source, c.profile, callback))
            continue; // refused at opening: a failure the user sees at once
        ASSERT_FALSE(callback.m_errors.isEmpty());
        // The first error reported must be the no-samples code, not some later error.
        EXPECT_EQ(callback.m_errors.front().second, int(E_MEDIA_NO_SAMPLES));
        // On failure the message lists whatever files were left in the folder.
        EXPECT_TRUE(Leftovers(callback.m_folder).isEmpty()) << Leftovers(callback.m_folder).join(' ').toStdString();
    }
}

TEST(RunSafety, AFailedRunKeepsTheFileItWasToReplace)
{
    QTemporaryDir dir;
    const QByteArray old("the user's own file, not a video at all");
    const QString target = Write(dir.filePath(QStringLiteral("holiday.psp")), old);
    CFakeDiskSpace disk;
    // The disk fills up after the first turns of the run.
    disk.m_sequence = [](int query) { return query < 5 ? qint64(1) << 40 : qint64(1024); };
    CRecordingCallback callback;
    callback.m_names << target;
    ASSERT_TRUE(ConvertOne(Clip("long.mp4"), ShippedPspProfile(0), callback));
    ASSERT_FALSE(callback.m_errors.isEmpty());
    EXPECT_EQ(callback.m_errors.back(), qMakePair(int(ConversionErrorWriteSample), int(E_DISK_FULL)));
    // Byte for byte the old file survives, and the next check finds no working file left beside
    // it.
    EXPECT_EQ(Bytes(target), old);
    EXPECT_EQ(Leftovers(dir.path()), QStringList{QStringLiteral("holiday.psp")});
}

TEST(RunSafety, AWholeFileTakesThePlaceOfTheOldOneAndAStopKeepsTheOld)
{
    QTemporaryDir dir;
    const QByteArray old("older output");
    const QString target = Write(dir.filePath(QStringLiteral("clip.psp")), old);
    {
        CFakeDiskSpace disk;
        CTickingClock ticking; // a second passes at every look at the clock: a report every turn
        CRecordingCallback callback;
        callback.m_names << target;
        // Stopped at its first progress report: what was written does not replace the old file.
        callback.m_cancelAt = [](const QString& event) { return event == QLatin1String("progress"); };
        ASSERT_TRUE(ConvertOne(Clip("long.mp4"), ShippedPspProfile(0), callback));
        // Only the first run, the stopped one, sits inside this block; its clock, disk and
        // callback end before the second run.
        EXPECT_EQ(Bytes(target), old);
    }
    CFakeDiskSpace disk;
    CRecordingCallback callback;
    callback.m_names << target;
    // Unlike the stopped run, this complete run must replace the old bytes with a file the probe
    // can open.
    ASSERT_TRUE(ConvertOne(Clip("clip.avi"), ShippedPspProfile(0), callback));
    EXPECT_TRUE(callback.m_errors.isEmpty());
    EXPECT_TRUE(ProbeOutput(target).opened);
    EXPECT_EQ(Leftovers(dir.path()), QStringList{QStringLiteral("clip.psp")});
}

// A name as long as a file's name may be (255 bytes, some of them two-byte
// letters) is written whole, and while it is made nothing longer is asked for.
TEST(RunSafety, AFileWithTheLongestNameIsMade)
{
    QTemporaryDir dir;
    // Both names are 255 UTF-8 bytes: 251 'x' plus ".psp" (4) is 255, and 125 two-byte 'é' (250)
    // plus "x.psp" (5) is 255.
    for (const QString& name : {QString(251, QLatin1Char('x')) + QStringLiteral(".psp"),
                                QString(125, QChar(0x00e9)) + QStringLiteral("x.psp")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(name.toUtf8().size(), 255);
        const QString target = dir.filePath(name);
        CFakeDiskSpace disk;
        CRecordingCallback callback;
        callback.m_names << target;
        ASSERT_TRUE(ConvertOne(Clip("clip.avi"), ShippedPspProfile(0), callback));
        EXPECT_TRUE(callback.m_errors.isEmpty());
        EXPECT_TRUE(ProbeOutput(target).opened);
        EXPECT_EQ(Leftovers(dir.path()), QStringList{name});
        // Removing the file lets the next name's Leftovers check expect only that name.
        QFile::remove(target);
    }
}

TEST(RunSafety, TheOutputIsNeverOneOfTheSources)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    const QString source = dir.filePath(QStringLiteral("source.avi"));
    ASSERT_TRUE(QFile::copy(Clip("clip.avi"), source));
    const QByteArray before = Bytes(source);
    const QString hardLink = dir.filePath(QStringLiteral("hard.psp"));
    // The POSIX link call returns 0 on success, giving the source a second name for the same data.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(hardLink).constData()), 0);
    const QString symbolic = dir.filePath(QStringLiteral("soft.psp"));
    ASSERT_TRUE(QFile::link(source, symbolic));
    // These four names all reach the source: its own path, a path through sub/.., the hard link
    // and the symbolic link.
    for (const QString& name : {source, dir.filePath(QStringLiteral("sub/../source.avi")), hardLink, symbolic}) {
        SCOPED_TRACE(name.toStdString());
        CFakeDiskSpace disk;
        CRecordingCallback callback;
        callback.m_names << name;
        ASSERT_TRUE(ConvertOne(source, ShippedPspProfile(0), callback));
        // Exactly one error is allowed, reported when writing starts, and the source's bytes must
        // stay unchanged.
        ASSERT_EQ(callback.m_errors.size(), 1);
        EXPECT_EQ(callback.m_errors.front(), qMakePair(int(ConversionErrorStartWriting), int(E_MEDIA_SAME_FILE)));
        EXPECT_EQ(Bytes(source), before);
    }
}

TEST(RunSafety, ASingleSourceLastsAsLongAsItsSound)
{
    const struct {
        const char* clip;
        double seconds;
    } cases[] = {{"longsound.mkv", 3.9}, {"cover.mkv", 1.0}, {"late.mkv", 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        QTemporaryDir dir;
        CFakeDiskSpace disk;
        CRecordingCallback callback;
        callback.m_folder = dir.path();
        ASSERT_TRUE(ConvertOne(Clip(c.clip), ShippedPspProfile(0), callback));
        ASSERT_TRUE(callback.m_errors.isEmpty());
        // The probe opens the first file name the callback handed out.
        const OutputProbe probe = ProbeOutput(callback.m_given.value(0));
        ASSERT_TRUE(probe.opened);
        // Audio and video lengths must each fall within 0.15 s of the expected length.
        EXPECT_NEAR(probe.audioSeconds, c.seconds, 0.15);
        EXPECT_NEAR(probe.videoSeconds, c.seconds, 0.15);
    }
}

TEST(RunSafety, FilesOfRunsThatWereKilledGoAtTheNextRun)
{
    QTemporaryDir dir;
    CFakeDiskSpace disk;
    // A process id no process has: the run it belonged to is gone.
    const QString gone = Write(dir.filePath(QStringLiteral(".out_0.psp.pallendo-2147483000.part")), "half a file");
    // This working name belongs to the current process, so the cleanup must leave it.
    const QString ours = Write(WorkingFileName(dir.filePath(QStringLiteral("busy.psp"))), "being written");
    CRunnerUnderTest probe;
    const QDir statistics = QFileInfo(probe.StatisticsFileName(0)).absoluteDir();
    QDir().mkpath(statistics.path());
    // The statistics files and the pid file sit where this runner keeps its statistics. The pid
    // file names the same dead process as the .part file above.
    const QStringList stale{QStringLiteral("pass_1777_0.stat.temp"), QStringLiteral("pass_1777_0.stat.mbtree.temp"),
                            QStringLiteral("pass_1777.pid")};
    for (const QString& name : stale)
        Write(statistics.filePath(name), name == QStringLiteral("pass_1777.pid") ? "2147483000" : "x");

    CRecordingCallback callback;
    callback.m_folder = dir.path();
    ASSERT_TRUE(ConvertOne(Clip("clip.avi"), ShippedPspProfile(0), callback));
    // The run itself removes files of the dead process before or while it converts.
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo::exists(ours)); // a run of this process is not gone
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(statistics.filePath(name))) << name.toStdString();
}

// The run's tick goes on by 10 ms at every look; the wall clock stands still.
class CSteppingClock final : public IClock {
public:
    // The clock registers itself on construction and unregisters on destruction, so it must
    // outlive the run it feeds.
    CSteppingClock() { SetClock(this); }
    ~CSteppingClock() override { SetClock(nullptr); }
    QDateTime Now() const override { return QDateTime(QDate(2011, 3, 15), QTime(14, 5, 9)); }
    // Each reading advances the tick by 10 ms and returns the new value. m_tick is mutable because
    // reading happens through const methods.
    qint64 TickMs() const override { return m_tick += 10; }
    mutable qint64 m_tick = 0;
};

class CIdleCallback final : public CRecordingCallback {
public:
    explicit CIdleCallback(const CSteppingClock& clock) : m_clock(clock) {}
    int OnIdle(std::int16_t*) override
    {
        // Each idle call records the current tick without reading the clock, so logging does not
        // advance time.
        m_ticks << m_clock.m_tick;
        return 0;
    }
    const CSteppingClock& m_clock;
    QList<qint64> m_ticks;
};

TEST(RunIdle, TheCallerGetsTheEventLoopAtLeastEvery40MsOfRunTime)
{
    QTemporaryDir dir;
    CFakeDiskSpace disk;
    CSteppingClock clock;
    CIdleCallback callback(clock);
    callback.m_folder = dir.path();
    ASSERT_TRUE(ConvertOne(Clip("clip.avi"), ShippedPspProfile(0), callback));
    EXPECT_TRUE(callback.m_errors.isEmpty());
    // More than ten idle calls are required, so the gap check below covers a real stretch of the
    // run.
    ASSERT_GT(callback.m_ticks.size(), 10);
    for (int i = 1; i < callback.m_ticks.size(); ++i)
        EXPECT_LE(callback.m_ticks[i] - callback.m_ticks[i - 1], CConversionRunner::kIdleIntervalMs + 10);
}

} // namespace
