/*
 * Snapshots the owner's file list into a drop block and file addresses, then runs one drag with
 * that data through QDrag or, when one is set, the test drag loop.
 */
#include "controls/FileDragSource.h"

#include "controls/FileDropBlock.h"

#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {

CFileDragSource::DragLoop s_dragLoop;

} // namespace

void CFileDragSource::SetDragLoop(DragLoop loop)
{
    s_dragLoop = std::move(loop);
}

// Later edits to m_files are not offered until this is called again; an empty list still yields
// the 22-byte block.
bool CFileDragSource::SetFileData()
{
    m_block = BuildFileDropBlock(m_files);
    m_dataFiles = m_files;
    m_fileDataSet = true;
    return true;
}

QMimeData* CFileDragSource::CreateMimeData() const
{
    if (!m_fileDataSet)
        return nullptr;
    // The caller owns the new object: QDrag takes it below, and the test loop path wraps it in a
    // unique_ptr.
    auto* data = new QMimeData;
    data->setData(kFileDropMimeType, m_block);
    QList<QUrl> urls;
    for (const QString& path : m_dataFiles)
        urls << QUrl::fromLocalFile(path);
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

HRESULT CFileDragSource::DoDragDrop(QWidget* source, Qt::DropActions allowed, Qt::DropAction* effect)
{
    if (effect)
        *effect = Qt::IgnoreAction;
    if (!m_fileDataSet || !source)
        return E_FAIL;
    m_lastEffect = Qt::IgnoreAction;
    if (s_dragLoop) {
        const std::unique_ptr<QMimeData> data(CreateMimeData());
        const Qt::DropAction result = s_dragLoop(source, *data, allowed);
        m_lastEffect = result;
        if (effect)
            *effect = result;
        return result == Qt::IgnoreAction ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP;
    }
    QDrag drag(source);
    drag.setMimeData(CreateMimeData());
    // Tracks the target's answer while the drag runs, for LastDropEffect.
    QObject::connect(&drag, &QDrag::actionChanged, [this](Qt::DropAction action) { m_lastEffect = action; });
    const Qt::DropAction result = drag.exec(allowed);
    if (effect)
        *effect = result;
    return result == Qt::IgnoreAction ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP;
}
