/*
 * Copies the text one unit at a time, keeping a surrogate pair whole and dropping any unpaired
 * half.
 */
#include "platform/XmlText.h"

QString StripInvalidXmlChars(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result += c;
            result += text[++i];
            continue;
        }
        if (c.isSurrogate())
            continue;
        const char16_t u = c.unicode();
        // Tab, LF, CR and the XML character ranges stay; other control characters, 0xFFFE and
        // 0xFFFF are dropped.
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                             (u >= 0xE000 && u <= 0xFFFD);
        if (allowed)
            result += c;
    }
    return result;
}
