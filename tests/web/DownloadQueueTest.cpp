// The download queue's own rules on the files its rows download into, driven
// without its page against the loopback server: which bytes on the disk a
// row takes on, and which file a row holds whatever path leads to it.
#include "web/DownloadQueue.h"

#include "web/WebQueue.h"
#include "web/WebTask.h"
#include "web/YtDlpRunner.h"

#include "framework/MessageBox.h"
#include "framework/ProductApp.h"

#include "WebTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualTimerDriver.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

class CQueueApp final : public CProductApp {
public:
    CQueueApp() : CProductApp(QString(), QStringLiteral("Pallendo"), QString()) {}
};

constexpr std::size_t kServedSize = 300 * 1024;
constexpr qint64 kHalf = 150000;

class DownloadQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultSiteAnalyzer(std::make_shared<CYtDlpRunner>(QStringLiteral("/nonexistent")));
        ASSERT_TRUE(m_folder.isValid());
        m_out = m_folder.filePath(QStringLiteral("dl/"));
        ASSERT_TRUE(QDir().mkpath(m_out));
        m_app.Settings().WebOutputFolder = m_out;
        QFile::remove(WebQueuePath());
    }
    void TearDown() override
    {
        Close();
        SetDefaultSiteAnalyzer(nullptr);
    }

    // The queue as the program opens it, its questions answered as the test says.
    CDownloadQueue& Open()
    {
        Close();
        m_queue = std::make_unique<CDownloadQueue>(nullptr);
        CDownloadQueue::Hooks hooks;
        hooks.ask = [this](const QString& text, unsigned) {
            m_asked << text;
            return m_answers.isEmpty() ? IDCANCEL : m_answers.takeFirst();
        };
        hooks.chooseName = [this](const QString&, int) { return m_chosen; };
        hooks.inform = [this](const QString& text) { m_told << text; };
        m_queue->SetHooks(std::move(hooks));
        m_queue->Open();
        for (int row = 0; row < m_queue->RowCount(); ++row)
            m_queue->TaskAt(row)->SetTransferWait([] {});
        return *m_queue;
    }
    void Close()
    {
        if (m_queue)
            m_queue->Close();
        m_queue.reset();
    }

    CRefPtr<CWebTask> MakeTask(const QString& fileUrl, const QString& destination, qint64 downloaded = 0,
                               WebTaskState state = WebTaskState::Stopped)
    {
        CRefPtr<CWebTask> task = AdoptRef(new CWebTask());
        task->SetTitle(QFileInfo(destination).completeBaseName());
        task->SetState(state);
        task->SetService(1);
        task->SetStreamType(2);
        task->SetFileSize(qint64(kServedSize));
        task->SetVideoURL(fileUrl + QStringLiteral("/page"));
        task->SetFileURL(fileUrl);
        task->SetDstFileName(destination);
        task->SetDownloadedSize(downloaded);
        task->SetTransferWait([] {});
        return task;
    }
    // A queue file as an earlier build wrote it: no stamp on any file.
    void WriteQueue(const QList<CRefPtr<CWebTask>>& tasks)
    {
        QList<CWebTask*> saved;
        for (const CRefPtr<CWebTask>& task : tasks)
            saved << task.Get();
        ASSERT_TRUE(SaveWebQueue(WebQueuePath(), saved));
    }

    void Start(int row) { m_queue->Start({row}); }
    bool WaitForTheEnd(const CWebTask* task)
    {
        return WaitFor([&] {
            QCoreApplication::sendPostedEvents(m_queue.get());
            return !task->HasWorker() && task->State() != WebTaskState::Downloading;
        });
    }
    QString Status(int row) const { return m_queue->CellText(row, kColumnStatus); }

    CQueueApp m_app;
    CManualTimerDriver m_timers;
    CFakeConnectionState m_connection;
    QTemporaryDir m_folder;
    QString m_out;
    std::unique_ptr<CDownloadQueue> m_queue;
    QStringList m_asked;
    QStringList m_told;
    QList<int> m_answers;
    QString m_chosen;
};

// How the file a stopped row left is replaced while the program is closed.
struct ReplacedCase {
    const char* name;
    bool whole;           // the row had counted every byte: a range from there is refused (416)
    bool tagged;          // the server names its file's version, the same before and after
    std::size_t foreign;  // the new file's size; 0: the bytes the row had counted
    bool renamedOver;     // a new file put in its place, not the old one written over
};

} // namespace

// A row stopped part way, or with every byte counted; with the program closed
// another file takes the place of its file. Started again, the row never
// appends to that file nor counts it: the file stays as it is and the row
// downloads anew into a name of its own.
TEST_F(DownloadQueueTest, AFileReplacedWhileTheProgramIsClosedIsNeverTakenOn)
{
    const ReplacedCase cases[] = {
        {"half, written over in place", false, false, 0, false},
        {"half, a file renamed over it", false, false, 0, true},
        {"half, a longer file", false, false, 200000, false},
        {"half, the version's tag the same", false, true, 0, false},
        {"every byte counted", true, false, 0, false},
        {"every byte counted, the version's tag the same", true, true, 0, false},
    };
    const std::string bytes = MakeBytes(kServedSize, 21);
    for (const ReplacedCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLoopbackHttpServer server;
        LoopbackServeOptions first;
        first.etag = c.tagged ? "\"v1\"" : "";
        // The row stops with the bytes counted; a whole file's answer without
        // its length keeps the transfer waiting after its last byte.
        first.pauseAfter = c.whole ? qint64(kServedSize) : kHalf;
        first.sendContentLength = !c.whole;
        server.ServeBytes("/clip.mp4", bytes, first);
        const QString file = m_out + QStringLiteral("clip.mp4");
        QFile::remove(file);
        QFile::remove(m_out + QStringLiteral("clip (2).mp4"));
        QFile::remove(WebQueuePath());
        Open().Append(MakeTask(server.QUrlText("/clip.mp4"), file));
        Start(0);
        const qint64 counted = c.whole ? qint64(kServedSize) : kHalf;
        ASSERT_TRUE(WaitFor([&] { return m_queue->TaskAt(0)->DownloadedSize() >= counted; }));
        m_queue->StopOrWait({0});
        ASSERT_EQ(Status(0), c.whole ? QStringLiteral("100.00 % - Stopped") : QStringLiteral("48.83 % - Stopped"));
        Close();
        server.ReleasePauses();

        const std::string foreign = MakeBytes(c.foreign ? c.foreign : std::size_t(counted), 22);
        if (c.renamedOver) {
            const QString other = m_folder.filePath(QStringLiteral("other.mp4"));
            ASSERT_TRUE(WriteWholeFile(other, foreign));
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
        } else {
            ASSERT_TRUE(WriteWholeFile(file, foreign));
        }
        LoopbackServeOptions again;
        again.etag = first.etag;
        server.ServeBytes("/clip.mp4", bytes, again);

        Open();
        ASSERT_EQ(m_queue->RowCount(), 1);
        const CRefPtr<CWebTask> task(m_queue->TaskAt(0));
        EXPECT_EQ(Status(0), QStringLiteral("0.00 % - Stopped")) << "the other file is no progress";
        Start(0);
        ASSERT_TRUE(WaitForTheEnd(task.Get()));
        EXPECT_EQ(task->State(), WebTaskState::Done);
        EXPECT_EQ(Status(0), QStringLiteral("100 %"));
        EXPECT_TRUE(ReadWholeFile(file) == foreign) << "the other file stays as it is";
        EXPECT_EQ(task->DstFileName(), m_out + QStringLiteral("clip (2).mp4"));
        EXPECT_TRUE(ReadWholeFile(task->DstFileName()) == bytes);
        EXPECT_EQ(server.Requests().back().RangeStart(), -1) << "downloaded from its first byte";
        Close();
    }
}

namespace {

// A row of a queue an earlier build wrote, which kept no stamp on its file:
// what the file holds, and how the server answers the resume.
struct OlderQueueCase {
    const char* name;
    bool ownBytes; // the file holds the server's bytes, else another file's
    bool whole;    // every byte counted, else half
    LoopbackServeOptions::RangeMode range;
    bool resumedInPlace;
};

} // namespace

// Such a row is taken on only where its bytes prove to be the download's: the
// server's bytes just before the resume point are asked again and compared
// with the file's. Bytes that fail, or that nothing can prove, stay as they
// are and the row downloads anew beside them.
TEST_F(DownloadQueueTest, AnOlderQueuesRowResumesOnlyOntoBytesThatProveToBeItsOwn)
{
    using Range = LoopbackServeOptions::RangeMode;
    const OlderQueueCase cases[] = {
        {"its own half, the range honoured", true, false, Range::Honour, true},
        {"its own half, the whole file sent", true, false, Range::Ignore, true},
        {"its own whole file", true, true, Range::Honour, true},
        {"another file's half", false, false, Range::Honour, false},
        {"another file's half, the whole file sent", false, false, Range::Ignore, false},
        {"another file's half, the range refused", false, false, Range::Refuse, false},
        {"another whole file", false, true, Range::Honour, false},
    };
    const std::string bytes = MakeBytes(kServedSize, 31);
    for (const OlderQueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        CLoopbackHttpServer server;
        LoopbackServeOptions options;
        options.range = c.range;
        server.ServeBytes("/clip.mp4", bytes, options);
        const QString file = m_out + QStringLiteral("clip.mp4");
        QFile::remove(m_out + QStringLiteral("clip (2).mp4"));
        const qint64 counted = c.whole ? qint64(kServedSize) : kHalf;
        const std::string onDisk = c.ownBytes ? bytes.substr(0, std::size_t(counted)) : MakeBytes(std::size_t(counted), 32);
        ASSERT_TRUE(WriteWholeFile(file, onDisk));
        WriteQueue({MakeTask(server.QUrlText("/clip.mp4"), file, counted)});

        Open();
        const CRefPtr<CWebTask> task(m_queue->TaskAt(0));
        Start(0);
        ASSERT_TRUE(WaitForTheEnd(task.Get()));
        EXPECT_EQ(task->State(), WebTaskState::Done);
        if (c.resumedInPlace) {
            EXPECT_EQ(task->DstFileName(), file);
            EXPECT_TRUE(ReadWholeFile(file) == bytes);
            EXPECT_EQ(server.Requests().size(), 1u) << "the rest asked for once";
        } else {
            EXPECT_TRUE(ReadWholeFile(file) == onDisk) << "the other file stays as it is";
            EXPECT_EQ(task->DstFileName(), m_out + QStringLiteral("clip (2).mp4"));
            EXPECT_TRUE(ReadWholeFile(task->DstFileName()) == bytes);
            EXPECT_EQ(server.Requests().back().RangeStart(), -1);
        }
    }
}

// A queue an earlier build wrote holds a finished row and a partial one on
// one file, in either order. The finished row keeps its whole file; the
// partial one downloads anew into a file of its own.
TEST_F(DownloadQueueTest, AnOlderQueuesFileGoesToTheRowWhoseBytesItHolds)
{
    const std::string done = MakeBytes(kServedSize, 41);
    const std::string partial = MakeBytes(kServedSize, 42);
    for (const bool partialFirst : {true, false}) {
        SCOPED_TRACE(partialFirst ? "the partial row listed first" : "the finished row listed first");
        Close();
        CLoopbackHttpServer server;
        server.ServeBytes("/done.mp4", done);
        server.ServeBytes("/partial.mp4", partial);
        const QString file = m_out + QStringLiteral("same.mp4");
        QFile::remove(m_out + QStringLiteral("same (2).mp4"));
        ASSERT_TRUE(WriteWholeFile(file, done));
        const CRefPtr<CWebTask> finished =
            MakeTask(server.QUrlText("/done.mp4"), file, qint64(kServedSize), WebTaskState::Done);
        const CRefPtr<CWebTask> started = MakeTask(server.QUrlText("/partial.mp4"), file, kHalf);
        WriteQueue(partialFirst ? QList<CRefPtr<CWebTask>>{started, finished} : QList<CRefPtr<CWebTask>>{finished, started});

        Open();
        ASSERT_EQ(m_queue->RowCount(), 2);
        const int doneRow = partialFirst ? 1 : 0;
        const int partialRow = 1 - doneRow;
        CWebTask* keeper = m_queue->TaskAt(doneRow);
        CWebTask* mover = m_queue->TaskAt(partialRow);
        EXPECT_EQ(keeper->State(), WebTaskState::Done);
        EXPECT_EQ(keeper->DstFileName(), file);
        EXPECT_EQ(mover->DstFileName(), m_out + QStringLiteral("same (2).mp4"));
        EXPECT_EQ(Status(partialRow), QStringLiteral("0.00 % - Stopped"));

        Start(partialRow);
        ASSERT_TRUE(WaitForTheEnd(mover));
        EXPECT_EQ(mover->State(), WebTaskState::Done);
        EXPECT_TRUE(ReadWholeFile(mover->DstFileName()) == partial);
        EXPECT_TRUE(ReadWholeFile(file) == done) << "the finished download is whole";
    }
}

namespace {

// Another way to the file at m_out + name: a spelling of its folder, or a
// hard link made beside it.
struct Spelling {
    const char* name;
    const char* folder; // under the test's folder; nullptr: a hard link "hard.mp4"
};
const Spelling kSpellings[] = {
    {"dl/./", "dl/./"},
    {"dl//", "dl//"},
    {"a link to dl", "dlink/"},
    {"a hard link to the file", nullptr},
};

} // namespace

// Two rows on one file, written two ways: a load, a start and a delete know
// them for one file.
TEST_F(DownloadQueueTest, TwoSpellingsOfOneFileAreOneFileToLoadStartAndDelete)
{
    ASSERT_TRUE(QFile::link(m_out, m_folder.filePath(QStringLiteral("dlink"))));
    const std::string first = MakeBytes(kServedSize, 51);
    const std::string second = MakeBytes(kServedSize, 52);
    CLoopbackHttpServer server;
    server.ServeBytes("/first.mp4", first);
    server.ServeBytes("/second.mp4", second);
    const QString file = m_out + QStringLiteral("same.mp4");
    for (const Spelling& s : kSpellings) {
        SCOPED_TRACE(s.name);
        Close();
        for (const QString& name : QDir(m_out).entryList(QDir::Files))
            QFile::remove(m_out + name);
        ASSERT_TRUE(WriteWholeFile(file, first.substr(0, std::size_t(kHalf))));
        const QString hard = m_out + QStringLiteral("hard.mp4");
        if (!s.folder) {
            ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
        }
        const QString other = s.folder ? m_folder.path() + QLatin1Char('/') + QLatin1String(s.folder) +
                                             QStringLiteral("same.mp4")
                                       : hard;
        const auto rows = [&] {
            return QList<CRefPtr<CWebTask>>{MakeTask(server.QUrlText("/first.mp4"), file, kHalf),
                                            MakeTask(server.QUrlText("/second.mp4"), other)};
        };

        // Loaded: the later row moves to a name of its own, and each file
        // comes out as its server holds it.
        WriteQueue(rows());
        Open();
        ASSERT_EQ(m_queue->RowCount(), 2);
        EXPECT_EQ(m_queue->TaskAt(0)->DstFileName(), file);
        EXPECT_NE(m_queue->TaskAt(1)->DstFileName(), other);
        m_queue->Start({0, 1});
        for (int row = 0; row < 2; ++row) {
            ASSERT_TRUE(WaitForTheEnd(m_queue->TaskAt(row)));
            EXPECT_EQ(m_queue->TaskAt(row)->State(), WebTaskState::Done) << row;
        }
        EXPECT_TRUE(ReadWholeFile(m_queue->TaskAt(0)->DstFileName()) == first);
        EXPECT_TRUE(ReadWholeFile(m_queue->TaskAt(1)->DstFileName()) == second);

        // Added as they stand: the row that starts on the other's file moves.
        Close();
        QFile::remove(WebQueuePath());
        ASSERT_TRUE(WriteWholeFile(file, first.substr(0, std::size_t(kHalf))));
        Open();
        for (const CRefPtr<CWebTask>& task : rows())
            m_queue->Append(task);
        m_queue->Start({1});
        ASSERT_TRUE(WaitForTheEnd(m_queue->TaskAt(1)));
        EXPECT_NE(m_queue->TaskAt(1)->DstFileName(), other);
        EXPECT_TRUE(ReadWholeFile(file) == first.substr(0, std::size_t(kHalf))) << "the first row's bytes stay";

        // Deleting the row of one spelling leaves the file to the other's row;
        // deleting that one asks about it.
        Close();
        QFile::remove(WebQueuePath());
        Open();
        for (const CRefPtr<CWebTask>& task : rows())
            m_queue->Append(task);
        m_asked.clear();
        m_queue->Delete({1});
        EXPECT_TRUE(m_asked.isEmpty()) << m_asked.join(u'|').toStdString();
        m_answers = {IDNO};
        m_queue->Delete({0});
        EXPECT_EQ(m_asked.size(), 1);
        m_asked.clear();
    }
}

// A new link whose file a row already downloads into, reached another way:
// the download folder changed to another spelling, a name chosen through
// another path. The file is asked about, and the row that held it moves
// when the new download takes it.
TEST_F(DownloadQueueTest, ANewLinkKnowsARowsFileWhateverTheWayToIt)
{
    ASSERT_TRUE(QFile::link(m_out, m_folder.filePath(QStringLiteral("dlink"))));
    const QString file = m_out + QStringLiteral("same.mp4");
    const auto newLink = [](const QString& title) {
        CRefPtr<CWebTask> task = AdoptRef(new CWebTask());
        task->SetTitle(title);
        task->SetStreamType(2);
        task->SetState(WebTaskState::Stopped);
        task->SetVideoURL(QStringLiteral("http://127.0.0.1:1/watch/") + title + QStringLiteral("/new"));
        return task;
    };
    for (const Spelling& s : kSpellings) {
        SCOPED_TRACE(s.name);
        Close();
        QFile::remove(WebQueuePath());
        for (const QString& name : QDir(m_out).entryList(QDir::Files))
            QFile::remove(m_out + name);
        ASSERT_TRUE(WriteWholeFile(file, std::string(1000, 'p')));
        const QString hard = m_out + QStringLiteral("hard.mp4");
        if (!s.folder) {
            ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
        }
        const QString folder = s.folder ? m_folder.path() + QLatin1Char('/') + QLatin1String(s.folder) : QString();
        m_app.Settings().WebOutputFolder = m_out;
        Open().Append(MakeTask(QStringLiteral("http://127.0.0.1:1/same.mp4"), file, 1000));
        CWebTask* holder = m_queue->TaskAt(0);
        bool added = false;

        // "Change name" to a path of the same file: the row that held it moves.
        ASSERT_TRUE(WriteWholeFile(m_out + QStringLiteral("new.mp4"), "taken"));
        m_answers = {IDNO};
        m_chosen = folder.isEmpty() ? hard : folder + QStringLiteral("same.mp4");
        ASSERT_TRUE(m_queue->AddRequested(newLink(QStringLiteral("new")).Get(), added));
        EXPECT_EQ(m_queue->TaskAt(0)->DstFileName(), m_chosen);
        EXPECT_NE(holder->DstFileName(), file);
        EXPECT_EQ(holder->DownloadedSize(), 0);
        EXPECT_EQ(Status(1), QStringLiteral("0.00 % - Stopped"));
        if (folder.isEmpty())
            continue;

        // The download folder spelled another way: the new link's name is
        // taken, file or not, and Replace moves the row that held it.
        Close();
        QFile::remove(WebQueuePath());
        Open().Append(MakeTask(QStringLiteral("http://127.0.0.1:1/same.mp4"), file, 1000));
        holder = m_queue->TaskAt(0);
        m_queue->Append(MakeTask(QStringLiteral("http://127.0.0.1:1/wait.mp4"), m_out + QStringLiteral("wait.mp4"), 0,
                                 WebTaskState::Waiting));
        m_app.Settings().WebOutputFolder = folder;
        m_asked.clear();
        m_answers = {IDCANCEL};
        EXPECT_FALSE(m_queue->AddRequested(newLink(QStringLiteral("wait")).Get(), added));
        EXPECT_EQ(m_asked, QStringList{QStringLiteral("This file has already existed. Replace it?\n") + folder +
                                       QStringLiteral("wait.mp4")});
        m_answers = {IDYES};
        ASSERT_TRUE(m_queue->AddRequested(newLink(QStringLiteral("same")).Get(), added));
        EXPECT_EQ(m_queue->TaskAt(0)->DstFileName(), folder + QStringLiteral("same.mp4"));
        EXPECT_NE(holder->DstFileName(), file);
        EXPECT_EQ(holder->DownloadedSize(), 0);
    }
}

// An older build's queue whose rows all name one file: the row whose claim
// is strongest keeps it and every other one gets a name of its own beside
// it, numbered on from the last name given, however many share it; a file
// or a row that has a name already is passed over.
TEST_F(DownloadQueueTest, ManyRowsOnOneNameEachGetANameOfTheirOwn)
{
    constexpr int kRows = 200;
    const QString file = m_out + QStringLiteral("same.mp4");
    ASSERT_TRUE(WriteWholeFile(file, std::string(1000, 'f')));
    ASSERT_TRUE(WriteWholeFile(m_out + QStringLiteral("same (3).mp4"), "someone else's"));
    QList<CRefPtr<CWebTask>> rows;
    for (int i = 0; i < kRows; ++i)
        rows << MakeTask(QStringLiteral("http://127.0.0.1:1/%1.mp4").arg(i), file, i == 0 ? 1000 : 0,
                         i == 0 ? WebTaskState::Done : WebTaskState::Stopped);
    WriteQueue(rows);
    Open();
    ASSERT_EQ(m_queue->RowCount(), kRows);
    EXPECT_EQ(m_queue->TaskAt(0)->DstFileName(), file);
    QSet<QString> names{file};
    for (int row = 1; row < kRows; ++row) {
        const QString name = m_queue->TaskAt(row)->DstFileName();
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        EXPECT_NE(name, m_out + QStringLiteral("same (3).mp4"));
        names.insert(name);
    }
    EXPECT_EQ(m_queue->TaskAt(1)->DstFileName(), m_out + QStringLiteral("same (2).mp4"));
    EXPECT_EQ(m_queue->TaskAt(kRows - 1)->DstFileName(), m_out + QStringLiteral("same (%1).mp4").arg(kRows + 1));

    // The user is told once, the first few by name and the rest by their number.
    QCoreApplication::sendPostedEvents(m_queue.get());
    ASSERT_EQ(m_told.size(), 1);
    const QStringList lines = m_told.first().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[1], QStringLiteral("same: %1 is the file of another download in the list; it downloads into %2")
                            .arg(file, m_out + QStringLiteral("same (2).mp4")));
    EXPECT_EQ(lines.last(), QStringLiteral("and %1 more, each named in the log").arg(kRows - 1 - 8));
}

namespace {

// A row of a queue file and what its stamp fields hold, against the file at
// its destination: the file as its transfer stamped it, then changed or not.
struct StoredStampCase {
    const char* name;
    int mode;         // 2 stopped, 3 finished
    // The stamp's fields as the file holds them; each edit makes one of them
    // say something else. No stamp elements at all when stamped is false.
    bool stamped;
    std::function<void(QMap<QString, QString>& fields)> edit;
    // What befell the file since it was stamped.
    enum class Since { Nothing, Grown, Shortened, AnotherFile } since;
    bool whole;                // the queue file reads whole: nothing damaged
    bool keepsName;            // the row stays on its file
    qint64 counted;            // the bytes the row counts after the load
    WebTaskState state;        // after the load
    bool stampIsTheFiles;      // the row's stamp is the file's own now
};

void Set(QMap<QString, QString>& fields, const char* name, const QString& value)
{
    fields[QString::fromLatin1(name)] = value;
}

} // namespace

// What a queue file can hold in the fields of a row's stamp, damaged or not,
// and what the load makes of the row: a stamp with any field damaged is no
// stamp, and leaves the file to be proved rather than taken for another;
// a file grown past a stamp taken while pieces followed is to be proved; the
// bytes of a file that is not the row's are never counted, not even by a
// finished row, which then downloads anew beside it; and a finished row an
// older build left without a stamp takes its file's.
TEST_F(DownloadQueueTest, WhatAStampOfTheQueueFileHoldsDecidesWhatALoadTakesOn)
{
    using Since = StoredStampCase::Since;
    const qint64 half = kHalf;
    const auto damaged = [](const char* field, const char* text) {
        return [field, text](QMap<QString, QString>& fields) { Set(fields, field, QString::fromLatin1(text)); };
    };
    const StoredStampCase cases[] = {
        {"the file as stamped", 2, true, {}, Since::Nothing, true, true, half, WebTaskState::Stopped, true},
        {"a damaged time", 2, true, damaged("FileTime", "17x"), Since::Nothing, false, true, half,
         WebTaskState::Stopped, false},
        {"an empty time", 2, true, damaged("FileTime", ""), Since::Nothing, false, true, half, WebTaskState::Stopped,
         false},
        {"a time too large for its field", 2, true, damaged("FileTime", "99999999999999999999"), Since::Nothing, false,
         true, half, WebTaskState::Stopped, false},
        {"no inode", 2, true, damaged("FileInode", "0"), Since::Nothing, false, true, half, WebTaskState::Stopped,
         false},
        {"a negative length", 2, true, damaged("FileBytes", "-5"), Since::Nothing, false, true, half,
         WebTaskState::Stopped, false},
        {"a damaged writing mark", 2, true, damaged("FileWriting", "yes"), Since::Nothing, false, true, half,
         WebTaskState::Stopped, false},
        {"another device number only", 2, true,
         [](QMap<QString, QString>& fields) {
             Set(fields, "FileDevice", QString::number(fields.value(QStringLiteral("FileDevice")).toULongLong() + 1));
         },
         Since::Nothing, true, true, half, WebTaskState::Stopped, false},
        {"grown past a stamp taken while writing", 2, true, damaged("FileWriting", "1"), Since::Grown, true, true,
         half, WebTaskState::Stopped, false},
        {"grown past a settled stamp", 2, true, {}, Since::Grown, true, false, 0, WebTaskState::Stopped, false},
        {"shorter than a stamp taken while writing", 2, true, damaged("FileWriting", "1"), Since::Shortened, true,
         false, 0, WebTaskState::Stopped, false},
        {"another file in its place", 2, true, {}, Since::AnotherFile, true, false, 0, WebTaskState::Stopped, false},
        {"a finished row, another file in its place", 3, true, {}, Since::AnotherFile, true, false, 0,
         WebTaskState::Stopped, false},
        {"a finished row of an older build", 3, false, {}, Since::Nothing, true, true, half, WebTaskState::Done, true},
    };
    const std::string bytes = MakeBytes(kServedSize, 61);
    for (const StoredStampCase& c : cases) {
        SCOPED_TRACE(c.name);
        Close();
        const QString file = m_out + QStringLiteral("stamped.mp4");
        for (const QString& name : QDir(m_out).entryList(QDir::Files))
            QFile::remove(m_out + name);
        ASSERT_TRUE(WriteWholeFile(file, bytes.substr(0, std::size_t(half))));
        const FileStamp stamp = StampOf(file);
        QMap<QString, QString> fields{{QStringLiteral("FileDevice"), QString::number(stamp.id.device)},
                                      {QStringLiteral("FileInode"), QString::number(stamp.id.inode)},
                                      {QStringLiteral("FileBytes"), QString::number(stamp.size)},
                                      {QStringLiteral("FileTime"), QString::number(stamp.modifiedNs)}};
        if (c.edit)
            c.edit(fields);
        // Time moves on before the file changes, so that a change shows.
        ASSERT_TRUE(WaitFor([&] { return QDateTime::currentMSecsSinceEpoch() * 1000000 > stamp.modifiedNs + 5000000; }));
        if (c.since == Since::Grown) {
            QFile grown(file);
            ASSERT_TRUE(grown.open(QIODevice::Append));
            grown.write(bytes.data() + half, 1000);
        } else if (c.since == Since::Shortened) {
            ASSERT_TRUE(QFile::resize(file, half - 1000));
        } else if (c.since == Since::AnotherFile) {
            const QString other = m_folder.filePath(QStringLiteral("other.mp4"));
            ASSERT_TRUE(WriteWholeFile(other, bytes.substr(0, std::size_t(half))));
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
        }
        const qint64 sizeNow = QFileInfo(file).size();

        const CRefPtr<CWebTask> task =
            MakeTask(QStringLiteral("http://127.0.0.1:1/stamped.mp4"), file, c.mode == 3 ? sizeNow : half,
                     c.mode == 3 ? WebTaskState::Done : WebTaskState::Stopped);
        WriteQueue({task});
        QByteArray queue = ReadWholeFile(WebQueuePath()).c_str();
        QByteArray stored;
        for (auto field = fields.cbegin(); c.stamped && field != fields.cend(); ++field)
            stored += "    <" + field.key().toUtf8() + '>' + field.value().toUtf8() + "</" + field.key().toUtf8() + ">\n";
        queue.replace("  </Task-0>", stored + "  </Task-0>");
        ASSERT_TRUE(WriteWholeFile(WebQueuePath(), queue.toStdString()));

        Open();
        ASSERT_EQ(m_queue->RowCount(), 1);
        const CWebTask* row = m_queue->TaskAt(0);
        const bool keptAsDamaged = !QDir(QFileInfo(WebQueuePath()).absolutePath())
                                        .entryList({QStringLiteral("weblinks.damaged-*")}, QDir::Files)
                                        .isEmpty();
        EXPECT_EQ(keptAsDamaged, !c.whole);
        EXPECT_EQ(row->DstFileName() == file, c.keepsName) << row->DstFileName().toStdString();
        EXPECT_EQ(row->DownloadedSize(), c.counted);
        EXPECT_EQ(row->State(), c.state);
        EXPECT_EQ(row->DestinationStamp().Matches(StampOf(file)), c.stampIsTheFiles);
        EXPECT_EQ(QFileInfo(file).size(), sizeNow) << "the file stays as it was";
        Close();
        for (const QString& name : QDir(QFileInfo(WebQueuePath()).absolutePath())
                                       .entryList({QStringLiteral("weblinks.damaged-*")}, QDir::Files))
            QFile::remove(QFileInfo(WebQueuePath()).absolutePath() + QLatin1Char('/') + name);
    }
}
