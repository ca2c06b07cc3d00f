/*
 * CStringTable parses tab-separated id/text lines into a hash and undoes the backslash escapes in
 * each text. BuiltIn loads every .tsv resource under :/strings once, on first use, and keeps the
 * result for the rest of the run.
 */
#include "framework/StringTable.h"

#include <QDir>
#include <QFile>

namespace {

QString Unescape(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the very end of a line has nothing to escape and is kept as it is.
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const QChar next = text[++i];
        if (next == QLatin1Char('n'))
            result += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            result += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            result += QLatin1Char('\r');
        else
            result += next;
    }
    return result;
}

CStringTable LoadBuiltIn()
{
    CStringTable table;
    const QDir folder(QStringLiteral(":/strings"));
    // Files load in name order; an id in a later file replaces the same id from an earlier one.
    for (const QString& name : folder.entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name))
        table.LoadFile(folder.filePath(name));
    return table;
}

} // namespace

const CStringTable& CStringTable::BuiltIn()
{
    static const CStringTable s_builtIn = LoadBuiltIn();
    return s_builtIn;
}

bool CStringTable::LoadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return Load(file);
}

bool CStringTable::Load(QIODevice& device)
{
    const QString content = QString::fromUtf8(device.readAll());
    for (QStringView line : QStringView(content).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // A line with no tab, or one that starts with a tab and so has an empty id, is skipped.
        if (tab <= 0)
            continue;
        bool ok = false;
        const unsigned id = line.left(tab).toUInt(&ok);
        if (!ok)
            continue;
        // insert replaces an existing id, so within one file the last line for an id wins.
        m_texts.insert(id, Unescape(line.mid(tab + 1)));
    }
    // Malformed lines are skipped rather than failing the load, so this always reports success.
    return true;
}
