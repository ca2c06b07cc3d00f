#pragma once

// The fixed vocabulary of devices, output formats, codecs, rates and encoder
// limits, the lookups that turn a stored value back into a row, and the
// factories that make format objects with a codec's and a format's defaults.
// Codec and container ids are the catalogue's own numbers, not a library's.

#include "engine/ProfileInterfaces.h"

#include <array>
#include <cstdint>
#include <memory>

constexpr int kDeviceCount = 15;
constexpr int kFormatCount = 17;
// The most formats a device's list may hold.
constexpr int kMaxDeviceFormats = 17;

// Format ids, the rows of FormatTable.
enum FormatId {
    kFormatAvi = 0,
    kFormatDvd = 1,
    kFormatVcd = 2,
    kFormatMpeg = 3,
    kFormatQt = 4,
    kFormatWmv = 5,
    kFormatRm = 6,
    kFormatSwf = 7,
    kFormatMp4 = 8,
    kFormatPsp = 9,
    kFormatM4v = 10,
    kFormat3gp = 11,
    kFormat3gpp = 12,
    kFormatFlv = 13,
    kFormatMtv = 14,
    kFormatAmv = 15,
    kFormatMkv = 16,
};

constexpr int kDevicePsp = 2;

struct DeviceRow {
    const char* name;
    int titleId; // string id of the profile editor's title, minus 20000
    const char* prefix;
};

struct DeviceFormatsRow {
    std::array<int, kMaxDeviceFormats> formats;
    int count;
};

struct FormatRow {
    const char* name;
    int commandId;
    int titleId; // string id of the profile editor's title, minus 20000
    const char* profileFile;
    int containerId;
    const char* filter; // description|pattern||
    const char* extension;
};

struct VideoCodecRow {
    const char* name; // UTF-8
    int codecId;
    std::uint32_t subType; // FourCC for the codecs told apart by it, else 0
    std::uint32_t formats; // bit n allows format n
};

struct FrameRateRow {
    const char* text;
    double rate;
};

struct AspectRow {
    const char* text;
    int textId; // string id minus 20000
};

struct AudioCodecRow {
    const char* name;
    int codecId;
};

struct AudioBitrateRow {
    const char* text;
    int kbps;
};

struct ValueRow {
    const char* text;
    int value;
};

// Coding tools an MPEG-4 profile allows.
constexpr std::uint32_t kXviDToolLumiMasking = 0x01;
constexpr std::uint32_t kXviDToolBVops = 0x02;
constexpr std::uint32_t kXviDToolMpegQuant = 0x04;
constexpr std::uint32_t kXviDToolQuarterPel = 0x10;
constexpr std::uint32_t kXviDToolGlobalMotion = 0x20;

struct XviDProfileRow {
    const char* name;
    int id;
    int maxBitrate; // bit/s, 0 = no limit
    std::uint32_t flags;
};

struct H264LevelRow {
    int level; // ten times the level number
    int maxKbps;
};

extern const std::array<DeviceRow, kDeviceCount> DeviceTable;
extern const std::array<DeviceFormatsRow, kDeviceCount> DeviceFormatsTable;
extern const std::array<int, 1> StartupDevices;
extern const std::array<FormatRow, kFormatCount> FormatTable;
extern const std::array<VideoCodecRow, 29> VideoCodecTable;
extern const std::array<FrameRateRow, 17> FrameRateTable;
extern const std::array<AspectRow, 6> AspectTable;
extern const std::array<AudioCodecRow, 20> AudioCodecTable;
extern const std::array<AudioBitrateRow, 37> AudioBitrateTable;
extern const std::array<ValueRow, 12> SampleRateTable;
extern const std::array<ValueRow, 3> ChannelsTable;
extern const std::array<XviDProfileRow, 15> XviDProfileTable;
extern const std::array<H264LevelRow, 15> H264LevelTable;

// Rows by a number that may come from a file or an empty list: a number
// outside the table gives row 0.
const FormatRow& FormatAt(int formatId);
const VideoCodecRow& VideoCodecAt(int row);
const AudioCodecRow& AudioCodecAt(int row);
const FrameRateRow& FrameRateAt(int row);
const AspectRow& AspectAt(int row);
const AudioBitrateRow& AudioBitrateAt(int row);
const ValueRow& SampleRateAt(int row);
const ValueRow& ChannelsAt(int row);
bool IsValidDevice(int device);

// Per-device lists of the profile editors. Each table ends with a row whose
// list is null.
struct CDeviceCodecList {
    std::uint32_t deviceMask; // bit n = device n
    const int* codecs;        // VideoCodecTable rows
    int count;
    std::uint32_t reserved;
};

struct CDeviceValueList {
    std::uint32_t deviceMask;
    const int* values;
    int count;
};

// The first row offered to the device; null for a null table or no device.
const CDeviceCodecList* FindCodecListForDevice(int device, const CDeviceCodecList* table);
const CDeviceValueList* FindValueListForDevice(int device, const CDeviceValueList* table);

// Lookups: the row, 0 when nothing matches.
int FindVideoCodecInFormat(int formatId, int codecId, std::uint32_t subType);
int FindFrameRateRow(double rate);
int FindAudioCodec(int codecId);
int FindAudioBitrate(int bitsPerSecond);
int FindSampleRate(int hertz);
int FindChannels(int count);

// Factories; each object is the caller's; null when the component cannot be made.
std::shared_ptr<IVideoFormat> CreateVideoFormat(int codecId);
// Null for row 0 "No audio".
std::shared_ptr<IAudioFormat> CreateAudioFormat(int row);
// A format with the output format's defaults; null for Windows Media.
std::shared_ptr<IVideoFormat> CreateDefaultVideoFormatFor(int formatId, int row);

// Profile queries.
constexpr int kAspectNone = 0;
constexpr int kAspectCorrectSize = 1;
constexpr int kAspectReaspect = 2;
constexpr int kAspect16x9 = 3;
constexpr int kAspect4x3 = 4;
constexpr int kAspect221x100 = 5;

// Aspect mode 0-5 of the profile's first video stream (never 1).
int GetAspectMode(const IProfile* profile);
// True when the format's own bitrate drives the encoder.
bool IsBitrateUsed(const IVideoFormat* format);

constexpr int kRateTargetBitrate = 0;
constexpr int kRateTargetSize = 1;
constexpr int kRateOther = 2;
// The rate mode; maximum (bit/s) and target (KB) are written when given.
int QueryEncoderRateMode(const IVideoFormat* format, int* maximum, int* target);
