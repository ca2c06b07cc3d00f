#pragma once

#include <QHash>
#include <QIODevice>
#include <QString>

// User texts by numeric id. The built-in English table ships inside the
// program; a language pack (same format, chosen by the language setting)
// overrides it entry by entry.
//
// File format: UTF-8, one entry per line, "<id><TAB><text>"; blank lines and
// lines starting with '#' are skipped; in the text \n, \t and \\ stand for a
// line feed, a tab and a backslash.
class CStringTable {
public:
    // The program's own English texts.
    static const CStringTable& BuiltIn();

    // False when the file is missing or unreadable; the table is then unchanged.
    bool LoadFile(const QString& path);
    bool Load(QIODevice& device);

    // An empty text when the id is unknown.
    QString Get(unsigned id) const { return m_texts.value(id); }
    bool Contains(unsigned id) const { return m_texts.contains(id); }
    int Count() const { return static_cast<int>(m_texts.size()); }

private:
    QHash<unsigned, QString> m_texts;
};
