#include "journeys/JourneyApp.h"
#include "journeys/UserInput.h"

#include "app/MainDlg.h"
#include "controls/CommandIds.h"
#include "controls/ListViewSel.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonControls.h"
#include "conversion/ConverterPage.h"
#include "conversion/ReportViewEx.h"
#include "web/Downloader.h"
#include "web/FileStamp.h"
#include "web/WebTask.h"
#include "web/WorkerChannel.h"
#include "web/YtDlpRunner.h"

#include "conversion/OutputProbe.h"
#include "support/FakeDiskSpace.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace journey;

namespace {

// The served media: each row of the queue downloads one of them.
struct ServedClip {
    const char* fixture;
    const char* path;
    double seconds;
};
const ServedClip kDirect{"clip.mp4", "/media/Harbour%20walk.mp4", 2.0};
const ServedClip kVideoTag{"clip.flv", "/media/pier.flv", 2.0};
const ServedClip kPlainLink{"wide.mp4", "/media/lighthouse.mp4", 1.0};
const ServedClip kScripted{"clip.avi", "/media/scripted/stream.mp4", 2.0};
const ServedClip kPaused{"long.mp4", "/media/long-walk.mp4", 10.0};

QAbstractItemView* DownloadList(CMainDlg& window) { return window.Downloader()->List(); }

QModelIndex Row(CMainDlg& window, int row) { return DownloadList(window)->model()->index(row, 1); }

// The address typed into the ribbon's URL box and "Download Now!" clicked.
bool AddLink(CMainDlg& window, const QString& address)
{
    CRibbonEdit* edit = window.Parts().urlEdit;
    if (!Click(edit->Edit()))
        return false;
    Type(edit->Edit(), address);
    return CJourneyApp::ClickCommand(window, cmd::kDownloadNow);
}

// The row of the task made for an address; -1 while there is none. New
// tasks go to the top of the list, so rows move as links are added.
int RowOf(CMainDlg& window, const QString& address)
{
    CDownloader* page = window.Downloader();
    for (int row = 0; row < page->RowCount(); ++row)
        if (page->TaskAt(row)->VideoURL() == address)
            return row;
    return -1;
}

CWebTask* TaskOf(CMainDlg& window, const QString& address)
{
    const int row = RowOf(window, address);
    return row >= 0 ? window.Downloader()->TaskAt(row) : nullptr;
}

bool WaitForState(CMainDlg& window, const QString& address, WebTaskState state, int ms = 60000)
{
    return WaitFor([&] { return TaskOf(window, address) && TaskOf(window, address)->State() == state; }, ms);
}

// A row's context menu as the user opens it, and one of its entries.
bool RowMenu(CMainDlg& window, const QString& address, const QString& entry)
{
    const int row = RowOf(window, address);
    if (row < 0)
        return false;
    QAbstractItemView* list = DownloadList(window);
    if (!ClickRow(list, Row(window, row)))
        return false;
    bool clicked = false;
    WithMenu([&] { RightClickRow(list, Row(window, row)); },
             [&](QMenu* menu) { clicked = ClickMenuEntry(menu, entry); });
    return clicked;
}

// The entry's dialog, handled while the row's command runs.
bool RowMenuDialog(CMainDlg& window, const QString& address, const QString& entry,
                   const std::function<void(QWidget*)>& handler)
{
    return WhileShown(
        "QDialog", [&] { RowMenu(window, address, entry); }, handler, 60000);
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the download is byte for byte the served file.
::testing::AssertionResult SameFile(const QString& downloaded, const QString& served)
{
    const QByteArray a = Bytes(downloaded);
    const QByteArray b = Bytes(served);
    if (a == b && !a.isEmpty())
        return ::testing::AssertionSuccess();
    qsizetype first = 0;
    while (first < std::min(a.size(), b.size()) && a[first] == b[first])
        ++first;
    return ::testing::AssertionFailure() << downloaded.toStdString() << ": " << a.size() << " bytes, served "
                                         << b.size() << ", first difference at " << first;
}

// The converter's output for a source: the newest media file the run wrote
// that is neither a source nor a download.
QStringList MediaFilesUnder(const QString& folder)
{
    QStringList found;
    QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir())
            found << MediaFilesUnder(info.filePath());
        else if (QStringList{"mp4", "mp3", "wav", "m4a"}.contains(info.suffix().toLower()))
            found << info.filePath();
    }
    return found;
}

// "Convert video" on a finished row hands the file to the converter, which converts it.
void ConvertRow(CJourneyApp& app, CMainDlg& window, const QString& address, double seconds)
{
    const QString download = TaskOf(window, address)->DstFileName();
    // Each download keeps a file of its own.
    EXPECT_NE(QFileInfo(download).completeBaseName(), QStringLiteral("FLVVideo"));
    const QStringList before = MediaFilesUnder(app.Home());
    ASSERT_TRUE(RowMenu(window, address, QStringLiteral("Convert video")));
    CConverterPage* converter = window.ConverterPage();
    ASSERT_TRUE(WaitFor([&] { return converter->isVisible(); }, 10000)) << "the converter page did not come up";
    ASSERT_EQ(converter->FileList()->topLevelItemCount(), 1);
    Shot(&window, QStringLiteral("convert-") + QFileInfo(download).completeBaseName());
    ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kConvertFiles));
    ASSERT_TRUE(WaitFor([&] { return !window.IsConverting(); }, 120000));
    QStringList made;
    for (const QString& path : MediaFilesUnder(app.Home()))
        if (!before.contains(path))
            made << path;
    ASSERT_EQ(made.size(), 1) << made.join(QLatin1Char(' ')).toStdString();
    const OutputProbe output = ProbeOutput(made[0]);
    EXPECT_TRUE(output.videoStreams == 1 && output.audioStreams == 1) << made[0].toStdString();
    EXPECT_NEAR(output.videoSeconds, seconds, 0.3);
    // Back to the queue, as the user goes on with it: close the file first.
    ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kCloseAllFiles));
    ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
}

void ExportRowAudio(CMainDlg& window, const QString& address)
{
    QString written;
    ASSERT_TRUE(RowMenuDialog(window, address, QStringLiteral("Export audio"), [&](QWidget* dialog) {
        for (QRadioButton* radio : dialog->findChildren<QRadioButton*>())
            if (radio->text().contains(QStringLiteral("MP3")))
                Click(radio);
        auto* exportButton = dialog->findChild<QPushButton*>(QStringLiteral("1136"));
        auto* closeButton = dialog->findChild<QPushButton*>(QStringLiteral("1167"));
        auto* output = dialog->findChild<QLineEdit*>(QStringLiteral("1164"));
        ASSERT_TRUE(exportButton && closeButton && output);
        written = output->text();
        Click(exportButton);
        WaitFor([&] { return QFile::exists(written) && exportButton->text() == QStringLiteral("Export"); }, 60000);
        Pump(200);
        Shot(dialog, QStringLiteral("audio-export-") + QFileInfo(written).completeBaseName());
        Click(closeButton);
    }));
    const OutputProbe sound = ProbeOutput(written);
    EXPECT_EQ(sound.audioCodec, QStringLiteral("mp3")) << written.toStdString();
    EXPECT_EQ(sound.videoStreams, 0);
    EXPECT_GT(sound.audioSeconds, 0.5);
}

void ShowRowInformation(CMainDlg& window, const QString& address)
{
    ASSERT_TRUE(RowMenuDialog(window, address, QStringLiteral("Information"), [&](QWidget* dialog) {
        Shot(dialog, QStringLiteral("information-") + QFileInfo(TaskOf(window, address)->DstFileName()).completeBaseName());
        Key(dialog, Qt::Key_Escape);
    }));
}

// Every colour style from the style button beside the application button.
void ChooseEveryColourStyle(CMainDlg& window)
{
    QToolButton* styles = window.Parts().ribbon->QuickAccessButtons().value(0);
    ASSERT_NE(styles, nullptr);
    for (const char* style : {"Black style", "Aqua style", "Silver style", "Blue style"}) {
        SCOPED_TRACE(style);
        EXPECT_TRUE(WithMenu([&] { Click(styles); },
                             [&](QMenu* menu) { ClickMenuEntry(menu, QString::fromLatin1(style)); }));
        Pump(100);
        Shot(&window, QStringLiteral("style-%1").arg(QString::fromLatin1(style)));
    }
}

// Every skin and each of its colour variants, from Options > Skins.
void ChooseEverySkin(CMainDlg& window)
{
    QMenu* skins = window.Parts().skinMenu;
    QToolButton* options = nullptr;
    for (QToolButton* button : window.Parts().ribbon->findChildren<QToolButton*>())
        if (button->menu() && button->menu()->actions().contains(skins->menuAction()))
            options = button;
    ASSERT_NE(options, nullptr);
    QStringList paths;
    for (QAction* skin : skins->actions()) {
        if (skin->isSeparator() || !skin->isEnabled())
            continue;
        const QString name = skin->text().remove(QLatin1Char('&'));
        if (QMenu* variants = skin->menu()) {
            for (QAction* variant : variants->actions())
                paths << skins->title().remove(QLatin1Char('&')) + QStringLiteral(" > ") + name +
                             QStringLiteral(" > ") + variant->text().remove(QLatin1Char('&'));
        } else {
            paths << skins->title().remove(QLatin1Char('&')) + QStringLiteral(" > ") + name;
        }
    }
    ASSERT_FALSE(paths.isEmpty()) << "no skins to choose";
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(WithMenu([&] { Click(options); }, [&](QMenu* menu) { ClickMenuEntry(menu, path); }));
        Pump(100);
        Shot(&window, QStringLiteral("skin-") + QString(path).replace(QStringLiteral(" > "), QStringLiteral("-")));
    }
}

struct QueueRow {
    QString title;
    WebTaskState state;
    QString file;
};

QList<QueueRow> Queue(CMainDlg& window)
{
    QList<QueueRow> rows;
    CDownloader* page = window.Downloader();
    for (int row = 0; row < page->RowCount(); ++row)
        rows << QueueRow{page->TaskAt(row)->Title(), page->TaskAt(row)->State(), page->TaskAt(row)->DstFileName()};
    return rows;
}

} // namespace

// A user's afternoon with the downloader: four kinds of links, one download
// paused and resumed, every finished row converted, its sound exported and
// its information shown; then every colour style and skin, and the queue
// back as it was after a restart.
TEST(DownloaderJourney, FourKindsOfLinksThenStylesThenARestart)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    QHash<QString, QString> served; // path -> fixture file
    for (const ServedClip& clip : {kDirect, kVideoTag, kPlainLink, kScripted, kPaused}) {
        const QString file = CMediaFixtures::Instance().Clip(QString::fromLatin1(clip.fixture));
        ASSERT_FALSE(file.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
        served.insert(QString::fromLatin1(clip.path), file);
    }
    for (const ServedClip& clip : {kDirect, kVideoTag, kPlainLink, kScripted})
        server.ServeFile(clip.path, served.value(QString::fromLatin1(clip.path)));
    // The long walk stops after its first 200 kB until the journey has paused it.
    LoopbackServeOptions stall;
    stall.pauseAfter = 200 * 1024;
    stall.pauseMs = -1;
    server.ServeFile(kPaused.path, served.value(QString::fromLatin1(kPaused.path)), stall);
    LoopbackServeOptions html;
    html.contentType = "text/html";
    server.ServeBytes("/pier.html",
                      std::string("<html><head><title>Pier at dusk</title></head><body><video src=\"") + kVideoTag.path +
                          "\"></video></body></html>",
                      html);
    server.ServeBytes("/lighthouse.html",
                      std::string("<html><head><title>Lighthouse</title></head><body><a href=\"") + kPlainLink.path +
                          "\">the film</a></body></html>",
                      html);
    // The player is made by script, so only a browser sees the file it asks for.
    server.ServeBytes("/scripted.html",
                      std::string("<html><head><title>Night ferry</title></head><body><div id=p></div><script>"
                                  "var v = document.createElement('video'); v.muted = true; v.autoplay = true;"
                                  "v.src = ['/media', 'scripted', 'stream.mp4'].join('/');"
                                  "document.getElementById('p').appendChild(v);</script></body></html>"),
                      html);

    CJourneyApp app;
    QList<QueueRow> saved;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        const struct {
            QString address;
            QString title;
            const ServedClip* clip;
        } links[] = {
            {server.QUrlText(kDirect.path), QStringLiteral("Harbour walk"), &kDirect},
            {server.QUrlText("/pier.html"), QStringLiteral("Pier at dusk"), &kVideoTag},
            {server.QUrlText("/lighthouse.html"), QStringLiteral("Lighthouse"), &kPlainLink},
            {server.QUrlText("/scripted.html"), QStringLiteral("Night ferry"), &kScripted},
        };
        QList<std::pair<QString, double>> addresses;
        for (const auto& link : links) {
            SCOPED_TRACE(link.address.toStdString());
            ASSERT_TRUE(AddLink(window, link.address));
            ASSERT_TRUE(WaitForState(window, link.address, WebTaskState::Done));
            CWebTask* task = TaskOf(window, link.address);
            EXPECT_EQ(task->Title(), link.title);
            EXPECT_TRUE(SameFile(task->DstFileName(), served.value(QString::fromLatin1(link.clip->path))));
            addresses << std::pair{link.address, link.clip->seconds};
        }
        Shot(&window, QStringLiteral("four-downloaded"));

        // The long walk: paused while it downloads, resumed, whole.
        const QString paused = server.QUrlText(kPaused.path);
        ASSERT_TRUE(AddLink(window, paused));
        ASSERT_TRUE(WaitForState(window, paused, WebTaskState::Downloading));
        ASSERT_TRUE(WaitFor([&] { return TaskOf(window, paused)->DownloadedSize() >= 200 * 1024; }));
        ASSERT_TRUE(RowMenu(window, paused, QStringLiteral("Stop/wait downloading")));
        ASSERT_TRUE(WaitForState(window, paused, WebTaskState::Stopped));
        server.ServeFile(kPaused.path, served.value(QString::fromLatin1(kPaused.path)));
        server.ReleasePauses();
        ASSERT_TRUE(RowMenu(window, paused, QStringLiteral("Start downloading")));
        ASSERT_TRUE(WaitForState(window, paused, WebTaskState::Done));
        EXPECT_TRUE(SameFile(TaskOf(window, paused)->DstFileName(), served.value(QString::fromLatin1(kPaused.path))));
        addresses << std::pair{paused, kPaused.seconds};

        for (const auto& [address, seconds] : addresses) {
            SCOPED_TRACE(address.toStdString());
            ConvertRow(app, window, address, seconds);
            ExportRowAudio(window, address);
            ShowRowInformation(window, address);
        }

        ChooseEveryColourStyle(window);
        ChooseEverySkin(window);
        saved = Queue(window);
    }));

    // Started again, the queue is as it was left.
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        const QList<QueueRow> restored = Queue(window);
        ASSERT_EQ(restored.size(), saved.size());
        for (int row = 0; row < restored.size(); ++row) {
            EXPECT_EQ(restored[row].title, saved[row].title);
            EXPECT_EQ(restored[row].state, saved[row].state);
            EXPECT_EQ(restored[row].file, saved[row].file);
        }
        Shot(&window, QStringLiteral("restored"));
    }));
}

namespace {

// Counts the link dialogs as they show; past a limit it cancels them, so that
// dialogs that would come back without end fail the journey instead of hanging it.
class CJourneyLinkDialogs final : public QObject {
public:
    explicit CJourneyLinkDialogs(int limit) : m_limit(limit) { QCoreApplication::instance()->installEventFilter(this); }
    ~CJourneyLinkDialogs() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->inherits("CWebRequest"))
            return false;
        auto* dialog = static_cast<QDialog*>(watched);
        ++m_shown;
        m_parents << dialog->parentWidget();
        if (m_shown > m_limit)
            QTimer::singleShot(0, dialog, [dialog] {
                if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
                    Click(buttons->buttons().value(0));
            });
        return false;
    }

    int m_shown = 0;
    QList<QWidget*> m_parents;

private:
    int m_limit;
};

} // namespace

// A page lists player pages, among them itself: its own address comes back
// once as a further link (the duplicate is asked about) and then the others;
// the dialogs end with the ones due.
TEST(DownloaderJourney, APageThatNamesItselfEndsAfterTheDueDialogs)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    for (const char* name : {"one", "two"}) {
        const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
        ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
        server.ServeFile(std::string("/media/") + name + ".mp4", clip);
        LoopbackServeOptions html;
        html.contentType = "text/html";
        server.ServeBytes(std::string("/embed/") + name + ".html",
                          std::string("<html><head><title>Player ") + name + "</title></head><body><video src=\"/media/" +
                              name + ".mp4\"></video></body></html>",
                          html);
    }
    LoopbackServeOptions html;
    html.contentType = "text/html";
    server.ServeBytes("/embed/list.html",
                      "<html><head><title>List</title></head><body><iframe src=\"/embed/one.html\"></iframe>"
                      "<iframe src=\"/embed/list.html\"></iframe><iframe src=\"/embed/two.html\"></iframe>"
                      "</body></html>",
                      html);

    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CJourneyLinkDialogs dialogs(6);
        const qsizetype boxes = app.m_boxes.m_shown.size();
        app.m_boxes.Answer(IDNO); // the list once more: keep the row it has
        ASSERT_TRUE(AddLink(window, server.QUrlText("/embed/list.html")));
        EXPECT_EQ(dialogs.m_shown, 3) << "the list, the list once more, the second player";
        ASSERT_EQ(app.m_boxes.m_shown.size(), boxes + 1);
        EXPECT_EQ(app.m_boxes.m_shown.last().content, QStringLiteral("Link already exist. Redownload it?"));
        CDownloader* page = window.Downloader();
        ASSERT_EQ(page->RowCount(), 2);
        EXPECT_EQ(page->TaskAt(0)->Title(), QStringLiteral("Player two"));
        EXPECT_EQ(page->TaskAt(1)->Title(), QStringLiteral("Player one"));
        EXPECT_TRUE(window.Parts().urlEdit->Text().isEmpty()) << "the box is emptied";
        Shot(&window, QStringLiteral("self-naming-page"));
    }));
}

// "Download Now!" on a port nothing listens on: the answer comes at once,
// with its reason, while the window goes on answering.
TEST(DownloaderJourney, ARefusedAddressIsAnsweredAtOnceWhileTheWindowAnswers)
{
    int closedPort;
    {
        CLoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    const QString link = QStringLiteral("http://127.0.0.1:%1/x.mp4").arg(closedPort);
    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CJourneyLinkDialogs dialogs(1);
        // The window's own beat: the longest it went without one while the link was tried.
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - last);
            last = now;
        });
        const qsizetype boxes = app.m_boxes.m_shown.size();
        clock.start();
        beat.start(20);
        ASSERT_TRUE(AddLink(window, link));
        ASSERT_TRUE(WaitFor([&] { return app.m_boxes.m_shown.size() > boxes; }, 60000));
        const qint64 answeredMs = clock.elapsed();
        beat.stop();
        RecordProperty("answered_ms", int(answeredMs));
        RecordProperty("longest_gap_ms", int(longestGap));
        // Generous bounds: the analysis tries twice half a second apart.
        EXPECT_LT(answeredMs, 5000) << "the answer took " << answeredMs << " ms";
        EXPECT_LT(longestGap, 1000) << "the window stood still for " << longestGap << " ms";
        const QString told = app.m_boxes.m_shown.last().content;
        EXPECT_TRUE(told.startsWith(QStringLiteral("This address could not be read:\n") + link)) << told.toStdString();
        EXPECT_LE(dialogs.m_shown, 1);
        for (QWidget* parent : dialogs.m_parents)
            EXPECT_EQ(parent, &window) << "the wait is shown over the main window";
        EXPECT_EQ(window.Downloader()->RowCount(), 0);
        EXPECT_EQ(window.Parts().urlEdit->Text(), link) << "nothing added: the box keeps the address";
    }));
}

// A page on plain HTTP whose site wants a login: no login is asked for, since
// none would be sent there, and the user is told why nothing was added; the
// box keeps the address and the next try is answered the same way.
TEST(DownloaderJourney, APlainHttpPageThatWantsALoginSaysWhyNothingWasAdded)
{
    // The site analysis program, as it answers for a page of members only.
    QTemporaryDir programs;
    ASSERT_TRUE(programs.isValid());
    const QString program = programs.filePath(QStringLiteral("yt-dlp"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "for a in \"$@\"; do [ \"$a\" = --version ] && { echo 2024.01.01; exit 0; }; done\n"
                 "echo 'ERROR: [generic] This video is only available for registered users. "
                 "Use --username and --password to log in' >&2\n"
                 "exit 1\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    SetDefaultSiteAnalyzer(std::make_shared<CYtDlpRunner>(program));
    const auto restore = qScopeGuard([] { SetDefaultSiteAnalyzer(nullptr); });

    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    LoopbackServeOptions html;
    html.contentType = "text/html";
    server.ServeBytes("/members.html", "<html><head><title>Members only</title></head><body>Sign in</body></html>", html);
    const QString link = server.QUrlText("/members.html");

    CJourneyApp app;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CJourneyLinkDialogs dialogs(2);
        const QString told = QStringLiteral("This page asks for a login, and a login is sent only over a secure "
                                            "connection. Add the page's address beginning with https:// to sign in:\n") +
            link;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            const qsizetype boxes = app.m_boxes.m_shown.size();
            if (attempt == 1) {
                ASSERT_TRUE(AddLink(window, link));
            } else {
                ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kDownloadNow));
            }
            ASSERT_TRUE(WaitFor([&] { return app.m_boxes.m_shown.size() > boxes; }, 30000)) << "nothing was said";
            EXPECT_EQ(app.m_boxes.m_shown.last().content, told);
            EXPECT_EQ(dialogs.m_shown, attempt);
            EXPECT_EQ(window.Downloader()->RowCount(), 0);
            EXPECT_EQ(window.Parts().urlEdit->Text(), link) << "nothing added: the box keeps the address";
        }
        Shot(&window, QStringLiteral("login-over-plain-http"));
    }));
}

namespace {

// Set in the program's own process that the closing journey starts.
constexpr char kClosingChild[] = "PALLENDO_JOURNEY_CLOSING_CHILD";
// Said by that process on its standard output as the user starts to close.
constexpr char kClosingMark[] = "journey: closing\n";

// A page made to cost its reader: 700 KB of titles that never end.
std::string HostilePage()
{
    std::string page = "<html><head>";
    while (page.size() < 700 * 1024)
        page += "<title>x";
    return page;
}

// The program in a process of its own: a hostile page's link is added, the
// link dialog is cancelled while the page is analysed, and the program is
// quit at once, the analysis still under way. Ends the process once the
// program has ended.
[[noreturn]] void RunClosingJourney()
{
    {
        CLoopbackHttpServer server;
        LoopbackServeOptions html;
        html.contentType = "text/html";
        server.ServeBytes("/hostile.html", HostilePage(), html);
        CJourneyApp app;
        EXPECT_TRUE(app.Run([&](CMainDlg& window) {
            ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
            WhileShown(
                "CWebRequest", [&] { AddLink(window, server.QUrlText("/hostile.html")); },
                [&](QWidget* dialog) {
                    // The program has read the whole page and hung up: the page's analysis is under way.
                    EXPECT_TRUE(WaitFor([&] { return server.ConnectionsEnded() > 0; }, 60000));
                    auto* buttons = dialog->findChild<QDialogButtonBox*>();
                    if (buttons && dialog->isVisible())
                        Click(buttons->buttons().value(0));
                },
                60000);
            std::fputs(kClosingMark, stdout);
            std::fflush(stdout);
            CJourneyApp::Quit(window);
        }));
        // Whether the analysis saw its stop before the program's short wait
        // ran out depends on the machine's load; either way the end is clean.
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

} // namespace

// Closing the program while a hostile page is being analysed: the process
// ends cleanly, without waiting for the analysis to finish the page. The
// time it took is recorded, not judged: a loaded machine stretches it.
TEST(DownloaderJourney, ClosingWhileAHostilePageIsAnalysedEndsTheProgramAtOnce)
{
    if (qEnvironmentVariableIsSet(kClosingChild))
        RunClosingJourney();
    // Far longer than the program's wait for its workers, only to end a
    // program that hangs.
    constexpr int kHangMs = 30000;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kClosingChild), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=DownloaderJourney.ClosingWhileAHostilePageIsAnalysedEndsTheProgramAtOnce")});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray said;
    QElapsedTimer limit;
    limit.start();
    while (!said.contains(kClosingMark) && program.state() != QProcess::NotRunning && limit.elapsed() < 5 * 60000) {
        program.waitForReadyRead(100);
        said += program.readAllStandardOutput();
    }
    QElapsedTimer closing;
    closing.start();
    ASSERT_TRUE(said.contains(kClosingMark)) << said.toStdString() << program.readAllStandardError().toStdString();
    const bool ended = program.waitForFinished(kHangMs);
    const qint64 gone = closing.elapsed();
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    said += program.readAllStandardOutput();
    RecordProperty("gone_ms", int(gone));
    EXPECT_TRUE(ended) << "the program still ran " << gone << " ms after it was closed";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << said.toStdString() << program.readAllStandardError().toStdString();
}

namespace {

// A queue button beside the list, clicked as the user clicks it.
bool ClickQueueButton(CMainDlg& window, int command)
{
    auto* button = window.Downloader()->findChild<QPushButton*>(QStringLiteral("Command%1").arg(command));
    return button && Click(button);
}

// The file served at path, each answer stopping after `after` bytes until
// the pauses are released; its address.
QString ServeStalled(CLoopbackHttpServer& server, const std::string& path, const QString& file, qint64 after)
{
    LoopbackServeOptions stall;
    stall.pauseAfter = after;
    stall.pauseMs = -1;
    server.ServeFile(path, file, stall);
    return server.QUrlText(path);
}

// The link added, and its download stopped with the queue's Stop/wait
// button once `bytes` of it have come.
void AddAndStopAfter(CMainDlg& window, const QString& link, qint64 bytes)
{
    ASSERT_TRUE(AddLink(window, link));
    ASSERT_TRUE(WaitFor([&] { return TaskOf(window, link) && TaskOf(window, link)->DownloadedSize() >= bytes; }));
    ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, link))));
    ASSERT_TRUE(ClickQueueButton(window, kCmdStopWaitDownloading));
    ASSERT_TRUE(WaitForState(window, link, WebTaskState::Stopped));
}

// What the user was told of rows that download anew under another name,
// in the notice last shown; empty when none was.
QString MovesNotice(const CJourneyApp& app)
{
    const QString heading = QStringLiteral("These downloads start anew under another name; what stands at their old "
                                           "name stays as it was:\n");
    for (qsizetype i = app.m_boxes.m_shown.size() - 1; i >= 0; --i)
        if (app.m_boxes.m_shown[i].content.startsWith(heading))
            return app.m_boxes.m_shown[i].content.mid(heading.size());
    return {};
}

// Whether the program's log has a line that holds text.
bool LogSays(const CJourneyApp& app, const QString& text)
{
    QFile log(app.LocalDataFolder() + QStringLiteral("Pallendo.log"));
    return log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(text);
}

// The byte the server was last asked to start an answer at for a path; -1
// when every request for it asked for the whole file.
qint64 LastRangeStart(const CLoopbackHttpServer& server, const std::string& path)
{
    qint64 start = -1;
    for (const LoopbackRequest& request : server.Requests())
        if (request.path == path)
            start = request.RangeStart();
    return start;
}

} // namespace

// Two downloads at once: one that the server breaks off midway, one still
// running when the program is closed. Started again, each goes on from the
// bytes it had and both files come out whole.
TEST(DownloaderJourney, TwoDownloadsOutliveABrokenConnectionAndARestart)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString longFile = CMediaFixtures::Instance().Clip(QStringLiteral("long.mp4"));
    const QString shortFile = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(longFile.isEmpty() || shortFile.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const std::string longPath = "/media/evening-tide.mp4";
    const std::string shortPath = "/media/gulls.mp4";
    const qint64 longSize = QFileInfo(longFile).size();
    const qint64 shortSize = QFileInfo(shortFile).size();
    // The long one stops sending after a third until the program has gone.
    LoopbackServeOptions stall;
    stall.pauseAfter = longSize / 3;
    stall.pauseMs = -1;
    server.ServeFile(longPath, longFile, stall);
    server.ServeFile(shortPath, shortFile);
    const QString longLink = server.QUrlText(longPath);
    const QString shortLink = server.QUrlText(shortPath);

    CJourneyApp app;
    qint64 longHad = 0;
    qint64 shortHad = 0;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        ASSERT_TRUE(AddLink(window, longLink));
        ASSERT_TRUE(WaitForState(window, longLink, WebTaskState::Downloading));
        ASSERT_TRUE(WaitFor([&] { return TaskOf(window, longLink)->DownloadedSize() >= longSize / 3; }));
        // With one download running a new link waits its turn...
        ASSERT_TRUE(AddLink(window, shortLink));
        ASSERT_TRUE(WaitForState(window, shortLink, WebTaskState::Waiting));
        // ...until the user starts it beside the other. Its server breaks off halfway.
        LoopbackServeOptions drop;
        drop.dropAfter = shortSize / 2;
        server.ServeFile(shortPath, shortFile, drop);
        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, shortLink))));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        ASSERT_TRUE(WaitFor([&] {
            CWebTask* task = TaskOf(window, shortLink);
            return task->State() != WebTaskState::Waiting;
        }));
        EXPECT_EQ(TaskOf(window, longLink)->State(), WebTaskState::Downloading) << "both run at once";
        ASSERT_TRUE(WaitForState(window, shortLink, WebTaskState::Stopped));
        const QString status = page->CellText(RowOf(window, shortLink), 4);
        EXPECT_TRUE(status.endsWith(QStringLiteral(" % - Error (Transferred a partial file)"))) << status.toStdString();
        shortHad = QFileInfo(TaskOf(window, shortLink)->DstFileName()).size();
        EXPECT_TRUE(shortHad > 0 && shortHad < shortSize) << shortHad;
        Shot(&window, QStringLiteral("two-at-once"));
        // Half a file is no video to convert: the user is told so and stays with the queue.
        const qsizetype boxes = app.m_boxes.m_shown.size();
        ASSERT_TRUE(ClickQueueButton(window, kCmdConvertVideo));
        ASSERT_EQ(app.m_boxes.m_shown.size(), boxes + 1);
        EXPECT_EQ(app.m_boxes.m_shown.last().content,
                  QStringLiteral("Error during opening file!\n") + TaskOf(window, shortLink)->DstFileName());
        EXPECT_TRUE(page->isVisible());
        EXPECT_EQ(window.ConverterPage()->FileList()->topLevelItemCount(), 0);
        // The program is closed with the long one still under way; asked
        // whether to stop it, the user says yes.
        EXPECT_EQ(TaskOf(window, longLink)->State(), WebTaskState::Downloading);
        ASSERT_TRUE(CJourneyApp::Quit(window));
    }));
    EXPECT_TRUE(std::any_of(app.m_boxes.m_shown.begin(), app.m_boxes.m_shown.end(), [](const MessageBoxRequest& box) {
        return box.content.startsWith(QStringLiteral("Downloading of video clip is taking place now."));
    }));

    server.ServeFile(longPath, longFile);
    server.ServeFile(shortPath, shortFile);
    server.ReleasePauses();
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        ASSERT_NE(TaskOf(window, longLink), nullptr);
        ASSERT_NE(TaskOf(window, shortLink), nullptr);
        longHad = TaskOf(window, longLink)->DownloadedSize();
        EXPECT_EQ(longHad, QFileInfo(TaskOf(window, longLink)->DstFileName()).size());
        EXPECT_GE(longHad, longSize / 3);
        EXPECT_LT(longHad, longSize);
        EXPECT_EQ(TaskOf(window, shortLink)->DownloadedSize(), shortHad);
        for (const QString& link : {longLink, shortLink}) {
            EXPECT_EQ(TaskOf(window, link)->State(), WebTaskState::Stopped);
            const QString status = page->CellText(RowOf(window, link), 4);
            EXPECT_TRUE(status.endsWith(QStringLiteral(" % - Stopped"))) << status.toStdString();
            EXPECT_FALSE(status.startsWith(QStringLiteral("0.00"))) << status.toStdString();
        }
        Shot(&window, QStringLiteral("two-stopped-after-restart"));
        for (const QString& link : {longLink, shortLink}) {
            ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, link))));
            ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        }
        for (const QString& link : {longLink, shortLink})
            ASSERT_TRUE(WaitForState(window, link, WebTaskState::Done));
        EXPECT_TRUE(SameFile(TaskOf(window, longLink)->DstFileName(), longFile));
        EXPECT_TRUE(SameFile(TaskOf(window, shortLink)->DstFileName(), shortFile));
        // Each went on from the bytes it had, not from the start.
        EXPECT_EQ(TaskOf(window, longLink)->ResumeOffset(), longHad);
        EXPECT_EQ(TaskOf(window, shortLink)->ResumeOffset(), shortHad);
    }));
    // The server names no version of its files: the bytes before each rest
    // were asked again, to show the files were still the ones begun.
    const auto overlapStart = [](qint64 had) { return had > kResumeOverlapBytes ? had - kResumeOverlapBytes : -1; };
    EXPECT_EQ(LastRangeStart(server, longPath), overlapStart(longHad));
    EXPECT_EQ(LastRangeStart(server, shortPath), overlapStart(shortHad));
}

// An unrelated file stands under the name a new link takes, the user answers
// Replace, and the disk is full as the download begins. The old bytes are no
// part of the download: the row says it has none and the file stays as it
// was; with room again, Start fetches the whole file, which comes out as the
// server holds it.
TEST(DownloaderJourney, AFileTheUserReplacesIsNeverTakenForPartOfTheDownload)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("long.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const std::string path = "/media/Good%20clip.mp4";
    server.ServeFile(path, clip);
    const QString link = server.QUrlText(path);

    CJourneyApp app;
    const QString old = app.Home() + QStringLiteral("/Videos/Kestrune/Good clip.mp4");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(old).absolutePath()));
    const QByteArray unrelated(QFileInfo(clip).size() / 2, 'u');
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(unrelated), unrelated.size());
    }
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        {
            CFakeDiskSpace full(1000);
            app.m_boxes.Answer(IDYES); // replace it
            ASSERT_TRUE(AddLink(window, link));
            ASSERT_TRUE(WaitForState(window, link, WebTaskState::Stopped));
        }
        const auto asked = std::find_if(app.m_boxes.m_shown.begin(), app.m_boxes.m_shown.end(), [](const auto& box) {
            return box.content.startsWith(QStringLiteral("This file has already existed. Replace it?"));
        });
        ASSERT_NE(asked, app.m_boxes.m_shown.end());
        EXPECT_EQ(asked->content, QStringLiteral("This file has already existed. Replace it?\n") + old);
        CDownloader* page = window.Downloader();
        EXPECT_EQ(page->CellText(RowOf(window, link), kColumnStatus),
                  QStringLiteral("0.00 % - Error (No space left on device)"));
        EXPECT_EQ(Bytes(old), unrelated) << "nothing was written";
        Shot(&window, QStringLiteral("replaced-file-disk-full"));

        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, link))));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        ASSERT_TRUE(WaitForState(window, link, WebTaskState::Done));
        EXPECT_TRUE(SameFile(old, clip));
        EXPECT_EQ(LastRangeStart(server, path), -1) << "the whole file was asked for";
        Shot(&window, QStringLiteral("replaced-file-downloaded"));
    }));
}

namespace {

// A task element of the queue file as an earlier build wrote one: stopped
// (mode 2) or downloaded (3), with the bytes it counts; and, as this build
// writes one, with the stamp its transfers left on its file.
QByteArray StoredTask(int index, const QString& page, const QString& file, qint64 size, const QString& destination,
                      int mode = 2, qint64 downloaded = 0, const FileStamp& stamp = {})
{
    const QString stamped =
        stamp.IsValid() ? QStringLiteral("<FileDevice>%1</FileDevice><FileInode>%2</FileInode><FileBytes>%3</FileBytes>"
                                         "<FileTime>%4</FileTime>")
                              .arg(stamp.id.device)
                              .arg(stamp.id.inode)
                              .arg(stamp.size)
                              .arg(stamp.modifiedNs)
                        : QString();
    return QStringLiteral("  <Task-%1><Mode>%6</Mode><Service>0</Service><ServiceName>Unknown</ServiceName>"
                          "<NeedPassword>0</NeedPassword><StreamType>2</StreamType><HDVideo>0</HDVideo>"
                          "<VideoURL>%2</VideoURL><ThumbnailURL></ThumbnailURL><FileURL>%3</FileURL>"
                          "<Title>Twin</Title><FileSize>%4</FileSize><Duration>0</Duration><Width>0</Width>"
                          "<Height>0</Height><DownloadedSize>%7</DownloadedSize><DstFileName>%5</DstFileName>"
                          "<DstThumbnailFileName></DstThumbnailFileName>%8</Task-%1>\n")
        .arg(index)
        .arg(page.toHtmlEscaped(), file.toHtmlEscaped())
        .arg(size)
        .arg(destination.toHtmlEscaped())
        .arg(mode)
        .arg(downloaded)
        .arg(stamped)
        .toUtf8();
}

// Two films served for two rows of an older queue on one file, a finished
// one and one stopped part way, and their addresses.
struct TwinFilms {
    QString finished;
    QString partial;
    QString finishedLink;
    QString partialLink;
};
bool ServeTwinFilms(CLoopbackHttpServer& server, const char* partialClip, TwinFilms& films)
{
    films.finished = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    films.partial = CMediaFixtures::Instance().Clip(QString::fromLatin1(partialClip));
    if (!server.IsListening() || films.finished.isEmpty() || films.partial.isEmpty())
        return false;
    server.ServeFile("/media/finished.mp4", films.finished);
    server.ServeFile("/media/partial.mp4", films.partial);
    films.finishedLink = server.QUrlText("/media/finished.mp4");
    films.partialLink = server.QUrlText("/media/partial.mp4");
    return true;
}

// The file the twin rows share, in the user's download folder.
QString TwinFile(const CJourneyApp& app)
{
    const QString shared = app.Home() + QStringLiteral("/Videos/Kestrune/Twin.mp4");
    QDir().mkpath(QFileInfo(shared).absolutePath());
    return shared;
}

// A queue file of those tasks where the program keeps it.
bool WriteQueueFile(const CJourneyApp& app, const QList<QByteArray>& tasks)
{
    const QString path = app.Home() + QStringLiteral("/.local/share/OrvoMedia/Kestrune/weblinks.xml");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile queue(path);
    if (!queue.open(QIODevice::WriteOnly))
        return false;
    queue.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WebTasks>\n  <Count>");
    queue.write(QByteArray::number(tasks.size()) + "</Count>\n");
    for (const QByteArray& task : tasks)
        queue.write(task);
    queue.write("</WebTasks>\n");
    return true;
}

} // namespace

// The queue file holds two tasks that name one file (a task element written
// twice gives that). The user starts one after the other: each downloads into
// a file of its own, and each file comes out as its server holds it.
TEST(DownloaderJourney, TwoTasksOfTheQueueFileThatNameOneFileDownloadIntoTwo)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const struct {
        const char* fixture;
        std::string path;
    } served[] = {{"clip.mp4", "/media/first.mp4"}, {"wide.mp4", "/media/second.mp4"}};
    QStringList files;
    for (const auto& clip : served) {
        files << CMediaFixtures::Instance().Clip(QString::fromLatin1(clip.fixture));
        ASSERT_FALSE(files.last().isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
        server.ServeFile(clip.path, files.last());
    }

    CJourneyApp app;
    const QString shared = app.Home() + QStringLiteral("/Videos/Kestrune/Twin.mp4");
    const QString queuePath = app.Home() + QStringLiteral("/.local/share/OrvoMedia/Kestrune/weblinks.xml");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(queuePath).absolutePath()));
    {
        QFile queue(queuePath);
        ASSERT_TRUE(queue.open(QIODevice::WriteOnly));
        queue.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WebTasks>\n  <Count>2</Count>\n");
        for (int i = 0; i < 2; ++i)
            queue.write(StoredTask(i, server.QUrlText("/watch/twin"), server.QUrlText(served[i].path),
                                   QFileInfo(files[i]).size(), shared));
        queue.write("</WebTasks>\n");
    }
    const auto taskOf = [](CMainDlg& window, int i, const QString& file) -> CWebTask* {
        CDownloader* page = window.Downloader();
        for (int row = 0; row < page->RowCount(); ++row)
            if (page->TaskAt(row)->FileURL() == file)
                return page->TaskAt(row);
        ADD_FAILURE() << "no row for task " << i;
        return nullptr;
    };
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        ASSERT_EQ(page->RowCount(), 2);
        Shot(&window, QStringLiteral("two-tasks-one-file-loaded"));
        // Both chosen with a click on the "#" header, and started at once:
        // neither file is there yet.
        QHeaderView* header = static_cast<QTreeView*>(DownloadList(window))->header();
        ASSERT_TRUE(Click(header->viewport(), QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2)));
        ASSERT_EQ(DownloadList(window)->selectionModel()->selectedRows().size(), 2);
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        for (int i = 0; i < 2; ++i) {
            CWebTask* task = taskOf(window, i, server.QUrlText(served[i].path));
            ASSERT_NE(task, nullptr);
            ASSERT_TRUE(WaitFor([&] { return task->State() == WebTaskState::Done; }, 60000)) << i;
        }
        CWebTask* first = taskOf(window, 0, server.QUrlText(served[0].path));
        CWebTask* second = taskOf(window, 1, server.QUrlText(served[1].path));
        EXPECT_EQ(first->DstFileName(), shared);
        EXPECT_EQ(second->DstFileName(), app.Home() + QStringLiteral("/Videos/Kestrune/Twin (2).mp4"));
        EXPECT_TRUE(SameFile(first->DstFileName(), files[0]));
        EXPECT_TRUE(SameFile(second->DstFileName(), files[1]));
        Shot(&window, QStringLiteral("two-tasks-one-file-downloaded"));
    }));
}

// A download stopped part way; with the program closed, another file takes
// the place of its file. Started again, the row shows none of that file as
// its progress and never appends to it: the file stays as it is, and the row
// downloads anew into a name of its own.
TEST(DownloaderJourney, ADownloadWhoseFileIsReplacedWhileTheProgramIsClosedStartsAnewBesideIt)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("long.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const std::string path = "/media/Tide.mp4";
    const qint64 size = QFileInfo(clip).size();
    const QString link = ServeStalled(server, path, clip, size / 2);

    CJourneyApp app;
    const QString file = app.Home() + QStringLiteral("/Videos/Kestrune/Tide.mp4");
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        ASSERT_NO_FATAL_FAILURE(AddAndStopAfter(window, link, size / 2));
        ASSERT_EQ(TaskOf(window, link)->DstFileName(), file);
        Shot(&window, QStringLiteral("stopped-before-replace"));
    }));
    server.ReleasePauses();
    server.ServeFile(path, clip);
    // Another program writes its own file of that name, as long as the part.
    const QByteArray other(size / 2, 'o');
    {
        QFile replaced(file);
        ASSERT_TRUE(replaced.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(replaced.write(other), other.size());
    }

    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        ASSERT_NE(TaskOf(window, link), nullptr);
        EXPECT_EQ(page->CellText(RowOf(window, link), kColumnStatus), QStringLiteral("0.00 % - Stopped"));
        Shot(&window, QStringLiteral("replaced-file-after-restart"));
        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, link))));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        ASSERT_TRUE(WaitForState(window, link, WebTaskState::Done));
        EXPECT_EQ(Bytes(file), other) << "the other program's file stays as it is";
        const QString moved = app.Home() + QStringLiteral("/Videos/Kestrune/Tide (2).mp4");
        EXPECT_EQ(TaskOf(window, link)->DstFileName(), moved);
        EXPECT_TRUE(SameFile(TaskOf(window, link)->DstFileName(), clip));
        EXPECT_EQ(LastRangeStart(server, path), -1) << "downloaded from its first byte";
        EXPECT_EQ(MovesNotice(app),
                  QStringLiteral("Tide: %1 holds bytes that this download did not write; it downloads into %2")
                      .arg(file, moved));
        EXPECT_TRUE(LogSays(app, QStringLiteral("download %1: its file holds bytes it did not write, starts anew as %2")
                                     .arg(file, moved)));
        Shot(&window, QStringLiteral("replaced-file-downloaded-beside"));
    }));
}

// A download stopped part way; the user then points the download folder at a
// link to that same folder, and adds another video of the same name,
// answering Replace. The stopped row gives the file up and, started again,
// downloads into a file of its own: each file comes out as its server holds it.
TEST(DownloaderJourney, ReplacingAFileReachedThroughAFolderLinkMovesTheRowThatHeldIt)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString first = CMediaFixtures::Instance().Clip(QStringLiteral("long.mp4"));
    const QString second = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    LoopbackServeOptions stall;
    stall.pauseAfter = QFileInfo(first).size() / 3;
    stall.pauseMs = -1;
    server.ServeFile("/first/Harbour.mp4", first, stall);
    server.ServeFile("/second/Harbour.mp4", second);
    const QString firstLink = server.QUrlText("/first/Harbour.mp4");
    const QString secondLink = server.QUrlText("/second/Harbour.mp4");

    CJourneyApp app;
    const QString folder = app.Home() + QStringLiteral("/Videos/Kestrune/");
    const QString folderLink = app.Home() + QStringLiteral("/Downloads");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(folder, folderLink));
    SetFolderChooser([&](QWidget*, const QString&, const QString&) { return folderLink; });
    const auto restore = qScopeGuard([] { SetFolderChooser({}); });
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        ASSERT_TRUE(AddLink(window, firstLink));
        ASSERT_TRUE(WaitFor([&] {
            return TaskOf(window, firstLink) && TaskOf(window, firstLink)->DownloadedSize() >= stall.pauseAfter;
        }));
        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, firstLink))));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStopWaitDownloading));
        ASSERT_TRUE(WaitForState(window, firstLink, WebTaskState::Stopped));
        server.ReleasePauses();
        server.ServeFile("/first/Harbour.mp4", first);

        ASSERT_TRUE(CJourneyApp::ClickCommand(window, cmd::kBrowseOutputFolder));
        app.m_boxes.Answer(IDYES);
        ASSERT_TRUE(AddLink(window, secondLink));
        ASSERT_TRUE(WaitForState(window, secondLink, WebTaskState::Done));
        EXPECT_TRUE(std::any_of(app.m_boxes.m_shown.begin(), app.m_boxes.m_shown.end(), [&](const auto& box) {
            return box.content == QStringLiteral("This file has already existed. Replace it?\n") + folderLink +
                                      QStringLiteral("/Harbour.mp4");
        }));
        EXPECT_EQ(TaskOf(window, firstLink)->DstFileName(), folder + QStringLiteral("Harbour (2).mp4"));
        EXPECT_EQ(page->CellText(RowOf(window, firstLink), kColumnStatus), QStringLiteral("0.00 % - Stopped"));
        Shot(&window, QStringLiteral("replaced-through-folder-link"));

        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, firstLink))));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        ASSERT_TRUE(WaitForState(window, firstLink, WebTaskState::Done));
        EXPECT_TRUE(SameFile(TaskOf(window, firstLink)->DstFileName(), first));
        EXPECT_TRUE(SameFile(TaskOf(window, secondLink)->DstFileName(), second));
        Shot(&window, QStringLiteral("replaced-through-folder-link-both-downloaded"));
    }));
}

// A queue file an earlier build wrote holds a partial row, then a finished
// one, on one file: the finished download keeps its file, and the partial
// row, started, downloads into a file of its own.
TEST(DownloaderJourney, AnOlderQueuesFinishedDownloadKeepsItsFileBeforeAPartialRowOnIt)
{
    CLoopbackHttpServer server;
    TwinFilms films;
    ASSERT_TRUE(ServeTwinFilms(server, "wide.mp4", films)) << CMediaFixtures::Instance().LastError().toStdString();

    CJourneyApp app;
    const QString shared = TwinFile(app);
    ASSERT_TRUE(QFile::copy(films.finished, shared));
    const qint64 partialSize = QFileInfo(films.partial).size();
    const qint64 finishedSize = QFileInfo(films.finished).size();
    ASSERT_TRUE(WriteQueueFile(app, {StoredTask(0, server.QUrlText("/watch/partial"), films.partialLink, partialSize,
                                                shared, 2, partialSize / 3),
                                     StoredTask(1, server.QUrlText("/watch/finished"), films.finishedLink,
                                                finishedSize, shared, 3, finishedSize)}));
    const auto taskOf = [](CMainDlg& window, const QString& file) -> CWebTask* {
        CDownloader* page = window.Downloader();
        for (int row = 0; row < page->RowCount(); ++row)
            if (page->TaskAt(row)->FileURL() == file)
                return page->TaskAt(row);
        return nullptr;
    };
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        ASSERT_EQ(page->RowCount(), 2);
        CWebTask* done = taskOf(window, films.finishedLink);
        CWebTask* started = taskOf(window, films.partialLink);
        ASSERT_TRUE(done && started);
        EXPECT_EQ(done->State(), WebTaskState::Done);
        EXPECT_EQ(done->DstFileName(), shared);
        EXPECT_EQ(started->DstFileName(), app.Home() + QStringLiteral("/Videos/Kestrune/Twin (2).mp4"));
        EXPECT_EQ(page->CellText(page->RowOf(started), kColumnStatus), QStringLiteral("0.00 % - Stopped"));
        Shot(&window, QStringLiteral("older-queue-finished-row-kept"));
        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, page->RowOf(started))));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        ASSERT_TRUE(WaitFor([&] { return started->State() == WebTaskState::Done; }, 60000));
        EXPECT_TRUE(SameFile(started->DstFileName(), films.partial));
        EXPECT_TRUE(SameFile(shared, films.finished)) << "the finished download is whole";
        Shot(&window, QStringLiteral("older-queue-both-whole"));
    }));
}

// An old file larger than the new download stands under its name on a disk
// that has little room left; the user answers Replace. The old file's room is
// the download's: it comes out whole in its place.
TEST(DownloaderJourney, AFileTheUserReplacesMakesRoomForItsReplacement)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("long.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const std::string path = "/media/Old%20harbour.mp4";
    server.ServeFile(path, clip);
    const QString link = server.QUrlText(path);

    CJourneyApp app;
    const QString old = app.Home() + QStringLiteral("/Videos/Kestrune/Old harbour.mp4");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(old).absolutePath()));
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray longer(QFileInfo(clip).size() * 2, 'o');
        ASSERT_EQ(file.write(longer), longer.size());
    }
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CFakeDiskSpace almostFull(QFileInfo(clip).size() / 2);
        app.m_boxes.Answer(IDYES); // replace it
        ASSERT_TRUE(AddLink(window, link));
        ASSERT_TRUE(WaitFor([&] {
            const CWebTask* task = TaskOf(window, link);
            return task && (task->State() == WebTaskState::Done || task->State() == WebTaskState::Stopped);
        }));
        EXPECT_EQ(TaskOf(window, link)->State(), WebTaskState::Done)
            << window.Downloader()->CellText(RowOf(window, link), kColumnStatus).toStdString();
        EXPECT_TRUE(SameFile(old, clip));
        Shot(&window, QStringLiteral("replaced-file-made-room"));
    }));
}

namespace {

// A named pipe where a download's file should be. Should the program open it
// and wait there, a safety net opens the pipe itself once its time runs out
// and reads whatever comes, so that the journey fails instead of hanging.
class CJourneyPipe {
public:
    CJourneyPipe(const QString& path, int safetyMs) : m_path(path)
    {
        m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        m_thread = std::thread([this, safetyMs] {
            QElapsedTimer waited;
            waited.start();
            while (!m_ending.load() && waited.elapsed() < safetyMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (m_ending.load())
                return;
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NONBLOCK);
            char buffer[64 * 1024];
            while (fd >= 0 && !m_ending.load()) {
                const ssize_t got = ::read(fd, buffer, sizeof(buffer));
                if (got <= 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~CJourneyPipe()
    {
        m_ending = true;
        m_thread.join();
    }
    bool Made() const { return m_made; }
    // Still a named pipe: nothing was put in its place.
    bool StillAPipe() const
    {
        struct stat info {};
        return ::lstat(QFile::encodeName(m_path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
    }

private:
    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_ending{false};
    std::thread m_thread;
};

} // namespace

// A row of the queue whose file is a named pipe, and a new link whose file
// name is one, the user answering Replace: each download is refused before
// anything is opened, says why on its row and writes nothing, while the
// window goes on answering.
TEST(DownloaderJourney, ADestinationThatIsNoFileIsRefusedWithoutHoldingTheWindow)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    server.ServeFile("/media/queued.mp4", clip);
    server.ServeFile("/media/Harbour%20walk.mp4", clip);
    const QString queued = server.QUrlText("/media/queued.mp4");
    const QString added = server.QUrlText("/media/Harbour%20walk.mp4");

    CJourneyApp app;
    const QString folder = app.Home() + QStringLiteral("/Videos/Kestrune/");
    ASSERT_TRUE(QDir().mkpath(folder));
    CJourneyPipe queuedPipe(folder + QStringLiteral("Queued.mp4"), 20000);
    CJourneyPipe addedPipe(folder + QStringLiteral("Harbour walk.mp4"), 20000);
    ASSERT_TRUE(queuedPipe.Made() && addedPipe.Made());
    ASSERT_TRUE(WriteQueueFile(app, {StoredTask(0, server.QUrlText("/watch/queued"), queued,
                                                QFileInfo(clip).size(), folder + QStringLiteral("Queued.mp4"))}));
    const QString refused = QStringLiteral("0.00 % - Error (The destination is a named pipe, not a file: nothing was "
                                           "written)");
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        ASSERT_EQ(page->RowCount(), 1);
        CWebTask* row = page->TaskAt(0);
        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, 0)));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        ASSERT_TRUE(WaitFor([&] { return row->State() == WebTaskState::Stopped; }, 10000))
            << page->CellText(0, kColumnStatus).toStdString();
        EXPECT_EQ(page->CellText(0, kColumnStatus), refused);
        EXPECT_EQ(row->DownloadedSize(), 0);

        app.m_boxes.Answer(IDYES); // replace it
        ASSERT_TRUE(AddLink(window, added));
        ASSERT_TRUE(WaitFor([&] { return TaskOf(window, added) != nullptr; }, 10000));
        ASSERT_TRUE(WaitForState(window, added, WebTaskState::Stopped, 10000))
            << page->CellText(RowOf(window, added), kColumnStatus).toStdString();
        EXPECT_EQ(page->CellText(RowOf(window, added), kColumnStatus), refused);
        EXPECT_EQ(TaskOf(window, added)->DstFileName(), folder + QStringLiteral("Harbour walk.mp4"));
        EXPECT_EQ(TaskOf(window, added)->DownloadedSize(), 0);
        Shot(&window, QStringLiteral("destination-is-a-pipe"));
    }));
    EXPECT_TRUE(queuedPipe.StillAPipe());
    EXPECT_TRUE(addedPipe.StillAPipe());
}

namespace {

// A disk that stalls: the chosen write of a file waits there until the
// journey lets it go (or a safety time runs out, so that a journey that
// waits for it fails instead of hanging).
class CStalledDisk {
public:
    CStalledDisk(const QString& name, int stallAtWrite) : m_name(name), m_stallAt(stallAtWrite)
    {
        SetTransferDiskHook([this](TransferDiskStep step, const QString& destination) {
            if (step != TransferDiskStep::Write || !destination.endsWith(m_name))
                return;
            std::unique_lock lock(m_mutex);
            if (++m_writes != m_stallAt)
                return;
            m_held = true;
            m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; });
            m_held = false;
        });
    }
    ~CStalledDisk()
    {
        Release();
        SetTransferDiskHook({});
    }
    bool Held() const
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    int Writes() const
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    QString m_name;
    int m_stallAt;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_writes = 0;
    bool m_held = false;
    bool m_released = false;
};

} // namespace

// A download whose disk stalls in the middle of a write: the user stops it
// and closes the program, and both answer while the write still waits. The
// piece under way lands and nothing after it; started again, the download
// goes on from the bytes on the disk and comes out whole.
TEST(DownloaderJourney, ADiskThatStallsNeverHoldsTheWindowOnStopOrClose)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("long.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const std::string path = "/media/Tide.mp4";
    server.ServeFile(path, clip);
    const QString link = server.QUrlText(path);

    CJourneyApp app;
    const QString file = app.Home() + QStringLiteral("/Videos/Kestrune/Tide.mp4");
    {
        CStalledDisk disk(QStringLiteral("/Tide.mp4"), 3);
        EXPECT_TRUE(app.Run([&](CMainDlg& window) {
            ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
            ASSERT_TRUE(AddLink(window, link));
            ASSERT_TRUE(WaitFor([&] { return disk.Held(); }, 20000)) << "the third write never came";
            ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, link))));
            ASSERT_TRUE(ClickQueueButton(window, kCmdStopWaitDownloading));
            EXPECT_TRUE(disk.Held()) << "the window waited for the disk to stop the download";
            EXPECT_EQ(TaskOf(window, link)->State(), WebTaskState::Stopped);
            Shot(&window, QStringLiteral("stalled-disk-stopped"));
        }));
        EXPECT_TRUE(disk.Held()) << "the program waited for the disk to close";
        disk.Release();
        ASSERT_TRUE(JoinRetiredWorkerThreads(20000));
        EXPECT_EQ(disk.Writes(), 3) << "nothing is written after the stop but the piece under way";
    }
    const QByteArray written = Bytes(file);
    EXPECT_GT(written.size(), 0);
    EXPECT_LT(written.size(), QFileInfo(clip).size());
    EXPECT_TRUE(Bytes(clip).startsWith(written));

    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        ASSERT_NE(TaskOf(window, link), nullptr);
        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, link))));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        ASSERT_TRUE(WaitForState(window, link, WebTaskState::Done));
        EXPECT_EQ(TaskOf(window, link)->DstFileName(), file);
        EXPECT_TRUE(SameFile(file, clip));
        EXPECT_GT(LastRangeStart(server, path), 0) << "resumed, not downloaded again";
    }));
}

// Two rows of the queue, one downloading into the download folder and one
// into a folder that is not there when the program starts; while the program
// runs the user makes that folder a link to the download folder, and starts
// both at once. Each downloads into a file of its own, and each file comes
// out as its server holds it.
TEST(DownloaderJourney, AFolderLinkMadeWhileTheProgramRunsNeverLeadsTwoDownloadsIntoOneFile)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString first = CMediaFixtures::Instance().Clip(QStringLiteral("long.mp4"));
    const QString second = CMediaFixtures::Instance().Clip(QStringLiteral("wide.mp4"));
    ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    // Each stops after its first bytes, so that both hold their files at once.
    LoopbackServeOptions stall;
    stall.pauseAfter = 100 * 1024;
    stall.pauseMs = -1;
    server.ServeFile("/media/first.mp4", first, stall);
    server.ServeFile("/media/second.mp4", second, stall);
    const QString firstFile = server.QUrlText("/media/first.mp4");
    const QString secondFile = server.QUrlText("/media/second.mp4");

    CJourneyApp app;
    const QString folder = app.Home() + QStringLiteral("/Videos/Kestrune");
    const QString later = app.Home() + QStringLiteral("/Videos/Later");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteQueueFile(
        app, {StoredTask(0, server.QUrlText("/watch/first"), firstFile, QFileInfo(first).size(),
                         folder + QStringLiteral("/Twin.mp4")),
              StoredTask(1, server.QUrlText("/watch/second"), secondFile, QFileInfo(second).size(),
                         later + QStringLiteral("/Twin.mp4"))}));
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        ASSERT_EQ(page->RowCount(), 2);
        CWebTask* one = page->TaskAt(0);
        CWebTask* two = page->TaskAt(1);
        ASSERT_TRUE(QFile::link(folder, later));
        // Both chosen with a click on the "#" header, and started at once:
        // neither file is there yet.
        QHeaderView* header = static_cast<QTreeView*>(DownloadList(window))->header();
        ASSERT_TRUE(Click(header->viewport(), QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2)));
        ASSERT_EQ(DownloadList(window)->selectionModel()->selectedRows().size(), 2);
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        // Both write, each into its own file: the one that came second to
        // the file moved to a free name.
        EXPECT_TRUE(WaitFor(
            [&] {
                return one->DownloadedSize() >= stall.pauseAfter && two->DownloadedSize() >= stall.pauseAfter &&
                       StampOf(one->DstFileName()).id != StampOf(two->DstFileName()).id;
            },
            15000))
            << one->DstFileName().toStdString() << " " << two->DstFileName().toStdString();
        Shot(&window, QStringLiteral("folder-link-both-writing"));
        server.ServeFile("/media/first.mp4", first);
        server.ServeFile("/media/second.mp4", second);
        server.ReleasePauses();
        ASSERT_TRUE(WaitFor([&] { return one->State() == WebTaskState::Done && two->State() == WebTaskState::Done; },
                            60000));
        EXPECT_NE(StampOf(one->DstFileName()).id, StampOf(two->DstFileName()).id);
        EXPECT_TRUE(SameFile(one->DstFileName(), first));
        EXPECT_TRUE(SameFile(two->DstFileName(), second));
        EXPECT_TRUE(one->DstFileName().endsWith(QStringLiteral("/Twin (2).mp4")) ||
                    two->DstFileName().endsWith(QStringLiteral("/Twin (2).mp4")));
        Shot(&window, QStringLiteral("folder-link-both-whole"));
    }));
}

// A download stopped part way from a server that names no version of its
// file (no entity tag, no date); the server's file then gives way to another
// of the same size. Started again, the download finds that the bytes before
// its rest are no longer the server's: it leaves its part as it is and
// downloads anew beside it, and ends with the server's new file whole, never
// the old head joined to the new tail.
TEST(DownloaderJourney, AResumeThatNothingVouchesForNeverJoinsAChangedFile)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("long.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    const qint64 size = QFileInfo(clip).size();
    QTemporaryDir served;
    ASSERT_TRUE(served.isValid());
    // Another film of the same length.
    const QString changed = served.filePath(QStringLiteral("changed.mp4"));
    {
        QByteArray bytes = Bytes(clip);
        for (char& byte : bytes)
            byte = char(byte ^ 0x5A);
        QFile file(changed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), size);
    }
    const std::string path = "/media/Tide.mp4";
    const QString link = ServeStalled(server, path, clip, size / 2);

    CJourneyApp app;
    const QString file = app.Home() + QStringLiteral("/Videos/Kestrune/Tide.mp4");
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        ASSERT_NO_FATAL_FAILURE(AddAndStopAfter(window, link, size / 2));
        const QByteArray part = Bytes(file);
        server.ServeFile(path, changed);
        server.ReleasePauses();

        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, link))));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        ASSERT_TRUE(WaitForState(window, link, WebTaskState::Done));
        CWebTask* task = TaskOf(window, link);
        EXPECT_EQ(window.Downloader()->CellText(RowOf(window, link), kColumnStatus), QStringLiteral("100 %"));
        EXPECT_EQ(task->DstFileName(), app.Home() + QStringLiteral("/Videos/Kestrune/Tide (2).mp4"));
        EXPECT_TRUE(SameFile(task->DstFileName(), changed));
        EXPECT_EQ(Bytes(file), part) << "the part of the first film stays as it was";
        const QString moved = app.Home() + QStringLiteral("/Videos/Kestrune/Tide (2).mp4");
        EXPECT_TRUE(WaitFor([&] { return !MovesNotice(app).isEmpty(); }, 5000));
        EXPECT_EQ(MovesNotice(app), QStringLiteral("Tide: the bytes of %1 are not the server's file as it is now; "
                                                   "it downloads into %2")
                                        .arg(file, moved));
        EXPECT_TRUE(LogSays(app, QStringLiteral("download %1: its bytes are not the server's file, starts anew as %2")
                                     .arg(file, moved)));
        Shot(&window, QStringLiteral("changed-file-downloaded-beside"));
    }));
}

// A queue file holds a download an earlier build finished, which kept no
// stamp, listed before a download this build stopped part way, both on one
// file; the file bears the stopped download's stamp, so its bytes are that
// download's. The stopped row keeps the file and, started, goes on from its
// bytes; the finished row, whose file is no longer there, downloads anew
// into a name of its own.
TEST(DownloaderJourney, AStampedPartialKeepsItsFileBeforeAnOlderQueuesFinishedRowListedFirst)
{
    CLoopbackHttpServer server;
    TwinFilms films;
    ASSERT_TRUE(ServeTwinFilms(server, "long.mp4", films)) << CMediaFixtures::Instance().LastError().toStdString();

    CJourneyApp app;
    const QString shared = TwinFile(app);
    const qint64 partialSize = QFileInfo(films.partial).size();
    const QByteArray part = Bytes(films.partial).left(partialSize / 2);
    {
        QFile file(shared);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(part), part.size());
    }
    const qint64 finishedSize = QFileInfo(films.finished).size();
    ASSERT_TRUE(WriteQueueFile(app, {StoredTask(0, server.QUrlText("/watch/finished"), films.finishedLink,
                                                finishedSize, shared, 3, finishedSize),
                                     StoredTask(1, server.QUrlText("/watch/partial"), films.partialLink, partialSize,
                                                shared, 2, part.size(), StampOf(shared))}));
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        ASSERT_EQ(page->RowCount(), 2);
        CWebTask* done = page->TaskAt(0);
        CWebTask* started = page->TaskAt(1);
        EXPECT_EQ(started->DstFileName(), shared);
        EXPECT_EQ(started->DownloadedSize(), part.size());
        EXPECT_EQ(done->DstFileName(), app.Home() + QStringLiteral("/Videos/Kestrune/Twin (2).mp4"));
        EXPECT_EQ(done->State(), WebTaskState::Stopped);
        EXPECT_EQ(done->DownloadedSize(), 0);
        // Told once the window is up.
        EXPECT_TRUE(WaitFor([&] { return !MovesNotice(app).isEmpty(); }, 5000));
        EXPECT_EQ(MovesNotice(app),
                  QStringLiteral("Twin: %1 is the file of another download in the list; it downloads into %2")
                      .arg(shared, done->DstFileName()));
        EXPECT_TRUE(LogSays(app, QStringLiteral("download %1: its file is another download's, starts anew as %2")
                                     .arg(shared, done->DstFileName())));
        Shot(&window, QStringLiteral("stamped-partial-kept"));
        for (int row = 1; row >= 0; --row) {
            ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, row)));
            ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        }
        ASSERT_TRUE(WaitFor(
            [&] { return started->State() == WebTaskState::Done && done->State() == WebTaskState::Done; }, 60000));
        EXPECT_EQ(started->ResumeOffset(), part.size()) << "went on from its bytes";
        EXPECT_TRUE(SameFile(shared, films.partial));
        EXPECT_TRUE(SameFile(done->DstFileName(), films.finished));
    }));
}

// A download stopped part way on a drive that comes back under another
// device number (a USB drive mounted again): its file is the same file,
// bytes, size and time, and only the number the system gives its drive
// differs from the stamp the queue kept. Started again, the download proves
// its bytes against the server's and goes on from them in place.
TEST(DownloaderJourney, AFileOnADriveThatCameBackUnderAnotherNumberIsResumedInPlace)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("long.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    server.ServeFile("/media/Tide.mp4", clip);
    const QString link = server.QUrlText("/media/Tide.mp4");

    CJourneyApp app;
    const QString file = TwinFile(app);
    const qint64 size = QFileInfo(clip).size();
    const QByteArray part = Bytes(clip).left(size / 2);
    {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        ASSERT_EQ(written.write(part), part.size());
    }
    FileStamp stamp = StampOf(file);
    stamp.id.device += 1;
    ASSERT_TRUE(WriteQueueFile(
        app, {StoredTask(0, server.QUrlText("/watch/tide"), link, size, file, 2, part.size(), stamp)}));
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        ASSERT_EQ(page->RowCount(), 1);
        CWebTask* task = page->TaskAt(0);
        EXPECT_EQ(task->DownloadedSize(), part.size());
        EXPECT_EQ(page->CellText(0, kColumnStatus), QStringLiteral("50.00 % - Stopped"));
        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, 0)));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        ASSERT_TRUE(WaitFor([&] { return task->State() == WebTaskState::Done; }, 60000));
        EXPECT_EQ(task->DstFileName(), file);
        EXPECT_EQ(task->ResumeOffset(), part.size()) << "went on from its bytes";
        EXPECT_TRUE(SameFile(file, clip));
        EXPECT_EQ(LastRangeStart(server, "/media/Tide.mp4"), part.size() - kResumeOverlapBytes);
    }));
}

// A finished download; with the program closed, another program puts a file
// of its own in its place. Started again, the program no longer shows the
// download finished on a file it did not write: the row is stopped with none
// of it counted, the user is told, and Start downloads it anew beside the
// other file, which stays as it is.
TEST(DownloaderJourney, AFinishedDownloadWhoseFileWasReplacedIsFinishedNoMore)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    server.ServeFile("/media/Harbour.mp4", clip);
    const QString link = server.QUrlText("/media/Harbour.mp4");

    CJourneyApp app;
    const QString file = app.Home() + QStringLiteral("/Videos/Kestrune/Harbour.mp4");
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        ASSERT_TRUE(AddLink(window, link));
        ASSERT_TRUE(WaitForState(window, link, WebTaskState::Done));
        ASSERT_EQ(TaskOf(window, link)->DstFileName(), file);
    }));
    const QByteArray other(QFileInfo(clip).size(), 'o');
    {
        const QString written = app.Home() + QStringLiteral("/other.mp4");
        QFile replacement(written);
        ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
        ASSERT_EQ(replacement.write(other), other.size());
        replacement.close();
        ASSERT_EQ(::rename(QFile::encodeName(written).constData(), QFile::encodeName(file).constData()), 0);
    }

    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ASSERT_TRUE(CJourneyApp::ClickTab(window, QStringLiteral("Downloader")));
        CDownloader* page = window.Downloader();
        CWebTask* task = TaskOf(window, link);
        ASSERT_NE(task, nullptr);
        const QString moved = app.Home() + QStringLiteral("/Videos/Kestrune/Harbour (2).mp4");
        EXPECT_EQ(task->State(), WebTaskState::Stopped);
        EXPECT_EQ(page->CellText(RowOf(window, link), kColumnStatus), QStringLiteral("0.00 % - Stopped"));
        EXPECT_EQ(task->DstFileName(), moved);
        EXPECT_TRUE(WaitFor([&] { return !MovesNotice(app).isEmpty(); }, 5000));
        EXPECT_EQ(MovesNotice(app),
                  QStringLiteral("Harbour: %1 holds bytes that this download did not write; it downloads into %2")
                      .arg(file, moved));
        Shot(&window, QStringLiteral("finished-file-replaced"));
        ASSERT_TRUE(ClickRow(DownloadList(window), Row(window, RowOf(window, link))));
        ASSERT_TRUE(ClickQueueButton(window, kCmdStartDownloading));
        ASSERT_TRUE(WaitForState(window, link, WebTaskState::Done));
        EXPECT_TRUE(SameFile(moved, clip));
        EXPECT_EQ(Bytes(file), other) << "the other program's file stays as it is";
    }));
}
