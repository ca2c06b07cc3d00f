/*
 * Builds a plain-text report of one media item and shows it read-only in a dialog. The report
 * covers the source path and size, each video track, each audio track, then the tags when there
 * are any. It is built with "\r\n" ends and tab-led labels. On first show OnInitDialog turns those
 * ends into "\n" and AlignValues re-tabs every labelled line, so that values of one indent start
 * at a single tab stop in the box's real font. EndOf measures with a QTextLayout set up like the
 * box's document, so widths match what is drawn.
 */
#include "conversion/FileInfo.h"

#include "conversion/MediaItem.h"
#include "framework/Formatting.h"
#include "framework/ProductApp.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

#include <cmath>
#include <map>
#include <vector>

namespace {


const QString kEol = QStringLiteral("\r\n");
const QString kIndent = QStringLiteral("\t\t");

QString Duration(double ms) { return FormatDuration(static_cast<qint64>(ms), false, false); }

// A stream whose container says nothing of its rate has none to show:
// "-" as for an unknown aspect, not a rate of 0 kbps.
QString BitrateText(std::int32_t bitsPerSecond)
{
    if (bitsPerSecond <= 0)
        return QStringLiteral("-");
    // 128000 gives "128" plus the unit text; 999 gives "0", since the division truncates.
    return IntToString(bitsPerSecond / 1000) + QLatin1Char(' ') + Text(20035);
}

// Where a text's end lands in the box: the box's own layout, so that
// rounding and hinting are those of what is drawn.
qreal EndOf(const QString& text, const QFont& font, const QTextOption& option)
{
    // The extra 'x' keeps the position at the text's own length inside the line rather than at its
    // very end.
    QTextLayout layout(text + QLatin1Char('x'), font);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A huge width keeps everything on the one line, so no wrap moves the measured end.
    line.setLineWidth(1.0e6);
    layout.endLayout();
    return line.cursorToX(static_cast<int>(text.size()));
}

// The report's labels end in as many tabs as they need in the font the texts
// were written for; in another font "Duration:" may pass the tab stop that
// "Width:" stays before. So the lines of one indent get their values under
// the first tab stop that clears every label of that indent.
QString AlignValues(const QString& text, const QFont& font, const QTextOption& option)
{
    struct Line {
        int indent = 0;
        QString head; // the indent and the label
        QString value;
        int firstStop = 0; // the stop one tab after the label reaches
        bool split = false;
    };
    const qreal tab = option.tabStopDistance();
    const qreal gap = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
    std::vector<Line> lines;
    std::map<int, int> column; // by indent: the stop the values start at
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        Line line;
        // Leading tabs count as the indent, which groups the lines that share a column.
        while (line.indent < raw.size() && raw[line.indent] == QLatin1Char('\t'))
            ++line.indent;
        const qsizetype end = raw.indexOf(QLatin1Char('\t'), line.indent);
        // A line with no tab after its label, such as a heading or a blank line, is kept as it is.
        // So is every line when the tab distance is unset, since stops can't be counted.
        if (end <= line.indent || tab <= 0) {
            line.head = raw;
            lines.push_back(line);
            continue;
        }
        line.split = true;
        line.head = raw.left(end);
        qsizetype start = end;
        while (start < raw.size() && raw[start] == QLatin1Char('\t'))
            ++start;
        line.value = raw.mid(start);
        const qreal labelEnd = EndOf(line.head, font, option);
        const qreal afterTab = EndOf(line.head + QLatin1Char('\t'), font, option);
        // With tabs 64 wide and a label ending at 100, the tab lands at 128, which is stop 2.
        line.firstStop = static_cast<int>(std::lround(afterTab / tab));
        // A value never starts right on the label's heels.
        const int needed = afterTab - labelEnd < gap ? line.firstStop + 1 : line.firstStop;
        // Each indent keeps the widest stop its labels need; lines of other indents don't affect
        // it.
        column[line.indent] = std::max(column[line.indent], needed);
        lines.push_back(line);
    }
    QStringList out;
    for (const Line& line : lines) {
        if (line.split)
            out << line.head + QString(column[line.indent] - line.firstStop + 1, QLatin1Char('\t')) + line.value;
        else
            out << line.head;
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

CFileInfo::CFileInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("156"));
    setWindowTitle(Text(23130));
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("1227"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab stops are eight 'x' widths of the box's font, which is what AlignValues divides by.
    m_text->setTabStopDistance(QFontMetrics(m_text->font()).horizontalAdvance(QLatin1Char('x')) * 8);
    layout->addWidget(m_text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(Text(23131), this);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    layout->addLayout(row);
    resize(560, 300);
}

void CFileInfo::showEvent(QShowEvent* event)
{
    // The report is built here rather than in the constructor because the item is set after
    // construction, before showing.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CFileInfo::OnInitDialog()
{
    m_initialised = true;
    // The box shows lines, not the report's line ends.
    QString text = Report();
    text.replace(kEol, QStringLiteral("\n"));
    QTextDocument* document = m_text->document();
    m_text->setPlainText(AlignValues(text, document->defaultFont(), document->defaultTextOption()));
}

// Virtual so that another dialog can show its own report in this box.
QString CFileInfo::Report() const { return m_item ? BuildReport(*m_item) : QString(); }

QString CFileInfo::SizeText(qint64 size)
{
    // Under 1024 the count is shown whole; 1536 gives 1.5 with the kilobyte unit, and 1048576 or
    // more is divided by 1048576.
    if (size < 1024)
        return QString::number(size) + QLatin1Char(' ') + Text(20034);
    if (size >= 1048576)
        return DoubleToString(static_cast<double>(size) / 1048576.0, 3, true) + QLatin1Char(' ') + Text(20032);
    return DoubleToString(static_cast<double>(size) / 1024.0, 3, true) + QLatin1Char(' ') + Text(20033);
}

QString CFileInfo::BuildReport(CMediaItem& item)
{
    return BuildReport(item.SourcePath(), item.SourceSize(), item.VideoTracks(), item.AudioTracks(),
                       item.MediaTags().get());
}

QString CFileInfo::BuildReport(const QString& path, qint64 size,
                               const std::vector<std::unique_ptr<CVideoTrackInfo>>& videos,
                               const std::vector<std::unique_ptr<CAudioTrackInfo>>& audios, IMediaTags* tags)
{
    QString s;
    s += Text(21600) + path + kEol;
    // A negative size is shown as 0 bytes.
    s += Text(21601) + SizeText(std::max<qint64>(size, 0)) + kEol;
    const int v = static_cast<int>(videos.size());
    for (int i = 0; i < v; ++i) {
        const CVideoTrackInfo& t = *videos[static_cast<size_t>(i)];
        // Each track heading reads like "2/3": its 1-based number over the count.
        s += Text(21602) + IntToString(i + 1) + QLatin1Char('/') + IntToString(v) + kEol;
        s += kIndent + Text(21604) + IntToString(t.m_width) + QLatin1Char(' ') + Text(20038) + kEol;
        s += kIndent + Text(21605) + IntToString(t.m_height) + QLatin1Char(' ') + Text(20038) + kEol;
        s += kIndent + Text(21606) + DoubleToString(t.m_frameRate, 2, true) + QLatin1Char(' ') + Text(20036) + kEol;
        s += kIndent + Text(21607) + BitrateText(t.m_bitrate) + kEol;
        // The aspect shows "-" unless both of its parts are nonzero.
        s += kIndent + Text(21608) +
             (t.m_aspectX != 0 && t.m_aspectY != 0
                  ? IntToString(t.m_aspectX) + QLatin1Char(':') + IntToString(t.m_aspectY)
                  : QStringLiteral("-")) +
             kEol;
        s += kIndent + Text(21609) + t.m_codecName + kEol;
        s += kIndent + Text(21610) + Duration(t.m_duration) + kEol;
        // A blank line ends each track's block.
        s += kEol;
    }
    const int a = static_cast<int>(audios.size());
    for (int j = 0; j < a; ++j) {
        const CAudioTrackInfo& t = *audios[static_cast<size_t>(j)];
        s += Text(21603) + IntToString(j + 1) + QLatin1Char('/') + IntToString(a) + kEol;
        s += kIndent + Text(21611) + t.m_displayName + kEol;
        s += kIndent + Text(21612) + IntToString(t.m_sampleRate) + QLatin1Char(' ') + Text(20037) + kEol;
        s += kIndent + Text(21613) + IntToString(t.m_channels) + kEol;
        s += kIndent + Text(21614) + BitrateText(t.m_bitrate) + kEol;
        s += kIndent + Text(21615) + t.m_codecName + kEol;
        s += kIndent + Text(21616) + Duration(t.m_duration) + kEol;
        s += kEol;
    }
    if (tags) {
        const int track = tags->GetTrack();
        const int year = tags->GetYear();
        s += Text(21620) + QLatin1Char(':') + kEol;
        // A track or year of 0 or less leaves only its label.
        s += kIndent + Text(21621) + (track > 0 ? IntToString(track) : QString()) + kEol;
        s += kIndent + Text(21622) + tags->GetTitle() + kEol;
        s += kIndent + Text(21623) + tags->GetAuthor() + kEol;
        s += kIndent + Text(21624) + tags->GetAlbum() + kEol;
        s += kIndent + Text(21625) + tags->GetGenre() + kEol;
        s += kIndent + Text(21626) + (year > 0 ? IntToString(year) : QString()) + kEol;
        s += kIndent + Text(21627) + tags->GetComment() + kEol;
        s += kIndent + Text(21628) + tags->GetCopyright() + kEol;
    }
    return s;
}
