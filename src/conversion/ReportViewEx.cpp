/*
 * Shows the page's media items as a one-column tree. Each item is a top-level file row whose
 * children are its video tracks and then its audio tracks, with rich-text captions drawn by a
 * delegate and a check icon on the selected track. A file row's index matches the item's index in
 * the profile manager, and selection, double clicks, keys, the menu and dropped files become calls
 * on the page. m_images holds four fixed images, then one per extension met, cached in
 * m_extensions. Opening any row switches the column from stretching to the saved width, which the
 * user's resizes update.
 */
#include "conversion/ReportViewEx.h"

#include "conversion/ConverterPage.h"
#include "conversion/MainWindow.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/TrackMarkup.h"
#include "controls/CommandIds.h"
#include "controls/ResourceImage.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "platform/Drives.h"
#include "profiles/ProfileManager.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeDatabase>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <algorithm>
#include <climits>

namespace {

// Both hooks live in function-local statics shared by every view. An empty hook means the default
// icon lookup or menu exec is used.
CReportViewEx::ShellIconHook& ShellIcon()
{
    static CReportViewEx::ShellIconHook hook;
    return hook;
}

CReportViewEx::MenuHook& Menu()
{
    static CReportViewEx::MenuHook hook;
    return hook;
}

QIcon DefaultShellIcon(const QString& extension)
{
    // The desktop's icon for the type, as the file manager would show it.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("any") + extension,
                                                           QMimeDatabase::MatchExtension);
    // The specific icon is tried first and the generic one as the fallback, both from the icon
    // theme.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) {
        // No icon theme: a plain sheet, tinted by the family of the type.
        QPixmap sheet(16, 16);
        sheet.fill(Qt::transparent);
        QPainter p(&sheet);
        // The part of the type's name before the slash picks the tint: "video/mp4" gives "video".
        const QString family = type.name().section(QLatin1Char('/'), 0, 0);
        const QColor tint = family == QLatin1String("video")   ? QColor(0x4a, 0x7d, 0xc8)
                            : family == QLatin1String("audio") ? QColor(0x4a, 0xa8, 0x5c)
                            : family == QLatin1String("image") ? QColor(0xc8, 0x8a, 0x3a)
                                                               : QColor(0x90, 0x90, 0x90);
        p.setPen(tint.darker(140));
        p.setBrush(Qt::white);
        p.drawRect(2, 0, 11, 15);
        p.fillRect(4, 4, 8, 8, tint);
        p.end();
        icon = QIcon(sheet);
    }
    return icon;
}

// Child rows carry a rich-text caption; file rows are plain text.
class CMarkupDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows without markup paint normally. For markup rows, the style draws the background,
    // selection and icon with the text removed, then the HTML is laid out and drawn inside the
    // style's text rectangle, clipped to it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString markup = index.data(CReportViewEx::kRoleMarkup).toString();
        if (markup.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect textRect = style ? style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget) : opt.rect;
        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setHtml(markup);
        painter->save();
        painter->translate(textRect.topLeft());
        painter->setClipRect(textRect.translated(-textRect.topLeft()));
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = opt.palette;
        // A selected row's markup text takes the highlighted-text colour of the selection.
        if (opt.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString markup = index.data(CReportViewEx::kRoleMarkup).toString();
        if (markup.isEmpty())
            return QStyledItemDelegate::sizeHint(option, index);
        QTextDocument doc;
        doc.setDefaultFont(option.font);
        doc.setHtml(markup);
        // Width is the markup's ideal width plus 24 pixels, and height is the laid-out document's
        // own height. Rows can therefore differ in height, which is why Create turns uniform row
        // heights off.
        return QSize(static_cast<int>(doc.idealWidth()) + 24, static_cast<int>(doc.size().height()));
    }
};

CProfileManager* ManagerOf(CConverterPage* page) { return page ? page->ProfileManager() : nullptr; }

} // namespace

CReportViewEx::ShellIconHook CReportViewEx::SetShellIconHook(ShellIconHook hook)
{
    // Installs the new hook and returns the old one, so it can be put back.
    ShellIconHook old = std::move(ShellIcon());
    ShellIcon() = std::move(hook);
    return old;
}

CReportViewEx::MenuHook CReportViewEx::SetMenuHook(MenuHook hook)
{
    MenuHook old = std::move(Menu());
    Menu() = std::move(hook);
    return old;
}

CReportViewEx::CReportViewEx(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("CReportViewEx"));
}

// Revokes the drop registration made in Create.
CReportViewEx::~CReportViewEx() { m_dropTarget.Revoke(); }

bool CReportViewEx::Create(QWidget* parent, const QRect& rect, int id)
{
    if (parent)
        setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    setFrameShape(QFrame::StyledPanel);
    setColumnCount(1);
    // The header takes the page's source caption, or the string resource when there is no page or
    // no caption.
    QString caption = m_page ? m_page->SourceCaption() : QString();
    if (caption.isEmpty())
        caption = CProductApp::GetString(21414);
    setHeaderLabels({caption});
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(true);
    setSortingEnabled(false);
    setColumnWidth(0, kDefaultColumnWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformRowHeights(false);
    setRootIsDecorated(true);
    setItemDelegate(new CMarkupDelegate(this));
    setMouseTracking(true);

    m_watermark = LoadResourceImage(QStringLiteral("splash.png"));

    AppLog("Init report ToolTip context: start\n");
    // Tooltips are rich text; Qt wraps them at its own width.
    AppLog("Init report ToolTip context: done\n");

    // Image 0 is the check mark of a selected track; 1 to 3 are empty.
    QPixmap check(10, 16);
    check.fill(Qt::transparent);
    {
        QPainter p(&check);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x2e, 0xa0, 0x3a), 2.0));
        p.drawPolyline(QPolygonF({QPointF(1.5, 8.5), QPointF(4.0, 11.5), QPointF(8.5, 4.5)}));
    }
    QPixmap empty(10, 16);
    empty.fill(Qt::transparent);
    // Extension icons from GetExtensionIcon are appended after these four, from id 4 on.
    m_images = {QIcon(check), QIcon(empty), QIcon(empty), QIcon(empty)};

    connect(this, &QTreeWidget::itemSelectionChanged, this, &CReportViewEx::OnSelChanged);
    connect(this, &QTreeWidget::itemExpanded, this, [this] { OnRowExpanded(); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this] { OnRowExpanded(); });
    connect(header(), &QHeaderView::sectionResized, this,
            [this](int, int oldSize, int newSize) { OnColumnWidthChanged(oldSize, newSize); });
    // The view is its own drop target, so the drag and drop handlers below reach it.
    m_dropTarget.Register(this, this);
    return true;
}

int CReportViewEx::HeightForRows(int rows)
{
    // Measured on a sample file row, since the style decides how tall a row
    // with an icon is.
    ensurePolished();
    auto* sample = new QTreeWidgetItem(QStringList{QStringLiteral("Xg")});
    QPixmap icon(iconSize().isValid() ? iconSize() : QSize(16, 16));
    icon.fill(Qt::transparent);
    sample->setIcon(0, QIcon(icon));
    int rowHeight = 0;
    {
        // The sample row is added and removed with signals blocked, so no selection or row change
        // reaches the page.
        const QSignalBlocker block(this);
        addTopLevelItem(sample);
        const QModelIndex index = indexFromItem(sample);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        rowHeight = itemDelegateForIndex(index)->sizeHint(option, index).height();
        delete takeTopLevelItem(indexOfTopLevelItem(sample));
    }
    // At least one font line per row; the header, the horizontal bar and both frame edges are
    // added. Five 20-pixel rows, a 24-pixel header, a 16-pixel bar and a 1-pixel frame give
    // 100+24+16+2 = 142.
    rowHeight = std::max(rowHeight, fontMetrics().height());
    return rows * rowHeight + header()->sizeHint().height() + horizontalScrollBar()->sizeHint().height() +
           2 * frameWidth();
}

QIcon CReportViewEx::ImageIcon(int id) const
{
    // Any id out of range, including -1 from a failed lookup, gives a null icon.
    if (id < 0 || id >= static_cast<int>(m_images.size()))
        return {};
    return m_images[static_cast<size_t>(id)];
}

int CReportViewEx::GetExtensionIcon(const QString& path)
{
    // A path with no dot anywhere gets the empty image 3. Otherwise the extension comes from the
    // file name alone, so "/d.x/file" yields an empty extension that is cached like any other.
    if (!path.contains(QLatin1Char('.')))
        return 3;
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    const int cached = static_cast<int>(m_extensions.indexOf(ext));
    // A cached extension's id is 4 plus its position in m_extensions.
    if (cached >= 0)
        return 4 + cached;
    const QIcon icon = ShellIcon() ? ShellIcon()(ext) : DefaultShellIcon(ext);
    // A null icon returns -1 and is not cached, so the same extension is asked again next time.
    if (icon.isNull())
        return -1;
    const int id = 4 + static_cast<int>(m_extensions.size());
    if (static_cast<int>(m_images.size()) < id + 1)
        m_images.resize(static_cast<size_t>(id) + 1);
    m_images[static_cast<size_t>(id)] = icon;
    m_extensions.append(ext);
    return id;
}

void CReportViewEx::AddItemRow(CMediaItem* item)
{
    if (!item)
        return;
    const QString path = item->SourcePath();
    auto* fileRow = new QTreeWidgetItem(QStringList{path});
    // The row and the item point at each other: the item keeps the row as its report record, and
    // the row keeps the item under kRoleItem.
    item->SetReportRecord(fileRow);
    const int iconId = GetExtensionIcon(path);
    fileRow->setData(0, kRoleIconId, iconId);
    fileRow->setIcon(0, ImageIcon(iconId));
    fileRow->setData(0, kRoleItem, QVariant::fromValue(static_cast<void*>(item)));
    FillTrackRows(fileRow, item);
    addTopLevelItem(fileRow);
    fileRow->setExpanded(false);
}

void CReportViewEx::RefreshTrackRows(CMediaItem* item)
{
    auto* fileRow = item ? static_cast<QTreeWidgetItem*>(item->ReportRecord()) : nullptr;
    // Only a row still in the view is refilled. Its old children are deleted with signals blocked
    // and rebuilt from the item's current tracks and selection.
    if (!fileRow || indexOfTopLevelItem(fileRow) < 0)
        return;
    const QSignalBlocker block(this);
    qDeleteAll(fileRow->takeChildren());
    FillTrackRows(fileRow, item);
    viewport()->update();
}

void CReportViewEx::FillTrackRows(QTreeWidgetItem* fileRow, CMediaItem* item)
{
    // The caption markup and the tooltip of each track share one HTML block. The file row's
    // tooltip is the file block followed by every track block.
    QString body = FileTooltipBlock(item->SourcePath());
    const auto addTrack = [&](const QString& text, const QString& block, bool selected, void** rowItem) {
        auto* child = new QTreeWidgetItem(QStringList{text});
        *rowItem = child;
        child->setData(0, kRoleMarkup, QString::fromLatin1(CaptionFrameHeader) + block +
                                           QString::fromLatin1(CaptionFrameFooter));
        // The selected stream takes icon 0, the check. Others take the empty icon 1, so captions
        // stay aligned.
        const int id = selected ? 0 : 1;
        child->setData(0, kRoleIconId, id);
        child->setIcon(0, ImageIcon(id));
        child->setToolTip(0, QString::fromLatin1(TooltipFrameHeader) + block + QString::fromLatin1(TooltipFrameFooter));
        fileRow->addChild(child);
        body += block;
    };
    auto& videos = item->VideoTracks();
    for (int i = 0; i < static_cast<int>(videos.size()); ++i) {
        CVideoTrackInfo& track = *videos[static_cast<size_t>(i)];
        addTrack(CProductApp::GetString(20200), VideoTrackBlock(track, i), i == item->SelectedVideoStream(),
                 &track.m_rowItem);
    }
    // Audio rows follow all video rows, so a child's position minus the video count is its audio
    // index, which OnDoubleClick relies on.
    auto& audios = item->AudioTracks();
    for (int j = 0; j < static_cast<int>(audios.size()); ++j) {
        CAudioTrackInfo& track = *audios[static_cast<size_t>(j)];
        addTrack(CProductApp::GetString(20220), AudioTrackBlock(track, j), j == item->SelectedAudioStream(),
                 &track.m_rowItem);
    }
    fileRow->setToolTip(0, QString::fromLatin1(TooltipFrameHeader) + body + QString::fromLatin1(TooltipFrameFooter));
}

QTreeWidgetItem* CReportViewEx::FileRow(int index) const
{
    if (index < 0 || index >= topLevelItemCount())
        return nullptr;
    return topLevelItem(index);
}

int CReportViewEx::GetSelectedIndex() const
{
    const QList<QTreeWidgetItem*> rows = selectedItems();
    if (rows.isEmpty())
        return -1;
    QTreeWidgetItem* row = rows.first();
    // A selected track row counts as its file, found by climbing to the top-level row.
    while (row->parent())
        row = row->parent();
    return indexOfTopLevelItem(row);
}

void CReportViewEx::SelectRow(int index)
{
    // -1 clears the selection. An out-of-range index does nothing.
    if (index == -1) {
        clearSelection();
        return;
    }
    QTreeWidgetItem* row = FileRow(index);
    // A selected track row stands for its file: it keeps the selection, so a
    // double click on it still reaches the track.
    if (!row || GetSelectedIndex() == index)
        return;
    clearSelection();
    setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect);
}

void CReportViewEx::EnsureVisible(int index)
{
    if (QTreeWidgetItem* row = FileRow(index))
        scrollToItem(row);
}

void CReportViewEx::SetBoldText(int index, bool bold)
{
    if (QTreeWidgetItem* row = FileRow(index)) {
        QFont font = row->font(0);
        font.setBold(bold);
        row->setFont(0, font);
    }
}

void CReportViewEx::RemoveRow(int index)
{
    {
        const QSignalBlocker block(this);
        // Deleting the item takes it out of the tree. An out-of-range index gives null, and
        // deleting null does nothing.
        delete FileRow(index);
    }
    // A closed row tells nobody it was open: the column follows the rows left.
    OnRowExpanded();
}

void CReportViewEx::RemoveAllRows()
{
    {
        const QSignalBlocker block(this);
        clear();
    }
    OnRowExpanded();
}

void CReportViewEx::MoveRow(int from, int to)
{
    QTreeWidgetItem* row = FileRow(from);
    if (!row || to < 0 || to >= topLevelItemCount())
        return;
    const QSignalBlocker block(this);
    // The expanded state is read before the row is taken out and set again once the row is back.
    const bool expanded = row->isExpanded();
    takeTopLevelItem(from);
    insertTopLevelItem(to, row);
    row->setExpanded(expanded);
}

int CReportViewEx::Count() const
{
    // Count and current index come from the page's profile manager, not from the rows. With no
    // page they are 0 and -1.
    CProfileManager* manager = ManagerOf(m_page);
    return manager ? static_cast<int>(manager->Items().size()) : 0;
}

int CReportViewEx::CurrentIndex() const
{
    CProfileManager* manager = ManagerOf(m_page);
    return manager ? manager->GetCurrentIndex() : -1;
}

void CReportViewEx::OnSelChanged()
{
    if (!m_page)
        return;
    const int index = GetSelectedIndex();
    // An empty selection does not stand: the current item's row is selected again with signals
    // blocked, so this handler does not run for it.
    if (index == -1) {
        const QSignalBlocker block(this);
        SelectRow(CurrentIndex());
        return;
    }
    if (index != CurrentIndex())
        m_page->SelectItem(index, true);
}

void CReportViewEx::OnRightClick(const QPoint& globalPos)
{
    if (!m_page)
        return;
    const int index = GetSelectedIndex();
    // The selected file, if it is not current yet, becomes current first, so the commands act on
    // it.
    if (index != -1 && index != CurrentIndex())
        m_page->SelectItem(index, true);

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("FileConverterMenu"));
    struct Entry {
        int id;
        int text;
        bool needsItems;
    };
    // Each entry pairs a command id sent to the page with a string id for its text. An id of 0
    // makes a separator, and needsItems entries are disabled on an empty list.
    const Entry entries[] = {
        {32780, 21420, false}, {32781, 21421, false}, {32782, 21422, true}, {32783, 21423, true}, {0, 0, false},
        {32784, 21424, true},  {32785, 21425, true},  {32786, 21426, true}, {0, 0, false},        {33115, 21427, true},
        {32789, 21428, true},  {32790, 21429, true},
    };
    const bool empty = Count() == 0;
    for (const Entry& e : entries) {
        if (e.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(CProductApp::GetString(static_cast<unsigned>(e.text)));
        action->setData(e.id);
        action->setObjectName(QString::number(e.id));
        action->setEnabled(!(empty && e.needsItems));
    }
    // A set menu hook shows the menu in place of exec. Only an enabled action's id reaches
    // OnCommand.
    QAction* chosen = Menu() ? Menu()(menu, globalPos) : menu.exec(globalPos);
    if (chosen && chosen->isEnabled())
        m_page->OnCommand(chosen->data().toInt());
}

void CReportViewEx::OnDoubleClick(QTreeWidgetItem* row)
{
    if (!row || !m_page || selectedItems().isEmpty())
        return;
    // The selection, not the row under the mouse, decides the action; the argument only has to be
    // non-null.
    row = selectedItems().first();
    CProfileManager* manager = ManagerOf(m_page);
    if (QTreeWidgetItem* parentRow = row->parent()) {
        const int a = parentRow->indexOfChild(row);
        const int b = indexOfTopLevelItem(parentRow);
        if (!manager || b < 0 || b >= static_cast<int>(manager->Items().size()))
            return;
        CMediaItem* item = MediaItemOf(manager->Items()[static_cast<size_t>(b)].get());
        if (!item)
            return;
        const int videos = static_cast<int>(item->VideoTracks().size());
        // With 2 video tracks, child 3 is audio track 1. A video track row, or the audio track
        // already selected, does nothing.
        const int audio = a - videos;
        if (a >= videos && audio != item->SelectedAudioStream()) {
            // The combo shows the new track, and the page then acts on it.
            if (QComboBox* combo = m_page->AudioTrackCombo())
                combo->setCurrentIndex(audio);
            m_page->OnSelChangeAudioTrack(audio);
        }
        return;
    }
    const int a = indexOfTopLevelItem(row);
    // On a file row, the preview closes, the item is selected, and then it plays.
    m_page->PreviewClose();
    m_page->SelectItem(a, true);
    m_page->PreviewPlayPause();
}

void CReportViewEx::OnKeyDown(int key)
{
    if (!m_page)
        return;
    const int n = Count();
    // Up and Down run after the tree has moved the selection and only refresh the summary. Delete
    // closes the current file, and Insert adds files even to an empty list.
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (n > 0)
            m_page->UpdateSummary();
        break;
    case Qt::Key_Delete:
        if (n > 0) {
            m_page->CloseFile();
            m_page->UpdateSummary();
        }
        break;
    case Qt::Key_Insert:
        m_page->AddFiles();
        m_page->UpdateSummary();
        break;
    default:
        break;
    }
}

void CReportViewEx::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Delete and Insert are taken whole and never reach the tree's own key handling.
    if (key == Qt::Key_Delete || key == Qt::Key_Insert) {
        event->accept();
        OnKeyDown(key);
        return;
    }
    // The list moves the selection itself, then the summary follows.
    QTreeWidget::keyPressEvent(event);
    OnKeyDown(key);
}

void CReportViewEx::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    OnRightClick(event->globalPos());
}

void CReportViewEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidgetItem* row = itemAt(event->position().toPoint());
    // Track rows and files without tracks keep the tree's own double-click handling. OnDoubleClick
    // runs in both cases.
    if (row && row->childCount() > 0) {
        // A file row plays; it does not open or close on a double click.
        event->accept();
    } else {
        QTreeWidget::mouseDoubleClickEvent(event);
    }
    OnDoubleClick(row);
}

void CReportViewEx::paintEvent(QPaintEvent* event)
{
    if (!m_watermark.isNull()) {
        QPainter p(viewport());
        // Drawn first at 32/255 opacity, about 13%, stretched over the viewport so the rows paint
        // on top.
        p.setOpacity(32.0 / 255.0);
        p.drawPixmap(viewport()->rect(), m_watermark);
    }
    QTreeWidget::paintEvent(event);
}

void CReportViewEx::OnRowExpanded()
{
    // With any file row open, the column takes the saved width (650 without an application) and
    // stops stretching, so long captions scroll sideways. With all rows closed, it fits the
    // viewport and stretches.
    bool anyExpanded = false;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isExpanded()) {
            anyExpanded = true;
            break;
        }
    }
    CProductApp* app = CProductApp::Instance();
    // m_settingWidth stays raised across these changes, so OnColumnWidthChanged does not save them
    // as the user's width.
    m_settingWidth = true;
    if (anyExpanded) {
        m_autoSize = false;
        header()->setStretchLastSection(false);
        setColumnWidth(0, app ? app->Settings().ColumnWidth : 650);
    } else {
        m_autoSize = true;
        // Stretching alone leaves the wide column as it is, with a sideways
        // scroll bar under rows that no longer need it.
        setColumnWidth(0, std::max(header()->minimumSectionSize(), viewport()->width()));
        header()->setStretchLastSection(true);
    }
    m_settingWidth = false;
}

void CReportViewEx::OnColumnWidthChanged(int oldWidth, int newWidth)
{
    CProductApp* app = CProductApp::Instance();
    // Only a user's resize while rows are open is saved. Auto-size mode, the view's own changes
    // and a missing application are ignored.
    if (m_autoSize || m_settingWidth || !app)
        return;
    int& stored = app->Settings().ColumnWidth;
    if (newWidth > 0 && newWidth != oldWidth && newWidth != stored) {
        // A width from 1 to 9 is saved as 10. A zero, unchanged or already stored width saves
        // nothing.
        stored = newWidth > 9 ? newWidth : 10;
        app->SaveSettings();
    }
}

void CReportViewEx::OnDropFiles(const QStringList& names)
{
    if (!m_page)
        return;
    // Controls stay disabled for the whole batch, and the opening scope spans the loop.
    m_page->EnableControls(false);
    const auto cannotOpen = [this](const QString& name) {
        ShowMessageBox(QString(), CProductApp::GetString(23024) + QLatin1Char('\n') + name,
                       CProductApp::GetString(kIdsError), kMbOk | kMbIconError, m_page);
    };
    {
        const CConverterPage::COpeningScope opening(*m_page);
        // Each name in turn: the loop stops if the page is closing down, reports a path too long,
        // and skips a name that no longer exists. A folder opens through the file FindVideoTsIfo
        // returns, or is skipped silently when none is found.
        for (const QString& name : names) {
            if (m_page->ClosingDown())
                break;
            // The system opens no path of PATH_MAX bytes or more: that is said, not skipped.
            if (QFile::encodeName(name).size() >= PATH_MAX) {
                AppLog("drop: path too long\n");
                cannotOpen(name);
                continue;
            }
            const QFileInfo info(name);
            if (!info.exists())
                continue;
            QString open;
            if (info.isDir()) {
                open = DriveProbe::FindVideoTsIfo(name);
                if (open.isEmpty())
                    continue;
            } else {
                open = name;
            }
            // A negative result means failure. The message shows the dropped name, which for a
            // folder is the folder, not the file tried.
            if (m_page->OpenFile(open) < 0)
                cannotOpen(name);
        }
    }
    // After the batch, the summary and the main window's command bars are refreshed once.
    m_page->UpdateSummary();
    if (IMainWindow* main = m_page->MainWindow())
        main->UpdateCommandBars();
    m_page->EnableControls(true);
}

// Every drag is offered a copy, whatever it holds.
void CReportViewEx::OnDragEnter(CDropInfo*, unsigned, Qt::DropAction* effect) { *effect = Qt::CopyAction; }
void CReportViewEx::OnDragOver(CDropInfo*, unsigned, Qt::DropAction* effect) { *effect = Qt::CopyAction; }
void CReportViewEx::OnDragLeave(CDropInfo*) {}

void CReportViewEx::OnDrop(CDropInfo* info, unsigned, Qt::DropAction* effect)
{
    *effect = Qt::CopyAction;
    if (!info)
        return;
    // The files are opened once the drop is over: opening a long list inside
    // it would hold the window they came from in its drag until the last one
    // is listed, and put our questions over a drag still in progress.
    QMetaObject::invokeMethod(
        this, [this, paths = info->m_paths] { OnDropFiles(paths); }, Qt::QueuedConnection);
}
