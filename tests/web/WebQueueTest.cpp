#include "web/WebQueue.h"

#include "web/WebTask.h"
#include "web/WebVideoService.h"
#include "web/YtDlpRunner.h"

#include "WebTestSupport.h"
#include "framework/XmlDocument.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class WebQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultSiteAnalyzer(std::make_shared<CYtDlpRunner>(QStringLiteral("/nonexistent")));
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.filePath(QStringLiteral("weblinks.xml"));
    }
    void TearDown() override
    {
        Release(m_saved);
        SetDefaultSiteAnalyzer(nullptr);
    }
    static void Release(QList<CWebTask*>& tasks)
    {
        for (CWebTask* task : tasks)
            task->Release();
        tasks.clear();
    }
    CWebTask* Add(const QString& title, WebTaskState state = WebTaskState::Stopped)
    {
        auto* task = new CWebTask();
        task->SetTitle(title);
        task->SetState(state);
        m_saved.append(task);
        return task;
    }
    QString File(const QString& name, qint64 size)
    {
        const QString path = m_folder.filePath(name);
        WriteWholeFile(path, MakeBytes(std::size_t(size)));
        return path;
    }
    void Load()
    {
        const WebQueueLoad load = LoadWebQueue(m_path, nullptr);
        EXPECT_TRUE(load.whole) << load.reason.toStdString();
        m_loaded = load.tasks;
    }
    QByteArray Bytes() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_folder;
    QString m_path;
    QList<CWebTask*> m_saved;
    QList<CRefPtr<CWebTask>> m_loaded;
};

} // namespace

TEST_F(WebQueueTest, EveryStoredFieldRoundTrips)
{
    CWebTask* task = Add(QStringLiteral("Fünf & <six> \"seven\"\r\n]]>"), WebTaskState::Done);
    task->SetService(31);
    task->SetServiceName(QStringLiteral("DailyMotion"));
    task->SetNeedPassword(1);
    task->SetStreamType(2);
    task->SetHDVideo(kWebTaskHighQuality);
    task->SetVideoURL(QStringLiteral("https://pages.example/v?a=1&b=2"));
    task->SetThumbnailURL(QStringLiteral("https://pages.example/t.jpg"));
    task->SetFileURL(QStringLiteral("https://files.example/c.mp4"));
    task->SetFileSize(5'000'000'000LL); // beyond 32 bits
    task->SetDuration(3723);
    task->SetWidth(640);
    task->SetHeight(360);
    task->SetDownloadedSize(1000);
    task->SetDstFileName(File(QStringLiteral("c.mp4"), 1234));
    task->SetDstThumbnailFileName(QStringLiteral("/pictures/c.jpg"));
    // The file as the task's transfer left it, taken while it still wrote.
    FileStamp stamp = StampOf(task->DstFileName());
    stamp.writing = true;
    task->SetDestinationStamp(stamp);
    // Identities the system gives past 63 bits.
    CWebTask* elsewhere = Add(QStringLiteral("elsewhere"));
    FileStamp far;
    far.id = {0xFFFFFFFFFFFFFFFEull, 0x8000000000000005ull};
    far.size = 77;
    far.modifiedNs = 1'767'000'000'123'456'789LL;
    elsewhere->SetDestinationStamp(far);
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));

    Load();
    ASSERT_EQ(m_loaded.size(), 2);
    const CWebTask* loaded = m_loaded.front().Get();
    EXPECT_EQ(loaded->State(), WebTaskState::Done);
    EXPECT_EQ(loaded->Service(), 31);
    EXPECT_EQ(loaded->ServiceName(), QStringLiteral("DailyMotion"));
    EXPECT_EQ(loaded->NeedPassword(), 1);
    EXPECT_EQ(loaded->StreamType(), 2);
    EXPECT_EQ(loaded->HDVideo(), kWebTaskHighQuality);
    EXPECT_EQ(loaded->VideoURL(), task->VideoURL());
    EXPECT_EQ(loaded->ThumbnailURL(), task->ThumbnailURL());
    EXPECT_EQ(loaded->FileURL(), task->FileURL());
    EXPECT_EQ(loaded->Title(), task->Title());
    EXPECT_EQ(loaded->FileSize(), 5'000'000'000LL);
    EXPECT_EQ(loaded->Duration(), 3723);
    EXPECT_EQ(loaded->Width(), 640);
    EXPECT_EQ(loaded->Height(), 360);
    EXPECT_EQ(loaded->DownloadedSize(), 1000) << "the task's own bytes, not whatever else the file holds";
    EXPECT_EQ(loaded->DstFileName(), task->DstFileName());
    EXPECT_EQ(loaded->DstThumbnailFileName(), task->DstThumbnailFileName());
    for (const auto& [saved, read] : {std::pair{stamp, loaded->DestinationStamp()},
                                      std::pair{far, m_loaded[1]->DestinationStamp()}}) {
        EXPECT_TRUE(read.Matches(saved));
        EXPECT_EQ(read.writing, saved.writing);
    }
    // The quality option reaches the analyser at load too.
    auto* service = dynamic_cast<CWebVideoService*>(loaded->Analyzer().get());
    ASSERT_TRUE(service);
    EXPECT_TRUE(service->HighQuality());
}

TEST_F(WebQueueTest, TheTreeFollowsTheListAndEmptyTextsStayElements)
{
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));
    {
        CXmlDocument document(m_path);
        int count = -1;
        EXPECT_TRUE(document.GetInt(QStringLiteral("WebTasks"), QStringLiteral("Count"), count));
        EXPECT_EQ(count, 0);
    }
    Load();
    EXPECT_TRUE(m_loaded.isEmpty());

    Add(QStringLiteral("first"));
    Add(QString());
    Add(QStringLiteral("third"));
    m_saved.move(2, 0); // the last row moved to the top
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));
    CXmlDocument document(m_path);
    QString title;
    EXPECT_TRUE(document.GetString(QStringLiteral("WebTasks\\Task-0"), QStringLiteral("Title"), title));
    EXPECT_EQ(title, QStringLiteral("third"));
    title = QStringLiteral("unchanged");
    EXPECT_TRUE(document.GetString(QStringLiteral("WebTasks\\Task-2"), QStringLiteral("Title"), title))
        << "an empty title is an empty element";
    EXPECT_TRUE(title.isEmpty());
    QString size;
    EXPECT_TRUE(document.GetString(QStringLiteral("WebTasks\\Task-1"), QStringLiteral("FileSize"), size));
    EXPECT_EQ(size, QStringLiteral("0"));
}

TEST_F(WebQueueTest, LoadingRepairsStatesAndSizes)
{
    CWebTask* downloading = Add(QStringLiteral("downloading"), WebTaskState::Downloading);
    downloading->SetDstFileName(File(QStringLiteral("d.flv"), 777));
    downloading->SetDownloadedSize(10);
    CWebTask* waiting = Add(QStringLiteral("waiting"), WebTaskState::Waiting);
    waiting->SetDstFileName(File(QStringLiteral("w.flv"), 5));
    waiting->SetDownloadedSize(900);
    CWebTask* gone = Add(QStringLiteral("gone"), WebTaskState::Done);
    gone->SetDstFileName(m_folder.filePath(QStringLiteral("deleted.flv")));
    gone->SetDownloadedSize(900);
    CWebTask* odd = Add(QStringLiteral("odd"), WebTaskState::Done);
    odd->SetDstFileName(File(QStringLiteral("o.flv"), 1));
    odd->SetFileSize(-5);
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));

    Load();
    ASSERT_EQ(m_loaded.size(), 4);
    EXPECT_EQ(m_loaded[0]->State(), WebTaskState::Stopped);
    // What the task's downloads wrote, as far as the file still holds it:
    // the rest of a longer file is not the task's.
    EXPECT_EQ(m_loaded[0]->DownloadedSize(), 10);
    EXPECT_EQ(m_loaded[1]->State(), WebTaskState::Stopped);
    EXPECT_EQ(m_loaded[1]->DownloadedSize(), 5);
    EXPECT_EQ(m_loaded[2]->State(), WebTaskState::Stopped);
    EXPECT_EQ(m_loaded[2]->DownloadedSize(), 0);
    EXPECT_EQ(m_loaded[3]->State(), WebTaskState::Done);
    EXPECT_EQ(m_loaded[3]->FileSize(), -5) << "values are taken as stored";
}

TEST_F(WebQueueTest, ServiceNamesAndIdsAreMatched)
{
    WriteWholeFile(m_path, R"(<?xml version="1.0"?>
<WebTasks>
  <Task-1><Title>named by the component</Title><Service>31</Service></Task-1>
  <Count>3</Count>
  <Task-0><Extra>ignored</Extra><Service>5</Service><ServiceName>youTUBE</ServiceName></Task-0>
  <Task-2><Service>12</Service><ServiceName>Somewhere else</ServiceName></Task-2>
</WebTasks>)");
    Load();
    ASSERT_EQ(m_loaded.size(), 3);
    EXPECT_EQ(m_loaded[0]->Service(), 180) << "the table's name in other capitals";
    EXPECT_EQ(m_loaded[0]->ServiceName(), QStringLiteral("youTUBE"));
    EXPECT_EQ(m_loaded[1]->ServiceName(), QStringLiteral("DailyMotion"));
    EXPECT_EQ(m_loaded[1]->Title(), QStringLiteral("named by the component"));
    EXPECT_EQ(m_loaded[2]->Service(), 12) << "no equal name keeps the stored id";
}

// What a damaged file gives: the complete tasks it holds, and word that it
// was not whole so that it is kept before a save overwrites it.
struct DamagedCase {
    const char* name;
    std::function<std::string(const std::string& whole)> bytes;
    QStringList titles;
};

static std::string ThreeTasksCounted(const char* count)
{
    return std::string("<WebTasks><Count>") + count +
           "</Count><Task-0><Title>a</Title></Task-0><Task-1><Title>b</Title></Task-1>"
           "<Task-2><Title>c</Title></Task-2></WebTasks>";
}

TEST_F(WebQueueTest, ADamagedFileGivesTheTasksItHoldsAndSaysSo)
{
    Add(QStringLiteral("one"));
    Add(QStringLiteral("two"));
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));
    const std::string whole = Bytes().toStdString();
    const auto cutAfter = [](const std::string& text, const char* marker) {
        return text.substr(0, text.find(marker) + std::strlen(marker) + 10);
    };
    const DamagedCase cases[] = {
        {"cut inside the second task", [&](const std::string& w) { return cutAfter(w, "<Task-1>"); },
         {"one"}},
        {"cut after the last task", [&](const std::string& w) { return w.substr(0, w.rfind("</WebTasks>")); },
         {"one", "two"}},
        {"no Count", [](const std::string&) {
             return std::string("<WebTasks><Task-0><Title>x</Title></Task-0></WebTasks>");
         }, {"x"}},
        // Rows come from the task elements there are, never from a gap of indices.
        {"a Count past the tasks", [](const std::string&) {
             return std::string("<WebTasks><Count>2147483647</Count><Task-1><Title>second</Title><Mode>1</Mode>"
                                "</Task-1><Task-2><Title>third</Title></Task-2></WebTasks>");
         }, {"second", "third"}},
        {"a lone task far past the others", [](const std::string&) {
             return std::string("<WebTasks><Count>2147483647</Count><Task-0><Title>first</Title></Task-0>"
                                "<Task-2000><Title>far</Title></Task-2000></WebTasks>");
         }, {"first", "far"}},
        {"the largest Count and the task before it", [](const std::string&) {
             return std::string("<WebTasks><Count>2147483647</Count><Task-2147483646><Title>last</Title>"
                                "</Task-2147483646></WebTasks>");
         }, {"last"}},
        // Tasks past a Count that shrank are tasks all the same.
        {"a Count of 1 for three tasks", [](const std::string&) { return ThreeTasksCounted("1"); },
         {"a", "b", "c"}},
        {"a Count of 0", [](const std::string&) { return ThreeTasksCounted("0"); }, {"a", "b", "c"}},
        {"a negative Count", [](const std::string&) { return ThreeTasksCounted("-5"); }, {"a", "b", "c"}},
        {"a Count with letters after it", [](const std::string&) { return ThreeTasksCounted("3x"); },
         {"a", "b", "c"}},
        // A number that is no number: its task stays, the file is damaged all the same.
        {"a size with letters after it", [](const std::string&) {
             return std::string("<WebTasks><Count>1</Count><Task-0><Title>a</Title><FileSize>12abc</FileSize>"
                                "</Task-0></WebTasks>");
         }, {"a"}},
        {"two numbers for one", [](const std::string&) {
             return std::string("<WebTasks><Count>1</Count><Task-0><Title>a</Title><Width>1 2</Width>"
                                "</Task-0></WebTasks>");
         }, {"a"}},
        {"a state past 32 bits", [](const std::string&) {
             return std::string("<WebTasks><Count>1</Count><Task-0><Title>a</Title><Mode>4294967296</Mode>"
                                "</Task-0></WebTasks>");
         }, {"a"}},
        {"an empty size", [](const std::string&) {
             return std::string("<WebTasks><Count>1</Count><Task-0><Title>a</Title><DownloadedSize></DownloadedSize>"
                                "</Task-0></WebTasks>");
         }, {"a"}},
        {"empty", [](const std::string&) { return std::string(); }, {}},
        {"not XML", [](const std::string&) { return std::string("Count=2\nTask-0=one\n"); }, {}},
        {"another document", [](const std::string&) { return std::string("<Profiles><Count>1</Count></Profiles>"); },
         {}},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteWholeFile(m_path, c.bytes(whole)));
        const WebQueueLoad load = LoadWebQueue(m_path, nullptr);
        EXPECT_FALSE(load.whole);
        EXPECT_FALSE(load.reason.isEmpty());
        QStringList titles;
        for (const CRefPtr<CWebTask>& task : load.tasks) {
            titles << task->Title();
            EXPECT_EQ(task->State(), WebTaskState::Stopped);
        }
        EXPECT_EQ(titles, c.titles);
    }

    // Kept beside the queue, byte for byte, for the user's own.
    ASSERT_TRUE(WriteWholeFile(m_path, cutAfter(whole, "<Task-1>")));
    const QString kept = KeepDamagedWebQueue(m_path);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(m_path).absolutePath());
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QStringLiteral("weblinks.damaged-")));
    EXPECT_EQ(ReadWholeFile(kept), cutAfter(whole, "<Task-1>"));
    EXPECT_NE(KeepDamagedWebQueue(m_path), kept) << "a second copy takes a name of its own";

    // A file that is not there is an empty queue, not a damaged one.
    const WebQueueLoad none = LoadWebQueue(m_folder.filePath(QStringLiteral("missing.xml")), nullptr);
    EXPECT_TRUE(none.whole);
    EXPECT_TRUE(none.tasks.isEmpty());
}

// Takes from this thread, and the threads it starts, the right root has to
// read and write any file whatever its mode; gives it back at the end.
class CWithoutFileRights {
public:
    CWithoutFileRights()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_held = syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_held)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_held = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~CWithoutFileRights()
    {
        if (m_held)
            syscall(SYS_capset, &m_header, m_saved);
    }
    CWithoutFileRights(const CWithoutFileRights&) = delete;
    CWithoutFileRights& operator=(const CWithoutFileRights&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_held = false;
};

// A queue file the user cannot read (left by a run with other rights) loads
// as nothing, but is kept whole: the save that follows does not replace it.
TEST_F(WebQueueTest, AnUnreadableFileIsKeptWholeBeforeTheNextSave)
{
    Add(QStringLiteral("one"));
    Add(QStringLiteral("two"));
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));
    const QByteArray saved = Bytes();
    ASSERT_TRUE(QFile::setPermissions(m_path, QFileDevice::Permissions()));
    QString kept;
    {
        const CWithoutFileRights user;
        const WebQueueLoad load = LoadWebQueue(m_path, nullptr);
        ASSERT_FALSE(load.whole) << "read by a user with rights over every file";
        EXPECT_TRUE(load.tasks.isEmpty());
        kept = KeepDamagedWebQueue(m_path);
        EXPECT_TRUE(SaveWebQueue(m_path, {}));
    }
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(QByteArray::fromStdString(ReadWholeFile(kept)), saved);
}

TEST_F(WebQueueTest, ABadByteLosesOnlyItsOwnTask)
{
    for (int i = 0; i < 300; ++i)
        Add(QStringLiteral("task %1").arg(i));
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));
    QByteArray bytes = Bytes();
    const qsizetype at = bytes.indexOf("task 200<");
    ASSERT_GT(at, 0);
    bytes[at + 2] = char(0xFF); // not UTF-8
    ASSERT_TRUE(WriteWholeFile(m_path, bytes.toStdString()));

    const WebQueueLoad load = LoadWebQueue(m_path, nullptr);
    EXPECT_FALSE(load.whole);
    QStringList titles;
    for (const CRefPtr<CWebTask>& task : load.tasks)
        titles << task->Title();
    QStringList expected;
    for (int i = 0; i < 300; ++i)
        if (i != 200)
            expected << QStringLiteral("task %1").arg(i);
    EXPECT_EQ(titles, expected);
}

TEST_F(WebQueueTest, AFileInAnotherEncodingReadsAsItDeclares)
{
    ASSERT_TRUE(WriteWholeFile(m_path, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<WebTasks><Count>1</Count>"
                                       "<Task-0><Title>F\xFCnf</Title></Task-0></WebTasks>"));
    Load();
    ASSERT_EQ(m_loaded.size(), 1);
    EXPECT_EQ(m_loaded[0]->Title(), QStringLiteral("Fünf"));
}

TEST_F(WebQueueTest, TheFileIsTheUsersAlone)
{
    Add(QStringLiteral("private"));
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));
    EXPECT_EQ(QFileInfo(m_path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(WebQueueTest, AKillDuringSaveLeavesTheOldFile)
{
    Add(QStringLiteral("kept"));
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));
    const QByteArray before = Bytes();
    Add(QStringLiteral("never written"));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dies with half of the new file written.
        SetWebQueueWriteHook([] { _exit(3); });
        SaveWebQueue(m_path, m_saved);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the save was cut off halfway";
    EXPECT_EQ(Bytes(), before);
    Load();
    ASSERT_EQ(m_loaded.size(), 1);
    EXPECT_EQ(m_loaded[0]->Title(), QStringLiteral("kept"));
}

TEST_F(WebQueueTest, TheWriterSavesOffTheCallersThreadInOrderTheLastWinning)
{
    // The first save stops halfway until the test lets it go: the caller goes on meanwhile.
    std::mutex mutex;
    std::condition_variable changed;
    int halfway = 0;
    bool go = false;
    SetWebQueueWriteHook([&] {
        std::unique_lock lock(mutex);
        ++halfway;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
    });
    const auto unhook = qScopeGuard([] { SetWebQueueWriteHook(nullptr); });
    QList<bool> results;
    {
        CWebQueueWriter writer([&](bool ok, const QString&) {
            std::lock_guard lock(mutex);
            results << ok;
        });
        writer.Write(m_path, "first");
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return halfway == 1; }));
        }
        writer.Write(m_path, "second");
        writer.Write(m_path, "third");
        {
            std::lock_guard lock(mutex);
            go = true;
            changed.notify_all();
        }
        EXPECT_TRUE(writer.Wait());
        EXPECT_EQ(Bytes(), QByteArray("third")) << "the later save is the one on the disk";
        // The end of the writer waits for a save still to be written.
        writer.Write(m_path, "last");
    }
    EXPECT_EQ(Bytes(), QByteArray("last"));
    EXPECT_EQ(halfway, 3) << "the second save, overtaken while it waited, is never written";
    EXPECT_EQ(results, (QList<bool>{true, true, true}));
}
