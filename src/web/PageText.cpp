#include "web/PageText.h"

namespace {

QStringDecoder MakeDecoder(const QString& named)
{
    // Servers also write the name quoted or with a trailing ';'.
    QString charset = named;
    charset.remove(QLatin1Char('"')).remove(QLatin1Char('\'')).remove(QLatin1Char(';'));
    if (charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        return QStringDecoder(QStringDecoder::Utf8);
    if (!charset.isEmpty() && charset != QLatin1String("ANSI")) {
        QStringDecoder named(charset.toLatin1().constData());
        if (named.isValid())
            return named;
    }
    // The system's own narrow encoding, UTF-8 here, as pages are written
    // today: a page that names no charset is most likely in it.
    return QStringDecoder(QStringDecoder::System);
}

// A NUL byte in a page is no end of it: the text goes on behind it.
QString WithoutNuls(QString text)
{
    text.remove(QChar(u'\0'));
    return text;
}

} // namespace

bool ParseContentCharset(const QString& contentType, QString& charset)
{
    charset = QStringLiteral("ANSI");
    const QString upper = contentType.toUpper();
    const qsizetype at = upper.indexOf(QLatin1String("CHARSET="));
    if (at < 0)
        return false;
    QString value = upper.mid(at + 8).trimmed();
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        value.truncate(blank);
    charset = value.trimmed();
    return true;
}

QString DecodePageText(const QString& charset, const char* bytes, qsizetype count)
{
    CPageTextDecoder decoder(charset);
    return decoder.Decode(bytes, count);
}

CPageTextDecoder::CPageTextDecoder(const QString& charset)
    : m_decoder(MakeDecoder(charset))
{
}

QString CPageTextDecoder::Decode(const char* bytes, qsizetype count)
{
    if (!bytes || count <= 0)
        return {};
    return WithoutNuls(m_decoder.decode(QByteArrayView(bytes, count)));
}
