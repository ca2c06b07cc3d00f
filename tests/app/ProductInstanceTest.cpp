#include "app/ProductInstance.h"

#include "framework/ProductApp.h"

#include "support/Fakes.h"
#include "support/WaitFor.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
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
    first.SetReceiver([&](const QString& file) {
        received << file;
        return !closing;
    });

    // The later start on a thread of its own, as another process: the first
    // answers from its window thread's loop.
    using Result = CProductInstance::HandOverResult;
    const auto handOver = [&](const QString& file) {
        std::atomic<int> result{-1};
        std::thread later([&] { result = int(CProductInstance(path).HandOver(file)); });
        WaitFor([&] { return result >= 0; });
        later.join();
        return Result(result.load());
    };
    EXPECT_EQ(handOver(QStringLiteral("/media/clip one.mp4")), Result::Taken);
    EXPECT_EQ(received, QStringList{QStringLiteral("/media/clip one.mp4")});
    // Names that hold a line feed or backslashes arrive as they are.
    for (const QString& name : {QStringLiteral("/media/two\nlines.mp4"), QStringLiteral("/media/back\\n\\slash\\.mp4")}) {
        received.clear();
        EXPECT_EQ(handOver(name), Result::Taken) << name.toStdString();
        EXPECT_EQ(received, QStringList{name});
    }
    received.clear();
    EXPECT_EQ(handOver(QString()), Result::Taken) << "a start without a file";
    EXPECT_EQ(received, QStringList{QString()});
    closing = true;
    EXPECT_EQ(handOver(QStringLiteral("/media/late.mp4")), Result::Refused) << "a first on its way out";

    first.Close();
    EXPECT_EQ(handOver(QStringLiteral("/media/after.mp4")), Result::NoAnswer) << "a first that ended its window";
    CProductInstance nobody(folder.filePath(QStringLiteral("none")));
    EXPECT_EQ(nobody.HandOver(QStringLiteral("/x.avi"), 300), Result::NoAnswer) << "no first start to take it";
}
