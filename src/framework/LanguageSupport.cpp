/*
 * Reads the language XML into a code page and two maps keyed by text id. Load reads CodePage and
 * Count under the Elements root, walks the Element-N children numbered below Count through
 * EntriesBelow, and stores each one's ID, Text and Description after unescaping.
 */
#include "framework/LanguageSupport.h"

#include "platform/ParseInteger.h"
#include "framework/XmlDocument.h"

#include <map>

namespace {

const QString kRoot = QStringLiteral("Elements");

// The entries numbered below count, by number: the first element of each
// name, as a lookup by name would find it. Only what the file holds is
// visited, so a bogus count or a far entry number costs nothing.
std::map<int, QDomElement> EntriesBelow(const CXmlDocument& document, int count)
{
    std::map<int, QDomElement> entries;
    const QDomElement root = document.Document().documentElement();
    if (root.tagName() != kRoot)
        return entries;
    const QLatin1String prefix("Element-");
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = e.tagName();
        int index = 0;
        // The name must round-trip through XmlIntToString, so another spelling of the same number
        // is skipped.
        if (!name.startsWith(prefix) || !ParseInteger(QStringView(name).mid(prefix.size()), index) || index < 0 ||
            index >= count || name != prefix + XmlIntToString(index))
            continue;
        // try_emplace keeps the first element of a repeated number.
        entries.try_emplace(index, e);
    }
    return entries;
}

} // namespace

QString CLanguageSupport::Unescape(QString text)
{
    // Each escape is replaced throughout the text in turn; a backslash before any other letters
    // stays as it is.
    text.replace(QLatin1String("\\r"), QLatin1String("\r"));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    text.replace(QLatin1String("\\sp"), QLatin1String(" "));
    return text;
}

int CLanguageSupport::Load(const QString& path)
{
    const CXmlDocument document(path, false);
    // Reset first, so each Load starts from 1252.
    m_codePage = kDefaultCodePage;
    document.GetInt(kRoot, QStringLiteral("CodePage"), m_codePage);
    int count = 0;
    // Count bounds the entry numbers read; a Count of 0 reads none.
    document.GetInt(kRoot, QStringLiteral("Count"), count);
    for (const auto& [index, entry] : EntriesBelow(document, count)) {
        int id = 0;
        QString text;
        QString description;
        // Without an ID element, id stays 0.
        if (const QDomElement e = entry.firstChildElement(QStringLiteral("ID")); !e.isNull())
            ParseInteger(e.text(), id);
        if (const QDomElement e = entry.firstChildElement(QStringLiteral("Text")); !e.isNull())
            text = Unescape(e.text());
        if (const QDomElement e = entry.firstChildElement(QStringLiteral("Description")); !e.isNull())
            description = Unescape(e.text());
        // An empty text is not stored, so it never replaces an earlier one with the same id. A
        // later nonempty one does, since entries come in number order and insert overwrites.
        if (!text.isEmpty())
            m_texts.insert(id, text);
        if (!description.isEmpty())
            m_descriptions.insert(id, description);
    }
    // Always 1, whatever the file held.
    return 1;
}
