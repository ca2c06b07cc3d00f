/*
 * Finds the media a web page offers by scanning its HTML text, and derives titles, file names and
 * stream types from addresses and headers. ForEachTag walks the tags the rules care about in page
 * order, ReadAttributes splits each tag into decoded attributes, and ReadFindings keeps the first
 * useful value of each kind in a CPageFindings. FindPageMedia then picks one file address by a
 * fixed priority, or else a declared page to follow further, or else the player addresses found in
 * frames and embeds. CForwardFinder keeps repeated searches for closing text linear, and a stop
 * flag can end the scan, in which case the result is empty.
 */
#include "web/PageRules.h"

#include "web/HttpClient.h"
#include "web/WebVideoAnalyzer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

struct CTag {
    QString name; // lower case
    QHash<QString, QString> attributes; // names in lower case, values decoded
    qsizetype end = 0; // just past the '>'
    // Only the title and script handlers set skipTo, so the scan jumps past their raw text instead
    // of reading tags inside it.
    qsizetype skipTo = 0; // set by the reader: the text up to here is the tag's own, not tags
};

QString DecodeEntities(const QString& text)
{
    // Text without any '&' is returned unchanged, without running the expression.
    if (!text.contains(QLatin1Char('&')))
        return text;
    // Only the listed named entities and valid numeric ones are replaced; anything else matched is
    // kept as written. For example "&#x41;" becomes "A", while "&copy;" and "&#0;" stay as they
    // are.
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
            // Seven decimal digits can exceed the Unicode range, as in "&#9999999;", which is then
            // left undecoded.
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
            // A non-breaking space becomes a plain space, so a later simplified() collapses it
            // with other blanks.
            replacement = QStringLiteral(" ");
        }
        out += replacement;
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

bool IsTagNameChar(QChar c)
{
    const char16_t u = c.unicode();
    // ASCII only, so a name stops at the first other character: "<meta/" reads as "meta", and a
    // closing tag such as "</title" reads as an empty name.
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool IsAttributeNameStart(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' || u == u':';
}

bool IsAttributeNameChar(char16_t u)
{
    return IsAttributeNameStart(u) || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.';
}

bool IsBlank(char16_t u)
{
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == u'\v';
}

// The next place of a text at or after a position, for positions that only
// grow: each stretch of the page is searched once, however many times it is
// asked about, so a page full of openings without their end stays linear.
class CForwardFinder {
public:
    CForwardFinder(QStringView text, QString needle, Qt::CaseSensitivity cs = Qt::CaseSensitive)
        : m_text(text), m_needle(std::move(needle)), m_cs(cs)
    {
    }
    // -1 when there is none from there on.
    qsizetype From(qsizetype from)
    {
        // A cached answer still holds when from is not before the last search start and the found
        // place is not before from; a cached -1 means nothing exists anywhere past that start.
        // Example: searching from 10 finds 50; asking from 30 returns 50 at once, while asking
        // from 60 searches again. The text is held as a view and must outlive the finder.
        if (m_searched && from >= m_searchedFrom && (m_found < 0 || m_found >= from))
            return m_found;
        m_searched = true;
        m_searchedFrom = from;
        m_found = m_text.indexOf(m_needle, from, m_cs);
        return m_found;
    }

private:
    QStringView m_text;
    QString m_needle;
    Qt::CaseSensitivity m_cs;
    bool m_searched = false;
    qsizetype m_searchedFrom = 0;
    qsizetype m_found = -1;
};

// The attributes of one tag: name=value pairs, the value quoted with " or '
// or bare; anything else in the tag is passed over.
void ReadAttributes(QStringView text, CTag& tag)
{
    CForwardFinder doubleQuote(text, QStringLiteral("\""));
    CForwardFinder singleQuote(text, QStringLiteral("'"));
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Characters that cannot start a name are stepped over one at a time, which also skips '/'
        // and stray quotes.
        if (!IsAttributeNameStart(text[i].unicode())) {
            ++i;
            continue;
        }
        const qsizetype nameStart = i;
        while (i < n && IsAttributeNameChar(text[i].unicode()))
            ++i;
        const qsizetype nameEnd = i;
        qsizetype k = nameEnd;
        while (k < n && IsBlank(text[k].unicode()))
            ++k;
        // A name without '=' is a bare flag such as "controls"; scanning resumes just after the
        // name.
        if (k >= n || text[k] != u'=')
            continue;
        ++k;
        while (k < n && IsBlank(text[k].unicode()))
            ++k;
        if (k >= n)
            continue;
        QStringView value;
        const char16_t open = text[k].unicode();
        if (open == u'"' || open == u'\'') {
            const qsizetype close = (open == u'"' ? doubleQuote : singleQuote).From(k + 1);
            // A quote with no closing partner inside the tag drops that attribute; the scan
            // resumes after the name, so the quote character itself is then stepped over.
            if (close < 0)
                continue;
            value = text.sliced(k + 1, close - k - 1);
            i = close + 1;
        } else {
            qsizetype end = k;
            // A bare value ends at a blank, a quote or a '>'; an empty one is dropped.
            while (end < n && !IsBlank(text[end].unicode()) && text[end] != u'"' && text[end] != u'\'' &&
                   text[end] != u'>')
                ++end;
            if (end == k)
                continue;
            value = text.sliced(k, end - k);
            i = end;
        }
        const QString name = text.sliced(nameStart, nameEnd - nameStart).toString().toLower();
        // When a name repeats, the first value is kept. Values are entity-decoded and trimmed.
        if (!tag.attributes.contains(name))
            tag.attributes.insert(name, DecodeEntities(value.toString()).trimmed());
    }
}

// The tags the rules read, in page order: each tag from its "<" to the next
// ">", the text between its name and that ">" holding its attributes.
// Calls each with the tag; stops when it returns false or the flag is set.
template <typename F>
void ForEachTag(const QString& text, const std::atomic<bool>* stop, F&& use)
{
    static const QStringList kNames = {QStringLiteral("meta"),   QStringLiteral("video"),  QStringLiteral("source"),
                                       QStringLiteral("a"),      QStringLiteral("iframe"), QStringLiteral("embed"),
                                       QStringLiteral("title"),  QStringLiteral("script")};
    CForwardFinder tagEnd(text, QStringLiteral(">"));
    const qsizetype n = text.size();
    qsizetype i = 0;
    while ((i = text.indexOf(QLatin1Char('<'), i)) >= 0) {
        if (stop && stop->load(std::memory_order_relaxed))
            return;
        qsizetype nameEnd = i + 1;
        while (nameEnd < n && IsTagNameChar(text[nameEnd]))
            ++nameEnd;
        const QString name = QStringView(text).sliced(i + 1, nameEnd - i - 1).toString().toLower();
        // Unlisted names, including closing tags and comments, move the scan on by one character
        // to the next '<'.
        if (!kNames.contains(name)) {
            ++i;
            continue;
        }
        // The search starts after the name, so the '>' found is the first one past it, even if it
        // lies inside a quoted value.
        const qsizetype close = tagEnd.From(nameEnd);
        // Without a ">" to come no further tag can end either.
        if (close < 0)
            return;
        CTag tag;
        tag.name = name;
        tag.end = close + 1;
        ReadAttributes(QStringView(text).sliced(nameEnd, close - nameEnd), tag);
        if (!use(tag))
            return;
        // Resumes past the tag's '>', or further when the handler set skipTo past raw text.
        i = std::max(tag.end, tag.skipTo);
    }
}

// The address as an absolute http or https one, or empty.
QString Resolve(const QUrl& base, const QString& reference)
{
    // An empty reference gives empty here, because resolving an empty QUrl would give back the
    // base page itself.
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

void CollectContentUrls(const QJsonValue& value, QStringList& urls, int depth = 0)
{
    // The depth cap bounds the recursion on deeply nested JSON; anything below depth 16 is
    // ignored.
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
    // Every string contentUrl at any depth is collected, an object's own value before those of its
    // members, with the members taken in QJsonObject's key order.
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
    // The address's extension decides first, and the page's type only when the extension is
    // unknown. For example "clip.flv" typed video/mp4 is FLV, while "/watch?v=1" typed video/mp4
    // is MP4. On failure, out is left untouched.
    if (!StreamTypeFromUrl(url, streamType) && !StreamTypeFromContentType(type, streamType))
        return false;
    out = {url, streamType};
    return true;
}

bool LooksLikePlayer(const QString& url)
{
    // Matches anywhere in the address, host and query included, in any case.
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
    return TitleFromFileName(QUrl(url.trimmed()).fileName(QUrl::FullyDecoded));
}

QString TitleFromFileName(const QString& name)
{
    // Takes the part after the last '/' or '\' and drops the extension unless the dot is first.
    // For example "dir\clip.final.mp4" gives "clip.final", and ".hidden" stays whole.
    QString title = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        title.truncate(dot);
    return Simplified(title);
}

QString FileNameFromDisposition(const QString& disposition)
{
    // filename*=charset'language'percent-encoded bytes, which names it in any
    // language, wins over the plain filename= (quoted, or a token).
    static const QRegularExpression kExtended(
        QStringLiteral("(?:^|;)\\s*filename\\*\\s*=\\s*([A-Za-z0-9_-]*)'[^']*'([^;\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kPlain(
        QStringLiteral("(?:^|;)\\s*filename\\s*=\\s*(?:\"((?:[^\"\\\\]|\\\\.)*)\"|([^;\\s]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch extended = kExtended.match(disposition);
    if (extended.hasMatch()) {
        // A charset of UTF-8, in any case, decodes the bytes as UTF-8; any other charset is read
        // as Latin-1.
        const QByteArray bytes = QByteArray::fromPercentEncoding(extended.captured(2).toLatin1());
        const QString name = extended.captured(1).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
                                 ? QString::fromUtf8(bytes)
                                 : QString::fromLatin1(bytes);
        // An extended name that is blank falls back to the plain parameter.
        if (!name.trimmed().isEmpty())
            return name;
    }
    const QRegularExpressionMatch plain = kPlain.match(disposition);
    if (!plain.hasMatch())
        return {};
    // A quoted name has its backslash escapes removed, so "a\"b" gives a"b. An empty quoted name
    // falls through to capture 2, which is also empty.
    if (plain.capturedLength(1) > 0) {
        static const QRegularExpression kEscaped(QStringLiteral("\\\\(.)"));
        return plain.captured(1).replace(kEscaped, QStringLiteral("\\1"));
    }
    return plain.captured(2);
}

bool StreamTypeFromUrl(const QString& url, int& streamType)
{
    const QString path = QUrl(url).path().toLower();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Only the path counts, so the query is ignored, and the dot must come after the last slash.
    // For example "/v/clip.MP4?x" gives MP4, while "/v.1/clip" gives false. On false, streamType
    // is untouched.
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
    // Parameters after ';' such as a charset are dropped, and the comparison ignores case.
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
    // Slot order is priority order: FindPageMedia tries the secure address first.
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
    // A "property" attribute wins over "name"; a meta tag with neither matches nothing. Each slot
    // keeps the first non-empty value found.
    const QString property = (attribute("property").isEmpty() ? attribute("name") : attribute("property")).toLower();
    const QString content = attribute("content");
    // Declared addresses stay raw here and are resolved later in FindPageMedia, unlike og:image,
    // which is resolved at once.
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

CPageFindings ReadFindings(const QUrl& base, const QString& text, const std::atomic<bool>* stop)
{
    CPageFindings found;
    QSet<QString> players;
    CForwardFinder titleEnd(text, QStringLiteral("</title"), Qt::CaseInsensitive);
    CForwardFinder scriptEnd(text, QStringLiteral("</script"), Qt::CaseInsensitive);
    ForEachTag(text, stop, [&](CTag& tag) {
        const auto attribute = [&tag](const char* name) { return tag.attributes.value(QLatin1String(name)); };
        if (tag.name == QLatin1String("meta")) {
            ReadMeta(base, tag, found);
        } else if (tag.name == QLatin1String("title")) {
            // Its text is text up to its end, whatever looks like a tag in it.
            const qsizetype end = titleEnd.From(tag.end);
            if (end >= 0) {
                if (found.title.isEmpty())
                    found.title = Simplified(text.mid(tag.end, end - tag.end));
                tag.skipTo = end;
            }
        } else if (tag.name == QLatin1String("video")) {
            // haveVideo turns true only when AsFile succeeds, so later video tags are tried until
            // one gives a file. The same holds for source and a tags.
            if (!found.haveVideo)
                found.haveVideo = AsFile(base, attribute("src"), attribute("type"), found.videoFile);
        } else if (tag.name == QLatin1String("source")) {
            if (!found.haveSource)
                found.haveSource = AsFile(base, attribute("src"), attribute("type"), found.sourceFile);
        } else if (tag.name == QLatin1String("script")) {
            // Only JSON-LD scripts are read and skipped; the text of other scripts is still
            // scanned for tags.
            if (attribute("type").compare(QLatin1String("application/ld+json"), Qt::CaseInsensitive) == 0) {
                const qsizetype end = scriptEnd.From(tag.end);
                if (end >= 0) {
                    // Invalid JSON gives a null document, which adds nothing.
                    const QJsonDocument document = QJsonDocument::fromJson(text.mid(tag.end, end - tag.end).toUtf8());
                    if (document.isObject())
                        CollectContentUrls(document.object(), found.contentUrls);
                    else if (document.isArray())
                        CollectContentUrls(document.array(), found.contentUrls);
                    tag.skipTo = end;
                }
            }
        } else if (tag.name == QLatin1String("iframe") || tag.name == QLatin1String("embed")) {
            const QString url = Resolve(base, attribute("src"));
            // The set removes duplicates, while the list keeps the page order of first appearance.
            if (!url.isEmpty() && LooksLikePlayer(url) && !players.contains(url)) {
                players.insert(url);
                found.players.append(url);
            }
        } else if (tag.name == QLatin1String("a")) {
            if (!found.haveLink)
                found.haveLink = AsFile(base, attribute("href"), attribute("type"), found.linkFile);
        }
        return true;
    });
    return found;
}

} // namespace

CPageMedia FindPageMedia(const QString& pageUrl, const QString& text, const std::atomic<bool>* stop)
{
    CPageMedia media;
    const QUrl base(pageUrl);
    const CPageFindings found = ReadFindings(base, text, stop);
    // A stopped reading finds nothing: half a page says nothing true.
    if (stop && stop->load())
        return media;
    media.thumbnailUrl = found.thumbnailUrl;
    // og:title wins over the page's own title element.
    media.title = found.ogTitle.isEmpty() ? found.title : found.ogTitle;
    // take returns a copy of media holding the chosen file, so each rule below ends the search at
    // its first hit.
    const auto take = [&media](const CCandidate& file) {
        media.fileUrl = file.url;
        media.streamType = file.streamType;
        return media;
    };

    QString declaredPage;
    // The first declared address that is a file wins. Otherwise the first one that resolves to a
    // web address is kept as a page to follow if no later rule finds a file.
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
    // further marks fileUrl as a page to open and read again, not a file.
    if (!declaredPage.isEmpty()) {
        media.fileUrl = declaredPage;
        media.further = true;
        return media;
    }
    // Player addresses are offered only when neither a file nor a declared page was found; fileUrl
    // stays empty then.
    media.links = found.players;
    return media;
}
