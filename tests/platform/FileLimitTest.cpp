#include "platform/FileLimit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/resource.h>

// A list of a few hundred clips keeps as many files open: under a low soft
// limit the later ones would fail to open without a word of why.
TEST(FileLimit, ALongListOfOpenFilesOutgrowsTheSoftLimitItStartedWith)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const rlim_t low = 64;
    if (saved.rlim_max < low * 4)
        GTEST_SKIP() << "hard limit too low to show it";
    rlimit lowered = saved;
    lowered.rlim_cur = low;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    EXPECT_EQ(RaiseOpenFileLimit(), static_cast<unsigned long>(saved.rlim_max));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::vector<std::unique_ptr<QFile>> open;
    for (rlim_t i = 0; i < low * 3; ++i) {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            break;
        open.push_back(std::move(file));
    }
    EXPECT_EQ(open.size(), size_t(low * 3));
    open.clear();
    setrlimit(RLIMIT_NOFILE, &saved);
}
