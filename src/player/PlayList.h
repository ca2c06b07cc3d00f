#pragma once

#include "controls/FileDropHandler.h"
#include "controls/FileDropTarget.h"
#include "player/PlayListView.h"
#include "framework/RefPtr.h"

#include <QPointer>
#include <QTreeWidget>

#include <vector>

class CMediaPlayerDlg;
class CPlayerEngine;
class CPlayListItem;
class QMenu;

// The player window's playlist: one row per engine entry ("1. Author -
// Title" and the duration), the playing row in white, a menu, Delete and
// Insert keys, files dropped from the desktop and rows moved by dragging;
// rows dragged out of the window give their files to the program they land
// in. The list and its order belong to the engine.
class CPlayList : public QTreeWidget, public IPlayListView, public IFileDropHandler {
    Q_OBJECT
public:
    explicit CPlayList(QWidget* parent = nullptr);
    ~CPlayList() override;

    void SetOwners(CMediaPlayerDlg* window, CPlayerEngine* engine);

    // IPlayListView
    void InsertRow(int position, CPlayListItem* item) override;
    void InsertRows(int position, const std::vector<CPlayListItem*>& items) override;
    void DeleteAllRows() override;
    void SetPlayingItem(CPlayListItem* item) override;
    int RowFontHeight() const override { return 11; }
    QString RowFontFace() const override;
    void RepaintRows() override;

    void UpdateRow(int row);
    void UpdateRowsFrom(int row);
    // The texts of the item's row, when it has one.
    void UpdateItemRow(const CPlayListItem* item) override;
    CPlayListItem* RowItem(int row) const;
    void OnUpdateLayout();

    void OnPlay();
    void OnDoubleClick();
    void OnRemoveItems();
    void OnFileInformation();
    void OnSavePlaylist();
    void OnSelectAll() { selectAll(); }
    // Paths dropped at row (-1: none, appended).
    void DropPaths(const QStringList& paths, int row);

    // The menu for a click at row (-1: empty space, the current item).
    std::unique_ptr<QMenu> BuildContextMenu(int row);
    CPlayListItem* MenuTarget() const { return m_menuTarget.Get(); }
    void ReleaseMenuTarget();

    // Moving rows: the selected rows start a block; the mouse over row moves it.
    void BeginRowDrag();
    void DragRowsOver(int row);
    void EndRowDrag();
    bool IsRowDrag() const { return !m_dragged.empty(); }

    // IFileDropHandler: files from other programs, and this list's own rows.
    void OnDragEnter(CDropInfo* info, unsigned keyState, Qt::DropAction* effect) override;
    void OnDragOver(CDropInfo* info, unsigned keyState, Qt::DropAction* effect) override;
    void OnDragLeave(CDropInfo* info) override;
    void OnDrop(CDropInfo* info, unsigned keyState, Qt::DropAction* effect) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sought outward from the row found last: entries filled in list order
    // are found at once, however long the list.
    int RowOf(const CPlayListItem* item) const;
    // The number of a row, whether or not it is in the list yet.
    void FillRow(QTreeWidgetItem* entry, int row);
    bool RowInSight(int row) const;
    QTreeWidgetItem* MakeRow(CPlayListItem* item, int row);
    int FirstSelectedRow() const;
    // The row at a point of the list's viewport; -1 over no row.
    int RowAt(QPoint point) const;

    QPointer<CMediaPlayerDlg> m_window;
    CPlayerEngine* m_engine = nullptr;
    CRefPtr<CPlayListItem> m_menuTarget; // held while the menu is up
    std::vector<CPlayListItem*> m_dragged; // borrowed: the rows keep them
    int m_blockStart = -1;
    int m_lastHoverRow = -1;
    int m_pressRow = -1; // the row under the last press, where a drag of rows begins
    int m_dragFrom = -1; // that row, until the drag first enters the list
    mutable int m_rowHint = 0;
    CFileDropTarget m_dropTarget;
};
