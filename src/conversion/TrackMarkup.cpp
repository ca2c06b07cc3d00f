/*
 * Turns a media file's track properties into display text and Qt rich-text markup. The Format
 * functions map raw numbers to value strings, giving "-" where a value is zero or unknown. The
 * templates are HTML with "%name" placeholders, and ReplacePlaceholders fills them in one
 * left-to-right pass. VideoTrackBlock, AudioTrackBlock and FileTooltipBlock pair each placeholder
 * with a localised label or a track value and hand them to ReplacePlaceholders. Nothing here keeps
 * state between calls.
 */
#include "conversion/TrackMarkup.h"

#include "conversion/MediaItem.h"
#include "framework/Formatting.h"
#include "framework/ProductApp.h"

#include <algorithm>

namespace {

// One named speaker layout. FormatChannels takes its name only when both the channel count and the
// mask match exactly.
struct ChannelLayout {
    const char* name;
    int channels;
    std::int64_t mask;
};

// Several names appear twice with different masks, so either mask gives the same name. The one-
// and two-channel rows are never reached, because FormatChannels returns before the search for
// those counts.
const ChannelLayout ChannelLayoutTable[] = {
    {"Mono", 1, 0x4},          {"Stereo", 2, 0x3},           {"4.0", 4, 0x107},
    {"Quad", 4, 0x33},         {"5.0", 5, 0x607},            {"5.0", 5, 0x37},
    {"5.1", 6, 0x60F},         {"5.1", 6, 0x3F},             {"5.1+Downmix", 8, 0x6000060F},
    {"7.1", 8, 0x63F},         {"7.1 (Wide)", 8, 0xFF},      {"7.1+Downmix", 10, 0x6000063F},
};


QString Escape(const QString& text) { return text.toHtmlEscaped(); }

} // namespace

// Integer division truncates, so 128999 gives "128", a space and Text(20035). Zero and negative
// rates give "-".
QString FormatBitrate(int bitsPerSecond)
{
    if (bitsPerSecond <= 0)
        return QStringLiteral("-");
    return IntToString(bitsPerSecond / 1000) + QLatin1Char(' ') + Text(20035);
}

// Only exactly zero gives "-"; a negative rate is printed as it is.
QString FormatFrequency(int hertz)
{
    if (hertz == 0)
        return QStringLiteral("-");
    return IntToString(hertz) + QLatin1Char(' ') + Text(20037);
}

// The order of checks matters: zero first, then one and two by count alone with the mask ignored,
// then the table. Six channels with mask 0x3F give "5.1"; six channels with mask 0 fall through to
// "6 " plus Text(20052).
QString FormatChannels(int channels, std::int64_t speakerMask)
{
    if (channels == 0)
        return QStringLiteral("-");
    if (channels == 1)
        return Text(20050);
    if (channels == 2)
        return Text(20051);
    for (const ChannelLayout& row : ChannelLayoutTable) {
        if (row.channels == channels && row.mask == speakerMask)
            return QString::fromLatin1(row.name);
    }
    return IntToString(channels) + QLatin1Char(' ') + Text(20052);
}

// No aspect is shown when either part is zero, or when it equals the pixel size (aspect 1920:1080
// on a 1920x1080 track). Otherwise it is printed as given, without reducing: 32:18 stays 32:18.
QString FormatAspect(int aspectX, int aspectY, int width, int height)
{
    if (aspectX == 0 || aspectY == 0 || (width == aspectX && height == aspectY))
        return QStringLiteral("-");
    return IntToString(aspectX) + QLatin1Char(':') + IntToString(aspectY);
}

// Qt's rich text has no gradients; the box takes the gradient's middle tint. The
// text is dark on it whatever colour the skin gives tooltips (a dark skin's is light).
const char* const TooltipFrameHeader =
    "<table cellspacing='0' cellpadding='4' style='background-color:#F1F1F7; color:#000000;'><tr><td>";
const char* const TooltipFrameFooter = "</td></tr></table>";
const char* const CaptionFrameHeader = "<div>";
const char* const CaptionFrameFooter = "</div>";
// Its only placeholder is %filename, which FileTooltipBlock fills.
const char* const FileTooltipTemplate = "<p style='margin:0px;'><b>%filename</b></p>";

// The cell macros paste a quoted width into the style. VALUE opens a bold run that each template
// closes with "</b></td>". All three are undefined again after the two templates.
#define LABEL0 "<td style='padding-left:20px;' width='100'>"
#define VALUE(w) "<td style='padding-left:10px;' width='" w "'><b>"
#define LABEL(w) "<td style='padding-left:10px;' width='" w "'>"
// A caption paragraph, then two rows of three label/value pairs. Several names are prefixes of
// others ("%track" of "%track_str", "%codec" of "%codec_str"), which is why the replacement tries
// the longest name first.
const char* const VideoTrackTemplate =
    "<p style='margin-left:10px; margin-top:0px; margin-bottom:0px;'><b>%track_str %track:</b></p>"
    "<table cellspacing='0' cellpadding='0'>"
    "<tr>" LABEL0 "%codec_str:</td>" VALUE("120") "%codec</b></td>" LABEL("65") "%bitrate_str:</td>" VALUE(
        "80") "%bitrate</b></td>" LABEL("65") "%duration_str:</td>" VALUE("0") "%duration</b></td></tr>"
    "<tr>" LABEL0 "%resolution_str:</td>" VALUE("120") "%resolution</b></td>" LABEL("65") "%framerate_str:</td>" VALUE(
        "80") "%framerate</b></td>" LABEL("65") "%aspect_str:</td>" VALUE("0") "%aspect</b></td></tr>"
    "</table>";
// Same layout as the video block, with sample rate, channels and language in the second row. Each
// placeholder must match its key in AudioTrackBlock byte for byte, spelling included.
const char* const AudioTrackTemplate =
    "<p style='margin-left:10px; margin-top:0px; margin-bottom:0px;'><b>%track_str %track:</b></p>"
    "<table cellspacing='0' cellpadding='0'>"
    "<tr>" LABEL0 "%codec_str:</td>" VALUE("120") "%codec</b></td>" LABEL("65") "%bitrate_str:</td>" VALUE(
        "80") "%bitrate</b></td>" LABEL("65") "%duration_str:</td>" VALUE("0") "%duration</b></td></tr>"
    "<tr>" LABEL0 "%frequncy_str:</td>" VALUE("120") "%frequncy</b></td>" LABEL("65") "%channels_str:</td>" VALUE(
        "80") "%channels</b></td>" LABEL("65") "%language_str:</td>" VALUE("0") "%language</b></td></tr>"
    "</table>";
#undef LABEL0
#undef VALUE
#undef LABEL

// Works on pointers to the pairs, so the values are not copied and the sort leaves the caller's
// order alone. At each '%' the first name in length order that starts there wins. Its value is
// appended and the scan skips past the name, so inserted text is never scanned. A '%' that no name
// matches is copied as is. At "%track_str:" both "%track_str" and "%track" match, and the
// ten-character name is taken.
QString ReplacePlaceholders(const QString& text, const std::vector<std::pair<QString, QString>>& values)
{
    std::vector<const std::pair<QString, QString>*> byLength;
    for (const auto& value : values)
        byLength.push_back(&value);
    // stable_sort keeps the given order among names of equal length, so with a duplicate name the
    // first pair given wins.
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
    QString result;
    // Twice the template size is only a first guess; the string still grows if the values are
    // longer.
    result.reserve(text.size() * 2);
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('%')) {
            const auto hit = std::find_if(byLength.begin(), byLength.end(), [&](const auto* v) {
                // A view of the rest of the text, compared in place without copying the tail.
                return QStringView(text).mid(i).startsWith(v->first);
            });
            if (hit != byLength.end()) {
                result += (*hit)->second;
                i += (*hit)->first.size();
                continue;
            }
        }
        result += text[i];
        ++i;
    }
    return result;
}

namespace {

// The cast drops fractions of a millisecond, so 1999.9 becomes 1999.
QString DurationText(double ms) { return FormatDuration(static_cast<qint64>(ms), true, true); }

} // namespace

// The shown track number is the index plus one, so index 0 reads "1". Labels, the codec name and
// the bitrate pass through Escape, while the numeric parts are inserted as built. The resolution
// reads, for example, "1920x1080 " followed by Text(20038).
QString VideoTrackBlock(const CVideoTrackInfo& track, int index)
{
    return ReplacePlaceholders(
        QString::fromLatin1(VideoTrackTemplate),
        {
            {QStringLiteral("%track_str"), Escape(Text(20200))},
            {QStringLiteral("%codec_str"), Escape(Text(20201))},
            {QStringLiteral("%bitrate_str"), Escape(Text(20202))},
            {QStringLiteral("%duration_str"), Escape(Text(20203))},
            {QStringLiteral("%resolution_str"), Escape(Text(20204))},
            {QStringLiteral("%framerate_str"), Escape(Text(20205))},
            {QStringLiteral("%aspect_str"), Escape(Text(20206))},
            {QStringLiteral("%track"), IntToString(index + 1)},
            {QStringLiteral("%codec"), Escape(track.m_codecName)},
            {QStringLiteral("%bitrate"), Escape(FormatBitrate(track.m_bitrate))},
            {QStringLiteral("%duration"), DurationText(track.m_duration)},
            {QStringLiteral("%resolution"), IntToString(track.m_width) + QLatin1Char('x') + IntToString(track.m_height) +
                                                QLatin1Char(' ') + Escape(Text(20038))},
            {QStringLiteral("%framerate"),
             DoubleToString(track.m_frameRate, 3, true) + QLatin1Char(' ') + Escape(Text(20036))},
            {QStringLiteral("%aspect"), FormatAspect(track.m_aspectX, track.m_aspectY, track.m_width, track.m_height)},
        });
}

// Works like VideoTrackBlock. The channel mask is widened to 64 bits for the table lookup, and the
// language cell shows the track's display name, escaped.
QString AudioTrackBlock(const CAudioTrackInfo& track, int index)
{
    return ReplacePlaceholders(
        QString::fromLatin1(AudioTrackTemplate),
        {
            {QStringLiteral("%track_str"), Escape(Text(20220))},
            {QStringLiteral("%codec_str"), Escape(Text(20221))},
            {QStringLiteral("%bitrate_str"), Escape(Text(20222))},
            {QStringLiteral("%duration_str"), Escape(Text(20223))},
            {QStringLiteral("%frequncy_str"), Escape(Text(20224))},
            {QStringLiteral("%channels_str"), Escape(Text(20225))},
            {QStringLiteral("%language_str"), Escape(Text(20226))},
            {QStringLiteral("%track"), IntToString(index + 1)},
            {QStringLiteral("%codec"), Escape(track.m_codecName)},
            {QStringLiteral("%bitrate"), Escape(FormatBitrate(track.m_bitrate))},
            {QStringLiteral("%duration"), DurationText(track.m_duration)},
            {QStringLiteral("%frequncy"), Escape(FormatFrequency(track.m_sampleRate))},
            {QStringLiteral("%channels"),
             Escape(FormatChannels(track.m_channels, static_cast<std::int64_t>(track.m_channelMask)))},
            {QStringLiteral("%language"), Escape(track.m_displayName)},
        });
}

// The path is escaped, so "a&b.mp4" shows as text. A '%' in it is not replaced, because inserted
// values are never rescanned.
QString FileTooltipBlock(const QString& path)
{
    return ReplacePlaceholders(QString::fromLatin1(FileTooltipTemplate), {{QStringLiteral("%filename"), Escape(path)}});
}
