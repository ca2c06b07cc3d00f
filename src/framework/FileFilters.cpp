/*
 * Holds the program's video and playlist open-file filters as "label|patterns|" strings and turns
 * such a string into Qt name filters. The getters build the pipe form; ToQtNameFilters splits it
 * into pairs, rewrites each label with its own pattern list and adds upper-case copies of the
 * patterns.
 */
#include "framework/FileFilters.h"

namespace {

struct FilterEntry {
    const char* label;
    const char* patterns;
};

// Each row becomes one label|patterns pair, in this order, so the first row is the first filter
// shown.
const FilterEntry kVideoFilters[] = {
    {"All Video Files",
     "*.avi;*.divx;*.xvid;*.div;*.ifo;*.mpg;*.mpeg;*.mp2;*.mpe;*.mvv;*.m2v;*.dat;*.wmv;*.asf;*.dvr-ms;*.ms-dvr;"
     "*.rv;*.rm;*.rmvb;*.ram;*.mov;*.qt;*.m4v;*.mp4;*.3gp2;*.3gpp;*.3gp;*.3g2;*.gvi;*.mkv;*.flv;*.f4v;*.f4p;"
     "*.ogg;*.ogm;*.ogv;*.amv;*.mtv;*.swf;*.dv;*.mts;*.m2ts;*.m2t;*.mod;*.tod;*.ts;*.tp"},
    {"AVI Video (*.avi;*.divx;*.xvid;*.div)", "*.avi;*.divx;*.xvid;*.div"},
    {"DVD Video (*.ifo)", "*.ifo"},
    {"MPEG Video (*.mpg;*.mpeg;*.mp2;*.mpe;*.mvv;*.m2v)", "*.mpg;*.mpeg;*.mp2;*.mpe;*.mvv;*.m2v"},
    {"VOB Video (*.vob;*.vro)", "*.vob;*.vro"},
    {"CD Video (*.dat)", "*.dat"},
    {"Windows Media Video (*.wmv;*.asf;*.dvr-ms)", "*.wmv;*.asf;*.dvr-ms;*.ms-dvr"},
    {"Real Media Video (*.rv;*.rm;*.rmvb;*.ram)", "*.rv;*.rm;*.rmvb;*.ram"},
    {"Quick Time Video (*.mov;*.qt;*.m4v;*.mp4)", "*.mov;*.qt;*.m4v;*.mp4"},
    {"Mobile Video (*.3gp2;*.3gpp;*.3gp;*.3g2)", "*.3gp2;*.3gpp;*.3gp;*.3g2"},
    {"Google Video (*.gvi)", "*.gvi"},
    {"Matroska Video (*.mkv)", "*.mkv"},
    {"FLV Video (*.flv;*.f4v;*.f4p)", "*.flv;*.f4v;*.f4p"},
    {"OGM Files (*.ogg;*.ogm;*.ogv)", "*.ogg;*.ogm;*.ogv"},
    {"AMV Video (*.amv)", "*.amv"},
    {"MTV Video (*.mtv)", "*.mtv"},
    {"SWF Video (*.swf)", "*.swf"},
    {"DV Files (*.dv)", "*.dv"},
    {"MTS Files (*.mts;*.m2ts;*.m2t)", "*.mts;*.m2ts;*.m2t"},
    {"Camcorders Files (*.ifo;*.vob;*.vro;*.mpg;*.mpeg;*.mts;*.m2ts;*.m2t;*.mod;*.tod)",
     "*.ifo;*.vob;*.vro;*.mpg;*.mpeg;*.mts;*.m2ts;*.m2t;*.mod;*.tod"},
    {"HDTV Files (*.mpg;*.mpeg;*.mts;*.m2ts;*.m2t;*.mod;*.tod;*.ts;*.tp)",
     "*.ifo;*.vob;*.vro;*.mpg;*.mpeg;*.mts;*.m2ts;*.m2t;*.mod;*.tod;*.ts;*.tp"},
};

} // namespace

QString GetVideoFileFilter()
{
    QString filter;
    for (const FilterEntry& entry : kVideoFilters)
        filter += QLatin1String(entry.label) + QLatin1Char('|') + QLatin1String(entry.patterns) + QLatin1Char('|');
    // Each pair already ends in '|', so this one makes the closing "||".
    return filter + QLatin1Char('|');
}

QString GetPlaylistFileFilter()
{
    return QStringLiteral("Winamp playlist (*.m3u)|*.m3u|") + QStringLiteral("All Files (*.*)|*.*||");
}

QStringList ToQtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Steps two parts at a time, label then patterns; a last label without patterns is dropped by
    // i + 1 < size.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& label = parts[i];
        // The empty part after "||" ends the list: "A|*.a||" splits into "A", "*.a", "", "".
        if (label.isEmpty())
            break;
        // Qt reads the patterns from the parentheses, so the label's own go.
        QString name = label;
        const qsizetype open = name.indexOf(QLatin1Char('('));
        // open > 0 keeps a label starting with '(' whole; "AVI Video (*.avi)" becomes "AVI Video".
        if (open > 0)
            name = name.left(open).trimmed();
        QStringList patterns;
        for (QString pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // "*.*" means every file, with or without a dot in its name.
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
            patterns << pattern;
            const QString upper = pattern.toUpper();
            // A pattern already in upper case, such as "*", is not doubled; "*.avi" gives "*.avi
            // *.AVI".
            if (upper != pattern)
                patterns << upper;
        }
        // "Winamp playlist (*.m3u)" with "*.m3u" becomes "Winamp playlist (*.m3u *.M3U)".
        result << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}
