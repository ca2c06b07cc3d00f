#include "app/ProductInstance.h"

#include "app/ConverterApp.h"
#include "framework/ProductApp.h"

#include "support/FakeMessageBox.h"
#include "support/Fakes.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kMutex = QStringLiteral("{product}");

// Whether a start in another process, with the user data folder under
// root, is the first one of its folder. That process has a runtime folder
// of its own, as a start from another login session or from cron has; with
// none set it gets the desktop's default under its temporary folder. It
// dies without letting go.
bool FirstInAnotherProcess(const QString& root, const QString& runtime)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (runtime.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
            qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
            QDir().mkpath(root + QStringLiteral("/tmp"));
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        }
        CFakeFolders folders(root);
        CProductApp app(kMutex, QStringLiteral("Pallendo"), QString());
        _exit(app.IsFirstInstance() ? 0 : 3);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return false;
    return WEXITSTATUS(status) == 0;
}

// Another user's program listening on socketPath: it says it took whatever
// a start sends it, and writes that to `out`. Ready once `ready` is written.
pid_t ListenAsAnotherUser(const QByteArray& socketPath, int out, int ready)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    constexpr uid_t kOther = 65534;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::setgid(kOther) != 0 || ::setuid(kOther) != 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 4) != 0)
        _exit(2);
    if (::write(ready, "r", 1) != 1)
        _exit(2);
    const int peer = ::accept(listener, nullptr, nullptr);
    char buffer[512];
    const ssize_t size = ::read(peer, buffer, sizeof(buffer));
    if (size > 0 && ::write(out, buffer, size_t(size)) != size)
        _exit(2);
    if (::write(peer, "taken\n", 6) != 6 || ::read(peer, buffer, sizeof(buffer)) < 0)
        _exit(0);
    _exit(0);
}

} // namespace

TEST(ProductInstance, OneFirstStartPerUserDataFolderWhateverItsRuntimeFolder)
{
    QTemporaryDir root;
    QTemporaryDir otherRoot;
    // The test's own runtime folder, and one of another session.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QTemporaryDir otherRuntime;
    {
        CFakeFolders folders(root.path());
        CProductApp first(kMutex, QStringLiteral("Pallendo"), QString());
        EXPECT_TRUE(first.IsFirstInstance());
        for (const QString& later : {runtime, otherRuntime.path(), QString()}) {
            SCOPED_TRACE(later.isEmpty() ? "no runtime folder set" : later.toStdString());
            EXPECT_FALSE(FirstInAnotherProcess(root.path(), later)) << "the folder is held";
        }
        EXPECT_TRUE(FirstInAnotherProcess(otherRoot.path(), runtime))
            << "another folder has a first start of its own";
    }
    EXPECT_TRUE(FirstInAnotherProcess(root.path(), otherRuntime.path())) << "let go when the first ends";
    // That one died holding the folder: a start that is gone holds nothing.
    CFakeFolders folders(root.path());
    CProductApp next(kMutex, QStringLiteral("Pallendo"), QString());
    EXPECT_TRUE(next.IsFirstInstance());
}

TEST(ProductInstance, ALaterStartHandsItsFileToTheFirst)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pallendo-key"));
    CProductInstance first(path);
    ASSERT_TRUE(first.Listen());
    QStringList received;
    bool closing = false;
    first.SetAcceptor([&] { return !closing; });
    first.SetReceiver([&](const QString& file) { received << file; });

    // The later start on a thread of its own, as another process: the first
    // answers from its window thread's loop, and has the file once it reads
    // that the later start knows it was taken.
    using Result = CProductInstance::HandOverResult;
    const auto handOver = [&](const QString& file) {
        received.clear();
        std::atomic<int> result{-1};
        std::thread later([&] { result = int(CProductInstance(path).HandOver(file)); });
        WaitFor([&] { return result >= 0 && (result != int(Result::Taken) || !received.isEmpty()); });
        later.join();
        return Result(result.load());
    };
    EXPECT_EQ(handOver(QStringLiteral("/media/clip one.mp4")), Result::Taken);
    EXPECT_EQ(received, QStringList{QStringLiteral("/media/clip one.mp4")});
    // Names that hold a line feed or backslashes arrive as they are.
    for (const QString& name : {QStringLiteral("/media/two\nlines.mp4"), QStringLiteral("/media/back\\n\\slash\\.mp4")}) {
        EXPECT_EQ(handOver(name), Result::Taken) << name.toStdString();
        EXPECT_EQ(received, QStringList{name});
    }
    EXPECT_EQ(handOver(QString()), Result::Taken) << "a start without a file";
    EXPECT_EQ(received, QStringList{QString()});
    closing = true;
    EXPECT_EQ(handOver(QStringLiteral("/media/late.mp4")), Result::Refused) << "a first on its way out";
    EXPECT_TRUE(received.isEmpty());

    first.Close();
    EXPECT_EQ(handOver(QStringLiteral("/media/after.mp4")), Result::NoAnswer) << "a first that ended its window";
    CProductInstance nobody(folder.filePath(QStringLiteral("none")));
    EXPECT_EQ(nobody.HandOver(QStringLiteral("/x.avi"), 300), Result::NoAnswer) << "no first start to take it";
}

// A later start reads where the running program listens from the user data
// folder; what listens there must be the user's own program, never another
// user's socket put in its place to be handed the user's files.
TEST(ProductInstance, ALaterStartHandsNothingToAnotherUsersSocket)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "listening as another user takes root";
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString path = folder + QStringLiteral("/pallendo-key");
    int out[2];
    int ready[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ListenAsAnotherUser(QFile::encodeName(path + QStringLiteral(".socket")), out[1], ready[1]);
    ASSERT_GT(other, 0);
    ::close(out[1]);
    ::close(ready[1]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1) << "the other user's socket is not listening";

    const auto result = CProductInstance(path).HandOver(QStringLiteral("/home/me/private clip.mp4"), 2000);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    char received[512];
    const ssize_t size = ::read(out[0], received, sizeof(received));
    ::close(out[0]);
    ::close(ready[0]);
    EXPECT_EQ(result, CProductInstance::HandOverResult::NoAnswer);
    EXPECT_LE(size, 0) << "handed to another user: " << std::string(received, size_t(std::max<ssize_t>(size, 0)));
}

// The lock in the user data folder is never taken through a link, nor is a
// file another user left or linked there written: whatever stands there
// stays as it was, and the program still starts.
TEST(ProductInstance, TheLockNeverWritesAFileItDidNotMake)
{
    QTemporaryDir root;
    const QString lock = root.filePath(QStringLiteral("LocalData/Pallendo.lock"));
    const QString precious = root.filePath(QStringLiteral("precious.txt"));
    struct Case {
        const char* label;
        std::function<bool()> leave;
    };
    const Case cases[] = {
        {"a link to a file of the user's", [&] { return QFile::link(precious, lock); }},
        {"a second name of a file of the user's",
         [&] { return ::link(QFile::encodeName(precious).constData(), QFile::encodeName(lock).constData()) == 0; }},
        {"another user's file",
         [&] {
             return ::geteuid() == 0 && QFile::copy(precious, lock) &&
                    ::chown(QFile::encodeName(lock).constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("LocalData"))));
        QFile::remove(lock);
        QFile::remove(precious);
        {
            QFile file(precious);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("kept as it is\n");
        }
        if (!c.leave()) {
            std::cout << c.label << ": cannot be made here, not looked at\n";
            continue;
        }
        {
            CFakeFolders folders(root.path());
            CProductApp app(kMutex, QStringLiteral("Pallendo"), QString());
            EXPECT_TRUE(app.IsFirstInstance());
        }
        // Read through the link, or the second name, when it is one.
        QFile target(lock);
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), QByteArray("kept as it is\n"));
    }
}

namespace {

// A start whose window, when it makes one, closes at once; it counts them.
class CStartApp : public CConverterApp {
public:
    int m_windowsMade = 0;

protected:
    QDialog* CreateMainWindow() override
    {
        ++m_windowsMade;
        auto* window = new QDialog;
        QTimer::singleShot(0, window, [window] { window->accept(); });
        return window;
    }
};

// Set in the process of a second start: the first start's folders and runtime folder.
constexpr char kSecondStartRoot[] = "PALLENDO_SECOND_START_ROOT";
constexpr char kSecondStartRuntime[] = "PALLENDO_SECOND_START_RUNTIME";

// A second start of the program, in a process of its own: this test binary
// run for the one test that plays the second start, with the file named.
void StartSecondStart(QProcess& second, const QString& test, const QString& file)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSecondStartRoot), QFileInfo(file).absolutePath());
    environment.insert(QString::fromLatin1(kSecondStartRuntime), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test, file});
}

// A second start run to its end while the first's loop waits: how it ended
// and what it wrote.
void RunSecondStartToEnd(const QString& test, const QString& file, int& exitCode, QString& output)
{
    QProcess second;
    StartSecondStart(second, test, file);
    second.waitForFinished(60000);
    exitCode = second.exitCode();
    output = QString::fromLocal8Bit(second.readAll());
}

// In the process of a second start: the folders of the first; empty in the first.
QString SecondStartRoot() { return qEnvironmentVariable(kSecondStartRoot); }

// The second start itself, with the first's folders: it runs the program
// and ends the process, 0 when what it did passes the check.
template <typename App>
[[noreturn]] void RunSecondStart(const std::function<bool(App&)>& passes)
{
    qputenv("XDG_RUNTIME_DIR", qgetenv(kSecondStartRuntime));
    bool passed = false;
    {
        App second;
        // Only a start that runs the program sets up what the running one
        // owns (its crash report): once, and not when it handed over.
        int running = 0;
        second.SetOnRunning([&running] { ++running; });
        second.InitInstance();
        passed = passes(second) && running == (second.IsFirstInstance() ? 1 : 0);
    }
    std::_Exit(passed && !::testing::Test::HasFailure() ? 0 : 3);
}

// The first start: its window stays up while a second start of the program
// runs in a process of its own, and closes once that one has ended.
class CFirstStartApp final : public CConverterApp {
public:
    QString m_file;
    QStringList m_handed;
    int m_secondExit = -1;
    QString m_secondOutput;

protected:
    QDialog* CreateMainWindow() override
    {
        auto* window = new QDialog;
        QTimer::singleShot(0, window, [this, window] {
            auto* second = new QProcess(window);
            QObject::connect(second, &QProcess::finished, window, [this, window, second](int code) {
                m_secondExit = code;
                m_secondOutput = QString::fromLocal8Bit(second->readAll());
                window->accept();
            });
            StartSecondStart(*second, QStringLiteral("ConverterAppStart.ASecondStartHandsItsFileToTheRunningProgramAndEnds"),
                             m_file);
            // Only for a second start that never ends.
            QTimer::singleShot(60000, window, [window] { window->accept(); });
        });
        return window;
    }
    void OnHandedOver(const QString& path) override { m_handed << path; }
};

// A first start that is closing when a second start comes: its window
// stays a little longer, as while a run stops, then the program ends.
class CClosingFirstApp final : public CConverterApp {
public:
    QString m_file;
    QProcess* m_second = nullptr;

protected:
    QDialog* CreateMainWindow() override
    {
        auto* window = new QDialog;
        QTimer::singleShot(0, window, [this, window] {
            SetClosing(true);
            StartSecondStart(*m_second,
                             QStringLiteral("ConverterAppStart.ASecondStartWhileTheFirstClosesRunsInItsPlaceWithItsFile"),
                             m_file);
            QTimer::singleShot(1500, window, [window] { window->accept(); });
        });
        return window;
    }
};

// A first start whose loop does not run while a second start waits for it
// (a program that hangs, or is stopped), and that then goes on.
class CHungFirstApp final : public CConverterApp {
public:
    QString m_file;
    QString m_laterFile;
    int m_secondExit = -1;
    QString m_secondOutput;
    QStringList m_handed;

protected:
    QDialog* CreateMainWindow() override
    {
        auto* window = new QDialog;
        QTimer::singleShot(0, window, [this, window] {
            RunSecondStartToEnd(QStringLiteral("ConverterAppStart.ASecondStartThatGetsNoAnswerSaysSoAndLeavesNothingBehind"),
                                m_file, m_secondExit, m_secondOutput);
            // Going on, it answers a start after that one: whatever the
            // second start left behind has been seen to by then.
            std::atomic<int> result{-1};
            std::thread later([this, &result] { result = int(CProductInstance(InstancePath()).HandOver(m_laterFile)); });
            WaitFor([&] { return result >= 0; }, 10000);
            later.join();
            WaitFor([this] { return m_handed.contains(m_laterFile); }, 5000);
            window->accept();
        });
        return window;
    }
    void OnHandedOver(const QString& path) override { m_handed << path; }
};

// A first start that, as far as its lock says, runs on another computer
// sharing the home folder over the network.
class CElsewhereFirstApp final : public CConverterApp {
public:
    QString m_file;
    QString m_lockPath;
    int m_secondExit = -1;
    QString m_secondOutput;

protected:
    QDialog* CreateMainWindow() override
    {
        auto* window = new QDialog;
        QTimer::singleShot(0, window, [this, window] {
            QFile lock(m_lockPath);
            if (lock.open(QIODevice::WriteOnly | QIODevice::Truncate))
                lock.write("machine another-computer\nlistens " + QFile::encodeName(InstancePath()) + '\n');
            lock.close();
            RunSecondStartToEnd(QStringLiteral("ConverterAppStart.ASecondStartWhileTheProgramRunsOnAnotherComputerSaysSo"),
                                m_file, m_secondExit, m_secondOutput);
            window->accept();
        });
        return window;
    }
};

// A second start that waits only briefly for the first.
class CImpatientApp final : public CStartApp {
protected:
    int HandOverWaitMs() const override { return 1500; }
};

// The folders, registry and fakes of one start, first or second.
struct StartFixture {
    QTemporaryDir root;
    CFakeFolders folders{SecondStartRoot().isEmpty() ? root.path() : SecondStartRoot()};
    CFakeRegistry registry;
    CFakeMailSender mail;
    CFakeUrlOpener opener;
    CFakeScreenSaver screenSaver{false};
    CFakeMessageBox boxes;

    QString MakeFile()
    {
        const QString file = root.filePath(QStringLiteral("clip.avi"));
        QFile(file).open(QIODevice::WriteOnly);
        return file;
    }
};

} // namespace

// Two starts with the same data folder: the second hands its file to the
// first, which owns the download queue, and ends without a window.
TEST(ConverterAppStart, ASecondStartHandsItsFileToTheRunningProgramAndEnds)
{
    StartFixture start;
    if (!SecondStartRoot().isEmpty())
        RunSecondStart<CStartApp>([](CStartApp& second) { return second.m_windowsMade == 0; });

    CFirstStartApp first;
    first.m_file = start.MakeFile();
    first.InitInstance();
    EXPECT_EQ(first.m_secondExit, 0) << "the second start made a window of its own\n" << first.m_secondOutput.toStdString();
    EXPECT_EQ(first.m_handed, QStringList{first.m_file});
}

// A second start while the first is on its way out is refused, waits for
// the first to end, and then runs with its file instead of losing it.
TEST(ConverterAppStart, ASecondStartWhileTheFirstClosesRunsInItsPlaceWithItsFile)
{
    StartFixture start;
    if (!SecondStartRoot().isEmpty()) {
        const QString file = QCoreApplication::arguments().last();
        RunSecondStart<CStartApp>([&file](CStartApp& second) {
            return second.m_windowsMade == 1 && second.StartupFile() == file && second.IsFirstInstance();
        });
    }
    QProcess second;
    {
        CClosingFirstApp first;
        first.m_second = &second;
        first.m_file = start.MakeFile();
        first.InitInstance();
        // It lets go of the folder only as its object ends.
        ASSERT_NE(second.state(), QProcess::NotRunning) << "the second start ended while the first still ran";
    }
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
}

// A second start whose first never answers tells the user so instead of
// ending without a word, and makes no window of its own beside the first.
// What it said holds once the first goes on: its file does not open there
// behind the user's back, so trying again opens it once.
TEST(ConverterAppStart, ASecondStartThatGetsNoAnswerSaysSoAndLeavesNothingBehind)
{
    StartFixture start;
    if (!SecondStartRoot().isEmpty()) {
        const QString file = QCoreApplication::arguments().last();
        RunSecondStart<CImpatientApp>([&](CImpatientApp& second) {
            return second.m_windowsMade == 0 && start.boxes.m_shown.size() == 1 &&
                   start.boxes.m_shown[0].content.endsWith(QLatin1Char('\n') + file);
        });
    }
    CHungFirstApp first;
    first.m_file = start.MakeFile();
    first.m_laterFile = start.root.filePath(QStringLiteral("later.avi"));
    first.InitInstance();
    EXPECT_EQ(first.m_secondExit, 0) << first.m_secondOutput.toStdString();
    EXPECT_EQ(first.m_handed, QStringList{first.m_laterFile});
}

// A second start whose data folder a program on another computer holds (a
// home folder shared over the network) cannot reach it: it says so, and
// runs no window beside it.
TEST(ConverterAppStart, ASecondStartWhileTheProgramRunsOnAnotherComputerSaysSo)
{
    StartFixture start;
    if (!SecondStartRoot().isEmpty()) {
        const QString file = QCoreApplication::arguments().last();
        RunSecondStart<CStartApp>([&](CStartApp& second) {
            return second.m_windowsMade == 0 && start.boxes.m_shown.size() == 1 &&
                   start.boxes.m_shown[0].content == CProductApp::GetString(23091) + QLatin1Char('\n') + file;
        });
    }
    CElsewhereFirstApp first;
    first.m_file = start.MakeFile();
    first.m_lockPath = start.root.filePath(QStringLiteral("LocalData/Pallendo.lock"));
    first.InitInstance();
    EXPECT_EQ(first.m_secondExit, 0) << first.m_secondOutput.toStdString();
}
