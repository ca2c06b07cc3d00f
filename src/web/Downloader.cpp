#include "web/Downloader.h"

#include "web/Connection.h"
#include "web/HttpClient.h"
#include "web/WebInfoBrowser.h"
#include "web/WebMessages.h"
#include "web/WebQueue.h"
#include "web/WebRequest.h"
#include "web/WebTask.h"
#include "web/WebVideoAnalyzer.h"

#include "conversion/ConverterPage.h"
#include "conversion/FileInfo.h"
#include "conversion/MainWindow.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "controls/ButtonIcon.h"
#include "controls/ListViewSel.h"
#include "controls/RibbonControls.h"
#include "controls/SliderEx2.h"
#include "controls/SliderMessages.h"
#include "controls/Volume.h"
#include "editor/AudioExport.h"
#include "framework/EventTypes.h"
#include "framework/FileSize.h"
#include "framework/Formatting.h"
#include "framework/LargeFileDialog.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Posted to the page itself: the timer and the player's position tick, and
// a selection change.
const QEvent::Type WM_DOWNLOADER_TICK = EventType(AppEvent::DownloaderTick);
const QEvent::Type WM_DOWNLOADER_SELCHANGED = EventType(AppEvent::DownloaderSelectionChanged);

class CTickEvent final : public QEvent {
public:
    explicit CTickEvent(int which) : QEvent(WM_DOWNLOADER_TICK), m_which(which) {}
    int Which() const { return m_which; }

private:
    int m_which;
};

constexpr int kTimerMs = 500;
constexpr unsigned kQuestionFlags = kMbYes | kMbNo | kMbIconInformation;
constexpr unsigned kThreeWayFlags = kMbYes | kMbNo | kMbCancel | kMbIconWarning;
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

QString Text(unsigned id) { return CProductApp::GetString(id); }

int Ask(QWidget* parent, const QString& content, unsigned flags)
{
    return ShowMessageBox(QString(), content, Text(kIdsConfirmation), flags, parent);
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

int ToSlider(qint64 value) { return static_cast<int>(std::clamp<qint64>(value, 0, INT_MAX)); }

CAppSettings* AppSettings()
{
    CProductApp* app = CProductApp::Instance();
    return app ? &app->Settings() : nullptr;
}

} // namespace

void SetFolderChooser(FolderChooser chooser) { Chooser() = std::move(chooser); }
void SetLinkRequestRunner(LinkRequestRunner runner) { Runner() = std::move(runner); }

QString FileSizeText(qint64 size)
{
    if (size <= 999)
        return QString::number(size) + QLatin1Char(' ') + Text(20034);
    if (size <= 1022976)
        return DoubleToString(static_cast<double>(size) / 1024.0, 3, true) + QLatin1Char(' ') + Text(20033);
    return DoubleToString(static_cast<double>(size / 1024) / 1024.0, 3, true) + QLatin1Char(' ') + Text(20032);
}

QString PercentText(const CWebTask* task)
{
    const qint64 size = task->FileSize();
    const double p = size > 0 ? static_cast<double>(task->DownloadedSize()) * 100.0 / static_cast<double>(size) : 0.0;
    return DoubleToString(p, 2, false);
}

QString TaskStatusText(const CWebTask* task)
{
    const bool sized = task->FileSize() != 0;
    switch (task->State()) {
    case WebTaskState::Downloading:
        return sized ? PercentText(task) + QStringLiteral(" %") : Text(kIdsDownloading);
    case WebTaskState::Waiting:
        return (sized ? PercentText(task) : QStringLiteral("0.00")) + QStringLiteral(" % - ") + Text(kIdsWait) +
               QStringLiteral("...");
    case WebTaskState::Stopped:
        return sized ? PercentText(task) + QStringLiteral(" % - ") + Text(kIdsStopped) : Text(kIdsStopped);
    default:
        return QString();
    }
}

CDownloader::CDownloader(QWidget* parent)
    : QWidget(parent), m_timer(this)
{
    setObjectName(QStringLiteral("CDownloader"));
    m_player.player = CreateMediaPlayer();
    if (m_player.player) {
        AdvisePlayerEvents(m_player, this);
        AddPlayerEventCallback(m_player, kDispIdPlayerTick, [](void* owner, int, const CPlayerEventParams&) {
            auto* page = static_cast<CDownloader*>(owner);
            if (!page->m_closed)
                QCoreApplication::postEvent(page, new CTickEvent(2));
            return S_OK;
        });
        AddPlayerEventCallback(m_player, kDispIdPlayerEndOfMedia, [](void* owner, int, const CPlayerEventParams&) {
            static_cast<CDownloader*>(owner)->SetPlayImage(false);
            return S_OK;
        });
        m_audioOutput = m_player.player->GetAudioOutput();
    }
    connect(&m_timer, &CControlTimer::Tick, this, [this] { QCoreApplication::postEvent(this, new CTickEvent(1)); });
}

CDownloader::~CDownloader()
{
    m_closed = true;
    m_timer.Stop();
    RemoveAllTasks();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ReleaseRefCounted(m_previewTask);
        m_previewTask = nullptr;
    }
    m_audioOutput.reset();
    UnadvisePlayerEvents(m_player);
}

void CDownloader::Create(IMainWindow* mainWindow)
{
    m_mainWnd = mainWindow;
    m_profileManager = mainWindow ? mainWindow->ProfileManager() : nullptr;
    if (mainWindow && mainWindow->Window())
        setParent(mainWindow->Window());
    BuildControls();
    hide();
    LoadQueue();
}

void CDownloader::BuildControls()
{
    CAppSettings* settings = AppSettings();
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);

    auto* left = new QVBoxLayout;
    top->addLayout(left, 1);
    m_list = new CListViewSel(this);
    m_list->setObjectName(QStringLiteral("DownloadList"));
    m_model = new QStandardItemModel(0, kDownloadColumnCount, this);
    m_model->setHorizontalHeaderLabels(Text(kIdsDownloadColumns).split(QLatin1Char('\n')));
    m_list->setModel(m_model);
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
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { QCoreApplication::postEvent(this, new QEvent(WM_DOWNLOADER_SELCHANGED)); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CDownloader::OnColumnClick);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { Play(); });
    connect(m_list, &QWidget::customContextMenuRequested, this, &CDownloader::ShowContextMenu);
    left->addWidget(m_list, 1);

    auto* lower = new QHBoxLayout;
    left->addLayout(lower);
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
    m_seekBar->SetRange(0, 100);
    m_seekBar->SetSelection(0, 0);
    m_seekBar->SetRestrictToSelection(false);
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

    auto* buttons = new QVBoxLayout;
    top->addLayout(buttons);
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
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    m_quality = new QCheckBox(Text(41112), this);
    m_quality->setChecked(settings && settings->HDQuality != 0);
    connect(m_quality, &QCheckBox::clicked, this, [this] { OnHighQualityClicked(); });
    left->addWidget(m_quality);

    if (m_mainWnd && settings)
        if (CRibbonEdit* edit = m_mainWnd->OutputFolderEdit())
            edit->SetText(settings->WebOutputFolder);
    m_info->Init();

    if (m_player.player) {
        m_player.player->SetRenderMode(0);
        if (m_player.player->SetVideoWindow(m_videoWindow) < 0) {
            m_player.player->SetRenderMode(1);
            m_player.player->SetVideoWindow(m_videoWindow);
        }
    }
    if (settings)
        m_volume->SetPos(settings->Mute ? 0 : settings->Volume);
    if (m_audioOutput) {
        m_audioOutput->SetWindow(m_videoWindow);
        ApplyVolume();
    }
    m_timer.Start(kTimerMs);
}

void CDownloader::Close()
{
    m_timer.Stop();
    if (!m_model)
        return;
    for (int row = 0; row < RowCount(); ++row) {
        CWebTask* task = TaskAt(row);
        if (task && (task->State() == WebTaskState::Downloading || task->State() == WebTaskState::Waiting))
            task->SetState(WebTaskState::Stopped);
    }
    // The last save of the run: a failure is told now or never.
    const bool told = m_saveFailureTold;
    if (!SaveQueue() && !told)
        ShowError(this, Text(kIdsQueueNotSaved) + QLatin1Char('\n') + WebQueuePath());
    RemoveAllTasks();
    if (m_info)
        m_info->SetTask(nullptr);
    if (m_player.player)
        m_player.player->Stop();
    OpenPreview(nullptr);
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
    QString folder = ChooseFolder(window(), Text(kIdsSelectOutputFolder), app->Settings().WebOutputFolder);
    if (folder.isEmpty())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    app->Settings().WebOutputFolder = folder;
    if (CRibbonEdit* edit = m_mainWnd ? m_mainWnd->OutputFolderEdit() : nullptr)
        edit->SetText(folder);
    app->SaveSettings();
}

// --- rows --------------------------------------------------------------------

int CDownloader::RowCount() const { return m_model ? m_model->rowCount() : 0; }

CWebTask* CDownloader::TaskAt(int row) const
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return nullptr;
    return dynamic_cast<CWebTask*>(CListViewSel::RowObject(m_model->index(row, 0)));
}

int CDownloader::RowOf(const CWebTask* task) const
{
    for (int row = 0; row < RowCount(); ++row)
        if (TaskAt(row) == task)
            return row;
    return -1;
}

QString CDownloader::CellText(int row, int column) const
{
    return m_model ? m_model->index(row, column).data().toString() : QString();
}

void CDownloader::AddTask(CWebTask* task)
{
    if (!task)
        return;
    if (!m_model) {
        task->Release();
        return;
    }
    InsertRow(RowCount(), task);
    Renumber();
}

void CDownloader::InsertRow(int row, CWebTask* task)
{
    QList<QStandardItem*> items;
    for (int column = 0; column < kDownloadColumnCount; ++column) {
        auto* item = new QStandardItem;
        item->setData(CListViewSel::RowData(task), CListViewSel::kRowObjectRole);
        if (column >= kColumnService)
            item->setTextAlignment(Qt::AlignCenter);
        items << item;
    }
    m_model->insertRow(row, items);
    UpdateRow(row);
}

CWebTask* CDownloader::TakeRow(int row, bool stop)
{
    CWebTask* task = TaskAt(row);
    m_model->removeRow(row);
    if (task && stop) {
        task->Stop();
        task->Release();
        return nullptr;
    }
    return task;
}

void CDownloader::RemoveAllTasks()
{
    while (RowCount() > 0)
        TakeRow(RowCount() - 1, true);
}

void CDownloader::Renumber()
{
    for (int row = 0; row < RowCount(); ++row)
        m_model->item(row, kColumnNumber)->setText(QString::number(row + 1) + QLatin1Char('.'));
}

void CDownloader::SetStatus(int row, const QString& text)
{
    if (QStandardItem* item = m_model->item(row, kColumnStatus))
        item->setText(text);
}

void CDownloader::UpdateRow(int row)
{
    CWebTask* task = TaskAt(row);
    if (!task)
        return;
    for (int column = 0; column < kDownloadColumnCount; ++column)
        m_model->item(row, column)->setData(CListViewSel::RowData(task), CListViewSel::kRowObjectRole);
    m_model->item(row, kColumnNumber)->setText(QString::number(row + 1) + QLatin1Char('.'));
    m_model->item(row, kColumnTitle)->setText(task->Title());
    m_model->item(row, kColumnService)->setText(task->ServiceName());
    m_model->item(row, kColumnFileSize)->setText(FileSizeText(task->FileSize()));
    SetStatus(row, TaskStatusText(task));
}

void CDownloader::SelectRows(const QList<int>& rows)
{
    if (!m_list)
        return;
    QItemSelection selection;
    for (int row : rows)
        selection.select(m_model->index(row, 0), m_model->index(row, kDownloadColumnCount - 1));
    m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.isEmpty())
        m_list->selectionModel()->setCurrentIndex(m_model->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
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

// --- commands ----------------------------------------------------------------

void CDownloader::OnCommand(int id)
{
    switch (id) {
    case kCmdMoveUp: MoveUp(); break;
    case kCmdMoveDown: MoveDown(); break;
    case kCmdDeleteTask: DeleteTasks(); break;
    case kCmdStartDownloading: StartTasks(); break;
    case kCmdStopWaitDownloading: StopOrWait(); break;
    case kCmdPlay: Play(); break;
    case kCmdPause: Pause(); break;
    case kCmdStopPreview: StopPreview(); break;
    case kCmdConvertVideo: Convert(); break;
    case kCmdExportAudio: ExportAudio(); break;
    case kCmdInformation: ShowInformation(); break;
    default: break;
    }
}

void CDownloader::MoveUp()
{
    for (int row : SelectedRows()) {
        if (row < 1)
            continue;
        // The row's reference moves with it: the task is neither stopped nor released.
        CWebTask* task = TakeRow(row, false);
        InsertRow(row - 1, task);
        SelectRows({row - 1});
        Renumber();
        SaveQueue();
        return;
    }
}

void CDownloader::MoveDown()
{
    for (int row : SelectedRows()) {
        if (row > RowCount() - 2)
            continue;
        CWebTask* task = TakeRow(row, false);
        InsertRow(row + 1, task);
        SelectRows({row + 1});
        Renumber();
        SaveQueue();
        return;
    }
}

void CDownloader::DeleteTasks()
{
    QStringList names;
    const QList<int> rows = SelectedRows();
    for (int i = rows.size() - 1; i >= 0; --i) {
        CWebTask* task = TaskAt(rows[i]);
        if (task && !names.contains(task->DstFileName()))
            names.prepend(task->DstFileName());
        TakeRow(rows[i], true);
    }
    if (m_info)
        m_info->SetTask(nullptr);
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        bool shared = false;
        for (int row = 0; row < RowCount() && !shared; ++row)
            shared = TaskAt(row)->DstFileName() == name;
        if (shared || !QFile::exists(name))
            continue;
        if (Ask(this, Text(kIdsDeleteFile) + QLatin1Char('\n') + name, kQuestionFlags) == IDYES)
            QFile::remove(name);
    }
    Renumber();
    SaveQueue();
}

void CDownloader::StopOrWait()
{
    bool changed = false;
    for (int row : SelectedRows()) {
        CWebTask* task = TaskAt(row);
        switch (task->State()) {
        case WebTaskState::Stopped:
            task->SetState(WebTaskState::Waiting);
            changed = true;
            break;
        case WebTaskState::Waiting:
            task->SetState(WebTaskState::Stopped);
            changed = true;
            break;
        case WebTaskState::Downloading:
            task->SetState(WebTaskState::Stopped);
            task->Stop();
            changed = true;
            break;
        case WebTaskState::Done:
            if (Ask(this, Text(kIdsRedownload), kQuestionFlags) == IDYES) {
                task->SetState(WebTaskState::Stopped);
                changed = true;
            }
            break;
        default:
            break;
        }
        UpdateRow(row);
    }
    if (changed)
        SaveQueue();
}

void CDownloader::StartTask(CWebTask* task)
{
    if (task->StreamType() != 0) {
        // Other containers cannot be read while they are rewritten.
        StopPreview();
        if (m_player.player)
            m_player.player->Stop();
        if (task->MediaItem())
            task->MediaItem()->Close();
    }
    task->SetState(WebTaskState::Downloading);
    task->Stop();
    task->StartDownload(this, task->DownloadedSize() > 0);
}

void CDownloader::StartTasks()
{
    if (!ConnectionOrMessage(this))
        return;
    bool started = false;
    for (int row : SelectedRows()) {
        CWebTask* task = TaskAt(row);
        switch (task->State()) {
        case WebTaskState::Downloading:
            break;
        case WebTaskState::Done:
            if (Ask(this, Text(kIdsRedownload), kQuestionFlags) != IDYES)
                break;
            task->SetDownloadedSize(0);
            StartTask(task);
            started = true;
            break;
        default:
            StartTask(task);
            started = true;
            break;
        }
        UpdateRow(row);
    }
    if (started)
        SaveQueue();
}

void CDownloader::Convert()
{
    if (m_mainWnd && m_mainWnd->IsConverting()) {
        ShowError(this, Text(kIdsNoAddDuringConversion));
        return;
    }
    CConverterPage* converter = m_mainWnd ? m_mainWnd->ConverterPage() : nullptr;
    bool added = false;
    for (int row : SelectedRows()) {
        CWebTask* task = TaskAt(row);
        if (task->State() != WebTaskState::Stopped && task->State() != WebTaskState::Done)
            continue;
        const QString path = task->DstFileName();
        const int result = converter ? converter->OpenFile(path) : -1;
        if (m_mainWnd)
            m_mainWnd->UpdateCommandBars();
        if (result < 0)
            ShowError(this, Text(kIdsErrorOpeningFile) + QLatin1Char('\n') + path);
        else if (result != 1)
            added = true;
    }
    if (added && m_mainWnd) {
        int tab = m_mainWnd->FindRibbonTab(Text(25005));
        if (tab < 0)
            tab = m_mainWnd->FindRibbonTab(Text(25001));
        if (tab >= 0)
            m_mainWnd->SelectRibbonTab(tab);
    }
}

void CDownloader::RefreshItem(CWebTask* task)
{
    CMediaItem* item = task->MediaItem();
    if (item && !item->Refresh())
        item->Reopen();
}

void CDownloader::ShowInformation()
{
    CWebTask* task = GetSelectedTask();
    if (!task || !task->MediaItem())
        return;
    StopPreview();
    RefreshItem(task);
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
    if (!item->IsOpened() || !item->OutputJob())
        return;
    item->OutputJob()->Sources().clear();
    item->OutputJob()->Sources().push_back(item);
    CAudioExport dialog(nullptr);
    dialog.SetOutputFileName(item->DefaultOutputPath());
    dialog.SetOutputJob(item->OutputJob());
    dialog.SetProfileManager(m_profileManager);
    dialog.exec();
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
    if (column == kColumnNumber) {
        QList<int> all;
        for (int row = 0; row < RowCount(); ++row)
            all << row;
        SelectRows(all);
        return;
    }
    if (column < 0 || column >= kDownloadColumnCount)
        return;
    if (column == m_sortColumn)
        m_descending[column] = !m_descending[column];
    else
        m_sortColumn = column;
    const bool descending = m_descending[column];
    auto compare = [column](const CWebTask* a, const CWebTask* b) -> int {
        auto sign = [](qint64 x, qint64 y) { return x < y ? -1 : (x > y ? 1 : 0); };
        switch (column) {
        case kColumnTitle: {
            const int c = QString::compare(a->Title(), b->Title(), Qt::CaseSensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case kColumnService: return sign(a->Service(), b->Service());
        case kColumnFileSize: return sign(a->FileSize(), b->FileSize());
        case kColumnStatus: return sign(int(a->State()), int(b->State()));
        default: return 0;
        }
    };
    QList<CWebTask*> tasks;
    while (RowCount() > 0)
        tasks << TakeRow(0, false);
    std::stable_sort(tasks.begin(), tasks.end(), [&](const CWebTask* a, const CWebTask* b) {
        const int c = compare(a, b);
        return descending ? c > 0 : c < 0;
    });
    for (CWebTask* task : tasks)
        InsertRow(RowCount(), task);
    Renumber();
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

void CDownloader::ShowContextMenu(const QPoint& pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    ContextMenu(index.isValid() ? index.row() : -1)->popup(m_list->viewport()->mapToGlobal(pos));
}

bool CDownloader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress && RowCount() > 0) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            DeleteTasks();
            return true;
        }
        if (key == Qt::Key_Space) {
            Play();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- scheduler and progress --------------------------------------------------

bool CDownloader::event(QEvent* event)
{
    if (event->type() == WM_DOWNLOADER_TICK) {
        if (!m_closed)
            OnTick(static_cast<CTickEvent*>(event)->Which());
        return true;
    }
    if (event->type() == WM_DOWNLOAD_PROGRESS) {
        auto* progress = static_cast<CDownloadProgressEvent*>(event);
        if (progress->IsCurrent())
            OnDownloadProgress(progress->Source(), progress->Value());
        return true;
    }
    if (event->type() == WM_DOWNLOADER_SELCHANGED) {
        OnSelChanged();
        return true;
    }
    return QWidget::event(event);
}

void CDownloader::OnSelChanged()
{
    if (m_closed)
        return;
    CWebTask* task = GetSelectedTask();
    if (m_info)
        m_info->SetTask(task);
    OpenPreview(task);
}

void CDownloader::OnTick(int which)
{
    if (which == 2) {
        PreviewTick();
        return;
    }
    if (which != 1)
        return;
    int waitingRow = -1;
    bool downloading = false;
    for (int row = 0; row < RowCount() && !downloading; ++row) {
        const WebTaskState state = TaskAt(row)->State();
        if (state == WebTaskState::Downloading)
            downloading = true;
        else if (state == WebTaskState::Waiting && waitingRow < 0)
            waitingRow = row;
    }
    if (!downloading && waitingRow >= 0) {
        CWebTask* task = TaskAt(waitingRow);
        SetStatus(waitingRow, task->FileSize() == 0 ? Text(kIdsDownloading) : PercentText(task) + QStringLiteral(" %"));
        StartTask(task);
        SaveQueue();
    }
    RefreshSeekBar();
}

void CDownloader::OnDownloadProgress(const void* source, qint64 value)
{
    if (!m_model || m_closed)
        return;
    int row = -1;
    for (int r = 0; r < RowCount() && row < 0; ++r)
        if (TaskAt(r) == source)
            row = r;
    if (row < 0)
        return;
    CWebTask* task = TaskAt(row);
    if (value >= 0) {
        if (task->State() == WebTaskState::Downloading)
            SetStatus(row, DoubleToString(static_cast<double>(value) * 0.01, 2, false) + QStringLiteral(" %"));
        return;
    }
    if (value != kDownloadWorkerEnded)
        return;
    RefreshSeekBar();
    // The worker posts its end just before it records its result: the result
    // is read once the worker is joined.
    task->Stop();
    if (task->Result() != 0) {
        task->SetState(WebTaskState::Done);
        SetStatus(row, QStringLiteral("100 %"));
    } else {
        task->SetState(WebTaskState::Stopped);
        SetStatus(row, task->FileSize() == 0 ? Text(kIdsError)
                                             : PercentText(task) + QStringLiteral(" % - ") + Text(kIdsError));
    }
    m_list->viewport()->update();
    SaveQueue();
}

bool CDownloader::SaveQueue()
{
    QList<CWebTask*> tasks;
    for (int row = 0; row < RowCount(); ++row)
        tasks << TaskAt(row);
    const QString path = WebQueuePath();
    if (SaveWebQueue(path, tasks)) {
        m_saveFailureTold = false;
        return true;
    }
    AppLogText(QStringLiteral("save download queue %1: fail\n").arg(path));
    // Once until a save succeeds again; later, when a command that saves may
    // be running inside a dialog of its own.
    if (!m_saveFailureTold) {
        m_saveFailureTold = true;
        QMetaObject::invokeMethod(
            this, [this, path] { ShowError(this, Text(kIdsQueueNotSaved) + QLatin1Char('\n') + path); },
            Qt::QueuedConnection);
    }
    return false;
}

void CDownloader::LoadQueue()
{
    const QString path = WebQueuePath();
    const WebQueueLoad load = LoadWebQueue(path, m_profileManager);
    for (CWebTask* task : load.tasks)
        InsertRow(RowCount(), task);
    Renumber();
    if (load.whole)
        return;
    // The file is kept as it was before the next save writes what was read of it.
    const QString kept = KeepDamagedWebQueue(path);
    AppLogText(QStringLiteral("load download queue %1: %2, %3 tasks read, kept as %4\n")
                   .arg(path, load.reason)
                   .arg(load.tasks.size())
                   .arg(kept.isEmpty() ? QStringLiteral("(no copy)") : kept));
    // Told once the window is up, not over the splash.
    QMetaObject::invokeMethod(
        this,
        [this, kept] {
            ShowError(this, Text(kIdsQueueNotWhole) + QLatin1Char('\n') + (kept.isEmpty() ? WebQueuePath() : kept));
        },
        Qt::QueuedConnection);
}

// --- adding links ------------------------------------------------------------

void CDownloader::AddLinkFromRibbon()
{
    CRibbonEdit* edit = m_mainWnd ? m_mainWnd->UrlEdit() : nullptr;
    if (!edit)
        return;
    if (AddLink(edit->Text().trimmed()))
        edit->SetText(QString());
}

bool CDownloader::AddLink(const QString& givenAddress)
{
    if (!m_model || !ConnectionOrMessage(this))
        return false;
    // A password in the link goes to its server as a sign-in, never into the
    // task, the queue file or the log.
    const QString address = HttpCredentials::TakeFromLink(givenAddress);
    if (!ParseWebAddress(address).isValid()) {
        ShowError(this, Text(kIdsInvalidLink));
        return false;
    }
    bool result = false;
    QString link = address;
    CWebTask* first = nullptr;
    for (;;) {
        bool busy = false;
        for (int row = 0; row < RowCount() && !busy; ++row) {
            const WebTaskState state = TaskAt(row)->State();
            busy = state == WebTaskState::Downloading || state == WebTaskState::Waiting;
        }
        CWebRequest dialog(m_profileManager, nullptr);
        dialog.SetPageAddress(link);
        CWebTask* task = dialog.Task();
        task->SetState(busy ? WebTaskState::Waiting : WebTaskState::Downloading);
        task->SetHDVideo(m_quality && m_quality->isChecked() ? kWebTaskHighQuality : 0);
        if (task->Analyzer())
            task->Analyzer()->SetOption(1, QVariant(static_cast<short>(task->HDVideo() != 0 ? -1 : 0)));
        if (!first) {
            first = task;
            first->AddRef();
        }
        const int outcome = Runner() ? Runner()(dialog) : dialog.exec();
        bool end = false;
        if (outcome == QDialog::Accepted)
            end = !AddRequestedTask(task, result);
        else if (dialog.Cancelled())
            end = true;
        else
            ShowError(this, Text(task->Service() == 0 ? kIdsServiceNotDetected : kIdsFileNotFound));
        if (end)
            break;
        QStringList further = first->FurtherLinks();
        if (further.isEmpty())
            break;
        link = further.takeFirst();
        first->SetFurtherLinks(further);
    }
    ReleaseRefCounted(first);
    return result;
}

// False when the user cancelled the whole call.
bool CDownloader::AddRequestedTask(CWebTask* task, bool& result)
{
    // The same page on the same host, whatever the scheme or port.
    const auto pageOf = [](const CWebTask* t) {
        return ParseWebAddress(t->VideoURL()).adjusted(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePort);
    };
    const QUrl page = pageOf(task);
    for (int row = 0; row < RowCount(); ++row) {
        CWebTask* other = TaskAt(row);
        const bool sameFile = !task->FileURL().isEmpty() && task->FileURL() == other->FileURL();
        const bool samePage = !page.isEmpty() && page == pageOf(other);
        if (!sameFile && !samePage)
            continue;
        const int answer = Ask(this, Text(kIdsLinkExists), kThreeWayFlags);
        if (answer == IDNO) {
            result = true;
            return true;
        }
        if (answer != IDYES)
            return false;
        if (m_info && m_info->Task() == other)
            m_info->SetTask(nullptr);
        if (GetPreviewTask() == other) {
            other->Release();
            OpenPreview(nullptr);
        } else {
            ReleaseRefCounted(GetPreviewTask());
        }
        TakeRow(row, true);
        break;
    }
    m_sortColumn = -1;
    if (!ChooseDestination(task))
        return false;
    task->AddRef();
    InsertRow(0, task);
    m_list->scrollToTop();
    if (task->State() == WebTaskState::Downloading) {
        task->Stop();
        task->StartDownload(this, false);
    }
    Renumber();
    SaveQueue();
    result = true;
    return true;
}

bool CDownloader::ChooseDestination(CWebTask* task)
{
    static const char* const kExtensions[] = {".flv", ".wmv", ".mp4"};
    const int type = task->StreamType();
    const QString suffix = type >= 0 && type <= 2 ? QString::fromLatin1(kExtensions[type]) : QString();
    // An empty title gets the name's own fallback.
    const QString name = MakeFileName(task->Title(), suffix) + suffix;
    CAppSettings* settings = AppSettings();
    QString folder = settings ? settings->WebOutputFolder : QString();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    task->SetDstFileName(folder + name);
    while (QFile::exists(task->DstFileName())) {
        const int answer = Ask(this, Text(kIdsFileExists) + QLatin1Char('\n') + task->DstFileName(), kThreeWayFlags);
        if (answer == IDYES)
            return true;
        if (answer != IDNO)
            return false;
        QString extension;
        QString filter = QStringLiteral("All Files (*.*)|*.*||");
        if (type == 0) {
            extension = QStringLiteral("*.flv");
            filter = QStringLiteral("FLV Video (*.flv)|*.flv|All Files (*.*)|*.*||");
        } else if (type == 1) {
            extension = QStringLiteral("*.wmv");
            filter = QStringLiteral("Windows Media Video (*.wmv)|*.wmv|All Files (*.*)|*.*||");
        }
        CLargeFileDialog dialog(false, extension, task->DstFileName(), kOfnSaveFlags, filter, nullptr);
        if (dialog.DoModal() == IDOK) {
            task->SetDstFileName(dialog.GetPathName());
            return true;
        }
    }
    return true;
}

// --- preview -----------------------------------------------------------------

CWebTask* CDownloader::GetPreviewTask()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_previewTask)
        m_previewTask->AddRef();
    return m_previewTask;
}

double CDownloader::VideoDuration(CWebTask* task) const
{
    CMediaItem* item = task ? task->MediaItem() : nullptr;
    if (!item || item->VideoTracks().empty())
        return 0.0;
    const size_t index = static_cast<size_t>(std::max(0, item->SelectedVideoStream()));
    const auto& tracks = item->VideoTracks();
    return tracks[std::min(index, tracks.size() - 1)]->m_duration;
}

void CDownloader::SetPlayImage(bool pause)
{
    if (m_playButton)
        SetButtonIcon(m_playButton, 0, 0, pause ? QStringLiteral("pause.png") : QStringLiteral("play.png"), true);
}

void CDownloader::SetPreviewTime(double ms, const CWebTask* task)
{
    if (m_timeText)
        m_timeText->setText(FormatDuration(static_cast<qint64>(ms), false, false) + QLatin1Char('/') +
                            FormatDuration(static_cast<qint64>(task->Duration()) * 1000, false, false));
}

void CDownloader::OpenPreview(CWebTask* task)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (task == m_previewTask)
        return;
    IMediaPlayer* player = m_player.player.get();
    SetPlayImage(false);
    m_bufferingPause = false;
    if (player) {
        player->Stop();
        player->Run(-1);
    }
    if (m_previewTask) {
        if (player)
            player->Stop();
        if (m_previewTask->MediaItem())
            m_previewTask->MediaItem()->Close();
        if (player) {
            player->SetSource(nullptr);
            player->SetVideoFormat(nullptr);
        }
        m_openedSize = 1;
        m_previewTask->Release();
    }
    m_previewTask = task;
    if (task)
        task->AddRef();
    CMediaItem* item = task ? task->MediaItem() : nullptr;
    if (item && item->Open(false, task->DstFileName()) == 0) {
        m_openedSize = std::max<qint64>(1, task->DownloadedSize());
        if (player)
            player->SetSource(Query<IMediaReader>(item->MediaFile()));
        if (m_seekBar) {
            m_seekBar->SetRange(0, ToSlider(task->FileSize()));
            m_seekBar->SetSelection(0, ToSlider(m_openedSize));
            m_seekBar->SetRestrictToSelection(true);
        }
        if (m_timeText)
            m_timeText->setText(QStringLiteral("00:00/") +
                                FormatDuration(static_cast<qint64>(task->Duration()) * 1000, false, false));
        if (player)
            player->Run(-1);
        return;
    }
    if (m_seekBar) {
        m_seekBar->SetRange(0, 100);
        m_seekBar->SetSelection(0, 0);
        m_seekBar->SetRestrictToSelection(false);
    }
    if (m_timeText)
        m_timeText->setText(QStringLiteral("00:00/00:00"));
}

void CDownloader::Pause()
{
    IMediaPlayer* player = m_player.player.get();
    if (!player || player->GetState() != kPlayerPlaying)
        return;
    SetPlayImage(false);
    m_bufferingPause = false;
    player->Pause();
}

void CDownloader::StopPreview()
{
    SetPlayImage(false);
    m_bufferingPause = false;
    if (IMediaPlayer* player = m_player.player.get()) {
        player->Stop();
        player->Run(-1);
    }
}

void CDownloader::Play()
{
    IMediaPlayer* player = m_player.player.get();
    if (!player)
        return;
    if (player->GetState() == kPlayerPlaying) {
        Pause();
        return;
    }
    double position = 0.0;
    if (CWebTask* task = GetPreviewTask()) {
        position = player->GetPosition();
        player->Pause();
        if (CMediaItem* item = task->MediaItem()) {
            item->Close();
            if (item->Open(false, task->DstFileName()) == 0) {
                player->SetSource(Query<IMediaReader>(item->MediaFile()));
                if (task->StreamType() == 2 && item->MediaFile()) {
                    QVariant total;
                    if (item->MediaFile()->GetProperty(QStringLiteral("TotalDuration"), total) >= 0 &&
                        total.isValid()) {
                        const int seconds = static_cast<int>(total.toDouble() * 0.001);
                        if (seconds != task->Duration()) {
                            if (!item->VideoTracks().empty()) {
                                const auto& track = item->VideoTracks().front();
                                task->SetWidth(track->m_width);
                                task->SetHeight(track->m_height);
                            }
                            task->SetDuration(seconds);
                            SaveQueue();
                        }
                    }
                }
            }
        }
        m_openedSize = std::max<qint64>(1, task->DownloadedSize());
        task->Release();
    }
    SetPlayImage(true);
    m_bufferingPause = false;
    player->Run(-1);
    player->Seek(position);
    player->Run(0);
}

void CDownloader::OnSliderChanged(QWidget* slider)
{
    if (slider != m_seekBar)
        return;
    IMediaPlayer* player = m_player.player.get();
    CWebTask* task = GetPreviewTask();
    if (!task)
        return;
    const int state = player ? player->GetState() : kPlayerStopped;
    if (state != kPlayerStopped) {
        const qint64 b = m_seekBar->GetPos();
        if (b > m_openedSize) {
            m_bufferingPause = false;
            player->Pause();
            RefreshItem(task);
            m_openedSize = std::max<qint64>(1, task->DownloadedSize());
            if (state == kPlayerPlaying)
                player->Run(0);
        }
        player->Seek(static_cast<double>(b) * VideoDuration(task) / static_cast<double>(m_openedSize));
        m_dragging = false;
    }
    task->Release();
}

void CDownloader::OnSliderTracking(QWidget* slider)
{
    if (slider == m_seekBar) {
        IMediaPlayer* player = m_player.player.get();
        CWebTask* task = GetPreviewTask();
        if (!task)
            return;
        if (player && player->GetState() != kPlayerStopped) {
            m_dragging = true;
            SetPreviewTime(static_cast<double>(m_seekBar->GetPos()) * VideoDuration(task) /
                               static_cast<double>(m_openedSize),
                           task);
        }
        task->Release();
        return;
    }
    if (slider == m_volume && m_audioOutput) {
        if (CAppSettings* settings = AppSettings()) {
            settings->Mute = 0;
            settings->Volume = m_volume->GetPos();
        }
        ApplyVolume();
    }
}

void CDownloader::ApplyVolume()
{
    CAppSettings* settings = AppSettings();
    if (!m_audioOutput || !settings)
        return;
    m_audioOutput->SetVolume(settings->Mute ? kVolumeSilent : VolumeLevel(settings->Volume));
}

void CDownloader::RefreshSeekBar()
{
    CWebTask* task = GetPreviewTask();
    if (!task)
        return;
    if (task->State() == WebTaskState::Downloading && m_seekBar) {
        m_seekBar->SetRange(0, ToSlider(task->FileSize()));
        m_seekBar->SetSelection(0, ToSlider(task->DownloadedSize()));
        m_seekBar->SetRestrictToSelection(true);
    }
    task->Release();
}

void CDownloader::PreviewTick()
{
    IMediaPlayer* player = m_player.player.get();
    CWebTask* task = GetPreviewTask();
    if (!task)
        return;
    const int state = player ? player->GetState() : kPlayerStopped;
    if (state == kPlayerStopped || !m_seekBar) {
        task->Release();
        return;
    }
    CMediaItem* item = task->MediaItem();
    const double position = player->GetPosition();
    const double duration = VideoDuration(task);
    if (!m_dragging) {
        m_seekBar->SetPos(duration > 0 ? static_cast<int>(static_cast<double>(m_openedSize) / duration * position) : 0);
        SetPreviewTime(position, task);
    }
    auto refresh = [&] {
        if (item && !item->Refresh()) {
            m_bufferingPause = true;
            player->Pause();
            item->Reopen();
        }
        m_openedSize = std::max<qint64>(1, task->DownloadedSize());
    };
    if (task->State() == WebTaskState::Downloading) {
        const double p2 = player->GetPosition();
        if (p2 + 2000 > duration && !m_bufferingPause) {
            if (state != kPlayerPaused) {
                refresh();
                const double d2 = item && !item->VideoTracks().empty() ? VideoDuration(task) : duration;
                if (p2 + 2500 < d2) {
                    if (m_bufferingPause)
                        player->Run(0);
                    m_bufferingPause = false;
                } else {
                    if (!m_bufferingPause)
                        player->Pause();
                    m_bufferingPause = true;
                }
            }
        } else if (state == kPlayerPaused && m_bufferingPause) {
            int start = 0;
            int end = 0;
            m_seekBar->GetSelection(start, end);
            const qint64 thumb = m_seekBar->GetPos();
            qint64 video = 0;
            qint64 audio = 0;
            if (item) {
                for (const auto& track : item->VideoTracks())
                    video += track->m_bitrate;
                for (const auto& track : item->AudioTracks())
                    audio += track->m_bitrate;
            }
            if (video == 0)
                video = 400000;
            if (audio == 0)
                audio = 128000;
            if (static_cast<qint64>(end) - thumb > (video + audio) * 6 / 8) {
                m_bufferingPause = false;
                player->Pause();
                if (item && !item->Refresh())
                    item->Reopen();
                m_openedSize = std::max<qint64>(1, task->DownloadedSize());
                player->Run(0);
            }
        }
    } else if (!(state == kPlayerPaused && !m_bufferingPause)) {
        int start = 0;
        int end = 0;
        m_seekBar->GetSelection(start, end);
        if (m_openedSize != end || m_bufferingPause) {
            refresh();
            m_seekBar->SetSelection(start, ToSlider(m_openedSize));
            if (m_bufferingPause) {
                m_bufferingPause = false;
                player->Run(0);
            }
        }
    }
    task->Release();
}

// --- visibility --------------------------------------------------------------

void CDownloader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_mainWnd)
        m_mainWnd->ClearPanes();
    if (CAppSettings* settings = AppSettings()) {
        if (m_volume)
            m_volume->SetPos(settings->Mute ? 0 : settings->Volume);
        ApplyVolume();
    }
    if (m_list)
        m_list->setFocus();
}

void CDownloader::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_mainWnd)
        m_mainWnd->ClearPanes();
    StopPreview();
}
