#include "web/PageRules.h"

#include "web/HttpClient.h"
#include "web/WebVideoAnalyzer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

struct CTag {
    QString name; // lower case
    QHash<QString, QString> attributes; // names in lower case, values decoded
    qsizetype end = 0; // just past the '>'
};

QString DecodeEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QRegularExpression kEntity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,6});"));
    QString out;
    qsizetype last = 0;
    auto it = kEntity.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        QString replacement = match.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                         : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else if (name == QLatin1String("amp")) {
            replacement = QStringLiteral("&");
        } else if (name == QLatin1String("quot")) {
            replacement = QStringLiteral("\"");
        } else if (name == QLatin1String("apos")) {
            replacement = QStringLiteral("'");
        } else if (name == QLatin1String("lt")) {
            replacement = QStringLiteral("<");
        } else if (name == QLatin1String("gt")) {
            replacement = QStringLiteral(">");
        } else if (name == QLatin1String("nbsp")) {
            replacement = QStringLiteral(" ");
        }
        out += replacement;
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QList<CTag> ReadTags(const QString& text)
{
    static const QRegularExpression kTag(QStringLiteral("<(meta|video|source|a|iframe|embed|title|script)\\b([^>]*)>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kAttribute(
        QStringLiteral("([a-zA-Z_:][-a-zA-Z0-9_:.]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"));
    QList<CTag> tags;
    auto it = kTag.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        CTag tag;
        tag.name = match.captured(1).toLower();
        tag.end = match.capturedEnd();
        auto attributes = kAttribute.globalMatch(match.captured(2));
        while (attributes.hasNext()) {
            const auto attribute = attributes.next();
            const QString name = attribute.captured(1).toLower();
            if (tag.attributes.contains(name))
                continue;
            QString value = attribute.captured(2);
            if (attribute.capturedStart(3) >= 0)
                value = attribute.captured(3);
            else if (attribute.capturedStart(4) >= 0)
                value = attribute.captured(4);
            tag.attributes.insert(name, DecodeEntities(value).trimmed());
        }
        tags.append(std::move(tag));
    }
    return tags;
}

// The address as an absolute http or https one, or empty.
QString Resolve(const QUrl& base, const QString& reference)
{
    if (reference.isEmpty())
        return {};
    const QUrl resolved = base.resolved(QUrl(reference));
    const QString text = resolved.toString(QUrl::FullyEncoded);
    return IsWebAddress(text) ? text : QString();
}

QString Simplified(const QString& text)
{
    return DecodeEntities(text).simplified();
}

QString TextUpTo(const QString& text, qsizetype from, const QString& closing)
{
    const qsizetype end = text.indexOf(closing, from, Qt::CaseInsensitive);
    return end < 0 ? QString() : text.mid(from, end - from);
}

void CollectContentUrls(const QJsonValue& value, QStringList& urls, int depth = 0)
{
    if (depth > 16)
        return;
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            CollectContentUrls(item, urls, depth + 1);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    const QJsonValue content = object.value(QStringLiteral("contentUrl"));
    if (content.isString())
        urls.append(content.toString());
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isObject() || it.value().isArray())
            CollectContentUrls(it.value(), urls, depth + 1);
    }
}

struct CCandidate {
    QString url;
    int streamType = kWebStreamMp4;
};

// A file candidate from an address and, when the page names one, its type.
bool AsFile(const QUrl& base, const QString& reference, const QString& type, CCandidate& out)
{
    const QString url = Resolve(base, reference);
    if (url.isEmpty())
        return false;
    int streamType = kWebStreamMp4;
    if (!StreamTypeFromUrl(url, streamType) && !StreamTypeFromContentType(type, streamType))
        return false;
    out = {url, streamType};
    return true;
}

bool LooksLikePlayer(const QString& url)
{
    return url.contains(QLatin1String("embed"), Qt::CaseInsensitive)
        || url.contains(QLatin1String("player"), Qt::CaseInsensitive);
}

} // namespace

bool IsWebAddress(const QString& url)
{
    // Written out whole: a page's relative link is no address of its own.
    return url.contains(QLatin1String("://")) && ParseWebAddress(url).isValid();
}

QString TitleFromFileAddress(const QString& url)
{
    QString name = QUrl(url.trimmed()).fileName(QUrl::FullyDecoded);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return Simplified(name);
}

bool StreamTypeFromUrl(const QString& url, int& streamType)
{
    const QString path = QUrl(url).path().toLower();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || path.indexOf(QLatin1Char('/'), dot) >= 0)
        return false;
    const QString extension = path.mid(dot + 1);
    if (extension == QLatin1String("flv")) {
        streamType = kWebStreamFlv;
    } else if (extension == QLatin1String("wmv") || extension == QLatin1String("asf")) {
        streamType = kWebStreamWmv;
    } else if (extension == QLatin1String("mp4") || extension == QLatin1String("m4v")
               || extension == QLatin1String("f4v")) {
        streamType = kWebStreamMp4;
    } else {
        return false;
    }
    return true;
}

bool StreamTypeFromContentType(const QString& contentType, int& streamType)
{
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type == QLatin1String("video/x-flv") || type == QLatin1String("video/flv")) {
        streamType = kWebStreamFlv;
    } else if (type == QLatin1String("video/x-ms-wmv") || type == QLatin1String("video/x-ms-asf")
               || type == QLatin1String("application/vnd.ms-asf")) {
        streamType = kWebStreamWmv;
    } else if (type == QLatin1String("video/mp4") || type == QLatin1String("video/x-m4v")) {
        streamType = kWebStreamMp4;
    } else {
        return false;
    }
    return true;
}

namespace {

// What the tags of a page offer, in the order the page gives it.
struct CPageFindings {
    QString declared[3]; // og:video:secure_url, og:video:url, og:video
    QString ogTitle;
    QString title;
    QString thumbnailUrl;
    CCandidate videoFile;
    CCandidate sourceFile;
    CCandidate linkFile;
    bool haveVideo = false;
    bool haveSource = false;
    bool haveLink = false;
    QStringList players;
    QStringList contentUrls;
};

void ReadMeta(const QUrl& base, const CTag& tag, CPageFindings& found)
{
    const auto attribute = [&tag](const char* name) { return tag.attributes.value(QLatin1String(name)); };
    const QString property = (attribute("property").isEmpty() ? attribute("name") : attribute("property")).toLower();
    const QString content = attribute("content");
    if (property == QLatin1String("og:video:secure_url") && found.declared[0].isEmpty())
        found.declared[0] = content;
    else if (property == QLatin1String("og:video:url") && found.declared[1].isEmpty())
        found.declared[1] = content;
    else if (property == QLatin1String("og:video") && found.declared[2].isEmpty())
        found.declared[2] = content;
    else if (property == QLatin1String("og:title") && found.ogTitle.isEmpty())
        found.ogTitle = Simplified(content);
    else if (property == QLatin1String("og:image") && found.thumbnailUrl.isEmpty())
        found.thumbnailUrl = Resolve(base, content);
}

CPageFindings ReadFindings(const QUrl& base, const QString& text)
{
    CPageFindings found;
    for (const CTag& tag : ReadTags(text)) {
        const auto attribute = [&tag](const char* name) { return tag.attributes.value(QLatin1String(name)); };
        if (tag.name == QLatin1String("meta")) {
            ReadMeta(base, tag, found);
        } else if (tag.name == QLatin1String("title")) {
            if (found.title.isEmpty())
                found.title = Simplified(TextUpTo(text, tag.end, QStringLiteral("</title")));
        } else if (tag.name == QLatin1String("video")) {
            if (!found.haveVideo)
                found.haveVideo = AsFile(base, attribute("src"), attribute("type"), found.videoFile);
        } else if (tag.name == QLatin1String("source")) {
            if (!found.haveSource)
                found.haveSource = AsFile(base, attribute("src"), attribute("type"), found.sourceFile);
        } else if (tag.name == QLatin1String("script")) {
            if (attribute("type").compare(QLatin1String("application/ld+json"), Qt::CaseInsensitive) == 0) {
                const QString json = TextUpTo(text, tag.end, QStringLiteral("</script"));
                const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
                if (document.isObject())
                    CollectContentUrls(document.object(), found.contentUrls);
                else if (document.isArray())
                    CollectContentUrls(document.array(), found.contentUrls);
            }
        } else if (tag.name == QLatin1String("iframe") || tag.name == QLatin1String("embed")) {
            const QString url = Resolve(base, attribute("src"));
            if (!url.isEmpty() && LooksLikePlayer(url) && !found.players.contains(url))
                found.players.append(url);
        } else if (tag.name == QLatin1String("a")) {
            if (!found.haveLink)
                found.haveLink = AsFile(base, attribute("href"), attribute("type"), found.linkFile);
        }
    }
    return found;
}

} // namespace

CPageMedia FindPageMedia(const QString& pageUrl, const QString& text)
{
    CPageMedia media;
    const QUrl base(pageUrl);
    const CPageFindings found = ReadFindings(base, text);
    media.thumbnailUrl = found.thumbnailUrl;
    media.title = found.ogTitle.isEmpty() ? found.title : found.ogTitle;
    const auto take = [&media](const CCandidate& file) {
        media.fileUrl = file.url;
        media.streamType = file.streamType;
        return media;
    };

    QString declaredPage;
    for (const QString& candidate : found.declared) {
        CCandidate file;
        if (AsFile(base, candidate, {}, file))
            return take(file);
        if (declaredPage.isEmpty())
            declaredPage = Resolve(base, candidate);
    }
    if (found.haveVideo)
        return take(found.videoFile);
    if (found.haveSource)
        return take(found.sourceFile);
    for (const QString& content : found.contentUrls) {
        CCandidate file;
        if (AsFile(base, content, {}, file))
            return take(file);
    }
    if (found.haveLink)
        return take(found.linkFile);
    if (!declaredPage.isEmpty()) {
        media.fileUrl = declaredPage;
        media.further = true;
        return media;
    }
    media.links = found.players;
    return media;
}
