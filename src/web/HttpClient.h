#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The user agent every request of the program sends.
inline constexpr char kHttpUserAgent[] = "Mozilla/4.0 (compatible; )";

// Kinds of SendRequest.
enum HttpRequestKind : int {
    kHttpGet = 0,
    kHttpPostForm = 1,
    kHttpPostMultipart = 2,
};

// One field of a form POST, or one cookie. With the file flag the value is the
// path of a local file sent as a file part of a multipart POST.
struct CHttpArgument {
    std::string name;
    std::string value;
    bool file = false;

    void Clear();
};

// The one reading of an address the program fetches: without a scheme it
// is http; only http and https, in any capitals, with a host are taken, and
// no host longer than 256 characters nor a path or query longer than 2048.
// Anything else gives an invalid address. An explicit port 0 is the scheme's
// default port.
QUrl ParseWebAddress(const QString& text);

// Header texts are ASCII: these leave every other byte as it is.
std::string AsciiLower(std::string text);
std::string AsciiTrim(const std::string& text);
// The value of the first header called name (lower case) in an answer's
// header block, trimmed; empty when there is none.
std::string HttpHeaderValue(const std::string& rawHeaders, const std::string& name);

// A client for HTTP and HTTPS on libcurl. One object talks to one server and
// has at most one request open; the caller sends a request, asks the answer's
// headers and then pulls the body with Read. Each transfer makes its own
// client and uses it on one thread. Redirects are followed (http and https
// only, at most 10). Status codes are not judged: an error page is an answer
// like any other.
//
// Every wait inside the client looks at the cancel flag at least every 50 ms,
// so a request ends soon after its owner asks it to stop, whatever it waits on.
class CHttpClient {
public:
    CHttpClient();
    virtual ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Prepares requests to the server of url (http or https; ftp prepares
    // nothing to send) with the user agent. A user name in url is the
    // sign-in's; its password comes from HttpCredentials.
    bool Open(const QUrl& server, const char* userAgent);

    // Sends a request of kind (HttpRequestKind) for address, handed whole to
    // libcurl (a relative address is taken against the server's), and
    // returns once the answer's headers are in. On failure the request is
    // closed (Read gives 0) and the client stays usable for another request.
    bool SendRequest(const QUrl& address, int kind, const char* referrer, qint64 rangeStart);

    // The validator (an entity tag or a date) that the next ranged requests
    // send in If-Range: a server whose file no longer matches it answers
    // with the whole file instead of the range. Empty sends none.
    void SetIfRange(std::string validator) { m_ifRange = std::move(validator); }

    // GET of address; from rangeStart on when it is 1 or more ("Range: bytes=N-").
    virtual bool Get(const QUrl& address, const char* referrer, qint64 rangeStart);
    // POST of the arguments url-encoded.
    virtual bool PostForm(const QUrl& address, const char* referrer);
    // POST of the arguments as multipart/form-data; file arguments send the file.
    virtual bool PostMultipart(const QUrl& address, const char* referrer);

    // Up to count bytes of the answer's body; waits until some arrive. 0 at the
    // end of the body, on failure, when cancelled and without a request.
    qint64 Read(char* buffer, qint64 count);
    // The same bytes left where they came in, for a caller that writes them
    // on without a copy: up to count of them, waited for as Read does, and
    // kept until Consume says how many were used. Null at the end.
    const char* Peek(qint64 count, qint64& available);
    void Consume(qint64 count);

    // The answer's Content-Length; 0 when absent.
    qint64 GetContentLength() const;
    // The final answer's status code; 0 without an answer.
    int GetStatusCode() const;
    // The answer's Content-Type; empty when absent.
    std::string GetContentType() const;
    // The final answer's status line and headers, CRLF separated.
    std::string GetRawHeaders() const;
    // The same copied into buffer (at most size - 1 bytes and a NUL); the
    // length copied, 0 without an answer.
    int GetRawHeaders(char* buffer, int size) const;
    // The address that answered, after redirects, without any user name or
    // password; empty without an answer.
    std::string GetEffectiveUrl() const;

    // Ends the request and the connection.
    void Close();

    // True while a request is open: sent, and its body not broken off.
    bool HasRequest() const;
    // The last request found no server: its name did not resolve, the
    // connection was refused or no answer came before the connect time-out.
    bool ServerUnreachable() const { return m_unreachable; }
    // Why the last request failed, in libcurl's words (also a time-out and
    // too many redirects); empty when it did not or was cancelled.
    QString ErrorText() const { return m_errorText; }
    bool IsConnected() const;

    // Fields of the next POST and cookies of the next requests.
    void AddArgument(const std::string& name, const std::string& value, bool file = false);
    void AddCookie(const std::string& name, const std::string& value);
    void ClearArguments();
    void ClearCookies();
    const std::vector<CHttpArgument>& Arguments() const { return m_arguments; }

    // The owner's stop flag, read by every wait; may be null.
    void SetCancelFlag(const std::atomic<bool>* flag) { m_cancelFlag = flag; }
    // Ends what the client waits on; callable from any thread.
    void Cancel();
    bool IsCancelled() const;

    // Limits of a connect and of a body without any byte (defaults 120 s and 60 s).
    void SetTimeouts(int connectMs, int receiveMs);

    // The server of Open, and the address of the last request sent successfully.
    const QUrl& Server() const { return m_server; }
    const QUrl& Address() const { return m_address; }

    // The url-encoded form body of the arguments.
    std::string BuildFormBody() const;

private:
    struct Request;

    bool StartRequest(const QUrl& address, const char* referrer, qint64 rangeStart, int kind);
    // The parts of a request on the handle StartRequest has reset, in the
    // order it sets them: the address, redirects, time-outs, callbacks and
    // cookie jar; the sign-in for the address's server; the headers.
    void SetTransferOptions(const QByteArray& url);
    void SetCredentials(const QUrl& address);
    void SetRequestHeaders(qint64 rangeStart);
    // Sets the form or multipart body of a POST; a GET has none.
    void AttachBody(int kind);
    bool Pump(bool untilHeaders);
    void CloseRequest();

    void* m_multi = nullptr; // CURLM*
    void* m_easy = nullptr;  // CURL*
    std::unique_ptr<Request> m_request;

    QUrl m_server;
    QUrl m_address;
    std::string m_userAgent;
    std::string m_ifRange;
    std::vector<CHttpArgument> m_arguments;
    std::vector<CHttpArgument> m_cookies;

    int m_connectTimeoutMs = 120000;
    int m_receiveTimeoutMs = 60000;
    const std::atomic<bool>* m_cancelFlag = nullptr;
    std::atomic<bool> m_cancelled{false};
    bool m_unreachable = false;
    QString m_errorText;
};

// The one cookie store of the program: every request sends its cookies and
// keeps the cookies its answers set; the embedded browser feeds it too.
namespace HttpCookies {
// Sets a cookie for url's host and folder.
void Set(const QUrl& url, const std::string& name, const std::string& value);
// Adds a cookie line as an answer of host would set it ("name=value; path=/...").
void AddSetCookieLine(const std::string& host, const std::string& line);
// Every cookie held, in the Netscape cookie file format, one a line.
std::vector<std::string> All();
void Clear();
} // namespace HttpCookies

// The user names and passwords the user wrote into links, for this run only:
// each goes as HTTP credentials to its own server (scheme, host and port) and
// to no other, also after a redirect, and is never written anywhere.
namespace HttpCredentials {
// The link without its password; a user name and password in it are kept
// for its server.
QString TakeFromLink(const QString& link);
void Clear();
} // namespace HttpCredentials
