#include "player/M3uPlaylist.h"

#include "framework/FileSize.h"
#include "platform/ParseInteger.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <optional>

#include <langinfo.h>

namespace {

constexpr qint64 kPlaylistSizeLimit = 524288;

// The locale's character set, or empty when it is UTF-8 or plain ASCII (the
// C locale), which hold no legacy text of their own.
QByteArray LegacyCodeset()
{
    const QByteArray codeset = QByteArray(nl_langinfo(CODESET)).toUpper();
    if (codeset.isEmpty() || codeset == "UTF-8" || codeset == "UTF8" || codeset == "ANSI_X3.4-1968" ||
        codeset == "ASCII" || codeset == "US-ASCII")
        return QByteArray();
    return codeset;
}

// Windows' Western code page: Latin-1 but for 0x80-0x9F, where it holds the
// typographic quotes, dashes, the ellipsis and the euro sign that names of
// songs and films are full of. The five bytes it leaves unassigned keep
// their Latin-1 meaning.
QString FromWindows1252(const QByteArray& bytes)
{
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text = QString::fromLatin1(bytes);
    for (QChar& c : text) {
        if (c.unicode() >= 0x80 && c.unicode() < 0xA0)
            c = QChar(kHigh[c.unicode() - 0x80]);
    }
    return text;
}

bool IsM3u8(const QString& path)
{
    return path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

// The most seconds whose milliseconds still fit the player's 64-bit durations.
constexpr qint64 kMaxSeconds = std::numeric_limits<qint64>::max() / 1000;

// The number of seconds that the text begins with: blanks, a sign and digits,
// up to the first other character, as players write and read these lists
// ("125.5" is 125 seconds); false when it begins with no number. A number of
// more seconds than a duration holds is an unknown one (-1).
bool ReadSeconds(QStringView text, qint64& value)
{
    qsizetype end = 0;
    while (end < text.size() && text[end].isSpace())
        ++end;
    if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
        ++end;
    const qsizetype digits = end;
    while (end < text.size() && text[end] >= QLatin1Char('0') && text[end] <= QLatin1Char('9'))
        ++end;
    if (end == digits)
        return false;
    qint64 number = 0;
    const bool fits = ParseInteger(text.left(end), number);
    value = !fits || number > kMaxSeconds || number < -kMaxSeconds ? -1 : number;
    return true;
}

QString NameAfterLastSeparator(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// An address such as http://host/x or rtsp://host stays the entry as written
// (false): the list saved again keeps it, and it is never fetched, since
// media open local files only. file:// addresses name local files and become
// their paths.
bool ToLocalPath(const QString& line, QString& path)
{
    path = line;
    // Most lines name a plain path: no pattern matching for them.
    if (!line.contains(QLatin1String("://")))
        return true;
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QRegularExpressionMatch match = scheme.match(line);
    if (!match.hasMatch() || !line.mid(match.capturedLength()).startsWith(QLatin1String("//")))
        return true;
    if (match.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return false;
    const QUrl url(line);
    const QString local = url.isLocalFile() ? url.toLocalFile() : QString();
    if (local.isEmpty())
        return false;
    path = local;
    return true;
}

// A line end inside a text would end the entry's line there and turn the
// rest into an entry of its own; the reader takes both CR and LF as ends.
QString OnOneLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

// A path on a line of its own, as the reader takes it back: one that would
// end its line early or read as a tag line goes as a file address, which the
// reader turns back into the path.
QString PathLine(const QString& path)
{
    if (!path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r')) &&
        !path.contains(QLatin1String("#EXTM3U")) && !path.contains(QLatin1String("#EXTINF")) &&
        !path.trimmed().startsWith(QLatin1Char('#')))
        return path;
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

QString ResolveEntry(const QString& path, const QString& folder)
{
    if (path.startsWith(QLatin1Char('/')) || QFileInfo(path).isAbsolute() || folder.isEmpty())
        return path;
    if (QFileInfo::exists(folder + path))
        return folder + path;
    // Lists written on Windows separate folders with backslashes.
    if (path.contains(QLatin1Char('\\'))) {
        QString forward = path;
        forward.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QFileInfo::exists(folder + forward))
            return folder + forward;
    }
    return path;
}

} // namespace

bool IsPlaylistFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString head = QString::fromLatin1(file.read(7)).trimmed().toUpper();
    file.close();
    if (head == QLatin1String("#EXTM3U"))
        return true;
    // .m3u8 is the same list in UTF-8, often saved with a byte-order mark
    // before its header.
    return QueryFileSize(path) < kPlaylistSizeLimit &&
           (path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive) || IsM3u8(path));
}

QString DecodeM3u(const QByteArray& bytes, const QString& path)
{
    // A byte-order mark names the encoding, whatever the locale: editors on
    // other systems save lists in UTF-16 with one.
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError() || IsM3u8(path))
        return text;
    const QByteArray codeset = LegacyCodeset();
    if (!codeset.isEmpty()) {
        QStringDecoder local(codeset.constData());
        if (local.isValid())
            return local.decode(bytes);
    }
    // Lists made on other systems are mostly in Windows' Western code page.
    return FromWindows1252(bytes);
}

QList<CM3uEntry> ParseM3u(const QString& text, const QString& folder)
{
    QList<CM3uEntry> entries;
    // At most one entry a line; reserved, so a long list is not copied as it grows.
    entries.reserve(text.count(QLatin1Char('\n')) + text.count(QLatin1Char('\r')) + 1);
    qint64 pendingSeconds = -1;
    QString pendingTitle;
    // Lines end at CR LF, LF or CR; the text after the last line end is a
    // last line like any other.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        const QString raw = text.mid(start, end - start);
        start = end + 1;
        if (end < text.size() && text[end] == QLatin1Char('\r') && start < text.size() && text[start] == QLatin1Char('\n'))
            ++start;
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.contains(QLatin1String("#EXTM3U")))
            continue;
        const qsizetype tag = line.indexOf(QLatin1String("#EXTINF"));
        if (tag >= 0) {
            const QString rest = QString(line).remove(tag, 8);
            const qsizetype comma = rest.indexOf(QLatin1Char(','));
            ReadSeconds(QStringView(rest).left(comma < 0 ? rest.size() : comma).trimmed(), pendingSeconds);
            if (comma >= 0)
                pendingTitle = rest.mid(comma + 1).trimmed();
            continue;
        }
        // Any other tag or comment line of the extended form.
        if (line.startsWith(QLatin1Char('#')))
            continue;

        QString path;
        const bool local = ToLocalPath(raw, path);
        CM3uEntry entry;
        entry.path = local ? ResolveEntry(path, folder) : path;
        entry.title = pendingTitle.isEmpty() ? NameAfterLastSeparator(path) : pendingTitle;
        entry.titled = !pendingTitle.isEmpty();
        entry.seconds = pendingSeconds;
        entries.append(entry);
        pendingSeconds = -1;
        pendingTitle.clear();
    }
    return entries;
}

bool ReadM3u(const QString& path, QList<CM3uEntry>& entries)
{
    entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Decoded as a whole, so no multi-byte character is ever cut in two.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    const QFileInfo info(path);
    QString folder = info.absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    entries = ParseM3u(DecodeM3u(bytes, path), folder);
    return true;
}

bool WriteM3u(const QString& path, const QList<CM3uItem>& items)
{
    QString text = QStringLiteral("#EXTM3U\r\n");
    for (const CM3uItem& item : items) {
        // -1 is the unknown length, which the reader reads as such.
        text += QStringLiteral("#EXTINF:") + QString::number(item.durationMs < 0 ? -1 : item.durationMs / 1000);
        if (!item.title.isEmpty()) {
            text += QLatin1Char(',');
            if (!item.author.isEmpty())
                text += OnOneLine(item.author) + QStringLiteral(" - ");
            text += OnOneLine(item.title);
        }
        text += QStringLiteral("\r\n") + PathLine(item.path) + QStringLiteral("\r\n");
    }

    // UTF-8 whatever the locale: file names are UTF-8 to us, and a legacy
    // code page would turn what it cannot hold into '?', leaving paths that
    // name no file.
    return WriteWholeFile(path, text.toUtf8());
}
