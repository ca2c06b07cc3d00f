#include "web/HttpClient.h"

#include "web/HttpClientRequest.h"

#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>

namespace {

// Longest wait between two looks at the cancel flag.
constexpr int kPollMs = 50;
constexpr long kMaxRedirects = 10;

void GlobalInit()
{
    static std::once_flag once;
    // call_once runs the global init a single time even when several threads open clients or touch
    // the jar at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The program's one cookie jar, shared by every easy handle.
class CCookieShare {
public:
    CCookieShare()
    {
        GlobalInit();
        m_share = curl_share_init();
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CCookieShare::Lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CCookieShare::Unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        // Cookies and the DNS cache both live in the share, so a lookup or cookie from one
        // transfer serves every later one.
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~CCookieShare() { curl_share_cleanup(m_share); }

    CURLSH* Handle() const { return m_share; }

    // An easy handle on the jar alone, for reading and writing cookies.
    template <typename F> void WithJar(F&& use)
    {
        CURL* easy = curl_easy_init();
        if (!easy)
            return;
        curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
        // An empty file name switches on libcurl's cookie engine without reading any file; without
        // it the jar cannot be read or written through this handle.
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        use(easy);
        curl_easy_cleanup(easy);
    }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        // Each kind of shared data has its own mutex, so a cookie update never blocks a DNS
        // lookup; the modulo keeps the index inside the array.
        static_cast<CCookieShare*>(self)->m_locks[std::size_t(data) % kLocks].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self)
    {
        static_cast<CCookieShare*>(self)->m_locks[std::size_t(data) % kLocks].unlock();
    }

    static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* m_share = nullptr;
    std::array<std::mutex, kLocks> m_locks;
};

CCookieShare& Cookies()
{
    static CCookieShare share;
    return share;
}

// Every scheme but https gets 80.
int DefaultPort(const QString& scheme) { return scheme == QLatin1String("https") ? 443 : 80; }

// The credentials of links, by server ("scheme://host:port").
struct CredentialStore {
    std::mutex mutex;
    std::map<std::string, std::pair<std::string, std::string>> byServer;
};

CredentialStore& Credentials()
{
    static CredentialStore store;
    return store;
}

// "scheme://host:port" of an address, the port written out.
std::string ServerKey(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
            QString::number(url.port(DefaultPort(scheme))))
        .toStdString();
}

// The password of the user name for the address's server; a user name
// given with the address keeps only its own password.
void RememberedCredentials(const QUrl& address, std::string& user, std::string& password)
{
    CredentialStore& store = Credentials();
    std::lock_guard lock(store.mutex);
    const auto found = store.byServer.find(ServerKey(address));
    // An empty user takes the stored user and password; a user that differs from the stored one
    // gets nothing, and user and password stay as they were.
    if (found == store.byServer.end() || (!user.empty() && user != found->second.first))
        return;
    user = found->second.first;
    password = found->second.second;
}

// The address as libcurl gets it: without a sign-in or a fragment, and with
// a path of at least "/".
QUrl BareAddress(const QUrl& address)
{
    // Dropping the user info keeps user name and password out of the URL handed to libcurl;
    // SetCredentials passes them as options instead.
    QUrl bare = address.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    if (bare.path().isEmpty())
        bare.setPath(QStringLiteral("/"));
    // Port 0 names no port: the scheme's own is meant.
    if (bare.port() == 0)
        bare.setPort(-1);
    return bare;
}

} // namespace

void CHttpArgument::Clear()
{
    name.clear();
    value.clear();
    file = false;
}

QUrl ParseWebAddress(const QString& text)
{
    QString written = text.trimmed();
    if (written.isEmpty())
        return {};
    if (!written.contains(QLatin1String("://")))
        written.prepend(QLatin1String("http://"));
    QUrl url(written, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    // Over-long parts give an empty, invalid address, the same as an unknown scheme.
    if (url.host().size() > 256 || url.path().size() > 2048 || url.query().size() > 2048)
        return {};
    if (url.port() == 0)
        url.setPort(-1);
    return url;
}

std::string AsciiLower(std::string text)
{
    // Only A to Z move, by 32; bytes of any other encoding stay unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string AsciiTrim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    // For "  ab \r\n", first is 2 and last is 3, giving "ab"; a text of only blanks returns empty
    // above.
    return text.substr(first, last - first + 1);
}

std::string HttpHeaderValue(const std::string& rawHeaders, const std::string& name)
{
    std::size_t begin = 0;
    while (begin < rawHeaders.size()) {
        // A final line with no CRLF still counts, running to the end of the text.
        std::size_t end = rawHeaders.find("\r\n", begin);
        if (end == std::string::npos)
            end = rawHeaders.size();
        const std::string line = rawHeaders.substr(begin, end - begin);
        const auto colon = line.find(':');
        // The key is trimmed and lowered, but name is not, so name must already be lower case:
        // "content-type" finds "Content-Type: text/html" and gives "text/html".
        if (colon != std::string::npos && AsciiLower(AsciiTrim(line.substr(0, colon))) == name)
            return AsciiTrim(line.substr(colon + 1));
        // Skips the CRLF; past the end the loop stops and no header was found.
        begin = end + 2;
    }
    return {};
}

CHttpClient::CHttpClient() = default;

CHttpClient::~CHttpClient()
{
    Close();
}

bool CHttpClient::Open(const QUrl& server, const char* userAgent)
{
    // Releases any handles of an earlier Open before new ones are made.
    Close();
    const QString scheme = server.scheme().toLower();
    // ftp passes here, but StartRequest sends only http and https.
    if (server.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp")))
        return false;
    GlobalInit();
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    if (!m_multi || !m_easy) {
        Close();
        return false;
    }
    m_server = server;
    m_address = QUrl();
    m_userAgent = userAgent ? userAgent : "";
    // Open clears cookies, arguments and the client's own cancel flag; the owner's flag from
    // SetCancelFlag stays.
    ClearCookies();
    ClearArguments();
    m_cancelled = false;
    return true;
}

bool CHttpClient::SendRequest(const QUrl& address, int kind, const char* referrer, qint64 rangeStart)
{
    const QUrl whole = address.isRelative() ? m_server.resolved(address) : address;
    bool sent = false;
    switch (kind) {
    case kHttpGet: sent = Get(whole, referrer, rangeStart); break;
    case kHttpPostForm: sent = PostForm(whole, referrer); break;
    case kHttpPostMultipart: sent = PostMultipart(whole, referrer); break;
    default: break;
    }
    if (!sent) {
        CloseRequest();
        return false;
    }
    // Address changes only after a request that went through.
    m_address = whole;
    return true;
}

bool CHttpClient::Get(const QUrl& address, const char* referrer, qint64 rangeStart)
{
    return StartRequest(address, referrer, rangeStart, kHttpGet);
}

bool CHttpClient::PostForm(const QUrl& address, const char* referrer)
{
    return StartRequest(address, referrer, 0, kHttpPostForm);
}

bool CHttpClient::PostMultipart(const QUrl& address, const char* referrer)
{
    return StartRequest(address, referrer, 0, kHttpPostMultipart);
}

std::string CHttpClient::BuildFormBody() const
{
    std::string body;
    // The escaping uses the client's handle when there is one.
    CURL* escaper = m_easy ? static_cast<CURL*>(m_easy) : nullptr;
    auto escape = [escaper](const std::string& text) {
        // For name "a b" and value "x&y" this yields "a%20b=x%26y".
        char* escaped = curl_easy_escape(escaper, text.c_str(), int(text.size()));
        std::string result = escaped ? escaped : "";
        curl_free(escaped);
        return result;
    };
    for (const CHttpArgument& argument : m_arguments) {
        if (!body.empty())
            body += '&';
        body += escape(argument.name) + '=' + escape(argument.value);
    }
    return body;
}

void CHttpClient::AttachBody(int kind)
{
    CURL* easy = static_cast<CURL*>(m_easy);
    Request* request = m_request.get();
    if (kind == kHttpPostForm) {
        const std::string body = BuildFormBody();
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes, so the local
        // body may go when this returns.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else if (kind == kHttpPostMultipart) {
        // The mime tree is kept in the Request, which outlives the transfer that reads it.
        request->mime = curl_mime_init(easy);
        for (const CHttpArgument& argument : m_arguments) {
            curl_mimepart* part = curl_mime_addpart(request->mime);
            curl_mime_name(part, argument.name.c_str());
            if (!argument.file) {
                curl_mime_data(part, argument.value.c_str(), argument.value.size());
                continue;
            }
            // A file that cannot be read still names itself, with no content.
            // Only the file's own name goes out, not the folders above it.
            const QFileInfo info(QString::fromStdString(argument.value));
            if (!info.isFile() || !info.isReadable() || curl_mime_filedata(part, argument.value.c_str()) != CURLE_OK)
                curl_mime_data(part, "", 0);
            curl_mime_filename(part, info.fileName().toStdString().c_str());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, request->mime);
    }
}

void CHttpClient::SetTransferOptions(const QByteArray& url)
{
    CURL* easy = static_cast<CURL*>(m_easy);
    Request* request = m_request.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    // Only http and https are allowed, for the first address and for every redirect target.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // On a redirect libcurl sends the previous address as Referer.
    curl_easy_setopt(easy, CURLOPT_AUTOREFERER, 1L);
    // Without signals libcurl may run on any worker thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A cancelled request must not wait for a name lookup still running.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    // 256 KiB, the most each body callback may hand over at once.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Request::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    // The transfer-info callback is called only with progress turned on.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Request::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request);
    curl_easy_setopt(easy, CURLOPT_SHARE, Cookies().Handle());
    // After the reset the cookie engine is off; an empty file name turns it on against the shared
    // jar.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

void CHttpClient::SetCredentials(const QUrl& address)
{
    CURL* easy = static_cast<CURL*>(m_easy);
    // The sign-in goes apart from the address, so that no password ever
    // stands in it.
    std::string user = (address.userName().isEmpty() ? m_server : address).userName(QUrl::FullyDecoded).toStdString();
    std::string password;
    // The stored password fills in only when the user matches or none was given.
    RememberedCredentials(address, user, password);
    // A user name without a password ("user@host") signs in to nothing.
    if (!user.empty() && !password.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
    }
    // libcurl's own rule, said here as ours: credentials never follow a
    // redirect to another host.
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
}

void CHttpClient::SetRequestHeaders(qint64 rangeStart)
{
    Request* request = m_request.get();
    request->headers = curl_slist_append(request->headers, "Accept: */*");
    if (rangeStart >= 1) {
        // rangeStart 1000 gives "1000-", sent as "Range: bytes=1000-"; 0 asks for the whole body.
        const std::string range = std::to_string(rangeStart) + '-';
        curl_easy_setopt(static_cast<CURL*>(m_easy), CURLOPT_RANGE, range.c_str()); // copied by curl
        // If-Range goes out only with a Range, never on a whole-file request.
        if (!m_ifRange.empty())
            request->headers = curl_slist_append(request->headers, ("If-Range: " + m_ifRange).c_str());
    }
}

bool CHttpClient::StartRequest(const QUrl& address, const char* referrer, qint64 rangeStart, int kind)
{
    // Drops the previous Request and detaches the handle before it is reset for the new one.
    CloseRequest();
    m_unreachable = false;
    m_errorText.clear();
    const QString scheme = address.scheme().toLower();
    if (!m_easy || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    CURL* easy = static_cast<CURL*>(m_easy);
    // libcurl 7.88 forgets the list of cookie files at a reset without freeing it; emptied first,
    // the list goes while the shared jar stays.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
    // The reset clears every option of the previous request, so each request sets all of its own
    // below.
    curl_easy_reset(easy);

    m_request = std::make_unique<Request>();
    Request* request = m_request.get();
    request->owner = this;

    // Cookies are set for the bare address, so their host and folder match what libcurl requests.
    const QUrl bare = BareAddress(address);
    SetTransferOptions(bare.toEncoded());
    if (referrer && *referrer)
        curl_easy_setopt(easy, CURLOPT_REFERER, referrer);
    SetCredentials(address);
    SetRequestHeaders(rangeStart);
    // These go into the program-wide jar, so they stay for later requests of every client too.
    for (const CHttpArgument& cookie : m_cookies)
        HttpCookies::Set(bare, cookie.name, cookie.value);

    AttachBody(kind);
    // The header list belongs to the Request and so lasts as long as the transfer.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);

    // The multi handle runs the transfer, so Pump can wait with a short poll and look at the
    // cancel flags between waits.
    if (curl_multi_add_handle(static_cast<CURLM*>(m_multi), easy) != CURLM_OK) {
        CloseRequest();
        return false;
    }
    request->attached = true;
    // Headers in mean the request went through, even when the body broke off
    // right behind them: Read tells that part.
    if (!Pump(true) || !request->headersDone) {
        CloseRequest();
        return false;
    }
    return true;
}

bool CHttpClient::Pump(bool untilHeaders)
{
    Request* request = m_request.get();
    CURLM* multi = static_cast<CURLM*>(m_multi);
    for (;;) {
        // A cancelled request returns false, which closes it in StartRequest or ends a read.
        if (IsCancelled())
            return false;
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // done is set even on success; the body may still lie buffered in the Request.
            request->done = true;
            const CURLcode result = message->data.result;
            request->failed = result != CURLE_OK;
            if (request->failed && !IsCancelled()) {
                m_errorText = QString::fromUtf8(curl_easy_strerror(result));
                // Only failures before any header count as unreachable: a break-off after headers
                // means a server did answer.
                m_unreachable = !request->headersDone &&
                                (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT ||
                                 result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_OPERATION_TIMEDOUT);
            }
            if (!request->headersDone && !request->failed) {
                // An answer without a body whose last block was a redirect curl
                // did not follow: that block is the answer.
                request->finalHeaders = request->block;
                request->headersDone = true;
            }
        }
        // Headers-only waits stop at the headers; body waits stop at any buffered byte or the end.
        if (untilHeaders ? (request->headersDone || request->done) : (request->Buffered() > 0 || request->done))
            return true;
        // A paused transfer returns without waiting, so the caller can take the bytes that caused
        // the pause.
        if (request->paused)
            return true;
        // A server that took the connection owes its answer within the
        // receive time-out, as it owes the body's bytes.
        if (!request->sent) {
            curl_off_t pretransfer = 0;
            if (curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK &&
                pretransfer > 0) {
                request->sent = true;
                request->lastActivity = std::chrono::steady_clock::now();
            }
        }
        // Nothing for the receive time-out (before the request went out:
        // connect and receive time-outs together) breaks the answer off.
        const auto quiet = std::chrono::steady_clock::now() - request->lastActivity;
        // With the defaults a request not yet sent may stay quiet for 120000 + 60000 = 180000 ms;
        // once sent or answered, for 60000 ms.
        const int limitMs =
            request->headersDone || request->sent ? m_receiveTimeoutMs : m_connectTimeoutMs + m_receiveTimeoutMs;
        if (quiet > std::chrono::milliseconds(limitMs)) {
            request->done = true;
            request->failed = true;
            // A server that took the request and said nothing: its owner tells
            // the user why, as for any other failed request.
            m_errorText = QString::fromUtf8(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
            return true;
        }
        // The 50 ms ceiling on the poll bounds how long a cancel goes unnoticed.
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
}


void CHttpClient::CloseRequest()
{
    if (!m_request)
        return;
    // Detaching first stops the multi handle from calling callbacks whose user data is the Request
    // freed next.
    if (m_request->attached)
        curl_multi_remove_handle(static_cast<CURLM*>(m_multi), static_cast<CURL*>(m_easy));
    m_request.reset();
}

void CHttpClient::Close()
{
    CloseRequest();
    // CloseRequest has already removed the easy handle from the multi, so each can be freed on its
    // own.
    if (m_easy)
        curl_easy_cleanup(static_cast<CURL*>(m_easy));
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    m_easy = nullptr;
    m_multi = nullptr;
}

bool CHttpClient::HasRequest() const
{
    // A request that ended well still counts, since its body may still be read; one that failed
    // does not.
    return m_request && !(m_request->done && m_request->failed);
}

bool CHttpClient::IsConnected() const
{
    return m_easy != nullptr;
}

void CHttpClient::AddArgument(const std::string& name, const std::string& value, bool file)
{
    m_arguments.push_back(CHttpArgument{name, value, file});
}

void CHttpClient::AddCookie(const std::string& name, const std::string& value)
{
    m_cookies.push_back(CHttpArgument{name, value, false});
}

void CHttpClient::ClearArguments()
{
    m_arguments.clear();
}

void CHttpClient::ClearCookies()
{
    m_cookies.clear();
}

void CHttpClient::Cancel()
{
    m_cancelled = true;
}

bool CHttpClient::IsCancelled() const
{
    return m_cancelled.load() || (m_cancelFlag && m_cancelFlag->load());
}

void CHttpClient::SetTimeouts(int connectMs, int receiveMs)
{
    // Zero or negative limits become 1 ms.
    m_connectTimeoutMs = std::max(1, connectMs);
    m_receiveTimeoutMs = std::max(1, receiveMs);
}

namespace HttpCookies {

namespace {

std::string NetscapeLine(const std::string& host, const std::string& path, bool secure, const std::string& name,
                         const std::string& value)
{
    // Netscape fields in order: domain, subdomains flag, path, secure flag, expiry 0 (a session
    // cookie), name, value.
    return host + "\tFALSE\t" + (path.empty() ? std::string("/") : path) + '\t' + (secure ? "TRUE" : "FALSE")
        + "\t0\t" + name + '\t' + value;
}

void AddLine(const std::string& line)
{
    Cookies().WithJar([&line](CURL* easy) { curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str()); });
}

} // namespace

void Set(const QUrl& url, const std::string& name, const std::string& value)
{
    if (url.host().isEmpty() || name.empty())
        return;
    // The cookie belongs to the folder of the address, as a browser keeps it.
    QString path = url.path(QUrl::FullyEncoded);
    // "/a/b/c.html" keeps "/a/b/", chopped below to "/a/b"; an empty path becomes empty here, and
    // NetscapeLine writes "/".
    path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    AddLine(NetscapeLine(url.host().toLower().toStdString(), path.toStdString(), false, name, value));
}

void AddSetCookieLine(const std::string& host, const std::string& line)
{
    std::string text = line;
    // substr of a short line gives all of it, so a line under 11 bytes is compared whole.
    if (AsciiLower(text.substr(0, 11)) == "set-cookie:")
        text = text.substr(11);
    std::string name;
    std::string value;
    std::string path = "/";
    std::string domain = AsciiLower(host);
    bool tailMatch = false;
    bool secure = false;
    std::size_t start = 0;
    bool first = true;
    // Each ';'-separated field is read in turn; for "a=1; Path=/x; Domain=.ex.org; Secure" the
    // first gives the name "a" and the value "1".
    while (start <= text.size()) {
        auto end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string field = AsciiTrim(text.substr(start, end - start));
        const auto equals = field.find('=');
        const std::string key = AsciiTrim(field.substr(0, equals));
        const std::string fieldValue = equals == std::string::npos ? std::string() : AsciiTrim(field.substr(equals + 1));
        if (first) {
            name = key;
            value = fieldValue;
            first = false;
        } else if (AsciiLower(key) == "path" && !fieldValue.empty()) {
            path = fieldValue;
        } else if (AsciiLower(key) == "domain" && !fieldValue.empty()) {
            // A leading dot is dropped and added back below, with the subdomains flag, so
            // ".ex.org" and "ex.org" give the same cookie.
            domain = AsciiLower(fieldValue.front() == '.' ? fieldValue.substr(1) : fieldValue);
            tailMatch = true;
        } else if (AsciiLower(key) == "secure") {
            secure = true;
        }
        start = end + 1;
    }
    if (name.empty() || domain.empty())
        return;
    std::string cookie = NetscapeLine(domain, path, secure, name, value);
    // NetscapeLine began with the domain and "\tFALSE" (its size plus 6 bytes); that head becomes
    // ".ex.org\tTRUE", so subdomains match too.
    if (tailMatch)
        cookie = '.' + domain + "\tTRUE" + cookie.substr(domain.size() + 6);
    AddLine(cookie);
}

std::vector<std::string> All()
{
    std::vector<std::string> lines;
    Cookies().WithJar([&lines](CURL* easy) {
        curl_slist* list = nullptr;
        // libcurl hands over its own copy of the list, freed once the lines are copied.
        if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK)
            return;
        for (curl_slist* item = list; item; item = item->next)
            lines.emplace_back(item->data);
        curl_slist_free_all(list);
    });
    return lines;
}

void Clear()
{
    // libcurl reads "ALL" as a command that erases every cookie in the jar.
    AddLine("ALL");
}

} // namespace HttpCookies

namespace HttpCredentials {

QString TakeFromLink(const QString& link)
{
    QUrl url = ParseWebAddress(link);
    // A link without a password comes back unchanged, and nothing is stored.
    if (!url.isValid() || url.password().isEmpty())
        return link;
    {
        CredentialStore& store = Credentials();
        std::lock_guard lock(store.mutex);
        // A later link with a password for the same server replaces the pair stored before.
        store.byServer[ServerKey(url)] = {url.userName(QUrl::FullyDecoded).toStdString(),
                                          url.password(QUrl::FullyDecoded).toStdString()};
    }
    url.setPassword(QString());
    return url.toString();
}

void Clear()
{
    CredentialStore& store = Credentials();
    std::lock_guard lock(store.mutex);
    store.byServer.clear();
}

} // namespace HttpCredentials
