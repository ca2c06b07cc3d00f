/*
 * Checks and adjusts a profile against the value lists the profile editor shows for an output
 * format and device. LimitProfileToEditor is for profiles read from files. It replaces any codec,
 * frame size, frame rate, sample rate, channel count or H.264 level outside the lists with the
 * default profile's value, and logs each replacement. FitProfileToEditor is for newly made
 * profiles. It moves each value to the nearest offered one instead of the default, then has
 * FitEncoderToLevel trim the encoder settings. Both read the lists through FindValueListForDevice,
 * leave a kind of value alone when its list is missing, write the streams back to the profile and
 * count the changes.
 */
#include "profiles/ProfileLimits.h"

#include "engine/ProfileInterfaces.h"
#include "framework/LogFile.h"
#include "profiles/Catalogue.h"
#include "profiles/EditorValueLists.h"
#include "profiles/EncoderLevelFit.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

void Note(const IProfile& profile, const char* field, const QString& was, const QString& now)
{
    // Writes one log line per replaced value, naming the profile, the field, the old value and the
    // value used instead.
    AppLogText(QStringLiteral("profile %1: %2 %3 is not one the editor offers, %4 is used\n")
                   .arg(profile.GetName(), QLatin1String(field), was, now));
}

// Frame-size lists hold width and height pairs side by side, so pair i lies at values[2i] and
// values[2i+1]. A pair with a zero side means the editor offers the source's size. A null list
// offers none.
bool ListHasSourceSize(const CDeviceValueList* list)
{
    for (int i = 0; list && i < list->count; ++i) {
        if (list->values[2 * i] == 0 || list->values[2 * i + 1] == 0)
            return true;
    }
    return false;
}

// The editors' width and height boxes: up to 1920 x 1088, each side a
// multiple of 8 from 16, or 0 (as the source) where the list offers that.
bool SideOffered(int value, int largest, bool sourceSize)
{
    // Zero is allowed only where the list offers the source size. Any other side must lie between
    // 16 and largest and survive rounding down to a multiple of 8, so 480 passes and 484 does not.
    if (value == 0)
        return sourceSize;
    return value >= 16 && value <= largest && RoundFrameSide(value, 8) == value;
}

bool SizeOffered(const CDeviceValueList* list, int width, int height)
{
    // A pair from the list is offered even when it breaks the box rules below, such as a side
    // larger than 1088 for the height.
    for (int i = 0; i < list->count; ++i) {
        if (list->values[2 * i] == width && list->values[2 * i + 1] == height)
            return true;
    }
    const bool sourceSize = ListHasSourceSize(list);
    // Otherwise the size counts as offered if it could be typed into the boxes: a width up to 1920
    // and a height up to 1088.
    return SideOffered(width, 1920, sourceSize) && SideOffered(height, 1088, sourceSize);
}

// The offered row of a table whose value lies nearest; -1 when the list has none.
template <class Value>
int NearestRow(const CDeviceValueList* list, Value value, const std::function<Value(int row)>& valueOf)
{
    // Ties keep the earlier row, because the comparison is strict. With rows for 25, 29.97 and 30
    // fps, a rate of 24 picks the 25 row.
    int best = -1;
    for (int i = 0; list && i < list->count; ++i) {
        const int row = list->values[i];
        // "Original" is no value of its own.
        if (valueOf(row) == Value(0) && value != Value(0))
            continue;
        if (best < 0 || std::fabs(double(valueOf(row) - value)) < std::fabs(double(valueOf(best) - value)))
            best = row;
    }
    return best;
}

bool RateOffered(const CDeviceValueList* list, double rate)
{
    for (int i = 0; i < list->count; ++i) {
        const int row = list->values[i];
        // Rates are compared within 0.001, so a rate that differs only by rounding still matches
        // its row.
        if (row >= 0 && row < int(FrameRateTable.size()) && std::fabs(FrameRateTable[std::size_t(row)].rate - rate) < 0.001)
            return true;
    }
    return false;
}

// Compares the value with the table value of each listed row. Row numbers outside the table are
// skipped, so they never match.
template <std::size_t N>
bool ValueOffered(const CDeviceValueList* list, const std::array<ValueRow, N>& table, int value)
{
    for (int i = 0; i < list->count; ++i) {
        const int row = list->values[i];
        if (row >= 0 && row < int(N) && table[std::size_t(row)].value == value)
            return true;
    }
    return false;
}

// The editor's codec row of a picture stream, or -1 when no row has its
// codec; no stream at all is row 0, "No Video".
int VideoCodecRowOf(const IVideoFormat* video, int formatId)
{
    if (!video)
        return 0;
    // FindVideoCodecInFormat may give a row whose codec differs from the stream's, so the row is
    // accepted only when its codec id matches.
    const int row = FindVideoCodecInFormat(formatId, video->GetCodecId(), video->GetFourCC());
    const VideoCodecRow& entry = VideoCodecAt(row);
    if (entry.codecId != video->GetCodecId())
        return -1;
    // For codec ids 0 and 14 the id alone does not settle the row: the row's subtype must also
    // equal the stream's FourCC.
    if ((entry.codecId == 0 || entry.codecId == 14) && entry.subType != video->GetFourCC())
        return -1;
    return row;
}

// Likewise for sound; no stream is row 0, "No audio".
int AudioCodecRowOf(const IAudioFormat* audio)
{
    if (!audio)
        return 0;
    const int row = FindAudioCodec(audio->GetCodecId());
    // The same check as for video: a row is kept only when its codec id equals the stream's,
    // otherwise the result is -1.
    return AudioCodecAt(row).codecId == audio->GetCodecId() ? row : -1;
}

// Whether a device's list of table rows holds the row.
bool RowListed(const int* rows, int count, int row)
{
    return std::find(rows, rows + count, row) != rows + count;
}

// A codec the editor cannot show for the device (one the program does not
// know, another format's, or a stream missing where the list has no "none")
// becomes the default profile's: the editor would show another codec than
// the profile converts with.
int LimitCodecsToEditor(IProfile& profile, int formatId, int device, const std::shared_ptr<IVideoFormat>& defaultVideo,
                        const std::shared_ptr<IAudioFormat>& defaultAudio)
{
    // A kind of stream is left alone when there is no codec list for it, the list is empty, or
    // there is no default stream to fall back on.
    const FormatValueLists& lists = GetFormatValueLists(formatId);
    int replaced = 0;
    const auto describe = [](int codecId, bool present) {
        return present ? QString::number(codecId) : QStringLiteral("none");
    };
    if (const CDeviceCodecList* codecs = FindCodecListForDevice(device, lists.videoCodecs);
        codecs && codecs->count > 0 && defaultVideo) {
        const auto video = profile.GetVideoStreamCount() > 0 ? profile.GetVideoStream(0) : nullptr;
        // The stream is replaced when its row is -1, when no stream was given and row 0 is not
        // listed, or when the row is missing from the device's list. The replacement is a clone,
        // so the default profile's own stream is not handed over.
        const int row = VideoCodecRowOf(video.get(), formatId);
        if (row < 0 || !RowListed(codecs->codecs, codecs->count, row)) {
            Note(profile, "video codec", describe(video ? video->GetCodecId() : 0, video != nullptr),
                 QString::number(defaultVideo->GetCodecId()));
            // Where the profile had no stream, the default stream is added rather than set. This
            // way a list without "none" still gets a stream.
            if (video)
                profile.SetVideoStream(0, defaultVideo->Clone());
            else
                profile.AddStream(defaultVideo->Clone());
            ++replaced;
        }
    }
    if (const CDeviceValueList* codecs = FindValueListForDevice(device, lists.audioCodecs);
        codecs && codecs->count > 0 && defaultAudio) {
        const auto audio = profile.GetAudioStreamCount() > 0 ? profile.GetAudioStream(0) : nullptr;
        const int row = AudioCodecRowOf(audio.get());
        if (row < 0 || !RowListed(codecs->values, codecs->count, row)) {
            Note(profile, "audio codec", describe(audio ? audio->GetCodecId() : 0, audio != nullptr),
                 QString::number(defaultAudio->GetCodecId()));
            if (audio)
                profile.SetAudioStream(0, defaultAudio->Clone());
            else
                profile.AddStream(defaultAudio->Clone());
            ++replaced;
        }
    }
    return replaced;
}

} // namespace

int LimitProfileToEditor(IProfile& profile, int formatId, int device, const IProfile& defaults)
{
    const FormatValueLists& lists = GetFormatValueLists(formatId);
    // The defaults are read once. Without a default video stream the video loop below does not run
    // at all, and the same holds for audio.
    const auto defaultVideo = defaults.GetVideoStreamCount() > 0 ? defaults.GetVideoStream(0) : nullptr;
    const auto defaultAudio = defaults.GetAudioStreamCount() > 0 ? defaults.GetAudioStream(0) : nullptr;
    // Codecs are checked first, so the checks below already see the replacement stream, whose
    // values equal the default's.
    int replaced = LimitCodecsToEditor(profile, formatId, device, defaultVideo, defaultAudio);
    for (int i = 0; i < profile.GetVideoStreamCount() && defaultVideo; ++i) {
        const auto video = profile.GetVideoStream(i);
        if (!video)
            continue;
        // A size is replaced only when it is not offered and differs from the default's. A value
        // equal to the default's is never logged or counted, even if the list lacks it.
        if (const CDeviceValueList* sizes = FindValueListForDevice(device, lists.frameSizes);
            sizes && !SizeOffered(sizes, video->GetWidth(), video->GetHeight())
            && (video->GetWidth() != defaultVideo->GetWidth() || video->GetHeight() != defaultVideo->GetHeight())) {
            Note(profile, "frame size", QStringLiteral("%1x%2").arg(video->GetWidth()).arg(video->GetHeight()),
                 QStringLiteral("%1x%2").arg(defaultVideo->GetWidth()).arg(defaultVideo->GetHeight()));
            video->SetWidth(defaultVideo->GetWidth());
            video->SetHeight(defaultVideo->GetHeight());
            ++replaced;
        }
        // The rate is compared with the default's using the same 0.001 tolerance that RateOffered
        // uses.
        if (const CDeviceValueList* rates = FindValueListForDevice(device, lists.frameRates);
            rates && !RateOffered(rates, video->GetFrameRate())
            && std::fabs(video->GetFrameRate() - defaultVideo->GetFrameRate()) >= 0.001) {
            Note(profile, "frame rate", QString::number(video->GetFrameRate()),
                 QString::number(defaultVideo->GetFrameRate()));
            video->SetFrameRate(defaultVideo->GetFrameRate());
            ++replaced;
        }
        // Only an H.264 stream with an H.264 default has a level to check. A level missing from
        // H264LevelTable becomes the default's level.
        auto* h264 = dynamic_cast<IH264EncoderSettings*>(video.get());
        const auto* defaultH264 = dynamic_cast<const IH264EncoderSettings*>(defaultVideo.get());
        if (h264 && defaultH264) {
            bool known = false;
            for (const auto& row : H264LevelTable)
                known = known || row.level == h264->GetLevel();
            if (!known) {
                Note(profile, "H.264 level", QString::number(h264->GetLevel()), QString::number(defaultH264->GetLevel()));
                h264->SetLevel(defaultH264->GetLevel());
                ++replaced;
            }
        }
        // The stream is written back after every pass, so the changes reach the profile whether
        // GetVideoStream hands out the stream itself or a copy.
        profile.SetVideoStream(i, video);
    }
    for (int i = 0; i < profile.GetAudioStreamCount() && defaultAudio; ++i) {
        const auto audio = profile.GetAudioStream(i);
        if (!audio)
            continue;
        // Sample rates and channels are checked against the values of the listed table rows, not
        // against the row numbers.
        if (const CDeviceValueList* rates = FindValueListForDevice(device, lists.sampleRates);
            rates && !ValueOffered(rates, SampleRateTable, audio->GetSampleRate())
            && audio->GetSampleRate() != defaultAudio->GetSampleRate()) {
            Note(profile, "sample rate", QString::number(audio->GetSampleRate()),
                 QString::number(defaultAudio->GetSampleRate()));
            audio->SetSampleRate(defaultAudio->GetSampleRate());
            ++replaced;
        }
        if (const CDeviceValueList* channels = FindValueListForDevice(device, lists.channels);
            channels && !ValueOffered(channels, ChannelsTable, audio->GetChannels())
            && audio->GetChannels() != defaultAudio->GetChannels()) {
            Note(profile, "channels", QString::number(audio->GetChannels()), QString::number(defaultAudio->GetChannels()));
            audio->SetChannels(defaultAudio->GetChannels());
            ++replaced;
        }
        profile.SetAudioStream(i, audio);
    }
    return replaced;
}

// Worked values: 7 becomes 16, 487 with step 8 becomes 480, -5 becomes 0, and 0 stays 0 because 0
// % step is 0.
int RoundFrameSide(int value, int step)
{
    if (value >= 1 && value <= 15)
        return 16;
    if (value < 0)
        return 0;
    return value - value % step;
}

bool EditorTakesSourceSize(int formatId, int device)
{
    // No list at all counts as taking the source size, because it places no limit.
    const CDeviceValueList* sizes = FindValueListForDevice(device, GetFormatValueLists(formatId).frameSizes);
    return !sizes || ListHasSourceSize(sizes);
}

int FitProfileToEditor(IProfile& profile, int formatId, int device)
{
    const FormatValueLists& lists = GetFormatValueLists(formatId);
    int changed = 0;
    // Only stream 0 of each kind is fitted, while LimitProfileToEditor walks every stream.
    if (const auto video = profile.GetVideoStreamCount() > 0 ? profile.GetVideoStream(0) : nullptr) {
        const CDeviceValueList* sizes = FindValueListForDevice(device, lists.frameSizes);
        // An empty list has no nearest size, so the size is then left as it is.
        if (sizes && sizes->count > 0 && !SizeOffered(sizes, video->GetWidth(), video->GetHeight())) {
            int best = 0;
            // The distance is the sum of the width and height differences. 500x280 is 28 from
            // 480x272 and 340 from 640x480, so 480x272 wins. Ties keep the earlier pair.
            const auto distance = [&](int i) {
                return std::abs(sizes->values[2 * i] - video->GetWidth())
                    + std::abs(sizes->values[2 * i + 1] - video->GetHeight());
            };
            for (int i = 1; i < sizes->count; ++i) {
                if (distance(i) < distance(best))
                    best = i;
            }
            video->SetWidth(sizes->values[2 * best]);
            video->SetHeight(sizes->values[2 * best + 1]);
            ++changed;
        }
        const CDeviceValueList* rates = FindValueListForDevice(device, lists.frameRates);
        if (rates && !RateOffered(rates, video->GetFrameRate())) {
            // NearestRow returns -1 only for an empty list, or when every listed row reads 0 while
            // the rate does not. In both cases the rate stays.
            const int row = NearestRow<double>(rates, video->GetFrameRate(),
                                               [](int r) { return FrameRateAt(r).rate; });
            if (row >= 0) {
                video->SetFrameRate(FrameRateAt(row).rate);
                ++changed;
            }
        }
        // Each entry that FitEncoderToLevel returns counts as one change.
        changed += static_cast<int>(FitEncoderToLevel(*video).size());
        profile.SetVideoStream(0, video);
    }
    if (const auto audio = profile.GetAudioStreamCount() > 0 ? profile.GetAudioStream(0) : nullptr) {
        const CDeviceValueList* rates = FindValueListForDevice(device, lists.sampleRates);
        if (rates && !ValueOffered(rates, SampleRateTable, audio->GetSampleRate())) {
            const int row = NearestRow<int>(rates, audio->GetSampleRate(),
                                            [](int r) { return SampleRateAt(r).value; });
            if (row >= 0) {
                audio->SetSampleRate(SampleRateAt(row).value);
                ++changed;
            }
        }
        const CDeviceValueList* channels = FindValueListForDevice(device, lists.channels);
        if (channels && !ValueOffered(channels, ChannelsTable, audio->GetChannels())) {
            const int row = NearestRow<int>(channels, audio->GetChannels(),
                                            [](int r) { return ChannelsAt(r).value; });
            if (row >= 0) {
                audio->SetChannels(ChannelsAt(row).value);
                ++changed;
            }
        }
        // The bitrate list the editor shows for the codec.
        const int audioRow = FindAudioCodec(audio->GetCodecId());
        // Rows 9 and 10 read the AMR bitrate list and row 15 reads the AC3 list. Every other codec
        // uses the general audio bitrate list.
        const CDeviceValueList* bitrates = FindValueListForDevice(
            device, audioRow == 9 || audioRow == 10 ? lists.amrBitrates : audioRow == 15 ? lists.ac3Bitrates
                                                                                         : lists.audioBitrates);
        // A bitrate of zero or less, or an empty list, leaves the bitrate alone.
        if (bitrates && bitrates->count > 0 && audio->GetBitrate() > 0) {
            // Bitrates are matched in whole kbps, so 127999 bits per second counts as 127. A miss
            // snaps to the nearest listed kbps, times 1000.
            const int kbps = audio->GetBitrate() / 1000;
            bool offered = false;
            for (int i = 0; i < bitrates->count; ++i)
                offered = offered || AudioBitrateAt(bitrates->values[i]).kbps == kbps;
            // NearestRow is called only when no listed row already matches, so an offered bitrate
            // is never counted as a change.
            const int row = offered ? -1 : NearestRow<int>(bitrates, kbps, [](int r) {
                return AudioBitrateAt(r).kbps;
            });
            if (row >= 0) {
                audio->SetBitrate(AudioBitrateAt(row).kbps * 1000);
                ++changed;
            }
        }
        profile.SetAudioStream(0, audio);
    }
    return changed;
}
