/*
 * Runs yt-dlp as a child process to analyse one page and turns its JSON answer into a single
 * downloadable file. Analyze builds the arguments and feeds credentials on standard input. It
 * polls the process in short steps, so a cancel flag, a time limit and a cap on the answer's size
 * can stop it; ReadYtDlpAnswer then picks one format. A process-wide default runner is made on
 * first use and can be replaced.
 */
#include "web/YtDlpRunner.h"

#include "framework/LogFile.h"
#include "web/PageRules.h"
#include "web/ServiceTable.h"
#include "web/WebVideoAnalyzer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// A JSON answer beyond this is not an answer about one video.
constexpr qint64 kMaxAnswerBytes = 32LL * 1024 * 1024;
// Lines of the best format taken when high quality is not asked.
constexpr int kNormalQualityLines = 480;
// How long each wait lasts before the cancel flag, the time limit and the answer size are checked
// again.
constexpr int kWaitStepMs = 50;

std::mutex s_defaultMutex;
// Made on first use by DefaultSiteAnalyzer and guarded by s_defaultMutex.
std::shared_ptr<ISiteAnalyzer> s_default;

QString Text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Anything but a string, including a missing key, gives an empty string.
    return value.isString() ? value.toString() : QString();
}

double Number(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Missing, non-numeric, zero and negative values all give 0, which the callers treat as
    // unknown.
    return value.isDouble() && value.toDouble() > 0 ? value.toDouble() : 0.0;
}

bool StreamTypeFromExtension(const QString& extension, int& streamType)
{
    // Case is ignored; any other extension rejects the format.
    const QString ext = extension.toLower();
    if (ext == QLatin1String("mp4") || ext == QLatin1String("m4v")) {
        streamType = kWebStreamMp4;
    } else if (ext == QLatin1String("flv")) {
        streamType = kWebStreamFlv;
    } else if (ext == QLatin1String("wmv") || ext == QLatin1String("asf")) {
        streamType = kWebStreamWmv;
    } else {
        return false;
    }
    return true;
}

struct CFormat {
    QJsonObject object;
    int streamType = kWebStreamMp4;
    double height = 0;
    double bitrate = 0;
};

bool Better(const CFormat& a, const CFormat& b)
{
    // The taller format wins, and at equal height the higher total bitrate wins: 720 beats 480,
    // and of two 480 formats at 1200 and 800 the one at 1200 wins. An unknown height of 0 loses to
    // any known one.
    return a.height != b.height ? a.height > b.height : a.bitrate > b.bitrate;
}

// A single file of one of our stream types, with picture and sound in it.
bool ReadFormat(const QJsonObject& object, CFormat& format)
{
    const QString url = Text(object, "url");
    if (!IsWebAddress(url))
        return false;
    const QString protocol = Text(object, "protocol");
    // A missing protocol passes; any protocol other than plain http or https is refused.
    if (!protocol.isEmpty() && protocol != QLatin1String("http") && protocol != QLatin1String("https"))
        return false;
    // A codec of "none" marks a picture-only or sound-only format; a missing codec passes.
    if (Text(object, "vcodec") == QLatin1String("none") || Text(object, "acodec") == QLatin1String("none"))
        return false;
    if (!StreamTypeFromExtension(Text(object, "ext"), format.streamType))
        return false;
    format.object = object;
    format.height = Number(object, "height");
    format.bitrate = Number(object, "tbr");
    return true;
}

QJsonObject VideoOf(const QJsonObject& root)
{
    // A playlist answer stands for its first entry that is an object. A playlist without one gives
    // an empty object, which ReadYtDlpAnswer treats as nothing found.
    if (Text(root, "_type") != QLatin1String("playlist"))
        return root;
    for (const QJsonValue& entry : root.value(QLatin1String("entries")).toArray()) {
        if (entry.isObject())
            return entry.toObject();
    }
    return {};
}

int ServiceOf(const QJsonObject& video)
{
    // Extractor names are tried first, then the host of the page addresses; the result is 0 when
    // neither matches a site in the table.
    for (const char* key : {"extractor_key", "extractor"}) {
        if (const auto id = FindServiceId(Text(video, key)))
            return *id;
    }
    for (const char* key : {"webpage_url", "original_url"}) {
        if (const int id = FindServiceByHost(QUrl(Text(video, key)).host()))
            return id;
    }
    return 0;
}

// yt-dlp reads its extra configuration from standard input, so a password
// never shows in the process list.
QByteArray CredentialConfig(const QString& login, const QString& password)
{
    const auto quoted = [](const QString& text) {
        QString escaped = text;
        // Each value is single-quoted. An embedded quote closes the quoting, adds a double-quoted
        // quote and reopens it: o'k becomes 'o'"'"'k'.
        escaped.replace(QLatin1Char('\''), QLatin1String("'\"'\"'"));
        return QLatin1Char('\'') + escaped + QLatin1Char('\'');
    };
    return (QStringLiteral("--username ") + quoted(login) + QStringLiteral("\n--password ") + quoted(password)
            + QLatin1Char('\n'))
        .toUtf8();
}

void AppendBounded(QByteArray& to, const QByteArray& more)
{
    constexpr qsizetype kMaxErrorBytes = 64 * 1024;
    // The kept error text is capped at 64 KiB: with 65000 bytes kept, 536 of the next 1000 are
    // added, and once the text is full nothing more is.
    to += more.left(std::max<qsizetype>(0, kMaxErrorBytes - to.size()));
}

// The program's version goes to the log once; it is asked beside the first
// analysis, so it costs no waiting.
class CVersionLog {
public:
    explicit CVersionLog(const QString& program)
    {
        static std::atomic<bool> s_asked{false};
        // Only the first runner call in the process asks for the version; later calls make a
        // logger that does nothing.
        if (s_asked.exchange(true))
            return;
        m_process = std::make_unique<QProcess>();
        m_process->start(program, {QStringLiteral("--version")});
    }
    // Runs when Analyze returns by any path. The version run had the whole analysis to finish, and
    // it is given at most five more seconds before it is killed.
    ~CVersionLog()
    {
        if (!m_process)
            return;
        QString version = QStringLiteral("unknown");
        if (m_process->waitForFinished(5000))
            version = QString::fromUtf8(m_process->readAllStandardOutput()).trimmed().left(64);
        else
            m_process->kill();
        m_process->waitForFinished(1000);
        AppLogText(QStringLiteral("yt-dlp version: ") + version + QLatin1Char('\n'));
    }

private:
    std::unique_ptr<QProcess> m_process;
};

} // namespace

CYtDlpRunner::CYtDlpRunner(const QString& program, int timeLimitMs)
    : m_program(program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("yt-dlp")) : program)
    , m_timeLimitMs(timeLimitMs)
{
}

bool CYtDlpRunner::IsAvailable()
{
    // Checked on every call, so a program that is later removed or made non-executable is noticed.
    return !m_program.isEmpty() && QFileInfo(m_program).isExecutable();
}

QStringList CYtDlpRunner::Arguments(const QString& pageUrl, bool withCredentials)
{
    // -J prints one JSON document; --ignore-config keeps the user's own yt-dlp settings from
    // changing it, and --no-playlist asks for the page's single video.
    QStringList arguments = {QStringLiteral("-J"),
                             QStringLiteral("--no-playlist"),
                             QStringLiteral("--no-warnings"),
                             QStringLiteral("--ignore-config"),
                             QStringLiteral("--no-cache-dir"),
                             QStringLiteral("--socket-timeout"),
                             QStringLiteral("20")};
    // "-" as the config location makes yt-dlp read the credentials written to its standard input.
    if (withCredentials)
        arguments << QStringLiteral("--config-locations") << QStringLiteral("-");
    // The address is never read as an option, whatever it starts with.
    arguments << QStringLiteral("--") << pageUrl;
    return arguments;
}

CSiteMedia CYtDlpRunner::Analyze(const QString& pageUrl, bool highQuality, const QString& login,
                                 const QString& password, const std::atomic<bool>* cancel)
{
    if (!IsWebAddress(pageUrl) || !IsAvailable())
        return {};
    // Credentials are used only when both the login and the password are given.
    const bool withCredentials = !login.isEmpty() && !password.isEmpty();
    // Constructed before the analysis starts, so the version run and the analysis run side by
    // side.
    CVersionLog versionLog(m_program);
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(Arguments(pageUrl, withCredentials));
    process.start();
    if (!process.waitForStarted(5000)) {
        AppLog("yt-dlp could not be started\n");
        return {};
    }
    if (withCredentials)
        process.write(CredentialConfig(login, password));
    // Standard input is closed even without credentials, so reading it ends at once.
    process.closeWriteChannel();

    QElapsedTimer timer;
    timer.start();
    QByteArray answer;
    QByteArray errors;
    bool ended = false;
    while (!ended) {
        process.waitForFinished(kWaitStepMs);
        // Output is gathered on every step so its size can be checked against kMaxAnswerBytes.
        answer += process.readAllStandardOutput();
        AppendBounded(errors, process.readAllStandardError());
        ended = process.state() == QProcess::NotRunning;
        if (ended)
            break;
        const bool cancelled = cancel && cancel->load();
        // Cancelling, running past m_timeLimitMs or an answer over 32 MiB kills the program and
        // gives an empty result; only the cases other than cancelling are logged.
        if (cancelled || timer.elapsed() > m_timeLimitMs || answer.size() > kMaxAnswerBytes) {
            process.kill();
            process.waitForFinished(2000);
            if (!cancelled)
                AppLog("yt-dlp gave no answer in time\n");
            return {};
        }
    }
    // What the program wrote just before it ended is collected after the loop.
    answer += process.readAllStandardOutput();
    AppendBounded(errors, process.readAllStandardError());

    // A crash or a non-zero exit gives nothing found, with the login flag judged from the error
    // text.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        CSiteMedia failed;
        failed.needsLogin = YtDlpWantsLogin(QString::fromUtf8(errors));
        AppLog("yt-dlp found no video (exit code %i)\n", process.exitCode());
        return failed;
    }
    return ReadYtDlpAnswer(answer, highQuality);
}

CSiteMedia ReadYtDlpAnswer(const QByteArray& json, bool highQuality)
{
    CSiteMedia media;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Text that is not a JSON object, including an empty or cut-off answer, gives an empty result.
    if (!document.isObject())
        return media;
    const QJsonObject video = VideoOf(document.object());
    if (video.isEmpty())
        return media;

    QList<CFormat> formats;
    const QJsonValue list = video.value(QLatin1String("formats"));
    // Without a formats list, the video object itself is read as the one format.
    if (list.isArray()) {
        for (const QJsonValue& value : list.toArray()) {
            CFormat format;
            if (value.isObject() && ReadFormat(value.toObject(), format))
                formats.append(format);
        }
    } else {
        CFormat format;
        if (ReadFormat(video, format))
            formats.append(format);
    }

    const CFormat* chosen = nullptr;
    for (const CFormat& format : formats) {
        // The best format up to kNormalQualityLines lines is taken unless high quality is asked
        // for, and an unknown height counts as within the limit. Heights of 360, 720 and 1080 give
        // 360 normally and 1080 with high quality.
        if ((highQuality || format.height <= kNormalQualityLines) && (!chosen || Better(format, *chosen)))
            chosen = &format;
    }
    // Only tall formats: the smallest of them.
    if (!chosen) {
        for (const CFormat& format : formats) {
            // With only 720 and 1080 available, normal quality gets 720.
            if (!chosen || format.height < chosen->height)
                chosen = &format;
        }
    }

    // The title, thumbnail, duration and service are filled in even when no format was chosen;
    // found stays false then.
    media.title = Text(video, "title");
    const QString thumbnail = Text(video, "thumbnail");
    // A thumbnail that is not a web address is dropped.
    media.thumbnailUrl = IsWebAddress(thumbnail) ? thumbnail : QString();
    media.duration = Number(video, "duration");
    media.serviceId = ServiceOf(video);
    if (!chosen)
        return media;
    media.found = true;
    media.fileUrl = Text(chosen->object, "url");
    media.streamType = chosen->streamType;
    // The size comes from the chosen format's filesize, then its filesize_approx, then the same
    // two fields of the video. The first non-zero one is kept, and 0 means unknown.
    for (const QJsonObject& object : {chosen->object, video}) {
        for (const char* key : {"filesize", "filesize_approx"}) {
            if (media.size == 0)
                media.size = static_cast<qint64>(Number(object, key));
        }
    }
    return media;
}

bool YtDlpWantsLogin(const QString& errorText)
{
    // Only the program's error lines: its debug lines repeat the address and options.
    static const QRegularExpression kLogin(
        QStringLiteral("^ERROR:.*(--username|--netrc|--cookies|\\bsign in\\b|\\blog in\\b|\\blogged in\\b|"
                       "\\blogin required\\b|\\brequires? (a )?login\\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // MultilineOption lets ^ match at the start of each line, so an ERROR line anywhere in the
    // text counts.
    return kLogin.match(errorText).hasMatch();
}

std::shared_ptr<ISiteAnalyzer> DefaultSiteAnalyzer()
{
    std::lock_guard lock(s_defaultMutex);
    // Made lazily with the runner's default arguments.
    if (!s_default)
        s_default = std::make_shared<CYtDlpRunner>();
    return s_default;
}

void SetDefaultSiteAnalyzer(std::shared_ptr<ISiteAnalyzer> analyzer)
{
    std::lock_guard lock(s_defaultMutex);
    // Analysers already made keep the one they were given. A null analyser makes the next
    // DefaultSiteAnalyzer call build a new runner.
    s_default = std::move(analyzer);
}
