#include "player/PlayList.h"

#include "controls/FileDragSource.h"
#include "controls/ListViewSel.h"
#include "framework/Formatting.h"
#include "framework/LargeFileDialog.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "player/MediaPlayerDlg.h"
#include "player/PlayListItem.h"
#include "player/PlayerControl.h"
#include "player/PlayerEngine.h"
#include "player/PlayerWindowLogic.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned kIdsPlay = 40725;
constexpr unsigned kIdsPause = 40726;
constexpr unsigned kIdsStop = 40727;
constexpr unsigned kIdsNext = 40728;
constexpr unsigned kIdsPrevious = 40729;
constexpr unsigned kIdsAddFiles = 40730;
constexpr unsigned kIdsFromHdd = 40731;
constexpr unsigned kIdsOpenFiles = 40732;
constexpr unsigned kIdsRemoveItems = 40733;
constexpr unsigned kIdsRemoveAll = 40734;
constexpr unsigned kIdsLoadPlaylist = 40735;
constexpr unsigned kIdsSavePlaylist = 40736;
constexpr unsigned kIdsFileInformation = 40737;
constexpr unsigned kIdsNoDrives = 40738;
constexpr unsigned kIdsM3uFilter = 40739;
constexpr unsigned kIdsPlaylistErrorTitle = 40714;
constexpr unsigned kIdsPlaylistNotSaved = 40742;

constexpr int kCmdDrivesNotFound = 32920;
const QColor kGrey(0x80, 0x80, 0x80);
constexpr COLORREF kPlayingTextColor = 0xFFFFFF;


// The entry of a row, or nullptr. The row's object is its entry, whose
// text colours and font the list draws it in.
CPlayListItem* EntryOf(const QTreeWidgetItem* entry)
{
    return entry ? static_cast<CPlayListItem*>(
                       reinterpret_cast<CListViewSelItem*>(entry->data(0, CListViewSel::kRowObjectRole).value<quintptr>()))
                 : nullptr;
}

void SetEntry(QTreeWidgetItem* entry, CPlayListItem* item)
{
    entry->setData(0, CListViewSel::kRowObjectRole, CListViewSel::RowData(item));
}

// A row of the list. It keeps only its number, and reads its texts from its
// entry as it is drawn: details that come in for an entry of a long list
// change nothing stored in the list, which would otherwise seek the row among
// all the others at every change.
class CPlayListRow final : public QTreeWidgetItem {
public:
    QVariant data(int column, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::ToolTipRole)
            return QTreeWidgetItem::data(column, role);
        const CPlayListItem* item = EntryOf(this);
        if (!item || column < 0 || column > 1)
            return QVariant();
        const bool failed = item->OpenFailed();
        if (role == Qt::ForegroundRole) {
            // An entry that cannot be opened is greyed, unless its own colours
            // (the playing row's white) say otherwise.
            static const QBrush s_grey(kGrey);
            return failed ? QVariant(s_grey) : QVariant();
        }
        if (role == Qt::ToolTipRole) {
            // Why it is greyed; once unopenable an entry stays so.
            return failed ? QVariant(CProductApp::GetString(kIdsErrorFile) + QLatin1Char('\n') + item->Path())
                          : QVariant();
        }
        if (column == 1) {
            // An entry not read (yet, or ever) has no duration to show unless the list gave one.
            if ((failed || !item->IsOpened()) && item->GetDuration() < 0)
                return QString();
            return FormatDuration(qint64(item->GetDuration()), false, false);
        }
        QString text = item->Title();
        if (item->IsOpened() && !item->Author().isEmpty())
            text = item->Author() + QStringLiteral(" - ") + text;
        if (m_number > 0)
            text = QString::number(m_number) + QStringLiteral(". ") + text;
        return text;
    }

    int m_number = 0; // shown before the title when above 0
};

QAction* AddCommand(QMenu* menu, unsigned textId, int command)
{
    QAction* action = menu->addAction(CProductApp::GetString(textId));
    action->setData(command);
    return action;
}

} // namespace

CPlayList::CPlayList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({CProductApp::GetString(40740), CProductApp::GetString(40741)});
    header()->hide();
    header()->setStretchLastSection(false);
    setColumnWidth(0, 140);
    setColumnWidth(1, 50);
    setRootIsDecorated(false);
    // Every row has the one font: a long list is laid out without measuring each.
    setUniformRowHeights(true);
    setIndentation(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Each row is drawn in its entry's colours and font: the playing one white.
    setItemDelegate(new CListViewSelDelegate(this));
    // Drops come through the drop target: files from other programs, and our
    // own rows while they are dragged.
    m_dropTarget.Register(viewport(), this);
    setStyleSheet(QStringLiteral("QTreeWidget { background: black; color: #00ff00; border: 0; }"));
    QFont rowFont = font();
    rowFont.setPixelSize(11);
    setFont(rowFont);
    auto* selectAllAction = new QAction(this);
    selectAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    selectAllAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(selectAllAction, &QAction::triggered, this, &CPlayList::OnSelectAll);
    addAction(selectAllAction);
}

CPlayList::~CPlayList()
{
    m_dropTarget.Revoke();
    ReleaseMenuTarget();
}

void CPlayList::SetOwners(CMediaPlayerDlg* window, CPlayerEngine* engine)
{
    m_window = window;
    m_engine = engine;
}

QString CPlayList::RowFontFace() const
{
    return font().family();
}

CPlayListItem* CPlayList::RowItem(int row) const
{
    return EntryOf(topLevelItem(row));
}

int CPlayList::RowOf(const CPlayListItem* item) const
{
    const int count = topLevelItemCount();
    if (!item || count == 0)
        return -1;
    const int hint = std::clamp(m_rowHint, 0, count - 1);
    for (int distance = 0; hint + distance < count || hint - distance > 0; ++distance) {
        for (const int row : {hint + distance, hint - distance - 1}) {
            if (row >= 0 && row < count && RowItem(row) == item) {
                m_rowHint = row + 1;
                return row;
            }
        }
    }
    return -1;
}

int CPlayList::RowAt(QPoint point) const
{
    QTreeWidgetItem* entry = itemAt(point);
    return entry ? indexOfTopLevelItem(entry) : -1;
}

int CPlayList::FirstSelectedRow() const
{
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->isSelected())
            return row;
    }
    return -1;
}

QTreeWidgetItem* CPlayList::MakeRow(CPlayListItem* item, int row)
{
    auto* entry = new CPlayListRow;
    SetEntry(entry, item);
    entry->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    FillRow(entry, row);
    return entry;
}

void CPlayList::InsertRow(int position, CPlayListItem* item)
{
    InsertRows(position, {item});
}

void CPlayList::InsertRows(int position, const std::vector<CPlayListItem*>& items)
{
    if (position < 0 || position > topLevelItemCount())
        position = topLevelItemCount();
    // Filled before they join the list, and joined at once: a long list is
    // neither laid out nor numbered again for every row.
    QList<QTreeWidgetItem*> entries;
    entries.reserve(static_cast<qsizetype>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        entries.append(MakeRow(items[i], position + static_cast<int>(i)));
    insertTopLevelItems(position, entries);
    UpdateRowsFrom(position + static_cast<int>(items.size()));
}

void CPlayList::DeleteAllRows()
{
    clear();
}

void CPlayList::UpdateRow(int row)
{
    QTreeWidgetItem* entry = topLevelItem(row);
    if (!entry || !RowItem(row))
        return;
    FillRow(entry, row);
}

void CPlayList::FillRow(QTreeWidgetItem* entry, int row)
{
    auto* shown = static_cast<CPlayListRow*>(entry);
    shown->m_number = AppSetting(&CAppSettings::ShowNumbersInPlayList, 1) ? row + 1 : 0;
    // The details of a long list come in far below the rows in sight, and a
    // row out of sight is drawn when it comes into it.
    if (RowInSight(row))
        viewport()->update();
}

bool CPlayList::RowInSight(int row) const
{
    const QModelIndex top = indexAt(QPoint(0, 0));
    if (!top.isValid())
        return true;
    const int height = std::max(rowHeight(top), 1);
    return row >= top.row() && row <= top.row() + viewport()->height() / height + 1;
}

void CPlayList::UpdateItemRow(const CPlayListItem* item)
{
    const int row = RowOf(item);
    if (row >= 0)
        UpdateRow(row);
}

void CPlayList::UpdateRowsFrom(int row)
{
    for (int i = std::max(row, 0); i < topLevelItemCount(); ++i)
        UpdateRow(i);
}

void CPlayList::SetPlayingItem(CPlayListItem* item)
{
    // The engine has given the row that played before its list colour again.
    if (item) {
        item->SetTextColors(kPlayingTextColor, kPlayingTextColor);
        if (QTreeWidgetItem* entry = topLevelItem(RowOf(item)))
            scrollToItem(entry);
    }
    viewport()->update();
}

void CPlayList::RepaintRows()
{
    viewport()->update();
}

void CPlayList::OnUpdateLayout()
{
    if (isVisible())
        setColumnWidth(0, std::max(width() - 72, 20));
}

void CPlayList::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    OnUpdateLayout();
}

void CPlayList::OnDoubleClick()
{
    const int row = FirstSelectedRow();
    CPlayListItem* item = RowItem(row);
    if (!item || !m_engine)
        return;
    const int index = m_engine->IndexOf(item);
    m_engine->OpenItem(-1);
    if (m_engine->OpenItem(index))
        m_engine->PlayPause(true);
    else
        m_engine->Next();
}

void CPlayList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    OnDoubleClick();
}

void CPlayList::mousePressEvent(QMouseEvent* event)
{
    m_pressRow = RowAt(event->position().toPoint());
    QTreeWidget::mousePressEvent(event);
}

void CPlayList::OnPlay()
{
    if (!m_menuTarget || !m_engine)
        return;
    IMediaPlayer* player = m_engine->Player().get();
    if (m_menuTarget == m_engine->CurrentItem() && player && player->GetState() == kPlayerPlaying) {
        m_engine->PlayPause(true);
        return;
    }
    const int index = m_engine->IndexOf(m_menuTarget.Get());
    m_engine->OpenItem(-1);
    if (m_engine->OpenItem(index))
        m_engine->PlayPause(true);
    else
        m_engine->Next();
}

void CPlayList::OnRemoveItems()
{
    if (!m_engine)
        return;
    // One look at the selection, one change of the rows and one pass over the
    // engine's lists: row by row, a long list would take minutes.
    std::vector<bool> removed(static_cast<std::size_t>(topLevelItemCount()), false);
    int first = -1;
    // The selection's ranges, not its rows: asking row by row costs as much
    // again for every piece of a scattered selection.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            removed[static_cast<std::size_t>(row)] = true;
        first = first < 0 ? range.top() : std::min(first, range.top());
    }
    if (first < 0)
        return;
    const int scrolled = verticalScrollBar()->value();
    clearSelection();
    // Every row leaves at once and the kept ones come back in one insertion:
    // the view takes single rows at a cost that grows with the list.
    const QList<QTreeWidgetItem*> all = invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> kept;
    kept.reserve(all.size());
    std::vector<CPlayListItem*> items;
    for (int row = 0; row < all.size(); ++row) {
        QTreeWidgetItem* entry = all[row];
        if (!removed[static_cast<std::size_t>(row)]) {
            kept.append(entry);
            continue;
        }
        items.push_back(EntryOf(entry));
        delete entry;
    }
    insertTopLevelItems(0, kept);
    m_engine->RemoveItems(items);
    UpdateRowsFrom(first);
    // Where the first removed row stood, as the keyboard left it, nothing selected.
    if (QTreeWidgetItem* next = topLevelItem(std::min(first, topLevelItemCount() - 1)))
        selectionModel()->setCurrentIndex(indexFromItem(next), QItemSelectionModel::NoUpdate);
    verticalScrollBar()->setValue(scrolled);
}

void CPlayList::OnFileInformation()
{
    if (CPlayListItem* item = RowItem(FirstSelectedRow())) {
        CPlayerControl::ShowItemInformation(item);
        return;
    }
    if (m_window)
        m_window->ControlBar()->ShowCurrentItemInformation();
}

void CPlayList::OnSavePlaylist()
{
    if (!m_engine)
        return;
    CLargeFileDialog dialog(false, QStringLiteral("*.m3u"), QString(), kOfnSaveFlags,
                            CProductApp::GetString(kIdsM3uFilter));
    if (dialog.DoModal() != IDOK)
        return;
    for (const QString& path : dialog.GetPathNames()) {
        // Said, so that a list the user thinks kept is not lost in silence.
        if (!m_engine->SavePlaylist(path))
            ShowMessageBox(QString(), CProductApp::GetString(kIdsPlaylistNotSaved) + QLatin1Char('\n') + path,
                           CProductApp::GetString(kIdsPlaylistErrorTitle), kMbOk | kMbIconError, this);
    }
}

void CPlayList::ReleaseMenuTarget()
{
    m_menuTarget.Reset();
}

std::unique_ptr<QMenu> CPlayList::BuildContextMenu(int row)
{
    ReleaseMenuTarget();
    if (m_engine) {
        m_menuTarget = CRefPtr<CPlayListItem>(RowItem(row));
        if (!m_menuTarget)
            m_menuTarget = m_engine->GetCurrentItem();
    }
    auto menu = std::make_unique<QMenu>(this);
    CPlayerControl* bar = m_window ? m_window->ControlBar() : nullptr;
    IMediaPlayer* player = m_engine ? m_engine->Player().get() : nullptr;
    const bool pausing = m_menuTarget && m_engine && m_menuTarget == m_engine->CurrentItem() && player &&
                         player->GetState() == kPlayerPlaying;
    connect(AddCommand(menu.get(), pausing ? kIdsPause : kIdsPlay, 32890), &QAction::triggered, this, &CPlayList::OnPlay);
    if (bar) {
        connect(AddCommand(menu.get(), kIdsStop, 32891), &QAction::triggered, bar, &CPlayerControl::OnStop);
        connect(AddCommand(menu.get(), kIdsNext, 32892), &QAction::triggered, bar, &CPlayerControl::OnNext);
        connect(AddCommand(menu.get(), kIdsPrevious, 32893), &QAction::triggered, bar, &CPlayerControl::OnPrevious);
        menu->addSeparator();
        connect(AddCommand(menu.get(), kIdsAddFiles, 32894), &QAction::triggered, bar, &CPlayerControl::OnAddFiles);
        const std::vector<CDriveWatcher::Drive> drives = bar->DriveWatcher().Snapshot();
        for (int i = 0; i < int(drives.size()) && i <= kCmdLastDrive - kCmdFirstDrive; ++i) {
            QAction* action = menu->addAction(drives[std::size_t(i)].label);
            action->setData(kCmdFirstDrive + i);
            action->setEnabled(drives[std::size_t(i)].dvd);
            connect(action, &QAction::triggered, bar, [bar, i] { bar->OnDriveCommand(kCmdFirstDrive + i); });
        }
        if (drives.empty())
            AddCommand(menu.get(), kIdsNoDrives, kCmdDrivesNotFound);
        connect(AddCommand(menu.get(), kIdsFromHdd, 32922), &QAction::triggered, bar, &CPlayerControl::OnOpenDvdFolder);
        connect(AddCommand(menu.get(), kIdsOpenFiles, 32897), &QAction::triggered, bar, &CPlayerControl::OnOpenFiles);
        menu->addSeparator();
    }
    connect(AddCommand(menu.get(), kIdsRemoveItems, 32895), &QAction::triggered, this, &CPlayList::OnRemoveItems);
    if (m_engine)
        connect(AddCommand(menu.get(), kIdsRemoveAll, 32900), &QAction::triggered, this, [this] { m_engine->Clear(false); });
    menu->addSeparator();
    if (bar)
        connect(AddCommand(menu.get(), kIdsLoadPlaylist, 32901), &QAction::triggered, bar, &CPlayerControl::OnLoadPlaylist);
    connect(AddCommand(menu.get(), kIdsSavePlaylist, 32902), &QAction::triggered, this, &CPlayList::OnSavePlaylist);
    menu->addSeparator();
    connect(AddCommand(menu.get(), kIdsFileInformation, 32898), &QAction::triggered, this, &CPlayList::OnFileInformation);
    return menu;
}

void CPlayList::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* entry = itemAt(event->pos());
    std::unique_ptr<QMenu> menu = BuildContextMenu(entry ? indexOfTopLevelItem(entry) : -1);
    // The chosen command runs inside exec, while the target is still held.
    menu->exec(event->globalPos());
    ReleaseMenuTarget();
}

void CPlayList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        OnRemoveItems();
        return;
    }
    if (event->key() == Qt::Key_Insert && m_window) {
        m_window->ControlBar()->OnAddFiles();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CPlayList::DropPaths(const QStringList& paths, int row)
{
    if (!m_window)
        return;
    CPlayerControl* bar = m_window->ControlBar();
    const int first = row;
    int position = row;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        if (info.isDir())
            bar->OpenPathOrDvdFolder(path, position);
        else
            bar->OpenPath(path, false, position);
    }
    if (first != -1) {
        UpdateRowsFrom(first);
        if (m_engine)
            m_engine->IndexOf(m_engine->CurrentItem());
    }
}

void CPlayList::BeginRowDrag()
{
    m_dragged.clear();
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->isSelected())
            m_dragged.push_back(RowItem(row));
    }
    m_blockStart = FirstSelectedRow();
    // The drag begins only once the mouse has gone some way from the press,
    // often onto the next row already: the rows move from the pressed row on.
    const bool fromSelected = m_pressRow >= 0 && m_pressRow < topLevelItemCount() &&
                              topLevelItem(m_pressRow)->isSelected();
    m_dragFrom = fromSelected ? m_pressRow : -1;
    m_lastHoverRow = m_dragFrom;
}

void CPlayList::DragRowsOver(int row)
{
    if (!m_engine || m_dragged.empty() || row < 0)
        return;
    if (m_lastHoverRow < 0) {
        m_lastHoverRow = row;
        return;
    }
    if (row == m_lastHoverRow)
        return;
    const int n = topLevelItemCount();
    const int k = int(m_dragged.size());
    const int start = DraggedBlockStart(m_blockStart, m_lastHoverRow, row, n, k);
    // The list's references travel with the moved rows.
    std::vector<CRefPtr<CPlayListItem>> taken;
    taken.reserve(m_dragged.size());
    for (CPlayListItem* item : m_dragged)
        taken.push_back(m_engine->RemoveFromLists(item));
    for (int j = 0; j < k; ++j) {
        m_engine->InsertIntoList(start + j, std::move(taken[std::size_t(j)]));
        m_engine->InsertIntoPlayOrder(start + j, m_dragged[std::size_t(j)]);
    }
    const std::vector<CRefPtr<CPlayListItem>>& items = m_engine->Items();
    for (int j = 0; j < n && j < int(items.size()); ++j) {
        SetEntry(topLevelItem(j), items[std::size_t(j)].Get());
        topLevelItem(j)->setSelected(false);
        UpdateRow(j);
    }
    for (CPlayListItem* item : m_dragged) {
        if (QTreeWidgetItem* entry = topLevelItem(RowOf(item)))
            entry->setSelected(true);
    }
    m_engine->IndexOf(m_engine->CurrentItem());
    m_blockStart = start;
    m_lastHoverRow = row;
}

void CPlayList::EndRowDrag()
{
    m_dragged.clear();
    m_blockStart = -1;
    m_lastHoverRow = -1;
    m_dragFrom = -1;
}

void CPlayList::startDrag(Qt::DropActions)
{
    BeginRowDrag();
    if (m_dragged.empty())
        return;
    // The rows' files go with the drag: another program dropped on gets them,
    // and this list moves the rows as the mouse goes.
    CFileDragSource source;
    for (const CPlayListItem* item : m_dragged)
        source.m_files << item->Path();
    Qt::DropAction effect = Qt::IgnoreAction;
    if (source.SetFileData())
        source.DoDragDrop(viewport(), Qt::CopyAction, &effect);
    EndRowDrag();
}

void CPlayList::OnDragEnter(CDropInfo* info, unsigned, Qt::DropAction* effect)
{
    *effect = Qt::IgnoreAction;
    if (!IsRowDrag())
        return;
    m_blockStart = -1;
    m_lastHoverRow = -1;
    const int row = RowAt(info->m_point);
    if (row < 0)
        return;
    *effect = Qt::CopyAction;
    m_lastHoverRow = m_dragFrom >= 0 ? m_dragFrom : row;
    m_dragFrom = -1;
    m_blockStart = FirstSelectedRow();
}

void CPlayList::OnDragOver(CDropInfo* info, unsigned, Qt::DropAction* effect)
{
    const int row = RowAt(info->m_point);
    if (!IsRowDrag()) {
        // Where the files would go.
        *effect = Qt::CopyAction;
        clearSelection();
        if (row >= 0)
            topLevelItem(row)->setSelected(true);
        return;
    }
    *effect = Qt::IgnoreAction;
    if (row < 0)
        return;
    *effect = Qt::CopyAction;
    DragRowsOver(row);
}

void CPlayList::OnDragLeave(CDropInfo*) {}

void CPlayList::OnDrop(CDropInfo* info, unsigned, Qt::DropAction* effect)
{
    *effect = Qt::CopyAction;
    // Our own rows have moved while they were dragged.
    if (IsRowDrag())
        return;
    DropPaths(info->m_paths, RowAt(info->m_point));
}
