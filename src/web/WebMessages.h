#pragma once

#include "framework/EventTypes.h"
#include "web/WorkerChannel.h"

#include <QEvent>
#include <QtGlobal>

#include <memory>

// Progress of a transfer, posted to the window that watches it. The source is
// the task or job that transfers; the value is the progress in hundredths of
// a percent (0..10000) while it runs, kDownloadEnded when the transfer has
// ended and kDownloadWorkerEnded when a worker ends without having been asked
// to stop (its result is then the task's).
inline const QEvent::Type WM_DOWNLOAD_PROGRESS = EventType(AppEvent::DownloadProgress);
constexpr qint64 kDownloadEnded = -1;
constexpr qint64 kDownloadWorkerEnded = -2;

class CDownloadProgressEvent final : public QEvent {
public:
    CDownloadProgressEvent(const void* source, qint64 value, std::shared_ptr<CWorkerChannel> channel = nullptr)
        : QEvent(WM_DOWNLOAD_PROGRESS), m_source(source), m_value(value), m_channel(std::move(channel))
    {
    }

    const void* Source() const { return m_source; }
    qint64 Value() const { return m_value; }
    // False for a report its owner stopped listening to while it was on its way.
    bool IsCurrent() const { return !m_channel || m_channel->IsOpen(); }

private:
    const void* m_source;
    qint64 m_value;
    std::shared_ptr<CWorkerChannel> m_channel;
};
