/*
 * A page widget that joins the download queue model, its list view and a media player that
 * previews the selected download. Player callbacks and selection changes are posted back to the
 * page as custom events and handled in event(), so their work runs later from the page's own event
 * queue. Queue signals keep the preview in step as tasks start, change files or progress. The page
 * must be built with Create, and Close tears down the preview and queue before releasing the
 * player; the destructor repeats the teardown in a similar order for whatever is left.
 */
#include "web/Downloader.h"

#include "web/DownloadHost.h"
#include "web/DownloadPreview.h"
#include "web/WebInfoBrowser.h"
#include "web/WebTask.h"

#include "conversion/MediaItem.h"
#include "controls/ButtonIcon.h"
#include "controls/ListViewSel.h"
#include "controls/SliderEx2.h"
#include "controls/Volume.h"
#include "framework/EventTypes.h"
#include "framework/ProductApp.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>

#include <algorithm>

namespace {

// Posted by the page to itself: the player's position moved, or the list's
// selection changed.
const QEvent::Type WM_DOWNLOADER_TICK = EventType(AppEvent::DownloaderTick);
const QEvent::Type WM_DOWNLOADER_SELCHANGED = EventType(AppEvent::DownloaderSelectionChanged);

} // namespace

CDownloader::CDownloader(QWidget* parent)
    : QWidget(parent), m_closing(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("CDownloader"));
    m_player.player = CreateMediaPlayer();
    if (m_player.player) {
        AdvisePlayerEvents(m_player, this);
        // The tick callback only posts an event; the preview's work happens in event(), and
        // nothing is posted once the page is closed.
        AddPlayerEventCallback(m_player, kDispIdPlayerTick, [](void* owner, int, const CPlayerEventParams&) {
            auto* page = static_cast<CDownloader*>(owner);
            if (!page->m_closed)
                QCoreApplication::postEvent(page, new QEvent(WM_DOWNLOADER_TICK));
            return S_OK;
        });
        AddPlayerEventCallback(m_player, kDispIdPlayerEndOfMedia, [](void* owner, int, const CPlayerEventParams&) {
            auto* page = static_cast<CDownloader*>(owner);
            // The preview learns of the end first, so ShowsPause below reflects whether it is now
            // waiting for more data rather than finished.
            if (page->m_preview)
                page->m_preview->OnEndOfMedia();
            // A file that ran out of data while it downloads only waits.
            if (page->m_playButton && !(page->m_preview && page->m_preview->ShowsPause()))
                SetButtonIcon(page->m_playButton, 0, 0, QStringLiteral("play.png"), true);
            return S_OK;
        });
        m_audioOutput = m_player.player->GetAudioOutput();
    }
    // The preview is made even when no player could be created, in which case it is given a null
    // player.
    m_preview = std::make_unique<CDownloadPreview>(m_player.player.get());
}

CDownloader::~CDownloader()
{
    // Both flags are set before anything is released, so a tick still in the queue and any holder
    // of the shared closing flag see the page as gone.
    m_closed = true;
    m_closing->store(true);
    m_preview.reset();
    m_queue.reset();
    m_audioOutput.reset();
    UnadvisePlayerEvents(m_player);
}

void CDownloader::Create(IDownloadHost* host)
{
    // The queue must exist before AnswerQueueQuestions and FollowQueue hook into it, and it is
    // loaded only after the connections and controls are in place and the page is hidden.
    m_host = host;
    if (host && host->HostWindow())
        setParent(host->HostWindow());
    m_queue = std::make_unique<CDownloadQueue>(host ? host->HostProfileManager() : nullptr);
    AnswerQueueQuestions();
    FollowQueue();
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

void CDownloader::FollowQueue()
{
    // A change in a preview's known length is saved with the queue at once.
    m_preview->SetLengthChanged([this] { SaveQueue(); });
    connect(m_queue.get(), &CDownloadQueue::TaskStarting, this, [this](CWebTask* task) {
        // Only a type-0 stream keeps its preview while it downloads.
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
            // Opening null first drops what the preview holds, so the task is opened afresh at its
            // new destination.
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
    // Removal is handled before the rows go, while TaskAt still finds their tasks; a reset is
    // treated as removal of every row.
    connect(m_queue.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { OnListDeleteItem(first, last); });
    connect(m_queue.get(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { OnListDeleteItem(0, m_queue->RowCount() - 1); });
}

void CDownloader::Close()
{
    // A second Close, or one before Create, does nothing.
    if (!m_queue || m_closed)
        return;
    // A sign-in a worker waits for ends with the page.
    m_closing->store(true);
    // The information pane and preview let go of their tasks before the queue closes, and the
    // preview forgets the player before the player is released.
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
    // Each row is selected across all its columns, so selectedRows reports it.
    for (int row : rows)
        selection.select(m_queue->index(row, 0), m_queue->index(row, kDownloadColumnCount - 1));
    m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The first listed row becomes current without changing the selection just made.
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
    // Sorted so that the first entry is the topmost row; GetSelectedTask relies on this.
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
    // The previewed task is read once, before any row in the range is looked at.
    const CRefPtr<CWebTask> shown = GetPreviewTask();
    for (int row = first; row <= last; ++row) {
        CWebTask* task = TaskAt(row);
        if (m_info && task && m_info->Task() == task)
            m_info->SetTask(nullptr);
        if (task && task == shown)
            OpenPreview(nullptr);
    }
}

// --- the list's input and the page's events ---------------------------------

void CDownloader::OnListRightClick(const QPoint& pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    ContextMenu(index.isValid() ? index.row() : -1)->popup(m_list->viewport()->mapToGlobal(pos));
}

bool CDownloader::eventFilter(QObject* watched, QEvent* event)
{
    // A key the page handles, and a tip it shows, are consumed and do not reach the list or
    // button.
    if (watched == m_list && event->type() == QEvent::KeyPress && OnListKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    if (event->type() == QEvent::ToolTip && m_queueButtons.contains(watched) &&
        ShowButtonTip(static_cast<QHelpEvent*>(event)->globalPos(), static_cast<QWidget*>(watched)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool CDownloader::OnListKeyDown(int key)
{
    // With an empty list, Delete and Space are left to the list itself.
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
    // Posted so the selection is read once the view has finished changing it.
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
        // A tick arriving after close is still consumed, only not acted on.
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

// --- preview -----------------------------------------------------------------

CRefPtr<CWebTask> CDownloader::GetPreviewTask() const { return m_preview ? m_preview->Task() : nullptr; }

void CDownloader::ShowPreview()
{
    if (!m_seekBar)
        return;
    const CDownloadPreview::Bar& bar = m_preview->SeekBar();
    // The bar's range, selectable end, restriction and position all come from the preview's Bar;
    // the play button shows pause whenever the preview says so.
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
    // The slider's position is turned into a byte offset before seeking.
    m_preview->SeekTo(m_preview->BytesAt(m_seekBar->GetPos()));
    ShowPreview();
}

void CDownloader::OnSliderTracking(QWidget* slider)
{
    if (slider == m_seekBar) {
        // While dragging, only the preview's drag point and the time text change; the seek happens
        // when the slider is released through OnSliderChanged.
        m_preview->Drag(m_preview->BytesAt(m_seekBar->GetPos()));
        m_timeText->setText(m_preview->TimeText());
        return;
    }
    if (slider == m_volume && m_audioOutput) {
        if (CAppSettings* settings = AppSettings()) {
            // Moving the volume slider unmutes and stores the level in the shared settings before
            // applying it.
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
    // When muted, the slider shows zero and the output is silent, while the stored volume is kept.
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
    // A show that follows an earlier show without an own hide in between is ignored.
    if (m_shown)
        return;
    m_shown = true;
    OnShowWindow(true);
}

void CDownloader::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // isHidden is true only when the page itself was hidden, not when an ancestor was, so hides
    // caused by the main window are skipped.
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
    // On hiding, the host applies the volume to its converter preview and clears its panes, and
    // the page's preview stops.
    if (m_host) {
        m_host->ApplyVolumeToConverterPreview();
        m_host->ClearPanes();
    }
    StopPreview();
}
