/*
 * Receives an HTTP answer through libcurl's callbacks and hands its body to a pull reader.
 * OnHeader gathers header lines into one block per status line and keeps the block of the final
 * answer. OnBody appends body bytes to a buffer in the Request and pauses the transfer when too
 * much waits unread, and OnProgress aborts once the owner is cancelled. Peek drives Pump, or
 * resumes a paused transfer, until bytes are buffered or the request is done; Consume advances the
 * read position, and Read combines the two. The getters query the easy handle and give 0 or empty
 * when no request is open.
 */
#include "web/HttpClientRequest.h"

#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes an answer may buffer ahead of the reader before the transfer pauses.
constexpr std::size_t kMaxBuffered = 1 << 20;
// Headers larger than this end the request: no answer needs them, and a
// server that never ends its headers must not fill the memory.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

int StatusOfBlock(const std::string& block)
{
    // "HTTP/1.1 200 OK"
    const auto space = block.find(' ');
    if (space == std::string::npos)
        return 0;
    // Parses the number after the first space. A block without a space, or without digits there,
    // gives 0, which counts as neither interim nor redirect.
    return std::atoi(block.c_str() + space + 1);
}

bool BlockHasLocation(const std::string& block)
{
    return AsciiLower(block).find("\nlocation:") != std::string::npos;
}

} // namespace

size_t CHttpClient::Request::OnHeader(char* data, size_t size, size_t count, void* self)
{
    auto* request = static_cast<Request*>(self);
    const std::size_t length = size * count;
    const std::string line(data, length);
    request->lastActivity = std::chrono::steady_clock::now();
    // A status line opens a new block and drops what came before, so the header limit counts each
    // answer's block on its own: a 100 Continue followed by a 200 leaves only the 200's block.
    if (StartsWith(line, "HTTP/")) {
        request->block = line;
        return length;
    }
    // The empty line ends a block. A 1xx block, or a 3xx block other than 304 that carries a
    // Location, is passed over because another block follows; any other block becomes
    // finalHeaders.
    if (line == "\r\n" || line == "\n") {
        const int status = StatusOfBlock(request->block);
        request->block += line;
        const bool interim = status >= 100 && status < 200;
        // curl goes on to the next address itself; that answer's headers follow.
        const bool redirected = status >= 300 && status < 400 && status != 304 && BlockHasLocation(request->block);
        if (!interim && !redirected) {
            request->finalHeaders = request->block;
            request->headersDone = true;
        }
        return length;
    }
    request->block += line;
    // Returning a count other than the length makes libcurl abort the transfer with a write error.
    if (request->block.size() > kMaxHeaderBytes)
        return 0;
    return length;
}

size_t CHttpClient::Request::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* request = static_cast<Request*>(self);
    const std::size_t length = size * count;
    // With kMaxBuffered bytes already unread, these bytes are refused and the transfer is paused.
    // libcurl delivers the same bytes again once Peek resumes it, so nothing is lost.
    if (request->Buffered() >= kMaxBuffered) {
        request->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    request->lastActivity = std::chrono::steady_clock::now();
    // Body bytes that arrive before any block was taken as final make the block received so far
    // the final one.
    if (!request->headersDone) {
        request->finalHeaders = request->block;
        request->headersDone = true;
    }
    // A fully read buffer is emptied before appending, so it holds only unread bytes rather than
    // the whole answer.
    if (request->readPos > 0 && request->readPos == request->body.size()) {
        request->body.clear();
        request->readPos = 0;
    }
    request->body.insert(request->body.end(), data, data + length);
    return length;
}

int CHttpClient::Request::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort the transfer.
    return static_cast<Request*>(self)->owner->IsCancelled() ? 1 : 0;
}

qint64 CHttpClient::Read(char* buffer, qint64 count)
{
    qint64 available = 0;
    // A null buffer or a count of zero or less reads nothing. A return of 0 stands alike for the
    // end of the answer, a failure or a cancel.
    const char* data = buffer ? Peek(count, available) : nullptr;
    if (!data)
        return 0;
    std::memcpy(buffer, data, std::size_t(available));
    Consume(available);
    return available;
}

const char* CHttpClient::Peek(qint64 count, qint64& available)
{
    available = 0;
    if (!m_request || count <= 0)
        return nullptr;
    Request* request = m_request.get();
    // Loops until bytes are buffered, the request is done, or Pump fails. At most count bytes are
    // offered, and the pointer is valid only until the next Consume or body callback changes the
    // vector.
    for (;;) {
        const std::size_t buffered = request->Buffered();
        if (buffered > 0) {
            available = qint64(std::min<std::size_t>(buffered, std::size_t(count)));
            return request->body.data() + request->readPos;
        }
        if (request->done)
            return nullptr;
        if (request->paused) {
            request->paused = false;
            request->lastActivity = std::chrono::steady_clock::now();
            curl_easy_pause(static_cast<CURL*>(m_easy), CURLPAUSE_CONT);
            continue;
        }
        if (!Pump(false)) {
            // Cancelled: the answer is broken off.
            request->done = true;
            request->failed = true;
            return nullptr;
        }
    }
}

void CHttpClient::Consume(qint64 count)
{
    Request* request = m_request.get();
    if (!request || count <= 0)
        return;
    // Clamped to the buffered bytes, so consuming more than is there just empties the buffer.
    request->readPos = std::min(request->body.size(), request->readPos + std::size_t(count));
    if (request->readPos == request->body.size()) {
        request->body.clear();
        request->readPos = 0;
    }
}

qint64 CHttpClient::GetContentLength() const
{
    if (!m_request || !m_easy)
        return 0;
    curl_off_t length = -1;
    if (curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return 0;
    // libcurl gives -1 when the length is unknown; that and a zero length both come back as 0.
    return length > 0 ? qint64(length) : 0;
}

int CHttpClient::GetStatusCode() const
{
    if (!m_request || !m_easy)
        return 0;
    long code = 0;
    if (curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
        return 0;
    return int(code);
}

std::string CHttpClient::GetContentType() const
{
    if (!m_request || !m_easy)
        return {};
    char* type = nullptr;
    if (curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || !type)
        return {};
    return type;
}

std::string CHttpClient::GetRawHeaders() const
{
    return m_request ? m_request->finalHeaders : std::string();
}

int CHttpClient::GetRawHeaders(char* buffer, int size) const
{
    if (!buffer || size <= 0)
        return 0;
    const std::string headers = GetRawHeaders();
    // Truncates to size - 1 bytes and always ends with a NUL. With 10 bytes of headers and size 4,
    // three bytes are copied and 3 is returned.
    const int length = std::min<int>(int(headers.size()), size - 1);
    std::memcpy(buffer, headers.data(), std::size_t(length));
    buffer[length] = '\0';
    return length;
}

std::string CHttpClient::GetEffectiveUrl() const
{
    if (!m_request || !m_easy)
        return {};
    char* url = nullptr;
    if (curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
        return {};
    // libcurl writes the sign-in it sends on a redirect into the address:
    // whoever asks for the address never gets it.
    const QUrl effective(QString::fromUtf8(url), QUrl::TolerantMode);
    // An address without user info is returned exactly as libcurl gave it; only one with user info
    // is reparsed and re-encoded.
    if (effective.userInfo().isEmpty())
        return url;
    return effective.adjusted(QUrl::RemoveUserInfo).toEncoded().toStdString();
}
