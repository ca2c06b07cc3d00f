/*
 * Serves HTTP/1.1 on a kernel-chosen loopback port for tests. One thread accepts connections, and
 * each connection gets its own worker thread. Handlers come from exact routes first, then from the
 * longest matching prefix. ServeBytes, ServeFile and ServeFolder build handlers whose responses
 * RangeAnswer shapes to honour or misstate ranges and lengths and to drop, pause or throttle the
 * body. Each parsed request is logged under m_mutex before it is answered. A wake pipe plus
 * m_stopping breaks every poll at teardown, while ReleasePauses bumps a counter that frees answers
 * held in Pause.
 */
#include "support/LoopbackHttpServer.h"

#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// A connection whose request head grows past this without a blank line is closed.
constexpr std::size_t kMaxRequestHead = 64 * 1024;
// Largest piece sent in one go; it also sizes the buffer for file reads.
constexpr std::size_t kSendPiece = 256 * 1024;

std::string Lower(std::string text)
{
    // ASCII-only lowering, independent of locale; bytes outside A-Z pass through unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string Trim(const std::string& text)
{
    // An all-whitespace string gives empty; otherwise both ends are cut, so " gzip " becomes
    // "gzip".
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

const char* Reason(int status)
{
    // Unlisted codes get a generic phrase, so the status line stays well formed for any status a
    // handler sets.
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Waits until fd is readable or the wake pipe fires; false on the latter or
// after timeoutMs.
bool WaitReadable(int fd, int wakeFd, int timeoutMs)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    // A ready wake pipe wins even when fd is also ready, so a stopping server never starts another
    // read.
    if (ready <= 0 || (fds[1].revents & POLLIN))
        return false;
    // POLLHUP or POLLERR without POLLIN still counts as readable, so the following recv sees the
    // close or error and returns.
    return fds[0].revents != 0;
}

// Needs a request line with two spaces; anything after the second, such as the version, is
// ignored. Header names are trimmed and lowered and values trimmed. A repeated header keeps its
// last value, and lines without a colon are skipped.
bool ParseHead(const std::string& head, LoopbackRequest& request)
{
    const auto lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const auto space1 = first.find(' ');
    const auto space2 = first.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos)
        return false;
    request.method = first.substr(0, space1);
    // "GET /a/b?x=1 HTTP/1.1" gives target "/a/b?x=1", path "/a/b" and query "x=1".
    request.target = first.substr(space1 + 1, space2 - space1 - 1);
    const auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    request.query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
    std::size_t start = lineEnd + 2;
    while (start < head.size()) {
        auto end = head.find("\r\n", start);
        if (end == std::string::npos)
            end = head.size();
        const std::string line = head.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
        // Skips the CRLF; the last line has none, so start passes the end and the loop stops.
        start = end + 2;
    }
    return true;
}

} // namespace

std::string LoopbackRequest::Header(const std::string& name) const
{
    // Names were stored lowered, so the lookup ignores case; an absent header gives empty.
    const auto found = headers.find(Lower(name));
    return found == headers.end() ? std::string() : found->second;
}

qint64 LoopbackRequest::RangeStart() const
{
    const std::string range = Lower(Header("range"));
    if (range.rfind("bytes=", 0) != 0)
        return -1;
    // Only the first number is read: "bytes=500-999" gives 500 and the end is ignored. A suffix
    // form like "bytes=-500" parses as negative, which RangeAnswer treats as no range.
    return std::atoll(range.c_str() + 6);
}

std::string LoopbackRequest::Cookie(const std::string& name) const
{
    // Pairs are split on ';' and trimmed, and names are compared exactly, case included. The first
    // match wins: for "a=1; b=2", Cookie("b") is "2". A missing cookie gives empty.
    const std::string cookies = Header("cookie");
    std::size_t start = 0;
    while (start < cookies.size()) {
        auto end = cookies.find(';', start);
        if (end == std::string::npos)
            end = cookies.size();
        const std::string pair = Trim(cookies.substr(start, end - start));
        const auto equals = pair.find('=');
        if (equals != std::string::npos && pair.substr(0, equals) == name)
            return pair.substr(equals + 1);
        start = end + 1;
    }
    return {};
}

LoopbackResponse& LoopbackResponse::Header(const std::string& name, const std::string& value)
{
    // Keeps insertion order and duplicates, and returns itself so calls chain.
    headers.emplace_back(name, value);
    return *this;
}

LoopbackResponse LoopbackResponse::Html(const std::string& page, int status)
{
    LoopbackResponse response;
    response.status = status;
    response.body = page;
    response.Header("Content-Type", "text/html; charset=utf-8");
    return response;
}

LoopbackResponse LoopbackResponse::Redirect(const std::string& location, int status)
{
    LoopbackResponse response;
    response.status = status;
    response.Header("Location", location);
    return response;
}

CLoopbackHttpServer::CLoopbackHttpServer()
{
    // Any setup failure returns early, leaving no listening socket and no accept thread, so the
    // server simply never answers. Binding port 0 lets the kernel pick one, which getsockname
    // reads back.
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    m_listenFd = fd;
    m_port = ntohs(address.sin_port);
    // Started last, after m_listenFd and m_port are set, because AcceptLoop uses them.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

CLoopbackHttpServer::~CLoopbackHttpServer()
{
    // Order matters. Setting m_stopping and writing the wake pipe makes every poll return. Bumping
    // m_releases frees paused answers. The accept thread is joined before m_workers is collected,
    // so no worker is added afterwards.
    m_stopping = true;
    if (m_wakePipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(m_wakePipe[1], &byte, 1);
    }
    {
        std::lock_guard lock(m_pauseMutex);
        ++m_releases;
    }
    m_pauseChanged.notify_all();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // shutdown breaks workers blocked in recv or send on these sockets, so the joins below can
        // finish.
        for (int fd : m_clientFds)
            ::shutdown(fd, SHUT_RDWR);
        // Swapped out under the lock and joined outside it, since each exiting worker takes
        // m_mutex.
        workers.swap(m_workers);
    }
    for (std::thread& worker : workers)
        worker.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    for (int fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::string CLoopbackHttpServer::Origin() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string CLoopbackHttpServer::Url(const std::string& path) const
{
    return Origin() + path;
}

void CLoopbackHttpServer::Route(const std::string& path, LoopbackHandler handler)
{
    std::lock_guard lock(m_mutex);
    // A later Route for the same path replaces the earlier handler.
    m_routes[path] = std::move(handler);
}

void CLoopbackHttpServer::ServeBytes(const std::string& path, std::string bytes, LoopbackServeOptions options)
{
    // The bytes live in one shared const string, so every copy of the handler, on any worker,
    // reads the same data.
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    Route(path, [shared, options](const LoopbackRequest& request) {
        LoopbackResponse response = RangeAnswer(request, qint64(shared->size()), options);
        if (response.status != 416)
            response.body = shared->substr(std::size_t(response.fileOffset));
        response.fileOffset = 0;
        return response;
    });
}

void CLoopbackHttpServer::ServeFile(const std::string& path, const QString& file, LoopbackServeOptions options)
{
    // Encoded once for open(). Existence and size are checked per request, so a test can create,
    // grow or delete the file between requests.
    const std::string local = QFile::encodeName(file).toStdString();
    Route(path, [local, file, options](const LoopbackRequest& request) {
        if (!QFileInfo::exists(file))
            return LoopbackResponse::Html("<html><body>Not found</body></html>", 404);
        LoopbackResponse response = RangeAnswer(request, QFileInfo(file).size(), options);
        if (response.status != 416)
            response.filePath = local;
        return response;
    });
}

void CLoopbackHttpServer::ServeFolder(const std::string& prefix, const QString& folder, LoopbackServeOptions options)
{
    const QString root = QDir(folder).absolutePath();
    auto handler = [prefix, root, options](const LoopbackRequest& request) {
        // FindHandler routes only paths that start with prefix, so the prefix is cut by length:
        // "/files/" and "/files/a/b.txt" leave "a/b.txt".
        const QString relative = QString::fromStdString(request.path.substr(prefix.size()));
        const QString local = QDir::cleanPath(root + QLatin1Char('/') + relative);
        // cleanPath folds ".." segments, so a path that resolves outside root fails the startsWith
        // check and gets 404, as do folders and missing files.
        if (!local.startsWith(root) || !QFileInfo(local).isFile())
            return LoopbackResponse::Html("<html><body>Not found</body></html>", 404);
        LoopbackServeOptions fileOptions = options;
        const QString suffix = QFileInfo(local).suffix().toLower();
        // Only .html and .htm override the content type; other files keep the option's type.
        if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
            fileOptions.contentType = "text/html; charset=utf-8";
        LoopbackResponse response = RangeAnswer(request, QFileInfo(local).size(), fileOptions);
        if (response.status != 416)
            response.filePath = QFile::encodeName(local).toStdString();
        return response;
    };
    std::lock_guard lock(m_mutex);
    // For equal prefixes the first registered wins, since FindHandler replaces its pick only on a
    // strictly longer match.
    m_prefixes.emplace_back(prefix, handler);
}

LoopbackResponse CLoopbackHttpServer::RangeAnswer(const LoopbackRequest& request, qint64 size,
                                                  const LoopbackServeOptions& options)
{
    // Builds the status, headers and send plan but no body. Callers attach bytes or a file, and
    // fileOffset and fileLength say which part to send.
    LoopbackResponse response;
    response.Header("Content-Type", options.contentType);
    response.dropAfter = options.dropAfter;
    response.pauseAfter = options.pauseAfter;
    response.pauseMs = options.pauseMs;
    response.throttleBytes = options.throttleBytes;
    response.throttleMs = options.throttleMs;

    if (!options.etag.empty())
        response.Header("ETag", options.etag);
    if (!options.lastModified.empty())
        response.Header("Last-Modified", options.lastModified);

    const qint64 asked = request.RangeStart();
    const std::string ifRange = request.Header("if-range");
    // A range is honoured only when If-Range is absent, ignored by option, or equals the served
    // ETag or Last-Modified. On a mismatch the answer falls through to a full one starting at
    // offset 0.
    const bool sameVersion = ifRange.empty() || options.ignoreIfRange ||
                             (!options.etag.empty() && ifRange == options.etag) ||
                             (!options.lastModified.empty() && ifRange == options.lastModified);
    qint64 start = 0;
    if (asked >= 0 && sameVersion && options.range != LoopbackServeOptions::RangeMode::Ignore) {
        if (options.range == LoopbackServeOptions::RangeMode::Refuse || asked >= size) {
            response.status = 416;
            response.Header("Content-Range", "bytes */" + std::to_string(size));
            response.contentLength = 0;
            return response;
        }
        // startEarlier begins the body before the asked offset, clamped at 0, and
        // claimedRangeStart can make the header report another start. With size 1000, asked 400
        // and startEarlier 100, bytes 300..999 are sent under "bytes 300-999/1000".
        start = std::max<qint64>(0, asked - options.startEarlier);
        response.status = 206;
        const qint64 claimed = options.claimedRangeStart.value_or(start);
        response.Header("Content-Range",
                        "bytes " + std::to_string(claimed) + '-' + std::to_string(size - 1) + '/' + std::to_string(size));
    }
    response.fileOffset = start;
    response.fileLength = size - start;
    // -2 suppresses Content-Length. A nonzero delta states a wrong length, so 700 bytes with delta
    // 10 claims 710. Otherwise contentLength keeps its default for Answer to resolve.
    if (!options.sendContentLength)
        response.contentLength = -2;
    else if (options.contentLengthDelta != 0)
        response.contentLength = size - start + options.contentLengthDelta;
    return response;
}

void CLoopbackHttpServer::ReleasePauses()
{
    {
        std::lock_guard lock(m_pauseMutex);
        // Each Pause compares against the count it saw on entry, so this frees only the answers
        // waiting now; later pauses wait again.
        ++m_releases;
    }
    m_pauseChanged.notify_all();
}

std::vector<LoopbackRequest> CLoopbackHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers can read it while workers keep logging.
    return m_requests;
}

int CLoopbackHttpServer::RequestCount(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [&path](const LoopbackRequest& request) { return request.path == path; }));
}


void CLoopbackHttpServer::AcceptLoop()
{
    while (!m_stopping) {
        // Blocks without a timeout until a connection arrives or the wake pipe fires; accept
        // errors are skipped.
        if (!WaitReadable(m_listenFd, m_wakePipe[0], -1))
            break;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ++m_connections;
        std::lock_guard lock(m_mutex);
        // Rechecked under m_mutex, so a connection accepted during teardown is closed instead of
        // getting a worker the destructor would miss.
        if (m_stopping) {
            ::close(fd);
            break;
        }
        m_clientFds.push_back(fd);
        m_workers.emplace_back([this, fd] {
            Serve(fd);
            ++m_connectionsEnded;
            std::lock_guard workerLock(m_mutex);
            // The fd is removed under the lock before close, so the destructor never shuts down a
            // descriptor number that has already been closed and reused.
            m_clientFds.erase(std::remove(m_clientFds.begin(), m_clientFds.end(), fd), m_clientFds.end());
            ::close(fd);
        });
    }
}

void CLoopbackHttpServer::Serve(int fd)
{
    // Keeps the connection alive across requests. Bytes past one request stay in pending for the
    // next. Serving ends on stop, 10 s of silence, an oversized head, a peer close, a bad request
    // line, or when Answer says the connection cannot continue.
    std::string pending;
    while (!m_stopping) {
        // One request head, then its body.
        std::size_t headEnd;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            if (pending.size() > kMaxRequestHead || !WaitReadable(fd, m_wakePipe[0], 10000))
                return;
            char buffer[8192];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            pending.append(buffer, std::size_t(got));
        }
        LoopbackRequest request;
        if (!ParseHead(pending.substr(0, headEnd), request))
            return;
        pending.erase(0, headEnd + 4);
        // Only Content-Length bodies are read; a missing, non-numeric or negative value counts as
        // 0.
        const std::size_t bodyLength = std::size_t(std::max(0ll, std::atoll(request.Header("content-length").c_str())));
        while (pending.size() < bodyLength) {
            if (!WaitReadable(fd, m_wakePipe[0], 10000))
                return;
            char buffer[8192];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            pending.append(buffer, std::size_t(got));
        }
        request.body = pending.substr(0, bodyLength);
        pending.erase(0, bodyLength);
        {
            std::lock_guard lock(m_mutex);
            // Logged before answering, so by the time a test sees a response, its request is
            // already recorded.
            m_requests.push_back(request);
        }
        if (!Answer(fd, request))
            return;
    }
}

LoopbackHandler CLoopbackHttpServer::FindHandler(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    // Exact routes beat prefixes. Among prefixes the longest wins: both "/a/" and "/a/b/" match
    // "/a/b/c", and "/a/b/" is used. The handler is returned by copy, so it runs outside the lock.
    const auto route = m_routes.find(path);
    if (route != m_routes.end())
        return route->second;
    const std::pair<std::string, LoopbackHandler>* best = nullptr;
    for (const auto& prefix : m_prefixes) {
        if (path.rfind(prefix.first, 0) == 0 && (!best || prefix.first.size() > best->first.size()))
            best = &prefix;
    }
    return best ? best->second : LoopbackHandler();
}

bool CLoopbackHttpServer::Answer(int fd, const LoopbackRequest& request)
{
    const LoopbackHandler handler = FindHandler(request.path);
    const LoopbackResponse response = handler ? handler(request)
                                               : LoopbackResponse::Html("<html><body>Not found</body></html>", 404);

    // total is the number of bytes to send: the body size, or for a file its fileLength, or the
    // file's current size minus the offset when fileLength is negative. For HEAD it is 0, which is
    // also the stated length unless contentLength is set.
    qint64 total = qint64(response.body.size());
    if (!response.filePath.empty()) {
        total = response.fileLength;
        if (total < 0)
            total = QFileInfo(QFile::decodeName(response.filePath.c_str())).size() - response.fileOffset;
    }
    if (request.method == "HEAD")
        total = 0;

    std::string head = "HTTP/1.1 " + std::to_string(response.status) + ' ' + Reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.endlessHeaders) {
        if (!SendAll(fd, head.data(), head.size()))
            return false;
        // The head is never finished: 1000-byte filler headers go out until sending fails or the
        // server stops. Returning false always closes the connection afterwards.
        const std::string filler = "X-Filler: " + std::string(1000, 'a') + "\r\n";
        // Until the client gives up (or 64 MB, should it never).
        for (int i = 0; i < 64 * 1024 && !m_stopping; ++i) {
            if (!SendAll(fd, filler.data(), filler.size()))
                break;
        }
        return false;
    }
    // The connection closes after the answer when no length is sent (only closing ends such a
    // body), when a drop is planned, or when the client asked for it.
    const bool closeAfter = response.contentLength == -2 || response.dropAfter >= 0
        || Lower(request.Header("connection")) == "close";
    if (response.contentLength != -2)
        head += "Content-Length: " + std::to_string(response.contentLength == -1 ? total : response.contentLength) + "\r\n";
    if (closeAfter)
        head += "Connection: close\r\n";
    head += "\r\n";
    if (!SendAll(fd, head.data(), head.size()))
        return false;
    if (!SendBody(fd, response, total))
        return false;
    if (response.contentLength >= 0 && response.contentLength != total)
        return false; // the length was a lie: the connection cannot carry another answer
    return !closeAfter;
}

// Polls for writability, then sends without blocking, so a stalled client or a stop cannot hang
// it. It gives up after 10 s, on the wake pipe, on stop or on a hard error. MSG_NOSIGNAL keeps a
// closed peer from raising SIGPIPE.
bool CLoopbackHttpServer::SendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        if (m_stopping)
            return false;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, 10000) <= 0 || (fds[1].revents & POLLIN))
            return false;
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

bool CLoopbackHttpServer::SendBody(int fd, const LoopbackResponse& response, qint64 total)
{
    // Sends total bytes, from the file at fileOffset or from body. Each piece is capped by
    // kSendPiece, throttleBytes and the current limit. Reaching dropAfter fails the answer,
    // closing it mid-body. Reaching pauseAfter waits once in Pause before going on, so total 1000
    // with pauseAfter 300 sends 300, pauses, then sends 700.
    int file = -1;
    if (!response.filePath.empty()) {
        file = ::open(response.filePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return false;
    }
    std::vector<char> buffer(file >= 0 ? kSendPiece : 0);
    qint64 sent = 0;
    bool paused = false;
    bool ok = true;
    while (sent < total && ok) {
        qint64 limit = total;
        if (response.dropAfter >= 0)
            limit = std::min(limit, response.dropAfter);
        if (!paused && response.pauseAfter >= 0)
            limit = std::min(limit, response.pauseAfter);
        if (sent >= limit) {
            if (response.dropAfter >= 0 && sent >= response.dropAfter) {
                ok = false; // dropped: the connection closes mid-body
                break;
            }
            paused = true;
            ++m_pausedAnswers;
            const bool going = Pause(response.pauseMs);
            --m_pausedAnswers;
            if (!going) {
                ok = false;
                break;
            }
            continue;
        }
        qint64 piece = std::min<qint64>(limit - sent, qint64(kSendPiece));
        if (response.throttleBytes > 0)
            piece = std::min(piece, response.throttleBytes);
        if (file >= 0) {
            // A failed or empty read ends the answer as a failure. A short read is sent and
            // counted as it is.
            const ssize_t got = ::pread(file, buffer.data(), std::size_t(piece), response.fileOffset + sent);
            if (got <= 0) {
                ok = false;
                break;
            }
            ok = SendAll(fd, buffer.data(), std::size_t(got));
            sent += got;
        } else {
            ok = SendAll(fd, response.body.data() + sent, std::size_t(piece));
            sent += piece;
        }
        if (ok && response.throttleBytes > 0 && response.throttleMs > 0 && sent < total)
            ok = Pause(response.throttleMs) || !m_stopping;
    }
    if (file >= 0)
        ::close(file);
    if (ok && response.dropAfter >= 0 && sent >= response.dropAfter && sent < qint64(total))
        ok = false;
    // A pause after the last byte holds the answer open: without a length
    // the client cannot tell the body has ended.
    if (ok && !paused && response.pauseAfter >= 0 && sent == response.pauseAfter) {
        ++m_pausedAnswers;
        ok = Pause(response.pauseMs);
        --m_pausedAnswers;
    }
    return ok;
}

bool CLoopbackHttpServer::Pause(int ms)
{
    // Waits ms milliseconds, or without limit when ms is negative, ending early on stop or on any
    // ReleasePauses after entry. A timeout counts as success, and the result is false only while
    // stopping.
    std::unique_lock lock(m_pauseMutex);
    const int releases = m_releases;
    auto released = [this, releases] { return m_stopping || m_releases != releases; };
    if (ms < 0)
        m_pauseChanged.wait(lock, released);
    else
        m_pauseChanged.wait_for(lock, std::chrono::milliseconds(ms), released);
    return !m_stopping;
}
