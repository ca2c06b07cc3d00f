// Long file: the downloader page's controls, commands and queue view, which share the one queue.
#include "web/Downloader.h"

#include "web/Connection.h"
#include "web/DownloadHost.h"
#include "web/DownloadPreview.h"
#include "web/HttpClient.h"
#include "web/SiteSignIn.h"
#include "web/WebInfoBrowser.h"
#include "web/WebQueue.h"
#include "web/WebRequest.h"
#include "web/WebTask.h"
#include "web/WebVideoAnalyzer.h"

#include "conversion/FileInfo.h"
#include "conversion/MediaItem.h"
#include "controls/ButtonIcon.h"
#include "controls/ListViewSel.h"
#include "controls/SliderEx2.h"
#include "controls/Volume.h"
#include "framework/EventTypes.h"
#include "framework/LargeFileDialog.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "platform/Folders.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Posted by the page to itself: the player's position moved, or the list's
// selection changed.
const QEvent::Type WM_DOWNLOADER_TICK = EventType(AppEvent::DownloaderTick);
const QEvent::Type WM_DOWNLOADER_SELCHANGED = EventType(AppEvent::DownloaderSelectionChanged);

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

CDownloader::CDownloader(QWidget* parent)
    : QWidget(parent), m_closing(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("CDownloader"));
    m_player.player = CreateMediaPlayer();
    if (m_player.player) {
        AdvisePlayerEvents(m_player, this);
        AddPlayerEventCallback(m_player, kDispIdPlayerTick, [](void* owner, int, const CPlayerEventParams&) {
            auto* page = static_cast<CDownloader*>(owner);
            if (!page->m_closed)
                QCoreApplication::postEvent(page, new QEvent(WM_DOWNLOADER_TICK));
            return S_OK;
        });
        AddPlayerEventCallback(m_player, kDispIdPlayerEndOfMedia, [](void* owner, int, const CPlayerEventParams&) {
            auto* page = static_cast<CDownloader*>(owner);
            if (page->m_preview)
                page->m_preview->OnEndOfMedia();
            // A file that ran out of data while it downloads only waits.
            if (page->m_playButton && !(page->m_preview && page->m_preview->ShowsPause()))
                SetButtonIcon(page->m_playButton, 0, 0, QStringLiteral("play.png"), true);
            return S_OK;
        });
        m_audioOutput = m_player.player->GetAudioOutput();
    }
    m_preview = std::make_unique<CDownloadPreview>(m_player.player.get());
}

CDownloader::~CDownloader()
{
    m_closed = true;
    m_closing->store(true);
    m_preview.reset();
    m_queue.reset();
    m_audioOutput.reset();
    UnadvisePlayerEvents(m_player);
}

void CDownloader::Create(IDownloadHost* host)
{
    m_host = host;
    if (host && host->HostWindow())
        setParent(host->HostWindow());
    m_queue = std::make_unique<CDownloadQueue>(host ? host->HostProfileManager() : nullptr);
    AnswerQueueQuestions();
    BuildControls();
    hide();
    LoadQueue();
}

void CDownloader::LoadQueue()
{
    // Also starts the scheduler's beat: the first tick comes after the load.
    if (m_queue)
        m_queue->Open();
}

void CDownloader::SaveQueue()
{
    if (m_queue)
        m_queue->Save();
}

void CDownloader::AnswerQueueQuestions()
{
    CDownloadQueue::Hooks hooks;
    hooks.ask = [this](const QString& text, unsigned flags) {
        return ShowMessageBox(QString(), text, Text(kIdsConfirmation), flags, this);
    };
    hooks.tell = [this](const QString& text) { ShowError(this, text); };
    hooks.chooseName = &ChooseDownloadName;
    hooks.signIn = MakeAuthenticationSignIn(this, m_closing);
    m_queue->SetHooks(std::move(hooks));
    m_preview->SetLengthChanged([this] { SaveQueue(); });
    connect(m_queue.get(), &CDownloadQueue::TaskStarting, this, [this](CWebTask* task) {
        if (task->StreamType() == 0)
            return;
        // Other containers cannot be read while they are rewritten.
        StopPreview();
        if (m_player.player)
            m_player.player->Stop();
        if (task->MediaItem())
            task->MediaItem()->Close();
    });
    connect(m_queue.get(), &CDownloadQueue::TaskFileChanged, this, [this](CWebTask* task) {
        // The file is another row's now, rewritten from its start: the
        // preview shows the row's own file instead, which is not there yet.
        if (m_preview->Shows(task)) {
            OpenPreview(nullptr);
            OpenPreview(task);
        } else if (task->MediaItem()) {
            task->MediaItem()->Close();
        }
    });
    connect(m_queue.get(), &CDownloadQueue::Progressed, this, [this] {
        m_preview->Refresh();
        ShowPreview();
    });
    connect(m_queue.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { OnListDeleteItem(first, last); });
    connect(m_queue.get(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { OnListDeleteItem(0, m_queue->RowCount() - 1); });
}

void CDownloader::BuildControls()
{
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    auto* left = new QVBoxLayout;
    top->addLayout(left, 1);
    BuildList(left);
    BuildPreview(left);
    BuildButtons(top);
    CAppSettings* settings = AppSettings();
    m_quality = new QCheckBox(Text(41112), this);
    m_quality->setChecked(settings && settings->HDQuality != 0);
    connect(m_quality, &QCheckBox::clicked, this, [this] { OnHighQualityClicked(); });
    left->addWidget(m_quality);
    if (m_host && settings)
        m_host->ShowOutputFolder(settings->WebOutputFolder);
    m_info->Init();
    ConnectPlayer();
}

void CDownloader::BuildList(QLayout* into)
{
    m_list = new CListViewSel(this);
    m_list->setObjectName(QStringLiteral("DownloadList"));
    m_list->setModel(m_queue.get());
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setStretchLastSection(false);
    const int widths[kDownloadColumnCount] = {40, 300, 95, 95, 150};
    for (int column = 0; column < kDownloadColumnCount; ++column)
        m_list->setColumnWidth(column, widths[column]);
    m_list->installEventFilter(this);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CDownloader::OnListItemChanged);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CDownloader::OnColumnClick);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CDownloader::OnListDoubleClick);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CDownloader::OnListRightClick);
    into->addWidget(m_list);
    static_cast<QBoxLayout*>(into)->setStretchFactor(m_list, 1);
}

void CDownloader::BuildPreview(QLayout* into)
{
    auto* lower = new QHBoxLayout;
    static_cast<QBoxLayout*>(into)->addLayout(lower);
    m_info = new CWebInfoBrowser(this);
    m_info->setObjectName(QStringLiteral("TaskInformation"));
    m_info->setFixedWidth(260);
    m_info->setMinimumHeight(220);
    lower->addWidget(m_info);
    auto* preview = new QGridLayout;
    lower->addLayout(preview, 1);
    m_videoWindow = new QWidget(this);
    m_videoWindow->setObjectName(QStringLiteral("PreviewVideo"));
    m_videoWindow->setAutoFillBackground(true);
    QPalette palette = m_videoWindow->palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_videoWindow->setPalette(palette);
    m_videoWindow->setMinimumSize(160, 120);
    preview->addWidget(m_videoWindow, 0, 0, 1, 5);
    m_playButton = new QPushButton(this);
    m_stopButton = new QPushButton(this);
    SetButtonIcon(m_playButton, 0, 0, QStringLiteral("play.png"), true);
    SetButtonIcon(m_stopButton, 0, 0, QStringLiteral("stop.png"), true);
    connect(m_playButton, &QPushButton::clicked, this, [this] { Play(); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { StopPreview(); });
    preview->addWidget(m_playButton, 1, 0);
    preview->addWidget(m_stopButton, 1, 1);
    m_seekBar = new CSliderEx2(this);
    m_seekBar->setObjectName(QStringLiteral("PreviewSeekBar"));
    m_seekBar->SetThumbWidth(6);
    m_seekBar->SetThumbHeight(10);
    m_seekBar->SetTrackHeight(7);
    m_seekBar->ShowSelectionMarkers(false);
    m_seekBar->SetBlueStyle(true);
    preview->addWidget(m_seekBar, 1, 2);
    m_timeText = new QLabel(QStringLiteral("00:00/00:00"), this);
    m_timeText->setAlignment(Qt::AlignCenter);
    preview->addWidget(m_timeText, 1, 3);
    m_volume = new CVolume(this);
    m_volume->SetBarHeight(14);
    m_volume->SetRange(0, 100);
    m_volume->SetPos(100);
    m_volume->SetSelection(0, 100);
    m_volume->SetRestrictToSelection(false);
    m_volume->SetActive(m_audioOutput != nullptr);
    m_volume->setMinimumWidth(80);
    preview->addWidget(m_volume, 1, 4);
    preview->setColumnStretch(2, 1);
    connect(m_seekBar, &CSliderEx2::SliderChanged, this, &CDownloader::OnSliderChanged);
    connect(m_seekBar, &CSliderEx2::SliderTracking, this, &CDownloader::OnSliderTracking);
    connect(m_volume, &CVolume::SliderTracking, this, &CDownloader::OnSliderTracking);
    connect(m_volume, &CVolume::SliderChanged, this, &CDownloader::OnSliderTracking);
    ShowPreview();
}

void CDownloader::BuildButtons(QLayout* into)
{
    auto* buttons = new QVBoxLayout;
    static_cast<QBoxLayout*>(into)->addLayout(buttons);
    const struct {
        int command;
        const char* image;
        unsigned tip;
    } queueButtons[] = {
        {kCmdMoveUp, "signup.png", 21210},         {kCmdMoveDown, "signdown.png", 21211},
        {kCmdDeleteTask, "minus.png", 21214},      {kCmdStartDownloading, "download.png", 21212},
        {kCmdStopWaitDownloading, "pause_stop.png", 21213}, {kCmdConvertVideo, "reconvert.png", 21215},
    };
    for (const auto& entry : queueButtons) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("Command%1").arg(entry.command));
        SetButtonIcon(button, 0, 0, QString::fromLatin1(entry.image), true);
        button->setToolTip(QStringLiteral("<b>%1</b><br>%2").arg(Text(kIdsInformation), Text(entry.tip)));
        const int command = entry.command;
        connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
        button->installEventFilter(this);
        m_queueButtons << button;
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
}

void CDownloader::ConnectPlayer()
{
    if (IMediaPlayer* player = m_player.player.get()) {
        player->SetRenderMode(0);
        if (player->SetVideoWindow(m_videoWindow) < 0) {
            player->SetRenderMode(1);
            player->SetVideoWindow(m_videoWindow);
        }
    }
    if (m_audioOutput)
        m_audioOutput->SetWindow(m_videoWindow);
    ApplySharedVolume();
}

void CDownloader::Close()
{
    if (!m_queue || m_closed)
        return;
    // A sign-in a worker waits for ends with the page.
    m_closing->store(true);
    if (m_info)
        m_info->SetTask(nullptr);
    OpenPreview(nullptr);
    m_queue->Close();
    if (m_player.player)
        m_player.player->Stop();
    m_preview->ForgetPlayer();
    m_closed = true;
    UnadvisePlayerEvents(m_player);
    m_audioOutput.reset();
    m_player.player.reset();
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

// --- rows --------------------------------------------------------------------

int CDownloader::RowCount() const { return m_queue ? m_queue->RowCount() : 0; }
CWebTask* CDownloader::TaskAt(int row) const { return m_queue ? m_queue->TaskAt(row) : nullptr; }
int CDownloader::RowOf(const CWebTask* task) const { return m_queue ? m_queue->RowOf(task) : -1; }
QString CDownloader::CellText(int row, int column) const { return m_queue ? m_queue->CellText(row, column) : QString(); }

void CDownloader::AddTask(CRefPtr<CWebTask> task)
{
    if (m_queue)
        m_queue->Append(std::move(task));
}

void CDownloader::SelectRows(const QList<int>& rows)
{
    if (!m_list)
        return;
    QItemSelection selection;
    for (int row : rows)
        selection.select(m_queue->index(row, 0), m_queue->index(row, kDownloadColumnCount - 1));
    m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty())
        m_list->selectionModel()->setCurrentIndex(m_queue->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}

QList<int> CDownloader::SelectedRows() const
{
    QList<int> rows;
    if (!m_list)
        return rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

CWebTask* CDownloader::GetSelectedTask() const
{
    const QList<int> rows = SelectedRows();
    return rows.isEmpty() ? nullptr : TaskAt(rows.first());
}

void CDownloader::OnListDeleteItem(int first, int last)
{
    const CRefPtr<CWebTask> shown = GetPreviewTask();
    for (int row = first; row <= last; ++row) {
        CWebTask* task = TaskAt(row);
        if (m_info && task && m_info->Task() == task)
            m_info->SetTask(nullptr);
        if (task && task == shown)
            OpenPreview(nullptr);
    }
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

QMenu* CDownloader::ContextMenu(int row)
{
    if (!m_contextMenu) {
        // One menu for the page's life: a command may open dialogs and run
        // their loops, so it runs queued, once the menu has finished with the
        // click that chose it, and never while the menu could be torn down.
        m_contextMenu = new QMenu(this);
        m_contextMenu->setObjectName(QStringLiteral("DownloadListMenu"));
        const struct {
            int command;
            unsigned text;
        } items[] = {
            {kCmdMoveUp, 41101},        {kCmdMoveDown, 41102},           {kCmdDeleteTask, 41103},
            {kCmdStartDownloading, 41104}, {kCmdStopWaitDownloading, 41105}, {kCmdPlay, 41106},
            {kCmdPause, 41107},         {kCmdStopPreview, 41108},        {kCmdConvertVideo, 41109},
            {kCmdExportAudio, 41110},   {kCmdInformation, 41111},
        };
        for (const auto& item : items) {
            QAction* action = m_contextMenu->addAction(Text(item.text));
            action->setData(item.command);
            const int command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); }, Qt::QueuedConnection);
        }
    }
    for (QAction* action : m_contextMenu->actions())
        action->setEnabled(row >= 0);
    return m_contextMenu;
}

void CDownloader::OnListRightClick(const QPoint& pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    ContextMenu(index.isValid() ? index.row() : -1)->popup(m_list->viewport()->mapToGlobal(pos));
}

bool CDownloader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress && OnListKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    if (event->type() == QEvent::ToolTip && m_queueButtons.contains(watched) &&
        ShowButtonTip(static_cast<QHelpEvent*>(event)->globalPos(), static_cast<QWidget*>(watched)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool CDownloader::OnListKeyDown(int key)
{
    if (RowCount() == 0)
        return false;
    if (key == Qt::Key_Delete) {
        DeleteTasks();
        return true;
    }
    if (key == Qt::Key_Space) {
        Play();
        return true;
    }
    return false;
}

void CDownloader::OnListItemChanged()
{
    QCoreApplication::postEvent(this, new QEvent(WM_DOWNLOADER_SELCHANGED));
}

void CDownloader::OnListDoubleClick() { Play(); }

bool CDownloader::ShowButtonTip(const QPoint& globalPos, QWidget* button)
{
    // The title "Information" over the button's own text, for as long as the
    // cursor stays on the button.
    if (!button || button->toolTip().isEmpty())
        return false;
    QToolTip::showText(globalPos, button->toolTip(), button, button->rect());
    return true;
}

bool CDownloader::event(QEvent* event)
{
    if (event->type() == WM_DOWNLOADER_TICK) {
        if (!m_closed) {
            m_preview->Tick();
            ShowPreview();
        }
        return true;
    }
    if (event->type() == WM_DOWNLOADER_SELCHANGED) {
        OnSelectionChanged();
        return true;
    }
    return QWidget::event(event);
}

void CDownloader::OnSelectionChanged()
{
    if (m_closed)
        return;
    CWebTask* task = GetSelectedTask();
    // The preview first: opening the file may teach the task its length,
    // which the information then shows.
    OpenPreview(task);
    if (m_info)
        m_info->SetTask(task);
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

// --- preview -----------------------------------------------------------------

CRefPtr<CWebTask> CDownloader::GetPreviewTask() const { return m_preview ? m_preview->Task() : nullptr; }

void CDownloader::ShowPreview()
{
    if (!m_seekBar)
        return;
    const CDownloadPreview::Bar& bar = m_preview->SeekBar();
    m_seekBar->SetRange(0, bar.range);
    m_seekBar->SetSelection(0, bar.end);
    m_seekBar->SetRestrictToSelection(bar.restrict);
    m_seekBar->SetPos(bar.pos);
    m_timeText->setText(m_preview->TimeText());
    SetButtonIcon(m_playButton, 0, 0, m_preview->ShowsPause() ? QStringLiteral("pause.png") : QStringLiteral("play.png"),
                  true);
}

void CDownloader::OpenPreview(CWebTask* task)
{
    m_preview->Open(task);
    ShowPreview();
}

qint64 CDownloader::OpenedSize() const { return m_preview->OpenedSize(); }

bool CDownloader::IsBufferingPause() const
{
    return m_preview->GetState() == CDownloadPreview::State::WaitingForData;
}

void CDownloader::Pause()
{
    m_preview->Pause();
    ShowPreview();
}

void CDownloader::StopPreview()
{
    m_preview->Stop();
    ShowPreview();
}

void CDownloader::Play()
{
    m_preview->Play();
    ShowPreview();
}

void CDownloader::OnSliderChanged(QWidget* slider)
{
    if (slider != m_seekBar)
        return;
    m_preview->SeekTo(m_preview->BytesAt(m_seekBar->GetPos()));
    ShowPreview();
}

void CDownloader::OnSliderTracking(QWidget* slider)
{
    if (slider == m_seekBar) {
        m_preview->Drag(m_preview->BytesAt(m_seekBar->GetPos()));
        m_timeText->setText(m_preview->TimeText());
        return;
    }
    if (slider == m_volume && m_audioOutput) {
        if (CAppSettings* settings = AppSettings()) {
            settings->Mute = 0;
            settings->Volume = m_volume->GetPos();
        }
        ApplySharedVolume();
    }
}

void CDownloader::ApplySharedVolume()
{
    CAppSettings* settings = AppSettings();
    if (!settings)
        return;
    if (m_volume)
        m_volume->SetPos(settings->Mute ? 0 : settings->Volume);
    if (m_audioOutput)
        m_audioOutput->SetVolume(settings->Mute ? kVolumeSilent : VolumeLevel(settings->Volume));
}

// --- visibility --------------------------------------------------------------

// Only the page's own showing and hiding, as the ribbon's tabs change, count:
// the main window minimised or put in the tray takes the page along, and its
// preview plays on.
void CDownloader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    OnShowWindow(true);
}

void CDownloader::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_shown || !isHidden())
        return;
    m_shown = false;
    OnShowWindow(false);
}

void CDownloader::OnShowWindow(bool shown)
{
    if (shown) {
        if (m_host)
            m_host->ClearPanes();
        ApplySharedVolume();
        if (m_list)
            m_list->setFocus();
        return;
    }
    if (m_host) {
        m_host->ApplyVolumeToConverterPreview();
        m_host->ClearPanes();
    }
    StopPreview();
}
