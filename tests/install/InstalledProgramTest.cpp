// The program as `cmake --install` lays it out: installed into a temporary
// prefix, started from there the way the desktop's "Open with" starts it.

#include "framework/FileFilters.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QDirIterator>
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

#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The clip copied under a name with blanks, as the desktop passes it.
QString UserClip(const QString& folder, const QString& name)
{
    const QString clip = CMediaFixtures::Instance().Clip(QStringLiteral("clip.mp4"));
    const QString copy = folder + QLatin1Char('/') + name;
    return !clip.isEmpty() && QFile::copy(clip, copy) ? copy : QString();
}

const StartCase kStartCases[] = {
    // The desktop passes one path, blanks and all.
    {"clip", [](const QString& folder) { return UserClip(folder, QStringLiteral("Summer holiday.mp4")); }},
    {"DVD folder", [](const QString&) { return CMediaFixtures::Instance().DvdFolder(); }},
};

// A user of its own under home, who has started the program before (a
// first start would greet them with the about box before opening anything),
// in a login session whose runtime folder is runtime (none set when empty:
// the desktop's default under the session's temporary folder, home/tmp).
QProcessEnvironment UserEnvironment(const QString& home, const QString& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS"})
        env.insert(QLatin1String(name), home + QLatin1Char('/') + QLatin1String(name));
    if (runtime.isEmpty()) {
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QDir().mkpath(home + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    } else {
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QSettings settings(home + QStringLiteral("/XDG_CONFIG_HOME/OrvoMedia/Pallendo.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("RunningCounter"), 5);
    return env;
}

QString LogPathUnder(const QString& home)
{
    const QString folder = home + QStringLiteral("/XDG_DATA_HOME/OrvoMedia/Pallendo");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/Pallendo.log");
}

// Waits on the log, not on the clock, until it holds `text` count times;
// every write to it is looked at. Stops early when the program ends. The
// log as it was last read.
QString WaitForLog(const QString& logPath, const QString& text, int count, const QProcess& program)
{
    QString log;
    QEventLoop loop;
    QFileSystemWatcher watcher({QFileInfo(logPath).path()});
    const auto look = [&] {
        if (QFileInfo::exists(logPath) && !watcher.files().contains(logPath))
            watcher.addPath(logPath);
        QFile file(logPath);
        if (file.open(QIODevice::ReadOnly))
            log = QString::fromUtf8(file.readAll());
        if (log.count(text) >= count)
            loop.quit();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, look);
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, look);
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&program, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kStartTimeoutMs, &loop, &QEventLoop::quit);
    look();
    if (log.count(text) < count)
        loop.exec();
    look();
    return log;
}

// Starts the program the way the desktop entry at entryPath does, with file.
void StartAsTheDesktopDoes(QProcess& program, const QString& entryPath, const QString& file,
                           const QProcessEnvironment& env,
                           QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
{
    const QHash<QString, QString> entry = ReadDesktopEntry(entryPath);
    QStringList args = ExecArguments(entry.value(QStringLiteral("Exec")), file);
    ASSERT_FALSE(args.isEmpty());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(channels);
    const QString executable = args.takeFirst();
    program.start(executable, args);
}

TEST_F(InstalledProgram, OpensTheFileItIsStartedWith)
{
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString input = c.make(home.path());
        ASSERT_FALSE(input.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
        const QString logPath = LogPathUnder(home.path());

        QProcess program;
        StartAsTheDesktopDoes(program, DesktopEntryPath(), input, UserEnvironment(home.path(), home.path()));
        const QString log = WaitForLog(logPath, QStringLiteral("open start-up file: "), 1, program);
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

// Later starts on the same user data folder, from another login session or
// from cron (a runtime folder of their own, or none set), hand their file to
// the running program and end, instead of running beside it and losing
// what it keeps in that folder.
TEST_F(InstalledProgram, ALaterStartHandsItsFileToTheRunningProgramWhateverItsRuntimeFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString logPath = LogPathUnder(home.path());
    const QString first = UserClip(home.path(), QStringLiteral("first clip.mp4"));
    ASSERT_FALSE(first.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    QProcess running;
    StartAsTheDesktopDoes(running, DesktopEntryPath(), first,
                          UserEnvironment(home.path(), home.filePath(QStringLiteral("session-1"))));
    ASSERT_TRUE(WaitForLog(logPath, QStringLiteral("open start-up file: 1 listed\n"), 1, running)
                    .contains(QLatin1String("open start-up file: 1 listed\n")));

    const QString laterSessions[] = {home.filePath(QStringLiteral("session-2")), QString()};
    int handed = 0;
    for (const QString& runtime : laterSessions) {
        SCOPED_TRACE(runtime.isEmpty() ? "no runtime folder set" : "another runtime folder");
        const QString file = UserClip(home.path(), QStringLiteral("later clip %1.mp4").arg(handed));
        QProcess later;
        StartAsTheDesktopDoes(later, DesktopEntryPath(), file, UserEnvironment(home.path(), runtime));
        const bool ended = later.waitForFinished(kStartTimeoutMs);
        if (!ended) {
            later.kill();
            later.waitForFinished();
        }
        EXPECT_TRUE(ended) << "the later start runs beside the first";
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        const QString log = WaitForLog(logPath, QStringLiteral("open handed-over file: 1\n"), ++handed, running);
        EXPECT_EQ(log.count(QStringLiteral("open handed-over file: 1\n")), handed) << log.toStdString();
        // The log is the running program's still: the later start wrote nothing.
        EXPECT_TRUE(log.contains(QLatin1String("open start-up file: 1 listed\n"))) << log.toStdString();
    }
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished();
}

// A fault while the window runs: the ordinary build starts itself again to
// offer the crash report with its log; a build with the sanitizers leaves the
// fault to them, whose report with the stack is what that build is run for.
TEST_F(InstalledProgram, AFaultIsReportedByTheSanitizersInTheirBuildAndByTheProgramOtherwise)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString logPath = LogPathUnder(home.path());
    const QString clip = UserClip(home.path(), QStringLiteral("clip.mp4"));
    ASSERT_FALSE(clip.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    // The report's mail goes to a composer of the test's own.
    const QString bin = home.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    for (const char* tool : {"xdg-email", "xdg-open"}) {
        QFile script(bin + QLatin1Char('/') + QLatin1String(tool));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$0\" >> \"$HOME/mailed\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment env = UserEnvironment(home.path(), home.path());
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));

    QProcess program;
    StartAsTheDesktopDoes(program, DesktopEntryPath(), clip, env, QProcess::SeparateChannels);
    ASSERT_TRUE(WaitForLog(logPath, QStringLiteral("open start-up file: 1 listed\n"), 1, program)
                    .contains(QLatin1String("open start-up file: 1 listed\n")));
    ::kill(pid_t(program.processId()), SIGSEGV);
    const bool ended = program.waitForFinished(kStartTimeoutMs);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    EXPECT_TRUE(ended);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QFile logFile(logPath);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
#ifdef PALLENDO_SANITIZE
    EXPECT_TRUE(errors.contains(QLatin1String("ERROR: AddressSanitizer: SEGV"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("#0 "))) << "no stack in the report";
    EXPECT_FALSE(log.contains(QLatin1String("critical exception"))) << log.toStdString();
#else
    EXPECT_FALSE(errors.contains(QLatin1String("Sanitizer"))) << errors.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("critical exception: signal 11\n"))) << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("mailed")))) << "no report was offered";
#endif
}

// Another user of this machine, for the shapes that only root can make for
// a user of its own (root writes wherever it likes).
constexpr uid_t kOtherUser = 65534;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// Everything under path becomes the user's own.
bool GiveTo(const QString& path, uid_t user)
{
    if (::lchown(Native(path).constData(), user, user) != 0)
        return false;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (::lchown(Native(it.next()).constData(), user, user) != 0)
            return false;
    }
    return true;
}

// What stands where the program keeps its lock in the user data folder,
// made as the user finds it; false where this machine cannot make it.
struct UnusableLockCase {
    const char* label;
    std::function<bool(const QString& lock)> leave;
    // The program runs as another user than the test: root writes into a
    // folder whatever its mode says.
    bool otherUser = false;
    // No runtime folder can be had either (a session without one, whose
    // temporary folder cannot be written): nothing can be reached.
    bool noRuntimeFolder = false;
};

const UnusableLockCase kUnusableLockCases[] = {
    {"a link",
     [](const QString& lock) { return QFile::link(QFileInfo(lock).path() + QStringLiteral("/elsewhere"), lock); }},
    {"another user's file",
     [](const QString& lock) {
         return ::geteuid() == 0 && QFile(lock).open(QIODevice::WriteOnly) &&
                ::chown(Native(lock).constData(), kOtherUser, kOtherUser) == 0;
     }},
    {"a FIFO", [](const QString& lock) { return ::mkfifo(Native(lock).constData(), 0600) == 0; }},
    {"a folder", [](const QString& lock) { return QDir().mkpath(lock); }},
    {"a data folder without write access",
     [](const QString& lock) { return ::chmod(Native(QFileInfo(lock).path()).constData(), 0555) == 0; },
     ::geteuid() == 0},
    {"a FIFO, and no runtime folder", [](const QString& lock) { return ::mkfifo(Native(lock).constData(), 0600) == 0; },
     false, true},
};

// Where the log of a start lies: in the user data folder, or where that
// cannot be written, in a folder of the user's in the temporary folder
// (made beforehand, so that the wait can watch it).
QString LogPathFor(const QString& home, const QString& temp, bool dataFolderWritable, uid_t user)
{
    if (dataFolderWritable)
        return LogPathUnder(home);
    const QString folder = temp + QStringLiteral("/Pallendo-%1").arg(user);
    QDir().mkpath(folder);
    ::chmod(Native(folder).constData(), 0700);
    return folder + QStringLiteral("/Pallendo.log");
}

// The environment of a start of the user under home. Without a runtime
// folder, none is set, and the names that stand in for one in the
// temporary folder are taken by files.
QProcessEnvironment LockCaseEnvironment(const QString& home, bool noRuntimeFolder)
{
    QProcessEnvironment env = UserEnvironment(home, home + QStringLiteral("/session"));
    const QString temp = home + QStringLiteral("/tmp");
    QDir().mkpath(temp);
    env.insert(QStringLiteral("TMPDIR"), temp);
    if (noRuntimeFolder) {
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const passwd* user = ::getpwuid(::geteuid());
        for (const QString& name : {QStringLiteral("runtime-") + QString::fromLocal8Bit(user ? user->pw_name : ""),
                                    QStringLiteral("Pallendo-%1").arg(::geteuid())})
            QFile(temp + QLatin1Char('/') + name).open(QIODevice::WriteOnly);
    }
    return env;
}

// Something unusable stands where the program keeps its lock: a later start
// still finds the running program (through the lock beside its socket in the
// runtime folder) and hands its file over instead of running beside it, two
// windows rewriting one queue and one log. Only where no lock can be had
// does it run, and the log says why.
TEST_F(InstalledProgram, ALaterStartFindsTheRunningProgramWhateverStandsInItsLocksPlace)
{
    for (const UnusableLockCase& c : kUnusableLockCases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const uid_t user = c.otherUser ? kOtherUser : ::geteuid();
        const QString lockPath = QFileInfo(LogPathUnder(home.path())).path() + QStringLiteral("/Pallendo.lock");
        const QProcessEnvironment env = LockCaseEnvironment(home.path(), c.noRuntimeFolder);
        const QString first = UserClip(home.path(), QStringLiteral("first clip.mp4"));
        const QString second = UserClip(home.path(), QStringLiteral("second clip.mp4"));
        ASSERT_FALSE(second.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
        if (!c.leave(lockPath)) {
            std::cout << c.label << ": cannot be made here, not looked at\n";
            continue;
        }
        const QString logPath = LogPathFor(home.path(), env.value(QStringLiteral("TMPDIR")), !c.otherUser, user);
        if (c.otherUser) {
            ASSERT_TRUE(GiveTo(home.path(), user));
            ASSERT_EQ(::chmod(Native(s_prefix->path()).constData(), 0755), 0);
        }
        const auto asUser = [user](QProcess& program) {
            if (user == ::geteuid())
                return;
            program.setChildProcessModifier([user] {
                if (::setgid(user) != 0 || ::setuid(user) != 0)
                    ::_exit(126);
            });
        };

        QProcess running;
        asUser(running);
        StartAsTheDesktopDoes(running, DesktopEntryPath(), first, env);
        const QString opened = QStringLiteral("open start-up file: 1 listed\n");
        QString log = WaitForLog(logPath, opened, 1, running);
        ASSERT_TRUE(log.contains(opened)) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("product mutex: ") + lockPath + QLatin1Char(':'))) << log.toStdString();
        // The later start's own log, should it run, starts afresh there.
        if (c.noRuntimeFolder) {
            ASSERT_TRUE(QFile::rename(logPath, logPath + QStringLiteral(".first")));
        }

        QProcess later;
        asUser(later);
        StartAsTheDesktopDoes(later, DesktopEntryPath(), second, env);
        if (c.noRuntimeFolder) {
            log = WaitForLog(logPath, opened, 1, later);
            EXPECT_EQ(later.state(), QProcess::Running) << log.toStdString();
            EXPECT_TRUE(log.contains(QLatin1String("no lock can be used"))) << log.toStdString();
            for (QProcess* program : {&later, &running}) {
                program->kill();
                program->waitForFinished();
            }
            continue;
        }
        const bool ended = later.waitForFinished(20000);
        if (!ended) {
            later.kill();
            later.waitForFinished();
        }
        EXPECT_TRUE(ended) << "the later start runs beside the first";
        log = WaitForLog(logPath, QStringLiteral("open handed-over file: 1\n"), 1, running);
        EXPECT_TRUE(log.contains(QLatin1String("open handed-over file: 1\n"))) << log.toStdString();
        running.kill();
        running.waitForFinished();
    }
}

} // namespace
