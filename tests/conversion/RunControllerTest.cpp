/*
 * Tests CRunController through a scripted window and test writers. CScriptedRunView answers
 * message boxes and the name dialog from queues and logs every box, dialog and stored name, so the
 * naming tests can compare that log with a table. CJoinedRun begins a run and plans one joined
 * output for it. Further tests check how the run shares its state with CProgramState across stops,
 * errors and finishes. The last test checks what the window is handed while a real clip is
 * converted to a PSP profile, using a writer that reports how far its close has come.
 */
#include "ConversionTestSupport.h"
#include "FakeConversionEngine.h"

#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "conversion/ProgramState.h"
#include "conversion/RunController.h"
#include "engine/CodecMap.h"
#include "engine/ComponentFactory.h"
#include "framework/MessageBox.h"
#include "profiles/Catalogue.h"
#include "support/FakeDiskSpace.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A run's window that answers from a script and records what it was shown;
// the script also says which output the run names next.
class CScriptedRunView : public IRunView {
public:
    // Each box adds "box <text id>" to the log and records the output name shown at that moment.
    // Once the scripted answers run out, every box gets IDOK.
    int RunMessage(int textId, int, unsigned) override
    {
        m_events << QStringLiteral("box %1").arg(textId);
        m_shownAtBox << m_shown;
        return m_answers.isEmpty() ? IDOK : m_answers.takeFirst();
    }
    void PumpRunMessages() override {}
    int OutputFormat() override { return m_format; }
    // QStringList::value gives an empty string for an index past the end of the list.
    QString OutputBase(int) override { return m_bases.value(m_index); }
    QString AskForName(int, bool& accepted) override
    {
        m_events << QStringLiteral("dialog");
        // An empty queue stands for a dialog the user cancelled.
        const QString chosen = m_chosen.isEmpty() ? QString() : m_chosen.takeFirst();
        accepted = !chosen.isEmpty();
        return chosen;
    }
    void SetOutputPath(int index, const QString& path) override
    {
        m_events << QStringLiteral("store %1 %2").arg(index).arg(path);
    }
    void ShowOutputName(const QString& path) override { m_shown = path; }
    void ShowRunProgress(double, double, double, double, std::int64_t) override {}

    int m_index = 0;
    int m_format = kFormatAvi;
    QStringList m_bases;
    QList<int> m_answers;
    QStringList m_chosen;
    QStringList m_events;
    QString m_shown;
    QStringList m_shownAtBox; // the output name shown when each box came
};

// A joined list planned for a run that has begun: its one output, split or
// not, made of the files given.
class CJoinedRun {
public:
    // The join item needs an output job of its own before Begin can set its sources.
    CJoinedRun() { m_join.SetOutputJob(std::make_shared<COutputJob>(nullptr)); }
    // May be called again with a new controller: the same join item is reused, and its sources are
    // replaced each time.
    void Begin(CRunController& run, bool splitting, const std::vector<CMediaItem*>& sources = {})
    {
        ASSERT_TRUE(run.Begin());
        m_join.OutputJob()->Sources() = sources;
        RunOptions options;
        // byMarkers turns splitting on, so one output can come out as several numbered segments.
        options.byMarkers = splitting;
        ASSERT_TRUE(run.Plan().PlanList(sources, &m_join, options));
    }

private:
    CMediaItem m_join{nullptr};
};

struct RunNameCase {
    const char* what;
    bool splitting;
    int formatId;
    std::vector<const char*> existing; // files (or DVD folders with content) already there
    std::vector<int> asked;            // the item index of each name asked for
    std::vector<int> answers;
    std::vector<const char*> chosen; // names picked in the dialog
    std::vector<const char*> names;  // the names handed out
    // The log the view should end with, its entries joined by commas and the temporary folder
    // removed from paths.
    const char* events;
    bool stopped;
};

// The bases are "a.avi" for index 0, "b.avi" for 1 and the folder "D/" for 2. When splitting with
// "a.avi" and "a_1.avi" present, the first segment asks, and Yes keeps "a.avi". The next two
// segments skip the taken "a_1.avi" and get "a_2.avi" and "a_3.avi". Without splitting, asking
// twice for index 0 asks about a name this run has already handed out.
const RunNameCase kRunNameCases[] = {
    {"free names are handed out without a question", false, kFormatAvi, {}, {0, 1}, {}, {}, {"a.avi", "b.avi"}, "",
     false},
    {"without splitting a name handed out already is asked about; Yes replaces", false, kFormatAvi, {}, {0, 0},
     {IDYES}, {}, {"a.avi", "a.avi"}, "box 23028", false},
    {"splitting: the first segment's taken name is asked about, later ones numbered", true, kFormatAvi,
     {"a.avi", "a_1.avi"}, {0, 0, 0}, {IDYES}, {}, {"a.avi", "a_2.avi", "a_3.avi"}, "box 23028", false},
    {"splitting: a later item's taken name is numbered without a question", true, kFormatAvi, {"b.avi"}, {0, 1},
     {}, {}, {"a.avi", "b_1.avi"}, "", false},
    {"No lets the user choose; the choice is stored", false, kFormatAvi, {"a.avi"}, {0}, {IDNO}, {"mine.avi"},
     {"mine.avi"}, "box 23028,dialog,store 0 mine.avi", false},
    {"a cancelled dialog asks again", false, kFormatAvi, {"a.avi"}, {0}, {IDNO, IDYES}, {}, {"a.avi"},
     "box 23028,dialog,box 23028", false},
    {"Cancel stops the run and still shows the name", false, kFormatAvi, {"a.avi"}, {0}, {IDCANCEL}, {}, {"a.avi"},
     "box 23028", true},
    {"a DVD folder without content is free", false, kFormatDvd, {"D/VIDEO_TS/"}, {2}, {}, {}, {"D/"}, "", false},
    {"a DVD folder with content is taken", true, kFormatDvd, {"D/VIDEO_TS/x"}, {2, 2}, {IDYES}, {}, {"D/", "D_1/"},
     "box 23028", false},
};

TEST(RunControllerNames, HandsOutFreeNamesAndAsksAboutTakenOnes)
{
    for (const RunNameCase& c : kRunNameCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/");
        for (const char* path : c.existing) {
            const QString full = root + QString::fromUtf8(path);
            // Making the parent path also creates any folder listed with a trailing separator;
            // only paths without one become empty files.
            QDir().mkpath(QFileInfo(full).path());
            if (!full.endsWith(QLatin1Char('/')))
                QFile(full).open(QIODevice::WriteOnly);
        }
        CScriptedRunView view;
        view.m_format = c.formatId;
        view.m_bases = {root + QStringLiteral("a.avi"), root + QStringLiteral("b.avi"), root + QStringLiteral("D/")};
        view.m_answers = QList<int>(c.answers.begin(), c.answers.end());
        for (const char* name : c.chosen)
            view.m_chosen << root + QString::fromUtf8(name);
        CRunController run(view);
        CJoinedRun joined;
        joined.Begin(run, c.splitting);
        QStringList names;
        bool stopped = false;
        for (int index : c.asked) {
            view.m_index = index;
            QString name;
            std::int16_t cancel = 0;
            run.GetOutputFileName(&name, &cancel);
            stopped = stopped || cancel != 0;
            // Names are compared relative to the temporary folder.
            names << name.mid(root.size());
        }
        QStringList expected;
        for (const char* name : c.names)
            expected << QString::fromUtf8(name);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(view.m_events.join(QLatin1Char(',')).replace(root, QString()), QString::fromUtf8(c.events));
        EXPECT_EQ(stopped, c.stopped);
        EXPECT_EQ(run.State() == RunState::Stopping, c.stopped);
        // Even after Cancel, the name asked about stays shown.
        EXPECT_EQ(view.m_shown, root + expected.last());
        EXPECT_EQ(run.MadeNames().size(), c.stopped ? expected.size() - 1 : expected.size())
            << "a name shown after a stop is not handed out";
    }
}

// The question names no file, and the page showed the current item's
// output: while it waits, the output name shown is the one it asks about.
TEST(RunControllerNames, TheNameAskedAboutIsShownWithTheQuestion)
{
    QTemporaryDir dir;
    const QString taken = dir.filePath(QStringLiteral("b.avi"));
    QFile(taken).open(QIODevice::WriteOnly);
    CScriptedRunView view;
    view.m_bases = {dir.filePath(QStringLiteral("a.avi")), taken};
    view.m_answers = {IDYES};
    CRunController run(view);
    CJoinedRun joined;
    joined.Begin(run, false);
    for (int index : {0, 1}) {
        view.m_index = index;
        QString name;
        std::int16_t cancel = 0;
        run.GetOutputFileName(&name, &cancel);
    }
    EXPECT_EQ(view.m_events, QStringList{QStringLiteral("box 23028")});
    // Item 1's name was on the page when the box came, not item 0's, which was shown before it.
    EXPECT_EQ(view.m_shownAtBox, QStringList{taken});
}

TEST(RunControllerNames, ARunSourceIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.avi"));
    // A copy of a fixture clip gives the run a real source at the very path proposed for its
    // output.
    ASSERT_TRUE(QFile::copy(Clip("clip.avi"), source));
    CMediaItem item(nullptr);
    ASSERT_EQ(item.Open(false, source), 0);
    CScriptedRunView view;
    view.m_bases = {source};
    view.m_chosen = {source, dir.filePath(QStringLiteral("b.avi"))};
    CRunController run(view);
    CJoinedRun joined;
    joined.Begin(run, false, {&item});
    QString name;
    std::int16_t cancel = 0;
    run.GetOutputFileName(&name, &cancel);
    EXPECT_EQ(name, dir.filePath(QStringLiteral("b.avi")));
    // 23038 comes twice: once for the proposed name and once for the source picked again in the
    // dialog. b.avi is free, so it is stored.
    EXPECT_EQ(view.m_events, QStringList({QStringLiteral("box 23038"), QStringLiteral("dialog"),
                                          QStringLiteral("box 23038"), QStringLiteral("dialog"),
                                          QStringLiteral("store 0 ") + dir.filePath(QStringLiteral("b.avi"))}));

    // Without another name the source stays safe: the run stops.
    CRunController stopped(view);
    joined.Begin(stopped, false, {&item});
    view.m_events.clear();
    cancel = 0;
    // No names are left in the dialog's queue, so it comes back cancelled and the run stops rather
    // than write over its source.
    stopped.GetOutputFileName(&name, &cancel);
    EXPECT_EQ(cancel, -1);
    EXPECT_TRUE(stopped.MadeNames().isEmpty());

    // A source picked in place of another taken name is refused there and then: the dialog
    // shows again, and the name the user declined to replace is not asked about once more.
    const QString taken = dir.filePath(QStringLiteral("taken.avi"));
    QFile(taken).open(QIODevice::WriteOnly);
    view.m_bases = {taken};
    view.m_answers = {IDNO};
    view.m_chosen = {source, dir.filePath(QStringLiteral("c.avi"))};
    view.m_events.clear();
    CRunController picked(view);
    joined.Begin(picked, false, {&item});
    cancel = 0;
    picked.GetOutputFileName(&name, &cancel);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(name, dir.filePath(QStringLiteral("c.avi")));
    // After No and the dialog, the picked source raises 23038, not 23028. c.avi is free, so it is
    // stored without a second question about taken.avi.
    EXPECT_EQ(view.m_events, QStringList({QStringLiteral("box 23028"), QStringLiteral("dialog"),
                                          QStringLiteral("box 23038"), QStringLiteral("dialog"),
                                          QStringLiteral("store 0 ") + dir.filePath(QStringLiteral("c.avi"))}));
}


TEST(RunControllerState, TheRunIsTheProgramsAndAStopMeansOneThing)
{
    CScriptedRunView view;
    CProgramState program;
    CRunController run(view);
    run.SetProgramState(&program);
    // Begin claims the program's run, which is why a second Begin, here or in the program state,
    // is refused.
    ASSERT_TRUE(run.Begin());
    EXPECT_TRUE(program.IsRunning());
    EXPECT_FALSE(program.BeginRun()) << "a second run (a sound export) waits for this one";
    EXPECT_FALSE(run.Begin());

    std::int16_t cancel = 0;
    int action = 0;
    // Progress leaves cancel at 0 until a stop has been asked for.
    run.OnProgress(1.0, 1.0, 10.0, 10.0, 0, 0, &action, &cancel);
    EXPECT_EQ(cancel, 0);
    // The window asks the program's run to stop (closing, a disc gone): the next step stops.
    program.AskStop();
    run.OnProgress(2.0, 2.0, 10.0, 10.0, 0, 0, &action, &cancel);
    EXPECT_EQ(cancel, -1);
    EXPECT_TRUE(program.IsRunning()) << "still the program's run until its end is shown";
    run.Finish(S_OK);
    EXPECT_EQ(program.Run(), RunState::Stopped);
    EXPECT_FALSE(program.IsRunning());

    // A run that failed is Failed even when stopped; one left alone is Done.
    ASSERT_TRUE(run.Begin());
    cancel = 0;
    // An error sets cancel to stop the run and is kept as FirstError until the next Begin.
    run.OnError(3, 0, &cancel);
    EXPECT_EQ(cancel, -1);
    run.Stop();
    run.Finish(S_OK);
    EXPECT_EQ(program.Run(), RunState::Failed);
    EXPECT_EQ(run.FirstError(), 3);
    ASSERT_TRUE(run.Begin());
    EXPECT_EQ(run.FirstError(), 0);
    run.Finish(S_OK);
    EXPECT_EQ(program.Run(), RunState::Done);

    // A stop asked while idle is no stop of the next run.
    program.AskStop();
    // A stop asked for between runs is dropped when the next run begins.
    ASSERT_TRUE(run.Begin());
    EXPECT_EQ(program.Run(), RunState::Running);
    run.Finish(E_FAIL);
    EXPECT_EQ(program.Run(), RunState::Failed);
}

// A writer whose pictures have a format and that tells how far its close
// has come, as a DVD's does; what it tells before its close reaches nobody.
class CClosingWriter final : public CFakeWriter, public IEventSource {
public:
    HRESULT GetVideoFormat(CVideoStreamFormat& format) override
    {
        format.width = 480;
        format.height = 272;
        return S_OK;
    }
    HRESULT Advise(const std::shared_ptr<IMediaFileEvents>& sink, std::uint32_t& cookie) override
    {
        m_sinks.push_back(sink);
        // Cookies are 1-based positions in m_sinks, so 0 is never valid.
        cookie = std::uint32_t(m_sinks.size());
        return S_OK;
    }
    HRESULT Unadvise(std::uint32_t cookie) override
    {
        if (cookie == 0 || cookie > m_sinks.size())
            return E_INVALIDARG;
        // The slot is emptied, not erased, so the other cookies keep their positions.
        m_sinks[cookie - 1].reset();
        return S_OK;
    }
    HRESULT WriteVideoSample(const std::shared_ptr<IMediaSample>& sample) override
    {
        // Told before any close, so this 10 % must not reach the window.
        Tell(10);
        return CFakeWriter::WriteVideoSample(sample);
    }
    HRESULT Close() override
    {
        Tell(50);
        Tell(100);
        return CFakeWriter::Close();
    }

private:
    void Tell(int percent)
    {
        for (const auto& sink : m_sinks) {
            CProgressEventArgs args;
            args.percent = percent;
            // Unadvised sinks are skipped.
            if (sink)
                sink->Invoke(kDispIdProgress, args);
        }
    }
    std::vector<std::shared_ptr<IMediaFileEvents>> m_sinks;
};

// What the window is handed as the run goes, without reaching into the runner.
class CShownRunView final : public CScriptedRunView {
public:
    void OnRunSegmentStarted(const CVideoStreamFormat* picture) override
    {
        // Shows the picture's size when the segment has a picture format, and only "file" when it
        // has none.
        m_shown << (picture ? QStringLiteral("file of %1x%2").arg(picture->width).arg(picture->height)
                            : QStringLiteral("file"));
    }
    void OnRunFileClosing(const QString& name) override { m_shown << QStringLiteral("closing ") + name; }
    void ShowClosingProgress(int percent, short*) override { m_shown << QStringLiteral("%1 %").arg(percent); }
    void OnRunFileClosed() override { m_shown << QStringLiteral("closed"); }
    void ShowRunPicture(const std::shared_ptr<IMediaSample>& sample) override
    {
        if (sample && sample->GetVideoFrame())
            ++m_pictures;
    }
    QStringList m_shown;
    int m_pictures = 0;
};

TEST(RunControllerView, TheWindowIsHandedThePicturesAndTheCloseOfEachFile)
{
    QTemporaryDir dir;
    CFakeDiskSpace disk;
    CMediaItem item(nullptr);
    ASSERT_EQ(item.Open(false, Clip("clip.avi")), 0);
    item.SetOutputJob(std::make_shared<COutputJob>(nullptr));
    item.OutputJob()->Sources().push_back(&item);
    // The item is its own only source, and its output job is rebuilt for the shipped PSP profile.
    ASSERT_EQ(item.OutputJob()->Rebuild(false, true, true, ShippedPspProfile(), kContainerPsp), S_OK);
    CShownRunView view;
    view.m_bases = {dir.filePath(QStringLiteral("clip.mp4"))};
    CRunController run(view);
    ASSERT_TRUE(run.Begin());
    ASSERT_TRUE(run.Plan().PlanList({&item}, nullptr, RunOptions()));
    // The files the run writes go to writers of the test's own.
    SetComponentOverride([](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        if (cls != ComponentClass::MediaFile)
            return nullptr;
        handled = true;
        return std::static_pointer_cast<IMediaFile>(std::make_shared<CClosingWriter>());
    });
    const HRESULT result = run.Convert();
    // Cleared before Finish, so nothing later in this or other tests gets the test writers.
    SetComponentOverride({});
    run.Finish(result);
    EXPECT_EQ(run.FirstError(), 0);
    // The 480x272 comes from the writer's GetVideoFormat. No "10 %" appears, because the writer
    // told it while writing samples, before its close.
    EXPECT_EQ(view.m_shown, QStringList({QStringLiteral("file of 480x272"),
                                         QStringLiteral("closing ") + dir.filePath(QStringLiteral("clip.mp4")),
                                         QStringLiteral("50 %"), QStringLiteral("100 %"), QStringLiteral("closed")}));
    EXPECT_GT(view.m_pictures, 0);
}

} // namespace
