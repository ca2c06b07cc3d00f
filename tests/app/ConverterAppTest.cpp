/*
 * Tests the converter application's start-up, stored settings, command line, crash reporting and
 * single-instance hand-over, using folders, registry, mail, link opener and screen saver from the
 * test support. Each CConverterApp subclass overrides CreateMainWindow to return a dialog that
 * schedules its own end with a zero-delay timer. InitInstance's modal run therefore ends the way
 * each test asks: a normal close, a throw inside an event handler, or a file handed over while the
 * window is busy or still being made. Settings tests put values into the registry at user or
 * machine scope and then read back what LoadSettings or Initialize made of them. SaveSettings is
 * checked for the names, the order and the single batch of its writes.
 */
#include "app/ConverterApp.h"
#include "app/ProductInstance.h"
#include "framework/BuildConfig.h"

#include "support/FakeMessageBox.h"
#include "support/Fakes.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// The key every setting is stored under, at both scopes.
const QString kKey = QStringLiteral("Software\\OrvoMedia\\Pallendo");
constexpr auto HKCU = RegistryRoot::CurrentUser;
constexpr auto HKLM = RegistryRoot::LocalMachine;

// How a test main window ends: with or without the app marked as closing, by throwing from its
// handler, after hiding itself, or by failing before it exists.
enum class WindowBehaviour { Closes, ClosesWhileClosing, Throws, ThrowsWhileClosing, ThrowsInTheTray, FailsToConstruct };

// A main window that ends its run the way a test asks, once it is shown.
class CTestApp : public CConverterApp {
public:
    WindowBehaviour m_behaviour = WindowBehaviour::Closes;
    int m_windowsMade = 0;

protected:
    // Called from the app's start-up; the timer fires on the first loop turn after the window runs
    // modally, and because it is parented to the window it cannot outlive it.
    QDialog* CreateMainWindow() override
    {
        if (m_behaviour == WindowBehaviour::FailsToConstruct)
            throw std::runtime_error("no window");
        ++m_windowsMade;
        auto* window = new QDialog;
        // Copied now, so a later change of m_behaviour cannot alter a window already scheduled.
        const WindowBehaviour behaviour = m_behaviour;
        QTimer::singleShot(0, window, [this, window, behaviour] {
            // SetClosing comes before the throw, so the crash path sees that the app was already
            // closing.
            if (behaviour == WindowBehaviour::ClosesWhileClosing || behaviour == WindowBehaviour::ThrowsWhileClosing)
                SetClosing(true);
            // Hidden in the tray, the window is no active modal widget.
            if (behaviour == WindowBehaviour::ThrowsInTheTray)
                window->hide();
            if (behaviour == WindowBehaviour::Throws || behaviour == WindowBehaviour::ThrowsWhileClosing ||
                behaviour == WindowBehaviour::ThrowsInTheTray)
                throw std::runtime_error("handler failed");
            // Accepting ends the modal run the normal way.
            window->accept();
        });
        return window;
    }
};

// Members are built in order, so the folders already point at the temporary root when the objects
// below are made; a test that makes its own registry, sender, opener or saver later gets those
// used instead, as the case loops rely on.
struct AppFixture : ::testing::Test {
    QTemporaryDir root;
    CFakeFolders folders{root.path()};
    CFakeRegistry registry;
    CFakeMailSender mail;
    CFakeUrlOpener opener;
    // Starts with the screen saver active; one test turns it off before the app runs.
    CFakeScreenSaver screenSaver{true};

    // The log file start-up writes under the local data folder, which a crash mail attaches.
    QString LogPath() const { return root.filePath(QStringLiteral("LocalData/Pallendo.log")); }
    // Reads one value at one scope, giving an invalid QVariant when it is absent.
    QVariant Stored(RegistryRoot scope, const char* name) const
    {
        return registry.Get(scope, kKey, QString::fromLatin1(name)).value_or(QVariant());
    }
};

} // namespace

TEST_F(AppFixture, FirstStartKeepsEveryDefault)
{
    CTestApp app;
    app.Initialize();
    const CAppSettings& s = app.Settings();
    // A default-made settings object supplies the expected Repeat value without stating it again.
    const CAppSettings defaults;
    EXPECT_EQ(s.LangID, 0);
    // On a first start the donate link carries ProductID=11 and no Partner.
    EXPECT_EQ(s.BuyLink, QStringLiteral(PALLENDO_DONATE_PAGE "?ProductID=11"));
    EXPECT_EQ(s.Skin, QStringLiteral("vista.cjstyles"));
    EXPECT_EQ(s.RibbonStyle, 32772);
    EXPECT_EQ(s.ColumnWidth, 650);
    EXPECT_EQ(s.Volume, 100);
    EXPECT_EQ(s.SwicthOff, 1);
    EXPECT_EQ(s.ScreenShotFormat, 1);
    EXPECT_EQ(s.HDQuality, 1);
    EXPECT_EQ(s.Repeat, defaults.Repeat);
    EXPECT_EQ(s.DLeftButton, 1);
    EXPECT_EQ(s.OnLoadStartPlayback, 1);
    // Both folders are built under the test root from the standard folders, and start-up creates
    // them on disk.
    EXPECT_EQ(s.ScreenShotFolder, root.filePath(QStringLiteral("Pictures/")));
    EXPECT_EQ(s.WebOutputFolder, root.filePath(QStringLiteral("Videos/Kestrune/")));
    EXPECT_EQ(app.ThumbnailFolder(), root.filePath(QStringLiteral("Pictures/Kestrune/")));
    EXPECT_TRUE(QDir(app.ThumbnailFolder()).exists());
    EXPECT_TRUE(QDir(s.WebOutputFolder).exists());
}

TEST_F(AppFixture, StartCounterGoesToTheMachineScopeWhenItCan)
{
    struct Case {
        const char* name;
        bool machineWritable;
        bool userWritable;
        QVariant userCounter;
        QVariant machineCounter;
        int expectedCounter;
        RegistryRoot writtenTo;
        bool written;
    };
    // Machine scope is used when writable. A user counter that exists wins over the machine's,
    // while a user counter of -1 falls back to the machine's, and each start adds one: user 4 over
    // machine 1 gives 5, written to HKLM, and user -1 with machine 6 gives 7. With nothing
    // writable the counter stays -1 and no Version is written.
    const Case cases[] = {
        {"first start as a user", false, true, {}, {}, 1, HKCU, true},
        {"first start as administrator", true, true, {}, {}, 1, HKLM, true},
        {"second start as administrator", true, true, {}, 1, 2, HKLM, true},
        {"user counter wins", true, true, 4, 1, 5, HKLM, true},
        {"user counter of -1 reads the machine's", false, true, -1, 6, 7, HKCU, true},
        {"nothing writable", false, false, {}, {}, -1, HKCU, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A registry made here, after the fixture's, is the one the app reads and writes in this
        // case.
        CFakeRegistry fresh;
        fresh.m_machineWritable = c.machineWritable;
        fresh.m_userWritable = c.userWritable;
        if (c.userCounter.isValid())
            fresh.Set(HKCU, kKey, QStringLiteral("RunningCounter"), c.userCounter);
        if (c.machineCounter.isValid())
            fresh.Set(HKLM, kKey, QStringLiteral("RunningCounter"), c.machineCounter);
        CTestApp app;
        // LoadSettings alone, without Initialize, already writes the counter and Version.
        app.LoadSettings();
        EXPECT_EQ(app.Settings().RunningCounter, c.expectedCounter);
        const auto version = fresh.Get(c.writtenTo, kKey, QStringLiteral("Version"));
        EXPECT_EQ(version.has_value(), c.written);
        if (c.written) {
            EXPECT_EQ(version->toInt(), 1870261);
            EXPECT_EQ(fresh.Get(c.writtenTo, kKey, QStringLiteral("RunningCounter"))->toInt(), c.expectedCounter);
        }
    }
}

TEST_F(AppFixture, MachineValuesStandInWhereTheUsersAreMissing)
{
    registry.Set(HKLM, kKey, QStringLiteral("LangID"), 2);
    // An empty user Skin counts as missing, so the machine's Skin is used.
    registry.Set(HKCU, kKey, QStringLiteral("Skin"), QString());
    registry.Set(HKLM, kKey, QStringLiteral("Skin"), QStringLiteral("office.qss"));
    registry.Set(HKCU, kKey, QStringLiteral("Partner"), QStringLiteral("abc"));
    registry.Set(HKCU, kKey, QStringLiteral("Volume"), 40);
    registry.Set(HKCU, kKey, QStringLiteral("ScreenShotFolder"), QString(1100, QLatin1Char('x')));
    CTestApp app;
    app.Initialize();
    const CAppSettings& s = app.Settings();
    EXPECT_EQ(s.LangID, 2);
    EXPECT_EQ(app.LanguageChoice(), 2);
    EXPECT_EQ(s.Skin, QStringLiteral("office.qss"));
    // The user's Partner is added to the default donate link as a second query item.
    EXPECT_EQ(s.BuyLink, QStringLiteral(PALLENDO_DONATE_PAGE "?ProductID=11&Partner=abc"));
    EXPECT_EQ(s.Volume, 40);
    EXPECT_EQ(s.ScreenShotFolder, root.filePath(QStringLiteral("Pictures/"))) << "an over-long text counts as missing";
}

TEST_F(AppFixture, AnEmptyOrDamagedStoredFolderKeepsTheDefault)
{
    // A settings file whose end a crash filled with zero bytes.
    const QString damaged = root.filePath(QStringLiteral("Shots/")) + QString(3, QChar(0)) + QStringLiteral("[Gen");
    // Both an empty stored path and one with NUL characters inside keep the defaults.
    for (const QString& stored : {QString(), damaged}) {
        // The trace shows the length, 0 or the damaged text's, so the two cases can be told apart.
        SCOPED_TRACE(stored.size());
        registry.Set(HKCU, kKey, QStringLiteral("WebOutputFolder"), stored);
        registry.Set(HKCU, kKey, QStringLiteral("ScreenShotFolder"), stored);
        CTestApp app;
        app.Initialize();
        EXPECT_EQ(app.Settings().WebOutputFolder, root.filePath(QStringLiteral("Videos/Kestrune/")));
        EXPECT_EQ(app.Settings().ScreenShotFolder, root.filePath(QStringLiteral("Pictures/")));
    }
}

TEST_F(AppFixture, LinksFromSettingsStayWebAddresses)
{
    struct Case {
        const char* buyLink;
        const char* partner;
        const char* expected;
    };
    // Partner is percent-encoded as one query value. An http or https BuyLink keeps its own
    // address and gets the Partner added. A link with any other scheme gives an empty URL.
    const Case cases[] = {
        {"", "a&b=c d", PALLENDO_DONATE_PAGE "?ProductID=11&Partner=a%26b%3Dc%20d"},
        {"https://shop.example/buy", "x", "https://shop.example/buy?Partner=x"},
        {"file:///usr/bin/xterm", "", ""},
        {"javascript:alert(1)", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buyLink);
        CFakeRegistry fresh;
        fresh.Set(HKLM, kKey, QStringLiteral("BuyLink"), QString::fromLatin1(c.buyLink));
        fresh.Set(HKLM, kKey, QStringLiteral("Partner"), QString::fromLatin1(c.partner));
        CTestApp app;
        app.LoadSettings();
        EXPECT_EQ(app.BuyLinkUrl().toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected));
    }
}

TEST_F(AppFixture, IndexSettingsOutOfRangeFallBackToDefaults)
{
    // Each value is outside its allowed range or is not a number, and each one falls back to its
    // default instead of being clamped: Volume 250 becomes 100, not the largest allowed value.
    registry.Set(HKCU, kKey, QStringLiteral("ScreenShotFormat"), 9);
    registry.Set(HKCU, kKey, QStringLiteral("RibbonStyle"), 12345);
    registry.Set(HKCU, kKey, QStringLiteral("Volume"), 250);
    registry.Set(HKCU, kKey, QStringLiteral("PlaybackViewMode"), -4);
    registry.Set(HKCU, kKey, QStringLiteral("UsedDevice"), -1);
    registry.Set(HKCU, kKey, QStringLiteral("ColumnWidth"), QStringLiteral("not a number"));
    CTestApp app;
    app.LoadSettings();
    const CAppSettings& s = app.Settings();
    EXPECT_EQ(s.ScreenShotFormat, 1);
    EXPECT_EQ(s.RibbonStyle, 32772);
    EXPECT_EQ(s.Volume, 100);
    EXPECT_EQ(s.PlaybackViewMode, 0);
    EXPECT_EQ(s.UsedDevice, 0);
    EXPECT_EQ(s.ColumnWidth, 650);
}

TEST_F(AppFixture, AColumnWidthTheListCouldNotShowTakesTheDefault)
{
    const struct {
        int stored;
        int expected;
    } cases[] = {{0, 650}, {-40, 650}, {9, 650}, {10, 10}, {1200, 1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        registry.Set(HKCU, kKey, QStringLiteral("ColumnWidth"), c.stored);
        CTestApp app;
        app.LoadSettings();
        EXPECT_EQ(app.Settings().ColumnWidth, c.expected);
    }
}

// Kept together, a save cut short by a crash leaves the old settings or the
// new ones, never some of each.
TEST_F(AppFixture, SaveWritesTheEighteenUserValuesInOrderAndTogether)
{
    CTestApp app;
    app.Settings().Volume = 55;
    app.Settings().StayOnTop = 1;
    // The write log and batch count are cleared, so only this save is counted.
    registry.m_writes.clear();
    registry.m_batches = 0;
    app.SaveSettings();
    // All eighteen writes arrive in one batch.
    EXPECT_EQ(registry.m_batches, 1);
    QStringList names;
    for (const QString& write : registry.m_writes) {
        EXPECT_TRUE(write.startsWith(QStringLiteral("HKCU\\")));
        // Each logged write starts with its scope; the field after the first '|' is the value
        // name.
        names << write.section(QLatin1Char('|'), 1);
    }
    EXPECT_EQ(names, (QStringList{
                         "Skin", "RibbonStyle", "MinimizeToTray", "MinimizedRibbon", "ShowInfo", "ColumnWidth",
                         "Volume", "Mute", "SwicthOff", "Suspend", "Hybernate", "ShowApplyWarning",
                         "ScreenShotFormat", "ScreenShotFolder", "HDQuality", "WebOutputFolder", "UsedDrive",
                         "UsedDevice"}));
    EXPECT_EQ(Stored(HKCU, "Volume").toInt(), 55);

    // With the user scope not writable, SaveSettings writes nothing at all, not even at machine
    // scope.
    registry.m_userWritable = false;
    registry.m_writes.clear();
    app.SaveSettings();
    EXPECT_TRUE(registry.m_writes.isEmpty());
}

TEST_F(AppFixture, CommandLineNamesOneExistingPath)
{
    const QString spaced = root.filePath(QStringLiteral("my clips/a b.avi"));
    QDir().mkpath(QFileInfo(spaced).absolutePath());
    QFile(spaced).open(QIODevice::WriteOnly);
    const QString other = root.filePath(QStringLiteral("Pictures"));
    QDir().mkpath(other);
    struct Case {
        const char* name;
        QStringList args;
        QString expected;
    };
    // Quotes around a path are removed. A path the shell split at its blanks is joined again. Two
    // existing paths, quotes alone, a missing file or no argument give nothing. A folder counts
    // like a file, and a relative path is resolved from the current folder.
    const Case cases[] = {
        {"quoted path with blanks", {"pallendo", '"' + spaced + '"'}, spaced},
        {"path split by the shell", {"pallendo", spaced.section(' ', 0, 1), spaced.section(' ', 2)}, spaced},
        {"two paths", {"pallendo", spaced, other}, {}},
        {"only quotes", {"pallendo", "\"\""}, {}},
        {"one quote", {"pallendo", "\""}, {}},
        {"missing path", {"pallendo", root.filePath("none.avi")}, {}},
        {"a folder", {"pallendo", other}, other},
        {"path from the folder started in", {"pallendo", QDir::current().relativeFilePath(spaced)}, spaced},
        {"nothing", {"pallendo"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CConverterApp::StartupFileFromCommandLine(c.args), c.expected);
    }
}

TEST_F(AppFixture, PicturesAndVideosFallBackToTheUsersDataFolder)
{
    // With Pictures and Videos reported missing, the derived folders move under the local data
    // folder, while a stored screenshot folder is still used.
    folders.m_missing = {StandardFolder::Pictures, StandardFolder::Videos};
    registry.Set(HKCU, kKey, QStringLiteral("ScreenShotFolder"), root.filePath(QStringLiteral("Shots/")));
    CTestApp app;
    app.Initialize();
    EXPECT_EQ(app.ThumbnailFolder(), root.filePath(QStringLiteral("LocalData/My Picures/Kestrune/")));
    EXPECT_TRUE(QDir(app.ThumbnailFolder()).exists());
    EXPECT_EQ(app.Settings().ScreenShotFolder, root.filePath(QStringLiteral("Shots/"))) << "a stored folder wins";
    EXPECT_EQ(app.Settings().WebOutputFolder, root.filePath(QStringLiteral("LocalData/My Videos/Kestrune/")));
}

TEST_F(AppFixture, ANormalCloseSendsNothingAndRestoresTheScreenSaver)
{
    {
        CTestApp app;
        // InitInstance returns false once the window's modal run has ended, after exactly one
        // window was made and the app has let go of it.
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.m_windowsMade, 1);
        EXPECT_EQ(app.MainWindowObject(), nullptr);
    }
    EXPECT_TRUE(mail.m_sent.isEmpty());
    EXPECT_TRUE(opener.m_opened.isEmpty());
    // An active screen saver is turned off once for the run and turned back on once at the end.
    EXPECT_EQ(screenSaver.m_disableCalls, 1);
    EXPECT_EQ(screenSaver.m_enableCalls, 1);
    QFile log(LogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The log records start-up and shutdown steps in order, and destroying the product mutex is
    // its last line.
    EXPECT_LT(text.indexOf("create languages support: done"), text.indexOf("destroy languages support: done"));
    EXPECT_TRUE(text.endsWith("destroy product mutex: done\n"));
}

TEST_F(AppFixture, AnInactiveScreenSaverIsLeftAlone)
{
    // An inactive screen saver is neither turned off nor turned back on.
    screenSaver.m_active = false;
    CTestApp app;
    app.InitInstance();
    EXPECT_EQ(screenSaver.m_disableCalls, 0);
    EXPECT_EQ(screenSaver.m_enableCalls, 0);
}

TEST_F(AppFixture, ACrashOffersTheSupportMail)
{
    struct Case {
        const char* name;
        WindowBehaviour behaviour;
        int mailResult;
        bool mailThrows;
        bool removeLog;
        int expectedMails;
        int expectedLinks;
    };
    // A crash offers one mail to support with the log attached; when the mail program fails, the
    // mailto link opens as well. With no log file no mail is sent and only the link opens. A crash
    // while closing sends nothing. A mail sender that throws still counts as the one attempt and
    // opens no link.
    const Case cases[] = {
        {"handler throws, mail sent", WindowBehaviour::Throws, kMailSent, false, false, 1, 0},
        {"handler throws, window in the tray", WindowBehaviour::ThrowsInTheTray, kMailSent, false, false, 1, 0},
        {"user cancels the mail", WindowBehaviour::Throws, kMailUserAbort, false, false, 1, 0},
        {"no mail program", WindowBehaviour::Throws, kMailFailure, false, false, 1, 1},
        {"window never made", WindowBehaviour::FailsToConstruct, kMailSent, false, false, 1, 0},
        {"no log file", WindowBehaviour::Throws, kMailSent, false, true, 0, 1},
        {"crash while closing", WindowBehaviour::ThrowsWhileClosing, kMailSent, false, false, 0, 0},
        {"crash inside the crash path", WindowBehaviour::Throws, kMailSent, true, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made after the fixture's objects, these three are the ones this case's app uses.
        CFakeMailSender sender(c.mailResult);
        sender.m_throw = c.mailThrows;
        CFakeUrlOpener links;
        CFakeScreenSaver saver(true);
        {
            CTestApp app;
            app.m_behaviour = c.behaviour;
            if (c.removeLog)
                QFile::remove(LogPath());
            EXPECT_FALSE(app.InitInstance());
            EXPECT_EQ(app.MainWindowObject(), nullptr);
        }
        EXPECT_EQ(saver.m_enableCalls, 1) << "the screen saver comes back after a crash too";
        ASSERT_EQ(sender.m_sent.size(), c.expectedMails);
        if (c.expectedMails) {
            const SentMail& sent = sender.m_sent.first();
            EXPECT_EQ(sent.recipient, QStringLiteral(PALLENDO_SUPPORT_ADDRESS));
            EXPECT_EQ(sent.subject, QStringLiteral("Support Orvo Pallendo -- " PALLENDO_SITE_NAME));
            EXPECT_TRUE(sent.body.startsWith(QStringLiteral("Reason: critical exception - application terminated")));
            EXPECT_EQ(sent.attachment, LogPath());
        }
        ASSERT_EQ(links.m_opened.size(), c.expectedLinks);
        if (c.expectedLinks) {
            EXPECT_TRUE(links.m_opened.first().toString().startsWith(QStringLiteral("mailto:" PALLENDO_SUPPORT_ADDRESS)));
        }
    }
}

// The start that a fatal signal made notes the signal in the log it attaches,
// and falls back on the support letter's link as after a crash of the window.
TEST(ConverterAppFatalSignal, TheReportNamesTheSignalAndAttachesTheLog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("Pallendo.log"));
    // Runs once with a sent mail and once with a failed one; only the failure opens the support
    // link as well.
    for (int mailResult : {kMailSent, kMailFailure}) {
        SCOPED_TRACE(mailResult);
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A one-line log; the report adds a second line, so splitting at newlines gives the two
        // lines plus an empty piece after the last newline.
        file.write("(12/15/26 10:00:00): init downloader: done\n");
        file.close();
        CFakeMailSender sender(mailResult);
        CFakeUrlOpener links;
        // Static, so it runs without an app object; 11 is the signal number written into the log
        // line.
        CConverterApp::ReportFatalSignal(log, 11);

        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[1].endsWith("): critical exception: signal 11")) << lines[1].constData();
        ASSERT_EQ(sender.m_sent.size(), 1);
        EXPECT_EQ(sender.m_sent[0].attachment, log);
        EXPECT_TRUE(sender.m_sent[0].body.startsWith(QStringLiteral("Reason: critical exception - application terminated")));
        EXPECT_EQ(links.m_opened.size(), mailResult == kMailSent ? 0 : 1);
    }
}

TEST_F(AppFixture, RecentFileWithoutAMainWindowSucceeds)
{
    CTestApp app;
    // With no main window, opening a recent file still reports success.
    EXPECT_TRUE(app.OpenDocumentFile(QStringLiteral("/videos/a.avi")));
}

namespace {

// A window whose list is busy (a folder walked, a run) until the test frees it.
class CBusyHostWindow final : public QDialog, public IDocumentHost {
public:
    int OpenFile(const QString& path) override
    {
        // Records the path and returns 0 for success.
        m_opened << path;
        return 0;
    }
    void UpdateSummary() override {}
    void UpdateCommandBars() override {}
    bool IsOpeningFiles() const override { return m_busy; }

    // Starts busy; IsOpeningFiles reports it, and a file handed over while it is true must wait.
    bool m_busy = true;
    QStringList m_opened;
};

// A file handed over while the window is busy; the window then freed, or
// closed by the user while still busy.
class CHandOverApp final : public CConverterApp {
public:
    QString m_file;
    bool m_closeWhileBusy = false;
    QStringList m_openedWhileBusy;
    QStringList m_openedOnceFree;

protected:
    // The window is marked ready, then the file is handed over while it is busy, and after queued
    // events nothing may have been opened. Then either the app is set closing and the window
    // closed while still busy, or the window is freed and the test waits for the held file.
    QDialog* CreateMainWindow() override
    {
        auto* window = new CBusyHostWindow;
        QTimer::singleShot(0, window, [this, window] {
            SetMainWindowReady(true);
            OnHandedOver(m_file);
            QCoreApplication::processEvents();
            m_openedWhileBusy = window->m_opened;
            if (m_closeWhileBusy) {
                SetClosing(true);
                window->accept();
                return;
            }
            window->m_busy = false;
            // Nothing else asks for the held file again, so it must arrive by itself once the
            // window is free; the wait gives up after 5 seconds.
            WaitFor([window] { return !window->m_opened.isEmpty(); }, 5000);
            m_openedOnceFree = window->m_opened;
            window->accept();
        });
        return window;
    }
};

// A later start that comes while the window is still being made (its
// splash lets the loop run): the file is taken, and opened once the window is up.
class CStartingApp final : public CConverterApp {
public:
    QString m_file;
    bool m_taken = false;
    QStringList m_opened;

protected:
    QDialog* CreateMainWindow() override
    {
        // Starts at -1 so the wait can tell when HandOver has returned.
        std::atomic<int> result{-1};
        // A second instance on another thread hands the file over while this CreateMainWindow is
        // still running.
        std::thread later([&] { result = int(CProductInstance(InstancePath()).HandOver(m_file)); });
        // Waits up to 10 seconds for the thread's result, then joins the thread before the window
        // is made.
        WaitFor([&] { return result >= 0; }, 10000);
        later.join();
        m_taken = result == int(CProductInstance::HandOverResult::Taken);
        auto* window = new CBusyHostWindow;
        window->m_busy = false;
        QTimer::singleShot(0, window, [this, window] {
            // The taken file may only be opened after the window is marked ready.
            SetMainWindowReady(true);
            WaitFor([window] { return !window->m_opened.isEmpty(); }, 5000);
            m_opened = window->m_opened;
            window->accept();
        });
        return window;
    }
};

// A window with an about box of its own open (a dialog without a parent)
// when a later start asks for it; the windows that were active before and
// after, by address.
class CDialogOpenApp final : public CConverterApp {
public:
    const QWidget* m_window = nullptr;
    const QWidget* m_dialog = nullptr;
    const QWidget* m_activeBefore = nullptr;
    const QWidget* m_activeAfter = nullptr;

protected:
    QDialog* CreateMainWindow() override
    {
        auto* window = new QDialog;
        m_window = window;
        QTimer::singleShot(0, window, [this, window] {
            SetMainWindowReady(true);
            // A modal dialog with no parent, opened over the main window; its own timer does the
            // hand-over once it is the active window.
            QDialog dialog;
            m_dialog = &dialog;
            QTimer::singleShot(0, &dialog, [this, &dialog] {
                WaitFor([&dialog] { return QApplication::activeWindow() == &dialog; }, 5000);
                m_activeBefore = QApplication::activeWindow();
                // An empty path: the later start only asks for the window to come forward.
                OnHandedOver(QString());
                QCoreApplication::processEvents();
                m_activeAfter = QApplication::activeWindow();
                // Rejecting ends the inner exec, after which the main window is accepted.
                dialog.reject();
            });
            dialog.exec();
            window->accept();
        });
        return window;
    }
};

// A window maximised and then minimised when a later start asks for it;
// how it is after.
class CMinimisedApp final : public CConverterApp {
public:
    bool m_wasMinimised = false;
    bool m_maximised = false;
    bool m_minimised = true;

protected:
    QDialog* CreateMainWindow() override
    {
        auto* window = new QDialog;
        QTimer::singleShot(0, window, [this, window] {
            SetMainWindowReady(true);
            // Maximised first, so the state to come back to is maximised rather than normal.
            window->showMaximized();
            window->showMinimized();
            m_wasMinimised = WaitFor([window] { return window->isMinimized(); }, 5000);
            OnHandedOver(QString());
            // Then waits for the hand-over to bring the window out of the minimised state.
            WaitFor([window] { return !window->isMinimized(); }, 5000);
            m_maximised = window->isMaximized();
            m_minimised = window->isMinimized();
            window->accept();
        });
        return window;
    }
};

} // namespace

// A later start brings a minimised window back as it was: a maximised one
// maximised.
TEST_F(AppFixture, ASecondStartBringsAMinimisedWindowBackAsItWas)
{
    CMinimisedApp app;
    app.InitInstance();
    ASSERT_TRUE(app.m_wasMinimised);
    EXPECT_FALSE(app.m_minimised);
    EXPECT_TRUE(app.m_maximised);
}

// A file handed over while the window is busy is kept until it is free, and
// then opened once.
TEST_F(AppFixture, AFileHandedOverWhileTheWindowIsBusyOpensOnceItIsFree)
{
    CHandOverApp app;
    app.m_file = root.filePath(QStringLiteral("clip.avi"));
    ASSERT_TRUE(QFile(app.m_file).open(QIODevice::WriteOnly));
    app.InitInstance();
    EXPECT_TRUE(app.m_openedWhileBusy.isEmpty());
    EXPECT_EQ(app.m_openedOnceFree, QStringList{app.m_file});
}

// A file handed over but still waiting when the user closes the program is
// offered among the recent files of the next start.
TEST_F(AppFixture, AFileHandedOverButNotYetOpenedAtTheCloseIsKeptAsARecentFile)
{
    CHandOverApp app;
    app.m_closeWhileBusy = true;
    app.m_file = root.filePath(QStringLiteral("clip.avi"));
    ASSERT_TRUE(QFile(app.m_file).open(QIODevice::WriteOnly));
    app.InitInstance();
    EXPECT_TRUE(app.m_openedWhileBusy.isEmpty());
    // The file that was still waiting is saved in the recent files list.
    EXPECT_EQ(app.RecentFiles().Items(), QStringList{app.m_file});
}

TEST_F(AppFixture, AFileHandedOverWhileTheWindowIsMadeOpensOnceItIsUp)
{
    CStartingApp app;
    app.m_file = root.filePath(QStringLiteral("clip.avi"));
    ASSERT_TRUE(QFile(app.m_file).open(QIODevice::WriteOnly));
    app.InitInstance();
    EXPECT_TRUE(app.m_taken);
    EXPECT_EQ(app.m_opened, QStringList{app.m_file});
}

// A later start while a dialog of the window is open leaves that dialog in
// front, where the user can answer it, instead of covering it with the window.
TEST_F(AppFixture, ASecondStartKeepsAnOpenDialogInFront)
{
    CDialogOpenApp app;
    app.InitInstance();
    ASSERT_EQ(app.m_activeBefore, app.m_dialog);
    EXPECT_EQ(app.m_activeAfter, app.m_dialog) << (app.m_activeAfter == app.m_window ? "the window came over its dialog" : "");
}
