#pragma once

#include <QHash>
#include <QString>

// The language table read at start from "language.xml": a code page and, by
// text id, translated texts and their descriptions.
class CLanguageSupport {
public:
    static constexpr int kDefaultCodePage = 1252;

    // A missing or damaged file leaves the code page at 1252 and both maps empty.
    int Load(const QString& path);

    int CodePage() const { return m_codePage; }
    const QHash<int, QString>& Texts() const { return m_texts; }
    const QHash<int, QString>& Descriptions() const { return m_descriptions; }

    // \r, \n, \t and \sp in the file stand for CR, LF, tab and blank.
    static QString Unescape(QString text);

private:
    int m_codePage = kDefaultCodePage;
    QHash<int, QString> m_texts;
    QHash<int, QString> m_descriptions;
};
