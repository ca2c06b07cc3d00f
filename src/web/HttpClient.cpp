#include "web/HttpClient.h"

#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <cstring>
#include <mutex>

namespace {

// Bytes an answer may buffer ahead of the reader before the transfer pauses.
constexpr std::size_t kMaxBuffered = 1 << 20;
// Headers larger than this end the request: no answer needs them, and a
// server that never ends its headers must not fill the memory.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Longest wait between two looks at the cancel flag.
constexpr int kPollMs = 50;
constexpr long kMaxRedirects = 10;

void GlobalInit()
{
    static std::once_flag once;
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
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        use(easy);
        curl_easy_cleanup(easy);
    }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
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

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

int DefaultPort(int scheme)
{
    switch (scheme) {
    case kHttpSchemeFtp: return 21;
    case kHttpSchemeHttps: return 443;
    default: return 80;
    }
}

// Host as it stands in an address: IPv6 literals in brackets.
std::string HostForUrl(const std::string& host)
{
    if (host.find(':') != std::string::npos && host.front() != '[')
        return '[' + host + ']';
    return host;
}

int StatusOfBlock(const std::string& block)
{
    // "HTTP/1.1 200 OK"
    const auto space = block.find(' ');
    if (space == std::string::npos)
        return 0;
    return std::atoi(block.c_str() + space + 1);
}

bool BlockHasLocation(const std::string& block)
{
    return Lower(block).find("\nlocation:") != std::string::npos;
}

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

std::string ServerKey(int scheme, const std::string& host, int port)
{
    return std::to_string(scheme) + "://" + Lower(host) + ':' + std::to_string(port > 0 ? port : DefaultPort(scheme));
}

// A user name given with the request keeps only its own password.
void RememberedCredentials(int scheme, const std::string& host, int port, std::string& user, std::string& password)
{
    CredentialStore& store = Credentials();
    std::lock_guard lock(store.mutex);
    const auto found = store.byServer.find(ServerKey(scheme, host, port));
    if (found == store.byServer.end() || (!user.empty() && user != found->second.first))
        return;
    user = found->second.first;
    password = found->second.second;
}

} // namespace

void CHttpArgument::Clear()
{
    name.clear();
    value.clear();
    file = false;
}

bool ParseUrl(const std::string& url, ParsedUrl& parts)
{
    parts = ParsedUrl();
    std::size_t authority = 0;
    const auto colon = url.find(':');
    if (colon != std::string::npos && colon + 1 < url.size() && url[colon + 1] == '/') {
        parts.scheme = url.substr(0, colon);
        authority = std::min(colon + 3, url.size());
    } else {
        parts.scheme = "http";
    }

    const auto slash = url.find('/', authority);
    const std::size_t hostEnd = slash == std::string::npos ? url.size() : slash;
    std::size_t hostStart = authority;
    const auto at = url.find('@', authority);
    if (at != std::string::npos && at < hostEnd) {
        const auto userColon = url.find(':', authority);
        if (userColon != std::string::npos && userColon < at) {
            parts.user = url.substr(authority, userColon - authority);
            parts.password = url.substr(userColon + 1, at - userColon - 1);
        }
        hostStart = at + 1;
    }

    std::string hostPart = url.substr(hostStart, hostEnd - hostStart);
    std::size_t portColon = std::string::npos;
    if (!hostPart.empty() && hostPart.front() == '[') {
        // An IPv6 literal: its colons are not the port's.
        const auto close = hostPart.find(']');
        if (close != std::string::npos && close + 1 < hostPart.size() && hostPart[close + 1] == ':')
            portColon = close + 1;
    } else {
        portColon = hostPart.find(':');
    }
    if (portColon != std::string::npos) {
        const std::string port = hostPart.substr(portColon + 1);
        parts.host = hostPart.substr(0, portColon);
        const bool numeric = !port.empty() && port.size() <= 5
            && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
        parts.port = numeric ? std::atoi(port.c_str()) : 0;
        if (parts.port > 65535)
            parts.port = 0;
    } else {
        parts.host = hostPart;
        parts.port = parts.scheme == "https" ? 443 : parts.scheme == "ftp" ? 21 : 80;
    }
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    parts.path = slash == std::string::npos ? std::string("/") : url.substr(slash);

    for (const std::string* text : {&parts.scheme, &parts.user, &parts.password, &parts.host, &parts.path}) {
        if (text->size() > kMaxUrlComponent)
            return false;
    }
    return true;
}

bool SplitUrl(const QString& url, QString& host, QString& path, QString* origin)
{
    host.clear();
    path.clear();
    if (origin)
        origin->clear();
    QString text = url.trimmed();
    if (text.isEmpty())
        return false;
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));

    const QUrl parsed(text, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    if (parsed.host().size() > 256 || parsed.path().size() > 2048 || parsed.query().size() > 2048)
        return false;

    // The path exactly as written: everything after the authority.
    const int authority = text.indexOf(QLatin1String("://")) + 3;
    int rest = text.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = text.indexOf(end, authority);
        if (at >= 0)
            rest = std::min(rest, at);
    }
    path = text.mid(rest);
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    host = parsed.host();
    if (origin) {
        const QString scheme = parsed.scheme().toLower();
        *origin = scheme + QLatin1String("://") + (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host);
        if (parsed.port() > 0)
            *origin += QLatin1Char(':') + QString::number(parsed.port());
    }
    return true;
}

std::string CookieUrl(int scheme, const std::string& host, int port, const std::string& path)
{
    std::string url;
    if (scheme == kHttpSchemeHttp)
        url = "http://";
    else if (scheme == kHttpSchemeHttps)
        url = "https://";
    url += HostForUrl(host);
    if (!(port == 80 && scheme == kHttpSchemeHttp) && !(port == 443 && scheme == kHttpSchemeHttps))
        url += ':' + std::to_string(port);
    return url + path;
}

struct CHttpClient::Request {
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::string block;        // header block being received
    std::string finalHeaders; // the answer's own block, once complete
    bool headersDone = false;
    bool attached = false;
    bool done = false;
    bool failed = false;
    bool paused = false;
    // When a byte last came (or the request started).
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    std::vector<char> body;
    std::size_t readPos = 0;
    const CHttpClient* owner = nullptr;

    std::size_t Buffered() const { return body.size() - readPos; }

    ~Request()
    {
        curl_slist_free_all(headers);
        curl_mime_free(mime);
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* request = static_cast<Request*>(self);
        const std::size_t length = size * count;
        const std::string line(data, length);
        request->lastActivity = std::chrono::steady_clock::now();
        if (StartsWith(line, "HTTP/")) {
            request->block = line;
            return length;
        }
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
        if (request->block.size() > kMaxHeaderBytes)
            return 0;
        return length;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        auto* request = static_cast<Request*>(self);
        const std::size_t length = size * count;
        if (request->Buffered() >= kMaxBuffered) {
            request->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        request->lastActivity = std::chrono::steady_clock::now();
        if (!request->headersDone) {
            request->finalHeaders = request->block;
            request->headersDone = true;
        }
        if (request->readPos > 0 && request->readPos == request->body.size()) {
            request->body.clear();
            request->readPos = 0;
        }
        request->body.insert(request->body.end(), data, data + length);
        return length;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Request*>(self)->owner->IsCancelled() ? 1 : 0;
    }
};

CHttpClient::CHttpClient() = default;

CHttpClient::~CHttpClient()
{
    Close();
}

bool CHttpClient::Open(const std::string& url, const char* user, const char* password, const char* userAgent)
{
    ParsedUrl parts;
    if (!ParseUrl(url, parts))
        return false;
    int scheme;
    if (StartsWith(parts.scheme, "https"))
        scheme = kHttpSchemeHttps;
    else if (StartsWith(parts.scheme, "http"))
        scheme = kHttpSchemeHttp;
    else if (StartsWith(parts.scheme, "ftp"))
        scheme = kHttpSchemeFtp;
    else
        return false;
    m_path = parts.path;
    const char* userToUse = user ? user : (parts.user.empty() ? nullptr : parts.user.c_str());
    const char* passwordToUse = password ? password : (parts.password.empty() ? nullptr : parts.password.c_str());
    return Connect(parts.host, parts.port, userToUse, passwordToUse, scheme, userAgent);
}

bool CHttpClient::Connect(const std::string& host, int port, const char* user, const char* password, int scheme,
                          const char* userAgent)
{
    Close();
    if (host.empty() || scheme < kHttpSchemeFtp || scheme > kHttpSchemeHttps)
        return false;
    GlobalInit();
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    if (!m_multi || !m_easy) {
        Close();
        return false;
    }
    m_host = host;
    m_port = port > 0 && port <= 65535 ? port : DefaultPort(scheme);
    m_scheme = scheme;
    m_userAgent = userAgent ? userAgent : "";
    if (user)
        m_user = user;
    if (password)
        m_password = password;
    ClearCookies();
    ClearArguments();
    m_cancelled = false;
    return true;
}

bool CHttpClient::SendRequest(const std::string& path, int kind, const char* referrer, qint64 rangeStart)
{
    bool sent = false;
    switch (kind) {
    case kHttpGet: sent = Get(path, referrer, rangeStart); break;
    case kHttpPostForm: sent = PostForm(path, referrer); break;
    case kHttpPostMultipart: sent = PostMultipart(path, referrer); break;
    default: break;
    }
    if (!sent) {
        CloseRequest();
        return false;
    }
    m_path = path;
    return true;
}

bool CHttpClient::Get(const std::string& path, const char* referrer, qint64 rangeStart)
{
    return StartRequest(path, referrer, rangeStart, kHttpGet);
}

bool CHttpClient::PostForm(const std::string& path, const char* referrer)
{
    return StartRequest(path, referrer, 0, kHttpPostForm);
}

bool CHttpClient::PostMultipart(const std::string& path, const char* referrer)
{
    return StartRequest(path, referrer, 0, kHttpPostMultipart);
}

std::string CHttpClient::BuildFormBody() const
{
    std::string body;
    CURL* escaper = m_easy ? static_cast<CURL*>(m_easy) : nullptr;
    auto escape = [escaper](const std::string& text) {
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

bool CHttpClient::StartRequest(const std::string& path, const char* referrer, qint64 rangeStart, int kind)
{
    CloseRequest();
    if (!m_easy || m_scheme == kHttpSchemeFtp)
        return false;
    CURL* easy = static_cast<CURL*>(m_easy);
    curl_easy_reset(easy);

    m_request = std::make_unique<Request>();
    Request* request = m_request.get();
    request->owner = this;

    const std::string requestPath = path.empty() ? std::string("/") : path;
    const std::string url = (m_scheme == kHttpSchemeHttps ? "https://" : "http://") + HostForUrl(m_host) + ':'
        + std::to_string(m_port) + (requestPath.front() == '/' ? "" : "/") + requestPath;

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_AUTOREFERER, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A cancelled request must not wait for a name lookup still running.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Request::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Request::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, request);
    curl_easy_setopt(easy, CURLOPT_SHARE, Cookies().Handle());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    if (referrer && *referrer)
        curl_easy_setopt(easy, CURLOPT_REFERER, referrer);
    std::string user = m_user;
    std::string password = m_password;
    if (password.empty())
        RememberedCredentials(m_scheme, m_host, m_port, user, password);
    if (!user.empty())
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
    if (!password.empty())
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.c_str());
    // libcurl's own rule, said here as ours: credentials never follow a
    // redirect to another host.
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);

    request->headers = curl_slist_append(request->headers, "Accept: */*");
    if (rangeStart >= 1) {
        const std::string range = std::to_string(rangeStart) + '-';
        curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str()); // copied by curl
    }
    for (const CHttpArgument& cookie : m_cookies)
        HttpCookies::Set(CookieUrl(m_scheme, m_host, m_port, requestPath), cookie.name, cookie.value);

    if (kind == kHttpPostForm) {
        const std::string body = BuildFormBody();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else if (kind == kHttpPostMultipart) {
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
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);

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
        if (IsCancelled())
            return false;
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            request->done = true;
            request->failed = message->data.result != CURLE_OK;
            if (!request->headersDone && !request->failed) {
                // An answer without a body whose last block was a redirect curl
                // did not follow: that block is the answer.
                request->finalHeaders = request->block;
                request->headersDone = true;
            }
        }
        if (untilHeaders ? (request->headersDone || request->done) : (request->Buffered() > 0 || request->done))
            return true;
        if (request->paused)
            return true;
        // Nothing for the receive time-out (before the headers: connect and
        // receive time-outs together) breaks the answer off.
        const auto quiet = std::chrono::steady_clock::now() - request->lastActivity;
        const int limitMs = request->headersDone ? m_receiveTimeoutMs : m_connectTimeoutMs + m_receiveTimeoutMs;
        if (quiet > std::chrono::milliseconds(limitMs)) {
            request->done = true;
            request->failed = true;
            return true;
        }
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
}

qint64 CHttpClient::Read(char* buffer, qint64 count)
{
    if (!m_request || count <= 0 || !buffer)
        return 0;
    Request* request = m_request.get();
    for (;;) {
        const std::size_t buffered = request->Buffered();
        if (buffered > 0) {
            const std::size_t n = std::min<std::size_t>(buffered, std::size_t(count));
            std::memcpy(buffer, request->body.data() + request->readPos, n);
            request->readPos += n;
            if (request->readPos == request->body.size()) {
                request->body.clear();
                request->readPos = 0;
            }
            return qint64(n);
        }
        if (request->done)
            return 0;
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
            return 0;
        }
    }
}

qint64 CHttpClient::GetContentLength() const
{
    if (!m_request || !m_easy)
        return 0;
    curl_off_t length = -1;
    if (curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return 0;
    return length > 0 ? qint64(length) : 0;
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
    return url;
}

void CHttpClient::CloseRequest()
{
    if (!m_request)
        return;
    if (m_request->attached)
        curl_multi_remove_handle(static_cast<CURLM*>(m_multi), static_cast<CURL*>(m_easy));
    m_request.reset();
}

void CHttpClient::Close()
{
    CloseRequest();
    if (m_easy)
        curl_easy_cleanup(static_cast<CURL*>(m_easy));
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    m_easy = nullptr;
    m_multi = nullptr;
}

bool CHttpClient::HasRequest() const
{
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
    m_connectTimeoutMs = std::max(1, connectMs);
    m_receiveTimeoutMs = std::max(1, receiveMs);
}

namespace HttpCookies {

namespace {

std::string NetscapeLine(const std::string& host, const std::string& path, bool secure, const std::string& name,
                         const std::string& value)
{
    return host + "\tFALSE\t" + (path.empty() ? std::string("/") : path) + '\t' + (secure ? "TRUE" : "FALSE")
        + "\t0\t" + name + '\t' + value;
}

void AddLine(const std::string& line)
{
    Cookies().WithJar([&line](CURL* easy) { curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str()); });
}

} // namespace

void Set(const std::string& url, const std::string& name, const std::string& value)
{
    ParsedUrl parts;
    if (!ParseUrl(url, parts) || parts.host.empty() || name.empty())
        return;
    // The cookie belongs to the folder of the address, as a browser keeps it.
    std::string path = parts.path.substr(0, parts.path.find_first_of("?#"));
    path = path.substr(0, path.rfind('/') + 1);
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    AddLine(NetscapeLine(Lower(parts.host), path, false, name, value));
}

void AddSetCookieLine(const std::string& host, const std::string& line)
{
    std::string text = line;
    if (Lower(text.substr(0, 11)) == "set-cookie:")
        text = text.substr(11);
    std::string name;
    std::string value;
    std::string path = "/";
    std::string domain = Lower(host);
    bool tailMatch = false;
    bool secure = false;
    std::size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        auto end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string field = Trim(text.substr(start, end - start));
        const auto equals = field.find('=');
        const std::string key = Trim(field.substr(0, equals));
        const std::string fieldValue = equals == std::string::npos ? std::string() : Trim(field.substr(equals + 1));
        if (first) {
            name = key;
            value = fieldValue;
            first = false;
        } else if (Lower(key) == "path" && !fieldValue.empty()) {
            path = fieldValue;
        } else if (Lower(key) == "domain" && !fieldValue.empty()) {
            domain = Lower(fieldValue.front() == '.' ? fieldValue.substr(1) : fieldValue);
            tailMatch = true;
        } else if (Lower(key) == "secure") {
            secure = true;
        }
        start = end + 1;
    }
    if (name.empty() || domain.empty())
        return;
    std::string cookie = NetscapeLine(domain, path, secure, name, value);
    if (tailMatch)
        cookie = '.' + domain + "\tTRUE" + cookie.substr(domain.size() + 6);
    AddLine(cookie);
}

std::vector<std::string> All()
{
    std::vector<std::string> lines;
    Cookies().WithJar([&lines](CURL* easy) {
        curl_slist* list = nullptr;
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
    AddLine("ALL");
}

} // namespace HttpCookies

namespace HttpCredentials {

QString TakeFromLink(const QString& link)
{
    QString text = link.trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.password().isEmpty() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return link;
    const int schemeId = scheme == QLatin1String("https") ? kHttpSchemeHttps : kHttpSchemeHttp;
    {
        CredentialStore& store = Credentials();
        std::lock_guard lock(store.mutex);
        store.byServer[ServerKey(schemeId, url.host().toStdString(), url.port())] = {
            url.userName(QUrl::FullyDecoded).toStdString(), url.password(QUrl::FullyDecoded).toStdString()};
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
