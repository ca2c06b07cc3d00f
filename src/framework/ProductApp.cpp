#include "framework/ProductApp.h"

#include "framework/FatalSignalReport.h"

#include "framework/Application.h"
#include "platform/Folders.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLockFile>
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
    // Modal as a window without an owner is: its run is the program's, yet it
    // locks out no other window of the program, the tray icon least of all.
    window.setWindowModality(Qt::WindowModal);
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
    // over to the first (the application does that).
    if (!mutexName.isEmpty()) {
        const QString folder = QFileInfo(UserDataFolder()).absoluteFilePath();
        const QByteArray key = QCryptographicHash::hash((mutexName + QLatin1Char('\n') + folder).toUtf8(),
                                                        QCryptographicHash::Sha1)
                                   .toHex()
                                   .left(16);
        QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtime.isEmpty())
            runtime = QDir::tempPath();
        m_instancePath = runtime + QLatin1Char('/') + appName.toLower() + QLatin1Char('-') + QString::fromLatin1(key);
        QDir().mkpath(runtime);
        m_productLock = std::make_unique<QLockFile>(m_instancePath + QStringLiteral(".lock"));
        // Held as long as the first runs: only a holder that is gone leaves it stale.
        m_productLock->setStaleLockTime(0);
        // A lock that cannot be made at all must not keep the program from running.
        m_firstInstance = m_productLock->tryLock(0) || m_productLock->error() != QLockFile::LockFailedError;
    }

    m_logName = logName;
    m_log = std::make_unique<CLogFile>(QString());
    SetAppLog(m_log.get());
    if (m_firstInstance)
        OpenLog();

    m_mutexCreated = !mutexName.isEmpty();
    AppLog("create product mutex: done\n");
}

void CProductApp::OpenLog()
{
    // The program folder is not the user's to write on this platform: the log
    // goes to the per-user data folder, else to the temporary folder, and
    // then says why in its second line.
    QString fallbackReason;
    if (!m_logName.isEmpty()) {
        const QString folder = Folders().Get(StandardFolder::LocalData, true);
        QString logPath;
        if (!folder.isEmpty()) {
            logPath = folder + m_logName + QStringLiteral(".log");
            m_log = std::make_unique<CLogFile>(logPath);
        }
        if (!m_log->IsOpen()) {
            const QString fallback = QDir::tempPath() + QLatin1Char('/') + m_logName +
                                     QStringLiteral("-%1.log").arg(qulonglong(::getuid()));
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

bool CProductApp::TakeProductLock()
{
    if (m_firstInstance)
        return true;
    if (!m_productLock || !m_productLock->tryLock(0))
        return false;
    m_firstInstance = true;
    OpenLog();
    AppLog("create product mutex: done\n");
    return true;
}

CProductApp::~CProductApp()
{
    m_skinNames.clear();
    m_languageTable.reset();
    m_languagePack.reset();
    AppLog("destroy languages support: done\n");
    m_productLock.reset();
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
