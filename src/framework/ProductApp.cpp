#include "framework/ProductApp.h"

#include "framework/FatalSignalReport.h"
#include "framework/PrivateFolder.h"

#include "framework/Application.h"
#include "platform/Folders.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

const QStringList kSkinMasks{QStringLiteral("*.qss")};

#include <unistd.h>

namespace {

CProductApp* s_instance = nullptr;

QString ExecutableFolder()
{
    // Read before any Qt application object exists, so not applicationDirPath().
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return WithTrailingSlash(QFileInfo(exe.canonicalFilePath()).absolutePath());
}

// Shipped data lies beside the program or, installed, in ../share/pallendo/.
QString FindDataFolder(const QString& programFolder)
{
    const QDir shared(programFolder + QStringLiteral("../share/pallendo"));
    if (shared.exists())
        return WithTrailingSlash(shared.canonicalPath());
    return programFolder;
}

// The name of a program's socket among those of the user's other data
// folders in one runtime folder; one for all starts whose data folder
// cannot be made.
QString InstanceKey(const QString& mutexName, const QString& folder)
{
    const QByteArray text = (mutexName + QLatin1Char('\n') + QFileInfo(folder).absoluteFilePath()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(16));
}

// The runtime folder, the user's alone, where the program listens for its
// later starts: the desktop's, or without one a folder of ours in the
// temporary folder. Ends in a slash; empty when none. A folder made for
// this start alone (the usual name was taken) holds no lock: no later
// start would look for it there.
struct RuntimeFolder {
    QString path;
    bool shared = false;
};

RuntimeFolder FindRuntimeFolder(const QString& appName)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return {WithTrailingSlash(runtime), true};
    RuntimeFolder folder;
    folder.path = PrivateTempFolder(appName + QStringLiteral("-%1").arg(qulonglong(::getuid())), &folder.shared);
    return folder;
}

// Runs the window until it is done. QDialog::exec() would also end when the
// window merely hides, and the main window hides in the tray while it works.
int RunMainWindowUntilDone(QDialog& window)
{
    QPointer<QDialog> guard(&window);
    QEventLoop loop;
    bool done = false;
    const QMetaObject::Connection finished = QObject::connect(&window, &QDialog::finished, &loop, [&] {
        done = true;
        loop.exit();
    });
    window.setResult(0);
    // Not modal itself: its run is the program's, yet a modal window is held
    // by no dialog shown before it, so every time it came back from the tray
    // it would take input again under the dialogs still open over it.
    window.setWindowModality(Qt::NonModal);
    window.show();
    if (!done)
        loop.exec(QEventLoop::DialogExec);
    QObject::disconnect(finished);
    return guard ? guard->result() : 0;
}

} // namespace

CProductApp::CProductApp(const QString& mutexName, const QString& appName, const QString& logName)
    : m_appName(appName)
{
    s_instance = this;
    m_programFolder = ExecutableFolder();
    m_commonFilesFolder = FindDataFolder(m_programFolder);

    // The product mutex: one program per user data folder, since its files
    // (the log, the download queue) have one writer. A later start, while
    // the first runs, writes nothing there, not even its log: it only hands
    // over to the first (the application does that). The lock lives in the
    // folder it guards, so that starts with different runtime folders
    // (another login session, cron, su) see each other; where it cannot be
    // used, the one beside the program's socket still keeps a session's
    // starts apart.
    if (!mutexName.isEmpty()) {
        const QString folder = Folders().Get(StandardFolder::LocalData, true);
        const RuntimeFolder runtime = FindRuntimeFolder(appName);
        if (!runtime.path.isEmpty())
            m_listenPath = runtime.path + appName.toLower() + QLatin1Char('-') + InstanceKey(mutexName, folder);
        m_productGuard = std::make_unique<CProductGuard>(
            folder.isEmpty() ? QString() : folder + appName + QStringLiteral(".lock"),
            runtime.shared ? m_listenPath + QStringLiteral(".lock") : QString());
        m_firstInstance = m_productGuard->TryLock() != CProductGuard::State::Later;
    }

    m_logName = logName;
    m_log = std::make_unique<CLogFile>(QString());
    SetAppLog(m_log.get());
    if (m_firstInstance)
        BecomeFirstInstance();

    m_mutexCreated = !mutexName.isEmpty();
    AppLog("create product mutex: done\n");
}

void CProductApp::BecomeFirstInstance()
{
    m_firstInstance = true;
    // Without a lock that can be used no later start would find it.
    if (m_productGuard && m_productGuard->Current() == CProductGuard::State::First)
        m_instancePath = m_listenPath;
    OpenLog();
    if (m_productGuard) {
        for (const QString& line : m_productGuard->Problems())
            AppLogText(line + QLatin1Char('\n'));
    }
}

void CProductApp::OpenLog()
{
    // The program folder is not the user's to write on this platform: the log
    // goes to the per-user data folder, else to a folder of ours alone in the
    // temporary folder, and then says why in its second line.
    QString fallbackReason;
    if (!m_logName.isEmpty()) {
        const QString folder = Folders().Get(StandardFolder::LocalData, true);
        QString logPath;
        if (!folder.isEmpty()) {
            logPath = folder + m_logName + QStringLiteral(".log");
            m_log = std::make_unique<CLogFile>(logPath);
        }
        if (!m_log->IsOpen()) {
            // Every user writes in the temporary folder: a file found there
            // may be another's, left for our log to be read or to go astray.
            const QString temp = PrivateTempFolder(m_logName + QStringLiteral("-%1").arg(qulonglong(::getuid())));
            const QString fallback = temp.isEmpty() ? QString() : temp + m_logName + QStringLiteral(".log");
            fallbackReason = folder.isEmpty()
                                 ? QStringLiteral("log: the user data folder cannot be made, the log is %1\n").arg(fallback)
                                 : QStringLiteral("log: %1 cannot be written, the log is %2\n").arg(logPath, fallback);
            m_log = std::make_unique<CLogFile>(fallback);
        }
    }
    SetAppLog(m_log.get());
    AppLog("init logging system: done\n");
    if (!fallbackReason.isEmpty())
        AppLogText(fallbackReason);
}

bool CProductApp::AnnounceInstance()
{
    return m_productGuard && !m_instancePath.isEmpty() && m_productGuard->Publish(m_instancePath);
}

std::optional<CProductLock::Holder> CProductApp::RunningProgram() const
{
    if (!m_productGuard)
        return std::nullopt;
    return m_productGuard->ReadHolder();
}

bool CProductApp::TakeProductLock()
{
    if (m_firstInstance)
        return true;
    if (!m_productGuard || m_productGuard->TryLock() == CProductGuard::State::Later)
        return false;
    BecomeFirstInstance();
    AppLog("create product mutex: done\n");
    return true;
}

CProductApp::~CProductApp()
{
    m_skinNames.clear();
    m_languageTable.reset();
    m_languagePack.reset();
    AppLog("destroy languages support: done\n");
    m_productGuard.reset();
    m_mutexCreated = false;
    AppLog("destroy product mutex: done\n");
    SetAppLog(nullptr);
    m_log.reset();
    delete m_mainWindow;
    m_mainWindow = nullptr;
    if (s_instance == this)
        s_instance = nullptr;
}

CProductApp* CProductApp::Instance() { return s_instance; }

int CProductApp::InitApplication(const QString& registryKeyWord, bool languages, bool ole)
{
    Q_UNUSED(ole);
    m_languagesInUse = languages;
    if (languages) {
        m_languageTable = std::make_unique<CLanguageSupport>();
        m_languageTable->Load(m_commonFilesFolder + QStringLiteral("language.xml"));
        AppLog("create languages support: done\n");
    }
    m_registryKeyWord =
        registryKeyWord.isEmpty() ? QStringLiteral("Local AppWizard-Generated Applications") : registryKeyWord;
    return 1;
}

int CProductApp::RunMainDialog(int& result)
{
    if (!m_mainWindow)
        return 0;
    CApplication::TakeCrash();
    try {
        result = RunMainWindowUntilDone(*m_mainWindow);
    } catch (...) {
        return 0;
    }
    return CApplication::TakeCrash() ? 0 : 1;
}

QString Text(unsigned id)
{
    return CProductApp::GetString(id);
}

CAppSettings* AppSettings()
{
    CProductApp* app = CProductApp::Instance();
    return app ? &app->Settings() : nullptr;
}

QString CProductApp::GetString(unsigned id)
{
    if (s_instance && s_instance->m_languagePack) {
        const QString text = s_instance->m_languagePack->Get(id);
        if (!text.isEmpty())
            return text;
    }
    return CStringTable::BuiltIn().Get(id);
}

int CProductApp::SetLanguage()
{
    switch (m_languageChoice) {
    case 1: LoadLanguageLibrary(QStringLiteral("russian.lang")); break;
    case 2: LoadLanguageLibrary(QStringLiteral("german.lang")); break;
    default: break;
    }
    return 1;
}

int CProductApp::LoadLanguageLibrary(const QString& fileName)
{
    if (fileName.isEmpty())
        return 1;
    auto pack = std::make_unique<CStringTable>();
    // A missing pack leaves the built-in English texts.
    if (pack->LoadFile(m_commonFilesFolder + fileName))
        m_languagePack = std::move(pack);
    return 1;
}

void CProductApp::ScanSkins(const QString& folder, const QStringList& masks)
{
    m_skinFolder = WithTrailingSlash(folder);
    m_skinNames.clear();
    const QDir dir(folder);
    for (const QString& mask : masks)
        m_skinNames += dir.entryList({mask}, QDir::Files | QDir::Hidden, QDir::Unsorted);
}

QString CProductApp::GetSkinPath(int index) const
{
    if (index >= 0 && index < m_skinNames.size())
        return m_skinFolder + m_skinNames[index];
    if (!m_skinNames.isEmpty())
        return m_skinFolder + m_skinNames.first();
    return {};
}

int CProductApp::FindSkin(const QString& fileName) const
{
    for (int i = 0; i < m_skinNames.size(); ++i) {
        if (m_skinNames[i].compare(fileName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString CProductApp::UserDataFolder() const
{
    const QString folder = Folders().Get(StandardFolder::LocalData, true);
    return folder.isEmpty() ? m_programFolder : folder;
}

void CProductApp::SetClosing(bool closing)
{
    m_closing = closing;
    // A fault after the user chose to close sends no report either.
    if (closing)
        ArmFatalSignalReport(false);
}
