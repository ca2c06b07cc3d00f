#include "platform/MailSender.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A stand-in xdg-email first on the path: it notes its arguments, then runs
// the given shell lines.
struct FakeXdgEmail {
    QTemporaryDir dir;
    QByteArray oldPath = qgetenv("PATH");

    void Install(const QByteArray& lines)
    {
        const QString path = dir.filePath(QStringLiteral("xdg-email"));
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n" + lines + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + oldPath);
    }
    QStringList Arguments() const
    {
        QFile file(dir.filePath(QStringLiteral("args")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    ~FakeXdgEmail() { qputenv("PATH", oldPath); }
};

} // namespace

// A mail program that xdg-email had to start keeps it running until the user
// closes the composer: that used to count as a failure after the wait, and
// the support letter then came a second time, without its attachment.
TEST(XdgMailSender, AComposerStillOpenCountsAsHandedOverAndAFailureAsAFailure)
{
    const struct {
        const char* name;
        const char* lines;
        int expected;
    } cases[] = {
        {"handed over", "exit 0", kMailSent},
        {"no mail program", "exit 3", kMailFailure},
        {"composer still open", "sleep 3\nexit 0", kMailSent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeXdgEmail fake;
        fake.Install(c.lines);
        CXdgMailSender sender(300);
        EXPECT_EQ(sender.Send(QStringLiteral("support@example.org"), QStringLiteral("Subject"),
                              QStringLiteral("Body\r\nline"), QStringLiteral("/tmp/Pallendo.log")),
                  c.expected);
        const QStringList args = fake.Arguments();
        ASSERT_FALSE(args.isEmpty());
        EXPECT_EQ(args.last(), QStringLiteral("support@example.org"));
        EXPECT_TRUE(args.contains(QStringLiteral("--attach")));
    }
}
