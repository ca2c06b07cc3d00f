#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class CHttpClient;
class IWebVideoAnalyzer;

// The fields of a download task that a page analysis fills in.
struct CVideoPageFields {
    int service = 0;
    QString serviceName = QStringLiteral("Unknown");
    QString videoUrl;     // the page address kept
    QString title;
    QString fileUrl;
    QString thumbnailUrl;
    int needPassword = 0; // the site wants the sign-in only the browser gives
    QStringList furtherLinks;
    // Why the last page read could not be read (refused, no such host, a
    // time-out, a redirect loop, an error status); empty when it was.
    QString pageError;
    // That page: the address given, or one it led to.
    QString pageErrorAddress;
    // The site wanted a login for a page on plain HTTP, where none is sent.
    bool signInNeedsHttps = false;
};

// How a request for a site's login was answered.
enum class SignInAnswer {
    Given,    // login and password are filled
    Refused,  // the user refused, or the sign-in cannot be asked
    NotSecure // the page is not on https: a login is never sent there
};

// Asks the user for a site's login: the page shown and the sign-up address.
using SiteSignIn =
    std::function<SignInAnswer(const QString& page, const QString& signUpUrl, QString& login, QString& password)>;

// Bounds of one analysis: pages followed, and bytes read of each page.
struct CVideoPageLimits {
    int maxPages = 20;
    qint64 maxPageBytes = 8LL * 1024 * 1024;
    // How long a server may keep silent before the page is given up.
    int stallLimitMs = 60000;
};

// The service id of the site whose sign-in needs the embedded browser.
constexpr int kBrowserSignInService = 180;

// Reads the page at address and the pages it leads to, handing the text to
// the analyser piece by piece, until the analyser knows the video file.
// True when a file address was found, the stop flag is clear and the
// connection held to the end. A refused sign-in, or one only the browser can
// give, sets the stop flag; a sign-in that would go over plain HTTP ends the
// analysis with signInNeedsHttps set instead. Only http and https addresses
// are ever fetched or kept.
bool AnalyseVideoPage(const std::shared_ptr<IWebVideoAnalyzer>& analyzer, const QString& address,
                      CVideoPageFields& fields, std::atomic<bool>& stop, const SiteSignIn& signIn,
                      const CVideoPageLimits& limits = {});

// The answer's Content-Type (when asked) and the charset it names ("ANSI"
// when none). False without a Content-Type or without a charset in it.
bool GetContentCharset(const CHttpClient& client, QString* contentType, QString& charset);
