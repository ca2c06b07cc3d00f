#pragma once

#include "framework/EventTypes.h"

#include <QEvent>
#include <QtGlobal>

// Progress of a transfer, posted to the window that watches it. The source is
// the task or job that transfers; the value is the progress in hundredths of
// a percent (0..10000) while it runs, kDownloadEnded when the transfer has
// ended and kDownloadWorkerEnded when a file download's worker ends without
// having been asked to stop.
inline const QEvent::Type WM_DOWNLOAD_PROGRESS = EventType(AppEvent::DownloadProgress);
constexpr qint64 kDownloadEnded = -1;
constexpr qint64 kDownloadWorkerEnded = -2;

class CDownloadProgressEvent final : public QEvent {
public:
    CDownloadProgressEvent(const void* source, qint64 value)
        : QEvent(WM_DOWNLOAD_PROGRESS), m_source(source), m_value(value)
    {
    }

    const void* Source() const { return m_source; }
    qint64 Value() const { return m_value; }

private:
    const void* m_source;
    qint64 m_value;
};
