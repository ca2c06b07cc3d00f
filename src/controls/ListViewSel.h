#pragma once

#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeView>

class CListViewSelItem;

// Gives every cell of a row the text colour and font of the row's object.
class CListViewSelDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// A report-style list whose rows are drawn in the style their own objects ask
// for. Each row carries its object (a CListViewSelItem) in kRowObjectRole of
// its first column; a row without one is drawn as a plain list draws it. The
// list never owns the row objects: the window that fills it keeps them alive
// while their rows exist. Files dropped on it go to FilesDropped.
class CListViewSel : public QTreeView {
    Q_OBJECT
public:
    static constexpr int kRowObjectRole = Qt::UserRole;

    explicit CListViewSel(QWidget* parent = nullptr);
    ~CListViewSel() override;

    // The value to store in kRowObjectRole for a row object (null for none).
    static QVariant RowData(const CListViewSelItem* row);
    // The object of the row of index, or nullptr.
    static CListViewSelItem* RowObject(const QModelIndex& index);

    // Dropped files are taken only while this is on (off at first).
    void SetAcceptFiles(bool accept);
    bool AcceptsFiles() const { return m_acceptFiles; }

signals:
    // Local files dropped on the list, as given; reading them is the owner's work.
    void FilesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_acceptFiles = false;
};
