#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// What a site-specific analysis brought back about a page's video.
struct CSiteMedia {
    bool found = false;        // a file address we can download
    bool needsLogin = false;   // the site wants an account
    QString fileUrl;
    int streamType = 0;        // a WebStreamType
    QString title;
    QString thumbnailUrl;
    double duration = 0.0;     // seconds; 0 when unknown
    qint64 size = 0;           // bytes; 0 when unknown
    int serviceId = 0;         // the site in our table, 0 when none
};

// Site-specific analysis of a page by a helper program.
class ISiteAnalyzer {
public:
    virtual ~ISiteAnalyzer() = default;
    virtual bool IsAvailable() = 0;
    // Login and password go to the site only when both are given. The
    // cancel flag (may be null) ends the run at once.
    virtual CSiteMedia Analyze(const QString& pageUrl, bool highQuality, const QString& login,
                               const QString& password, const std::atomic<bool>* cancel) = 0;
};

// Asks the yt-dlp program about a page: "yt-dlp -J --no-playlist URL" with an
// argument list, a time limit and the user's own configuration left out.
class CYtDlpRunner final : public ISiteAnalyzer {
public:
    static constexpr int kDefaultTimeLimitMs = 60000;

    // An empty program means "yt-dlp" from the search path.
    explicit CYtDlpRunner(const QString& program = {}, int timeLimitMs = kDefaultTimeLimitMs);

    bool IsAvailable() override;
    CSiteMedia Analyze(const QString& pageUrl, bool highQuality, const QString& login, const QString& password,
                       const std::atomic<bool>* cancel) override;

    const QString& Program() const { return m_program; }
    // The arguments of a run, for the record; credentials never travel here.
    static QStringList Arguments(const QString& pageUrl, bool withCredentials);

private:
    QString m_program;
    int m_timeLimitMs;
};

// Reads the program's JSON answer, trusting none of its fields: the file is
// one progressive http(s) format we can keep (MP4, FLV or WMV), the best one
// when high quality is asked, else the best up to 480 lines.
CSiteMedia ReadYtDlpAnswer(const QByteArray& json, bool highQuality);
// True when the program's error text says the site wants an account.
bool YtDlpWantsLogin(const QString& errorText);

// The default site analysis of the program; tests may replace it (an empty
// pointer puts the default back).
std::shared_ptr<ISiteAnalyzer> DefaultSiteAnalyzer();
void SetDefaultSiteAnalyzer(std::shared_ptr<ISiteAnalyzer> analyzer);
