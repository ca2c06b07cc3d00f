/*
 * Lists the video and audio formats this machine can write into a container. They are built from
 * fixed tables, keeping only rows whose encoder FFmpeg has and whose codec the container's muxer
 * accepts. Each video row gives one component. Each audio row gives a list with one component per
 * rate entry, and a RealAudio component's flavor is that entry's index. FindRealAudioFlavor later
 * turns that index back into encoder, bitrate, rate and channels. Nothing is cached, so every call
 * asks FFmpeg again.
 */
#include "engine/ContainerCodecs.h"

#include "engine/CodecMap.h"
#include "engine/ProfileComponents.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <iterator>

namespace {

struct MachineVideoCodec {
    std::int32_t container;
    const char* encoder; // FFmpeg's name
    int codecId;         // the catalogue's numbering, as the writer maps it
    std::uint32_t fourCC;
    VideoFormatClass cls;
    const char* name;
    int bitrate;
    int width;
    int height;
    double frameRate;
};

// Uncompressed first: it takes no bitrate, as the Windows Media editor
// expects of its first codec.
const MachineVideoCodec kMachineVideoCodecs[] = {
    {kContainerAsf, "rawvideo", 14, 0, VideoFormatClass::Vfw, "Uncompressed", 0, 352, 288, 25.0},
    {kContainerAsf, "wmv1", 18, MakeFourCC('W', 'M', 'V', '1'), VideoFormatClass::Video, "Windows Media Video 7",
     600000, 352, 288, 25.0},
    {kContainerAsf, "wmv2", 19, MakeFourCC('W', 'M', 'V', '2'), VideoFormatClass::Video, "Windows Media Video 8",
     600000, 352, 288, 25.0},
    {kContainerAsf, "msmpeg4", 17, MakeFourCC('M', 'P', '4', '3'), VideoFormatClass::Video,
     "Microsoft MPEG-4 Video Codec V3", 600000, 352, 288, 25.0},
    {kContainerRealMedia, "rv10", 6, 0, VideoFormatClass::RealVideo, "RealVideo 1.0", 600000, 320, 240, 30.0},
    {kContainerRealMedia, "rv20", 7, 0, VideoFormatClass::RealVideo, "RealVideo G2", 600000, 320, 240, 30.0},
};

// One rate entry. For PCM the bitrate is sampleRate × channels × 16, e.g. 44100 × 2 × 16 =
// 1411200.
struct MachineAudioFormat {
    int bitrate;
    int sampleRate;
    int channels;
};

// PCM's rate follows from its sample rate and channels.
const MachineAudioFormat kPcmFormats[] = {
    {128000, 8000, 1},    {256000, 8000, 2},    {176400, 11025, 1},  {352800, 11025, 2},  {352800, 22050, 1},
    {705600, 22050, 2},   {705600, 44100, 1},   {1411200, 44100, 2}, {1536000, 48000, 2},
};
// What FFmpeg's WMA encoders take: 24 kbit/s and more, up to 48000 Hz.
const MachineAudioFormat kWmaFormats[] = {
    {24000, 16000, 1},  {32000, 22050, 1},  {48000, 32000, 2},  {64000, 44100, 2},
    {96000, 44100, 2},  {128000, 44100, 2}, {160000, 44100, 2}, {192000, 48000, 2},
};
// The 14.4K coder has one rate.
const MachineAudioFormat kRealAudio144Formats[] = {{8000, 8000, 1}};

struct MachineAudioCodec {
    std::int32_t container;
    const char* encoder;
    int codecId;
    int formatId; // the wave format tag
    AudioFormatClass cls;
    const char* name;
    // Points into one of the static arrays above; formatCount is that array's length taken with
    // std::size.
    const MachineAudioFormat* formats;
    int formatCount;
};

// Marks the one row FindRealAudioFlavor searches for; the table row and that search share this
// constant.
constexpr int kRealAudioCodecId = 86039;

// RealMedia's audio codecs are taken in the order RealAudio, Sipr, Lossless;
// this machine has the first alone.
const MachineAudioCodec kMachineAudioCodecs[] = {
    {kContainerAsf, "pcm_s16le", 65536, 0x0001, AudioFormatClass::Audio, "PCM", kPcmFormats,
     static_cast<int>(std::size(kPcmFormats))},
    {kContainerAsf, "wmav1", 86024, 0x0160, AudioFormatClass::Audio, "Windows Media Audio 1", kWmaFormats,
     static_cast<int>(std::size(kWmaFormats))},
    {kContainerAsf, "wmav2", 86025, 0x0161, AudioFormatClass::Audio, "Windows Media Audio 2", kWmaFormats,
     static_cast<int>(std::size(kWmaFormats))},
    {kContainerRealMedia, "real_144", kRealAudioCodecId, 0x2004, AudioFormatClass::RealAudio,
     "RealAudio 1.0 (14.4 kbit/s)", kRealAudio144Formats, static_cast<int>(std::size(kRealAudio144Formats))},
};

// The encoder exists and the container's muxer takes what it makes.
bool MachineWrites(std::int32_t container, const char* encoder)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    const char* muxer = MuxerForContainer(container);
    // Without a muxer name no format is guessed, and the row is refused.
    const AVOutputFormat* format = muxer ? av_guess_format(muxer, nullptr, nullptr) : nullptr;
    // avformat_query_codec gives 1 for a supported codec, 0 for an unsupported one and a negative
    // value when it cannot tell. Only 0 refuses the row.
    return codec && format && avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) != 0;
}

QString MachineChannelsText(int channels)
{
    // Example: 1 gives "Mono", 2 gives "Stereo", 6 gives "6 channels".
    return channels == 1 ? QStringLiteral("Mono") : channels == 2 ? QStringLiteral("Stereo")
                                                                  : QStringLiteral("%1 channels").arg(channels);
}

} // namespace

std::vector<std::shared_ptr<IVideoFormat>> ContainerVideoCodecs(std::int32_t container)
{
    std::vector<std::shared_ptr<IVideoFormat>> codecs;
    // Rows are kept in table order, so for kContainerAsf uncompressed video comes first whenever
    // rawvideo passes the check.
    for (const auto& c : kMachineVideoCodecs) {
        if (c.container != container || !MachineWrites(container, c.encoder))
            continue;
        auto format = CreateVideoFormatComponent(c.cls);
        // A class that yields no component skips the row instead of failing the whole list.
        if (!format)
            continue;
        format->SetCodecId(c.codecId);
        format->SetFourCC(c.fourCC);
        format->SetCodecName(QString::fromUtf8(c.name));
        format->SetBitrate(c.bitrate);
        format->SetWidth(c.width);
        format->SetHeight(c.height);
        format->SetFrameRate(c.frameRate);
        // The aspect is the frame size itself, 352 by 288 for the ASF rows.
        format->SetAspectX(c.width);
        format->SetAspectY(c.height);
        codecs.push_back(std::move(format));
    }
    return codecs;
}

std::vector<std::vector<std::shared_ptr<IAudioFormat>>> ContainerAudioCodecs(std::int32_t container)
{
    std::vector<std::vector<std::shared_ptr<IAudioFormat>>> codecs;
    for (const auto& c : kMachineAudioCodecs) {
        if (c.container != container || !MachineWrites(container, c.encoder))
            continue;
        std::vector<std::shared_ptr<IAudioFormat>> formats;
        // i is the row index even when a component is skipped, so each flavor set below keeps
        // matching its entry in the table.
        for (int i = 0; i < c.formatCount; ++i) {
            const MachineAudioFormat& f = c.formats[i];
            auto format = CreateAudioFormatComponent(c.cls);
            if (!format)
                continue;
            format->SetCodecId(c.codecId);
            format->SetFormatId(c.formatId);
            format->SetCodecName(QString::fromUtf8(c.name));
            format->SetBitrate(f.bitrate);
            format->SetSampleRate(f.sampleRate);
            format->SetChannels(f.channels);
            // Two bytes per sample per channel, since every format here is 16-bit: stereo gives 4.
            format->SetBlockAlign(f.channels * 2);
            format->SetBitsPerSample(16);
            // QString::number prints the kilobit rate without trailing zeros: 64000 gives "64" and
            // 1411200 gives "1411.2", so a line reads "1411.2 kbps, 44100 Hz, Stereo".
            format->SetFormatDescription(QStringLiteral("%1 kbps, %2 Hz, %3")
                                             .arg(QString::number(f.bitrate / 1000.0))
                                             .arg(f.sampleRate)
                                             .arg(MachineChannelsText(f.channels)));
            // Only components that implement IRealAudioSettings get a flavor; the others never see
            // the index.
            if (auto* real = dynamic_cast<IRealAudioSettings*>(format.get()))
                real->SetFlavor(i);
            formats.push_back(std::move(format));
        }
        // A codec whose every component was refused adds no empty list.
        if (!formats.empty())
            codecs.push_back(std::move(formats));
    }
    return codecs;
}

bool FindRealAudioFlavor(int flavor, RealAudioFlavorChoice& choice)
{
    for (const auto& c : kMachineAudioCodecs) {
        // The first RealAudio row the machine can write decides; rows it cannot write are passed
        // over.
        if (c.codecId != kRealAudioCodecId || !MachineWrites(c.container, c.encoder))
            continue;
        // An out-of-range flavor returns false at once, without looking at later rows, and leaves
        // choice untouched.
        if (flavor < 0 || flavor >= c.formatCount)
            return false;
        choice.encoder = c.encoder;
        choice.bitrate = c.formats[flavor].bitrate;
        choice.sampleRate = c.formats[flavor].sampleRate;
        choice.channels = c.formats[flavor].channels;
        return true;
    }
    // No writable RealAudio row was found, so choice is left as it was.
    return false;
}
