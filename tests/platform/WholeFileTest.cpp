#include "platform/WholeFile.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A small file waits in the write buffer until the end: a full disk then is
// found only there, and must not put the cut file in place of the old one.
TEST(WholeFile, AWriteThatFailsLeavesTheOldFileAndNothingBesideIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("queue.xml"));
    const QByteArray old(3000, 'o');
    ASSERT_TRUE(WriteWholeFile(path, old));
    ASSERT_EQ(ReadAll(path), old);

    const QByteArray larger(6000, 'n');
    struct Case {
        const char* name;
        std::function<bool()> save;
    };
    const Case cases[] = {
        {"bytes", [&] { return WriteWholeFile(path, larger); }},
        {"writer", [&] { return WriteWholeFile(path, [&](QIODevice& file) { return file.write(larger) == larger.size(); }); }},
        {"writer with permissions",
         [&] {
             return WriteWholeFile(path, [&](QIODevice& file) { return file.write(larger) == larger.size(); },
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         }},
    };
    for (const Case& c : cases) {
        bool saved = true;
        {
            const CFileSizeLimit full(4096);
            saved = c.save();
        }
        EXPECT_FALSE(saved) << c.name;
        EXPECT_EQ(ReadAll(path), old) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("queue.xml")})
            << c.name;
    }

    // A writer that says it failed leaves the old file too; room again, the new one is whole.
    EXPECT_FALSE(WriteWholeFile(path, [](QIODevice&) { return false; }));
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_TRUE(WriteWholeFile(path, larger));
    EXPECT_EQ(ReadAll(path), larger);
}
