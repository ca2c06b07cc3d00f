// The program as `cmake --install` lays it out: installed into a temporary
// prefix, started from there the way the desktop's "Open with" starts it.

#include "framework/FileFilters.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

constexpr int kStartTimeoutMs = 60000;

QString RunTool(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        *exitCode = -1;
    } else {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromUtf8(process.readAll());
}

// `cmake --install` into the prefix. It writes its list of the files it laid
// out into the build folder, over the list a developer's own install left
// there; that list is put back as it was, or none left where there was none.
QString InstallInto(const QString& prefix, int* exitCode)
{
    QFile manifest(QStringLiteral(PALLENDO_BUILD_DIR "/install_manifest.txt"));
    const bool hadManifest = manifest.open(QIODevice::ReadOnly);
    const QByteArray kept = hadManifest ? manifest.readAll() : QByteArray();
    manifest.close();
    const QString output = RunTool(QStringLiteral(PALLENDO_CMAKE_COMMAND),
                                   {QStringLiteral("--install"), QStringLiteral(PALLENDO_BUILD_DIR),
                                    QStringLiteral("--prefix"), prefix},
                                   exitCode);
    if (!hadManifest)
        manifest.remove();
    else if (manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        manifest.write(kept);
    return output;
}

// The keys of the [Desktop Entry] group, as the desktop reads them.
QHash<QString, QString> ReadDesktopEntry(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inEntry && equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// An Exec line split into arguments, with %f replaced by the file. Only the
// quoting an installed path can need is undone.
QStringList ExecArguments(const QString& exec, const QString& file)
{
    QStringList args;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            current += exec[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any || !current.isEmpty())
                args << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        args << current;
    for (QString& arg : args) {
        if (arg == QLatin1String("%f"))
            arg = file;
    }
    return args;
}

class InstalledProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_prefix->isValid());
        int exitCode = 0;
        const QString output = InstallInto(s_prefix->path(), &exitCode);
        ASSERT_EQ(exitCode, 0) << output.toStdString();
    }
    static void TearDownTestSuite() { s_prefix.reset(); }

    static QString Installed(const QString& relative) { return s_prefix->filePath(relative); }
    static QString DesktopEntryPath() { return Installed(QStringLiteral("share/applications/pallendo.desktop")); }

    static std::unique_ptr<QTemporaryDir> s_prefix;
};

std::unique_ptr<QTemporaryDir> InstalledProgram::s_prefix;

TEST_F(InstalledProgram, LaysOutTheProgramItsDataEntryAndIcon)
{
    const QFileInfo program(Installed(QStringLiteral("bin/pallendo")));
    EXPECT_TRUE(program.isFile() && program.isExecutable());
    // Where the installed program looks for its data: ../share/pallendo.
    EXPECT_TRUE(QFileInfo(Installed(QStringLiteral("share/pallendo/Profiles/PSP_MP4Profile.xml"))).isFile());
    EXPECT_FALSE(QDir(Installed(QStringLiteral("share/pallendo/Skins")))
                     .entryList({QStringLiteral("*.qss")}, QDir::Files)
                     .isEmpty());
    EXPECT_TRUE(QFileInfo(Installed(QStringLiteral("share/pallendo/Skins/Vista/NormalBlue.ini"))).isFile());

    const QHash<QString, QString> entry = ReadDesktopEntry(DesktopEntryPath());
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // "Open with" hands the file to this copy of the program.
    EXPECT_EQ(ExecArguments(entry.value(QStringLiteral("Exec")), QStringLiteral("/x")),
              (QStringList{program.absoluteFilePath(), QStringLiteral("/x")}));
    EXPECT_EQ(entry.value(QStringLiteral("TryExec")), program.absoluteFilePath());

    const QString icon = Installed(QStringLiteral("share/icons/hicolor/scalable/apps/") +
                                   entry.value(QStringLiteral("Icon")) + QStringLiteral(".svg"));
    EXPECT_TRUE(QSvgRenderer(icon).isValid()) << icon.toStdString();

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) {
        std::cout << "desktop-file-validate is not installed; the entry is not validated\n";
    } else {
        int exitCode = 0;
        const QString output = RunTool(validator, {DesktopEntryPath()}, &exitCode);
        EXPECT_EQ(exitCode, 0) << output.toStdString();
        EXPECT_FALSE(output.contains(QLatin1String("error"))) << output.toStdString();
    }
}

TEST_F(InstalledProgram, OffersItselfForEveryVideoTypeOfItsOpenDialogAndForDvds)
{
    const QHash<QString, QString> entry = ReadDesktopEntry(DesktopEntryPath());
    const QMimeDatabase mimes;
    QStringList offered;
    for (const QString& name : entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QMimeType type = mimes.mimeTypeForName(name);
        offered << (type.isValid() ? type.name() : name);
    }
    EXPECT_TRUE(offered.contains(QStringLiteral("x-content/video-dvd")));
    EXPECT_TRUE(offered.contains(QStringLiteral("video/mp4")));

    // The first filter of the open dialog lists every video file it opens.
    const QString filter = GetVideoFileFilter();
    const QStringList patterns = filter.section(QLatin1Char('|'), 1, 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_GT(patterns.size(), 20);
    for (const QString& pattern : patterns) {
        const QString fileName = QStringLiteral("clip") + pattern.mid(1);
        for (const QMimeType& type : mimes.mimeTypesForFileName(fileName)) {
            if (!type.name().startsWith(QLatin1String("video/")))
                continue;
            SCOPED_TRACE(fileName.toStdString());
            EXPECT_TRUE(offered.contains(type.name())) << type.name().toStdString();
        }
    }
}

struct StartCase {
    const char* label;
    QString (*make)(const QString& folder);
};

const StartCase kStartCases[] = {
    // The desktop passes one path, blanks and all.
    {"clip", [](const QString& folder) {
         const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
         const QString copy = folder + QStringLiteral("/Summer holiday.mp4");
         return !clip.isEmpty() && QFile::copy(clip, copy) ? copy : QString();
     }},
    {"DVD folder", [](const QString&) { return CMediaFixtures::Instance().DvdFolder(); }},
};

TEST_F(InstalledProgram, OpensTheFileItIsStartedWith)
{
    const QHash<QString, QString> entry = ReadDesktopEntry(DesktopEntryPath());
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString input = c.make(home.path());
        ASSERT_FALSE(input.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();

        // A user of its own, who has started the program before (a first
        // start would greet them with the about box before opening anything).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS"})
            env.insert(QLatin1String(name), home.filePath(QLatin1String(name)));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        {
            QSettings settings(home.filePath(QStringLiteral("XDG_CONFIG_HOME/OrvoMedia/Pallendo.ini")),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("RunningCounter"), 5);
        }
        const QString logFolder = home.filePath(QStringLiteral("XDG_DATA_HOME/OrvoMedia/Pallendo"));
        ASSERT_TRUE(QDir().mkpath(logFolder));
        const QString logPath = logFolder + QStringLiteral("/Pallendo.log");

        QStringList args = ExecArguments(entry.value(QStringLiteral("Exec")), input);
        ASSERT_FALSE(args.isEmpty());
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);

        // Waits on the log, not on the clock: every write to it is looked at.
        QString log;
        QEventLoop loop;
        QFileSystemWatcher watcher({logFolder});
        const auto look = [&] {
            if (QFileInfo::exists(logPath) && !watcher.files().contains(logPath))
                watcher.addPath(logPath);
            QFile file(logPath);
            if (file.open(QIODevice::ReadOnly))
                log = QString::fromUtf8(file.readAll());
            if (log.contains(QLatin1String("open start-up file: ")))
                loop.quit();
        };
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, look);
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, look);
        QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&program, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(kStartTimeoutMs, &loop, &QEventLoop::quit);
        const QString executable = args.takeFirst();
        program.start(executable, args);
        look();
        if (!log.contains(QLatin1String("open start-up file: ")))
            loop.exec();
        look();
        const bool running = program.state() == QProcess::Running;
        program.kill();
        program.waitForFinished();

        EXPECT_TRUE(running) << "the program ended by itself";
        EXPECT_TRUE(log.contains(QLatin1String("open start-up file: 1 listed\n"))) << log.toStdString();
        // It found the profiles it ships with.
        EXPECT_TRUE(log.contains(QLatin1String("create all profiles: done")));
        EXPECT_FALSE(log.contains(QLatin1String("load profiles ("))) << log.toStdString();
    }
}

} // namespace
