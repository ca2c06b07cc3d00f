/*
 * Implements the web video analyser. A page's address, then its answer headers and its text arrive
 * in turn, and the answer is worked out the first time a result is asked for. Page state lives
 * under m_mutex and is reset by StartPage, whose generation count lets AskSite drop an answer that
 * arrives after a new page or new credentials. AskSite lets go of the lock while yt-dlp runs.
 * Sniffing keeps its own state under m_sniffMutex and, while on, overrides the file address and
 * stream type; in the methods here the two locks are taken one after the other, never one inside
 * the other.
 */
#include "web/WebVideoService.h"

#include "engine/ComponentFactory.h"
#include "web/ServiceTable.h"
#include "web/YtDlpRunner.h"

#include <QUrl>

#include <algorithm>

namespace {

// A null row field becomes an empty string.
QString RowText(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace

CWebVideoService::CWebVideoService(std::shared_ptr<ISiteAnalyzer> siteAnalyzer)
    : m_site(std::move(siteAnalyzer))
{
}

CWebVideoService::~CWebVideoService()
{
    // Done even when sniffing was never started or was already stopped.
    RemoveWebRequestWatcher(this);
}

HRESULT CWebVideoService::GetServiceName(int serviceId, QString& name)
{
    const CServiceInfo* row = FindServiceById(serviceId);
    name = row ? RowText(row->name) : QString();
    // An unknown id gives an empty name and S_FALSE.
    return row ? S_OK : S_FALSE;
}

HRESULT CWebVideoService::GetSignUpUrl(int serviceId, QString& url)
{
    const CServiceInfo* row = FindServiceById(serviceId);
    url = row ? RowText(row->signUpUrl) : QString();
    // S_FALSE both for an unknown id and for a known site without a sign-up address.
    return url.isEmpty() ? S_FALSE : S_OK;
}

HRESULT CWebVideoService::AnalyzeUrl(const QString& pageUrl, QString& fetchUrl, int& serviceId)
{
    QString address = pageUrl.trimmed();
    if (!address.isEmpty() && !address.contains(QLatin1String("://")))
        address.prepend(QLatin1String("http://"));
    {
        // A new analysis ends any sniffed answer, so GetFileUrl and GetStreamType report the
        // page's answer again; the sniff lock is let go before m_mutex is taken.
        std::lock_guard sniffLock(m_sniffMutex);
        m_sniffMode = false;
    }
    std::unique_lock lock(m_mutex);
    StartPage(address);
    m_service = FindServiceByHost(QUrl(address).host());
    int streamType = kWebStreamMp4;
    // An address that already names a stream type is judged a direct file; SetContentType may
    // overturn this once the server answers.
    if (IsWebAddress(address) && StreamTypeFromUrl(address, streamType)) {
        m_directFile = true;
        m_media.streamType = streamType;
    }
    fetchUrl = address;
    serviceId = m_service;
    return S_OK;
}

void CWebVideoService::StartPage(const QString& pageUrl)
{
    // Every reset counts as a new generation, so an AskSite call running without the lock can tell
    // that its answer is stale. Credentials and the service id are kept.
    ++m_generation;
    m_pageUrl = pageUrl;
    m_answeredName.clear();
    m_pageText.clear();
    m_directFile = false;
    m_pageEnded = false;
    m_siteAsked = false;
    m_settled = false;
    m_needsLogin = false;
    m_media = {};
    m_found = false;
}

void CWebVideoService::SetContentType(const QString& pageUrl, const QString& contentType, const QString& fileName)
{
    std::unique_lock lock(m_mutex);
    // The guess from the address is read before StartPage wipes it, and it survives only for the
    // same page.
    const bool direct = m_directFile && pageUrl == m_pageUrl;
    const int directType = m_media.streamType;
    StartPage(pageUrl);
    m_answeredName = fileName;
    int streamType = kWebStreamMp4;
    // An address that looks like a file but answers with a web page is a page.
    const bool page = contentType.contains(QLatin1String("html"), Qt::CaseInsensitive);
    // A content type naming a stream type makes even a page-like address a direct file, with the
    // type taken from the answer rather than from the address.
    if (StreamTypeFromContentType(contentType, streamType)) {
        m_directFile = true;
        m_media.streamType = streamType;
    } else if (direct && !page) {
        m_directFile = true;
        m_media.streamType = directType;
    }
}

void CWebVideoService::SetCancelFlag(const std::atomic<bool>* cancel)
{
    // Stored atomically without m_mutex, so it can be set while AskSite has the program running.
    m_cancel = cancel;
}

HRESULT CWebVideoService::AnalyzePage(const QString& pageUrl, const QString& text, bool& done)
{
    done = false;
    std::unique_lock lock(m_mutex);
    // A different page, or text shorter than what is kept (the page is being read again from the
    // start), restarts the page state. It keeps the direct-file judgement and the answered name
    // when the address is the same.
    if (pageUrl != m_pageUrl || text.size() < m_pageText.size()) {
        const bool direct = m_directFile && pageUrl == m_pageUrl;
        const int directType = m_media.streamType;
        const QString answeredName = pageUrl == m_pageUrl ? m_answeredName : QString();
        StartPage(pageUrl);
        m_directFile = direct;
        m_media.streamType = directType;
        m_answeredName = answeredName;
    }
    // The end tag is searched for from six characters before the new text, so a "</html" split
    // across two calls is still found: with 100 characters kept, the search starts at 94.
    const qsizetype searchFrom = std::max<qsizetype>(0, m_pageText.size() - 6);
    // Each call passes the whole text so far, so only the part beyond what is kept is added: with
    // 10 characters kept and 25 passed, characters 10 to 24 are appended.
    m_pageText += QStringView(text).mid(m_pageText.size());

    // The address itself is the file: nothing in it to read.
    if (m_directFile) {
        // A direct file whose address is not a web address is still settled, with nothing found.
        if (IsWebAddress(m_pageUrl)) {
            m_media.fileUrl = m_pageUrl;
            // Named as the server names the file (a link that redirects, where
            // it lands), not by the link.
            m_media.title = TitleFromFileName(m_answeredName);
            if (m_media.title.isEmpty())
                m_media.title = TitleFromFileAddress(m_pageUrl);
            m_found = true;
        }
        m_settled = true;
        done = true;
        return S_OK;
    }
    // A known site: its own analysis first, once per page (again after a login).
    if (m_service != 0 && !m_siteAsked && AskSite(lock)) {
        done = true;
        return S_OK;
    }
    // Without a site answer, reading is done once the closing html tag is seen; until then done
    // stays false and the caller keeps reading.
    if (m_pageText.indexOf(QLatin1String("</html"), searchFrom, Qt::CaseInsensitive) >= 0)
        m_pageEnded = true;
    done = m_pageEnded;
    return S_OK;
}

bool CWebVideoService::AskSite(std::unique_lock<std::mutex>& lock)
{
    m_siteAsked = true;
    if (!m_site || !m_site->IsAvailable())
        return false;
    // Credentials travel to a site only over an encrypted connection.
    const QString pageUrl = m_pageUrl;
    const bool secure = QUrl(pageUrl).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Over plain http the program gets empty credentials and so runs without them.
    const QString login = secure ? m_login : QString();
    const QString password = secure ? m_password : QString();
    const quint64 generation = m_generation;
    // The program runs without the lock: whoever asks meanwhile gets the
    // answer as it stands rather than waiting for the site.
    lock.unlock();
    // The high-quality option and the cancel flag are read now, not when the page began.
    const CSiteMedia site = m_site->Analyze(pageUrl, m_highQuality.load(), login, password, m_cancel.load());
    lock.lock();
    // Another page, or new credentials, came meanwhile: this answer is for nobody.
    if (generation != m_generation)
        return false;
    // The login flag is kept even when nothing was found; a failed run reports in this way that a
    // login is wanted.
    m_needsLogin = site.needsLogin;
    if (!site.found)
        return false;
    m_media.fileUrl = site.fileUrl;
    m_media.further = false;
    m_media.streamType = site.streamType;
    m_media.title = site.title;
    m_media.thumbnailUrl = site.thumbnailUrl;
    m_media.links.clear();
    m_found = true;
    m_settled = true;
    return true;
}

void CWebVideoService::Settle(std::unique_lock<std::mutex>& lock)
{
    // The answer is settled once per page: later calls return it without reading again, until
    // StartPage clears the mark.
    if (m_settled)
        return;
    m_settled = true;
    // A direct file or a site answer from AnalyzePage is already final.
    if (m_found)
        return;
    const std::atomic<bool>* cancel = m_cancel.load();
    // The page rules run with m_mutex held, so other callers wait for them.
    const CPageMedia page = FindPageMedia(m_pageUrl, m_pageText, cancel);
    // A stopped analysis asks nobody else either.
    if (cancel && cancel->load())
        return;
    // A file address the rules are sure of is taken as it is. A further page, links alone or
    // nothing lead to asking the site first.
    if (!page.fileUrl.isEmpty() && !page.further) {
        m_media = page;
        m_found = true;
        return;
    }
    const quint64 generation = m_generation;
    // A site answer wins, filled in with the page's title and thumbnail where the site gave none.
    if (!m_siteAsked && AskSite(lock)) {
        if (m_media.title.isEmpty())
            m_media.title = page.title;
        if (m_media.thumbnailUrl.isEmpty())
            m_media.thumbnailUrl = page.thumbnailUrl;
        return;
    }
    // AskSite let go of the lock: if a new page came meanwhile, its state is left untouched.
    if (generation != m_generation)
        return;
    // Otherwise the page rules' answer stands, even when it holds only a further page, links or
    // nothing.
    m_media = page;
}

HRESULT CWebVideoService::GetLinkCount(int& count)
{
    std::unique_lock lock(m_mutex);
    // Settling first makes the links come from the finished answer; a site answer clears them.
    Settle(lock);
    count = static_cast<int>(m_media.links.size());
    return S_OK;
}

HRESULT CWebVideoService::GetLink(int index, QString& url)
{
    std::unique_lock lock(m_mutex);
    Settle(lock);
    // An index out of range clears the address and gives E_INVALIDARG.
    if (index < 0 || index >= m_media.links.size()) {
        url.clear();
        return E_INVALIDARG;
    }
    url = m_media.links[index];
    return S_OK;
}

HRESULT CWebVideoService::GetTitle(QString& title)
{
    std::unique_lock lock(m_mutex);
    Settle(lock);
    title = m_media.title;
    return S_OK;
}

HRESULT CWebVideoService::GetFileUrl(QString* url, bool* further, bool* found)
{
    {
        std::lock_guard sniffLock(m_sniffMutex);
        // While sniffing, the sniffed address is the answer and is never a further page; nothing
        // is settled.
        if (m_sniffMode) {
            if (url)
                *url = m_sniffedUrl;
            if (further)
                *further = false;
            if (found)
                *found = !m_sniffedUrl.isEmpty();
            return S_OK;
        }
    }
    std::unique_lock lock(m_mutex);
    // Asked only for the flag while the page is read: no settling yet.
    if (url || found)
        Settle(lock);
    if (url)
        *url = m_media.fileUrl;
    if (further)
        *further = m_media.further;
    // found follows the address, not m_found, so a further page also counts as found.
    if (found)
        *found = !m_media.fileUrl.isEmpty();
    return S_OK;
}

HRESULT CWebVideoService::GetThumbnailUrl(QString& url)
{
    std::unique_lock lock(m_mutex);
    Settle(lock);
    url = m_media.thumbnailUrl;
    return S_OK;
}

HRESULT CWebVideoService::NeedsLogin(bool& needsLogin)
{
    std::unique_lock lock(m_mutex);
    // Not settled: the flag stands as the last site run left it.
    needsLogin = m_needsLogin;
    return S_OK;
}

HRESULT CWebVideoService::SetCredentials(const QString& login, const QString& password)
{
    std::unique_lock lock(m_mutex);
    m_login = login;
    m_password = password;
    // The new generation makes any site run already under way drop its answer.
    ++m_generation;
    // The site is asked again with them when the page is handed over again.
    m_siteAsked = false;
    m_needsLogin = false;
    return S_OK;
}

HRESULT CWebVideoService::GetStreamType(QVariant& type)
{
    {
        std::lock_guard sniffLock(m_sniffMutex);
        if (m_sniffMode) {
            type = QVariant(static_cast<std::int32_t>(m_sniffedType));
            return S_OK;
        }
    }
    std::unique_lock lock(m_mutex);
    Settle(lock);
    type = QVariant(static_cast<std::int32_t>(m_media.streamType));
    return S_OK;
}

HRESULT CWebVideoService::StartSniffing(std::int64_t instance)
{
    // Zero only unregisters the watcher. Sniff mode stays on, so the last sniffed answer is still
    // reported until AnalyzeUrl clears it.
    if (instance == 0) {
        RemoveWebRequestWatcher(this);
        return S_OK;
    }
    {
        std::lock_guard sniffLock(m_sniffMutex);
        m_sniffMode = true;
        m_sniffedUrl.clear();
        m_sniffedType = kWebStreamMp4;
    }
    AddWebRequestWatcher(this);
    return S_OK;
}

HRESULT CWebVideoService::SetSniffPage(const QString& pageUrl)
{
    std::lock_guard sniffLock(m_sniffMutex);
    m_sniffPage = pageUrl;
    return S_OK;
}

HRESULT CWebVideoService::StopSniffing()
{
    RemoveWebRequestWatcher(this);
    return S_OK;
}

void CWebVideoService::OnWebRequest(const QString& url, const QString& contentType, bool mediaResource)
{
    if (!IsWebAddress(url))
        return;
    int streamType = kWebStreamMp4;
    // A request counts as media by its address, by its content type or by the browser's own flag,
    // tried in that order.
    const bool media = StreamTypeFromUrl(url, streamType) || StreamTypeFromContentType(contentType, streamType)
        || mediaResource;
    std::lock_guard sniffLock(m_sniffMutex);
    // Only the first media request is kept, and the page being watched is never taken for its own
    // video.
    if (!media || !m_sniffMode || !m_sniffedUrl.isEmpty() || url == m_sniffPage)
        return;
    m_sniffedUrl = url;
    m_sniffedType = streamType;
}

HRESULT CWebVideoService::SetOption(int id, const QVariant& value)
{
    if (id != kWebOptionHighQuality)
        return E_INVALIDARG;
    // Any non-zero number turns the option on, not only -1; the value is read the next time the
    // site is asked.
    m_highQuality = value.toInt() != 0;
    return S_OK;
}

std::shared_ptr<IWebVideoAnalyzer> CreateWebVideoAnalyzer()
{
    // Made through the component factory under its class, so an override there can replace or
    // refuse it; the real one gets the shared default site analyser.
    return CreateComponent<IWebVideoAnalyzer>(ComponentClass::WebVideoAnalyzer, [] {
        return std::static_pointer_cast<IWebVideoAnalyzer>(std::make_shared<CWebVideoService>(DefaultSiteAnalyzer()));
    });
}

std::shared_ptr<IWebServiceInfo> CreateWebServiceInfo()
{
    // Asks the analyser object itself for its service-name interface.
    return Query<IWebServiceInfo>(CreateWebVideoAnalyzer());
}
