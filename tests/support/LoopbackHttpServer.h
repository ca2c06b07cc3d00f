#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A small HTTP/1.1 server for tests on 127.0.0.1 with a port of the system's
// choosing. It serves files, byte strings and folders with ranges, and
// answers registered routes; each answer can misbehave on purpose: stop
// after some bytes, pause, trickle, lie about its length or its range, never
// end its headers. Nothing listens beyond the loopback address.

struct LoopbackRequest {
    std::string method;
    std::string target; // as sent: path and query
    std::string path;   // without the query
    std::string query;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    std::string Header(const std::string& name) const;
    // Start of a "Range: bytes=N-" header; -1 without one.
    qint64 RangeStart() const;
    // Value of one cookie the request sent; empty when absent.
    std::string Cookie(const std::string& name) const;
};

struct LoopbackResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When set the body is this file's bytes from fileOffset on (fileLength
    // bytes; -1 to its end), streamed from the disk.
    std::string filePath;
    qint64 fileOffset = 0;
    qint64 fileLength = -1;
    // Content-Length sent: -1 the body's true size; -2 none (the body ends
    // when the connection closes); any other value is sent as it stands.
    qint64 contentLength = -1;
    // Body bytes sent before the connection is dropped; -1 all of them.
    qint64 dropAfter = -1;
    // After this many body bytes the server waits pauseMs (-1: until
    // ReleasePauses or the server ends) before sending the rest, or, after
    // the last byte, before ending the answer.
    qint64 pauseAfter = -1;
    int pauseMs = -1;
    // Trickle: pieces of throttleBytes with throttleMs between them.
    qint64 throttleBytes = 0;
    int throttleMs = 0;
    // Header lines without end, as a broken server sends them.
    bool endlessHeaders = false;

    LoopbackResponse& Header(const std::string& name, const std::string& value);
    static LoopbackResponse Html(const std::string& page, int status = 200);
    static LoopbackResponse Redirect(const std::string& location, int status = 302);
};

using LoopbackHandler = std::function<LoopbackResponse(const LoopbackRequest&)>;

// How a served file or byte string answers a request.
struct LoopbackServeOptions {
    enum class RangeMode { Honour, Ignore, Refuse };
    RangeMode range = RangeMode::Honour;
    // A ranged answer starts this many bytes before the start asked for.
    qint64 startEarlier = 0;
    // A ranged answer names this start in its Content-Range (the body still
    // starts where it really starts).
    std::optional<qint64> claimedRangeStart;
    // Added to the true Content-Length.
    qint64 contentLengthDelta = 0;
    bool sendContentLength = true;
    std::string contentType = "application/octet-stream";
    // Sent as ETag and Last-Modified when set. A ranged request whose
    // If-Range matches neither is answered with the whole file, unless the
    // server ignores If-Range.
    std::string etag;
    std::string lastModified;
    bool ignoreIfRange = false;
    qint64 dropAfter = -1;
    qint64 pauseAfter = -1;
    int pauseMs = -1;
    qint64 throttleBytes = 0;
    int throttleMs = 0;
};

class CLoopbackHttpServer {
public:
    CLoopbackHttpServer();
    ~CLoopbackHttpServer();
    CLoopbackHttpServer(const CLoopbackHttpServer&) = delete;
    CLoopbackHttpServer& operator=(const CLoopbackHttpServer&) = delete;

    bool IsListening() const { return m_listenFd >= 0; }
    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    std::string Origin() const;
    // Origin followed by path ("/..." expected).
    std::string Url(const std::string& path) const;
    QString QUrlText(const std::string& path) const { return QString::fromStdString(Url(path)); }

    // Answers requests for exactly path (query ignored) with handler. A later
    // registration for the same path replaces the earlier one.
    void Route(const std::string& path, LoopbackHandler handler);
    void ServeBytes(const std::string& path, std::string bytes, LoopbackServeOptions options = {});
    void ServeFile(const std::string& path, const QString& file, LoopbackServeOptions options = {});
    // Every file under folder at prefix + its relative path; .html and .htm
    // pages as text/html.
    void ServeFolder(const std::string& prefix, const QString& folder, LoopbackServeOptions options = {});

    // The answer a served resource of size bytes gives to request (its body
    // left for the caller to fill in).
    static LoopbackResponse RangeAnswer(const LoopbackRequest& request, qint64 size,
                                        const LoopbackServeOptions& options);

    // Ends every pause that waits for release.
    void ReleasePauses();
    // Answers that have sent their bytes up to pauseAfter and wait in the pause.
    int PausedAnswers() const { return m_pausedAnswers.load(); }

    std::vector<LoopbackRequest> Requests() const;
    int RequestCount(const std::string& path) const;
    // Connections accepted so far, and those that have ended (the client
    // hung up, or the server dropped it).
    int Connections() const { return m_connections.load(); }
    int ConnectionsEnded() const { return m_connectionsEnded.load(); }

private:
    void AcceptLoop();
    void Serve(int fd);
    bool Answer(int fd, const LoopbackRequest& request);
    bool SendAll(int fd, const char* data, std::size_t size);
    bool SendBody(int fd, const LoopbackResponse& response, qint64 total);
    // Waits up to ms (-1: until released); false when the server ends.
    bool Pause(int ms);
    LoopbackHandler FindHandler(const std::string& path) const;

    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_connectionsEnded{0};
    std::atomic<int> m_pausedAnswers{0};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::map<std::string, LoopbackHandler> m_routes;
    std::vector<std::pair<std::string, LoopbackHandler>> m_prefixes;
    std::vector<LoopbackRequest> m_requests;
    std::vector<std::thread> m_workers;
    std::vector<int> m_clientFds;

    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;
    int m_releases = 0;
};
