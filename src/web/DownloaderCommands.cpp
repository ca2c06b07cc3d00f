#include "web/Downloader.h"

#include "web/Connection.h"
#include "web/DownloadHost.h"
#include "web/HttpClient.h"
#include "web/SiteSignIn.h"
#include "web/WebInfoBrowser.h"
#include "web/WebRequest.h"
#include "web/WebTask.h"
#include "web/WebVideoAnalyzer.h"

#include "conversion/FileInfo.h"
#include "conversion/MediaItem.h"
#include "controls/ListViewSel.h"
#include "framework/LargeFileDialog.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "platform/Folders.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr unsigned kErrorFlags = kMbOk | kMbIconError;

FolderChooser& Chooser()
{
    static FolderChooser chooser;
    return chooser;
}

LinkRequestRunner& Runner()
{
    static LinkRequestRunner runner;
    return runner;
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    if (Chooser())
        return Chooser()(parent, title, start);
    return QFileDialog::getExistingDirectory(parent, title, start);
}

void ShowError(QWidget* parent, const QString& content)
{
    ShowMessageBox(QString(), content, Text(kIdsError), kErrorFlags, parent);
}

bool ConnectionOrMessage(QWidget* parent)
{
    if (TestInternetConnection())
        return true;
    ShowError(parent, Text(kIdsCheckConnection));
    return false;
}

// The save dialog for a download whose name is taken.
QString ChooseDownloadName(const QString& path, int streamType)
{
    QString extension;
    QString filter = QStringLiteral("All Files (*.*)|*.*||");
    if (streamType == 0) {
        extension = QStringLiteral("*.flv");
        filter = QStringLiteral("FLV Video (*.flv)|*.flv|All Files (*.*)|*.*||");
    } else if (streamType == 1) {
        extension = QStringLiteral("*.wmv");
        filter = QStringLiteral("Windows Media Video (*.wmv)|*.wmv|All Files (*.*)|*.*||");
    }
    CLargeFileDialog dialog(false, extension, path, kOfnSaveFlags, filter, nullptr);
    // A download folder removed since the name was chosen: the dialog opens
    // where that folder stood.
    dialog.SetInitialFolder(NearestExistingFolder(QFileInfo(path).absolutePath()));
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : QString();
}

} // namespace

void SetFolderChooser(FolderChooser chooser) { Chooser() = std::move(chooser); }
void SetLinkRequestRunner(LinkRequestRunner runner) { Runner() = std::move(runner); }

// --- dialogs -----------------------------------------------------------------

void CDownloader::AnswerQueueQuestions()
{
    CDownloadQueue::Hooks hooks;
    hooks.ask = [this](const QString& text, unsigned flags) {
        return ShowMessageBox(QString(), text, Text(kIdsConfirmation), flags, this);
    };
    hooks.tell = [this](const QString& text) { ShowError(this, text); };
    hooks.inform = [this](const QString& text) {
        ShowMessageBox(QString(), text, Text(kIdsInformation), kMbOk | kMbIconInformation, this);
    };
    hooks.chooseName = &ChooseDownloadName;
    hooks.signIn = MakeAuthenticationSignIn(this, m_closing);
    m_queue->SetHooks(std::move(hooks));
}

void CDownloader::BrowseOutputFolder()
{
    CProductApp* app = CProductApp::Instance();
    if (!app)
        return;
    QString folder =
        ChooseFolder(window(), Text(kIdsSelectOutputFolder), NearestExistingFolder(app->Settings().WebOutputFolder));
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    app->Settings().WebOutputFolder = folder;
    if (m_host)
        m_host->ShowOutputFolder(folder);
    app->SaveSettings();
}

// --- commands ----------------------------------------------------------------

void CDownloader::OnCommand(int id)
{
    if (!m_queue)
        return;
    switch (id) {
    case kCmdMoveUp:
        if (const int row = m_queue->MoveUp(SelectedRows()); row >= 0)
            SelectRows({row});
        break;
    case kCmdMoveDown:
        if (const int row = m_queue->MoveDown(SelectedRows()); row >= 0)
            SelectRows({row});
        break;
    case kCmdDeleteTask: DeleteTasks(); break;
    case kCmdStartDownloading: StartTasks(); break;
    case kCmdStopWaitDownloading: m_queue->StopOrWait(SelectedRows()); break;
    case kCmdPlay: Play(); break;
    case kCmdPause: Pause(); break;
    case kCmdStopPreview: StopPreview(); break;
    case kCmdConvertVideo: Convert(); break;
    case kCmdExportAudio: ExportAudio(); break;
    case kCmdInformation: ShowInformation(); break;
    default: break;
    }
}

void CDownloader::DeleteTasks()
{
    m_queue->Delete(SelectedRows());
    if (m_info)
        m_info->SetTask(nullptr);
}

void CDownloader::StartTasks()
{
    if (ConnectionOrMessage(this))
        m_queue->Start(SelectedRows());
}

void CDownloader::Convert()
{
    if (m_host && m_host->IsConverting()) {
        ShowError(this, Text(kIdsNoAddDuringConversion));
        return;
    }
    bool added = false;
    for (int row : SelectedRows()) {
        CWebTask* task = TaskAt(row);
        if (task->State() != WebTaskState::Stopped && task->State() != WebTaskState::Done)
            continue;
        const QString path = task->DstFileName();
        // A download that failed before its first byte left no file to convert.
        if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
            ShowError(this, Text(kIdsFileNotFound) + QLatin1Char('\n') + path);
            continue;
        }
        const int result = m_host ? m_host->OpenInConverter(path) : -1;
        if (result < 0)
            ShowError(this, Text(kIdsErrorOpeningFile) + QLatin1Char('\n') + path);
        else if (result != 1)
            added = true;
    }
    if (added && m_host)
        m_host->ShowConverter();
}

bool CDownloader::RefreshItem(CWebTask* task)
{
    CMediaItem* item = task->MediaItem();
    if (!QFileInfo(task->DstFileName()).isFile()) {
        // A file deleted under the preview is still open in the item, which
        // would tell of it as if it were there: both let go of it.
        if (m_player.player)
            m_player.player->Stop();
        item->Close();
        return false;
    }
    if (!item->Refresh())
        item->Reopen();
    return true;
}

void CDownloader::ShowInformation()
{
    CWebTask* task = GetSelectedTask();
    if (!task || !task->MediaItem())
        return;
    StopPreview();
    if (!RefreshItem(task)) {
        ShowError(this, Text(kIdsFileNotFound) + QLatin1Char('\n') + task->DstFileName());
        return;
    }
    CFileInfo info(nullptr);
    info.SetItem(task->MediaItem());
    info.exec();
}

void CDownloader::ExportAudio()
{
    CWebTask* task = GetSelectedTask();
    if (!task || !task->MediaItem())
        return;
    StopPreview();
    RefreshItem(task);
    CMediaItem* item = task->MediaItem();
    if (item->IsOpened() && m_host)
        m_host->ExportAudio(item);
}

void CDownloader::OnHighQualityClicked()
{
    CProductApp* app = CProductApp::Instance();
    if (!app || !m_quality)
        return;
    app->Settings().HDQuality = m_quality->isChecked() ? 1 : 0;
    app->SaveSettings();
}

void CDownloader::OnColumnClick(int column)
{
    if (column != kColumnNumber) {
        m_queue->SortBy(column);
        return;
    }
    QList<int> all;
    for (int row = 0; row < RowCount(); ++row)
        all << row;
    SelectRows(all);
}

// --- adding links ------------------------------------------------------------

void CDownloader::AddLinkFromRibbon()
{
    if (m_host && AddLink(m_host->UrlBoxText()))
        m_host->ClearUrlBox();
}

bool CDownloader::AddLink(const QString& givenAddress)
{
    if (!m_queue || !ConnectionOrMessage(this))
        return false;
    // Links pasted at once, each on its own or between spaces. A space inside
    // one address leaves it whole: only full addresses are split apart.
    static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
    const QStringList given = givenAddress.split(kSpaces, Qt::SkipEmptyParts);
    const bool several = given.size() > 1 && std::all_of(given.begin(), given.end(), [](const QString& address) {
        return address.contains(QLatin1String("://"));
    });
    bool ended = false;
    if (!several)
        return AddOneLink(givenAddress, ended);
    bool added = false;
    for (const QString& address : given) {
        if (AddOneLink(address, ended))
            added = true;
        if (ended)
            break;
    }
    return added;
}

bool CDownloader::AddOneLink(const QString& givenAddress, bool& ended)
{
    // A password in the link goes to its server as a sign-in, never into the
    // task, the queue file or the log.
    // The spaces and line ends a paste brings are no part of the page's address.
    const QString address = HttpCredentials::TakeFromLink(givenAddress.trimmed());
    if (!ParseWebAddress(address).isValid()) {
        ShowError(this, Text(kIdsInvalidLink));
        return false;
    }
    bool added = false;
    QString link = address;
    QStringList further;
    bool first = true;
    for (;;) {
        // Over the main window, so the wait it shows is in front and can be cancelled.
        CWebRequest dialog(m_queue->ProfileManager(), window());
        dialog.SetPageAddress(link);
        CWebTask* task = dialog.Task();
        task->SetState(m_queue->HasTaskUnderWay() ? WebTaskState::Waiting : WebTaskState::Downloading);
        task->SetHDVideo(m_quality && m_quality->isChecked() ? kWebTaskHighQuality : 0);
        if (task->Analyzer())
            task->Analyzer()->SetOption(kWebOptionHighQuality, QVariant(static_cast<short>(task->HDVideo() != 0 ? -1 : 0)));
        const int outcome = Runner() ? Runner()(dialog) : dialog.exec();
        if (outcome == QDialog::Accepted) {
            if (!m_queue->AddRequested(task, added)) {
                ended = true;
                break;
            }
            m_list->scrollToTop();
        } else if (dialog.Cancelled()) {
            ended = true;
            break;
        } else if (task->SignInNeedsHttps()) {
            // Nothing was refused by the user: the address can be given again on https.
            ShowError(this, Text(kIdsSignInNeedsHttps) + QLatin1Char('\n') + link);
        } else if (const QString reason = task->PageError(); !reason.isEmpty()) {
            // The page could not be read: the reason says more than "not detected".
            // A page the link led to is named itself: the link may read well.
            const QString failed = task->PageErrorAddress();
            const QString named = failed.isEmpty() || failed == task->VideoURL() ? link : failed;
            ShowError(this, Text(kIdsPageNotAnswered) + QLatin1Char('\n') + named + QLatin1Char('\n') + reason);
        } else {
            ShowError(this, Text(task->Service() == 0 ? kIdsServiceNotDetected : kIdsFileNotFound));
        }
        // The first dialog's further links, taken once: a later page that
        // names the first again, or itself, adds no links of its own.
        if (first) {
            first = false;
            further = task->FurtherLinks();
        }
        if (further.isEmpty())
            break;
        link = further.takeFirst();
    }
    return added;
}
