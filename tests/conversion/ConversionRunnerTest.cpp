/*
 * Drives the conversion runner against fake writers, disk space, clocks and a recording callback,
 * and checks what it reports and what files it makes. Each test builds a fresh RunnerFixture, sets
 * hooks on the fakes (writer set-up, cancel predicate, progress action, free space), then runs one
 * task or a job built by JobOf. Results are read back from the callback's recorded events and
 * errors and from every writer the factory made, in creation order. Expected event lists come from
 * Events, and marker lists from Markers.
 */
#include "ConversionTestSupport.h"
#include "FakeConversionEngine.h"

#include "conversion/ConversionRunner.h"
#include "engine/TimeRangeList.h"
#include "support/FakeDiskSpace.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds the expected event list in the same QStringList form the recording callback stores, so
// whole sequences compare with one EXPECT_EQ.
QStringList Events(std::initializer_list<const char*> events)
{
    QStringList list;
    for (const char* event : events)
        list << QString::fromLatin1(event);
    return list;
}

// Markers at the times given (ms), every one of them on.
std::shared_ptr<CTimeRangeList> Markers(std::initializer_list<double> times)
{
    auto markers = std::make_shared<CTimeRangeList>();
    markers->SetEnabled(-1);
    for (double t : times) {
        std::int32_t id = 0;
        // Each marker has zero length; the id written back by Add is the only handle for switching
        // that item on in the next call.
        markers->Add(t, 0.0, 0, &id);
        markers->SetItemEnabled(id, -1);
    }
    return markers;
}

// A fresh fixture per case keeps recorded events, writers and disk settings from carrying over
// between runs.
struct RunnerFixture {
    CFakeClock clock; // time stands still: progress only at the end of each pass
    CFakeDiskSpace disk;
    CFakeWriterFactory writers;
    CRecordingCallback callback;
    CRunnerUnderTest runner;

    // The callback is set before any Run, so even the first callback of a run is recorded.
    RunnerFixture() { runner.SetCallback(&callback); }
    // Returns Convert's own result; a failing item still gives S_OK here (see
    // EachFailureIsReportedByItsCode), so errors must be read from the callback.
    HRESULT Run(const std::shared_ptr<IComponent>& object) { return runner.Convert(object); }
};

// Tasks are added in the order given; when ids is passed it receives each id AddTask assigned, in
// the same order, for checking against GetCurrentTaskId.
std::shared_ptr<IConversionJob> JobOf(std::initializer_list<std::shared_ptr<CFakeTask>> tasks,
                                      std::vector<std::int32_t>* ids = nullptr)
{
    auto job = CreateConversionJob();
    for (const auto& task : tasks) {
        std::int32_t id = 0;
        job->AddTask(task, id);
        if (ids)
            ids->push_back(id);
    }
    return job;
}

// Neither a null object nor a bare time range list (not a task or job) is converted, and no
// callback fires for either.
TEST(ConversionRunner, NothingToConvertIsRefusedWithoutACallback)
{
    RunnerFixture f;
    EXPECT_EQ(f.Run(nullptr), kConvertNothingToConvert);
    EXPECT_EQ(f.Run(std::make_shared<CTimeRangeList>()), kConvertNothingToConvert);
    EXPECT_TRUE(f.callback.m_events.isEmpty());
}

// A 2000 ms single-pass task with the still clock gives exactly one progress report, at the end,
// where runDone equals runTotal. Video must match to 0.001 ms, while audio is allowed 0.1 ms.
TEST(ConversionRunner, OneSegmentReportsInItsOrder)
{
    RunnerFixture f;
    auto task = std::make_shared<CFakeTask>(2000.0);
    EXPECT_EQ(f.Run(task), S_OK);
    EXPECT_EQ(f.callback.m_events, Events({"created", "configured", "name", "started", "finishing", "finished",
                                           "progress", "item 0"}));
    ASSERT_EQ(f.writers.m_writers.size(), 1u);
    const CFakeWriter& writer = *f.writers.m_writers.front();
    EXPECT_EQ(writer.m_container, 122);
    EXPECT_EQ(writer.m_closes, 1);
    EXPECT_NEAR(writer.m_video, 2000.0, 0.001);
    EXPECT_NEAR(writer.m_audio, 2000.0, 0.1);
    ASSERT_EQ(f.callback.m_progress.size(), 1);
    EXPECT_NEAR(f.callback.m_progress[0].runDone, 2000.0, 0.001);
    EXPECT_NEAR(f.callback.m_progress[0].runTotal, 2000.0, 0.001);
    EXPECT_EQ(task->m_prepares, 1);
}

// The ticking clock lets time move, so progress arrives during the passes. runTotal counts a
// two-pass task once per pass: 2 * 400 + 200 = 1000, and runDone ends there without ever going
// down.
TEST(ConversionRunner, ProgressComesOncePerSecondWithTheRunTotals)
{
    RunnerFixture f;
    CTickingClock ticking;
    auto first = std::make_shared<CFakeTask>(400.0, true);
    auto second = std::make_shared<CFakeTask>(200.0);
    f.Run(JobOf({first, second}));
    ASSERT_GE(f.callback.m_progress.size(), 4);
    for (const auto& progress : f.callback.m_progress)
        EXPECT_DOUBLE_EQ(progress.runTotal, 2 * 400.0 + 200.0);
    EXPECT_DOUBLE_EQ(f.callback.m_progress.back().runDone, 1000.0);
    for (int i = 1; i < f.callback.m_progress.size(); ++i)
        EXPECT_GE(f.callback.m_progress[i].runDone, f.callback.m_progress[i - 1].runDone);
}

// writer is applied to each writer the factory makes and task to the task. code is the first
// member of the one expected error pair, and events is the whole expected sequence.
struct ErrorCase {
    const char* name;
    std::function<void(CFakeWriter&)> writer;
    std::function<void(CFakeTask&)> task;
    int code;
    QStringList events;
};

TEST(ConversionRunner, EachFailureIsReportedByItsCode)
{
    // The error code tells where the run failed. 3 comes before "configured", 4 after "name", and
    // 6 or 7 after "started", with "finishing" and "finished" still following. 5 comes after
    // "finished".
    const ErrorCase cases[] = {
        {"container refused", [](CFakeWriter& w) { w.m_containerResult = E_FAIL; }, {}, 3,
         Events({"created", "error 3", "item 0"})},
        {"profile refused", [](CFakeWriter& w) { w.m_profileResult = E_INVALIDARG; }, {}, 3,
         Events({"created", "error 3", "item 0"})},
        {"begin fails", [](CFakeWriter& w) { w.m_beginResult = E_ACCESSDENIED; }, {}, 4,
         Events({"created", "configured", "name", "error 4", "item 0"})},
        {"read fails", {}, [](CFakeTask& t) { t.m_failVideoAt = 3; }, 6,
         Events({"created", "configured", "name", "started", "error 6", "finishing", "finished", "progress",
                 "item 0"})},
        {"write fails", [](CFakeWriter& w) { w.m_writeVideoResult = E_DISK_FULL; }, {}, 7,
         Events({"created", "configured", "name", "started", "error 7", "finishing", "finished", "progress",
                 "item 0"})},
        {"close fails", [](CFakeWriter& w) { w.m_closeResult = E_FAIL; }, {}, 5,
         Events({"created", "configured", "name", "started", "finishing", "finished", "error 5", "progress",
                 "item 0"})},
        {"fate refused", [](CFakeWriter& w) { w.m_fateResult = E_NOTIMPL; }, {}, 5,
         Events({"created", "configured", "name", "started", "finishing", "finished", "error 5", "progress",
                 "item 0"})},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerFixture f;
        f.writers.m_setUp = c.writer;
        auto task = std::make_shared<CFakeTask>(400.0);
        // Writer-only cases leave task empty, and calling an empty std::function would throw, so
        // it is tested first.
        if (c.task)
            c.task(*task);
        EXPECT_EQ(f.Run(task), S_OK);
        EXPECT_EQ(f.callback.m_events, c.events);
        ASSERT_EQ(f.callback.m_errors.size(), 1);
        EXPECT_EQ(f.callback.m_errors[0].first, c.code);
        for (const auto& writer : f.writers.m_writers)
            EXPECT_FALSE(writer->m_open);
    }
}

TEST(ConversionRunner, AWriterThatCannotBeMadeEndsTheTaskOnly)
{
    RunnerFixture f;
    // With no writer made, each task reports error 3 and its item without "created", and the job
    // goes on to the next task.
    f.writers.m_refuse = true;
    f.Run(JobOf({std::make_shared<CFakeTask>(400.0), std::make_shared<CFakeTask>(400.0)}));
    EXPECT_EQ(f.callback.m_events, Events({"error 3", "item 0", "error 3", "item 0"}));
}

// The task with no profile reports error (3, 0) but no "item 0"; only the good task finishes an
// item and gets a writer.
TEST(ConversionRunner, ATaskWithoutProfileIsSkippedWithoutItemFinished)
{
    RunnerFixture f;
    auto bare = std::make_shared<CFakeTask>(400.0);
    bare->m_profile.reset();
    auto good = std::make_shared<CFakeTask>(400.0);
    f.Run(JobOf({bare, good}));
    ASSERT_EQ(f.callback.m_errors.size(), 1);
    EXPECT_EQ(f.callback.m_errors[0], qMakePair(3, 0));
    EXPECT_EQ(f.callback.Count(QStringLiteral("item 0")), 1);
    EXPECT_EQ(f.writers.m_writers.size(), 1u);

    // The same two tasks are reused; cancelling at the first task's error stops the whole job
    // before the good task begins.
    RunnerFixture cancelled;
    cancelled.callback.m_cancelAt = [](const QString& event) { return event == QStringLiteral("error 3"); };
    cancelled.Run(JobOf({bare, good}));
    EXPECT_EQ(cancelled.callback.m_events, Events({"error 3"}));
}

TEST(ConversionRunner, TaskIdsAreTheJobsAndMinusOneForASingleTask)
{
    RunnerFixture f;
    std::vector<std::int32_t> ids;
    QList<std::int32_t> seen;
    // Used as an observer: it records the current id at each "started" and returns false, so it
    // never cancels.
    f.callback.m_cancelAt = [&](const QString& event) {
        std::int32_t id = 0;
        f.runner.GetCurrentTaskId(&id);
        if (event == QStringLiteral("started"))
            seen << id;
        return false;
    };
    f.Run(JobOf({std::make_shared<CFakeTask>(100.0), std::make_shared<CFakeTask>(100.0)}, &ids));
    EXPECT_EQ(seen, QList<std::int32_t>({ids[0], ids[1]}));
    std::int32_t after = 0;
    f.runner.GetCurrentTaskId(&after);
    // Once the run is over, the current id goes back to -1.
    EXPECT_EQ(after, -1);

    seen.clear();
    f.Run(std::make_shared<CFakeTask>(100.0));
    // A task run on its own, outside a job, reports -1 while it runs.
    EXPECT_EQ(seen, QList<std::int32_t>({-1}));
}

TEST(ConversionRunner, CancelAtAnyCallbackStillFinishesTheItem)
{
    // The cancel is tried at each callback point of the first task, a two-pass 800 ms one, so
    // "progress" can come mid-pass.
    for (const char* point : {"created", "configured", "name", "started", "progress", "finishing", "finished"}) {
        SCOPED_TRACE(point);
        RunnerFixture f;
        CTickingClock ticking;
        f.callback.m_cancelAt = [&](const QString& event) { return event == QLatin1String(point); };
        EXPECT_EQ(f.Run(JobOf({std::make_shared<CFakeTask>(800.0, true), std::make_shared<CFakeTask>(800.0)})), S_OK);
        EXPECT_EQ(f.callback.Count(QStringLiteral("item 0")), 1);
        // A single "created" shows the second task never started after the cancel.
        EXPECT_EQ(f.callback.Count(QStringLiteral("created")), 1);
        // An open file is finished after the item, never left open.
        const int item = int(f.callback.m_events.indexOf(QStringLiteral("item 0")));
        for (const QString& after : f.callback.m_events.mid(item + 1))
            EXPECT_TRUE(after == QStringLiteral("finishing") || after == QStringLiteral("finished"));
        for (const auto& writer : f.writers.m_writers)
            EXPECT_FALSE(writer->m_open);
    }
}

// A writer that cannot be told to drop a stopped run's file has left it
// looking whole: the stop does not make that a quiet end.
TEST(ConversionRunner, AFateTheWriterRefusesFailsAStoppedRunToo)
{
    RunnerFixture f;
    // With stopped runs kept, a stop would keep its part; here the writer must be told to discard,
    // and refusing that is error (5, E_FAIL).
    f.runner.SetKeepStopped(false);
    f.writers.m_setUp = [](CFakeWriter& w) { w.m_fateResult = E_FAIL; };
    f.callback.m_cancelAt = [](const QString& event) { return event == QLatin1String("started"); };
    f.Run(std::make_shared<CFakeTask>(400.0));
    EXPECT_EQ(f.callback.m_errors, (QList<QPair<int, int>>{{5, int(E_FAIL)}}));
}

TEST(ConversionRunner, ActionOneStartsANewNamedFile)
{
    RunnerFixture f;
    CTickingClock ticking;
    // Returns action 1 on the second progress call and 0 otherwise.
    f.callback.m_progressAction = [](int call) { return call == 2 ? 1 : 0; };
    f.Run(std::make_shared<CFakeTask>(400.0));
    EXPECT_EQ(f.callback.Count(QStringLiteral("name")), 2);
    ASSERT_EQ(f.writers.m_writers.size(), 2u);
    // The 400 ms are split across the two files, nothing lost or written twice.
    EXPECT_NEAR(f.writers.m_writers[0]->m_video + f.writers.m_writers[1]->m_video, 400.0, 0.001);
}

TEST(ConversionRunner, TheSecondPassWritesToTheNamesOfTheFirst)
{
    RunnerFixture f;
    // Names are handed out in order, one per name request.
    f.callback.m_names = QStringList{QStringLiteral("/out/a.psp"), QStringLiteral("/out/b.psp")};
    f.Run(JobOf({std::make_shared<CFakeTask>(200.0, true), std::make_shared<CFakeTask>(200.0, true)}));
    EXPECT_EQ(f.callback.Count(QStringLiteral("name")), 2);
    QStringList paths;
    QList<int> passModes;
    for (const auto& writer : f.writers.m_writers) {
        paths << writer->m_path;
        passModes << writer->m_passMode;
    }
    // Each two-pass task asks for a name once; its second pass writes to the same path. The first
    // pass's writer gets mode 2 and the second's mode 3.
    EXPECT_EQ(paths, QStringList({"/out/a.psp", "/out/a.psp", "/out/b.psp", "/out/b.psp"}));
    EXPECT_EQ(passModes, QList<int>({2, 3, 2, 3}));
}

TEST(ConversionRunner, AnErrorInTheFirstPassStillRunsTheSecond)
{
    RunnerFixture f;
    auto task = std::make_shared<CFakeTask>(400.0, true);
    // The read fails at frame 2 in both passes, since the fake source fails the same way each
    // time.
    task->m_failVideoAt = 2;
    f.Run(task);
    EXPECT_EQ(f.callback.Count(QStringLiteral("error 6")), 2); // the source fails the same way again
    EXPECT_EQ(f.writers.m_writers.size(), 2u);
}

TEST(ConversionRunner, SilenceFillsTheSoundOfASilentSource)
{
    RunnerFixture f;
    // With no audio in the source, the task is never asked for audio.
    auto task = std::make_shared<CFakeTask>(1000.0);
    task->m_hasAudio = false;
    f.Run(task);
    const CFakeWriter& writer = *f.writers.m_writers.front();
    EXPECT_TRUE(task->m_audioAsked.empty());
    EXPECT_NEAR(writer.m_audio, 1000.0, 0.1);
    // Silence for 1000 ms comes to 48 * 1000 * 4 = 192000 bytes.
    EXPECT_EQ(writer.m_silentBytes, 48 * 1000 * 4);
}

TEST(ConversionRunner, SoundAloneIsReadInHalfSecondsUpToTheEnd)
{
    RunnerFixture f;
    // No video stream in the writer and none in the source, so only audio is read.
    f.writers.m_setUp = [](CFakeWriter& w) { w.m_videoStreams = 0; };
    auto task = std::make_shared<CFakeTask>(1234.0);
    task->m_hasVideo = false;
    f.Run(task);
    ASSERT_EQ(task->m_audioAsked.size(), 3u);
    EXPECT_DOUBLE_EQ(task->m_audioAsked[0], 500.0);
    EXPECT_DOUBLE_EQ(task->m_audioAsked[1], 500.0);
    // 1234 ms is read as 500, 500 and then the 234 ms left, not a full 500.
    EXPECT_NEAR(task->m_audioAsked[2], 234.0, 1e-9);
    EXPECT_TRUE(f.callback.m_errors.isEmpty());
}

TEST(ConversionRunner, AnUnexpectedExceptionClosesTheFileAndEndsTheRun)
{
    RunnerFixture f;
    // The writer throws once it reports data written, so the throw lands inside the first,
    // two-pass task.
    f.writers.m_setUp = [](CFakeWriter& w) { w.m_throwOnWritten = true; };
    const auto first = std::make_shared<CFakeTask>(400.0, true);
    // A statistics file the first pass would have left.
    QFile stats(f.runner.StatisticsFileName(0));
    ASSERT_TRUE(stats.open(QIODevice::WriteOnly));
    stats.close();
    f.callback.m_cancelAt = [&](const QString& event) {
        if (event == QStringLiteral("started"))
            QFile(f.runner.StatisticsFileName(0)).open(QIODevice::WriteOnly);
        return false;
    };
    EXPECT_EQ(f.Run(JobOf({first, std::make_shared<CFakeTask>(400.0)})), S_OK);
    ASSERT_EQ(f.callback.m_errors.size(), 1);
    // The exception is error (2, -1). Only one writer is made, so the second task never runs, yet
    // Convert still returns S_OK.
    EXPECT_EQ(f.callback.m_errors[0], qMakePair(2, -1));
    ASSERT_EQ(f.writers.m_writers.size(), 1u);
    // The open file is closed exactly once even though the write threw.
    EXPECT_EQ(f.writers.m_writers[0]->m_closes, 1);
    // The runner deletes the first task's statistics file after the exception.
    EXPECT_FALSE(QFileInfo::exists(f.runner.StatisticsFileName(0)));
}

TEST(ConversionRunner, MarkersSplitAtTheirTimesAndAPointBeforeAnythingIsDropped)
{
    RunnerFixture f;
    auto task = std::make_shared<CFakeTask>(2000.0);
    task->m_flags = kTaskSplitAtMarkers;
    // A 10 ms marker is too early to make a file of its own, so 2000 ms split at 1010 gives 1010
    // and 990.
    task->m_markers = Markers({10.0, 1010.0});
    f.Run(task);
    ASSERT_EQ(f.writers.m_writers.size(), 2u);
    EXPECT_NEAR(f.writers.m_writers[0]->m_video, 1010.0, 0.001);
    EXPECT_NEAR(f.writers.m_writers[1]->m_video, 990.0, 0.001);
    EXPECT_NEAR(f.writers.m_writers[0]->m_audio, 1010.0, 0.1);
}

TEST(ConversionRunner, EachFileOfSoundIsToldHowLongItWillBe)
{
    // The sound encoder plans its pieces by it; where a size ends is not known.
    struct Case {
        int flags;
        std::vector<double> told;
    };
    // Unsplit, the writer is told the full 2000 ms; split at the 1010 ms marker, it is told 1010
    // and 990. Split by size, it is told -1 for each, within 1 ms.
    for (const Case& c : {Case{0, {2000.0}}, Case{kTaskSplitAtMarkers, {1010.0, 990.0}},
                          Case{kTaskSplitBySize, {-1.0, -1.0}}}) {
        SCOPED_TRACE(c.flags);
        RunnerFixture f;
        f.writers.m_setUp = [](CFakeWriter& w) { w.m_videoStreams = 0; };
        auto task = std::make_shared<CFakeTask>(2000.0);
        task->m_hasVideo = false;
        task->m_markers = Markers({1010.0});
        task->m_flags = c.flags;
        task->m_splitSize = 200; // 48 kB a second: some four tenths of a second a file
        f.Run(task);
        ASSERT_GE(f.writers.m_writers.size(), c.told.size());
        for (std::size_t i = 0; i < c.told.size(); ++i)
            EXPECT_NEAR(f.writers.m_writers[i]->m_expectedDuration, c.told[i], 1.0) << i;
    }
}

TEST(ConversionRunner, TheSecondPassSplitsBySizeAtTheTurnsOfTheFirst)
{
    RunnerFixture f;
    // A 30 s two-pass task split by size must make the same cut in both passes.
    auto task = std::make_shared<CFakeTask>(30000.0, true);
    task->m_flags = kTaskSplitBySize;
    task->m_splitSize = 1100; // no file to measure here: the two-pass estimate (9.86 s) splits
    f.Run(task);
    // An even count, half per pass, lets file k of the first pass be paired with file perPass + k
    // of the second.
    ASSERT_EQ(f.writers.m_writers.size() % 2, 0u);
    const std::size_t perPass = f.writers.m_writers.size() / 2;
    ASSERT_GE(perPass, 3u);
    for (std::size_t k = 0; k < perPass; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f.writers.m_writers[k]->m_path, f.writers.m_writers[perPass + k]->m_path);
        EXPECT_DOUBLE_EQ(f.writers.m_writers[k]->m_video, f.writers.m_writers[perPass + k]->m_video);
    }
}

// What becomes of each file of a task split at markers (100 and 300 ms of
// 400), as it closes: a whole one takes its name, a stopped run's part stays
// beside a file already there (or goes, where the run keeps nothing), and
// once the task has failed no file it closes stays to look whole.
TEST(ConversionRunner, EachFileClosesToTheFateOfItsTask)
{
    struct Case {
        const char* what;
        bool twoPass;
        int failVideoAt;       // the frame whose read fails, each pass; -1 none
        bool failFirstClose;   // the first file cannot be finished
        int stopAtStart;       // the file whose start the user stops at; 0 none
        bool keepStopped;
        std::vector<OutputFate> fates; // of each file made, in order
    };
    using F = OutputFate;
    // With 40 ms frames, frame 7 starts at 280 ms, inside the second file (100 to 300 ms). Once a
    // file fails, every later file, in this pass or the next, is discarded.
    const Case cases[] = {
        {"whole", false, -1, false, 0, true, {F::Whole, F::Whole, F::Whole}},
        {"stopped in its second file", false, -1, false, 2, true, {F::Whole, F::Part}},
        {"stopped, keeping nothing", false, -1, false, 2, false, {F::Whole, F::Discard}},
        {"a read fails in the second file", false, 7, false, 0, true, {F::Whole, F::Discard}},
        {"the first file cannot be finished", false, -1, true, 0, true, {F::Whole, F::Discard, F::Discard}},
        {"the first pass failed", true, 7, false, 0, true, {F::Whole, F::Discard, F::Discard, F::Discard}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunnerFixture f;
        f.runner.SetKeepStopped(c.keepStopped);
        int made = 0;
        f.writers.m_setUp = [&](CFakeWriter& w) {
            // Only the first writer made gets the failing close.
            if (made++ == 0 && c.failFirstClose)
                w.m_closeResult = E_FAIL;
        };
        int started = 0;
        f.callback.m_cancelAt = [&](const QString& event) {
            // "started" comes once per file, so the count picks which file's start to stop at.
            return event == QLatin1String("started") && ++started == c.stopAtStart;
        };
        auto task = std::make_shared<CFakeTask>(400.0, c.twoPass);
        task->m_failVideoAt = c.failVideoAt;
        task->m_flags = kTaskSplitAtMarkers;
        task->m_markers = Markers({100.0, 300.0});
        f.Run(task);
        std::vector<OutputFate> fates;
        for (const auto& writer : f.writers.m_writers)
            fates.push_back(writer->m_fate);
        EXPECT_EQ(fates, c.fates);
    }
}

TEST(ConversionRunnerDisk, LowSpaceWarnsOncePerRun)
{
    RunnerFixture f;
    // 50 MiB free over a two-task run warns once, with (8, 50): the second value is the free space
    // in MiB.
    f.disk.m_free = 50 * 1048576;
    f.Run(JobOf({std::make_shared<CFakeTask>(400.0), std::make_shared<CFakeTask>(400.0)}));
    EXPECT_EQ(f.callback.m_errors, (QList<QPair<int, int>>{{8, 50}}));
}

TEST(ConversionRunnerDisk, BelowTheFloorEveryTurnAsksUntilCancelled)
{
    RunnerFixture f;
    // Space comes back each time it is asked again, and goes the next turn.
    f.disk.m_sequence = [](int query) { return query % 2 == 0 ? qint64(3) * 1048576 : qint64(1) << 40; };
    f.callback.m_cancelAt = [&](const QString& event) {
        // Cancels at the third low-space error, so the run asks three times before it ends.
        return event == QStringLiteral("error 8") && f.callback.Count(QStringLiteral("error 8")) == 3;
    };
    f.Run(std::make_shared<CFakeTask>(400.0));
    EXPECT_EQ(f.callback.m_errors, (QList<QPair<int, int>>{{8, 3}, {8, 3}, {8, 3}}));
    // The cancelled run still finishes its item last.
    EXPECT_EQ(f.callback.m_events.last(), QStringLiteral("item 0"));
}

TEST(ConversionRunnerDisk, AFullDiskFailsTheItemAndSpaceComingBackGoesOn)
{
    RunnerFixture full;
    full.disk.m_free = 3 * 1048576;
    full.Run(std::make_shared<CFakeTask>(400.0));
    // Free space stuck at 3 MiB warns, then the write fails with (7, E_DISK_FULL), and the writer
    // is left closed.
    EXPECT_EQ(full.callback.m_errors, (QList<QPair<int, int>>{{8, 3}, {7, E_DISK_FULL}}));
    EXPECT_FALSE(full.writers.m_writers.front()->m_open);

    RunnerFixture back;
    // Only the first query is low; later space lets the full 400 ms be written after the single
    // warning.
    back.disk.m_sequence = [](int query) { return query == 0 ? qint64(3) * 1048576 : qint64(1) << 40; };
    back.Run(std::make_shared<CFakeTask>(400.0));
    EXPECT_EQ(back.callback.m_errors, (QList<QPair<int, int>>{{8, 3}}));
    EXPECT_NEAR(back.writers.m_writers.front()->m_video, 400.0, 0.001);
}

TEST(ConversionRunnerDisk, ADiskThatCannotBeAskedIsNotChecked)
{
    RunnerFixture f;
    // When free space cannot be read, no warning or disk error is reported.
    f.disk.m_fails = true;
    f.Run(std::make_shared<CFakeTask>(400.0));
    EXPECT_TRUE(f.callback.m_errors.isEmpty());
}

} // namespace

namespace {

TEST(ConversionRunner, ASplitSizeBelowTheMarginStillEnds)
{
    RunnerFixture f;
    auto task = std::make_shared<CFakeTask>(400.0);
    task->m_flags = kTaskSplitBySize;
    // 100 KB cannot hold more than one 40 ms frame, yet the run must still end, without errors.
    task->m_splitSize = 100;
    f.Run(task);
    // One 40 ms frame each; the split test runs before the end is seen, so one more.
    EXPECT_EQ(f.writers.m_writers.size(), 11u);
    EXPECT_TRUE(f.callback.m_errors.isEmpty());
}

// The index a writer adds as it closes counts in the size of its file: with
// 300 KB of index for each 40 ms frame, a 2 MB piece holds four frames.
TEST(ConversionRunner, TheIndexAddedAtTheCloseCountsInTheSizeSplit)
{
    RunnerFixture f;
    // Each frame adds 300 KB of index to what the writer closes with.
    f.writers.m_setUp = [](CFakeWriter& writer) { writer.m_indexBytesPerFrame = 300 * 1024; };
    auto task = std::make_shared<CFakeTask>(400.0);
    task->m_flags = kTaskSplitBySize;
    task->m_splitSize = 2048;
    f.Run(task);
    EXPECT_TRUE(f.callback.m_errors.isEmpty());
    std::vector<double> pieces;
    for (const auto& writer : f.writers.m_writers)
        pieces.push_back(writer->m_video);
    // Ten frames of 40 ms go 4, 4 and 2 to a file: 160, 160 and 80 ms.
    EXPECT_EQ(pieces, (std::vector<double>{160.0, 160.0, 80.0}));
}

// The last of several tasks leaves its final tenth of a second in the file
// before it instead of a file of its own; the first task splits to its end.
TEST(ConversionRunner, TheLastTaskMakesNoFileOfItsFinalTenthOfASecond)
{
    RunnerFixture f;
    auto first = std::make_shared<CFakeTask>(400.0);
    auto last = std::make_shared<CFakeTask>(400.0);
    // Both tasks split at 100 KB, so any difference in their file counts comes from the first
    // being first and the second last.
    for (const auto& task : {first, last}) {
        task->m_flags = kTaskSplitBySize;
        task->m_splitSize = 100;
    }
    f.Run(JobOf({first, last}));
    EXPECT_TRUE(f.callback.m_errors.isEmpty());
    // Alone, a task of ten 40 ms frames splitting at every turn makes 11 files
    // (above); as the last it stops splitting with less than 100 ms to read.
    ASSERT_EQ(f.writers.m_writers.size(), 11u + 8u);
    // No file of the last task is empty.
    for (std::size_t i = 11; i < f.writers.m_writers.size(); ++i)
        EXPECT_GT(f.writers.m_writers[i]->m_video, 0.0) << i;
}

} // namespace

namespace {

TEST(ConversionRunner, AWriterWorkingUnderATemporaryNameIsMeasuredThroughIt)
{
    for (const bool temporary : {false, true}) {
        SCOPED_TRACE(temporary);
        QTemporaryDir dir;
        RunnerFixture f;
        // Files go to a real temporary folder so their sizes can be read from disk.
        f.callback.m_folder = dir.path();
        f.writers.m_setUp = [&](CFakeWriter& w) {
            if (temporary)
                w.m_tempContent = QByteArray(2 * 1048576, 'x');
        };
        auto task = std::make_shared<CFakeTask>(400.0);
        task->m_flags = kTaskSplitBySize;
        task->m_splitSize = 1100;
        f.Run(task);
        // Measured through the temporary file, the size passes the limit and the task splits.
        // Without it, 400 ms stays in one file.
        if (temporary)
            EXPECT_GT(f.writers.m_writers.size(), 1u);
        else
            EXPECT_EQ(f.writers.m_writers.size(), 1u);
    }
}

} // namespace
