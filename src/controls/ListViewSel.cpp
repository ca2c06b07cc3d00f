/*
 * Draws report-list rows in the colours and fonts their row objects ask for, and takes local files
 * dropped on the list. Each row's object pointer is stored as an integer in the first column's
 * kRowObjectRole, and the delegate reads it back for every cell it paints. Drags without local
 * files, or any drag while files are not accepted, go to QTreeView's own handling.
 */
#include "controls/ListViewSel.h"

#include "controls/ListViewSelItem.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

QColor FromColorRef(COLORREF color)
{
    // 0x00BBGGRR: red is the low byte, so 0x000000FF is pure red.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// Only local files count: an address dropped from a browser is neither
// fetched nor taken for a path.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

void CListViewSelDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const CListViewSelItem* row = CListViewSel::RowObject(index);
    if (!row)
        return;
    if (row->HasTextColors()) {
        // Selected means selected: a row that only has the focus keeps its normal colour.
        const bool selected = option->state.testFlag(QStyle::State_Selected);
        // Both Text and HighlightedText get the colour in every group, so the style's highlight
        // text colour never overrides the row's.
        const QColor color = FromColorRef(selected ? row->SelectedTextColor() : row->NormalTextColor());
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            option->palette.setColor(group, QPalette::Text, color);
            option->palette.setColor(group, QPalette::HighlightedText, color);
        }
    }
    if (row->HasFont() && row->RowFont()) {
        option->font = *row->RowFont();
        option->fontMetrics = QFontMetrics(option->font);
    }
    // Applied after the row font, so a busy row is bold in its own face.
    if (row->IsRowBusy()) {
        option->font.setBold(true);
        option->fontMetrics = QFontMetrics(option->font);
    }
}

CListViewSel::CListViewSel(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new CListViewSelDelegate(this));
}

CListViewSel::~CListViewSel() = default;

QVariant CListViewSel::RowData(const CListViewSelItem* row)
{
    // The pointer goes in as an integer; a null row stores 0.
    return QVariant::fromValue(reinterpret_cast<quintptr>(row));
}

CListViewSelItem* CListViewSel::RowObject(const QModelIndex& index)
{
    if (!index.isValid())
        return nullptr;
    // Only the first column holds the object, so any cell of the row finds it; a row without data
    // reads 0, which is nullptr.
    const QModelIndex first = index.sibling(index.row(), 0);
    return reinterpret_cast<CListViewSelItem*>(first.data(kRowObjectRole).value<quintptr>());
}

void CListViewSel::SetAcceptFiles(bool accept)
{
    m_acceptFiles = accept;
    // Turning it off only clears the flag; the overrides below then pass every drag to QTreeView.
    if (accept) {
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
    }
}

void CListViewSel::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_acceptFiles && !LocalFiles(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QTreeView::dragEnterEvent(event);
}

void CListViewSel::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_acceptFiles && !LocalFiles(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QTreeView::dragMoveEvent(event);
}

void CListViewSel::dropEvent(QDropEvent* event)
{
    // Without accepted local files the drop falls to QTreeView.
    const QStringList paths = m_acceptFiles ? LocalFiles(event->mimeData()) : QStringList();
    if (paths.isEmpty()) {
        QTreeView::dropEvent(event);
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit FilesDropped(paths);
}
