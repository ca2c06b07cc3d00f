/*
 * Turns a profile's first video and audio stream into the readable text used as its name and
 * description, and keeps short names written by users in step when the profile's values change.
 * DescribeProfile finds the catalogue row of each stream and hands it to VideoPart and AudioPart.
 * Those format bitrate, size, rate and channel values, and use the Original text wherever a value
 * is zero or unset. ShortProfileValues takes the frame size, bitrate and codec word of a profile.
 * FollowShortValues takes two such snapshots, from before and after an edit, and rewrites matching
 * whole words in a text from the first to the second.
 */
#include "profiles/ProfileDescription.h"

#include "engine/ProfileInterfaces.h"
#include "framework/ProductApp.h"
#include "profiles/Catalogue.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// The short names the descriptions use; other codecs go by their catalogue name.
QString VideoShortName(int row)
{
    // Several rows share one short name: 4, 8 and 10 all print MPEG1. Any row not listed here
    // falls back to the catalogue's name.
    switch (row) {
    case 3: return QStringLiteral("H263");
    case 4:
    case 8:
    case 10: return QStringLiteral("MPEG1");
    case 5:
    case 9:
    case 11: return QStringLiteral("MPEG2");
    case 6:
    case 16: return QStringLiteral("MPEG4");
    case 7: return QStringLiteral("H264");
    case 15: return QStringLiteral("FLV");
    case 20: return QStringLiteral("Real Video 8");
    case 21: return QStringLiteral("Real Video 9");
    case 22: return QStringLiteral("Real Video 10");
    case 28: return QStringLiteral("AMV JPEG");
    default: return QString::fromUtf8(VideoCodecAt(row).name);
    }
}

QString AudioShortName(int row)
{
    switch (row) {
    case 2: return QStringLiteral("MP3");
    case 3: return QStringLiteral("AAC");
    case 9: return QStringLiteral("AMR");
    case 10: return QStringLiteral("AMR WB");
    case 14: return QStringLiteral("MP2");
    case 15: return QStringLiteral("AC3");
    case 16: return QStringLiteral("Real Audio");
    default: return QString::fromUtf8(AudioCodecAt(row).name);
    }
}

// The codec as the short names of the shipped profiles write it.
QString ShortCodecWord(int codecId)
{
    // Only these two codec ids have a word. Any other id gives an empty string, which makes
    // FollowShortValues leave the codec in the text untouched.
    switch (codecId) {
    case 28: return QStringLiteral("H.264");
    case 63: return QStringLiteral("MPEG-4");
    default: return QString();
    }
}

// Rows whose pictures take no bitrate of their own.
bool RowHasNoBitrate(int row) { return row == 26 || row == 27 || row == 28; }

// Divides by 1000 as a double, so 768000 prints as 768 kbps and 1500 prints as 1.5 kbps.
QString KbpsText(int bitrate) { return QString::number(bitrate / 1000.0) + QStringLiteral(" kbps"); }

QString OriginalText() { return Text(20060); }

QString VideoPart(const IVideoFormat& video, int formatId, int row)
{
    // WMV streams take the name their codec reports. Other formats use the short name of the
    // catalogue row.
    const QString name = formatId == kFormatWmv ? video.GetCodecName() : VideoShortName(row);
    QStringList values;
    // The bitrate is shown only when the row takes one, the encoder uses it and it is positive.
    // Otherwise the list starts with the frame size.
    if (!RowHasNoBitrate(row) && IsBitrateUsed(&video) && video.GetBitrate() > 0)
        values << KbpsText(video.GetBitrate());
    // A zero on either side means the source's size, which is printed as the Original text.
    values << (video.GetWidth() > 0 && video.GetHeight() > 0
                   ? QStringLiteral("%1x%2").arg(video.GetWidth()).arg(video.GetHeight())
                   : OriginalText());
    // The rate row is used only when it is above 0 and the rate itself is positive. Then the
    // table's own text is printed. A positive rate without such a row prints as a plain number, so
    // 24 gives "24 fps".
    const int rateRow = FindFrameRateRow(video.GetFrameRate());
    if (video.GetFrameRate() <= 0.0)
        values << OriginalText();
    else
        values << (rateRow > 0 ? QString::fromUtf8(FrameRateTable[std::size_t(rateRow)].text)
                               : QString::number(video.GetFrameRate()))
                      + QStringLiteral(" fps");
    return QStringLiteral("Video: %1 - %2").arg(name, values.join(QStringLiteral(", ")));
}

QString AudioPart(const IAudioFormat& audio, int formatId, const AudioCodecEntries& realCodecs)
{
    // The row found by codec id chooses the short name. For rows 16 to 18 it also chooses the
    // RealAudio codec entry.
    const int row = FindAudioCodec(audio.GetCodecId());
    const QString name = formatId == kFormatWmv ? audio.GetCodecName() : AudioShortName(row);
    int bitrate = audio.GetBitrate();
    int sampleRate = audio.GetSampleRate();
    int channels = audio.GetChannels();
    // The flavor decides a RealAudio stream's values.
    const auto* real = dynamic_cast<const IRealAudioSettings*>(&audio);
    // Rows 16, 17 and 18 map to entries 0, 1 and 2 of this machine's RealAudio codecs. The max
    // keeps the position from going negative for lower rows, which the row check then turns away.
    const std::size_t realPosition = std::size_t(std::max(0, row - 16));
    if (real && row >= 16 && row <= 18 && realPosition < realCodecs.size()) {
        const auto& flavors = realCodecs[realPosition]->formats;
        // The flavor is a position in that codec's format list. Row 17 with flavor 3 reads
        // bitrate, sample rate and channels from realCodecs[1]->formats[3]. A flavor that is
        // negative, out of range or empty leaves the stream's own values.
        if (real->GetFlavor() >= 0 && std::size_t(real->GetFlavor()) < flavors.size()
            && flavors[std::size_t(real->GetFlavor())]->format) {
            const IAudioFormat& flavor = *flavors[std::size_t(real->GetFlavor())]->format;
            bitrate = flavor.GetBitrate();
            sampleRate = flavor.GetSampleRate();
            channels = flavor.GetChannels();
        }
    }
    QStringList values;
    // PCM's rate follows from the rest.
    if (audio.GetCodecId() != AudioCodecAt(1).codecId && bitrate > 0)
        values << KbpsText(bitrate);
    // A sample rate of zero or less reads as Original, so a stream that follows the source still
    // gives readable text.
    values << (sampleRate > 0 ? QStringLiteral("%1 Hz").arg(sampleRate) : OriginalText());
    // 1 prints as Mono and 2 as Stereo, 6 prints as "6 channels", and 0 or less reads Original.
    values << (channels == 1   ? QStringLiteral("Mono")
               : channels == 2 ? QStringLiteral("Stereo")
               : channels > 2  ? QStringLiteral("%1 channels").arg(channels)
                               : OriginalText());
    return QStringLiteral("Audio: %1 - %2").arg(name, values.join(QStringLiteral(", ")));
}

} // namespace

QString DescribeProfile(const IProfile& profile, int formatId, const AudioCodecEntries& realAudioCodecs)
{
    QStringList parts;
    // Only stream 0 of each kind is described. A profile without video shows the name of catalogue
    // row 0 in its place.
    if (const auto video = profile.GetVideoStreamCount() > 0 ? profile.GetVideoStream(0) : nullptr)
        parts << VideoPart(*video, formatId, FindVideoCodecInFormat(formatId, video->GetCodecId(), video->GetFourCC()));
    else
        parts << QStringLiteral("Video: ") + QString::fromUtf8(VideoCodecAt(0).name);
    if (const auto audio = profile.GetAudioStreamCount() > 0 ? profile.GetAudioStream(0) : nullptr)
        parts << AudioPart(*audio, formatId, realAudioCodecs);
    else
        parts << QStringLiteral("Audio: ") + QString::fromUtf8(AudioCodecAt(0).name);
    // The two parts are joined with a semicolon: "Video: ...; Audio: ...".
    return parts.join(QStringLiteral("; "));
}

CProfileShortValues ShortProfileValues(const IProfile& profile)
{
    CProfileShortValues values;
    // A field stays empty where the profile has no video, a side is zero, the bitrate is unused or
    // zero, or the codec has no short word. FollowShortValues skips empty fields.
    const auto video = profile.GetVideoStreamCount() > 0 ? profile.GetVideoStream(0) : nullptr;
    if (!video)
        return values;
    if (video->GetWidth() > 0 && video->GetHeight() > 0)
        values.size = QStringLiteral("%1x%2").arg(video->GetWidth()).arg(video->GetHeight());
    if (IsBitrateUsed(video.get()) && video->GetBitrate() > 0)
        values.rate = KbpsText(video->GetBitrate());
    values.codec = ShortCodecWord(video->GetCodecId());
    return values;
}

QString FollowShortValues(const QString& text, const CProfileShortValues& from, const CProfileShortValues& to)
{
    QString followed = text;
    // A replacement is skipped when either side is empty or nothing changed, so a missing value
    // never wipes text out.
    const auto put = [&followed](const QString& old, const QString& now) {
        if (old.isEmpty() || now.isEmpty() || old == now)
            return;
        // Whole words only: 480x272 is not inside 1480x2720, nor 600 kbps inside 1600 kbps.
        const QRegularExpression word(QStringLiteral("(?<![\\d.])") + QRegularExpression::escape(old)
                                      + QStringLiteral("(?![\\d])"));
        // replace changes every whole-word match, not only the first.
        followed.replace(word, now);
    };
    put(from.size, to.size);
    put(from.rate, to.rate);
    if (!from.codec.isEmpty() && !to.codec.isEmpty() && from.codec != to.codec) {
        // The codec's borders are word characters rather than digits, so "MPEG-4" inside "MPEG-4V"
        // or "xMPEG-4" is left alone.
        const QRegularExpression word(QStringLiteral("(?<![\\w.])") + QRegularExpression::escape(from.codec)
                                      + QStringLiteral("(?![\\w])"));
        followed.replace(word, to.codec);
    }
    // A bitrate that is no longer used (a target size or a constant quantizer
    // set in the encoder's settings) leaves the text, with the comma that
    // joined it: "H.264 - 320x240, 500 kbps" becomes "H.264 - 320x240".
    if (!from.rate.isEmpty() && to.rate.isEmpty()) {
        // The optional leading group also takes away the comma or spaces before the rate, so ",
        // 500 kbps" goes as a whole and no stray comma is left.
        const QRegularExpression word(QStringLiteral("(,\\s*|\\s+)?(?<![\\d.])") + QRegularExpression::escape(from.rate)
                                      + QStringLiteral("(?![\\d])"));
        const QString without = QString(followed).remove(word);
        // A text that held nothing but the bitrate would be left empty, so in that case the text
        // is kept as it was.
        if (!without.trimmed().isEmpty())
            followed = without;
    }
    // A bitrate used again comes back after the frame size, where it was taken
    // out: "H.264 - 320x240" becomes "H.264 - 320x240, 500 kbps". A text that
    // names a bitrate of its own, or no size, is not the shape of ours.
    if (from.rate.isEmpty() && !to.rate.isEmpty() && !to.size.isEmpty()
        && !followed.contains(QRegularExpression(QStringLiteral("\\d\\s*kbps\\b"),
                                                 QRegularExpression::CaseInsensitiveOption))) {
        const QRegularExpression word(QStringLiteral("(?<![\\d.])") + QRegularExpression::escape(to.size)
                                      + QStringLiteral("(?![\\d])"));
        // The insertion goes after the first match of the new size, which the size step above has
        // already written. For example, with a change from 320x240 to 640x480 and a bitrate used
        // again, the rate lands right after "640x480".
        const QRegularExpressionMatch match = word.match(followed);
        if (match.hasMatch())
            followed.insert(match.capturedEnd(), QStringLiteral(", ") + to.rate);
    }
    return followed;
}
