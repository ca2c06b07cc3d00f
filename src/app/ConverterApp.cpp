#include "app/ConverterApp.h"

#include "framework/BuildConfig.h"
#include "app/MainDlg.h"
#include "app/ProductInstance.h"
#include "app/TrayIcon.h"
#include "framework/FatalSignalReport.h"
#include "framework/SupportReport.h"
#include "framework/TerminationSignals.h"
#include "framework/WindowGoneWatch.h"
#include "framework/MapiMail.h"
#include "framework/MessageBox.h"
#include "framework/RegistryKey.h"
#include "platform/Folders.h"
#include "platform/ScreenSaver.h"
#include "platform/UrlOpener.h"
#include "web/SiteSignIn.h"
#include "web/WebTask.h"
#include "web/WorkerChannel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <limits>

namespace {

const QString kProductKey = QStringLiteral(PALLENDO_PRODUCT_KEY);
// How long the end of the program waits for stopped workers to end.
constexpr int kExitWorkerWaitMs = 1000;
// The narrowest file list column the list itself stores.
constexpr int kMinColumnWidth = 10;
// How often a handed-over file looks again for a window that is free.
constexpr int kHandedRetryMs = 200;
// A first start on its way out ends within a run's stop and the downloads'
// save; one still starting answers once its splash shows.
constexpr int kHandOverWaitMs = 30000;
constexpr int kTakeOverRetryMs = 100;
// "The program is running but does not answer..."
constexpr unsigned kIdsNoAnswer = 23003;
// "The program is already running on another computer..."
constexpr unsigned kIdsRunningElsewhere = 23091;

// Reads a number over the default; a missing value keeps the default.
int ReadInt(const CRegistryKey& key, const char* name, int defaultValue)
{
    std::int32_t value = defaultValue;
    key.QueryDWORDValue(QString::fromLatin1(name), value);
    return value;
}

void ReadText(const CRegistryKey& key, const char* name, QString& member)
{
    key.QueryStringValue(QString::fromLatin1(name), nullptr, member);
}

// A folder stored empty keeps the member's default, and so does one that a
// damaged file gave a zero character: no path holds one, and downloads and
// screenshots would go nowhere.
void ReadFolder(const CRegistryKey& key, const char* name, QString& member)
{
    QString folder = member;
    ReadText(key, name, folder);
    if (!folder.isEmpty() && !folder.contains(QChar(0)))
        member = folder;
}

// Values used as table indexes fall back to their default when out of range.
int InRange(int value, int low, int high, int defaultValue)
{
    return value >= low && value <= high ? value : defaultValue;
}

bool IsRibbonStyle(int value)
{
    return value == kRibbonStyleBlue || value == kRibbonStyleBlack || value == kRibbonStyleAqua ||
           value == kRibbonStyleSilver;
}

QString MakeFolder(const QString& folder)
{
    QDir().mkpath(folder);
    return folder;
}

} // namespace

CConverterApp::CConverterApp()
    : CProductApp(QStringLiteral(PALLENDO_PRODUCT_MUTEX), QStringLiteral(PALLENDO_APP_NAME),
                  QStringLiteral(PALLENDO_APP_NAME))
{
}

CConverterApp::~CConverterApp()
{
    RecentMediaFiles().clear();
    RecentPlaylists().clear();
    // The site sign-in lives only as long as the program.
    RememberedSignIn() = {};
}

CConverterApp* CConverterApp::Instance() { return static_cast<CConverterApp*>(CProductApp::Instance()); }

int CConverterApp::PackedVersion()
{
    return (kVersionParts[0] * 100 + kVersionParts[1] * 10 + kVersionParts[2]) * 10000 + kVersionParts[3];
}

QString CConverterApp::DefaultBuyLink()
{
    return QStringLiteral(PALLENDO_DONATE_PAGE) + QStringLiteral("?ProductID=") +
           QString::number(PALLENDO_PRODUCT_ID);
}

QString CConverterApp::AppendPartner(const QString& link, const QString& partner)
{
    if (partner.isEmpty())
        return link;
    // The partner id comes from a settings file: encoded, it stays one value.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(partner));
    const QChar separator = link.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return link + separator + QStringLiteral("Partner=") + encoded;
}

QUrl CConverterApp::BuyLinkUrl() const
{
    const QUrl url(m_settings.BuyLink, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

QString CConverterApp::StartupFileFromCommandLine(const QStringList& arguments)
{
    QString text = arguments.mid(1).join(QLatin1Char(' '));
    while (!text.isEmpty()) {
        if (text.startsWith(QLatin1Char('"')))
            text.remove(0, 1);
        else if (text.endsWith(QLatin1Char('"')))
            text.chop(1);
        else if (!QFileInfo::exists(text))
            return {};
        else
            break;
    }
    if (text.isEmpty())
        return {};
    // Named from the folder the program was started in: the list, the output
    // beside it and the recent files must not depend on that folder.
    return QDir::cleanPath(QFileInfo(text).absoluteFilePath());
}

bool CConverterApp::InitInstance()
{
    // One program owns the user's data folder, and with it the download
    // queue: a later start hands its file to that one and ends, so that no
    // save of either drops what the other holds.
    if (!IsFirstInstance() && HandToRunningProgram())
        return false;
    if (m_onRunning)
        m_onRunning();
    CProductInstance instance(InstancePath());
    if (!InstancePath().isEmpty()) {
        // Closing, the program would drop it: refused, the later start waits
        // for the end and opens it itself.
        instance.SetAcceptor([this] { return !IsClosing(); });
        instance.SetReceiver([this](const QString& path) { OnHandedOver(path); });
        if (instance.Listen() && !AnnounceInstance())
            AppLog("instance: later starts cannot be told where this program listens\n");
    }
    CTerminationSignals termination([this](int signal) { OnTerminationRequest(signal); });
    CWindowGoneWatch windowGone([this](QWidget* window) { OnWindowGone(window); });

    Initialize();
    m_recentFiles.Load(kProductKey);

    bool screenSaverOff = false;
    if (ScreenSaver().IsActive())
        screenSaverOff = ScreenSaver().Disable();

    QDialog* window = nullptr;
    // From the window's making to the end of its run a fatal signal is
    // reported as a crash of the window would be.
    ArmFatalSignalReport(!IsClosing());
    try {
        window = CreateMainWindow();
    } catch (...) {
        window = nullptr;
    }

    int ran = 0;
    if (window) {
        m_mainWnd = window;
        SetMainWindowObject(window);
        int result = 0;
        ran = RunMainDialog(result);
        // A later start from here on waits for the end and runs in our place.
        instance.Close();
        delete window;
        SetMainWindowObject(nullptr);
        m_mainWnd = nullptr;
    }

    ArmFatalSignalReport(false);
    if ((!window || ran == 0) && !IsClosing())
        ReportCrash();

    if (screenSaverOff)
        ScreenSaver().Enable();
    // The download workers the windows stopped end on their own within a
    // piece or a wait; the program waits for them only now, and not for long.
    if (!JoinRetiredWorkerThreads(kExitWorkerWaitMs))
        AppLog("download workers still running at exit: not waited for\n");

    // Files handed over but never opened, the user having closed first: kept
    // where the next start offers them, rather than gone without a trace.
    for (const QString& path : std::as_const(m_handedFiles))
        m_recentFiles.Add(path);
    m_handedFiles.clear();
    // What the class library does on its way out.
    m_recentFiles.Save(kProductKey);
    return false;
}

bool CConverterApp::HandToRunningProgram()
{
    const QString file = StartupFileFromCommandLine(QCoreApplication::arguments());
    const QDeadlineTimer deadline(HandOverWaitMs());
    unsigned failure = kIdsNoAnswer;
    for (;;) {
        // Gone, the running program leaves the folder to this start.
        if (TakeProductLock()) {
            AppLog("the program that ran has ended: this start runs in its place\n");
            return false;
        }
        // Nothing said yet: it is starting. Refused, or nobody listens: it is
        // starting or on its way out.
        if (const std::optional<CProductLock::Holder> running = RunningProgram()) {
            // A program on another computer sharing this home folder is out
            // of reach: running beside it would lose what either keeps.
            if (!running->IsOnThisMachine()) {
                failure = kIdsRunningElsewhere;
                break;
            }
            const int left = int(std::max<qint64>(1, deadline.remainingTime()));
            const auto result = CProductInstance(running->instancePath).HandOver(file, left);
            if (result == CProductInstance::HandOverResult::Taken)
                return true;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(kTakeOverRetryMs);
    }
    // Ending without a word would lose the file the user asked for. Nothing
    // was left with the running program: trying again opens it once.
    QString text = Text(failure);
    if (!file.isEmpty())
        text += QLatin1Char('\n') + file;
    ShowMessageBox(QString(), text, Text(kIdsError), kMbOk | kMbIconError, nullptr);
    return true;
}

int CConverterApp::HandOverWaitMs() const { return kHandOverWaitMs; }

int CConverterApp::Initialize()
{
    InitApplication(QStringLiteral(PALLENDO_REGISTRY_KEY_WORD), true, false);
    m_startupFile = StartupFileFromCommandLine(QCoreApplication::arguments());
    SetDefaultFolders();
    ScanSkins(CommonFilesFolder() + QStringLiteral("Skins/"));
    LoadSettings();
    SetLanguage();
    return 1;
}

void CConverterApp::SetDefaultFolders()
{
    // Fallback folders are the user's own, not the program's folder, which is
    // not the user's to write on this platform.
    QString pictures = Folders().Get(StandardFolder::Pictures, true);
    if (pictures.isEmpty())
        pictures = MakeFolder(UserDataFolder() + QStringLiteral("My Picures/"));
    m_settings.ScreenShotFolder = pictures;
    m_thumbnailFolder = MakeFolder(pictures + QStringLiteral("Kestrune/"));
    CWebTask::SetThumbnailFolder(m_thumbnailFolder);

    QString videos = Folders().Get(StandardFolder::Videos, true);
    if (videos.isEmpty())
        videos = MakeFolder(UserDataFolder() + QStringLiteral("My Videos/"));
    m_settings.WebOutputFolder = MakeFolder(videos + QStringLiteral("Kestrune/"));
}

void CConverterApp::OnHandedOver(const QString& path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        m_handedFiles << path;
    // Closing since it was taken: it waits for the end of the run, which
    // keeps it among the recent files.
    if (IsClosing())
        return;
    // Outside the socket's handling: opening a file may ask the user things.
    QTimer::singleShot(0, &m_handedContext, [this] {
        BringWindowForward();
        OpenHandedFiles();
    });
}

void CConverterApp::BringWindowForward()
{
    QDialog* window = m_mainWnd;
    if (!window)
        return;
    // From the tray or the task bar; a dialog the user has open holds the
    // window: it comes forward with it, or the window would cover the one
    // thing that answers.
    if (auto* main = dynamic_cast<CMainDlg*>(window); main && main->Tray())
        main->Tray()->BringForward();
    else
        BringForwardWithQuestion(window);
}

bool CConverterApp::IsWindowBusy() const
{
    const auto* main = dynamic_cast<const CMainDlg*>(m_mainWnd);
    const auto* host = dynamic_cast<const IDocumentHost*>(m_mainWnd);
    return !IsMainWindowReady() || QApplication::activeModalWidget() ||
           (main && main->IsConverting()) || (host && host->IsOpeningFiles());
}

void CConverterApp::OpenHandedFiles()
{
    // Closing, they wait for the end of the run (InitInstance keeps them).
    if (IsClosing())
        return;
    // A window still being made, a walk through a folder, a run or a dialog
    // of the user's comes first: opened inside it, the file would land in
    // the middle of what the user is doing, or be lost to it.
    if (!m_mainWnd || IsWindowBusy()) {
        if (!m_handedRetryDue && !m_handedFiles.isEmpty()) {
            m_handedRetryDue = true;
            QTimer::singleShot(kHandedRetryMs, &m_handedContext, [this] {
                m_handedRetryDue = false;
                OpenHandedFiles();
            });
        }
        return;
    }
    while (!m_handedFiles.isEmpty() && m_mainWnd && !IsClosing() && !IsWindowBusy()) {
        const QString path = m_handedFiles.takeFirst();
        if (QFileInfo::exists(path))
            AppLog("open handed-over file: %i\n", OpenDocumentFile(path) ? 1 : 0);
    }
    if (!m_handedFiles.isEmpty())
        OpenHandedFiles();
}

void CConverterApp::OnTerminationRequest(int signal)
{
    AppLog("end requested by signal %d\n", signal);
    // Before the window or after its end there is nothing to close.
    if (auto* main = dynamic_cast<CMainDlg*>(m_mainWnd))
        main->CloseOnRequest();
}

void CConverterApp::OnWindowGone(QWidget* window)
{
    auto* main = dynamic_cast<CMainDlg*>(m_mainWnd);
    if (main && window == main) {
        // Nothing is left on the screen to answer a question or watch a run:
        // the program ends as at a logout, keeping what a close keeps.
        AppLog("main window destroyed by the window system: closing\n");
        main->CloseOnRequest();
        return;
    }
    // A dialog gone that way is closed as its close box would, so that the
    // window it held is free again.
    window->close();
}

bool CConverterApp::OpenDocumentFile(const QString& path)
{
    if (!m_mainWnd)
        return true;
    auto* host = dynamic_cast<IDocumentHost*>(m_mainWnd);
    if (!host)
        return true;
    if (host->OpenFile(path) < 0) {
        m_recentFiles.Remove(path);
        // As the open commands do: a file moved or deleted since it was
        // listed would otherwise leave the click without an answer.
        ShowMessageBox(QString(), Text(23024) + QLatin1Char('\n') + path, Text(kIdsError), kMbOk | kMbIconError,
                       m_mainWnd);
        return false;
    }
    host->UpdateSummary();
    host->UpdateCommandBars();
    return true;
}

namespace {

// The main window's and its pages' choices, kept for the user alone.
void ReadWindowSettings(const CRegistryKey& user, CAppSettings& s)
{
    s.RibbonStyle = ReadInt(user, "RibbonStyle", kRibbonStyleBlue);
    if (!IsRibbonStyle(s.RibbonStyle))
        s.RibbonStyle = kRibbonStyleBlue;
    s.MinimizeToTray = ReadInt(user, "MinimizeToTray", 0);
    s.MinimizedRibbon = ReadInt(user, "MinimizedRibbon", 0);
    s.ShowInfo = ReadInt(user, "ShowInfo", 1);
    s.ColumnWidth = ReadInt(user, "ColumnWidth", 650);
    // The list never stores less than 10; a narrower column could not be seen or grabbed again.
    if (s.ColumnWidth < kMinColumnWidth)
        s.ColumnWidth = 650;
    s.Volume = InRange(ReadInt(user, "Volume", 100), 0, 100, 100);
    s.Mute = ReadInt(user, "Mute", 0);
    s.SwicthOff = ReadInt(user, "SwicthOff", 1);
    s.Suspend = ReadInt(user, "Suspend", 0);
    s.Hybernate = ReadInt(user, "Hybernate", 0);
    s.ShowApplyWarning = ReadInt(user, "ShowApplyWarning", 1);
    s.ScreenShotFormat = InRange(ReadInt(user, "ScreenShotFormat", 1), 0, kScreenShotFormatCount - 1, 1);
    // An empty folder would put screenshots and downloads wherever the program was started.
    ReadFolder(user, "ScreenShotFolder", s.ScreenShotFolder);
    s.HDQuality = ReadInt(user, "HDQuality", 1);
    ReadFolder(user, "WebOutputFolder", s.WebOutputFolder);
    ReadText(user, "UsedDrive", s.UsedDrive);
    // The upper bound is the device gallery's, checked where it is used.
    s.UsedDevice = std::max(0, ReadInt(user, "UsedDevice", 0));
}

// The player's choices, from its sound to what each mouse button does.
void ReadPlayerSettings(const CRegistryKey& user, CAppSettings& s)
{
    s.Volume = InRange(ReadInt(user, "Volume", 100), 0, 100, 100);
    s.Mute = ReadInt(user, "Mute", 0);
    s.StayOnTop = ReadInt(user, "StayOnTop", 0);
    s.Shuffle = ReadInt(user, "Shuffle", 0);
    s.Repeat = ReadInt(user, "Repeat", 1);
    s.PlaybackViewMode = InRange(ReadInt(user, "PlaybackViewMode", 0), 0, 2, 0);
    ReadText(user, "LastOpenedFolder", s.LastOpenedFolder);
    s.SettingsPos = ReadInt(user, "SettingsPos", 0);
    s.AllowMultiplyInstances = ReadInt(user, "AllowMultiplyInstances", 0);
    s.EnqueueAsDefault = ReadInt(user, "EnqueueAsDefault", 0);
    s.ReversePlayBackTime = ReadInt(user, "ReversePlayBackTime", 0);
    s.ShowNumbersInPlayList = ReadInt(user, "ShowNumbersInPlayList", 1);
    s.OnStartMoveWindowToCenter = ReadInt(user, "OnStartMoveWindowToCenter", 1);
    s.OnStartPlayLastMediaFile = ReadInt(user, "OnStartPlayLastMediaFile", 0);
    s.OnStartSeekToLastPosition = ReadInt(user, "OnStartSeekToLastPosition", 0);
    s.OnLoadResizeToMovieBound = ReadInt(user, "OnLoadResizeToMovieBound", 1);
    s.OnLoadMoveWindowToCenter = ReadInt(user, "OnLoadMoveWindowToCenter", 0);
    s.OnLoadSwitchToFullscreen = ReadInt(user, "OnLoadSwitchToFullscreen", 0);
    s.OnLoadStartPlayback = ReadInt(user, "OnLoadStartPlayback", 1);
    s.OnLoadSeekToLastPosition = ReadInt(user, "OnLoadSeekToLastPosition", 0);
    s.LeftButton = ReadInt(user, "LeftButton", 0);
    s.DLeftButton = ReadInt(user, "DLeftButton", 1);
    s.MiddleButton = ReadInt(user, "MiddleButton", 0);
    s.WheelButton = ReadInt(user, "WheelButton", 0);
}

} // namespace

// Language, links, start counter and skin fall back from the user's keys to
// the machine's; the rest are the user's alone.
void CConverterApp::LoadSettings()
{
    CAppSettings& s = m_settings;
    CRegistryKey machine;
    CRegistryKey user;
    machine.Open(RegistryRoot::LocalMachine, kProductKey, RegistryAccess::Read);
    user.Open(RegistryRoot::CurrentUser, kProductKey, RegistryAccess::Read);

    s.LangID = ReadInt(user, "LangID", -1);
    if (s.LangID == -1)
        s.LangID = ReadInt(machine, "LangID", 0);
    SetLanguageChoice(s.LangID);

    s.BuyLink.clear();
    ReadText(machine, "BuyLink", s.BuyLink);
    if (s.BuyLink.isEmpty())
        ReadText(user, "BuyLink", s.BuyLink);
    if (s.BuyLink.isEmpty())
        s.BuyLink = DefaultBuyLink();
    s.Partner.clear();
    ReadText(machine, "Partner", s.Partner);
    if (s.Partner.isEmpty())
        ReadText(user, "Partner", s.Partner);
    s.BuyLink = AppendPartner(s.BuyLink, s.Partner);

    s.RunningCounter = ReadInt(user, "RunningCounter", -1);
    if (s.RunningCounter == -1)
        s.RunningCounter = ReadInt(machine, "RunningCounter", -1);

    const QString defaultSkin = QStringLiteral("vista.cjstyles");
    s.Skin.clear();
    ReadText(user, "Skin", s.Skin);
    if (s.Skin.isEmpty())
        machine.QueryStringValue(QStringLiteral("Skin"), &defaultSkin, s.Skin);
    if (s.Skin.isEmpty())
        s.Skin = defaultSkin;

    ReadWindowSettings(user, s);
    ReadPlayerSettings(user, s);

    machine.Close();
    user.Close();
    WriteStartCounter();
}

void CConverterApp::WriteStartCounter()
{
    CRegistryKey key;
    if (!key.Create(RegistryRoot::LocalMachine, kProductKey, RegistryAccess::Write) &&
        !key.Create(RegistryRoot::CurrentUser, kProductKey, RegistryAccess::Write))
        return;
    if (m_settings.RunningCounter == -1)
        m_settings.RunningCounter = 0;
    key.SetDWORDValue(QStringLiteral("Version"), PackedVersion());
    // Counts up to its largest value and stays there.
    if (m_settings.RunningCounter < std::numeric_limits<int>::max())
        ++m_settings.RunningCounter;
    key.SetDWORDValue(QStringLiteral("RunningCounter"), m_settings.RunningCounter);
}

void CConverterApp::SaveSettings()
{
    CRegistryKey key;
    if (!key.Create(RegistryRoot::CurrentUser, kProductKey, RegistryAccess::Write))
        return;
    const CAppSettings& s = m_settings;
    key.SetStringValue(QStringLiteral("Skin"), s.Skin);
    key.SetDWORDValue(QStringLiteral("RibbonStyle"), s.RibbonStyle);
    key.SetDWORDValue(QStringLiteral("MinimizeToTray"), s.MinimizeToTray);
    key.SetDWORDValue(QStringLiteral("MinimizedRibbon"), s.MinimizedRibbon);
    key.SetDWORDValue(QStringLiteral("ShowInfo"), s.ShowInfo);
    key.SetDWORDValue(QStringLiteral("ColumnWidth"), s.ColumnWidth);
    key.SetDWORDValue(QStringLiteral("Volume"), s.Volume);
    key.SetDWORDValue(QStringLiteral("Mute"), s.Mute);
    key.SetDWORDValue(QStringLiteral("SwicthOff"), s.SwicthOff);
    key.SetDWORDValue(QStringLiteral("Suspend"), s.Suspend);
    key.SetDWORDValue(QStringLiteral("Hybernate"), s.Hybernate);
    key.SetDWORDValue(QStringLiteral("ShowApplyWarning"), s.ShowApplyWarning);
    key.SetDWORDValue(QStringLiteral("ScreenShotFormat"), s.ScreenShotFormat);
    key.SetStringValue(QStringLiteral("ScreenShotFolder"), s.ScreenShotFolder);
    key.SetDWORDValue(QStringLiteral("HDQuality"), s.HDQuality);
    key.SetStringValue(QStringLiteral("WebOutputFolder"), s.WebOutputFolder);
    key.SetStringValue(QStringLiteral("UsedDrive"), s.UsedDrive);
    key.SetDWORDValue(QStringLiteral("UsedDevice"), s.UsedDevice);
}

QDialog* CConverterApp::CreateMainWindow() { return new CMainDlg(); }

void CConverterApp::ReportCrash()
{
    QString logPath;
    try {
        CLogFile* log = Log();
        logPath = log ? log->Path() : QString();
        if (!logPath.isEmpty() && QFileInfo::exists(logPath))
            log->Close();
    } catch (...) {
    }
    SendCrashReport(logPath);
}

void CConverterApp::SendCrashReport(const QString& logPath)
{
    try {
        if (!logPath.isEmpty() && QFileInfo::exists(logPath)) {
            CMapiMail mail;
            const int result = mail.Send(QStringLiteral(PALLENDO_SUPPORT_ADDRESS), SupportSubject(),
                                         BuildSupportReport(kReasonCriticalException), logPath,
                                         kMapiLogonUi | kMapiDialog);
            if (result == kMapiSuccess || result == kMapiUserAbort)
                return;
        }
        OpenUrl(QUrl(BuildSupportMailto(kReasonCriticalException)));
    } catch (...) {
    }
}

void CConverterApp::ReportFatalSignal(const QString& logPath, int signal)
{
    {
        // The end of the log the run left says what ended it; closed before it is attached.
        CLogFile log(logPath, CLogFile::Opening::Append);
        log.Write(kLogAll, "critical exception: signal %d\n", signal);
    }
    SendCrashReport(logPath);
}
