#pragma once

#include <QColor>
#include <QFrame>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <vector>

class QToolButton;

// Caption, tooltip and description of a gallery item, taken from its string:
// "description\ntooltip\ncaption", "<n>" in the description standing for a
// line break; a text without a line feed is both tooltip and description.
struct CGalleryItemText {
    QString description;
    QString tooltip;
    QString caption;
};
CGalleryItemText ParseGalleryItemText(const QString& text);

struct CGalleryItem {
    int id = 0;                 // command id; 0 for a label
    QString caption;
    QString tooltip;
    QString description;
    QPixmap image;
    bool isLabel = false;
    bool enabled = true;
};

// The items of a gallery, shared by its inline strip and its drop-down.
class CRibbonGalleryItems : public QObject {
    Q_OBJECT
public:
    explicit CRibbonGalleryItems(QSize itemSize, QObject* parent = nullptr);

    QSize ItemSize() const { return m_itemSize; }
    int AddLabel(const QString& text);
    int AddItem(const CGalleryItem& item);
    int Count() const { return static_cast<int>(m_items.size()); }
    const CGalleryItem& Item(int index) const { return m_items[static_cast<size_t>(index)]; }
    int IndexOf(int id) const;

    // The ticked item's command id, 0 when none.
    int CheckedId() const { return m_checkedId; }
    void SetChecked(int id);

signals:
    void changed();

private:
    QSize m_itemSize;
    std::vector<CGalleryItem> m_items;
    int m_checkedId = 0;
};

// A gallery of items drawn as image over caption. Inline it shows one row
// with scroll buttons and a drop-down button that opens the same items in a
// resizable popup.
class CRibbonGallery : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor hotColor MEMBER m_hotColor)
    Q_PROPERTY(QColor checkedColor MEMBER m_checkedColor)
    Q_PROPERTY(QColor frameColor MEMBER m_frameColor)
public:
    enum class Mode { Inline, Popup };
    CRibbonGallery(CRibbonGalleryItems* items, Mode mode, QWidget* parent = nullptr);

    CRibbonGalleryItems* Items() const { return m_items; }
    void SetShowLabels(bool show);
    // The size of the popup opened by the drop-down button.
    void SetPopupSize(QSize size) { m_popupSize = size; }

    // The item last clicked; -1 when none.
    int SelectedIndex() const { return m_selected; }
    // Scrolls so that the item at index (labels count) is in view.
    void EnsureVisible(int index);
    int FirstVisibleRow() const { return m_firstRow; }
    // Item rectangle in widget coordinates; empty when not shown.
    QRect ItemRect(int index) const;
    int ItemAt(QPoint pos) const;
    // The drop-down, while it is open.
    QWidget* Popup() const { return m_popup; }
    void ShowPopup();

signals:
    void itemClicked(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Cell {
        int index;
        QRect rect;
    };
    std::vector<Cell> Layout() const;
    QRect ItemsArea() const;
    int RowCount() const;
    void Scroll(int rows);
    void DrawItem(QPainter& painter, const CGalleryItem& item, const QRect& rect, bool hot, bool pressed,
                  bool checked) const;

    CRibbonGalleryItems* m_items;
    Mode m_mode;
    bool m_showLabels = true;
    int m_firstRow = 0;
    int m_hot = -1;
    int m_pressed = -1;
    int m_selected = -1;
    QSize m_popupSize{236, 336};
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QToolButton* m_more = nullptr;
    // Cleared by Qt when the drop-down closes (it deletes itself).
    QPointer<QWidget> m_popup;
    QColor m_hotColor{255, 226, 140};
    QColor m_checkedColor{255, 196, 100};
    QColor m_frameColor{160, 160, 160};
};
