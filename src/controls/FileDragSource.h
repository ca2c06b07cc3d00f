#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QStringList>
#include <qnamespace.h>

#include <functional>

class QMimeData;
class QWidget;

// Results of a drag: dropped, or cancelled (Esc, or released where no drop was taken).
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;

// Drags a list of files out: as file addresses for other programs and as our
// own file block (empty for a move of rows inside a list). Made for one drag:
// fill m_files, SetFileData, DoDragDrop.
class CFileDragSource {
public:
    // The paths offered; the owner fills it.
    QStringList m_files;

    bool SetFileData();
    bool HasFileData() const { return m_fileDataSet; }
    // The data offered, a new copy for each receiver; nullptr before SetFileData.
    QMimeData* CreateMimeData() const;
    // Runs the drag from the source window; E_FAIL without file data.
    HRESULT DoDragDrop(QWidget* source, Qt::DropActions allowed, Qt::DropAction* effect);
    // The effect the target answered last during the drag.
    Qt::DropAction LastDropEffect() const { return m_lastEffect; }

    // Tests: what carries the drag in place of the window system's loop (the
    // offscreen platform has none); it gets the data offered and answers the
    // effect of the drop, or Qt::IgnoreAction. Empty: the window system's.
    using DragLoop = std::function<Qt::DropAction(QWidget* source, const QMimeData& data, Qt::DropActions allowed)>;
    static void SetDragLoop(DragLoop loop);

private:
    bool m_fileDataSet = false;
    Qt::DropAction m_lastEffect = Qt::IgnoreAction;
    QByteArray m_block;
    QStringList m_dataFiles;
};
