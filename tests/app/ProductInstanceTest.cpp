#include "app/ProductInstance.h"

#include "app/ConverterApp.h"
#include "framework/ProductApp.h"

#include "support/FakeMessageBox.h"
#include "support/Fakes.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kMutex = QStringLiteral("{product}");

// Whether a start in another process, with the user data folder under
// root, is the first one of its folder. That process dies without letting go.
bool FirstInAnotherProcess(const QString& root)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        CFakeFolders folders(root);
        CProductApp app(kMutex, QStringLiteral("Pallendo"), QString());
        _exit(app.IsFirstInstance() ? 0 : 3);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return false;
    return WEXITSTATUS(status) == 0;
}

} // namespace

TEST(ProductInstance, OneFirstStartPerUserDataFolder)
{
    QTemporaryDir root;
    QTemporaryDir otherRoot;
    {
        CFakeFolders folders(root.path());
        CProductApp first(kMutex, QStringLiteral("Pallendo"), QString());
        EXPECT_TRUE(first.IsFirstInstance());
        EXPECT_FALSE(FirstInAnotherProcess(root.path())) << "the folder is held";
        EXPECT_TRUE(FirstInAnotherProcess(otherRoot.path())) << "another folder has a first start of its own";
    }
    EXPECT_TRUE(FirstInAnotherProcess(root.path())) << "let go when the first ends";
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
            QProcess second;
            StartSecondStart(second, QStringLiteral("ConverterAppStart.ASecondStartThatGetsNoAnswerSaysSoAndLeavesNothingBehind"), m_file);
            second.waitForFinished(60000);
            m_secondExit = second.exitCode();
            m_secondOutput = QString::fromLocal8Bit(second.readAll());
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
