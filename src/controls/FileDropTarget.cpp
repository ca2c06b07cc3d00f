/*
 * Bridges Qt drag events on one registered window to an IFileDropHandler. An event filter turns
 * enter, move, leave and drop into handler calls with a CDropInfo built on the stack, the mouse
 * and key state translated to MK_ flags, and the answered effect written back to the event.
 * CDropInfo reads paths from the program's own file block when present, otherwise from local file
 * addresses.
 */
#include "controls/FileDropTarget.h"

#include "controls/FileDropBlock.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>
#include <QWidget>

namespace {

// The path of a dropped file address. An address may name the machine it
// came from: file://localhost/... or file://<this host>/... is a file here
// like file:///...; another machine's keeps its //host form, which no local
// path has.
QString LocalPathOf(const QUrl& url)
{
    // Without a host, toLocalFile gives the path; with localhost or this machine's name, the path
    // part alone is used.
    const QString host = url.host();
    if (host.isEmpty())
        return url.toLocalFile();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return url.path();
    if (host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0)
        return url.path();
    return url.toLocalFile();
}

} // namespace

bool CDropInfo::HasFiles(const QMimeData* data)
{
    if (!data)
        return false;
    // Our own block counts even when it lists no files, so a drag of list rows is still
    // recognised.
    if (data->hasFormat(kFileDropMimeType))
        return true;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

int CDropInfo::ReadFiles(const QMimeData* data)
{
    if (!data)
        return 0;
    if (data->hasFormat(kFileDropMimeType)) {
        QStringList paths;
        // A malformed block gives no paths, and local addresses alongside it are then not
        // consulted.
        if (!ReadFileDropBlock(data->data(kFileDropMimeType), &paths))
            return 0;
        m_paths << paths;
        return static_cast<int>(paths.size());
    }
    // Only local files: a dropped web address is never taken for a path.
    int count = 0;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        m_paths << LocalPathOf(url);
        ++count;
    }
    return count;
}

CFileDropTarget::~CFileDropTarget() { Revoke(); }

bool CFileDropTarget::Register(QWidget* window, IFileDropHandler* handler)
{
    Revoke();
    if (!window)
        return false;
    m_window = window;
    m_handler = handler;
    // Saved so that Revoke can hand the window back its own drop setting.
    m_windowAcceptedDrops = window->acceptDrops();
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    return true;
}

void CFileDropTarget::Revoke()
{
    // m_window is a QPointer, so a window already destroyed is skipped here.
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->setAcceptDrops(m_windowAcceptedDrops);
    }
    m_window = nullptr;
    m_handler = nullptr;
}

unsigned CFileDropTarget::KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    unsigned state = 0;
    // For example, the left button with Ctrl held gives 0x01 | 0x08 = 0x09.
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    if (modifiers & Qt::AltModifier)
        state |= MK_ALT;
    return state;
}

bool CFileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Copy unless the handler says otherwise; with no handler every drag is taken as a copy.
        Qt::DropAction effect = Qt::CopyAction;
        if (m_handler) {
            CDropInfo info;
            info.m_window = m_window;
            info.m_point = drag->position().toPoint();
            const unsigned keys = KeyState(drag->buttons(), drag->modifiers());
            if (event->type() == QEvent::DragEnter)
                m_handler->OnDragEnter(&info, keys, &effect);
            else
                m_handler->OnDragOver(&info, keys, &effect);
        }
        // The enter is always taken, so that the moves keep coming and the
        // handler can still change its answer.
        drag->setDropAction(effect);
        // Ignoring a move refuses the drop at that point only; the next move asks the handler
        // again.
        if (effect == Qt::IgnoreAction && event->type() == QEvent::DragMove)
            drag->ignore();
        else
            drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        if (m_handler) {
            CDropInfo info;
            info.m_window = m_window;
            m_handler->OnDragLeave(&info);
        }
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // A drop without a file list is refused before the handler is called.
        if (!CDropInfo::HasFiles(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        Qt::DropAction effect = Qt::CopyAction;
        CDropInfo info;
        info.m_window = m_window;
        info.m_point = drop->position().toPoint();
        // The announced count is not used; the handler reads info.m_paths.
        info.ReadFiles(drop->mimeData());
        if (m_handler)
            m_handler->OnDrop(&info, KeyState(drop->buttons(), drop->modifiers()), &effect);
        drop->setDropAction(effect);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}
