#pragma once

#include "web/ResumableTransfer.h"

#include "framework/RefCounted.h"

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class QObject;

// Downloads one address into one local file on a worker thread of its own,
// resuming from the file's current size. Progress goes to the notify object
// as CDownloadProgressEvent (WM_DOWNLOAD_PROGRESS): 0..10000 while the
// transfer runs, kDownloadEnded when it has ended, kDownloadWorkerEnded when
// the worker ends without having been asked to stop; Ok() then tells the
// outcome. The owner stops the job (or releases it) before the notify object
// goes.
class CFileDownload : public CRefCounted {
public:
    CFileDownload();

    void SetAddress(const QString& address) { m_address = address; }
    void SetLocalFile(const QString& path) { m_localFile = path; }
    const QString& Address() const { return m_address; }
    const QString& LocalFile() const { return m_localFile; }

    // Asks the file's length (one request, no retries). True when the answer
    // came, the job was not stopped and the computer is connected.
    bool QueryLength(const QString& address);
    // Starts the worker, from the local file's size when resume is set.
    // Nothing happens while an earlier worker is still held (see Stop).
    void Start(QObject* notify, bool resume);
    // Asks the worker to stop and waits for it; the worker looks at the
    // request at least every 50 ms.
    void Stop();
    // The transfer itself, on the calling thread.
    DownloadResult Download(const QString& address, const QString& localFile, qint64 resumeOffset);

    // The file's whole length (from QueryLength) and the bytes in the local file.
    qint64 Length() const { return m_fields.FileSize.load(); }
    qint64 Position() const { return m_fields.DownloadedSize.load(); }
    qint64 BytesReceived() const { return m_fields.BytesReceived.load(); }
    // The last transfer ended with DownloadOk.
    bool Ok() const { return m_ok.load(); }
    DownloadResult LastResult() const { return DownloadResult(m_result.load()); }
    // The last transfer gave up by itself (its file could not be written).
    bool GaveUp() const { return m_gaveUp.load(); }
    bool IsRunning() const { return m_running.load(); }
    qint64 ResumeOffset() const { return m_resumeOffset; }

    // For tests: the wait between attempts and how long a body may stall.
    void SetWait(std::function<void()> wait) { m_wait = std::move(wait); }
    void SetStallLimitMs(int ms) { m_stallLimitMs = ms; }

protected:
    ~CFileDownload() override;

private:
    void ThreadProc();

    QObject* m_notify = nullptr;
    std::atomic<bool> m_stop{false};
    QString m_address;
    QString m_localFile;
    TransferFields m_fields;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_ok{false};
    std::atomic<bool> m_gaveUp{false};
    std::atomic<int> m_result{DownloadOk};
    qint64 m_resumeOffset = 0;
    std::function<void()> m_wait;
    int m_stallLimitMs = -1;
};
