/*
 * Draws a grid of gallery items and full-width label bars from a shared CRibbonGalleryItems,
 * rebuilding the layout from the current first shown row each time it paints, hit-tests or
 * scrolls. An inline gallery keeps a right-hand column for its up, down and more buttons; the more
 * button opens a popup-mode gallery over the same items in a resizable frame. Mouse tracking keeps
 * hot and pressed indices, and a press and release on the same enabled item records it as selected
 * and emits itemClicked with the item's id. Every change to the items repaints each gallery built
 * on them.
 */
#include "controls/RibbonGallery.h"

#include "controls/RibbonCommands.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int kScrollColumnWidth = 15;

} // namespace

CGalleryItemText ParseGalleryItemText(const QString& text)
{
    // The text is "description\ntooltip\ncaption", with <n> in the description meaning a line
    // feed: "A<n>B\nTip" gives description "A\nB", tooltip "Tip" and an empty caption; with a
    // single part, the tooltip is that part too.
    const QStringList parts = text.split(QLatin1Char('\n'));
    CGalleryItemText result;
    QString description = parts.value(0);
    description.replace(QStringLiteral("<n>"), QStringLiteral("\n"));
    result.description = description;
    result.tooltip = parts.size() > 1 ? parts[1] : parts.value(0);
    result.caption = parts.value(2);
    return result;
}

CRibbonGalleryItems::CRibbonGalleryItems(QSize itemSize, QObject* parent)
    : QObject(parent)
    , m_itemSize(itemSize)
{
}

int CRibbonGalleryItems::AddLabel(const QString& text)
{
    // A label is stored like an item but flagged, so IndexOf and hit-testing skip it.
    CGalleryItem label;
    label.caption = text;
    label.isLabel = true;
    return AddItem(label);
}

int CRibbonGalleryItems::AddItem(const CGalleryItem& item)
{
    m_items.push_back(item);
    emit changed();
    // The returned index is the position in the list, labels included.
    return Count() - 1;
}

int CRibbonGalleryItems::IndexOf(int id) const
{
    for (int i = 0; i < Count(); ++i) {
        // Labels are skipped, so a label's id never matches.
        if (!m_items[static_cast<size_t>(i)].isLabel && m_items[static_cast<size_t>(i)].id == id)
            return i;
    }
    return -1;
}

void CRibbonGalleryItems::SetChecked(int id)
{
    // Checking the same id again emits nothing and causes no repaint.
    if (m_checkedId == id)
        return;
    m_checkedId = id;
    emit changed();
}

CRibbonGallery::CRibbonGallery(CRibbonGalleryItems* items, Mode mode, QWidget* parent)
    : QFrame(parent)
    , m_items(items)
    , m_mode(mode)
{
    setObjectName(mode == Mode::Inline ? QStringLiteral("RibbonGallery") : QStringLiteral("RibbonGalleryPopup"));
    setFrameShape(QFrame::Box);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // qOverload picks the argument-less update(), since QWidget::update is overloaded.
    connect(items, &CRibbonGalleryItems::changed, this, qOverload<>(&QWidget::update));
    if (mode == Mode::Inline) {
        auto makeButton = [this](Qt::ArrowType arrow, const char* name) {
            auto* button = new QToolButton(this);
            button->setObjectName(QLatin1String(name));
            button->setArrowType(arrow);
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);
            return button;
        };
        m_up = makeButton(Qt::UpArrow, "GalleryUp");
        m_down = makeButton(Qt::DownArrow, "GalleryDown");
        m_more = makeButton(Qt::DownArrow, "GalleryMore");
        // With the text-only style set next, this triangle character shows instead of the arrow.
        m_more->setText(QStringLiteral("\u25be"));
        m_more->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(m_up, &QToolButton::clicked, this, [this] { Scroll(-1); });
        connect(m_down, &QToolButton::clicked, this, [this] { Scroll(1); });
        connect(m_more, &QToolButton::clicked, this, &CRibbonGallery::ShowPopup);
    }
}

void CRibbonGallery::SetShowLabels(bool show)
{
    m_showLabels = show;
    // Showing or hiding labels changes the row count, so scrolling goes back to the top.
    m_firstRow = 0;
    update();
}

QRect CRibbonGallery::ItemsArea() const
{
    // One pixel is trimmed top and bottom; an inline gallery also gives kScrollColumnWidth on the
    // right to the buttons placed in resizeEvent.
    QRect area = contentsRect().adjusted(0, 1, 0, -1);
    if (m_mode == Mode::Inline)
        area.setRight(area.right() - kScrollColumnWidth);
    return area;
}

std::vector<CRibbonGallery::Cell> CRibbonGallery::Layout() const
{
    // Every item is placed on a row; rows above the first shown row are
    // scrolled away, those past the bottom are left out.
    std::vector<Cell> cells;
    const QRect area = ItemsArea();
    const QSize size = m_items->ItemSize();
    // At least one column even when the area is narrower than an item; a 200-wide area with
    // 64-wide items gives 3 columns.
    const int columns = std::max(1, area.width() / size.width());
    const int labelHeight = fontMetrics().height() + 6;
    int row = 0;
    int column = 0;
    int y = area.top();
    // y advances only for rows at or past m_firstRow, so scrolled-away rows take no space and the
    // first shown row starts at the area's top.
    auto newRow = [&](int height) {
        if (row >= m_firstRow)
            y += height;
        ++row;
        column = 0;
    };
    for (int i = 0; i < m_items->Count(); ++i) {
        const CGalleryItem& item = m_items->Item(i);
        if (item.isLabel) {
            if (!m_showLabels)
                continue;
            // A label closes a partly filled row before it, then takes a full-width row of its
            // own, labelHeight tall.
            if (column > 0)
                newRow(size.height());
            if (row >= m_firstRow)
                cells.push_back({i, QRect(area.left(), y, area.width(), labelHeight)});
            newRow(labelHeight);
            continue;
        }
        if (row >= m_firstRow)
            cells.push_back({i, QRect(area.left() + column * size.width(), y, size.width(), size.height())});
        if (++column == columns)
            newRow(size.height());
    }
    // Only cells starting below the area are dropped; one starting inside but running past the
    // bottom stays and is clipped when painted.
    std::erase_if(cells, [&](const Cell& c) { return c.rect.top() > area.bottom(); });
    return cells;
}

int CRibbonGallery::RowCount() const
{
    const QSize size = m_items->ItemSize();
    const int columns = std::max(1, ItemsArea().width() / size.width());
    int rows = 0;
    int column = 0;
    for (int i = 0; i < m_items->Count(); ++i) {
        if (m_items->Item(i).isLabel) {
            if (!m_showLabels)
                continue;
            // Counted as Layout places it: the closed partial row, if any, plus the label's own
            // row.
            rows += (column > 0 ? 1 : 0) + 1;
            column = 0;
            continue;
        }
        if (++column == columns) {
            ++rows;
            column = 0;
        }
    }
    // A trailing partial row counts: 7 items in 3 columns give 2 full rows plus 1, so 3.
    return rows + (column > 0 ? 1 : 0);
}

void CRibbonGallery::Scroll(int rows)
{
    // The first row is clamped to 0..RowCount-1, so even the last row can be scrolled to the top;
    // with 3 rows, Scroll(5) from 0 gives 2.
    const int first = std::clamp(m_firstRow + rows, 0, std::max(0, RowCount() - 1));
    if (first == m_firstRow)
        return;
    m_firstRow = first;
    update();
}

void CRibbonGallery::EnsureVisible(int index)
{
    // Does nothing for an index out of range or an item that already has a laid-out cell.
    if (index < 0 || index >= m_items->Count() || !ItemRect(index).isEmpty())
        return;
    const int saved = m_firstRow;
    // Tries each first row from the top and keeps the first that shows the item; if none does, the
    // saved row is put back.
    for (m_firstRow = 0; m_firstRow < RowCount(); ++m_firstRow) {
        if (!ItemRect(index).isEmpty()) {
            update();
            return;
        }
    }
    m_firstRow = saved;
}

QRect CRibbonGallery::ItemRect(int index) const
{
    // Each lookup rebuilds the whole layout.
    for (const Cell& cell : Layout()) {
        if (cell.index == index)
            return cell.rect;
    }
    return {};
}

int CRibbonGallery::ItemAt(QPoint pos) const
{
    for (const Cell& cell : Layout()) {
        // Label cells are never hit, so hovering or clicking a label gives -1.
        if (cell.rect.contains(pos) && !m_items->Item(cell.index).isLabel)
            return cell.index;
    }
    return -1;
}

void CRibbonGallery::ShowPopup()
{
    // A second click while the popup is open does nothing.
    if (m_popup)
        return;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("RibbonGalleryDropDown"));
    // Closing deletes the frame and the popup gallery inside it.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* gallery = new CRibbonGallery(m_items, Mode::Popup, popup);
    gallery->setFrameShape(QFrame::NoFrame);
    layout->addWidget(gallery, 1);
    // Resizable in both directions.
    auto* grip = new QSizeGrip(popup);
    layout->addWidget(grip, 0, Qt::AlignRight | Qt::AlignBottom);
    // Scrolls the popup to the checked item; with no match IndexOf gives -1, which EnsureVisible
    // ignores.
    gallery->EnsureVisible(m_items->IndexOf(m_items->CheckedId()));
    connect(gallery, &CRibbonGallery::itemClicked, this, [this, gallery, popup](int id) {
        // The selection is copied from the popup gallery before closing deletes it.
        m_selected = gallery->SelectedIndex();
        popup->close();
        // The popup goes with its close: the command may run dialogs of its
        // own, so it runs once the popup's click has been handled.
        QMetaObject::invokeMethod(this, [this, id] { emit itemClicked(id); }, Qt::QueuedConnection);
    });
    popup->resize(m_popupSize);
    // The popup's top-left goes over the inline gallery's top-left.
    popup->move(mapToGlobal(QPoint(0, 0)));
    m_popup = popup;
    popup->show();
}

void CRibbonGallery::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setClipRect(ItemsArea());
    // The checked item's index is looked up once per paint, not once per cell.
    const int checked = m_items->IndexOf(m_items->CheckedId());
    for (const Cell& cell : Layout()) {
        const CGalleryItem& item = m_items->Item(cell.index);
        if (item.isLabel) {
            // Labels are a caption bar across the gallery.
            painter.fillRect(cell.rect, palette().color(QPalette::AlternateBase));
            painter.setPen(palette().color(QPalette::WindowText));
            QFont bold = font();
            bold.setBold(true);
            painter.setFont(bold);
            painter.drawText(cell.rect.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             item.caption);
            // The widget's font is put back so the items after a label draw in the normal font.
            painter.setFont(font());
            continue;
        }
        DrawItem(painter, item, cell.rect, cell.index == m_hot, cell.index == m_pressed, cell.index == checked);
    }
}

void CRibbonGallery::DrawItem(QPainter& painter, const CGalleryItem& item, const QRect& rect, bool hot,
                              bool pressed, bool checked) const
{
    const bool enabled = item.enabled && isEnabled();
    const QRect r = rect.adjusted(1, 1, -1, -1);
    if (enabled && (hot || pressed || checked)) {
        QColor fill = checked ? m_checkedColor : m_hotColor;
        // Pressed, or hot over the checked item, darkens the fill: darker(112) divides its value
        // by 1.12.
        if (pressed || (hot && checked))
            fill = fill.darker(112);
        painter.fillRect(r, fill);
        painter.setPen(fill.darker(140));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    // The image sits centred over the caption's text band.
    const int textHeight = fontMetrics().size(Qt::TextSingleLine, QStringLiteral("XXX")).height();
    if (!item.image.isNull()) {
        const QSize imageSize = item.image.deviceIndependentSize().toSize();
        // The image and one text line are centred together, so the image sits above the caption: a
        // 64-high cell at 0 with a 32-high image and 16-high text gives y = (0 + 63 + 1 - 32 - 16)
        // / 2 = 8.
        const int x = (rect.left() + rect.right() + 1 - imageSize.width()) / 2;
        const int y = (rect.top() + rect.bottom() + 1 - imageSize.height() - textHeight) / 2;
        if (enabled) {
            painter.drawPixmap(x, y, item.image);
        } else {
            QStyleOption option;
            option.initFrom(this);
            // Disabled items draw the style's disabled version of their pixmap.
            painter.drawPixmap(x, y, style()->generatedIconPixmap(QIcon::Disabled, item.image, &option));
        }
    }
    // The caption sits 2 pixels above the cell's bottom, elided to the cell width.
    const QRect textRect(rect.left(), rect.top(), rect.width(), rect.height() - 2);
    painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const QString text = fontMetrics().elidedText(item.caption, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, text);
}

void CRibbonGallery::mouseMoveEvent(QMouseEvent* event)
{
    const int hot = ItemAt(event->position().toPoint());
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
    QFrame::mouseMoveEvent(event);
}

void CRibbonGallery::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = ItemAt(event->position().toPoint());
        update();
    }
    QFrame::mousePressEvent(event);
}

void CRibbonGallery::mouseReleaseEvent(QMouseEvent* event)
{
    // The press is cleared before any check, so every release ends the pressed highlight.
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    // A click counts only when the left button is released over the same item it was pressed on.
    if (event->button() != Qt::LeftButton || pressed < 0 || pressed != ItemAt(event->position().toPoint()))
        return;
    const CGalleryItem& item = m_items->Item(pressed);
    if (!item.enabled || !isEnabled())
        return;
    m_selected = pressed;
    emit itemClicked(item.id);
}

void CRibbonGallery::leaveEvent(QEvent* event)
{
    m_hot = -1;
    update();
    QFrame::leaveEvent(event);
}

void CRibbonGallery::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (m_mode != Mode::Inline)
        return;
    const QRect c = contentsRect();
    const int x = c.right() - kScrollColumnWidth + 1;
    // The button column is split in thirds and the more button takes the remainder: a height of 62
    // gives 20, 20 and 22.
    const int h = c.height() / 3;
    m_up->setGeometry(x, c.top(), kScrollColumnWidth, h);
    m_down->setGeometry(x, c.top() + h, kScrollColumnWidth, h);
    m_more->setGeometry(x, c.top() + 2 * h, kScrollColumnWidth, c.height() - 2 * h);
}

void CRibbonGallery::wheelEvent(QWheelEvent* event)
{
    // Each wheel event scrolls one row whatever its size; a zero vertical delta scrolls down.
    Scroll(event->angleDelta().y() > 0 ? -1 : 1);
    event->accept();
}

bool CRibbonGallery::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = ItemAt(help->pos());
        if (index < 0) {
            // Off an item the tip is hidden; returning true marks the event handled either way.
            QToolTip::hideText();
            return true;
        }
        const CGalleryItem& item = m_items->Item(index);
        // Passing the item's rect makes the tooltip hide once the mouse leaves that item.
        QToolTip::showText(help->globalPos(), RibbonToolTip(item.tooltip, item.description), this,
                           ItemRect(index));
        return true;
    }
    return QFrame::event(event);
}
