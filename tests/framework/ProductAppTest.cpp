/*
 * Tests CProductApp with CFakeFolders rooted in a new temporary folder. The cases cover the log's
 * path and lines over an app's life, and the move of the log to the shared temporary folder when
 * the user data folder cannot hold it. They also cover folder paths, skin scanning, and texts from
 * a language pack over the built-in table. The tests at the end check the filter strings, their Qt
 * form with upper-case patterns, and button captions.
 */
#include "framework/FileFilters.h"
#include "framework/ImageCaption.h"
#include "framework/ProductApp.h"

#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes content after emptying the file. A failed ASSERT here only returns from the helper.
void Touch(const QString& path, const QByteArray& content = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The shared temporary folder is another one for as long as this lives.
class CTempFolderOverride {
public:
    // Saves whether TMPDIR was set, and its value, for the destructor to restore or unset. On Unix
    // QDir::tempPath reads TMPDIR, so the shared temporary folder follows it.
    explicit CTempFolderOverride(const QString& folder)
        : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~CTempFolderOverride()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }

private:
    // Tells an unset TMPDIR apart from an empty one, which qgetenv alone cannot.
    bool m_had;
    QByteArray m_old;
};

struct ProductAppFixture : ::testing::Test {
    // Declared before folders because members are built in declaration order. root must exist when
    // folders takes its path.
    QTemporaryDir root;
    CFakeFolders folders{root.path()};
};

} // namespace

TEST_F(ProductAppFixture, LogFramesTheApplicationsLife)
{
    const QString logPath = root.filePath(QStringLiteral("LocalData/Pallendo.log"));
    {
        CProductApp app(QStringLiteral("{mutex}"), QStringLiteral("Pallendo"), QStringLiteral("Pallendo"));
        // Instance points to the app while it lives and is nullptr after it is destroyed.
        EXPECT_EQ(CProductApp::Instance(), &app);
        EXPECT_EQ(app.Log()->Path(), logPath);
        app.InitApplication(QStringLiteral("OrvoMedia"), true, false);
        EXPECT_NE(app.LanguageTable(), nullptr);
    }
    EXPECT_EQ(CProductApp::Instance(), nullptr);
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList steps;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // Each line must begin with "(dd/dd/dd dd:dd:dd): ", which is 21 characters, so mid(21)
        // leaves just the step.
        EXPECT_TRUE(QString::fromLatin1(line).contains(QRegularExpression(QStringLiteral(
            R"(^\(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\): )"))))
            << line.constData();
        steps << QString::fromLatin1(line.mid(21));
    }
    // Steps are logged in setup order and torn down in reverse.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("init logging system: done"), QStringLiteral("create product mutex: done"),
                                  QStringLiteral("create languages support: done"),
                                  QStringLiteral("destroy languages support: done"),
                                  QStringLiteral("destroy product mutex: done")}));
}

TEST_F(ProductAppFixture, ALogThatCannotBeWrittenWhereItBelongsGoesToTheTemporaryFolderWithTheReason)
{
    QTemporaryDir shared;
    CTempFolderOverride temp(shared.path());
    // A file stands where the per-user data folder should be.
    Touch(root.filePath(QStringLiteral("LocalData")));
    QString path;
    QString besideTheProgram;
    {
        CProductApp app(QString(), QStringLiteral("Pallendo"), QStringLiteral("PallendoTest"));
        ASSERT_TRUE(app.Log()->IsOpen());
        path = app.Log()->Path();
        besideTheProgram = app.ProgramFolder() + QStringLiteral("PallendoTest.log");
        EXPECT_TRUE(path.startsWith(QDir::tempPath())) << path.toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.remove();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("init logging system: done"));
    EXPECT_TRUE(lines[1].contains("the user data folder cannot be made")) << lines[1].constData();
    // The fallback must not write the log into the program's folder either.
    EXPECT_FALSE(QFileInfo::exists(besideTheProgram)) << "the program's folder is not the user's";

    // A data folder that is there but whose log cannot be opened is named.
    QFile::remove(root.filePath(QStringLiteral("LocalData")));
    QDir().mkpath(root.filePath(QStringLiteral("LocalData/PallendoTest.log")));
    {
        CProductApp app(QString(), QStringLiteral("Pallendo"), QStringLiteral("PallendoTest"));
        path = app.Log()->Path();
        EXPECT_TRUE(path.startsWith(QDir::tempPath())) << path.toStdString();
    }
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().contains("LocalData/PallendoTest.log cannot be written"));
    again.remove();
}

// A log that goes to the shared temporary folder never goes into a file or
// folder that another user left there under the names it would take.
TEST_F(ProductAppFixture, ALogInTheTemporaryFolderGoesIntoNothingAnotherUserLeftThere)
{
    // Handing files to another user with chown needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "leaving files of another user takes root";
    constexpr uid_t kOther = 65534;
    QTemporaryDir shared;
    // Mode 01777 makes the shared folder writable by all with the sticky bit set.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    CTempFolderOverride temp(shared.path());
    const QString uid = QString::number(::getuid());
    // These are the names the fallback could take: the app name followed by the uid, as a file, or
    // as a folder holding the log.
    const QString otherFolder = shared.filePath(QStringLiteral("PallendoTest-%1").arg(uid));
    const QStringList othersFiles{shared.filePath(QStringLiteral("PallendoTest-%1.log").arg(uid)),
                                  otherFolder + QStringLiteral("/PallendoTest.log")};
    ASSERT_TRUE(QDir().mkpath(otherFolder));
    for (const QString& path : othersFiles)
        Touch(path);
    for (const QString& path : othersFiles + QStringList{otherFolder}) {
        const QByteArray name = QFile::encodeName(path);
        ASSERT_EQ(::chown(name.constData(), kOther, kOther), 0);
        // Planted files are owned by the other user and writable by all, so opening them would
        // succeed. The log must still leave them alone.
        ASSERT_EQ(::chmod(name.constData(), path == otherFolder ? 0777 : 0666), 0);
    }

    Touch(root.filePath(QStringLiteral("LocalData")));
    QString path;
    {
        CProductApp app(QString(), QStringLiteral("Pallendo"), QStringLiteral("PallendoTest"));
        ASSERT_TRUE(app.Log()->IsOpen());
        path = app.Log()->Path();
    }
    for (const QString& other : othersFiles)
        EXPECT_EQ(QFileInfo(other).size(), 0) << "our log went into " << other.toStdString();
    struct stat file {};
    struct stat folder {};
    // lstat does not follow links, so the log must be a regular file and its folder a real
    // directory. Both must be owned by the effective user, and the folder must have no group or
    // other permission bits.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &file), 0) << path.toStdString();
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode) && file.st_uid == ::geteuid() && file.st_size > 0) << path.toStdString();
    EXPECT_TRUE(S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() && (folder.st_mode & 077) == 0)
        << "a folder that is not ours alone: " << path.toStdString();
}

TEST_F(ProductAppFixture, FoldersEndInASlash)
{
    // An empty third argument gives no log file.
    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    EXPECT_TRUE(app.ProgramFolder().endsWith(QLatin1Char('/')));
    // The program folder is the one holding the test binary test_framework.
    EXPECT_TRUE(QFileInfo(app.ProgramFolder() + QStringLiteral("test_framework")).exists());
    EXPECT_TRUE(app.DataFolder().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(app.Log()->IsOpen()) << "no log name, no log file";
}

TEST_F(ProductAppFixture, SkinsListInMaskOrder)
{
    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    const QString skins = root.filePath(QStringLiteral("skins"));
    QDir().mkpath(skins + QStringLiteral("/folder.cjstyles"));
    Touch(skins + QStringLiteral("/a.msstyles"));
    Touch(skins + QStringLiteral("/b.cjstyles"));
    Touch(skins + QStringLiteral("/vista.cjstyles"));
    // Skins are listed mask by mask, so every *.cjstyles name comes before a.msstyles. The folder
    // named like a skin is skipped.
    app.ScanSkins(skins, {QStringLiteral("*.cjstyles"), QStringLiteral("*.msstyles")});
    ASSERT_EQ(app.SkinNames().size(), 3) << "folders are skipped";
    EXPECT_EQ(app.SkinNames().last(), QStringLiteral("a.msstyles"));
    // FindSkin ignores case and returns -1 for a name it does not know.
    EXPECT_EQ(app.FindSkin(QStringLiteral("VISTA.CJSTYLES")), app.SkinNames().indexOf(QStringLiteral("vista.cjstyles")));
    EXPECT_EQ(app.FindSkin(QStringLiteral("none.qss")), -1);
    // Index 5 is past the 3 skins and gives the first skin's path.
    EXPECT_EQ(app.GetSkinPath(5), skins + QLatin1Char('/') + app.SkinNames().first());
    EXPECT_EQ(app.GetSkinPath(2), skins + QStringLiteral("/a.msstyles"));

    // Scanning a missing folder empties the list, and any index then gives an empty path.
    app.ScanSkins(root.filePath(QStringLiteral("no-such-folder")));
    EXPECT_TRUE(app.SkinNames().isEmpty());
    EXPECT_EQ(app.GetSkinPath(0), QString());
}

TEST_F(ProductAppFixture, TextsComeFromThePackThenTheBuiltInTable)
{
    CProductApp app(QString(), QStringLiteral("Pallendo"), QString());
    // An id missing from the table gives an empty string.
    EXPECT_EQ(CProductApp::GetString(4000000000u), QString()) << "unknown id";

    // A pack beside the shipped data overrides entry by entry.
    const QString pack = app.DataFolder() + QStringLiteral("german.lang");
    ASSERT_FALSE(QFile::exists(pack)) << "the build ships no language pack";
    app.SetLanguageChoice(2);
    // Choosing a language whose pack file is absent leaves the built-in texts.
    app.SetLanguage();
    EXPECT_EQ(CProductApp::GetString(4000000000u), QString()) << "a missing pack leaves the built-in texts";

    CStringTable table;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pack.lang"));
    // Pack lines hold an id, a tab and the text, and '#' starts a comment. \n and \t escapes are
    // decoded and a trailing \r is dropped. An empty text still makes entry 8, and a line without
    // a tab is skipped, which leaves 3 entries.
    Touch(path, "# comment\n7\tSieben\\nZeilen\n8\t\nbad line\n9\tTab\\there\r\n");
    ASSERT_TRUE(table.LoadFile(path));
    EXPECT_EQ(table.Get(7), QStringLiteral("Sieben\nZeilen"));
    EXPECT_EQ(table.Get(9), QStringLiteral("Tab\there"));
    EXPECT_TRUE(table.Contains(8));
    EXPECT_EQ(table.Count(), 3);
    EXPECT_FALSE(table.LoadFile(dir.filePath(QStringLiteral("none.lang"))));
}

TEST(FileFilters, VideoFilterKeepsEveryPairInOrder)
{
    const QString filter = GetVideoFileFilter();
    EXPECT_TRUE(filter.startsWith(QStringLiteral("All Video Files|*.avi;*.divx;*.xvid;*.div;*.ifo;*.mpg;")));
    EXPECT_TRUE(filter.endsWith(QStringLiteral(
        "HDTV Files (*.mpg;*.mpeg;*.mts;*.m2ts;*.m2t;*.mod;*.tod;*.ts;*.tp)|"
        "*.ifo;*.vob;*.vro;*.mpg;*.mpeg;*.mts;*.m2ts;*.m2t;*.mod;*.tod;*.ts;*.tp||")));
    // Each of the 21 description and pattern pairs ends in two '|', and one more closes the list:
    // 21 * 2 + 1 = 43.
    EXPECT_EQ(filter.count(QLatin1Char('|')), 21 * 2 + 1);
    // Section 1 holds the first pair's patterns, which leave out *.vob, as the typed-name dialog
    // test relies on.
    EXPECT_FALSE(filter.section(QLatin1Char('|'), 1, 1).contains(QStringLiteral("*.vob")));
    EXPECT_TRUE(filter.contains(QStringLiteral("Windows Media Video (*.wmv;*.asf;*.dvr-ms)|*.wmv;*.asf;*.dvr-ms;*.ms-dvr|")));
    EXPECT_EQ(GetPlaylistFileFilter(), QStringLiteral("Winamp playlist (*.m3u)|*.m3u|All Files (*.*)|*.*||"));
}

TEST(FileFilters, QtFiltersMatchUpperCaseNames)
{
    // The Qt form has one entry per pair, with patterns separated by spaces. Each pattern is
    // followed by its upper-case form, and "*.*" becomes "*".
    const QStringList filters = ToQtNameFilters(GetVideoFileFilter());
    ASSERT_EQ(filters.size(), 21);
    EXPECT_EQ(filters[2], QStringLiteral("DVD Video (*.ifo *.IFO)"));
    EXPECT_EQ(filters[18], QStringLiteral("MTS Files (*.mts *.MTS *.m2ts *.M2TS *.m2t *.M2T)"));
    EXPECT_EQ(ToQtNameFilters(GetPlaylistFileFilter()),
              (QStringList{QStringLiteral("Winamp playlist (*.m3u *.M3U)"), QStringLiteral("All Files (*)")}));
}

TEST(ImageCaption, SetsCaptionAndWeight)
{
    QPushButton button;
    // An image name that cannot be found leaves the icon null, yet the caption and bold weight are
    // still set.
    SetImageCaption(&button, QStringLiteral("no-such-image"), QStringLiteral("Save profiles"), true);
    EXPECT_EQ(button.text(), QStringLiteral("Save profiles"));
    EXPECT_TRUE(button.font().bold());
    EXPECT_TRUE(button.icon().isNull());
    // Passing false turns the bold weight off again.
    SetImageCaption(&button, QStringLiteral("no-such-image"), QStringLiteral("Cancel"), false);
    EXPECT_FALSE(button.font().bold());
}
