#pragma once

#include "controls/KeyState.h"

#include <QPoint>
#include <qnamespace.h>
#include <QStringList>

class QMimeData;
class QWidget;


// What the drop target hands to its handler; valid only during the call.
class CDropInfo {
public:
    QWidget* m_window = nullptr;
    // In the window's own coordinates.
    QPoint m_point;
    // Empty except on a drop.
    QStringList m_paths;

    // True when the data holds a file list: our own block (possibly empty) or
    // local files. Addresses of other kinds (a browser's links) are no files.
    static bool HasFiles(const QMimeData* data);
    // Appends the dropped files' paths and returns how many the drop announces.
    int ReadFiles(const QMimeData* data);
};

// Implemented by a window that accepts dropped files. The effect is preset to
// copy; the handler may change it (Qt::IgnoreAction refuses the drop there).
class IFileDropHandler {
public:
    virtual ~IFileDropHandler() = default;
    virtual void OnDragEnter(CDropInfo* info, unsigned keyState, Qt::DropAction* effect) = 0;
    virtual void OnDragOver(CDropInfo* info, unsigned keyState, Qt::DropAction* effect) = 0;
    virtual void OnDragLeave(CDropInfo* info) = 0;
    virtual void OnDrop(CDropInfo* info, unsigned keyState, Qt::DropAction* effect) = 0;
};
