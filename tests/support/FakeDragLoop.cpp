/*
 * Installs itself as the drag loop of CFileDragSource and plays each drag along m_path. It sends
 * enter, move and leave events to the drop-accepting windows under each point, then a drop at the
 * last point. Each drag resets the recorded result, so the public fields describe only the latest
 * one. A drag ends with Qt::IgnoreAction when the path is empty, when no window is under its end,
 * or when the last window refused the drag. m_droppedOn is set only when the drop itself is
 * accepted.
 */
#include "support/FakeDragLoop.h"

#include "controls/FileDragSource.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace {

// The window under a point that takes drops, as the window system finds it.
QWidget* DropWindowAt(QPoint global)
{
    // Climbs from the widget under the point to the nearest ancestor that accepts drops. It stops
    // with null at the top-level window rather than crossing into another window.
    QWidget* widget = QApplication::widgetAt(global);
    while (widget && !widget->acceptDrops())
        widget = widget->isWindow() ? nullptr : widget->parentWidget();
    return widget;
}

} // namespace

CFakeDragLoop::CFakeDragLoop()
{
    CFileDragSource::SetDragLoop([this](QWidget*, const QMimeData& data, Qt::DropActions allowed) {
        return Run(data, allowed);
    });
}

CFakeDragLoop::~CFakeDragLoop()
{
    CFileDragSource::SetDragLoop({});
}

Qt::DropAction CFakeDragLoop::Run(const QMimeData& data, Qt::DropActions allowed)
{
    ++m_drags;
    m_formats = data.formats();
    m_urls = data.urls();
    m_result = Qt::IgnoreAction;
    m_droppedOn = nullptr;
    // QPointer turns null if the target widget is deleted while handling an event, so no event
    // goes to a dead widget.
    QPointer<QWidget> target;
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
    QPoint last;
    for (const QPoint& global : m_path) {
        last = global;
        QWidget* under = DropWindowAt(global);
        if (under != target) {
            if (target) {
                QDragLeaveEvent leave;
                QCoreApplication::sendEvent(target, &leave);
            }
            target = under;
            // A new window starts unaccepted until its enter event says otherwise.
            accepted = false;
            if (target) {
                QDragEnterEvent enter(target->mapFromGlobal(global), allowed, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &enter);
                accepted = enter.isAccepted();
                action = enter.dropAction();
            }
        }
        if (!target)
            continue;
        // A window that took the enter gets its moves taken unless it refuses them.
        QDragMoveEvent move(target->mapFromGlobal(global), allowed, &data, Qt::LeftButton, Qt::NoModifier);
        // The move starts with the previous answer, so a window that accepted the enter keeps
        // accepting unless its handler ignores the move.
        move.setAccepted(accepted);
        QCoreApplication::sendEvent(target, &move);
        accepted = move.isAccepted();
        action = move.dropAction();
    }
    if (!target)
        return m_result;
    // The drag ends as a leave when the last window refused it or accepted it with no action.
    if (!accepted || action == Qt::IgnoreAction) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(target, &leave);
        return m_result;
    }
    // The drop uses the last point and no button, because the button is released when the drag
    // ends.
    QDropEvent drop(target->mapFromGlobal(last), allowed, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    if (drop.isAccepted()) {
        m_result = drop.dropAction();
        m_droppedOn = target;
    }
    return m_result;
}
