#pragma once

// The catalogue's container, codec and pixel-format ids against FFmpeg's.
// The catalogue keeps numbers of its own (they are not today's AVCodecID
// values), so every crossing goes through these tables.

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

// Container ids: the catalogue's output containers, plus the input-only
// families the engine can tell apart.
enum ContainerId : std::int32_t {
    kContainerUnknown = 0,
    // Audio-only outputs. A raw AAC stream has no container of its own, so it
    // is written for id 0; no output format of a video profile uses that id.
    kContainerAacStream = 0,
    kContainerWav = 1,
    kContainerMp3 = 2,
    kContainerAmr = 7,
    kContainerOggVorbis = 101,
    kContainerAvi = 100,
    kContainerRealMedia = 103,
    kContainerMtv = 104,
    kContainerAmv = 105,
    kContainerMatroska = 106,
    kContainerDv = 107,    // input only
    kContainerOgg = 108,   // input only
    kContainerMpeg = 110,
    kContainerVcd = 111,
    kContainerDvd = 112,
    kContainerMpegTs = 113, // input only
    kContainerQuickTime = 120,
    kContainerPsp = 122,
    kContainer3gp = 123,
    kContainer3gpp = 124,
    kContainerMp4 = 125,
    kContainerM4v = 126, // also the M4A audio file: the same iPod-style MP4
    kContainerAsf = 130,
    kContainerSwf = 140,
    kContainerFlv = 141,
    kContainerImage = 150,  // input only: a still picture
};

struct ContainerEntry {
    std::int32_t id;
    const char* muxer; // FFmpeg's muxer for writing, nullptr when none
};

// The container id of an opened demuxer, from its name and the file's extension
// (the MP4 family shares one demuxer). Unknown families give kContainerUnknown.
std::int32_t ContainerFromDemuxer(const char* demuxerName, const char* extension);
// The muxer that writes a container id, or nullptr.
const char* MuxerForContainer(std::int32_t containerId);

// Catalogue codec id of an FFmpeg codec; 0 when the catalogue has none.
std::int32_t VideoCodecIdFromFFmpeg(AVCodecID codec);
std::int32_t AudioCodecIdFromFFmpeg(AVCodecID codec);
// FFmpeg codec of a catalogue codec id; AV_CODEC_ID_NONE when unknown.
AVCodecID FFmpegVideoCodec(std::int32_t codecId);
AVCodecID FFmpegAudioCodec(std::int32_t codecId);

// Pixel-format codes of frames and formats against FFmpeg's.
std::int32_t PixelFormatCode(AVPixelFormat format);   // 0 when it has no code
AVPixelFormat FFmpegPixelFormat(std::int32_t code);   // AV_PIX_FMT_NONE when unknown
