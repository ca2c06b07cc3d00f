#pragma once

#include "web/Connection.h"
#include "web/WebMessages.h"
#include "web/WebVideoAnalyzer.h"
#include "web/WorkerChannel.h"

#include "support/WaitFor.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <string>
#include <vector>

// Connection state as the test says; installs itself for its lifetime.
class CFakeConnectionState final : public IConnectionState {
public:
    CFakeConnectionState() { SetConnectionState(this); }
    // Workers a test stopped may still be ending: they ask the connection
    // state to the last, so it goes only after them.
    ~CFakeConnectionState() override
    {
        JoinRetiredWorkerThreads();
        SetConnectionState(nullptr);
    }
    CFakeConnectionState(const CFakeConnectionState&) = delete;
    CFakeConnectionState& operator=(const CFakeConnectionState&) = delete;

    bool IsConnected() override { return m_connected; }
    bool CheckConnection(const QString& address) override
    {
        m_checked << address;
        return m_reachable;
    }

    bool m_connected = true;
    bool m_reachable = true;
    QStringList m_checked;
};

// An analyser that finds nothing and takes every setting: test analysers
// answer only what their pages script.
class CAnalyzerStub : public IWebVideoAnalyzer {
public:
    HRESULT GetServiceName(int, QString& name) override
    {
        name.clear();
        return S_OK;
    }
    HRESULT GetSignUpUrl(int, QString& url) override
    {
        url.clear();
        return S_OK;
    }
    HRESULT AnalyzeUrl(const QString& pageUrl, QString& fetchUrl, int& serviceId) override
    {
        fetchUrl = pageUrl;
        serviceId = 0;
        return S_OK;
    }
    HRESULT AnalyzePage(const QString&, const QString&, bool& done) override
    {
        done = true;
        return S_OK;
    }
    HRESULT GetLinkCount(int& count) override
    {
        count = 0;
        return S_OK;
    }
    HRESULT GetLink(int, QString& url) override
    {
        url.clear();
        return S_OK;
    }
    HRESULT GetTitle(QString& title) override
    {
        title.clear();
        return S_OK;
    }
    HRESULT GetFileUrl(QString* url, bool* further, bool* found) override
    {
        if (url)
            url->clear();
        if (further)
            *further = false;
        if (found)
            *found = false;
        return S_OK;
    }
    HRESULT GetThumbnailUrl(QString& url) override
    {
        url.clear();
        return S_OK;
    }
    HRESULT NeedsLogin(bool& needsLogin) override
    {
        needsLogin = false;
        return S_OK;
    }
    HRESULT SetCredentials(const QString&, const QString&) override { return S_OK; }
    HRESULT GetStreamType(QVariant& type) override
    {
        type = QVariant(0);
        return S_OK;
    }
    HRESULT StartSniffing(std::int64_t) override { return S_OK; }
    HRESULT SetSniffPage(const QString&) override { return S_OK; }
    HRESULT StopSniffing() override { return S_OK; }
    HRESULT SetOption(int, const QVariant&) override { return S_OK; }
};

// Collects the progress a download job or task posts.
class CProgressReceiver final : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() != WM_DOWNLOAD_PROGRESS)
            return QObject::event(event);
        const auto* progress = static_cast<CDownloadProgressEvent*>(event);
        m_sources.push_back(progress->Source());
        m_values.push_back(progress->Value());
        return true;
    }

    // Delivers posted events until the worker's end arrives (or a generous
    // limit passes, so a broken worker fails the test instead of hanging it).
    bool WaitForWorkerEnd()
    {
        return WaitFor([&] { return Has(kDownloadWorkerEnded); });
    }
    bool Has(qint64 value) const { return std::find(m_values.begin(), m_values.end(), value) != m_values.end(); }

    std::vector<const void*> m_sources;
    std::vector<qint64> m_values;
};

// Bytes that look like nothing in particular, the same in every run.
std::string MakeBytes(std::size_t size, unsigned seed = 1);
// An FLV stream head with onMetaData numbers, padded with bytes to size.
std::string MakeFlv(std::size_t size, double duration, double width, double height);
std::string ReadWholeFile(const QString& path);
bool WriteWholeFile(const QString& path, const std::string& bytes);
QByteArray Sha256(const std::string& bytes);
