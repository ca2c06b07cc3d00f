#pragma once

#include "controls/FileDropHandler.h"
#include "controls/FileDropTarget.h"

#include <QIcon>
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <vector>

class CConverterPage;
class CMediaItem;
class QMenu;

// The converter page's list of opened inputs: one row per media item (its
// source path and file-type icon) with one child row per video and audio
// track, drawn as a small table. Row order is the profile manager's item order.
class CReportViewEx : public QTreeWidget, public IFileDropHandler {
    Q_OBJECT
public:
    // Roles of a row's data.
    static constexpr int kRoleItem = Qt::UserRole + 1;    // CMediaItem* of a file row
    static constexpr int kRoleMarkup = Qt::UserRole + 2;  // rich-text caption of a track row
    static constexpr int kRoleIconId = Qt::UserRole + 3;  // the image id of the row
    static constexpr int kDefaultColumnWidth = 460;

    explicit CReportViewEx(QWidget* parent = nullptr);
    ~CReportViewEx() override;

    void SetOwnerPage(CConverterPage* page) { m_page = page; }
    // Builds the report: column, watermark, images, drops.
    bool Create(QWidget* parent, const QRect& rect, int id);

    // The height that shows this many file rows below the header, room for
    // a horizontal scroll bar included.
    int HeightForRows(int rows);

    void AddItemRow(CMediaItem* item);
    // The item's track rows again, after its tracks changed (another DVD title).
    void RefreshTrackRows(CMediaItem* item);
    int GetSelectedIndex() const;
    void SelectRow(int index);
    void EnsureVisible(int index);
    int GetExtensionIcon(const QString& path);
    // Marks the file name of a converting item in bold.
    void SetBoldText(int index, bool bold);
    void RemoveRow(int index);
    void RemoveAllRows();
    void MoveRow(int from, int to);
    QIcon ImageIcon(int id) const;
    const QStringList& ExtensionList() const { return m_extensions; }

    // Asks the shell for an extension's icon; tests replace it (a null icon is a failure).
    using ShellIconHook = std::function<QIcon(const QString& extension)>;
    static ShellIconHook SetShellIconHook(ShellIconHook hook);
    // Runs the context menu at a point; tests answer it. Returns the chosen action or null.
    using MenuHook = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
    static MenuHook SetMenuHook(MenuHook hook);

    // Handlers of the list's events.
    void OnSelChanged();
    void OnRightClick(const QPoint& globalPos);
    void OnDoubleClick(QTreeWidgetItem* row);
    void OnKeyDown(int key);
    void OnRowExpanded();
    void OnColumnWidthChanged(int oldWidth, int newWidth);
    void OnDropFiles(const QStringList& names);

    // IFileDropHandler
    void OnDragEnter(CDropInfo* info, unsigned keyState, Qt::DropAction* effect) override;
    void OnDragOver(CDropInfo* info, unsigned keyState, Qt::DropAction* effect) override;
    void OnDragLeave(CDropInfo* info) override;
    void OnDrop(CDropInfo* info, unsigned keyState, Qt::DropAction* effect) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int Count() const;
    int CurrentIndex() const;
    QTreeWidgetItem* FileRow(int index) const;
    void FillTrackRows(QTreeWidgetItem* fileRow, CMediaItem* item);

    CConverterPage* m_page = nullptr;
    QStringList m_extensions;
    std::vector<QIcon> m_images;
    QPixmap m_watermark;
    CFileDropTarget m_dropTarget;
    bool m_autoSize = true;
    bool m_settingWidth = false;
};
