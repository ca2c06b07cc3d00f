#pragma once

// The web video analysis component: recognises a video site and finds the
// video file of a page. A download task makes one analyser and calls it from
// its workers, one call at a time; the downloader page may set options from
// the user-interface thread meanwhile, so every object is thread-safe.

#include "engine/MediaInterfaces.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>

// Stream types a download can hold; the values are stored in the queue file.
enum WebStreamType : std::int32_t {
    kWebStreamFlv = 0,
    kWebStreamWmv = 1,
    kWebStreamMp4 = 2,
};

// Option ids of IWebVideoAnalyzer::SetOption.
constexpr int kWebOptionHighQuality = 1; // 16-bit -1 on, 0 off

class IWebVideoAnalyzer : public virtual IComponent {
public:
    // Display name of a service id; empty for an id no site has.
    virtual HRESULT GetServiceName(int serviceId, QString& name) = 0;
    // Where a user makes an account at the site; empty when unknown.
    virtual HRESULT GetSignUpUrl(int serviceId, QString& url) = 0;
    // Starts the analysis of a page: the address to fetch for it and the
    // site's service id (0 when the site is not a known one).
    virtual HRESULT AnalyzeUrl(const QString& pageUrl, QString& fetchUrl, int& serviceId) = 0;
    // Hands over the page text read so far; done once nothing more is needed.
    virtual HRESULT AnalyzePage(const QString& pageUrl, const QString& text, bool& done) = 0;
    // Pages of further videos that the page pointed to.
    virtual HRESULT GetLinkCount(int& count) = 0;
    virtual HRESULT GetLink(int index, QString& url) = 0;
    virtual HRESULT GetTitle(QString& title) = 0;
    // The video file's address; further when the address is one more page to
    // read; found when an address is known. Each out may be null.
    virtual HRESULT GetFileUrl(QString* url, bool* further, bool* found) = 0;
    virtual HRESULT GetThumbnailUrl(QString& url) = 0;
    virtual HRESULT NeedsLogin(bool& needsLogin) = 0;
    virtual HRESULT SetCredentials(const QString& login, const QString& password) = 0;
    // A WebStreamType for the file address found.
    virtual HRESULT GetStreamType(QVariant& type) = 0;
    // Any non-zero value starts watching the requests of the program's
    // browser views for the video file; 0 ends it.
    virtual HRESULT StartSniffing(std::int64_t instance) = 0;
    virtual HRESULT SetSniffPage(const QString& pageUrl) = 0;
    virtual HRESULT StopSniffing() = 0;
    virtual HRESULT SetOption(int id, const QVariant& value) = 0;
};

class IWebServiceInfo : public virtual IComponent {
public:
    virtual HRESULT GetServiceName(int serviceId, QString& name) = 0;
};

// Optional: what the page reader knows beyond the text. An analyser that does
// not offer it gets the text alone.
class IWebPageDetails : public virtual IComponent {
public:
    // The answer's Content-Type for the page about to be handed over, and the
    // name it gives its file: its Content-Disposition's, else the last part of
    // the address that answered after redirects (empty when unknown).
    virtual void SetContentType(const QString& pageUrl, const QString& contentType, const QString& fileName) = 0;
    // A flag that, once set, ends any long work of the analyser (its helper
    // program) at once. The flag must outlive the analysis.
    virtual void SetCancelFlag(const std::atomic<bool>* cancel) = 0;
};

// The component: nullptr when it cannot be made (tests can make it refuse
// through the component override of the web video analyser class).
std::shared_ptr<IWebVideoAnalyzer> CreateWebVideoAnalyzer();
// The same component asked for its service names; nullptr when refused.
std::shared_ptr<IWebServiceInfo> CreateWebServiceInfo();
