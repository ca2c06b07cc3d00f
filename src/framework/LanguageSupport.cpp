#include "framework/LanguageSupport.h"

#include "framework/XmlDocument.h"

#include <algorithm>

namespace {

const QString kRoot = QStringLiteral("Elements");

int LastEntryIndex(const CXmlDocument& document)
{
    int last = -1;
    const QDomElement root = document.Document().documentElement();
    if (root.tagName() != kRoot)
        return last;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString name = e.tagName();
        int index = 0;
        if (name.startsWith(QLatin1String("Element-")) && ParseXmlInt(name.mid(8), index))
            last = std::max(last, index);
    }
    return last;
}

} // namespace

QString CLanguageSupport::Unescape(QString text)
{
    text.replace(QLatin1String("\\r"), QLatin1String("\r"));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    text.replace(QLatin1String("\\sp"), QLatin1String(" "));
    return text;
}

int CLanguageSupport::Load(const QString& path)
{
    const CXmlDocument document(path, false);
    m_codePage = kDefaultCodePage;
    document.GetInt(kRoot, QStringLiteral("CodePage"), m_codePage);
    int count = 0;
    document.GetInt(kRoot, QStringLiteral("Count"), count);
    // Entries past the last one in the file read as empty and store nothing,
    // so a huge bogus count stops there.
    const int last = LastEntryIndex(document);
    for (int i = 0; i < count && i <= last; ++i) {
        const QString entry = kRoot + QStringLiteral("\\Element-") + XmlIntToString(i);
        int id = 0;
        QString text;
        QString description;
        document.GetInt(entry, QStringLiteral("ID"), id);
        document.GetString(entry, QStringLiteral("Text"), text);
        document.GetString(entry, QStringLiteral("Description"), description);
        text = Unescape(text);
        description = Unescape(description);
        if (!text.isEmpty())
            m_texts.insert(id, text);
        if (!description.isEmpty())
            m_descriptions.insert(id, description);
    }
    return 1;
}
