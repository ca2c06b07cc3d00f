/*
 * Runs one address-to-file transfer through CResumableTransfer, either on the caller's thread or
 * on a worker that Start creates and Stop joins. m_stop is the cancel flag shared by the length
 * query, the transfer and Stop. Progress and the worker's end reach the notify object as posted
 * events.
 */
#include "web/FileDownload.h"

#include "web/Connection.h"
#include "web/HttpClient.h"
#include "web/WebMessages.h"

#include "framework/FileSize.h"

#include <QCoreApplication>
#include <QUrl>

CFileDownload::CFileDownload() = default;

CFileDownload::~CFileDownload()
{
    // Joins the worker before the members it uses are destroyed.
    Stop();
}

bool CFileDownload::QueryLength(const QString& address)
{
    const QUrl url = ParseWebAddress(address);
    CHttpClient client;
    if (!url.isValid() || !client.Open(url, kHttpUserAgent))
        return false;
    // Lets Stop cut the length request short.
    client.SetCancelFlag(&m_stop);
    if (!client.SendRequest(url, kHttpGet, nullptr, 0)) {
        client.Close();
        return false;
    }
    // The whole header block is in once the request returns: asking again
    // would give the same length.
    m_fields.FileSize = client.GetContentLength();
    const bool ok = !m_stop.load() && client.HasRequest() && ConnectionState().IsConnected();
    client.Close();
    return ok;
}

void CFileDownload::Start(QObject* notify, bool resume)
{
    m_notify = notify;
    // Resuming continues from the local file's current size; otherwise the transfer starts at 0.
    m_resumeOffset = resume ? QueryFileSize(m_localFile) : 0;
    m_stop = false;
    m_ok = false;
    // A worker that has finished but was never joined still counts as joinable, so Start does
    // nothing until Stop has joined it; the fields above are reset even then.
    if (m_thread.joinable())
        return;
    m_running = true;
    m_thread = std::thread([this] { ThreadProc(); });
}

void CFileDownload::ThreadProc()
{
    const DownloadResult result = Download(m_address, m_localFile, m_resumeOffset);
    m_result = result;
    m_ok = result == DownloadOk;
    // The owner hears of every end it did not ask for, a give-up included.
    if (!m_stop.load() && m_notify)
        QCoreApplication::postEvent(m_notify, new CDownloadProgressEvent(this, kDownloadWorkerEnded));
    // Cleared only after the end event is posted.
    m_running = false;
}

void CFileDownload::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // Cleared so the next Start or QueryLength is not cancelled at once.
    m_stop = false;
}

DownloadResult CFileDownload::Download(const QString& address, const QString& localFile, qint64 resumeOffset)
{
    m_fields.BytesReceived = 0;
    CResumableTransfer transfer(m_fields, m_stop, CResumableTransfer::Kind::File);
    if (m_wait)
        transfer.SetWait(m_wait);
    if (m_stallLimitMs > 0)
        transfer.SetStallLimitMs(m_stallLimitMs);
    // The progress sink posts to the notify object that was current when the transfer began.
    QObject* notify = m_notify;
    if (notify) {
        transfer.SetProgressSink([this, notify](qint64 value) {
            QCoreApplication::postEvent(notify, new CDownloadProgressEvent(this, value));
        });
    }
    const DownloadResult result = transfer.Download(address, localFile, resumeOffset, true);
    m_gaveUp = transfer.GaveUp();
    return result;
}
