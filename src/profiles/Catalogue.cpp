/*
 * Holds the fixed tables of devices, output formats, video and audio codecs, rates, aspects and
 * encoder limits, with the lookups and factories built on them. The *At accessors turn an
 * out-of-range row into row 0, and the row-number Find* lookups scan their table in order and
 * return 0 on no match, so row 0 of each table is also its fallback. CreateVideoFormat makes a
 * component from a per-codec recipe, and CreateDefaultVideoFormatFor adds per-output-format sizes,
 * rates and FourCCs on top of it. The query functions read an existing format back, reaching XviD
 * or H.264 settings through dynamic casts.
 */
#include "profiles/Catalogue.h"

#include "engine/ProfileComponents.h"

#include <cmath>
#include <limits>

namespace {

// Mask bit of a format id in VideoCodecRow::formats, e.g. Bit(kFormatMp4) is 1 << 8 = 0x100; it is
// only meaningful for ids below 32, and all 17 ids fit.
constexpr std::uint32_t Bit(int format) { return 1u << format; }

// The low 28 bits, a superset of the 17 format bits; used by the "No Video" row so that it matches
// in every format.
constexpr std::uint32_t kAllFormats = 0x0FFFFFFF;

} // namespace

// Indexed by device id, so its order must match DeviceFormatsTable and kDevicePsp (2 is "Sony PSP
// Handheld").
const std::array<DeviceRow, kDeviceCount> DeviceTable = {{
    {"Personal computer", 1080, "PC_"},
    {"DVD players", 1081, "DVD_"},
    {"Sony PSP Handheld", 1082, "PSP_"},
    {"iPod / iPhone / iTunes", 1083, "iPOD_"},
    {"Portable Media Players", 1084, "PMP_"},
    {"Mobile devices", 1085, "MD_"},
    {"Zune Player", 1086, "Zune_"},
    {"Play Station", 1087, "PS_"},
    {"BlackBerry", 1088, "BLB_"},
    {"Archos Player", 1089, "Archos_"},
    {"Xbox 360", 1090, "Xbox_"},
    {"iRiver Player", 1091, "iRiver_"},
    {"Windows Mobile PPC", 1092, "WMPPC_"},
    {"Creative Zen Player", 1093, "Creative_"},
    {"MP3 / MP4 Players", 1094, "MP34_"},
}};

// Row n lists the formats of device n; only the first count entries are meaningful, and the unused
// slots of the 17-slot array are zero, which reads as kFormatAvi, so readers must stop at count.
const std::array<DeviceFormatsRow, kDeviceCount> DeviceFormatsTable = {{
    {{kFormatAvi, kFormatMpeg, kFormatQt, kFormatWmv, kFormatMkv, kFormatRm, kFormatSwf, kFormatFlv}, 8},
    {{kFormatDvd, kFormatVcd, kFormatAvi, kFormatMpeg}, 4},
    {{kFormatPsp}, 1},
    {{kFormatM4v}, 1},
    {{kFormatAvi, kFormatMpeg, kFormatQt, kFormatWmv, kFormatMtv, kFormatAmv}, 6},
    {{kFormat3gp, kFormat3gpp, kFormatMp4, kFormatRm}, 4},
    {{kFormatWmv, kFormatMp4}, 2},
    {{kFormatPsp, kFormatDvd}, 2},
    {{kFormatAvi, kFormatMp4, kFormat3gp}, 3},
    {{kFormatAvi, kFormatWmv}, 2},
    {{kFormatWmv, kFormatAvi, kFormatMp4, kFormatDvd}, 4},
    {{kFormatAvi, kFormatWmv}, 2},
    {{kFormatWmv, kFormatAvi, kFormatMpeg}, 3},
    {{kFormatAvi, kFormatWmv}, 2},
    {{kFormatMp4, kFormatAmv, kFormatMtv}, 3},
}};

// Only the PSP is set up at start in this build.
const std::array<int, 1> StartupDevices = {kDevicePsp};

// Indexed by FormatId, so the row order must follow the enum; PSP and M4V reuse MP4Profile.xml,
// and DVD has no extension.
const std::array<FormatRow, kFormatCount> FormatTable = {{
    {"AVI", 25100, 1050, "AVIProfile.xml", 100, "AVI Video (*.avi)|*.avi||", ".avi"},
    {"DVD", 25101, 1051, "DVDProfile.xml", 112, "DVD Video (*.ifo)|*.ifo||", ""},
    {"VCD", 25102, 1052, "VCDProfile.xml", 111, "CD Video (*.dat)|*.dat||", ".dat"},
    {"MPEG", 25103, 1053, "MPEGProfile.xml", 110, "MPEG Video (*.mpg)|*.mpg||", ".mpg"},
    {"QT", 25104, 1054, "QTProfile.xml", 120, "Quick Time Video (*.mov)|*.mov||", ".mov"},
    {"WMV", 25105, 1055, "WMVProfile.xml", 130, "Windows Media Video (*.wmv)|*.wmv||", ".wmv"},
    {"RM", 25106, 1056, "RMProfile.xml", 103, "Real Media Video (*.rm)|*.rm||", ".rm"},
    {"SWF", 25107, 1057, "SWFProfile.xml", 140, "SWF Video (*.swf)|*.swf||", ".swf"},
    {"MP4", 25108, 1058, "MP4Profile.xml", 125, "Quick Time Video (*.mp4)|*.mp4||", ".mp4"},
    {"PSP", 25109, 1059, "MP4Profile.xml", 122, "Quick Time Video (*.mp4)|*.mp4||", ".mp4"},
    {"M4V", 25110, 1060, "MP4Profile.xml", 126, "Quick Time Video (*.m4v)|*.m4v||", ".m4v"},
    {"3GP", 25111, 1061, "3GPProfile.xml", 123, "Mobile Video (*.3gp)|*.3gp||", ".3gp"},
    {"3GPP", 25112, 1062, "3GPPProfile.xml", 124, "Mobile Video (*.3gpp)|*.3gpp||", ".3gpp"},
    {"FLV", 25113, 1063, "FLVProfile.xml", 141, "FLV Video (*.flv)|*.flv||", ".flv"},
    {"MTV", 25114, 1064, "MTVProfile.xml", 104, "MTV Video (*.mtv)|*.mtv||", ".mtv"},
    {"AMV", 25115, 1065, "AMVProfile.xml", 105, "AMV Video (*.amv)|*.amv||", ".amv"},
    {"MKV", 25116, 1066, "MKVProfile.xml", 106, "MKV Video (*.mkv)|*.mkv||", ".mkv"},
}};

// CreateDefaultVideoFormatFor switches on row numbers of this table (17 DivX, 23 to 25 VP6x, 26
// and 27 RGB), so rows must not move without updating it. Several codec ids repeat (1, 2, 8, 63)
// with different format masks, and ids 0 and 14 repeat with different subTypes;
// FindVideoCodecInFormat tells them apart by format and FourCC.
const std::array<VideoCodecRow, 29> VideoCodecTable = {{
    {"No Video", 0, 0, kAllFormats},
    {"Photo Jpeg", 8, 0, Bit(kFormatQt)},
    {"Sorenson Video", 23, 0, Bit(kFormatQt)},
    {"H263 Video Codec", 5, 0, Bit(kFormatQt) | Bit(kFormatMp4) | Bit(kFormat3gp) | Bit(kFormat3gpp)},
    {"MPEG1 Video Codec", 1, 0, Bit(kFormatMpeg)},
    {"MPEG2 Video Codec", 2, 0, Bit(kFormatMpeg)},
    {"MPEG4 Video Codec", 63, 0,
     Bit(kFormatQt) | Bit(kFormatMp4) | Bit(kFormatPsp) | Bit(kFormatM4v) | Bit(kFormat3gp) | Bit(kFormat3gpp)},
    {"H.264/AVC (Advanced Video Coding)", 28, 0,
     Bit(kFormatAvi) | Bit(kFormatQt) | Bit(kFormatMp4) | Bit(kFormatPsp) | Bit(kFormatM4v) | Bit(kFormatFlv)
         | Bit(kFormatMkv)},
    {"MPEG1 VCD", 1, 0, Bit(kFormatVcd)},
    {"MPEG2 SVCD", 2, 0, Bit(kFormatVcd)},
    {"MPEG1 DVD", 1, 0, Bit(kFormatDvd)},
    {"MPEG2 DVD", 2, 0, Bit(kFormatDvd)},
    {"Motion Jpeg", 8, 0, Bit(kFormatAvi) | Bit(kFormatSwf) | Bit(kFormatFlv)},
    {"Lossless Jpeg", 12, 0, Bit(kFormatAvi)},
    {"H.263 Video Codec", 20, 0, Bit(kFormatAvi) | Bit(kFormatMkv)},
    {"H263 Sorenson Spark", 22, 0, Bit(kFormatSwf) | Bit(kFormatFlv)},
    {"XviD MPEG4 Codec (DivX compatible)", 63, 0, Bit(kFormatAvi) | Bit(kFormatMkv)},
    {"DivX Video Codec", 0, MakeFourCC('D', 'I', 'V', 'X'), Bit(kFormatAvi) | Bit(kFormatMkv)},
    {"FFMPEG Real Video", 6, 0, Bit(kFormatRm)},
    {"RealVideo G2", 7, 0, Bit(kFormatRm)},
    {"RealVideo 8", 71, 0, Bit(kFormatRm)},
    {"RealVideo 9", 196608, 0, Bit(kFormatRm)},
    {"RealVideo 10", 72, 0, Bit(kFormatRm)},
    {"VP60\u00ae Simple Profile", 0, MakeFourCC('V', 'P', '6', '0'),
     Bit(kFormatAvi) | Bit(kFormatFlv) | Bit(kFormatMkv)},
    {"VP61\u00ae Advanced Profile", 0, MakeFourCC('V', 'P', '6', '1'),
     Bit(kFormatAvi) | Bit(kFormatFlv) | Bit(kFormatMkv)},
    {"VP61\u00ae Heightened Sharpness Profile", 0, MakeFourCC('V', 'P', '6', '2'),
     Bit(kFormatAvi) | Bit(kFormatFlv) | Bit(kFormatMkv)},
    {"Uncompressed RGB555", 14, MakeFourCC('5', '5', '5', ' '), Bit(kFormatMtv)},
    {"Uncompressed RGB565", 14, MakeFourCC('5', '6', '5', ' '), Bit(kFormatMtv)},
    {"AMV Jpeg", 111, 0, Bit(kFormatAmv)},
}};

// The 23.976 and 29.970 rates are exact fractions, so a stored 29.97 still matches within
// FindFrameRateRow's 0.001 tolerance (30000/1001 is 29.97003). Rate 0 in row 0 stands for keeping
// the original rate.
const std::array<FrameRateRow, 17> FrameRateTable = {{
    {"Original", 0.0},
    {"1", 1.0},
    {"2", 2.0},
    {"3", 3.0},
    {"4", 4.0},
    {"5", 5.0},
    {"8", 8.0},
    {"10", 10.0},
    {"12", 12.0},
    {"15", 15.0},
    {"16", 16.0},
    {"20", 20.0},
    {"23.976", 24000.0 / 1001.0},
    {"24", 24.0},
    {"25", 25.0},
    {"29.970", 30000.0 / 1001.0},
    {"30", 30.0},
}};

// Row positions line up with the kAspect* constants 0 to 5; FillAspects adds 20000 to textId to
// get the string id.
const std::array<AspectRow, 6> AspectTable = {{
    {"No correction", 1100},
    {"Correct size by aspect", 1101},
    {"Reaspect image", 1102},
    {"16:9 (DVD, MPEG1, MPEG2)", 1103},
    {"4:3 (DVD, MPEG1, MPEG2)", 1104},
    {"221:100 (DVD, MPEG1, MPEG2)", 1105},
}};

// "IMA ADPCM" appears with three different ids; FindAudioCodec matches on the id, so each id
// reaches its own row. Row 0 (id 0) makes CreateAudioFormat return null.
const std::array<AudioCodecRow, 20> AudioCodecTable = {{
    {"No audio", 0},
    {"PCM", 65536},
    {"Mpeg Layer 3", 86017},
    {"AAC MPEG2/4", 86018},
    {"MS ADPCM", 69638},
    {"IMA ADPCM", 69633},
    {"IMA ADPCM", 69632},
    {"a-Law", 65543},
    {"u-Law", 65542},
    {"AMR NB", 73728},
    {"AMR WB ACELP", 73729},
    {"GSM 6.10", 86049},
    {"GSM 726", 69643},
    {"Ogg Vorbis", 86022},
    {"Mpeg Layer 2", 86016},
    {"AC3 Audio", 86020},
    {"RealAudio", 86039},
    {"RealAudio Sipr", 86061},
    {"RealAudio Lossless", 196610},
    {"IMA ADPCM", 69651},
}};

// kbps is an integer near the shown text, and some values repeat (7, 9, 16 and 24).
// FindAudioBitrate takes the first listed row, so 24000 bit/s gives "24 ", never "23.85 ", and
// 12200 bit/s gives "12.2 ".
const std::array<AudioBitrateRow, 37> AudioBitrateTable = {{
    {"16 ", 16},     {"24 ", 24},     {"32 ", 32},     {"40 ", 40},     {"48 ", 48},     {"64 ", 64},
    {"80 ", 80},     {"96 ", 96},     {"112 ", 112},   {"128 ", 128},   {"160 ", 160},   {"192 ", 192},
    {"224 ", 224},   {"256 ", 256},   {"320 ", 320},   {"384 ", 384},   {"448 ", 448},   {"512 ", 512},
    {"576 ", 576},   {"640 ", 640},   {"4.75 ", 4},    {"5.15 ", 5},    {"5.9 ", 6},     {"6.7 ", 7},
    {"7.4 ", 8},     {"7.95 ", 9},    {"10.2 ", 10},   {"12.2 ", 12},   {"6.6 ", 7},     {"8.85 ", 9},
    {"12.65 ", 13},  {"14.25 ", 14},  {"15.85 ", 16},  {"18.25 ", 18},  {"19.85 ", 20},  {"23.05 ", 23},
    {"23.85 ", 24},
}};

// An unlisted rate falls back to row 0, so it shows as "Original".
const std::array<ValueRow, 12> SampleRateTable = {{
    {"Original", 0},
    {"8000", 8000},
    {"11025", 11025},
    {"16000", 16000},
    {"22050", 22050},
    {"24000", 24000},
    {"32000", 32000},
    {"44100", 44100},
    {"48000", 48000},
    {"64000", 64000},
    {"88200", 88200},
    {"96000", 96000},
}};

// As with sample rates, an unlisted channel count shows as row 0, "Original".
const std::array<ValueRow, 3> ChannelsTable = {{
    {"Original", 0},
    {"Mono", 1},
    {"Stereo", 2},
}};

// QueryEncoderRateMode matches id against the encoder's profile level to get maxBitrate; for
// example level 3, which CreateDefaultVideoFormatFor sets for mobile formats, limits to 384000
// bit/s. Id 0 yields a maximum of 0, the no-limit value.
const std::array<XviDProfileRow, 15> XviDProfileTable = {{
    {"Simple @ L0", 8, 64000, 0x40},
    {"Simple @ L1", 1, 64000, 0x41},
    {"Simple @ L2", 2, 128000, 0x41},
    {"Simple @ L3", 3, 384000, 0x41},
    {"ARTS @ L1", 145, 64000, 0x41},
    {"ARTS @ L2", 146, 128000, 0x41},
    {"ARTS @ L3", 147, 384000, 0x41},
    {"ARTS @ L4", 148, 2000000, 0x41},
    {"Advanced Simple @ L0", 240, 128000, 0x7F},
    {"Advanced Simple @ L1", 241, 128000, 0x7F},
    {"Advanced Simple @ L2", 242, 384000, 0x7F},
    {"Advanced Simple @ L3", 243, 768000, 0x7F},
    {"Advanced Simple @ L4", 244, 3000000, 0x7F},
    {"Advanced Simple @ L5", 245, 8000000, 0x7F},
    {"(unrestricted)", 0, 0, 0xFFFFFF7F},
}};

// Levels 4.2 to 5.1 hold 32000 on purpose: stored profiles were made with it.
const std::array<H264LevelRow, 15> H264LevelTable = {{
    {10, 64},
    {11, 192},
    {12, 384},
    {13, 768},
    {20, 2000},
    {21, 4000},
    {22, 4000},
    {30, 10000},
    {31, 14000},
    {32, 20000},
    {40, 20000},
    {41, 32000},
    {42, 32000},
    {50, 32000},
    {51, 32000},
}};

// A formatId from outside 0..16 gives the AVI row rather than failing.
const FormatRow& FormatAt(int formatId)
{
    return formatId >= 0 && formatId < kFormatCount ? FormatTable[static_cast<size_t>(formatId)] : FormatTable[0];
}

namespace {

// Shared clamp behind the *At accessors; every table it is used with is non-empty, so table[0]
// always exists.
template <class Table>
const typename Table::value_type& RowOf(const Table& table, int row)
{
    return row >= 0 && row < static_cast<int>(table.size()) ? table[static_cast<size_t>(row)] : table[0];
}

} // namespace

// Each accessor returns row 0 for a negative or too-large row, e.g. AudioCodecAt(-1) is "No
// audio".
const VideoCodecRow& VideoCodecAt(int row) { return RowOf(VideoCodecTable, row); }
const AudioCodecRow& AudioCodecAt(int row) { return RowOf(AudioCodecTable, row); }
const FrameRateRow& FrameRateAt(int row) { return RowOf(FrameRateTable, row); }
const AspectRow& AspectAt(int row) { return RowOf(AspectTable, row); }
const AudioBitrateRow& AudioBitrateAt(int row) { return RowOf(AudioBitrateTable, row); }
const ValueRow& SampleRateAt(int row) { return RowOf(SampleRateTable, row); }
const ValueRow& ChannelsAt(int row) { return RowOf(ChannelsTable, row); }

// Device ids are positions in DeviceTable, 0 to 14.
bool IsValidDevice(int device) { return device >= 0 && device < kDeviceCount; }

// Walks rows until the terminating row with a null list and returns the first whose mask has the
// device's bit, e.g. device 2 tests 0x4; devices of 32 or more are rejected because the shift
// would exceed the 32-bit mask. A table without the null terminator would be read past its end.
const CDeviceCodecList* FindCodecListForDevice(int device, const CDeviceCodecList* table)
{
    if (!table || device < 0 || device >= 32)
        return nullptr;
    for (const CDeviceCodecList* row = table; row->codecs; ++row) {
        if (row->deviceMask & (1u << device))
            return row;
    }
    return nullptr;
}

// Same search as FindCodecListForDevice for lists of plain values; the terminator is the row whose
// values are null.
const CDeviceValueList* FindValueListForDevice(int device, const CDeviceValueList* table)
{
    if (!table || device < 0 || device >= 32)
        return nullptr;
    for (const CDeviceValueList* row = table; row->values; ++row) {
        if (row->deviceMask & (1u << device))
            return row;
    }
    return nullptr;
}

// A format id outside 0..31 gives a zero bit, so no row matches and the result is 0. For example
// AVI with codec 0 and FourCC DIVX skips row 0 and stops at row 17; codec 63 in AVI gives row 16
// (XviD) because row 6 lacks the AVI bit, while in MP4 it gives row 6.
int FindVideoCodecInFormat(int formatId, int codecId, std::uint32_t subType)
{
    const std::uint32_t formatBit = formatId >= 0 && formatId < 32 ? 1u << formatId : 0;
    for (size_t row = 0; row < VideoCodecTable.size(); ++row) {
        const VideoCodecRow& entry = VideoCodecTable[row];
        // Keeps a FourCC-tagged codec 0 from resolving to "No Video".
        if (row == 0 && subType != 0)
            continue;
        if (!(entry.formats & formatBit) || entry.codecId != codecId)
            continue;
        // Codecs 0 and 14 are told apart by their FourCC.
        if ((codecId == 0 || codecId == 14) && entry.subType != subType)
            continue;
        return static_cast<int>(row);
    }
    return 0;
}

// Any rate not within 0.001 of a listed one, such as 7.5, gives row 0, "Original".
int FindFrameRateRow(double rate)
{
    for (size_t row = 0; row < FrameRateTable.size(); ++row) {
        if (std::fabs(FrameRateTable[row].rate - rate) < 0.001)
            return static_cast<int>(row);
    }
    return 0;
}

// An unknown id gives row 0, which reads as "No audio".
int FindAudioCodec(int codecId)
{
    for (size_t row = 0; row < AudioCodecTable.size(); ++row) {
        if (AudioCodecTable[row].codecId == codecId)
            return static_cast<int>(row);
    }
    return 0;
}

// Integer division truncates, so 64999 bit/s looks up 64 kbps.
int FindAudioBitrate(int bitsPerSecond)
{
    const int kbps = bitsPerSecond / 1000;
    for (size_t row = 0; row < AudioBitrateTable.size(); ++row) {
        if (AudioBitrateTable[row].kbps == kbps)
            return static_cast<int>(row);
    }
    return 0;
}

int FindSampleRate(int hertz)
{
    for (size_t row = 0; row < SampleRateTable.size(); ++row) {
        if (SampleRateTable[row].value == hertz)
            return static_cast<int>(row);
    }
    return 0;
}

int FindChannels(int count)
{
    for (size_t row = 0; row < ChannelsTable.size(); ++row) {
        if (ChannelsTable[row].value == count)
            return static_cast<int>(row);
    }
    return 0;
}

namespace {

// A new video format of one codec: its component and first values.
struct VideoFormatRecipe {
    // -1 matches no real codec id; only the fallback recipe keeps it.
    int codecId = -1;
    VideoFormatClass kind = VideoFormatClass::Vfw;
    // Whether the component is told the codec id.
    bool setCodecId = false;
    // These defaults fill any member a recipe row leaves out, so {5, Video, true} gets 600000
    // bit/s, 320 x 240, 24 fps and aspect 320:240.
    int bitrate = 600000;
    int width = 320;
    int height = 240;
    double frameRate = 24.0;
    // The default aspect equals the frame size, which GetAspectMode reports as kAspectReaspect,
    // not 4:3.
    int aspectX = 320;
    int aspectY = 240;
};

// Codecs 28 and 63 leave setCodecId false, so CreateVideoFormat never calls SetCodecId for them.
// Codec 14 differs from the fallback only in having its id set. The RealVideo rows change only the
// frame rate, to 30.
const VideoFormatRecipe kVideoFormatRecipes[] = {
    {1, VideoFormatClass::Video, true, 1150000, 352, 288, 25.0, 4, 3},
    {2, VideoFormatClass::Video, true, 2376000, 480, 576, 25.0, 4, 3},
    {5, VideoFormatClass::Video, true},
    {10, VideoFormatClass::Video, true},
    {12, VideoFormatClass::Video, true},
    {20, VideoFormatClass::Video, true},
    {22, VideoFormatClass::Video, true},
    {6, VideoFormatClass::RealVideo, true, 600000, 320, 240, 30.0},
    {7, VideoFormatClass::RealVideo, true, 600000, 320, 240, 30.0},
    {71, VideoFormatClass::RealVideo, true, 600000, 320, 240, 30.0},
    {72, VideoFormatClass::RealVideo, true, 600000, 320, 240, 30.0},
    {196608, VideoFormatClass::RealVideo, true, 600000, 320, 240, 30.0},
    {8, VideoFormatClass::Video, true, 2500000},
    {14, VideoFormatClass::Vfw, true},
    {23, VideoFormatClass::Video, true, 800000},
    {28, VideoFormatClass::H264},
    {63, VideoFormatClass::XviD},
    {111, VideoFormatClass::Video, true, 0, 128, 128, 16.0, 128, 128},
};

// Any other codec starts as a Video for Windows format with the common values.
const VideoFormatRecipe& VideoFormatRecipeOf(int codecId)
{
    // Static so that the returned reference outlives the call.
    static const VideoFormatRecipe other;
    for (const auto& recipe : kVideoFormatRecipes) {
        if (recipe.codecId == codecId)
            return recipe;
    }
    return other;
}

// The options a codec's own settings start from; false when the component lacks them.
bool PrepareCodecOptions(int codecId, IVideoFormat& format)
{
    // XviD needs the component to expose IXviDEncoderSettings; without it the whole creation fails
    // and CreateVideoFormat returns null. Codecs other than 63 and 111 get no extra options and
    // succeed.
    if (codecId == 63) {
        auto* xvid = dynamic_cast<IXviDEncoderSettings*>(&format);
        if (!xvid)
            return false;
        xvid->SetUseBitrate(true);
    } else if (codecId == 111) {
        auto* amv = dynamic_cast<IAmvVideoSettings*>(&format);
        if (!amv)
            return false;
        amv->SetOptionA(3);
        amv->SetOptionB(3);
    }
    return true;
}

} // namespace

// The steps run in a fixed order: recipe, component, codec options, codec id, then FourCC reset to
// 0 and the picture values. Because the FourCC is always cleared, callers needing one must set it
// afterwards. Codec 2, for example, yields a Video component with id 2, 2376000 bit/s, 480 x 576,
// 25 fps and aspect 4:3.
std::shared_ptr<IVideoFormat> CreateVideoFormat(int codecId)
{
    const VideoFormatRecipe& recipe = VideoFormatRecipeOf(codecId);
    std::shared_ptr<IVideoFormat> format = CreateVideoFormatComponent(recipe.kind);
    if (!format || !PrepareCodecOptions(codecId, *format))
        return nullptr;
    if (recipe.setCodecId)
        format->SetCodecId(codecId);
    format->SetFourCC(0);
    format->SetBitrate(recipe.bitrate);
    format->SetWidth(recipe.width);
    format->SetHeight(recipe.height);
    format->SetFrameRate(recipe.frameRate);
    format->SetAspectX(recipe.aspectX);
    format->SetAspectY(recipe.aspectY);
    return format;
}

// Takes a table row, not a codec id; an out-of-range row clamps to row 0 and so returns null. Each
// case picks the component class and starting values, and the id is set last on any component
// made.
std::shared_ptr<IAudioFormat> CreateAudioFormat(int row)
{
    const int codecId = AudioCodecAt(row).codecId;
    std::shared_ptr<IAudioFormat> format;
    switch (codecId) {
    case 0:
        return nullptr;
    case 69651:
        format = CreateAudioFormatComponent(AudioFormatClass::Audio);
        if (format) {
            format->SetSampleRate(22050);
            format->SetChannels(1);
            format->SetBitrate(64000);
        }
        break;
    // 12200 bit/s maps back to the "12.2 " row through FindAudioBitrate (12 kbps).
    case 73728:
        format = CreateAudioFormatComponent(AudioFormatClass::Audio);
        if (format) {
            format->SetSampleRate(8000);
            format->SetChannels(1);
            format->SetBitrate(12200);
        }
        break;
    case 86016:
        format = CreateAudioFormatComponent(AudioFormatClass::Audio);
        if (format)
            format->SetBitrate(224000);
        break;
    case 86017:
        format = CreateAudioFormatComponent(AudioFormatClass::Mp3);
        if (format)
            format->SetBitrate(128000);
        break;
    case 86018:
        format = CreateAudioFormatComponent(AudioFormatClass::Aac);
        if (format)
            format->SetBitrate(128000);
        break;
    case 86020:
        format = CreateAudioFormatComponent(AudioFormatClass::Audio);
        if (format)
            format->SetBitrate(128000);
        break;
    case 86039:
        format = CreateAudioFormatComponent(AudioFormatClass::RealAudio);
        if (format) {
            format->SetBitrate(8000);
            format->SetSampleRate(8000);
            format->SetChannels(1);
        }
        break;
    // These two get a RealAudio component with no starting values set here.
    case 86061:
    case 196610:
        format = CreateAudioFormatComponent(AudioFormatClass::RealAudio);
        break;
    // Ids without a case, such as PCM, use the generic component with its own defaults.
    default:
        format = CreateAudioFormatComponent(AudioFormatClass::Audio);
        break;
    }
    if (format)
        format->SetCodecId(codecId);
    return format;
}

// row is a VideoCodecTable row, clamped by VideoCodecAt. Output-format defaults override the
// recipe's, then the row's FourCC is restored.
std::shared_ptr<IVideoFormat> CreateDefaultVideoFormatFor(int formatId, int row)
{
    // Windows Media formats come from the installed codec list, never from here.
    if (formatId == kFormatWmv)
        return nullptr;
    const VideoCodecRow& codec = VideoCodecAt(row);
    auto format = CreateVideoFormat(codec.codecId);
    if (!format)
        return nullptr;

    // For XviD it sets profile Simple @ L3 without B-VOPs and returns false. For H.264 it sets
    // level 13 (1.3) without CABAC and returns true. It also returns false when the cast fails, so
    // only H.264 gets the 472000 bit/s below; level 13 allows 768 kbps in H264LevelTable.
    const auto setMobileCodecOptions = [&] {
        if (codec.codecId == 63) {
            if (auto xvid = std::dynamic_pointer_cast<IXviDEncoderSettings>(format)) {
                xvid->SetProfileLevel(3); // Simple @ L3
                xvid->SetUseBVops(false);
            }
        } else if (codec.codecId == 28) {
            if (auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(format)) {
                h264->SetLevel(13);
                h264->SetCabac(false);
                return true;
            }
        }
        return false;
    };

    // Formats without a case keep the recipe's values.
    switch (formatId) {
    case kFormatDvd:
        format->SetWidth(720);
        format->SetHeight(480);
        format->SetAspectX(4);
        format->SetAspectY(3);
        format->SetBitrate(6200000);
        format->SetFrameRate(30000.0 / 1001.0);
        break;
    case kFormatQt:
    case kFormatMp4:
    case kFormatPsp:
    case kFormatM4v:
        if (setMobileCodecOptions())
            format->SetBitrate(472000);
        break;
    // 200000 bit/s is under both mobile limits: 384000 for Simple @ L3 and 768000 for level 13.
    case kFormat3gp:
    case kFormat3gpp:
        setMobileCodecOptions();
        format->SetWidth(176);
        format->SetHeight(144);
        format->SetAspectX(176);
        format->SetAspectY(144);
        format->SetBitrate(200000);
        format->SetFrameRate(15.0);
        break;
    case kFormatMtv:
        format->SetWidth(128);
        format->SetHeight(96);
        format->SetAspectX(128);
        format->SetAspectY(96);
        format->SetBitrate(196608);
        format->SetFrameRate(16.0);
        format->SetPixelFormat(44);
        break;
    default:
        break;
    }

    // Puts back the FourCC that CreateVideoFormat cleared, for exactly the rows whose subType is
    // nonzero; the cases mirror those rows' subType values.
    switch (row) {
    case 17: format->SetFourCC(MakeFourCC('D', 'I', 'V', 'X')); break;
    case 23: format->SetFourCC(MakeFourCC('V', 'P', '6', '0')); break;
    case 24: format->SetFourCC(MakeFourCC('V', 'P', '6', '1')); break;
    case 25: format->SetFourCC(MakeFourCC('V', 'P', '6', '2')); break;
    case 26: format->SetFourCC(MakeFourCC('5', '5', '5', ' ')); break;
    case 27: format->SetFourCC(MakeFourCC('5', '6', '5', ' ')); break;
    default: break;
    }
    return format;
}

// Only the first video stream is read. The exact pairs 4:3, 16:9 and 221:100 map to their modes,
// and any other nonzero pair, such as the recipe default 320:240, gives kAspectReaspect.
int GetAspectMode(const IProfile* profile)
{
    const auto format = profile ? profile->GetVideoStream(0) : nullptr;
    if (!format)
        return kAspectNone;
    const int x = format->GetAspectX();
    const int y = format->GetAspectY();
    if (x == 0 || y == 0)
        return kAspectNone;
    if (x == 4 && y == 3)
        return kAspect4x3;
    if (x == 16 && y == 9)
        return kAspect16x9;
    if (x == 221 && y == 100)
        return kAspect221x100;
    return kAspectReaspect;
}

// A null format fails both casts and so returns true. For H.264 a negative bitrate stands for a
// target size, as QueryEncoderRateMode shows, so it counts as not using the bitrate.
bool IsBitrateUsed(const IVideoFormat* format)
{
    if (const auto* xvid = dynamic_cast<const IXviDEncoderSettings*>(format))
        return xvid->GetUseBitrate() && xvid->GetTargetSize() == 0;
    if (const auto* h264 = dynamic_cast<const IH264EncoderSettings*>(format))
        return h264->GetRateMode() != 0 && h264->GetBitrate() >= 0;
    return true;
}

int QueryEncoderRateMode(const IVideoFormat* format, int* maximum, int* target)
{
    // Both outputs get defaults first, so they are defined even for formats that are neither XviD
    // nor H.264, or for a level not in the tables.
    if (maximum)
        *maximum = std::numeric_limits<int>::max();
    if (target)
        *target = 0;
    if (const auto* xvid = dynamic_cast<const IXviDEncoderSettings*>(format)) {
        if (maximum) {
            for (const auto& row : XviDProfileTable) {
                if (row.id == xvid->GetProfileLevel()) {
                    *maximum = row.maxBitrate;
                    break;
                }
            }
        }
        if (target)
            *target = xvid->GetTargetSize();
        if (!xvid->GetUseBitrate())
            return kRateOther;
        return xvid->GetTargetSize() != 0 ? kRateTargetSize : kRateTargetBitrate;
    }
    if (const auto* h264 = dynamic_cast<const IH264EncoderSettings*>(format)) {
        if (maximum) {
            for (const auto& row : H264LevelTable) {
                if (row.level == h264->GetLevel()) {
                    *maximum = 1000 * row.maxKbps;
                    break;
                }
            }
        }
        const int bitrate = h264->GetBitrate();
        if (target)
            *target = bitrate == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -bitrate;
        // Rate mode 0 reports kRateOther even though maximum and target were already written.
        if (h264->GetRateMode() == 0)
            return kRateOther;
        return bitrate < 0 ? kRateTargetSize : kRateTargetBitrate;
    }
    return kRateTargetBitrate;
}
