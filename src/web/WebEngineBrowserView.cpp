// The embedded browser on Qt WebEngine. The only file that sees WebEngine, so
// everything else builds and tests without it.
#include "web/BrowserView.h"

#include "web/HttpClient.h"
#include "web/WebRequestWatch.h"

#include <QApplication>
#include <QNetworkCookie>
#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// Hands every request of every view to the analysers that watch.
class CRequestInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const bool media = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMedia;
        ReportWebRequest(info.requestUrl().toString(), QString(), media);
    }
};

// A cookie a page set, into the HTTP client's store: the downloads then go
// out signed in as the browser is.
void BridgeCookie(const QNetworkCookie& cookie)
{
    QString host = cookie.domain();
    if (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    if (host.isEmpty() || cookie.name().isEmpty())
        return;
    HttpCookies::AddSetCookieLine(host.toStdString(), cookie.toRawForm(QNetworkCookie::Full).toStdString());
}

// One profile for the whole run: the views share their sign-in, and nothing
// is kept on disk (no cache, no stored cookies).
QWebEngineProfile* Profile()
{
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;
    profile = new QWebEngineProfile(qApp);
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new CRequestInterceptor(profile));
    QObject::connect(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, profile, &BridgeCookie);
    return profile;
}

bool SandboxBlocksRoot()
{
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    return !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

class CWebEngineBrowserView final : public IBrowserView {
public:
    CWebEngineBrowserView(QWidget* parent, bool hidden) : m_view(new QWebEngineView(parent))
    {
        m_view->setPage(new QWebEnginePage(Profile(), m_view));
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        if (hidden) {
            m_view->setAttribute(Qt::WA_DontShowOnScreen);
            m_view->resize(400, 100);
            m_view->hide();
            // Silent: a hidden page asks the user nothing.
            m_view->page()->setAudioMuted(true);
        }
        m_loadFinished = QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool) {
            if (m_documentComplete)
                m_documentComplete(m_view->url().toString());
        });
    }
    ~CWebEngineBrowserView() override
    {
        // The view may already be gone with its parent. Only our own
        // connection goes: the toolkit's (the style sheet's watch on the
        // view's end among them) must see the view go.
        QObject::disconnect(m_loadFinished);
        delete m_view.data();
    }
    CWebEngineBrowserView(const CWebEngineBrowserView&) = delete;
    CWebEngineBrowserView& operator=(const CWebEngineBrowserView&) = delete;

    QWidget* Widget() override { return m_view; }
    void Navigate(const QString& url) override
    {
        if (!m_view)
            return;
        m_view->load(QUrl(url));
        m_view->history()->clear();
    }
    QString Url() const override { return m_view ? m_view->url().toString() : QString(); }
    void SetDocumentComplete(std::function<void(const QString&)> handler) override
    {
        m_documentComplete = std::move(handler);
    }

private:
    QPointer<QWebEngineView> m_view;
    QMetaObject::Connection m_loadFinished;
    std::function<void(const QString&)> m_documentComplete;
};

} // namespace

std::unique_ptr<IBrowserView> CreateWebEngineBrowserView(QWidget* parent, bool hidden)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || SandboxBlocksRoot())
        return nullptr;
    return std::make_unique<CWebEngineBrowserView>(parent, hidden);
}
