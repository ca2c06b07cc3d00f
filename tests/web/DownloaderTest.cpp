#include "web/Downloader.h"

#include "web/DownloadQueue.h"
#include "web/HttpClient.h"
#include "web/WebQueue.h"
#include "web/WebRequest.h"
#include "web/WebInfoBrowser.h"
#include "web/WebMessages.h"
#include "web/WebTask.h"
#include "web/WorkerChannel.h"
#include "web/YtDlpRunner.h"

#include "web/DownloadHost.h"
#include "conversion/FileInfo.h"
#include "conversion/MediaItem.h"
#include "controls/ListViewSel.h"
#include "controls/RibbonControls.h"
#include "controls/SliderEx2.h"
#include "controls/Volume.h"
#include "framework/ProductApp.h"
#include "platform/Folders.h"

#include "WebTestSupport.h"
#include "support/FakeDiskSpace.h"
#include "support/FakeFileDialog.h"
#include "support/FakeMediaPlayer.h"
#include "support/MediaFixtures.h"
#include "support/FakeMessageBox.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualTimerDriver.h"
#include "support/QtPrinters.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLabel>
#include <QContextMenuEvent>
#include <QTest>
#include <QPushButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <optional>
#include <mutex>

namespace {

class CDownloaderApp final : public CProductApp {
public:
    CDownloaderApp() : CProductApp(QString(), QStringLiteral("Pallendo"), QString()) {}
    void SaveSettings() override { ++m_saved; }
    int m_saved = 0;
};

// The window around the page, as far as the page asks of it.
class CPageHost final : public IDownloadHost {
public:
    QWidget* HostWindow() override { return &m_window; }
    CProfileManager* HostProfileManager() const override { return nullptr; }
    bool IsConverting() const override { return m_converting; }
    int OpenInConverter(const QString& path) override
    {
        m_converted << path;
        return 0;
    }
    void ShowConverter() override { ++m_converterShown; }
    void ExportAudio(CMediaItem* item) override
    {
        ++m_exports;
        if (m_onExport)
            m_onExport(item);
    }
    void ShowOutputFolder(const QString& folder) override { m_outputFolder = folder; }
    void ClearPanes() override {}
    void ApplyVolumeToConverterPreview() override { ++m_volumeHandedOver; }

    QWidget m_window;
    bool m_converting = false;
    QStringList m_converted;
    int m_converterShown = 0;
    int m_exports = 0;
    std::function<void(CMediaItem*)> m_onExport;
    int m_volumeHandedOver = 0;
    QString m_outputFolder;
};

// Calls back with each link dialog as it is shown.
class CLinkDialogShowWatch final : public QObject {
public:
    explicit CLinkDialogShowWatch(std::function<void(CWebRequest*)> shown) : m_shown(std::move(shown))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CLinkDialogShowWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<CWebRequest*>(watched))
                m_shown(dialog);
        return false;
    }

private:
    std::function<void(CWebRequest*)> m_shown;
};

// The progress values a queue is told, as it is told them.
class CProgressWatch final : public QObject {
public:
    explicit CProgressWatch(QObject* queue) : m_queue(queue) { queue->installEventFilter(this); }
    ~CProgressWatch() override { m_queue->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == WM_DOWNLOAD_PROGRESS)
            m_values << static_cast<CDownloadProgressEvent*>(event)->Value();
        return false;
    }
    QObject* m_queue;
    QList<qint64> m_values;
};

// How a test's link dialog ends.
enum class Ending { Ok, Cancelled, Failed };

// What the link dialog finds for a page: tests name it by the address.
struct PageFinding {
    QString title;
    QString file;
    int streamType = 0;
    Ending result = Ending::Ok;
    QStringList further;
    qint64 size = 0;
};

// Ends the dialog as its user or its steps would.
int Answer(CWebRequest& dialog, Ending ending)
{
    if (ending == Ending::Ok)
        return QDialog::Accepted;
    if (ending == Ending::Cancelled)
        dialog.reject();
    return QDialog::Rejected;
}

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultSiteAnalyzer(std::make_shared<CYtDlpRunner>(QStringLiteral("/nonexistent")));
        ASSERT_TRUE(m_folder.isValid());
        m_app.Settings().WebOutputFolder = m_folder.filePath(QStringLiteral("out/"));
        QDir().mkpath(m_app.Settings().WebOutputFolder);
        QFile::remove(WebQueuePath());
        SetLinkRequestRunner([this](CWebRequest& dialog) { return AnswerAsPage(dialog); });
        MakePage();
    }
    // The link dialog ends as the page named by its address says.
    int AnswerAsPage(CWebRequest& dialog)
    {
        CWebTask* task = dialog.Task();
        const QString address = dialog.PageAddress();
        m_asked << address;
        const PageFinding finding = m_pages.value(address);
        task->SetVideoURL(address);
        task->SetTitle(finding.title);
        task->SetFileURL(finding.file);
        task->SetStreamType(finding.streamType);
        task->SetService(finding.result == Ending::Failed ? 0 : 1);
        task->SetFurtherLinks(finding.further);
        task->SetFileSize(finding.size);
        task->SetTransferWait([] {});
        if (m_chooseState)
            task->SetState(*m_chooseState);
        return Answer(dialog, finding.result);
    }
    void TearDown() override
    {
        if (m_page)
            m_page->Close();
        m_page.reset();
        SetLinkRequestRunner({});
        SetDefaultSiteAnalyzer(nullptr);
    }

    void MakePage()
    {
        m_page = std::make_unique<CDownloader>();
        m_page->Create(&m_main);
        m_page->resize(900, 560);
    }

    // A page whose file the loopback server sends.
    QString Page(const std::string& name, const std::string& bytes, LoopbackServeOptions options = {})
    {
        m_server.ServeBytes("/" + name + ".flv", bytes, options);
        const QString page = m_server.QUrlText("/watch/" + name);
        m_pages[page] = {QString::fromStdString(name), m_server.QUrlText("/" + name + ".flv"), 0, Ending::Ok, {}, static_cast<qint64>(bytes.size())};
        return page;
    }

    // Waits until the task's worker has ended, its transfer done or failed.
    bool WaitForTheEnd(const CWebTask* task)
    {
        return WaitFor([&] {
            QCoreApplication::sendPostedEvents(m_page.get());
            return !task->HasWorker() && task->State() != WebTaskState::Downloading;
        });
    }

    void Tick()
    {
        m_timers.Advance(500);
        QCoreApplication::sendPostedEvents(m_page.get());
    }

    // A release that comes before the server pauses is lost: release until done.
    void ReleaseUntil(const std::function<bool()>& done)
    {
        ASSERT_TRUE(WaitFor([&] {
            m_server.ReleasePauses();
            return done();
        }));
    }

    QList<WebTaskState> States() const
    {
        QList<WebTaskState> states;
        for (int row = 0; row < m_page->RowCount(); ++row)
            states << m_page->TaskAt(row)->State();
        return states;
    }
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < m_page->RowCount(); ++row)
            texts << m_page->CellText(row, column);
        return texts;
    }

    CRefPtr<CWebTask> MakeTask(const QString& title, WebTaskState state, int service = 1, qint64 size = 0)
    {
        CRefPtr<CWebTask> task = AdoptRef(new CWebTask());
        task->SetTitle(title);
        task->SetState(state);
        task->SetService(service);
        task->SetFileSize(size);
        task->SetVideoURL(QStringLiteral("http://127.0.0.1:1/") + title);
        return task;
    }

    CDownloaderApp m_app;
    CManualTimerDriver m_timers;
    CFakePlayerFactory m_players;
    CFakeConnectionState m_connection;
    CFakeMessageBox m_boxes{IDNO};
    CFakeFileDialog m_files;
    CLoopbackHttpServer m_server;
    QTemporaryDir m_folder;
    CPageHost m_main;
    QMap<QString, PageFinding> m_pages;
    QStringList m_asked;
    std::optional<WebTaskState> m_chooseState;
    std::unique_ptr<CDownloader> m_page;
};

TEST(DownloaderTexts, SizesAndStatusesReadAsListed)
{
    CDownloaderApp app;
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 Bytes"},       {999, "999 Bytes"}, {1000, "0.98 Kb"},      {1536, "1.50 Kb"},
        {2048, "2 Kb"},       {1022976, "999 Kb"}, {1022977, "0.98 Mb"},  {1048576, "1 Mb"},
        {5LL << 30, "5120 Mb"},
    };
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(FileSizeText(size), QString::fromLatin1(text)) << size;

    struct Case {
        WebTaskState state;
        qint64 size;
        qint64 done;
        const char* text;
    };
    // Sizes past 21 MB keep their percentage (no overflow of the product).
    const Case cases[] = {
        {WebTaskState::Downloading, 0, 0, "Downloading"},     {WebTaskState::Downloading, 400, 100, "25.00 %"},
        {WebTaskState::Waiting, 0, 0, "0.00 % - Wait..."},    {WebTaskState::Waiting, 3, 1, "33.33 % - Wait..."},
        {WebTaskState::Stopped, 0, 0, "Stopped"},             {WebTaskState::Stopped, 100000000, 50000000, "50.00 % - Stopped"},
        {WebTaskState::Done, 100, 100, ""},
    };
    for (const Case& c : cases) {
        const CRefPtr<CWebTask> task = AdoptRef(new CWebTask());
        task->SetState(c.state);
        task->SetFileSize(c.size);
        task->SetDownloadedSize(c.done);
        EXPECT_EQ(TaskStatusText(task.Get()), QString::fromLatin1(c.text)) << int(c.state) << " " << c.size;
    }
}

TEST_F(DownloaderTest, SchedulerStartsTheUpperWaitingTaskAloneAndTheNextAfterItEnds)
{
    const std::string first = MakeBytes(200 * 1024, 1);
    const std::string second = MakeBytes(150 * 1024, 2);
    LoopbackServeOptions held;
    held.pauseAfter = 64 * 1024;
    m_chooseState = WebTaskState::Waiting;
    ASSERT_TRUE(m_page->AddLink(Page("second", second)));
    ASSERT_TRUE(m_page->AddLink(Page("first", first, held)));
    ASSERT_EQ(Column(1), (QStringList{"first", "second"}));
    EXPECT_EQ(Column(0), (QStringList{"1.", "2."}));
    EXPECT_EQ(States(), (QList<WebTaskState>{WebTaskState::Waiting, WebTaskState::Waiting}));

    Tick();
    EXPECT_EQ(States(), (QList<WebTaskState>{WebTaskState::Downloading, WebTaskState::Waiting}));
    Tick();
    Tick();
    EXPECT_EQ(States(), (QList<WebTaskState>{WebTaskState::Downloading, WebTaskState::Waiting}));

    ReleaseUntil([&] { return m_page->TaskAt(0)->State() == WebTaskState::Done; });
    EXPECT_EQ(m_page->CellText(0, 4), QStringLiteral("100 %"));
    EXPECT_EQ(ReadWholeFile(m_page->TaskAt(0)->DstFileName()), first);
    Tick();
    EXPECT_EQ(m_page->TaskAt(1)->State(), WebTaskState::Downloading);
    ASSERT_TRUE(WaitFor([&] { return m_page->TaskAt(1)->State() == WebTaskState::Done; }));
    EXPECT_EQ(ReadWholeFile(m_page->TaskAt(1)->DstFileName()), second);
    EXPECT_EQ(m_page->TaskAt(1)->DstFileName(), m_app.Settings().WebOutputFolder + QStringLiteral("second.flv"));
}

TEST_F(DownloaderTest, AFailedAnswerEndsInAnErrorWithItsCode)
{
    const QString page = Page("clip", "unused");
    m_server.Route("/clip.flv", [](const LoopbackRequest&) {
        LoopbackResponse answer;
        answer.status = 404;
        answer.body = "Error 404: not found";
        answer.Header("Content-Type", "text/plain");
        return answer;
    });
    m_pages[page].size = 0;
    ASSERT_TRUE(m_page->AddLink(page));
    CWebTask* task = m_page->TaskAt(0);
    ASSERT_TRUE(WaitForTheEnd(task));
    EXPECT_EQ(task->State(), WebTaskState::Stopped);
    EXPECT_EQ(m_page->CellText(0, kColumnStatus), QStringLiteral("Error (HTTP 404)"));
    EXPECT_FALSE(QFileInfo::exists(task->DstFileName())) << "the server's message is no video";
}

TEST_F(DownloaderTest, AFullDiskEndsInAnErrorThatSaysWhyAndKeepsTheTask)
{
    const std::string bytes = MakeBytes(20 * 1024);
    const QString page = Page("clip", bytes);
    CRefPtr<CWebTask> task;
    {
        CFakeDiskSpace full(1000);
        ASSERT_TRUE(m_page->AddLink(page));
        task = CRefPtr<CWebTask>(m_page->TaskAt(0));
        ASSERT_TRUE(WaitForTheEnd(task.Get()));
    }
    EXPECT_EQ(task->State(), WebTaskState::Stopped);
    const QString status = QStringLiteral("0.00 % - Error (No space left on device)");
    EXPECT_EQ(m_page->CellText(0, kColumnStatus), status);
    // Longer than its column: the pointer over it reads it whole.
    m_page->show();
    CListViewSel* list = m_page->List();
    const QPoint cell = list->visualRect(m_page->Queue()->index(0, kColumnStatus)).center();
    QHelpEvent help(QEvent::ToolTip, cell, list->viewport()->mapToGlobal(cell));
    QCoreApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), status);
    QToolTip::hideText();

    // With room again the same row downloads its file.
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStartDownloading);
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::sendPostedEvents(m_page.get());
        return task->State() == WebTaskState::Done;
    }));
    EXPECT_EQ(ReadWholeFile(task->DstFileName()), bytes);
}

// An unrelated file under the name a new link takes, and the user answers
// Replace: its bytes are none of the download's, not when the disk is full at
// the start, nor after a restart. Started again, the download asks for the
// whole file and the file comes out as the server holds it.
TEST_F(DownloaderTest, AReplacedFileIsNoPartOfTheDownloadThatReplacesIt)
{
    const std::string bytes = MakeBytes(40 * 1024, 8);
    const QString page = Page("clip", bytes);
    const QString old = m_app.Settings().WebOutputFolder + QStringLiteral("clip.flv");
    const std::string unrelated(20 * 1024, 'u');
    ASSERT_TRUE(WriteWholeFile(old, unrelated));
    m_boxes.Answer(IDYES);
    {
        CFakeDiskSpace full(1000);
        ASSERT_TRUE(m_page->AddLink(page));
        ASSERT_EQ(m_page->TaskAt(0)->DstFileName(), old);
        ASSERT_TRUE(WaitForTheEnd(m_page->TaskAt(0)));
    }
    EXPECT_EQ(m_page->CellText(0, kColumnStatus), QStringLiteral("0.00 % - Error (No space left on device)"));
    EXPECT_TRUE(ReadWholeFile(old) == unrelated) << "nothing was written";

    m_page->Close();
    MakePage();
    ASSERT_EQ(m_page->RowCount(), 1);
    const CRefPtr<CWebTask> task(m_page->TaskAt(0));
    task->SetTransferWait([] {});
    EXPECT_EQ(task->DownloadedSize(), 0);
    EXPECT_EQ(m_page->CellText(0, kColumnStatus), QStringLiteral("0.00 % - Stopped"));
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStartDownloading);
    ASSERT_TRUE(WaitForTheEnd(task.Get()));
    EXPECT_EQ(task->State(), WebTaskState::Done);
    EXPECT_EQ(m_server.Requests().back().RangeStart(), -1);
    EXPECT_TRUE(ReadWholeFile(old) == bytes);
}

// The program killed while a file downloads: the queue file counts the bytes
// the download had a moment before, so the resume takes them on and asks
// only for the rest.
TEST_F(DownloaderTest, AKilledDownloadResumesFromTheBytesTheQueueFileCounts)
{
    const std::string bytes = MakeBytes(300 * 1024, 9);
    LoopbackServeOptions held;
    held.pauseAfter = 200000;
    ASSERT_TRUE(m_page->AddLink(Page("kept", bytes, held)));
    const CRefPtr<CWebTask> task(m_page->TaskAt(0));
    ASSERT_TRUE(WaitFor([&] { return task->DownloadedSize() >= 200000; }));
    for (int beat = 0; beat < 4; ++beat)
        Tick();
    ASSERT_TRUE(m_page->Queue()->WaitForSave());
    const std::string atKill = ReadWholeFile(WebQueuePath());
    m_page->Close();
    m_page.reset();
    m_server.ReleasePauses();
    ASSERT_TRUE(WriteWholeFile(WebQueuePath(), atKill));

    m_server.ServeBytes("/kept.flv", bytes);
    MakePage();
    ASSERT_EQ(m_page->RowCount(), 1);
    CWebTask* restored = m_page->TaskAt(0);
    restored->SetTransferWait([] {});
    EXPECT_EQ(restored->DownloadedSize(), 200000);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStartDownloading);
    ASSERT_TRUE(WaitForTheEnd(restored));
    EXPECT_EQ(restored->State(), WebTaskState::Done);
    // The rest, with the bytes before it asked again to show that the
    // server's file is still the one begun: it names no version.
    EXPECT_EQ(m_server.Requests().back().RangeStart(), 200000 - kResumeOverlapBytes);
    EXPECT_TRUE(ReadWholeFile(restored->DstFileName()) == bytes);
}

TEST_F(DownloaderTest, ACutDownloadSaysWhyAndResumesInTheSameRow)
{
    const std::string bytes = MakeBytes(64 * 1024, 5);
    LoopbackServeOptions cut;
    cut.dropAfter = 16 * 1024;
    const QString page = Page("cut", bytes, cut);
    ASSERT_TRUE(m_page->AddLink(page));
    CRefPtr<CWebTask> task(m_page->TaskAt(0));
    ASSERT_TRUE(WaitForTheEnd(task.Get()));
    EXPECT_EQ(task->State(), WebTaskState::Stopped);
    EXPECT_EQ(m_page->CellText(0, kColumnStatus), QStringLiteral("25.00 % - Error (Transferred a partial file)"));

    // Started again, the row takes the rest of the file from where it broke
    // off, once the bytes it has prove to be the server's: they are all
    // asked again, fewer than the overlap a resume proves.
    m_server.ServeBytes("/cut.flv", bytes);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStartDownloading);
    ASSERT_TRUE(WaitForTheEnd(task.Get()));
    EXPECT_EQ(task->State(), WebTaskState::Done);
    EXPECT_EQ(task->ResumeOffset(), qint64(cut.dropAfter));
    EXPECT_EQ(m_server.Requests().back().RangeStart(), -1);
    EXPECT_EQ(ReadWholeFile(task->DstFileName()), bytes);
    EXPECT_EQ(m_page->CellText(0, kColumnStatus), QStringLiteral("100 %"));
}

TEST_F(DownloaderTest, AFileServedWithoutItsLengthShowsItsSizeOnceWhole)
{
    LoopbackServeOptions noLength;
    noLength.sendContentLength = false;
    noLength.pauseAfter = 1024;
    const std::string bytes = MakeBytes(3 * 1024, 4);
    const QString page = Page("unsized", bytes, noLength);
    m_pages[page].size = 0;
    ASSERT_TRUE(m_page->AddLink(page));
    CWebTask* task = m_page->TaskAt(0);
    // While it comes, the row says it downloads, not that it stands at 0 %.
    CProgressWatch progress(m_page->Queue());
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::sendPostedEvents(m_page->Queue());
        return progress.m_values.contains(0);
    }));
    EXPECT_EQ(m_page->CellText(0, kColumnStatus), QStringLiteral("Downloading"));
    ReleaseUntil([&] {
        QCoreApplication::sendPostedEvents(m_page.get());
        return !task->HasWorker() && task->State() == WebTaskState::Done;
    });
    EXPECT_EQ(task->FileSize(), static_cast<qint64>(bytes.size()));
    EXPECT_EQ(m_page->CellText(0, kColumnFileSize), QStringLiteral("3 Kb"));
}

TEST_F(DownloaderTest, WaitingTasksAroundADownloadingOneStayWaiting)
{
    m_page->AddTask(MakeTask(QStringLiteral("a"), WebTaskState::Waiting));
    m_page->AddTask(MakeTask(QStringLiteral("b"), WebTaskState::Downloading));
    m_page->AddTask(MakeTask(QStringLiteral("c"), WebTaskState::Waiting));
    Tick();
    Tick();
    EXPECT_EQ(States(), (QList<WebTaskState>{WebTaskState::Waiting, WebTaskState::Downloading, WebTaskState::Waiting}));
}

TEST_F(DownloaderTest, DeletingADownloadStopsItAndAsksOnceForASharedFile)
{
    LoopbackServeOptions held;
    held.pauseAfter = 32 * 1024;
    ASSERT_TRUE(m_page->AddLink(Page("clip", MakeBytes(100 * 1024), held)));
    const CRefPtr<CWebTask> task(m_page->TaskAt(0));
    ASSERT_EQ(task->State(), WebTaskState::Downloading);
    ASSERT_TRUE(WaitFor([&] { return task->DownloadedSize() > 0; }));
    const QString file = task->DstFileName();

    // A second row naming the same file: deleting both asks once, deleting one asks nothing.
    const CRefPtr<CWebTask> twin = MakeTask(QStringLiteral("twin"), WebTaskState::Stopped);
    twin->SetDstFileName(file);
    m_page->AddTask(twin);
    m_page->SelectRows({1});
    m_page->OnCommand(kCmdDeleteTask);
    EXPECT_TRUE(m_boxes.m_shown.isEmpty());
    EXPECT_EQ(m_page->RowCount(), 1);

    m_boxes.Answer(IDYES);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdDeleteTask);
    m_server.ReleasePauses();
    EXPECT_EQ(m_page->RowCount(), 0);
    EXPECT_FALSE(task->IsBusy());
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Delete file from hard drive?\n") + file);
    EXPECT_EQ(m_boxes.m_shown[0].flags, 0x306u);
    EXPECT_FALSE(QFile::exists(file));
}

// A row deleted with its file just as its download starts: the worker,
// held by the server until after the file went, must not bring it back.
TEST_F(DownloaderTest, ADeletedFileStaysDeletedWhateverItsStoppedWorkerStillReceives)
{
    const std::string bytes = MakeFlv(64 * 1024, 10, 320, 240);
    LoopbackServeOptions held;
    held.pauseAfter = 3; // too few to tell a fresh stream from the rest: the worker waits for more
    m_server.ServeBytes("/clip.flv", bytes, held);
    const QString file = m_folder.filePath(QStringLiteral("out/clip.flv"));
    ASSERT_TRUE(WriteWholeFile(file, bytes.substr(0, 8000)));
    const CRefPtr<CWebTask> task = MakeTask(QStringLiteral("clip"), WebTaskState::Stopped, 1, qint64(bytes.size()));
    task->SetFileURL(m_server.QUrlText("/clip.flv"));
    task->SetDstFileName(file);
    task->SetStreamType(0);
    task->SetDownloadedSize(8000);
    task->SetTransferWait([] {});
    m_page->AddTask(task);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStartDownloading);
    ASSERT_EQ(task->State(), WebTaskState::Downloading);
    // The first bytes are sent and the worker waits for more.
    ASSERT_TRUE(WaitFor([&] { return m_server.PausedAnswers() == 1; }));

    m_boxes.Answer(IDYES);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdDeleteTask);
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_FALSE(QFile::exists(file));
    m_server.ReleasePauses();
    ASSERT_TRUE(JoinRetiredWorkerThreads(20000));
    EXPECT_FALSE(QFile::exists(file));
}

// A download stopped right after its last byte: started again it finds the
// file whole (the server refuses a range past its end) and ends downloaded.
// Asked to redownload, from either command, it fetches the file anew.
TEST_F(DownloaderTest, AWholeStoppedFileEndsDownloadedAndARedownloadStartsOver)
{
    const std::string bytes = MakeBytes(40 * 1024, 4);
    m_server.ServeBytes("/whole.flv", bytes);
    const QString file = m_folder.filePath(QStringLiteral("out/whole.flv"));
    ASSERT_TRUE(WriteWholeFile(file, bytes));
    const CRefPtr<CWebTask> task = MakeTask(QStringLiteral("whole"), WebTaskState::Stopped, 1, qint64(bytes.size()));
    task->SetFileURL(m_server.QUrlText("/whole.flv"));
    task->SetDstFileName(file);
    task->SetStreamType(2);
    task->SetDownloadedSize(qint64(bytes.size()));
    task->SetDestinationStamp(StampOf(file)); // the file as its own transfer left it
    task->SetTransferWait([] {});
    m_page->AddTask(task);
    const auto startAndFinish = [&] {
        m_page->SelectRows({0});
        m_page->OnCommand(kCmdStartDownloading);
        ASSERT_TRUE(WaitFor([&] {
            QCoreApplication::sendPostedEvents();
            return task->State() == WebTaskState::Done;
        }));
    };

    startAndFinish();
    EXPECT_EQ(m_page->CellText(0, kColumnStatus), QStringLiteral("100 %"));
    ASSERT_EQ(m_server.RequestCount("/whole.flv"), 1);
    // The server names no version of its file: what the disk holds is asked
    // again (all of it, shorter than the overlap a resume proves) and found
    // to be the server's file whole.
    EXPECT_EQ(m_server.Requests().back().RangeStart(), -1);
    EXPECT_EQ(task->HttpErrorStatus(), 0);
    EXPECT_EQ(task->DownloadedSize(), qint64(bytes.size()));
    EXPECT_TRUE(ReadWholeFile(file) == bytes);

    m_boxes.Answer(IDYES);
    startAndFinish();
    ASSERT_EQ(m_server.RequestCount("/whole.flv"), 2);
    EXPECT_EQ(m_server.Requests().back().RangeStart(), -1) << "Start's redownload starts over";

    m_boxes.Answer(IDYES);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStopWaitDownloading);
    ASSERT_EQ(task->State(), WebTaskState::Stopped);
    startAndFinish();
    ASSERT_EQ(m_server.RequestCount("/whole.flv"), 3);
    EXPECT_EQ(m_server.Requests().back().RangeStart(), -1) << "Stop/Wait's redownload starts over";
    EXPECT_TRUE(ReadWholeFile(file) == bytes);
}

// The program killed halfway through a download, and the server's file
// changed before the next start: the resume asks for the rest of the version
// on the disk only, and the file comes out whole as the server holds it now,
// not the old head joined to the new tail.
TEST_F(DownloaderTest, ADownloadKilledMidwayResumesOnlyTheVersionItBegan)
{
    const std::string before = MakeBytes(300 * 1024, 5);
    const std::string after = MakeBytes(300 * 1024, 6);
    LoopbackServeOptions first;
    first.etag = "\"a1\"";
    first.pauseAfter = 100000;
    m_server.ServeBytes("/clip.mp4", before, first);
    const CRefPtr<CWebTask> task = MakeTask(QStringLiteral("clip"), WebTaskState::Stopped, 1, qint64(before.size()));
    task->SetFileURL(m_server.QUrlText("/clip.mp4"));
    task->SetDstFileName(m_folder.filePath(QStringLiteral("out/clip.mp4")));
    task->SetStreamType(2);
    task->SetTransferWait([] {});
    m_page->AddTask(task);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStartDownloading);
    ASSERT_TRUE(WaitFor([&] { return task->DownloadedSize() >= 100000; }));
    QCoreApplication::sendPostedEvents();
    // The page's beat goes on while the file comes, and the queue file with it.
    for (int beat = 0; beat < 4; ++beat)
        Tick();
    ASSERT_TRUE(m_page->Queue()->WaitForSave());
    // Killed here: the queue file is what the next run finds.
    QFile saved(WebQueuePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray atKill = saved.readAll();
    saved.close();
    m_page->Close();
    m_page.reset();
    m_server.ReleasePauses();
    ASSERT_TRUE(WriteWholeFile(WebQueuePath(), atKill.toStdString()));

    LoopbackServeOptions changed;
    changed.etag = "\"b2\"";
    m_server.ServeBytes("/clip.mp4", after, changed);
    MakePage();
    ASSERT_EQ(m_page->RowCount(), 1);
    CWebTask* restored = m_page->TaskAt(0);
    restored->SetTransferWait([] {});
    EXPECT_EQ(restored->DownloadedSize(), 100000);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStartDownloading);
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::sendPostedEvents();
        return restored->State() != WebTaskState::Downloading;
    }));
    EXPECT_EQ(restored->State(), WebTaskState::Done);
    const auto requests = m_server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].RangeStart(), 100000);
    EXPECT_EQ(requests[1].Header("if-range"), "\"a1\"");
    EXPECT_TRUE(ReadWholeFile(restored->DstFileName()) == after);
}

TEST_F(DownloaderTest, TheQueueLivesBesideTheProgramsDataAndAnEarlierOneMovesThere)
{
    const QString own = Folders().Get(StandardFolder::LocalData, true);
    ASSERT_FALSE(own.isEmpty());
    const QString path = WebQueuePath();
    EXPECT_EQ(path, QDir::cleanPath(own + QStringLiteral("/../Kestrune/weblinks.xml")));

    m_page->AddTask(MakeTask(QStringLiteral("kept"), WebTaskState::Stopped));
    m_page->Close();
    m_page.reset();
    // Where an earlier version kept it.
    const QString earlier = own + QStringLiteral("weblinks.xml");
    ASSERT_TRUE(QFile::rename(path, earlier));

    MakePage();
    ASSERT_EQ(m_page->RowCount(), 1);
    EXPECT_EQ(m_page->TaskAt(0)->Title(), QStringLiteral("kept"));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(earlier));

    // The move is made once, as the queue opens: a save later in the run
    // neither looks for an earlier file again nor takes one over.
    ASSERT_TRUE(WriteWholeFile(earlier, "<WebTasks><Count>0</Count></WebTasks>"));
    ASSERT_TRUE(QFile::remove(path));
    m_page->SaveQueue();
    ASSERT_TRUE(m_page->Queue()->WaitForSave());
    EXPECT_EQ(ReadWholeFile(earlier), "<WebTasks><Count>0</Count></WebTasks>");
    EXPECT_NE(ReadWholeFile(path).find("kept"), std::string::npos);
    QFile::remove(earlier);
}

// A downloaded file the user asked to download again is fetched anew at the
// next start, in this run or after a restart.
TEST_F(DownloaderTest, ARedownloadAskedForSurvivesARestart)
{
    const std::string bytes = MakeBytes(40 * 1024, 7);
    m_server.ServeBytes("/again.flv", bytes);
    const QString file = m_folder.filePath(QStringLiteral("out/again.flv"));
    ASSERT_TRUE(WriteWholeFile(file, bytes));
    const CRefPtr<CWebTask> task = MakeTask(QStringLiteral("again"), WebTaskState::Done, 1, qint64(bytes.size()));
    task->SetFileURL(m_server.QUrlText("/again.flv"));
    task->SetDstFileName(file);
    task->SetStreamType(2);
    task->SetDownloadedSize(qint64(bytes.size()));
    m_page->AddTask(task);
    m_boxes.Answer(IDYES);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStopWaitDownloading);
    ASSERT_EQ(task->State(), WebTaskState::Stopped);
    m_page->Close();
    m_page.reset();

    MakePage();
    ASSERT_EQ(m_page->RowCount(), 1);
    CWebTask* restored = m_page->TaskAt(0);
    restored->SetTransferWait([] {});
    EXPECT_EQ(m_page->CellText(0, kColumnStatus), QStringLiteral("0.00 % - Stopped"));
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStartDownloading);
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::sendPostedEvents();
        return restored->State() == WebTaskState::Done;
    }));
    ASSERT_EQ(m_server.RequestCount("/again.flv"), 1);
    EXPECT_EQ(m_server.Requests().back().RangeStart(), -1);
    EXPECT_TRUE(ReadWholeFile(file) == bytes);

    // Started once, it is an ordinary download again.
    m_page->Close();
    m_page.reset();
    MakePage();
    EXPECT_EQ(m_page->TaskAt(0)->State(), WebTaskState::Done);
    EXPECT_FALSE(m_page->TaskAt(0)->StartsOver());
}

// The file of a row deleted from the disk while the preview shows it: the
// information is not that of the deleted file, and the file is let go.
TEST_F(DownloaderTest, InformationOnADeletedFileSaysItIsGone)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.flv"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const QString file = m_folder.filePath(QStringLiteral("out/gone.flv"));
    ASSERT_TRUE(QFile::copy(clip, file));
    const CRefPtr<CWebTask> task = MakeTask(QStringLiteral("gone"), WebTaskState::Done, 1, QFileInfo(file).size());
    task->SetDstFileName(file);
    task->SetDownloadedSize(QFileInfo(file).size());
    m_page->AddTask(task);
    m_page->SelectRows({0});
    QCoreApplication::sendPostedEvents(m_page.get());
    ASSERT_TRUE(task->MediaItem()->IsOpened()) << "the preview shows the file";
    ASSERT_TRUE(QFile::remove(file));

    // A dialog that opens anyway is closed again, so that the test goes on.
    bool dialogShown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialogShown = true;
            modal->close();
        }
    });
    closer.start(20);
    const qsizetype boxes = m_boxes.m_shown.size();
    m_page->OnCommand(kCmdInformation);
    EXPECT_FALSE(dialogShown);
    ASSERT_EQ(m_boxes.m_shown.size(), boxes + 1);
    EXPECT_TRUE(m_boxes.m_shown.back().content.contains(file)) << m_boxes.m_shown.back().content.toStdString();
    EXPECT_FALSE(task->MediaItem()->IsOpened());
}

// A row deleted while its file's information or sound export is open (as a
// way around the window's modality would delete it): the window goes on with
// the file it shows, and the row is gone once it closes.
TEST_F(DownloaderTest, ARowDeletedUnderItsFilesWindowKeepsTheFileUntilItCloses)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.flv"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const QString file = m_folder.filePath(QStringLiteral("out/shown.flv"));
    ASSERT_TRUE(QFile::copy(clip, file));
    const auto deleteTheRow = [&] {
        m_page->SelectRows({0});
        m_boxes.Answer(IDNO); // the file stays on the disk
        m_page->DeleteTasks();
    };
    for (const int command : {kCmdExportAudio, kCmdInformation}) {
        SCOPED_TRACE(command);
        {
            const CRefPtr<CWebTask> task =
                MakeTask(QStringLiteral("shown"), WebTaskState::Done, 1, QFileInfo(file).size());
            task->SetDstFileName(file);
            task->SetDownloadedSize(QFileInfo(file).size());
            m_page->AddTask(task);
        }
        m_page->SelectRows({0});
        QCoreApplication::sendPostedEvents(m_page.get());
        QString seen;
        m_main.m_onExport = [&](CMediaItem* item) {
            deleteTheRow();
            seen = item->SourcePath();
        };
        bool shown = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* info = qobject_cast<CFileInfo*>(QApplication::activeModalWidget()); info && !shown) {
                shown = true;
                deleteTheRow();
                seen = info->Item() ? info->Item()->SourcePath() : QString();
                info->close();
            }
        });
        closer.start(20);
        m_page->OnCommand(command);
        closer.stop();
        m_main.m_onExport = nullptr;
        EXPECT_EQ(seen, file);
        EXPECT_EQ(m_page->RowCount(), 0);
    }
}

TEST_F(DownloaderTest, ADuplicateLinkIsSkippedOrReplaced)
{
    const QString page = Page("clip", MakeBytes(10 * 1024));
    m_chooseState = WebTaskState::Stopped;
    ASSERT_TRUE(m_page->AddLink(page));
    CWebTask* old = m_page->TaskAt(0);

    // No keeps the old row and still counts as done, so the ribbon box empties.
    m_boxes.Answer(IDNO);
    EXPECT_TRUE(m_page->AddLink(page));
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Link already exist. Redownload it?"));
    EXPECT_EQ(m_boxes.m_shown[0].flags, 0x10Eu);
    EXPECT_EQ(m_page->RowCount(), 1);
    EXPECT_EQ(m_page->TaskAt(0), old);

    // Cancel ends the call and adds nothing.
    m_boxes.Answer(IDCANCEL);
    EXPECT_FALSE(m_page->AddLink(page));
    EXPECT_EQ(m_page->TaskAt(0), old);

    // Yes replaces it.
    m_boxes.Answer(IDYES);
    EXPECT_TRUE(m_page->AddLink(page));
    EXPECT_EQ(m_page->RowCount(), 1);
    EXPECT_NE(m_page->TaskAt(0), old);
}

// Yes to the duplicate removes the old row before the file's question: its
// download has stopped while that is asked, and a Cancel there leaves it gone,
// in the queue file as in the list.
TEST_F(DownloaderTest, ADuplicateAnsweredYesGoesBeforeItsFileIsAskedAbout)
{
    const QString page = Page("clip", MakeBytes(10 * 1024));
    m_chooseState = WebTaskState::Waiting;
    ASSERT_TRUE(m_page->AddLink(page));
    const CRefPtr<CWebTask> old(m_page->TaskAt(0));
    ASSERT_TRUE(WriteWholeFile(old->DstFileName(), "partial"));

    int rowsAtFileQuestion = -1;
    bool oldHeldAtFileQuestion = true;
    m_boxes.m_responder = [&](const MessageBoxRequest& box) {
        if (!box.content.startsWith(QStringLiteral("This file has already existed")))
            return MessageBoxAnswer{IDYES};
        rowsAtFileQuestion = m_page->RowCount();
        Tick(); // the scheduler's beat goes on while the question is open
        oldHeldAtFileQuestion = old->HasWorker();
        return MessageBoxAnswer{IDCANCEL};
    };
    EXPECT_FALSE(m_page->AddLink(page));
    EXPECT_EQ(rowsAtFileQuestion, 0);
    EXPECT_FALSE(oldHeldAtFileQuestion);
    EXPECT_FALSE(old->HasWorker());
    EXPECT_EQ(m_page->RowCount(), 0);
    EXPECT_EQ(ReadWholeFile(old->DstFileName()), "partial");
    ASSERT_TRUE(m_page->Queue()->WaitForSave());
    EXPECT_TRUE(LoadWebQueue(WebQueuePath(), nullptr).tasks.empty());
}

TEST_F(DownloaderTest, ThePageWrittenAnotherWayIsTheSameLink)
{
    // Sites sign each file address anew, so only the page can tell the link again.
    m_chooseState = WebTaskState::Stopped;
    m_boxes.m_defaultButton = IDCANCEL; // a question this test does not expect ends the call
    const QString page = m_server.QUrlText("/watch?v=abc");
    m_pages[page] = {QStringLiteral("clip"), m_server.QUrlText("/a.flv?sig=1"), 0, Ending::Ok, {}};
    ASSERT_TRUE(m_page->AddLink(page));
    const QString written[] = {page + QStringLiteral("#t=30"), QStringLiteral("  ") + page + QStringLiteral(" \n")};
    int signature = 2;
    for (const QString& again : written) {
        SCOPED_TRACE(again.toStdString());
        m_pages[again.trimmed()] = {QStringLiteral("clip"),
                                    m_server.QUrlText("/a.flv?sig=" + std::to_string(signature++)), 0, Ending::Ok, {}};
        m_boxes.m_shown.clear();
        m_boxes.Answer(IDNO);
        EXPECT_TRUE(m_page->AddLink(again));
        ASSERT_EQ(m_boxes.m_shown.size(), 1);
        EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Link already exist. Redownload it?"));
        EXPECT_EQ(m_page->RowCount(), 1);
        EXPECT_EQ(m_asked.last(), again.trimmed()) << "the page is asked for as written, without the spaces";
    }
    // A query that differs is another page.
    const QString other = m_server.QUrlText("/watch?v=xyz");
    m_pages[other] = {QStringLiteral("other"), m_server.QUrlText("/b.flv"), 0, Ending::Ok, {}};
    EXPECT_TRUE(m_page->AddLink(other));
    EXPECT_EQ(m_page->RowCount(), 2);
    // So is the same path on another port of the host: another server.
    m_boxes.m_shown.clear();
    const QString otherPort = QStringLiteral("http://127.0.0.1:%1/watch?v=abc").arg(m_server.Port() + 1);
    m_pages[otherPort] = {QStringLiteral("elsewhere"), m_server.QUrlText("/c.flv"), 0, Ending::Ok, {}};
    EXPECT_TRUE(m_page->AddLink(otherPort));
    EXPECT_TRUE(m_boxes.m_shown.isEmpty()) << m_boxes.m_shown.value(0).content.toStdString();
    EXPECT_EQ(m_page->RowCount(), 3);
}

TEST_F(DownloaderTest, AnExistingDestinationIsKeptRenamedOrEndsTheCall)
{
    m_chooseState = WebTaskState::Stopped;
    const QString page = m_server.QUrlText("/watch/v");
    m_pages[page] = {QStringLiteral("Movie"), m_server.QUrlText("/v.mp4"), 2, Ending::Ok, {}};
    const QString existing = m_app.Settings().WebOutputFolder + QStringLiteral("Movie.mp4");
    ASSERT_TRUE(WriteWholeFile(existing, "old"));

    m_boxes.Answer(IDCANCEL);
    EXPECT_FALSE(m_page->AddLink(page));
    EXPECT_EQ(m_page->RowCount(), 0);
    // The question names the file it would replace.
    EXPECT_EQ(m_boxes.m_shown.last().content, QStringLiteral("This file has already existed. Replace it?\n") + existing);

    m_boxes.Answer(IDYES);
    EXPECT_TRUE(m_page->AddLink(page));
    EXPECT_EQ(m_page->TaskAt(0)->DstFileName(), existing);

    // Yes to download the link again, then Cancel at the file: the call ends,
    // and the old row went with the Yes.
    m_boxes.Answer(IDYES);
    m_boxes.Answer(IDCANCEL);
    EXPECT_FALSE(m_page->AddLink(page));
    EXPECT_EQ(m_page->RowCount(), 0);

    // No: a save dialog; cancelling it asks again, then a chosen name is used.
    const QString chosen = m_folder.filePath(QStringLiteral("other.mp4"));
    m_boxes.Answer(IDNO);
    m_boxes.Answer(IDNO);
    m_files.Choose({});
    m_files.Choose({chosen});
    EXPECT_TRUE(m_page->AddLink(page));
    ASSERT_EQ(m_files.m_shown.size(), 2);
    EXPECT_FALSE(m_files.m_shown[0].open);
    EXPECT_EQ(m_files.m_shown[0].fileName, existing);
    EXPECT_EQ(m_page->TaskAt(0)->DstFileName(), chosen);
    EXPECT_EQ(ReadWholeFile(existing), "old");
}

TEST_F(DownloaderTest, TheDialogForAnotherNameOffersTheStreamsKind)
{
    struct Case {
        int streamType;
        const char* name;
        const char* extension;
        QStringList filters;
    };
    const Case cases[] = {
        {0, "Clip.flv", "flv", {"FLV Video (*.flv *.FLV)", "All Files (*)"}},
        {1, "Clip.wmv", "wmv", {"Windows Media Video (*.wmv *.WMV)", "All Files (*)"}},
        {2, "Clip.mp4", "", {"All Files (*)"}},
    };
    m_chooseState = WebTaskState::Stopped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamType);
        const QString page = m_server.QUrlText("/watch/" + std::to_string(c.streamType));
        m_pages[page] = {QStringLiteral("Clip"), page + QStringLiteral("/file"), c.streamType, Ending::Ok, {}};
        const QString existing = m_app.Settings().WebOutputFolder + QString::fromLatin1(c.name);
        ASSERT_TRUE(WriteWholeFile(existing, "old"));
        m_files.m_shown.clear();
        m_boxes.Answer(IDNO);
        const QString chosen = m_folder.filePath(QStringLiteral("chosen-") + QString::fromLatin1(c.name));
        m_files.Choose({chosen});
        ASSERT_TRUE(m_page->AddLink(page));
        ASSERT_EQ(m_files.m_shown.size(), 1);
        const FileDialogRequest& shown = m_files.m_shown[0];
        EXPECT_FALSE(shown.open);
        EXPECT_EQ(shown.fileName, existing);
        EXPECT_EQ(shown.defaultExtension, QString::fromLatin1(c.extension));
        EXPECT_EQ(shown.nameFilters, c.filters);
        EXPECT_EQ(shown.flags, 0x802u) << "asks before overwriting, in a folder that exists";
        EXPECT_EQ(m_page->TaskAt(0)->DstFileName(), chosen);
        EXPECT_EQ(ReadWholeFile(existing), "old");
    }
}

// The download folder removed while a row still holds a name in it: the
// dialog for another name opens where the folder stood.
TEST_F(DownloaderTest, TheNameDialogOfARemovedFolderOpensWhereItStood)
{
    m_chooseState = WebTaskState::Stopped;
    m_app.Settings().WebOutputFolder = m_folder.filePath(QStringLiteral("gone/deeper/"));
    QStringList pages;
    for (const char* n : {"1", "2"}) {
        const QString page = m_server.QUrlText(std::string("/watch/movie") + n);
        m_pages[page] = {QStringLiteral("movie"), page + QStringLiteral(".flv"), 0, Ending::Ok, {}, 1000};
        pages << page;
    }
    ASSERT_TRUE(m_page->AddLink(pages[0]));
    ASSERT_FALSE(QFileInfo::exists(m_folder.filePath(QStringLiteral("gone"))));

    m_boxes.Answer(IDNO);
    const QString chosen = m_folder.filePath(QStringLiteral("mine.flv"));
    m_files.Choose({chosen});
    ASSERT_TRUE(m_page->AddLink(pages[1]));
    ASSERT_EQ(m_files.m_shown.size(), 1);
    EXPECT_EQ(m_files.m_shown[0].folder, m_folder.path());
    EXPECT_EQ(m_files.m_shown[0].fileName, m_folder.filePath(QStringLiteral("gone/deeper/movie.flv")));
    EXPECT_EQ(m_page->TaskAt(0)->DstFileName(), chosen);
}

// "Browse..." after the download folder was removed starts where it stood;
// the folder chosen becomes the download folder, a cancel keeps the old one.
TEST_F(DownloaderTest, BrowsingFromARemovedFolderStartsWhereItStood)
{
    const QString gone = m_folder.filePath(QStringLiteral("gone/deeper/"));
    m_app.Settings().WebOutputFolder = gone;
    QStringList starts;
    QString answer = m_folder.filePath(QStringLiteral("chosen"));
    SetFolderChooser([&](QWidget*, const QString&, const QString& start) {
        starts << start;
        return answer;
    });
    auto restore = qScopeGuard([] { SetFolderChooser({}); });
    m_page->BrowseOutputFolder();
    EXPECT_EQ(m_app.Settings().WebOutputFolder, m_folder.filePath(QStringLiteral("chosen/")));
    ASSERT_TRUE(QDir().mkpath(m_folder.filePath(QStringLiteral("chosen"))));
    answer.clear();
    m_page->BrowseOutputFolder();
    EXPECT_EQ(m_app.Settings().WebOutputFolder, m_folder.filePath(QStringLiteral("chosen/")));
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(starts[0], m_folder.path());
    EXPECT_EQ(starts[1], m_folder.filePath(QStringLiteral("chosen/"))) << "a folder that is there starts in itself";
}

TEST_F(DownloaderTest, TwoRowsNeverDownloadIntoOneFile)
{
    m_chooseState = WebTaskState::Stopped;
    const QString out = m_app.Settings().WebOutputFolder;
    // Two pages whose videos have one title: the second's file is the first's name.
    const auto twins = [this](const QString& title) {
        QStringList pages;
        for (const char* n : {"1", "2"}) {
            const QString page = m_server.QUrlText("/watch/" + title.toStdString() + n);
            m_pages[page] = {title, page + QStringLiteral(".flv"), 0, Ending::Ok, {}, 1000};
            pages << page;
        }
        return pages;
    };

    // The first stopped part way, its part on the disk; Replace answered Yes.
    const QStringList clips = twins(QStringLiteral("clip"));
    ASSERT_TRUE(m_page->AddLink(clips[0]));
    const CRefPtr<CWebTask> older(m_page->TaskAt(0));
    ASSERT_TRUE(WriteWholeFile(out + QStringLiteral("clip.flv"), std::string(400, 'x')));
    older->SetDownloadedSize(400);
    m_boxes.Answer(IDYES);
    ASSERT_TRUE(m_page->AddLink(clips[1]));
    EXPECT_EQ(m_page->TaskAt(0)->DstFileName(), out + QStringLiteral("clip.flv"));
    // The older row starts over in a file of its own.
    EXPECT_EQ(older->DstFileName(), out + QStringLiteral("clip (2).flv"));
    EXPECT_EQ(older->DownloadedSize(), 0);
    EXPECT_EQ(m_page->CellText(1, 4), QStringLiteral("0.00 % - Stopped"));

    // A name a waiting row holds is taken before its file is on the disk.
    const QStringList movies = twins(QStringLiteral("movie"));
    ASSERT_TRUE(m_page->AddLink(movies[0]));
    const CRefPtr<CWebTask> waiting(m_page->TaskAt(0));
    ASSERT_FALSE(QFile::exists(waiting->DstFileName()));
    m_boxes.Answer(IDNO);
    m_files.Choose({out + QStringLiteral("mine.flv")});
    ASSERT_TRUE(m_page->AddLink(movies[1]));
    EXPECT_EQ(m_boxes.m_shown.last().content,
              QStringLiteral("This file has already existed. Replace it?\n") + out + QStringLiteral("movie.flv"));
    EXPECT_EQ(m_page->TaskAt(0)->DstFileName(), out + QStringLiteral("mine.flv"));
    EXPECT_EQ(waiting->DstFileName(), out + QStringLiteral("movie.flv"));

    // After a restart the older clip shows its own progress, not the other's;
    // nor does the new one count the older's part it replaces.
    m_page->Close();
    MakePage();
    ASSERT_EQ(m_page->RowCount(), 4);
    EXPECT_EQ(m_page->TaskAt(3)->DstFileName(), out + QStringLiteral("clip (2).flv"));
    EXPECT_EQ(m_page->TaskAt(3)->DownloadedSize(), 0);
    EXPECT_EQ(m_page->TaskAt(2)->DstFileName(), out + QStringLiteral("clip.flv"));
    EXPECT_EQ(m_page->TaskAt(2)->DownloadedSize(), 0);
}

// Two tasks that name one file, whether the queue file holds one task twice
// or two rows came to share a name: the later one downloads into a free name
// of its own, from the load on or from its start, and each file comes out as
// its server holds it.
TEST_F(DownloaderTest, TwoTasksOfOneFileEachDownloadIntoAFileOfTheirOwn)
{
    const QString out = m_app.Settings().WebOutputFolder;
    const std::string bytes[] = {MakeBytes(40 * 1024, 10), MakeBytes(30 * 1024, 11), MakeBytes(20 * 1024, 12)};
    QList<CRefPtr<CWebTask>> tasks;
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/twin" + std::to_string(i) + ".mp4";
        m_server.ServeBytes(path, bytes[i]);
        tasks << MakeTask(QStringLiteral("twin"), WebTaskState::Stopped, 1, qint64(bytes[i].size()));
        tasks[i]->SetFileURL(m_server.QUrlText(path));
        tasks[i]->SetDstFileName(out + QStringLiteral("twin.mp4"));
        tasks[i]->SetStreamType(2);
    }
    // Stored twice, and half downloaded by the one or the other.
    ASSERT_TRUE(WriteWholeFile(out + QStringLiteral("twin.mp4"), bytes[0].substr(0, 10000)));
    tasks[0]->SetDownloadedSize(10000);
    tasks[1]->SetDownloadedSize(10000);
    m_page->Close();
    m_page.reset();
    ASSERT_TRUE(SaveWebQueue(WebQueuePath(), {tasks[0].Get(), tasks[1].Get()}));
    MakePage();
    ASSERT_EQ(m_page->RowCount(), 2);
    EXPECT_EQ(m_page->TaskAt(0)->DstFileName(), out + QStringLiteral("twin.mp4"));
    EXPECT_EQ(m_page->TaskAt(0)->DownloadedSize(), 10000);
    EXPECT_EQ(m_page->TaskAt(1)->DstFileName(), out + QStringLiteral("twin (2).mp4"));
    EXPECT_EQ(m_page->TaskAt(1)->DownloadedSize(), 0);
    EXPECT_EQ(m_page->CellText(1, kColumnStatus), QStringLiteral("0.00 % - Stopped"));

    // A third row on the first one's name, added as it stands.
    m_page->AddTask(tasks[2]);
    for (int row = 0; row < 3; ++row)
        m_page->TaskAt(row)->SetTransferWait([] {});
    m_page->SelectRows({0, 1, 2});
    m_page->OnCommand(kCmdStartDownloading);
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(WaitForTheEnd(m_page->TaskAt(row))) << row;
    const QStringList names = {QStringLiteral("twin.mp4"), QStringLiteral("twin (2).mp4"), QStringLiteral("twin (3).mp4")};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(m_page->TaskAt(row)->State(), WebTaskState::Done);
        EXPECT_EQ(m_page->TaskAt(row)->DstFileName(), out + names[row]);
        EXPECT_TRUE(ReadWholeFile(m_page->TaskAt(row)->DstFileName()) == bytes[row]);
    }
}

// A row shown in the preview that gives its file up to a new row: the
// preview lets go of that file, which the new row rewrites, and shows the
// row's own file, not there yet.
TEST_F(DownloaderTest, ARowThatGivesItsFileUpIsNoLongerShownWithIt)
{
    m_chooseState = WebTaskState::Stopped;
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.flv"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    QStringList pages;
    for (const char* n : {"1", "2"}) {
        const QString page = m_server.QUrlText(std::string("/watch/clip") + n);
        m_pages[page] = {QStringLiteral("clip"), page + QStringLiteral(".flv"), 0, Ending::Ok, {}, QFileInfo(clip).size()};
        pages << page;
    }
    ASSERT_TRUE(m_page->AddLink(pages[0]));
    const CRefPtr<CWebTask> older(m_page->TaskAt(0));
    ASSERT_TRUE(QFile::copy(clip, older->DstFileName()));
    older->SetDownloadedSize(QFileInfo(clip).size());
    m_page->SelectRows({0});
    QCoreApplication::sendPostedEvents(m_page.get());
    ASSERT_TRUE(older->MediaItem()->IsOpened()) << "the preview shows the file";
    ASSERT_EQ(m_page->OpenedSize(), QFileInfo(clip).size());

    m_boxes.Answer(IDYES);
    ASSERT_TRUE(m_page->AddLink(pages[1]));
    QCoreApplication::sendPostedEvents(m_page.get());
    ASSERT_EQ(m_page->TaskAt(1), older.Get());
    EXPECT_NE(older->DstFileName(), m_page->TaskAt(0)->DstFileName());
    EXPECT_EQ(m_page->GetPreviewTask(), older);
    EXPECT_FALSE(older->MediaItem()->IsOpened());
    EXPECT_EQ(m_page->OpenedSize(), 1);
    EXPECT_EQ(m_page->TimeText()->text(), QStringLiteral("00:00/00:00"));
}

TEST_F(DownloaderTest, FurtherLinksRunUntilADialogIsCancelled)
{
    m_chooseState = WebTaskState::Stopped;
    const QString first = m_server.QUrlText("/p1");
    const QString second = m_server.QUrlText("/p2");
    m_pages[first] = {QStringLiteral("one"), m_server.QUrlText("/1.flv"), 0, Ending::Ok,
                      {second, m_server.QUrlText("/p3")}};
    m_pages[second] = {QString(), QString(), 0, Ending::Cancelled, {}};
    EXPECT_TRUE(m_page->AddLink(first));
    EXPECT_EQ(m_asked, (QStringList{first, second}));
    EXPECT_EQ(m_page->RowCount(), 1);

    // A page with nothing found says so and the next is tried; a bad address stays in the box.
    m_asked.clear();
    const QString failed = m_server.QUrlText("/none");
    m_pages[failed] = {QString(), QString(), 0, Ending::Failed, {}};
    EXPECT_FALSE(m_page->AddLink(failed));
    EXPECT_EQ(m_boxes.m_shown.last().content, QStringLiteral("Service not detected!"));
    EXPECT_FALSE(m_page->AddLink(QStringLiteral("not a link")));
    EXPECT_EQ(m_boxes.m_shown.last().content, QStringLiteral("Invalid link."));

    m_connection.m_connected = false;
    m_connection.m_reachable = false;
    EXPECT_FALSE(m_page->AddLink(first));
    EXPECT_EQ(m_boxes.m_shown.last().content, QStringLiteral("Check the Internet connection and try again."));
    EXPECT_EQ(m_boxes.m_shown.last().flags, 0x201u);
}

TEST_F(DownloaderTest, LinksPastedAtOnceAreAddedOneAfterTheOther)
{
    m_chooseState = WebTaskState::Stopped;
    const QString one = Page("one", MakeBytes(100));
    const QString two = Page("two", MakeBytes(100));
    const QString three = Page("three", MakeBytes(100));
    EXPECT_TRUE(m_page->AddLink(one + QStringLiteral("\n") + two + QStringLiteral(" \r\n\t") + three + QStringLiteral("\n")));
    EXPECT_EQ(m_asked, (QStringList{one, two, three}));
    EXPECT_EQ(Column(1), (QStringList{"three", "two", "one"}));

    // A dialog cancelled ends the call there.
    m_asked.clear();
    const QString cancelled = m_server.QUrlText("/cancelled");
    m_pages[cancelled] = {QString(), QString(), 0, Ending::Cancelled, {}};
    const QString four = Page("four", MakeBytes(100));
    EXPECT_FALSE(m_page->AddLink(cancelled + QLatin1Char(' ') + four));
    EXPECT_EQ(m_asked, (QStringList{cancelled}));

    // A space inside one address leaves it whole.
    m_asked.clear();
    m_page->AddLink(m_server.QUrlText("/watch/my clip"));
    EXPECT_EQ(m_asked.size(), 1);
}

TEST_F(DownloaderTest, FurtherLinksAreTheFirstPagesOnlyAndTakenOnce)
{
    // Pages whose further links name the first page again, and themselves.
    m_chooseState = WebTaskState::Stopped;
    const QString first = m_server.QUrlText("/list");
    const QString second = m_server.QUrlText("/other");
    m_pages[first] = {QStringLiteral("one"), m_server.QUrlText("/1.flv"), 0, Ending::Ok, {first, second}};
    m_pages[second] = {QStringLiteral("two"), m_server.QUrlText("/2.flv"), 0, Ending::Ok, {first, second}};
    // A dialog too many ends the call, so that a loop fails here instead of hanging.
    SetLinkRequestRunner([this](CWebRequest& dialog) {
        return m_asked.size() >= 10 ? Answer(dialog, Ending::Cancelled) : AnswerAsPage(dialog);
    });
    m_boxes.Answer(IDNO); // the first page once more: keep the row it has
    EXPECT_TRUE(m_page->AddLink(first));
    EXPECT_EQ(m_asked, (QStringList{first, first, second}));
    EXPECT_EQ(Column(1), (QStringList{"two", "one"}));
}

TEST_F(DownloaderTest, AnAddressNothingAnswersAtIsToldWithItsReason)
{
    SetLinkRequestRunner({});
    int closedPort;
    {
        CLoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    const QString link = QStringLiteral("http://127.0.0.1:%1/x.mp4").arg(closedPort);
    QWidget* over = nullptr;
    CVideoPageLimits limits;
    limits.stallLimitMs = 300;
    CLinkDialogShowWatch shown([&](CWebRequest* dialog) {
        over = dialog->parentWidget();
        dialog->Task()->SetPageLimits(limits);
    });
    EXPECT_FALSE(m_page->AddLink(link));
    EXPECT_EQ(over, m_main.HostWindow()) << "the wait is shown over the main window";
    ASSERT_FALSE(m_boxes.m_shown.isEmpty());
    const QString told = m_boxes.m_shown.last().content;
    EXPECT_TRUE(told.startsWith(QStringLiteral("This address could not be read:\n") + link + QLatin1Char('\n')))
        << told.toStdString();
    EXPECT_GT(told.size(), link.size() + 36) << "with libcurl's reason";
    EXPECT_EQ(m_page->RowCount(), 0);

    // A server that answers the page is missing: its status, not "Service not detected!".
    m_server.Route("/gone", [](const LoopbackRequest&) { return LoopbackResponse::Html("<html>gone</html>", 404); });
    const QString missing = m_server.QUrlText("/gone");
    EXPECT_FALSE(m_page->AddLink(missing));
    EXPECT_EQ(m_boxes.m_shown.last().content,
              QStringLiteral("This address could not be read:\n") + missing + QStringLiteral("\nHTTP 404 Not Found"));
    EXPECT_EQ(m_page->RowCount(), 0);

    // A page that reads well but leads to one that does not: the message names that one.
    m_server.Route("/loop", [](const LoopbackRequest&) { return LoopbackResponse::Redirect("/loop"); });
    m_server.Route("/leads", [this](const LoopbackRequest&) {
        return LoopbackResponse::Html("<html><head><meta property=\"og:video\" content=\"" + m_server.Url("/loop") +
                                      "\"></head></html>");
    });
    EXPECT_FALSE(m_page->AddLink(m_server.QUrlText("/leads")));
    EXPECT_EQ(m_boxes.m_shown.last().content, QStringLiteral("This address could not be read:\n") +
                                                  m_server.QUrlText("/loop") +
                                                  QStringLiteral("\nNumber of redirects hit maximum amount"));
    EXPECT_EQ(m_page->RowCount(), 0);

    // One that falls silent halfway through the page: the time-out.
    LoopbackServeOptions stalls;
    stalls.contentType = "text/html";
    stalls.pauseAfter = 60;
    m_server.ServeBytes("/stalls", "<html><head><title>Begun</title></head><body>" + std::string(2000, ' '), stalls);
    const QString stalled = m_server.QUrlText("/stalls");
    EXPECT_FALSE(m_page->AddLink(stalled));
    EXPECT_EQ(m_boxes.m_shown.last().content,
              QStringLiteral("This address could not be read:\n") + stalled + QStringLiteral("\nTimeout was reached"));
    EXPECT_EQ(m_page->RowCount(), 0);
    m_server.ReleasePauses();
}

TEST_F(DownloaderTest, WithNobodyToAskAnExistingFileGetsTheNextFreeName)
{
    const QString taken = m_app.Settings().WebOutputFolder + QStringLiteral("clip.flv");
    ASSERT_TRUE(WriteWholeFile(taken, "old"));
    ASSERT_TRUE(WriteWholeFile(m_app.Settings().WebOutputFolder + QStringLiteral("clip (2).flv"), "old"));
    // A queue without a window: no question hook, no name chooser.
    CDownloadQueue queue(nullptr);
    const CRefPtr<CWebTask> task = MakeTask(QStringLiteral("clip"), WebTaskState::Stopped);
    task->SetStreamType(0);
    bool added = false;
    EXPECT_TRUE(queue.AddRequested(task.Get(), added));
    EXPECT_TRUE(added);
    EXPECT_EQ(task->DstFileName(), m_app.Settings().WebOutputFolder + QStringLiteral("clip (3).flv"));
    EXPECT_EQ(ReadWholeFile(taken), "old");

    // A name as long as a name may be is cut, on a letter, to make room for the number.
    const QString longTitle(200, QChar(u'\u0416'));
    const CRefPtr<CWebTask> longer = MakeTask(longTitle, WebTaskState::Stopped);
    longer->SetStreamType(0);
    EXPECT_TRUE(queue.AddRequested(longer.Get(), added));
    const QString first = QFileInfo(longer->DstFileName()).fileName();
    EXPECT_EQ(first, QString(125, QChar(u'\u0416')) + QStringLiteral(".flv"));
    ASSERT_TRUE(WriteWholeFile(longer->DstFileName(), "old"));
    const CRefPtr<CWebTask> again = MakeTask(longTitle, WebTaskState::Stopped);
    again->SetStreamType(0);
    again->SetVideoURL(QStringLiteral("http://127.0.0.1:1/other"));
    EXPECT_TRUE(queue.AddRequested(again.Get(), added));
    EXPECT_EQ(QFileInfo(again->DstFileName()).fileName(), QString(123, QChar(u'\u0416')) + QStringLiteral(" (2).flv"));
    EXPECT_TRUE(WriteWholeFile(again->DstFileName(), "new")) << "a name the disk takes";
}

TEST_F(DownloaderTest, AQueueButtonShowsItsTipOverItself)
{
    m_page->show();
    auto* button = m_page->findChild<QPushButton*>(QStringLiteral("Command%1").arg(kCmdMoveUp));
    ASSERT_NE(button, nullptr);
    QHelpEvent help(QEvent::ToolTip, button->rect().center(), button->mapToGlobal(button->rect().center()));
    QCoreApplication::sendEvent(button, &help);
    EXPECT_TRUE(help.isAccepted());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("<b>Information</b><br>Move up web task in queue"));
    QToolTip::hideText();
}

TEST_F(DownloaderTest, QualityBoxAndBusyQueueShapeNewTasks)
{
    m_page->AddTask(MakeTask(QStringLiteral("busy"), WebTaskState::Downloading));
    std::optional<WebTaskState> mode;
    int hd = -1;
    SetLinkRequestRunner([&](CWebRequest& dialog) {
        mode = dialog.Task()->State();
        hd = dialog.Task()->HDVideo();
        return Answer(dialog, Ending::Cancelled);
    });
    m_page->QualityBox()->setChecked(true);
    m_page->AddLink(m_server.QUrlText("/q"));
    EXPECT_EQ(mode, WebTaskState::Waiting);
    EXPECT_EQ(hd, kWebTaskHighQuality);
    m_page->QualityBox()->click();
    EXPECT_EQ(m_app.Settings().HDQuality, 0);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdDeleteTask);
    m_page->AddLink(m_server.QUrlText("/q"));
    EXPECT_EQ(mode, WebTaskState::Downloading);
    EXPECT_EQ(hd, 0);
}

TEST_F(DownloaderTest, MovingSortingAndStopWaitKeepTheQueueInOrder)
{
    m_page->AddTask(MakeTask(QStringLiteral("b"), WebTaskState::Stopped, 3, 10));
    m_page->AddTask(MakeTask(QStringLiteral("C"), WebTaskState::Waiting, 1, 30));
    m_page->AddTask(MakeTask(QStringLiteral("a"), WebTaskState::Done, 2, 20));

    m_page->SelectRows({0});
    m_page->OnCommand(kCmdMoveUp);
    EXPECT_EQ(Column(1), (QStringList{"b", "C", "a"}));
    m_page->OnCommand(kCmdMoveDown);
    EXPECT_EQ(Column(1), (QStringList{"C", "b", "a"}));
    EXPECT_EQ(m_page->SelectedRows(), (QList<int>{1}));
    m_page->SelectRows({2});
    m_page->OnCommand(kCmdMoveDown);
    EXPECT_EQ(Column(1), (QStringList{"C", "b", "a"}));

    m_page->OnColumnClick(2);
    EXPECT_EQ(Column(1), (QStringList{"C", "a", "b"}));
    m_page->OnColumnClick(2);
    EXPECT_EQ(Column(1), (QStringList{"b", "a", "C"}));
    m_page->OnColumnClick(1);
    EXPECT_EQ(Column(1), (QStringList{"C", "a", "b"}));
    EXPECT_EQ(Column(0), (QStringList{"1.", "2.", "3."}));
    m_page->OnColumnClick(0);
    EXPECT_EQ(m_page->SelectedRows(), (QList<int>{0, 1, 2}));

    // Stop/wait: waiting and stopped swap; a downloaded one asks first.
    m_boxes.Answer(IDYES);
    m_page->OnCommand(kCmdStopWaitDownloading);
    EXPECT_EQ(States(), (QList<WebTaskState>{WebTaskState::Stopped, WebTaskState::Stopped, WebTaskState::Waiting}));
    EXPECT_EQ(m_boxes.m_shown.last().content, QStringLiteral("File already downloaded. Redownload it?"));

    // A stopped row whose download left no file says so and adds nothing.
    m_page->SelectRows({0});
    m_page->Convert();
    EXPECT_TRUE(m_boxes.m_shown.last().content.startsWith(QStringLiteral("File not found!\n")));
    EXPECT_TRUE(m_main.m_converted.isEmpty());

    // Convert adds nothing from waiting rows and refuses during a conversion.
    m_main.m_converting = true;
    m_page->Convert();
    EXPECT_EQ(m_boxes.m_shown.last().content,
              QStringLiteral("You can not add files to converter during conversion process."));

    // Off the rows, every item of the menu is disabled.
    QMenu* menu = m_page->ContextMenu(-1);
    for (QAction* action : menu->actions())
        EXPECT_FALSE(action->isEnabled());
}

// The list as the user works it with the mouse and the keys: the "#" header
// selects every row; a right click off the rows opens a menu with nothing to
// choose, on a row one whose entries run; Space and a double click play the
// row; Delete deletes it.
TEST_F(DownloaderTest, TheListAnswersItsHeaderMenuAndKeys)
{
    for (const char* title : {"one", "two", "three"})
        m_page->AddTask(MakeTask(QString::fromLatin1(title), WebTaskState::Stopped));
    m_main.HostWindow()->resize(900, 560);
    m_main.HostWindow()->show();
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.HostWindow()));
    CListViewSel* list = m_page->List();
    QWidget* rows = list->viewport();
    const auto rowPoint = [&](int row) { return list->visualRect(m_page->Queue()->index(row, kColumnTitle)).center(); };
    const auto click = [&](int row) {
        QTest::mouseClick(rows, Qt::LeftButton, {}, rowPoint(row));
        QCoreApplication::sendPostedEvents(m_page.get());
    };

    QHeaderView* header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(kColumnNumber) + 5, header->height() / 2));
    EXPECT_EQ(m_page->SelectedRows(), (QList<int>{0, 1, 2}));

    const auto rightClick = [&](const QPoint& at) {
        QContextMenuEvent press(QContextMenuEvent::Mouse, at, rows->mapToGlobal(at));
        QCoreApplication::sendEvent(rows, &press);
        auto* menu = m_page->findChild<QMenu*>(QStringLiteral("DownloadListMenu"));
        return menu && menu->isVisible() ? menu : nullptr;
    };
    QMenu* menu = rightClick(QPoint(20, rows->height() - 5));
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    menu->hide();

    click(1);
    menu = rightClick(rowPoint(1));
    ASSERT_TRUE(menu);
    QAction* stopWait = nullptr;
    for (QAction* action : menu->actions()) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        if (action->text() == QStringLiteral("Stop/wait downloading"))
            stopWait = action;
    }
    ASSERT_TRUE(stopWait);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(stopWait).center());
    ASSERT_TRUE(WaitFor([&] { return m_page->TaskAt(1)->State() == WebTaskState::Waiting; }));

    const std::shared_ptr<CFakeMediaPlayer> player = m_players.Last();
    ASSERT_TRUE(player);
    click(0);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(player->m_state, kPlayerPlaying);
    EXPECT_EQ(player->CountCalls(QStringLiteral("Run(0)")), 1);
    click(2);
    ASSERT_NE(player->m_state, kPlayerPlaying) << "a new row stops the old one's play";
    QTest::mouseDClick(rows, Qt::LeftButton, {}, rowPoint(2));
    QCoreApplication::sendPostedEvents(m_page.get());
    EXPECT_EQ(player->m_state, kPlayerPlaying);
    EXPECT_EQ(player->CountCalls(QStringLiteral("Run(0)")), 2);

    click(0);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Column(1), (QStringList{"two", "three"}));
}

// Start clicked without a connection says so and starts nothing.
TEST_F(DownloaderTest, StartWithoutAConnectionSaysSoAndStartsNothing)
{
    m_page->AddTask(MakeTask(QStringLiteral("one"), WebTaskState::Stopped));
    m_page->SelectRows({0});
    m_connection.m_connected = false;
    m_connection.m_reachable = false;
    auto* start = m_page->findChild<QPushButton*>(QStringLiteral("Command%1").arg(kCmdStartDownloading));
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(m_boxes.m_shown.size(), 1);
    EXPECT_EQ(m_boxes.m_shown[0].content, QStringLiteral("Check the Internet connection and try again."));
    EXPECT_EQ(m_boxes.m_shown[0].flags, 0x201u);
    EXPECT_EQ(m_page->TaskAt(0)->State(), WebTaskState::Stopped);
    EXPECT_FALSE(m_page->TaskAt(0)->HasWorker());
}

TEST_F(DownloaderTest, TheQueueSurvivesClosingAndStartingAgain)
{
    m_chooseState = WebTaskState::Waiting;
    ASSERT_TRUE(m_page->AddLink(Page("kept", MakeBytes(20 * 1024))));
    const CRefPtr<CWebTask> done = MakeTask(QStringLiteral("done"), WebTaskState::Done, 1, 100);
    done->SetDstFileName(m_folder.filePath(QStringLiteral("done.flv")));
    ASSERT_TRUE(WriteWholeFile(done->DstFileName(), MakeBytes(100)));
    done->SetDownloadedSize(100);
    m_page->AddTask(done);
    m_page->Close();
    m_page.reset();

    MakePage();
    ASSERT_EQ(m_page->RowCount(), 2);
    EXPECT_EQ(Column(1), (QStringList{"kept", "done"}));
    EXPECT_EQ(States(), (QList<WebTaskState>{WebTaskState::Stopped, WebTaskState::Done}));
    EXPECT_EQ(m_page->CellText(0, 4), QStringLiteral("0.00 % - Stopped"));
    EXPECT_EQ(m_page->CellText(1, 4), QString());
}

TEST_F(DownloaderTest, PageWithThreeTasksGrab)
{
    const CRefPtr<CWebTask> running = MakeTask(QStringLiteral("Sunset over the harbour"), WebTaskState::Downloading, 1, 5 << 20);
    running->SetServiceName(QStringLiteral("Video site"));
    running->SetDownloadedSize(2 << 20);
    m_page->AddTask(running);
    const CRefPtr<CWebTask> waiting = MakeTask(QStringLiteral("Morning news"), WebTaskState::Waiting, 1, 1536);
    waiting->SetServiceName(QStringLiteral("Video site"));
    m_page->AddTask(waiting);
    const CRefPtr<CWebTask> stopped = MakeTask(QStringLiteral("Lecture 3"), WebTaskState::Stopped, 2, 1000);
    stopped->SetDownloadedSize(250);
    m_page->AddTask(stopped);
    m_page->show();
    m_page->SelectRows({0});
    QCoreApplication::sendPostedEvents(m_page.get());
    const QImage image = m_page->grab().toImage();
    EXPECT_FALSE(image.isNull());
    const QString out = qEnvironmentVariable("PALLENDO_GRAB_DIR");
    if (!out.isEmpty())
        image.save(out + QStringLiteral("/downloader.png"));
    EXPECT_EQ(Column(4), (QStringList{"40.00 %", "0.00 % - Wait...", "25.00 % - Stopped"}));
    EXPECT_EQ(Column(3), (QStringList{"5 Mb", "1.50 Kb", "0.98 Kb"}));
}

TEST_F(DownloaderTest, PreviewFollowsAFileThatGrowsWhileItPlays)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.flv"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const std::string bytes = ReadWholeFile(clip);
    const qint64 half = static_cast<qint64>(bytes.size() / 2);
    LoopbackServeOptions slow;
    slow.pauseAfter = half;
    ASSERT_TRUE(m_page->AddLink(Page("grow", bytes, slow)));
    CWebTask* task = m_page->TaskAt(0);
    ASSERT_TRUE(WaitFor([&] { return task->DownloadedSize() >= half; }));
    EXPECT_EQ(task->FileSize(), static_cast<qint64>(bytes.size()));

    m_page->SelectRows({0});
    QCoreApplication::sendPostedEvents(m_page.get());
    std::shared_ptr<CFakeMediaPlayer> player = m_players.Last();
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->m_source) << "the partial file opens";
    int low = 0;
    int high = 0;
    m_page->SeekBar()->GetRange(low, high);
    EXPECT_EQ(high, static_cast<int>(bytes.size()));
    int start = 0;
    int end = 0;
    m_page->SeekBar()->GetSelection(start, end);
    EXPECT_EQ(end, m_page->OpenedSize());
    EXPECT_GE(end, half);
    EXPECT_LT(end, static_cast<int>(bytes.size()));

    // Playing: near the end of what was read, the player waits for data.
    player->m_calls.clear();
    m_page->Play();
    EXPECT_EQ(player->m_calls.mid(player->m_calls.size() - 3), (QStringList{"Run(-1)", "Seek(0)", "Run(0)"}));
    ASSERT_EQ(player->GetState(), kPlayerPlaying);
    const double duration = task->MediaItem()->VideoTracks().front()->m_duration;
    ASSERT_GT(duration, 1000.0);
    player->m_position = duration - 1000.0;
    player->Fire(kDispIdPlayerTick);
    QCoreApplication::sendPostedEvents(m_page.get());
    EXPECT_TRUE(m_page->IsBufferingPause());
    EXPECT_EQ(player->GetState(), kPlayerPaused);

    // The download ends: the whole file is taken and plays on, though a
    // paused player sends no ticks.
    ReleaseUntil([&] { return task->State() == WebTaskState::Done; });
    ASSERT_TRUE(WaitFor([&] { return !m_page->IsBufferingPause(); }));
    m_page->SeekBar()->GetSelection(start, end);
    EXPECT_EQ(end, static_cast<int>(bytes.size()));
    EXPECT_FALSE(m_page->IsBufferingPause());
    EXPECT_EQ(player->GetState(), kPlayerPlaying);

    // Leaving the row stops the player and lets the file go.
    m_page->OpenPreview(nullptr);
    EXPECT_FALSE(player->m_source);
    EXPECT_FALSE(task->MediaItem()->IsOpened());
}

// A download shown but not played: when it ends, the bar offers the whole
// file at once, before any play or beat.
TEST_F(DownloaderTest, TheShownBarReachesTheEndOfAFinishedDownload)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.flv"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const std::string bytes = ReadWholeFile(clip);
    const qint64 half = static_cast<qint64>(bytes.size() / 2);
    LoopbackServeOptions slow;
    slow.pauseAfter = half;
    ASSERT_TRUE(m_page->AddLink(Page("shown", bytes, slow)));
    CWebTask* task = m_page->TaskAt(0);
    ASSERT_TRUE(WaitFor([&] { return task->DownloadedSize() >= half; }));
    m_page->SelectRows({0});
    QCoreApplication::sendPostedEvents(m_page.get());
    ASSERT_TRUE(m_players.Last() && m_players.Last()->m_source) << "the partial file opens";
    int start = 0;
    int end = 0;
    m_page->SeekBar()->GetSelection(start, end);
    EXPECT_EQ(end, static_cast<int>(half));

    ReleaseUntil([&] { return task->State() == WebTaskState::Done; });
    m_page->SeekBar()->GetSelection(start, end);
    EXPECT_EQ(end, static_cast<int>(bytes.size()));
}

TEST_F(DownloaderTest, APastedPageIsAnalysedAndDownloadedWithoutHelp)
{
    SetLinkRequestRunner({});
    const std::string video = MakeBytes(80 * 1024, 5);
    LoopbackServeOptions html;
    html.contentType = "text/html; charset=utf-8";
    m_server.ServeBytes("/watch", "<html><head><title>Harbour walk</title></head><body><video src=\"/walk.mp4\">"
                                  "</video></body></html>",
                        html);
    m_server.ServeBytes("/walk.mp4", video);
    // The link dialog shows its steps and ends by itself; one that never
    // ended would be closed here and fail the test instead of hanging it.
    QString title;
    QString status;
    // What the dialog shows as it opens (its steps may end before a timer looks).
    CLinkDialogShowWatch shown([&](CWebRequest* dialog) {
        if (title.isEmpty()) {
            title = dialog->windowTitle();
            status = dialog->StatusText();
        }
    });
    QDeadlineTimer limit(20000);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CWebRequest*>(QApplication::activeModalWidget());
        if (dialog && limit.hasExpired())
            dialog->reject();
    });
    watch.start(5);
    EXPECT_TRUE(m_page->AddLink(m_server.QUrlText("/watch")));
    EXPECT_EQ(title, QStringLiteral("Downloading initialization. Please wait..."));
    EXPECT_TRUE(status.startsWith(QStringLiteral("video service searching"))) << status.toStdString();
    ASSERT_EQ(m_page->RowCount(), 1);
    CWebTask* task = m_page->TaskAt(0);
    EXPECT_EQ(task->Title(), QStringLiteral("Harbour walk"));
    ASSERT_TRUE(WaitFor([&] { return task->State() == WebTaskState::Done; }));
    EXPECT_EQ(ReadWholeFile(task->DstFileName()), video);
    EXPECT_TRUE(task->DstFileName().startsWith(m_app.Settings().WebOutputFolder + QStringLiteral("Harbour walk")));
}

TEST_F(DownloaderTest, PreviewVolumeFollowsTheSharedSetting)
{
    std::shared_ptr<CFakeMediaPlayer> player = m_players.Last();
    ASSERT_TRUE(player);
    m_app.Settings().Volume = 50;
    m_app.Settings().Mute = 1;
    m_main.m_window.show();
    m_page->show();
    EXPECT_EQ(player->m_audio->m_level, -10000);
    EXPECT_EQ(m_page->Volume()->GetPos(), 0);
    m_page->Volume()->SetPos(50);
    m_page->OnSliderTracking(m_page->Volume());
    EXPECT_EQ(m_app.Settings().Mute, 0);
    EXPECT_EQ(player->m_audio->m_level, -1504);
}

} // namespace

TEST_F(DownloaderTest, ADamagedQueueIsKeptAsItWasAndToldOnce)
{
    m_page->AddTask(MakeTask(QStringLiteral("first"), WebTaskState::Stopped));
    m_page->AddTask(MakeTask(QStringLiteral("second"), WebTaskState::Stopped));
    m_page->Close();
    m_page.reset();
    QFile file(WebQueuePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    const QByteArray damaged = saved.left(saved.indexOf("<Task-1>") + 20);
    ASSERT_TRUE(WriteWholeFile(WebQueuePath(), damaged.toStdString()));

    const qsizetype boxes = m_boxes.m_shown.size();
    MakePage();
    QCoreApplication::processEvents();
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("first")});
    ASSERT_EQ(m_boxes.m_shown.size(), boxes + 1) << "told once";
    const QString message = m_boxes.m_shown.last().content;
    const QString kept = message.section(QLatin1Char('\n'), -1);
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QStringLiteral("weblinks.damaged-"))) << kept.toStdString();
    EXPECT_EQ(ReadWholeFile(kept), damaged.toStdString());

    // The next save writes what was read; the kept copy stays as it was, and
    // the queue now loads whole without a word.
    m_page->Close();
    m_page.reset();
    EXPECT_EQ(ReadWholeFile(kept), damaged.toStdString());
    MakePage();
    QCoreApplication::processEvents();
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("first")});
    EXPECT_EQ(m_boxes.m_shown.size(), boxes + 1);
    QFile::remove(kept);
}

// A number of the queue file that is no whole number (a size with letters
// after it) is damage like any other: the file is kept aside and the user told,
// and the field reads as never learned rather than as the digits before the letters.
TEST_F(DownloaderTest, ADamagedNumberInTheQueueIsKeptAsItWasAndTold)
{
    m_page->AddTask(MakeTask(QStringLiteral("first"), WebTaskState::Stopped, 1, 5000));
    m_page->AddTask(MakeTask(QStringLiteral("second"), WebTaskState::Stopped, 1, 7000));
    m_page->Close();
    m_page.reset();
    std::string damaged = ReadWholeFile(WebQueuePath());
    const std::string size = "<FileSize>7000</FileSize>";
    ASSERT_NE(damaged.find(size), std::string::npos);
    damaged.replace(damaged.find(size), size.size(), "<FileSize>7000abc</FileSize>");
    ASSERT_TRUE(WriteWholeFile(WebQueuePath(), damaged));

    const qsizetype boxes = m_boxes.m_shown.size();
    MakePage();
    QCoreApplication::processEvents();
    EXPECT_EQ(Column(kColumnTitle), (QStringList{"first", "second"}));
    EXPECT_EQ(Column(kColumnFileSize), (QStringList{"4.88 Kb", "0 Bytes"}));
    ASSERT_EQ(m_boxes.m_shown.size(), boxes + 1) << "told once";
    const QString kept = m_boxes.m_shown.last().content.section(QLatin1Char('\n'), -1);
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QStringLiteral("weblinks.damaged-"))) << kept.toStdString();
    EXPECT_EQ(ReadWholeFile(kept), damaged);
    QFile::remove(kept);
}

// A queue written on another system names its files by paths that mean
// nothing here: they go to the download folder, each to a name of its own,
// and never beside wherever the program was started.
TEST_F(DownloaderTest, AQueueFromAnotherSystemDownloadsIntoTheDownloadFolder)
{
    const QString out = m_app.Settings().WebOutputFolder;
    ASSERT_TRUE(WriteWholeFile(out + QStringLiteral("clip.flv"), "another clip"));
    const std::string bytes = MakeBytes(50000, 7);
    m_server.ServeBytes("/clip.flv", bytes);
    const QString own = m_folder.filePath(QStringLiteral("own.flv"));
    const QStringList stored = {QStringLiteral("C:\\Users\\bob\\Videos\\clip.flv"), QStringLiteral("D:\\clip.flv"), own};
    for (const QString& path : stored) {
        const CRefPtr<CWebTask> task = MakeTask(QStringLiteral("clip"), WebTaskState::Done, 1, qint64(bytes.size()));
        task->SetFileURL(m_server.QUrlText("/clip.flv"));
        task->SetDstFileName(path);
        m_page->AddTask(task);
    }
    m_page->Close();
    m_page.reset();

    MakePage();
    ASSERT_EQ(m_page->RowCount(), 3);
    EXPECT_EQ(m_page->TaskAt(0)->DstFileName(), out + QStringLiteral("clip (2).flv"));
    EXPECT_EQ(m_page->TaskAt(1)->DstFileName(), out + QStringLiteral("clip (3).flv"));
    EXPECT_EQ(m_page->TaskAt(2)->DstFileName(), own);
    EXPECT_EQ(States(), (QList<WebTaskState>{WebTaskState::Stopped, WebTaskState::Stopped, WebTaskState::Stopped}));

    m_page->SelectRows({0});
    m_page->StartTasks();
    ASSERT_TRUE(WaitFor([&] { return m_page->TaskAt(0)->State() == WebTaskState::Done; }));
    EXPECT_EQ(ReadWholeFile(out + QStringLiteral("clip (2).flv")), bytes);
    EXPECT_EQ(ReadWholeFile(out + QStringLiteral("clip.flv")), "another clip");
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("C:\\Users\\bob\\Videos\\clip.flv")));
}

TEST_F(DownloaderTest, AQueueThatCannotBeSavedIsToldOnceNotDropped)
{
    // A folder where the file should be: no save can put the file in its place.
    QFile::remove(WebQueuePath());
    ASSERT_TRUE(QDir().mkpath(WebQueuePath()));
    const auto cleanUp = qScopeGuard([] { QDir(WebQueuePath()).removeRecursively(); });
    const qsizetype boxes = m_boxes.m_shown.size();
    m_page->AddTask(MakeTask(QStringLiteral("first"), WebTaskState::Stopped));
    m_page->AddTask(MakeTask(QStringLiteral("second"), WebTaskState::Stopped));
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdMoveDown);
    // The save runs off the window thread; its failure is told once it is known.
    ASSERT_TRUE(WaitFor([&] { return m_boxes.m_shown.size() == boxes + 1; }));
    EXPECT_TRUE(m_boxes.m_shown.last().content.contains(WebQueuePath()));
    m_page->OnCommand(kCmdMoveUp);
    m_page->Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_boxes.m_shown.size(), boxes + 1) << "once, not at every change";
}


TEST_F(DownloaderTest, ALinksPasswordIsNeitherKeptNorStored)
{
    const auto forget = qScopeGuard([] { HttpCredentials::Clear(); });
    const QString page = Page("private", MakeBytes(1000));
    const QString withPassword = QString(page).replace(QStringLiteral("http://"), QStringLiteral("http://alice:S3cretPW@"));
    const QString withUser = QString(page).replace(QStringLiteral("http://"), QStringLiteral("http://alice@"));
    m_pages[withUser] = m_pages.value(page);
    m_chooseState = WebTaskState::Stopped;
    ASSERT_TRUE(m_page->AddLink(withPassword));
    ASSERT_FALSE(m_asked.isEmpty());
    EXPECT_EQ(m_asked.last(), withUser) << "the link dialog sees no password";
    ASSERT_EQ(m_page->RowCount(), 1);
    EXPECT_FALSE(m_page->TaskAt(0)->VideoURL().contains(QStringLiteral("S3cretPW")));
    m_page->Close();
    EXPECT_FALSE(ReadWholeFile(WebQueuePath()).find("S3cretPW") != std::string::npos);
    EXPECT_EQ(QFileInfo(WebQueuePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

// An analyser that holds its worker until the test lets go, deaf to any stop.
class CHoldingAnalyzer final : public CAnalyzerStub {
public:
    HRESULT AnalyzeUrl(const QString& pageUrl, QString& fetchUrl, int& serviceId) override
    {
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return CAnalyzerStub::AnalyzeUrl(pageUrl, fetchUrl, serviceId);
    }
    void WaitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

// Counts what reaches anyone as a download's report.
class CReportCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == WM_DOWNLOAD_PROGRESS)
            ++m_count;
        return false;
    }
    int m_count = 0;
};

TEST_F(DownloaderTest, AWorkerThatOutlivesItsPageDeliversNothing)
{
    // The stored file address has expired: the worker reads the page anew,
    // and the analyser holds it there.
    LoopbackServeOptions html;
    html.contentType = "text/html";
    m_server.ServeBytes("/gone.flv", "<html><body>Gone</body></html>", html);
    auto analyzer = std::make_shared<CHoldingAnalyzer>();
    const CRefPtr<CWebTask> task = MakeTask(QStringLiteral("held"), WebTaskState::Stopped);
    task->SetFileURL(m_server.QUrlText("/gone.flv"));
    task->SetDstFileName(m_folder.filePath(QStringLiteral("out/held.flv")));
    task->SetAnalyzer(analyzer);
    task->SetTransferWait([] {});
    m_page->AddTask(task);
    m_page->SelectRows({0});
    m_page->OnCommand(kCmdStartDownloading);
    analyzer->WaitUntilHeld();

    CReportCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    // Closing the page stops the worker and returns with the worker still held.
    m_page->Close();
    m_page.reset();
    QCoreApplication::sendPostedEvents();
    const int before = counter.m_count;
    analyzer->Release();
    JoinRetiredWorkerThreads();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::instance()->removeEventFilter(&counter);
    EXPECT_EQ(counter.m_count, before) << "a stopped worker's reports reach nobody";
}

// Its pages ask for a login and name no file until given one.
class CLoginAnalyzer final : public CAnalyzerStub {
public:
    HRESULT AnalyzeUrl(const QString& pageUrl, QString& fetchUrl, int& serviceId) override
    {
        fetchUrl = pageUrl;
        serviceId = 31;
        return S_OK;
    }
    HRESULT AnalyzePage(const QString&, const QString&, bool& done) override
    {
        done = true;
        return S_OK;
    }
    HRESULT NeedsLogin(bool& needsLogin) override
    {
        needsLogin = true;
        return S_OK;
    }
};

TEST_F(DownloaderTest, ARestoredTaskAsksForItsSitesSignIn)
{
    // A task of an earlier run whose file address expired: its page wants a login.
    LoopbackServeOptions html;
    html.contentType = "text/html";
    m_server.ServeBytes("/watch/private", "<html><body>Sign in</body></html>", html);
    m_server.ServeBytes("/expired.flv", "<html><body>Gone</body></html>", html);
    const CRefPtr<CWebTask> earlier = MakeTask(QStringLiteral("private"), WebTaskState::Stopped);
    earlier->SetVideoURL(m_server.QUrlText("/watch/private"));
    earlier->SetFileURL(m_server.QUrlText("/expired.flv"));
    earlier->SetDstFileName(m_folder.filePath(QStringLiteral("out/private.flv")));
    m_page->AddTask(earlier);
    m_page->Close();
    m_page.reset();

    std::mutex mutex;
    QStringList asked;
    CDownloadQueue queue(nullptr);
    CDownloadQueue::Hooks hooks;
    hooks.signIn = [&](const QString& page, const QString&, QString&, QString&) {
        std::lock_guard lock(mutex);
        asked << page;
        return SignInAnswer::Refused;
    };
    queue.SetHooks(hooks);
    queue.Open();
    ASSERT_EQ(queue.RowCount(), 1);
    CWebTask* restored = queue.TaskAt(0);
    restored->SetAnalyzer(std::make_shared<CLoginAnalyzer>());
    restored->SetTransferWait([] {});
    queue.Start({0});
    ASSERT_TRUE(WaitFor([&] { return restored->State() == WebTaskState::Stopped; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(asked, QStringList{m_server.QUrlText("/watch/private")});
    queue.Close();
}

// A task of an earlier run whose file address expired reads its page again;
// what ended that reading ends the download, and its status says so as the
// link's own message would have.
TEST_F(DownloaderTest, ARestoredDownloadWhosePageCannotBeReadAgainSaysWhy)
{
    LoopbackServeOptions html;
    html.contentType = "text/html";
    m_server.ServeBytes("/expired.flv", "<html><body>Gone</body></html>", html);
    m_server.ServeBytes("/watch/private", "<html><body>Sign in</body></html>", html);
    m_server.Route("/watch/removed", [](const LoopbackRequest&) { return LoopbackResponse::Html("<html>gone</html>", 404); });
    m_server.ServeBytes("/watch/emptied", "<html><head><title>Nothing</title></head><body>No video</body></html>", html);
    struct Case {
        const char* page;
        bool wantsLogin;
        QString reason;
    };
    const QString privatePage = m_server.QUrlText("/watch/private");
    const Case cases[] = {
        {"/watch/private", true, Text(kIdsSignInNeedsHttps) + QLatin1Char(' ') + privatePage},
        {"/watch/removed", false, QStringLiteral("HTTP 404 Not Found")},
        {"/watch/emptied", false, QStringLiteral("Service not detected!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const CRefPtr<CWebTask> earlier = MakeTask(QStringLiteral("earlier"), WebTaskState::Stopped);
        earlier->SetVideoURL(m_server.QUrlText(c.page));
        earlier->SetFileURL(m_server.QUrlText("/expired.flv"));
        earlier->SetDstFileName(m_folder.filePath(QStringLiteral("out/earlier.flv")));
        m_page->AddTask(earlier);
        m_page->Close();
        MakePage();
        ASSERT_EQ(m_page->RowCount(), 1);
        CWebTask* restored = m_page->TaskAt(0);
        if (c.wantsLogin)
            restored->SetAnalyzer(std::make_shared<CLoginAnalyzer>());
        restored->SetTransferWait([] {});
        m_page->SelectRows({0});
        m_page->OnCommand(kCmdStartDownloading);
        ASSERT_TRUE(WaitForTheEnd(restored));
        EXPECT_EQ(restored->State(), WebTaskState::Stopped);
        EXPECT_EQ(m_page->CellText(0, kColumnStatus), QStringLiteral("Error (%1)").arg(c.reason));
        m_page->SelectRows({0});
        m_boxes.Answer(IDNO);
        m_page->DeleteTasks();
    }
}

// The information beside the list shows the row the user clicks, with its
// downloaded amount as the download waits, runs, stops, goes on and ends,
// and nothing once the row is deleted or the page closes.
TEST_F(DownloaderTest, TheInformationFollowsTheClickedRowThroughItsDownload)
{
    const std::string bytes = MakeBytes(200 * 1024, 4);
    LoopbackServeOptions held;
    held.pauseAfter = 64 * 1024;
    m_chooseState = WebTaskState::Waiting;
    ASSERT_TRUE(m_page->AddLink(Page("followed", bytes, held)));
    m_page->AddTask(MakeTask(QStringLiteral("other"), WebTaskState::Stopped));
    m_main.HostWindow()->resize(900, 560);
    m_main.HostWindow()->show();
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.HostWindow()));
    auto* info = m_page->findChild<CWebInfoBrowser*>(QStringLiteral("TaskInformation"));
    ASSERT_NE(info, nullptr);
    CListViewSel* list = m_page->List();
    const auto click = [&](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(m_page->Queue()->index(row, kColumnTitle)).center());
        QCoreApplication::sendPostedEvents(m_page.get());
    };
    const auto button = [&](int command) {
        QTest::mouseClick(m_page->findChild<QPushButton*>(QStringLiteral("Command%1").arg(command)), Qt::LeftButton);
    };
    const auto downloaded = [&] { return info->ValueTexts().value(4); };
    CWebTask* followed = m_page->TaskAt(0);
    EXPECT_EQ(info->Task(), nullptr);

    click(0);
    EXPECT_EQ(info->Task(), followed);
    EXPECT_EQ(info->ValueTexts(), (QStringList{QStringLiteral("-- min  -- sec"), QStringLiteral("-------"),
                                               QStringLiteral("-------"), QStringLiteral("204800"),
                                               QStringLiteral("-------")}))
        << "waiting";
    Tick();
    ASSERT_TRUE(WaitFor([&] { return followed->DownloadedSize() == 64 * 1024; }));
    EXPECT_EQ(downloaded(), QStringLiteral("65536 - 32.00 %")) << "running";
    button(kCmdStopWaitDownloading);
    ASSERT_EQ(followed->State(), WebTaskState::Stopped);
    EXPECT_EQ(info->Task(), followed);
    EXPECT_EQ(downloaded(), QStringLiteral("65536 - 32.00 %")) << "stopped";
    button(kCmdStartDownloading);
    ReleaseUntil([&] { return followed->State() == WebTaskState::Done; });
    EXPECT_EQ(downloaded(), QStringLiteral("204800 - 100.00 %")) << "done";

    // Sorted by title, twice, the row moves below the other: still selected and shown.
    CWebTask* other = m_page->TaskAt(1);
    QHeaderView* header = list->header();
    for (int sort = 0; sort < 2; ++sort)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(kColumnTitle) + 5, header->height() / 2));
    ASSERT_EQ(m_page->RowOf(followed), 1);
    EXPECT_EQ(m_page->SelectedRows(), QList<int>{1});
    EXPECT_EQ(info->Task(), followed);

    click(m_page->RowOf(other));
    EXPECT_EQ(info->Task(), other);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(m_page->RowCount(), 1);
    EXPECT_EQ(info->Task(), nullptr) << "the deleted row is shown no more";
    click(0);
    EXPECT_EQ(info->Task(), followed);
    m_page->Close();
    EXPECT_EQ(info->Task(), nullptr);
}

TEST_F(DownloaderTest, ARowIsBoldWhileItsWorkerRuns)
{
    const std::string bytes = MakeBytes(200 * 1024, 3);
    LoopbackServeOptions held;
    held.pauseAfter = 64 * 1024;
    ASSERT_TRUE(m_page->AddLink(Page("held", bytes, held)));
    CWebTask* task = m_page->TaskAt(0);
    m_main.m_window.show();
    m_page->show();
    // The row is drawn through its task: bold is more ink in the title cell.
    CListViewSel* list = m_page->List();
    const auto titleInk = [&] {
        const QRect cell = list->visualRect(m_page->Queue()->index(0, kColumnTitle));
        const QImage image = list->viewport()->grab(cell).toImage();
        const QColor ground = image.pixelColor(image.width() - 1, image.height() / 2);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ink += std::abs(c.lightness() - ground.lightness()) > 60 ? 1 : 0;
            }
        }
        return ink;
    };
    ASSERT_TRUE(WaitFor([&] { return task->DownloadedSize() >= 64 * 1024; }));
    EXPECT_EQ(CListViewSel::RowObject(m_page->Queue()->index(0, kColumnStatus)), task);
    const int busyInk = titleInk();
    ReleaseUntil([&] { return task->State() == WebTaskState::Done; });
    const int idleInk = titleInk();
    EXPECT_GT(idleInk, 0);
    EXPECT_GT(busyInk, idleInk + idleInk / 10);
}

// Only the page's own hiding, when another tab is chosen, stops the preview
// and hands the volume over: the main window minimised or put in the tray
// takes the page along, and it plays on.
TEST_F(DownloaderTest, HidingThePageHandsTheVolumeToTheConverter)
{
    const std::shared_ptr<CFakeMediaPlayer> player = m_players.Last();
    ASSERT_TRUE(player);
    QWidget& window = m_main.m_window;
    window.show();
    m_page->show();
    m_page->Play();
    ASSERT_EQ(player->m_state, kPlayerPlaying);

    const struct {
        const char* how;
        std::function<void()> away;
        std::function<void()> back;
    } windowGoes[] = {
        {"minimised", [&] { window.setWindowState(Qt::WindowMinimized); },
         [&] { window.setWindowState(Qt::WindowNoState); }},
        {"in the tray", [&] { window.hide(); }, [&] { window.show(); }},
    };
    for (const auto& goes : windowGoes) {
        goes.away();
        goes.back();
        EXPECT_EQ(player->m_state, kPlayerPlaying) << goes.how;
        EXPECT_EQ(m_main.m_volumeHandedOver, 0) << goes.how;
    }

    m_page->hide();
    EXPECT_NE(player->m_state, kPlayerPlaying);
    EXPECT_EQ(m_main.m_volumeHandedOver, 1);
    // Shown and hidden again: the page's own changes count every time.
    m_page->show();
    m_page->hide();
    EXPECT_EQ(m_main.m_volumeHandedOver, 2);
}
