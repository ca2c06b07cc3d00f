#pragma once

#include "web/PageRules.h"
#include "web/WebRequestWatch.h"
#include "web/WebVideoAnalyzer.h"

#include <atomic>
#include <memory>
#include <mutex>

class ISiteAnalyzer;

// Our web video analyser. A page of a site in the site table is first asked
// of the site analysis program (yt-dlp); any other page is read by our own
// page rules, and asked of the program only when the rules find nothing. A
// missing or failing program leaves the answer to the page rules.
class CWebVideoService final : public IWebVideoAnalyzer,
                               public IWebServiceInfo,
                               public IWebPageDetails,
                               private IWebRequestWatcher {
public:
    // A null site analyser does without one.
    explicit CWebVideoService(std::shared_ptr<ISiteAnalyzer> siteAnalyzer);
    ~CWebVideoService() override;

    HRESULT GetServiceName(int serviceId, QString& name) override;
    HRESULT GetSignUpUrl(int serviceId, QString& url) override;
    HRESULT AnalyzeUrl(const QString& pageUrl, QString& fetchUrl, int& serviceId) override;
    HRESULT AnalyzePage(const QString& pageUrl, const QString& text, bool& done) override;
    HRESULT GetLinkCount(int& count) override;
    HRESULT GetLink(int index, QString& url) override;
    HRESULT GetTitle(QString& title) override;
    HRESULT GetFileUrl(QString* url, bool* further, bool* found) override;
    HRESULT GetThumbnailUrl(QString& url) override;
    HRESULT NeedsLogin(bool& needsLogin) override;
    HRESULT SetCredentials(const QString& login, const QString& password) override;
    HRESULT GetStreamType(QVariant& type) override;
    HRESULT StartSniffing(std::int64_t instance) override;
    HRESULT SetSniffPage(const QString& pageUrl) override;
    HRESULT StopSniffing() override;
    HRESULT SetOption(int id, const QVariant& value) override;

    void SetContentType(const QString& pageUrl, const QString& contentType, const QString& fileName) override;
    void SetCancelFlag(const std::atomic<bool>* cancel) override;

    bool HighQuality() const { return m_highQuality.load(); }

private:
    void OnWebRequest(const QString& url, const QString& contentType, bool mediaResource) override;
    // The rest hold m_mutex; AskSite lets go of it while the site's program runs.
    void StartPage(const QString& pageUrl);
    bool AskSite(std::unique_lock<std::mutex>& lock);
    void Settle(std::unique_lock<std::mutex>& lock); // the page's answer, once it is read

    std::shared_ptr<ISiteAnalyzer> m_site;
    std::atomic<bool> m_highQuality{false};
    std::atomic<const std::atomic<bool>*> m_cancel{nullptr};

    // Page analysis, one worker at a time.
    std::mutex m_mutex;
    int m_service = 0;
    QString m_pageUrl;
    // The name the last answer for the page gave its file.
    QString m_answeredName;
    QString m_pageText;   // our own copy, grown by what each call adds
    bool m_directFile = false;
    bool m_pageEnded = false;
    bool m_siteAsked = false;
    bool m_settled = false;
    bool m_needsLogin = false;
    QString m_login;
    QString m_password;
    CPageMedia m_media;
    bool m_found = false;
    quint64 m_generation = 0; // a new page or new credentials

    // Watching browser views, which report from their own threads.
    mutable std::mutex m_sniffMutex;
    bool m_sniffMode = false;
    QString m_sniffPage;
    QString m_sniffedUrl;
    int m_sniffedType = kWebStreamMp4;
};
