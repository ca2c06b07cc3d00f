#include "profiles/ProfileLimits.h"

#include "engine/ProfileInterfaces.h"
#include "framework/LogFile.h"
#include "profiles/Catalogue.h"
#include "profiles/EditorHelpers.h"
#include "profiles/EditorValueLists.h"

#include <cmath>

namespace {

void Note(const IProfile& profile, const char* field, const QString& was, const QString& now)
{
    AppLogText(QStringLiteral("profile %1: %2 %3 is not one the editor offers, %4 is used\n")
                   .arg(profile.GetName(), QLatin1String(field), was, now));
}

// The editors' width and height boxes: up to 1920 x 1088, each side 0
// (as the source) or a multiple of 8 from 16.
bool SideOffered(int value, int largest)
{
    return value == 0 || (value >= 16 && value <= largest && editors::RoundFrameSide(value, 8) == value);
}

bool SizeOffered(const CDeviceValueList* list, int width, int height)
{
    for (int i = 0; i < list->count; ++i) {
        if (list->values[2 * i] == width && list->values[2 * i + 1] == height)
            return true;
    }
    return SideOffered(width, 1920) && SideOffered(height, 1088);
}

bool RateOffered(const CDeviceValueList* list, double rate)
{
    for (int i = 0; i < list->count; ++i) {
        const int row = list->values[i];
        if (row >= 0 && row < int(FrameRateTable.size()) && std::fabs(FrameRateTable[std::size_t(row)].rate - rate) < 0.001)
            return true;
    }
    return false;
}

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

} // namespace

int LimitProfileToEditor(IProfile& profile, int formatId, int device, const IProfile& defaults)
{
    const FormatValueLists& lists = GetFormatValueLists(formatId);
    int replaced = 0;
    const auto defaultVideo = defaults.GetVideoStreamCount() > 0 ? defaults.GetVideoStream(0) : nullptr;
    const auto defaultAudio = defaults.GetAudioStreamCount() > 0 ? defaults.GetAudioStream(0) : nullptr;
    for (int i = 0; i < profile.GetVideoStreamCount() && defaultVideo; ++i) {
        const auto video = profile.GetVideoStream(i);
        if (!video)
            continue;
        if (const CDeviceValueList* sizes = FindValueListForDevice(device, lists.frameSizes);
            sizes && !SizeOffered(sizes, video->GetWidth(), video->GetHeight())
            && (video->GetWidth() != defaultVideo->GetWidth() || video->GetHeight() != defaultVideo->GetHeight())) {
            Note(profile, "frame size", QStringLiteral("%1x%2").arg(video->GetWidth()).arg(video->GetHeight()),
                 QStringLiteral("%1x%2").arg(defaultVideo->GetWidth()).arg(defaultVideo->GetHeight()));
            video->SetWidth(defaultVideo->GetWidth());
            video->SetHeight(defaultVideo->GetHeight());
            ++replaced;
        }
        if (const CDeviceValueList* rates = FindValueListForDevice(device, lists.frameRates);
            rates && !RateOffered(rates, video->GetFrameRate())
            && std::fabs(video->GetFrameRate() - defaultVideo->GetFrameRate()) >= 0.001) {
            Note(profile, "frame rate", QString::number(video->GetFrameRate()),
                 QString::number(defaultVideo->GetFrameRate()));
            video->SetFrameRate(defaultVideo->GetFrameRate());
            ++replaced;
        }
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
        profile.SetVideoStream(i, video);
    }
    for (int i = 0; i < profile.GetAudioStreamCount() && defaultAudio; ++i) {
        const auto audio = profile.GetAudioStream(i);
        if (!audio)
            continue;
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
