#include "web/VideoPageAnalysis.h"

#include "web/Connection.h"
#include "web/HttpClient.h"
#include "web/PageRules.h"
#include "web/PageText.h"
#include "web/ResumableTransfer.h"
#include "web/WebVideoAnalyzer.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kPieceBytes = 1024;

// The name the answer gives its file: its Content-Disposition's, else the
// last part of the address it came from after redirects.
QString AnsweredFileName(const CHttpClient& client)
{
    const std::string disposition = HttpHeaderValue(client.GetRawHeaders(), "content-disposition");
    if (const QString name = FileNameFromDisposition(QString::fromUtf8(disposition)); !name.trimmed().isEmpty())
        return name;
    return QUrl(QString::fromStdString(client.GetEffectiveUrl())).fileName(QUrl::FullyDecoded);
}

// "HTTP 404 Not Found" for an answer with an error status; empty for any other.
QString StatusError(const CHttpClient& client)
{
    const int status = client.GetStatusCode();
    if (status < 400)
        return QString();
    // The status line's own words after the code, when it has any.
    const std::string headers = client.GetRawHeaders();
    const std::string line = headers.substr(0, headers.find('\r'));
    const std::string code = std::to_string(status);
    const std::size_t at = line.find(' ' + code);
    const std::string words = at == std::string::npos ? std::string() : AsciiTrim(line.substr(at + 1 + code.size()));
    QString text = QStringLiteral("HTTP %1").arg(status);
    if (!words.empty())
        text += QLatin1Char(' ') + QString::fromLatin1(words.c_str());
    return text;
}

void Identify(IWebVideoAnalyzer& analyzer, int service, CVideoPageFields& fields)
{
    fields.service = service;
    if (service == 0)
        return;
    QString name;
    analyzer.GetServiceName(service, name);
    fields.serviceName = name;
}

enum class PageEnd { Read, Failed };

struct CPageReader {
    IWebVideoAnalyzer& analyzer;
    IWebPageDetails* details;
    CVideoPageFields& fields;
    std::atomic<bool>& stop;
    const SiteSignIn& signIn;
    const CVideoPageLimits& limits;
    bool lost = false;

    enum class SignIn { NotWanted, Given, Stopped, NotSecure };

    // When the analyser wants a login: the site's browser sign-in, or the
    // user's login and password handed to the analyser.
    SignIn SignInIfWanted()
    {
        bool login = false;
        analyzer.NeedsLogin(login);
        if (!login)
            return SignIn::NotWanted;
        if (fields.service == kBrowserSignInService) {
            fields.needPassword = 1;
            stop = true;
            return SignIn::Stopped;
        }
        QString signUp;
        analyzer.GetSignUpUrl(fields.service, signUp);
        if (!IsWebAddress(signUp))
            signUp.clear();
        QString name;
        QString password;
        const SignInAnswer answer = signIn ? signIn(fields.videoUrl, signUp, name, password) : SignInAnswer::Refused;
        // Not the user's refusal: the analysis ends, and the caller says why.
        if (answer == SignInAnswer::NotSecure) {
            fields.signInNeedsHttps = true;
            return SignIn::NotSecure;
        }
        if (answer != SignInAnswer::Given) {
            stop = true;
            return SignIn::Stopped;
        }
        analyzer.SetCredentials(name, password);
        return stop ? SignIn::Stopped : SignIn::Given;
    }

    // Why page could not be read; an empty reason says it was.
    void SetPageError(const QString& page, const QString& reason)
    {
        fields.pageError = reason;
        fields.pageErrorAddress = reason.isEmpty() ? QString() : page;
    }

    // Hands one piece over; asks for a login as long as the analyser wants one.
    bool HandOver(const QString& page, const QString& text)
    {
        for (;;) {
            bool done = false;
            analyzer.AnalyzePage(page, text, done);
            bool further = false;
            analyzer.GetFileUrl(nullptr, &further, nullptr);
            const SignIn asked = SignInIfWanted();
            if (asked == SignIn::Stopped || asked == SignIn::NotSecure)
                return true;
            if (asked == SignIn::NotWanted)
                return done || further;
        }
    }

    PageEnd Read(const QString& page)
    {
        if (!IsWebAddress(page))
            return PageEnd::Failed;
        const QUrl address = ParseWebAddress(page);
        // The transfer's steps retry as every download does.
        TransferFields transferFields;
        CResumableTransfer transfer(transferFields, stop);
        transfer.SetStallLimitMs(limits.stallLimitMs);
        CHttpClient client;
        client.SetCancelFlag(&stop);
        if (!transfer.OpenUrl(client, address))
            return PageEnd::Failed;
        if (!transfer.SendRequest(client, address, 0)) {
            // Refused, timed out, redirected in a loop: the user hears why.
            if (!stop)
                SetPageError(page, client.ErrorText());
            client.Close();
            return PageEnd::Failed;
        }
        // A page the server says is missing or refused: its status is why,
        // should nothing be found on it.
        SetPageError(page, StatusError(client));
        QString contentType;
        QString charset;
        GetContentCharset(client, &contentType, charset);
        // An error page says nothing of what the address holds: a link to a
        // file that is gone stays a file, whose download then tells the status.
        if (details)
            details->SetContentType(page, client.GetStatusCode() >= 400 ? QString() : contentType,
                                    AnsweredFileName(client));

        CPageTextDecoder decoder(charset);
        QString text;
        qint64 received = 0;
        char buffer[2 * kPieceBytes] = {};
        while (!stop) {
            std::fill(buffer, buffer + kPieceBytes, '\0');
            const qint64 count = std::max<qint64>(transfer.Read(client, buffer, kPieceBytes), 0);
            if (count <= 0)
                break;
            received += count;
            text += decoder.Decode(buffer, count);
            if (HandOver(page, text))
                break;
            // A page beyond the bound is read no further.
            if (received >= limits.maxPageBytes)
                break;
        }
        lost = !client.HasRequest() || !ConnectionState().IsConnected();
        // A body that broke off (the server fell silent, the connection
        // dropped) is why the page gives nothing, as a failed request is.
        if (!client.HasRequest() && !stop && !client.ErrorText().isEmpty())
            SetPageError(page, client.ErrorText());
        client.Close();
        return PageEnd::Read;
    }
};

// The first link the page just read names is read next; the others, and
// those of earlier pages, stay for further downloads.
bool TakeFirstLink(IWebVideoAnalyzer& analyzer, CVideoPageFields& fields, QString& next)
{
    int count = 0;
    analyzer.GetLinkCount(count);
    const qsizetype firstNew = fields.furtherLinks.size();
    for (int index = 0; index < count; ++index) {
        QString link;
        analyzer.GetLink(index, link);
        if (IsWebAddress(link))
            fields.furtherLinks.append(link);
    }
    if (fields.furtherLinks.size() == firstNew)
        return false;
    next = fields.furtherLinks.takeAt(firstNew);
    return true;
}

// Takes the stop flag back from the analyser when the analysis ends.
struct CCancelFlagScope {
    IWebPageDetails* details;
    ~CCancelFlagScope()
    {
        if (details)
            details->SetCancelFlag(nullptr);
    }
};

} // namespace

bool GetContentCharset(const CHttpClient& client, QString* contentType, QString& charset)
{
    charset = QStringLiteral("ANSI");
    const QString type = QString::fromStdString(client.GetContentType());
    if (contentType)
        *contentType = type;
    if (type.isEmpty())
        return false;
    return ParseContentCharset(type, charset);
}

bool AnalyseVideoPage(const std::shared_ptr<IWebVideoAnalyzer>& analyzerObject, const QString& address,
                      CVideoPageFields& fields, std::atomic<bool>& stop, const SiteSignIn& signIn,
                      const CVideoPageLimits& limits)
{
    if (!analyzerObject)
        return false;
    IWebVideoAnalyzer& analyzer = *analyzerObject;
    IWebPageDetails* details = dynamic_cast<IWebPageDetails*>(analyzerObject.get());
    // The analyser keeps the flag only while this analysis runs.
    const CCancelFlagScope cancelScope{details};
    if (details)
        details->SetCancelFlag(&stop);

    fields.pageError.clear();
    fields.pageErrorAddress.clear();
    fields.signInNeedsHttps = false;
    QString current;
    int service = 0;
    analyzer.AnalyzeUrl(address, current, service);
    Identify(analyzer, service, fields);
    fields.videoUrl = current;
    bool reidentify = false;

    CPageReader reader{analyzer, details, fields, stop, signIn, limits};
    QSet<QString> visited;
    bool succeeded = false;
    for (;;) {
        if (reidentify) {
            QString fetch;
            analyzer.AnalyzeUrl(current, fetch, service);
            Identify(analyzer, service, fields);
            current = fetch;
        }
        // A page read once is not read again: pages that lead back end here.
        if (visited.contains(current) || visited.size() >= limits.maxPages)
            break;
        visited.insert(current);
        if (reader.Read(current) == PageEnd::Failed)
            return false;
        if (stop || fields.signInNeedsHttps)
            return false;

        if (TakeFirstLink(analyzer, fields, current)) {
            reidentify = true;
            continue;
        }

        QString fileUrl;
        bool further = false;
        bool found = false;
        analyzer.GetFileUrl(&fileUrl, &further, &found);
        // A site the analyser knows no rules for is asked only once its page
        // has been read, and may want a login only then: the page is read
        // again with it.
        if (!found && !further) {
            const CPageReader::SignIn asked = reader.SignInIfWanted();
            if (asked == CPageReader::SignIn::Stopped || asked == CPageReader::SignIn::NotSecure)
                return false;
            if (asked == CPageReader::SignIn::Given) {
                visited.remove(current);
                continue;
            }
        }
        if (further) {
            current = fileUrl;
            reidentify = found;
            continue;
        }
        analyzer.GetTitle(fields.title);
        if (found && IsWebAddress(fileUrl)) {
            fields.fileUrl = fileUrl;
            QString thumbnail;
            analyzer.GetThumbnailUrl(thumbnail);
            fields.thumbnailUrl = IsWebAddress(thumbnail) ? thumbnail : QString();
            succeeded = true;
        }
        break;
    }
    return succeeded && !stop && !reader.lost;
}
