#include "web/WebQueue.h"

#include "web/WebTask.h"
#include "web/WebVideoService.h"
#include "web/YtDlpRunner.h"

#include "WebTestSupport.h"
#include "framework/XmlDocument.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        Release(m_loaded);
        SetDefaultSiteAnalyzer(nullptr);
    }
    static void Release(QList<CWebTask*>& tasks)
    {
        for (CWebTask* task : tasks)
            task->Release();
        tasks.clear();
    }
    CWebTask* Add(const QString& title, int state = kWebTaskStopped)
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
    void Load() { m_loaded = LoadWebQueue(m_path, nullptr); }
    QByteArray Bytes() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_folder;
    QString m_path;
    QList<CWebTask*> m_saved;
    QList<CWebTask*> m_loaded;
};

} // namespace

TEST_F(WebQueueTest, EveryStoredFieldRoundTrips)
{
    CWebTask* task = Add(QStringLiteral("Fünf & <six> \"seven\""), kWebTaskDone);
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
    task->SetDstFileName(File(QStringLiteral("c.mp4"), 1234));
    task->SetDstThumbnailFileName(QStringLiteral("/pictures/c.jpg"));
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));

    Load();
    ASSERT_EQ(m_loaded.size(), 1);
    const CWebTask* loaded = m_loaded.front();
    EXPECT_EQ(loaded->GetState(), kWebTaskDone);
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
    EXPECT_EQ(loaded->DownloadedSize(), 1234) << "the size of the file on disk";
    EXPECT_EQ(loaded->DstFileName(), task->DstFileName());
    EXPECT_EQ(loaded->DstThumbnailFileName(), task->DstThumbnailFileName());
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
    CWebTask* downloading = Add(QStringLiteral("downloading"), kWebTaskDownloading);
    downloading->SetDstFileName(File(QStringLiteral("d.flv"), 777));
    downloading->SetDownloadedSize(10);
    CWebTask* waiting = Add(QStringLiteral("waiting"), kWebTaskWaiting);
    waiting->SetDstFileName(File(QStringLiteral("w.flv"), 5));
    CWebTask* gone = Add(QStringLiteral("gone"), kWebTaskDone);
    gone->SetDstFileName(m_folder.filePath(QStringLiteral("deleted.flv")));
    gone->SetDownloadedSize(900);
    CWebTask* odd = Add(QStringLiteral("odd"), 7);
    odd->SetDstFileName(File(QStringLiteral("o.flv"), 1));
    odd->SetFileSize(-5);
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));

    Load();
    ASSERT_EQ(m_loaded.size(), 4);
    EXPECT_EQ(m_loaded[0]->GetState(), kWebTaskStopped);
    EXPECT_EQ(m_loaded[0]->DownloadedSize(), 777);
    EXPECT_EQ(m_loaded[1]->GetState(), kWebTaskStopped);
    EXPECT_EQ(m_loaded[2]->GetState(), kWebTaskStopped);
    EXPECT_EQ(m_loaded[2]->DownloadedSize(), 0);
    EXPECT_EQ(m_loaded[3]->GetState(), 7) << "values are taken as stored";
    EXPECT_EQ(m_loaded[3]->FileSize(), -5);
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

TEST_F(WebQueueTest, DamagedFilesGiveAnEmptyOrBoundedQueue)
{
    Add(QStringLiteral("one"));
    Add(QStringLiteral("two"));
    ASSERT_TRUE(SaveWebQueue(m_path, m_saved));
    const QByteArray whole = Bytes();
    WriteWholeFile(m_path, whole.left(whole.size() / 2).toStdString());
    Load();
    EXPECT_TRUE(m_loaded.isEmpty()) << "a truncated file";

    WriteWholeFile(m_path, "<WebTasks><Task-0><Title>x</Title></Task-0></WebTasks>");
    Load();
    EXPECT_TRUE(m_loaded.isEmpty()) << "no Count";

    WriteWholeFile(m_path, "<WebTasks><Count>2000000000</Count><Task-1><Title>second</Title><Mode>1</Mode>"
                           "</Task-1></WebTasks>");
    Load();
    ASSERT_EQ(m_loaded.size(), kMaxQueuedTasks);
    EXPECT_EQ(m_loaded[1]->Title(), QStringLiteral("second"));
    EXPECT_TRUE(m_loaded[0]->Title().isEmpty()) << "a missing task element is an empty row";
    EXPECT_EQ(m_loaded[0]->GetState(), kWebTaskStopped);
    EXPECT_EQ(m_loaded[0]->DownloadedSize(), 0);
    EXPECT_EQ(m_loaded[1]->GetState(), kWebTaskStopped);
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
