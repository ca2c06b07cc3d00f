#pragma once

// Carries the drags our windows start, in place of the window system's drag
// loop that the offscreen platform lacks: the mouse goes along the given
// points (global coordinates) with the button held, each window beneath gets
// the enter, move and leave events a window system sends, and the drag ends
// with a drop where the window under the last point took it.

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QUrl>
#include <qnamespace.h>

class QMimeData;
class QWidget;

class CFakeDragLoop {
public:
    CFakeDragLoop();
    ~CFakeDragLoop();
    CFakeDragLoop(const CFakeDragLoop&) = delete;
    CFakeDragLoop& operator=(const CFakeDragLoop&) = delete;

    // Where the mouse goes once a drag has begun.
    QList<QPoint> m_path;

    // What the last drag offered, and how it ended.
    int m_drags = 0;
    QStringList m_formats;
    QList<QUrl> m_urls;
    Qt::DropAction m_result = Qt::IgnoreAction;
    QWidget* m_droppedOn = nullptr;

    Qt::DropAction Run(const QMimeData& data, Qt::DropActions allowed);
};
