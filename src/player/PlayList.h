#pragma once

#include "player/PlayListView.h"

#include <QPointer>
#include <QTreeWidget>

#include <vector>

class CMediaPlayerDlg;
class CPlayerEngine;
class CPlayListItem;
class QMenu;

// The player window's playlist: one row per engine entry ("1. Author -
// Title" and the duration), the playing row in white, a menu, Delete and
// Insert keys, files dropped from the desktop and rows moved by dragging.
// The list and its order belong to the engine.
class CPlayList : public QTreeWidget, public IPlayListView {
    Q_OBJECT
public:
    explicit CPlayList(QWidget* parent = nullptr);
    ~CPlayList() override;

    void SetOwners(CMediaPlayerDlg* window, CPlayerEngine* engine);

    // IPlayListView
    void InsertRow(int position, CPlayListItem* item) override;
    void DeleteAllRows() override;
    void SetPlayingItem(CPlayListItem* item) override;
    int RowFontHeight() const override { return 11; }
    QString RowFontFace() const override;
    void RepaintRows() override;

    void UpdateRow(int row);
    void UpdateRowsFrom(int row);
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
    CPlayListItem* MenuTarget() const { return m_menuTarget; }
    void ReleaseMenuTarget();

    // Moving rows: the selected rows start a block; the mouse over row moves it.
    void BeginRowDrag();
    void DragRowsOver(int row);
    void EndRowDrag();
    bool IsRowDrag() const { return !m_dragged.empty(); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int RowOf(const CPlayListItem* item) const;
    int FirstSelectedRow() const;

    QPointer<CMediaPlayerDlg> m_window;
    CPlayerEngine* m_engine = nullptr;
    CPlayListItem* m_menuTarget = nullptr; // a reference while the menu is up
    std::vector<CPlayListItem*> m_dragged;
    int m_blockStart = -1;
    int m_lastHoverRow = -1;
};
