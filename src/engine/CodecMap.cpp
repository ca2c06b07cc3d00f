/*
 * Translates the catalogue's container, codec and pixel-format ids to FFmpeg's and back by walking
 * constant tables from the top. Each lookup returns the first matching row, so row order decides
 * any id or codec listed twice. The tables are never written, and nothing else is kept between
 * calls.
 */
#include "engine/CodecMap.h"
#include "engine/MediaInterfaces.h"

#include <cstring>
#include <strings.h>

namespace {

struct DemuxerEntry {
    const char* demuxer; // one name of FFmpeg's comma-separated demuxer names
    std::int32_t id;
};

// Searched in order through HasName, which matches only a whole comma-separated part of the
// demuxer's name. That is why "mpeg" and "mpegvideo" need rows of their own, and why "mpeg" never
// claims an "mpegts" demuxer.
const DemuxerEntry kDemuxers[] = {
    {"avi", kContainerAvi},
    {"rm", kContainerRealMedia},
    {"amv", kContainerAmv},
    {"matroska", kContainerMatroska},
    {"webm", kContainerMatroska},
    {"dv", kContainerDv},
    {"ogg", kContainerOgg},
    {"mpeg", kContainerMpeg},
    {"mpegvideo", kContainerMpeg},
    {"mpegts", kContainerMpegTs},
    {"asf", kContainerAsf},
    {"swf", kContainerSwf},
    {"flv", kContainerFlv},
    {"live_flv", kContainerFlv},
    {"image2", kContainerImage},
};

struct ExtensionEntry {
    const char* extension;
    std::int32_t id;
};

// The MP4 family shares one demuxer; the extension tells its members apart.
const ExtensionEntry kMovExtensions[] = {
    {"mov", kContainerQuickTime}, {"qt", kContainerQuickTime}, {"mp4", kContainerMp4},
    {"m4v", kContainerM4v},       {"3gp", kContainer3gp},      {"3gpp", kContainer3gpp},
    {"3g2", kContainer3gpp},      {"psp", kContainerPsp},      {"m4a", kContainerMp4},
};

// Looked up by id alone. An id with no row, such as kContainerImage, gives nullptr, which
// MachineWrites in ContainerCodecs.cpp takes as a container it cannot write.
const ContainerEntry kMuxers[] = {
    {kContainerAvi, "avi"},      {kContainerRealMedia, "rm"}, {kContainerAmv, "amv"},
    {kContainerMatroska, "matroska"}, {kContainerMpeg, "mpeg"}, {kContainerVcd, "vcd"},
    {kContainerDvd, "dvd"},      {kContainerQuickTime, "mov"}, {kContainerPsp, "psp"},
    {kContainer3gp, "3gp"},      {kContainer3gpp, "3g2"},     {kContainerMp4, "mp4"},
    {kContainerM4v, "ipod"},     {kContainerAsf, "asf"},      {kContainerSwf, "swf"},
    {kContainerFlv, "flv"},      {kContainerMpegTs, "mpegts"}, {kContainerDv, "dv"},
    {kContainerAacStream, "adts"}, {kContainerWav, "wav"},    {kContainerMp3, "mp3"},
    {kContainerAmr, "amr"},      {kContainerOggVorbis, "ogg"},
};

struct CodecEntry {
    std::int32_t id;
    AVCodecID codec;
};

// First row of an id wins when writing; first row of a codec wins when reading.
const CodecEntry kVideoCodecs[] = {
    {1, AV_CODEC_ID_MPEG1VIDEO}, {2, AV_CODEC_ID_MPEG2VIDEO}, {5, AV_CODEC_ID_H263},
    {6, AV_CODEC_ID_RV10},       {7, AV_CODEC_ID_RV20},       {8, AV_CODEC_ID_MJPEG},
    {12, AV_CODEC_ID_LJPEG},     {14, AV_CODEC_ID_RAWVIDEO},  {20, AV_CODEC_ID_H263P},
    {22, AV_CODEC_ID_FLV1},      {23, AV_CODEC_ID_SVQ1},      {28, AV_CODEC_ID_H264},
    {63, AV_CODEC_ID_MPEG4},     {71, AV_CODEC_ID_RV30},      {72, AV_CODEC_ID_RV40},
    {196608, AV_CODEC_ID_RV40},  {111, AV_CODEC_ID_AMV},
    // Older members of the same numbering; 17-19 are also written, for the
    // Windows Media codecs of this machine.
    {4, AV_CODEC_ID_H261},       {17, AV_CODEC_ID_MSMPEG4V3}, {18, AV_CODEC_ID_WMV1},
    {19, AV_CODEC_ID_WMV2},      {24, AV_CODEC_ID_SVQ3},      {25, AV_CODEC_ID_DVVIDEO},
};

// Every id and every codec here appears in one row only, so for the listed entries the two
// directions undo each other. An unlisted id gives AV_CODEC_ID_NONE, and an unlisted codec gives
// 0.
const CodecEntry kAudioCodecs[] = {
    {65536, AV_CODEC_ID_PCM_S16LE},   {65542, AV_CODEC_ID_PCM_MULAW},  {65543, AV_CODEC_ID_PCM_ALAW},
    {69632, AV_CODEC_ID_ADPCM_IMA_QT}, {69633, AV_CODEC_ID_ADPCM_IMA_WAV}, {69638, AV_CODEC_ID_ADPCM_MS},
    {69643, AV_CODEC_ID_ADPCM_G726},  {69651, AV_CODEC_ID_ADPCM_IMA_AMV}, {73728, AV_CODEC_ID_AMR_NB},
    {73729, AV_CODEC_ID_AMR_WB},      {86016, AV_CODEC_ID_MP2},        {86017, AV_CODEC_ID_MP3},
    {86018, AV_CODEC_ID_AAC},         {86020, AV_CODEC_ID_AC3},        {86022, AV_CODEC_ID_VORBIS},
    {86039, AV_CODEC_ID_COOK},        {86049, AV_CODEC_ID_GSM_MS},     {86061, AV_CODEC_ID_SIPR},
    {196610, AV_CODEC_ID_RALF},
    // Read only, but for the Windows Media Audio codecs (86024, 86025).
    {86021, AV_CODEC_ID_DTS},         {86024, AV_CODEC_ID_WMAV1},      {86025, AV_CODEC_ID_WMAV2},
    {86023, AV_CODEC_ID_DVAUDIO},     {65537, AV_CODEC_ID_PCM_S16BE},  {65541, AV_CODEC_ID_PCM_U8},
    {65558, AV_CODEC_ID_PCM_DVD},
};

struct PixelEntry {
    std::int32_t code;
    AVPixelFormat format;
};

// Each format and each code appears once, so the mapping runs both ways. Any other FFmpeg format
// reads as kPixelFormatSource, and any other code as AV_PIX_FMT_NONE.
const PixelEntry kPixelFormats[] = {
    {kPixelFormatRgb32, AV_PIX_FMT_BGR0},
    {kPixelFormatArgb32, AV_PIX_FMT_BGRA},
    {kPixelFormatYuv420, AV_PIX_FMT_YUV420P},
    {kPixelFormatRgb565, AV_PIX_FMT_RGB565LE},
    {kPixelFormatRgb555, AV_PIX_FMT_RGB555LE},
};

// Tests whether name equals one whole part of a comma-separated list, comparing each part's length
// before its bytes. Example: for "matroska,webm" and "webm", the first part has length 8 against 4
// and is skipped, and the second matches. A null or empty list gives false.
bool HasName(const char* names, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (const char* p = names; p && *p;) {
        const char* comma = std::strchr(p, ',');
        const std::size_t partLength = comma ? static_cast<std::size_t>(comma - p) : std::strlen(p);
        if (partLength == length && std::strncmp(p, name, length) == 0)
            return true;
        p = comma ? comma + 1 : nullptr;
    }
    return false;
}

} // namespace

std::int32_t ContainerFromDemuxer(const char* demuxerName, const char* extension)
{
    // A null name stops here before strlen and the table search.
    if (!demuxerName)
        return kContainerUnknown;
    // The mov demuxer is checked first and never falls through to the table. Its extension is
    // compared case-insensitively, so "MOV" gives kContainerQuickTime, and a null or unlisted
    // extension gives kContainerMp4.
    if (HasName(demuxerName, "mov")) {
        for (const auto& entry : kMovExtensions)
            if (extension && strcasecmp(extension, entry.extension) == 0)
                return entry.id;
        return kContainerMp4;
    }
    // Every single-picture demuxer ends in "_pipe" (jpeg_pipe, png_pipe...).
    const std::size_t length = std::strlen(demuxerName);
    // The length must exceed five, so a name that is just "_pipe" is not taken as a picture. The
    // test runs before the table, so those demuxers need no rows of their own.
    if (length > 5 && std::strcmp(demuxerName + length - 5, "_pipe") == 0)
        return kContainerImage;
    for (const auto& entry : kDemuxers)
        if (HasName(demuxerName, entry.demuxer))
            return entry.id;
    return kContainerUnknown;
}

const char* MuxerForContainer(std::int32_t containerId)
{
    for (const auto& entry : kMuxers)
        if (entry.id == containerId)
            return entry.muxer;
    return nullptr;
}

std::int32_t VideoCodecIdFromFFmpeg(AVCodecID codec)
{
    for (const auto& entry : kVideoCodecs)
        if (entry.codec == codec)
            return entry.id;
    return 0;
}

std::int32_t AudioCodecIdFromFFmpeg(AVCodecID codec)
{
    for (const auto& entry : kAudioCodecs)
        if (entry.codec == codec)
            return entry.id;
    return 0;
}

AVCodecID FFmpegVideoCodec(std::int32_t codecId)
{
    for (const auto& entry : kVideoCodecs)
        if (entry.id == codecId)
            return entry.codec;
    return AV_CODEC_ID_NONE;
}

AVCodecID FFmpegAudioCodec(std::int32_t codecId)
{
    for (const auto& entry : kAudioCodecs)
        if (entry.id == codecId)
            return entry.codec;
    return AV_CODEC_ID_NONE;
}

std::int32_t PixelFormatCode(AVPixelFormat format)
{
    for (const auto& entry : kPixelFormats)
        if (entry.format == format)
            return entry.code;
    return kPixelFormatSource;
}

AVPixelFormat FFmpegPixelFormat(std::int32_t code)
{
    for (const auto& entry : kPixelFormats)
        if (entry.code == code)
            return entry.format;
    return AV_PIX_FMT_NONE;
}
