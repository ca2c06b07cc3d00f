/*
 * Fixes the catalogue's tables row by row, then tests the lookups, factories and queries built on
 * them. Covered are the tables for devices, output formats, video and audio codecs, frame rates,
 * aspects, bitrates, sample rates, channels and encoder limits. Rows are compared in order and by
 * index, because other code picks rows by position (the editor tests use video rows 6, 7, 16 and
 * 28). The lookups turn stored values back into rows, with row 0 as the fallback. The factories
 * build default format components from a row and give null when an override refuses creation. The
 * queries read a profile's aspect mode and an encoder's rate mode.
 */
#include "engine/ComponentFactory.h"
#include "engine/ProfileComponents.h"
#include "framework/ProductApp.h"
#include "profiles/Catalogue.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Builds the bit set used in a video codec row's formats field, with bit n standing for format n.
// For example Mask({4, 8}) is 0x110, and a repeated format changes nothing.
std::uint32_t Mask(std::initializer_list<int> formats)
{
    std::uint32_t mask = 0;
    for (int format : formats)
        mask |= 1u << format;
    return mask;
}

} // namespace

TEST(CatalogueTables, Devices)
{
    struct Row {
        const char* name;
        int titleId;
        const char* prefix;
        std::vector<int> formats;
    };
    const Row expected[] = {
        {"Personal computer", 21080, "PC_", {0, 3, 4, 5, 16, 6, 7, 13}},
        {"DVD players", 21081, "DVD_", {1, 2, 0, 3}},
        {"Sony PSP Handheld", 21082, "PSP_", {9}},
        {"iPod / iPhone / iTunes", 21083, "iPOD_", {10}},
        {"Portable Media Players", 21084, "PMP_", {0, 3, 4, 5, 14, 15}},
        {"Mobile devices", 21085, "MD_", {11, 12, 8, 6}},
        {"Zune Player", 21086, "Zune_", {5, 8}},
        {"Play Station", 21087, "PS_", {9, 1}},
        {"BlackBerry", 21088, "BLB_", {0, 8, 11}},
        {"Archos Player", 21089, "Archos_", {0, 5}},
        {"Xbox 360", 21090, "Xbox_", {5, 0, 8, 1}},
        {"iRiver Player", 21091, "iRiver_", {0, 5}},
        {"Windows Mobile PPC", 21092, "WMPPC_", {5, 0, 3}},
        {"Creative Zen Player", 21093, "Creative_", {0, 5}},
        {"MP3 / MP4 Players", 21094, "MP34_", {8, 15, 14}},
    };
    ASSERT_EQ(std::size(expected), DeviceTable.size());
    for (size_t i = 0; i < DeviceTable.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(DeviceTable[i].name, expected[i].name);
        // Title ids are stored as offsets from 20000, so the comparison adds 20000 back.
        EXPECT_EQ(DeviceTable[i].titleId + 20000, expected[i].titleId);
        EXPECT_STREQ(DeviceTable[i].prefix, expected[i].prefix);
        // DeviceFormatsTable runs parallel to DeviceTable by index, and each device's formats are
        // compared in their listed order.
        const auto& formats = DeviceFormatsTable[i];
        ASSERT_EQ(formats.count, static_cast<int>(expected[i].formats.size()));
        for (int k = 0; k < formats.count; ++k)
            EXPECT_EQ(formats.formats[static_cast<size_t>(k)], expected[i].formats[static_cast<size_t>(k)]);
    }
    ASSERT_EQ(StartupDevices.size(), 1u);
    // Only one startup device is listed: index 2, the PSP row.
    EXPECT_EQ(StartupDevices[0], 2);
}

TEST(CatalogueTables, Formats)
{
    struct Row {
        const char* profileFile;
        int container;
        const char* filter;
        const char* extension;
    };
    const Row expected[] = {
        {"AVIProfile.xml", 100, "AVI Video (*.avi)|*.avi||", ".avi"},
        {"DVDProfile.xml", 112, "DVD Video (*.ifo)|*.ifo||", ""},
        {"VCDProfile.xml", 111, "CD Video (*.dat)|*.dat||", ".dat"},
        {"MPEGProfile.xml", 110, "MPEG Video (*.mpg)|*.mpg||", ".mpg"},
        {"QTProfile.xml", 120, "Quick Time Video (*.mov)|*.mov||", ".mov"},
        {"WMVProfile.xml", 130, "Windows Media Video (*.wmv)|*.wmv||", ".wmv"},
        {"RMProfile.xml", 103, "Real Media Video (*.rm)|*.rm||", ".rm"},
        {"SWFProfile.xml", 140, "SWF Video (*.swf)|*.swf||", ".swf"},
        {"MP4Profile.xml", 125, "Quick Time Video (*.mp4)|*.mp4||", ".mp4"},
        {"MP4Profile.xml", 122, "Quick Time Video (*.mp4)|*.mp4||", ".mp4"},
        {"MP4Profile.xml", 126, "Quick Time Video (*.m4v)|*.m4v||", ".m4v"},
        {"3GPProfile.xml", 123, "Mobile Video (*.3gp)|*.3gp||", ".3gp"},
        {"3GPPProfile.xml", 124, "Mobile Video (*.3gpp)|*.3gpp||", ".3gpp"},
        {"FLVProfile.xml", 141, "FLV Video (*.flv)|*.flv||", ".flv"},
        {"MTVProfile.xml", 104, "MTV Video (*.mtv)|*.mtv||", ".mtv"},
        {"AMVProfile.xml", 105, "AMV Video (*.amv)|*.amv||", ".amv"},
        {"MKVProfile.xml", 106, "MKV Video (*.mkv)|*.mkv||", ".mkv"},
    };
    ASSERT_EQ(std::size(expected), FormatTable.size());
    for (size_t i = 0; i < FormatTable.size(); ++i) {
        SCOPED_TRACE(i);
        // Command ids are consecutive from 25100 and title ids from 1050, both by row.
        EXPECT_EQ(FormatTable[i].commandId, 25100 + static_cast<int>(i));
        EXPECT_EQ(FormatTable[i].titleId + 20000, 21050 + static_cast<int>(i));
        // Rows 8 and 9 share a profile file and filter but differ in container, so the row index,
        // not the file, tells them apart.
        EXPECT_STREQ(FormatTable[i].profileFile, expected[i].profileFile);
        EXPECT_EQ(FormatTable[i].containerId, expected[i].container);
        EXPECT_STREQ(FormatTable[i].filter, expected[i].filter);
        EXPECT_STREQ(FormatTable[i].extension, expected[i].extension);
    }
    // 17 is one past the last row.
    EXPECT_EQ(&FormatAt(17), &FormatTable[0]) << "an id outside the table reads row 0";
    EXPECT_EQ(&FormatAt(-1), &FormatTable[0]);
}

TEST(CatalogueTables, VideoCodecs)
{
    struct Row {
        const char* name;
        int codecId;
        std::uint32_t subType;
        std::uint32_t formats;
    };
    const Row expected[] = {
        {"No Video", 0, 0, 0x0FFFFFFF},
        {"Photo Jpeg", 8, 0, Mask({4})},
        {"Sorenson Video", 23, 0, Mask({4})},
        {"H263 Video Codec", 5, 0, Mask({4, 8, 11, 12})},
        {"MPEG1 Video Codec", 1, 0, Mask({3})},
        {"MPEG2 Video Codec", 2, 0, Mask({3})},
        {"MPEG4 Video Codec", 63, 0, Mask({4, 8, 9, 10, 11, 12})},
        {"H.264/AVC (Advanced Video Coding)", 28, 0, Mask({0, 4, 8, 9, 10, 13, 16})},
        {"MPEG1 VCD", 1, 0, Mask({2})},
        {"MPEG2 SVCD", 2, 0, Mask({2})},
        {"MPEG1 DVD", 1, 0, Mask({1})},
        {"MPEG2 DVD", 2, 0, Mask({1})},
        {"Motion Jpeg", 8, 0, Mask({0, 7, 13})},
        {"Lossless Jpeg", 12, 0, Mask({0})},
        {"H.263 Video Codec", 20, 0, Mask({0, 16})},
        {"H263 Sorenson Spark", 22, 0, Mask({7, 13})},
        {"XviD MPEG4 Codec (DivX compatible)", 63, 0, Mask({0, 16})},
        {"DivX Video Codec", 0, MakeFourCC('D', 'I', 'V', 'X'), Mask({0, 16})},
        {"FFMPEG Real Video", 6, 0, Mask({6})},
        {"RealVideo G2", 7, 0, Mask({6})},
        {"RealVideo 8", 71, 0, Mask({6})},
        {"RealVideo 9", 0x30000, 0, Mask({6})},
        {"RealVideo 10", 72, 0, Mask({6})},
        {"VP60\u00ae Simple Profile", 0, MakeFourCC('V', 'P', '6', '0'), Mask({0, 13, 16})},
        {"VP61\u00ae Advanced Profile", 0, MakeFourCC('V', 'P', '6', '1'), Mask({0, 13, 16})},
        {"VP61\u00ae Heightened Sharpness Profile", 0, MakeFourCC('V', 'P', '6', '2'), Mask({0, 13, 16})},
        {"Uncompressed RGB555", 14, MakeFourCC('5', '5', '5', ' '), Mask({14})},
        {"Uncompressed RGB565", 14, MakeFourCC('5', '6', '5', ' '), Mask({14})},
        {"AMV Jpeg", 111, 0, Mask({15})},
    };
    ASSERT_EQ(std::size(expected), VideoCodecTable.size());
    for (size_t i = 0; i < VideoCodecTable.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(VideoCodecTable[i].name, expected[i].name);
        EXPECT_EQ(VideoCodecTable[i].codecId, expected[i].codecId);
        EXPECT_EQ(VideoCodecTable[i].subType, expected[i].subType);
        EXPECT_EQ(VideoCodecTable[i].formats, expected[i].formats);
    }
    // MakeFourCC places the first character in the lowest byte.
    EXPECT_EQ(MakeFourCC('D', 'I', 'V', 'X') & 0xFF, static_cast<std::uint32_t>('D')) << "first character low";
    EXPECT_EQ(&VideoCodecAt(-1), &VideoCodecTable[0]);
    // 29 equals the table size, so it is out of range.
    EXPECT_EQ(&VideoCodecAt(29), &VideoCodecTable[0]);
}

TEST(CatalogueTables, FrameRatesAndAspects)
{
    const std::pair<const char*, double> rates[] = {
        {"Original", 0.0}, {"1", 1.0},   {"2", 2.0},   {"3", 3.0},   {"4", 4.0},   {"5", 5.0},
        {"8", 8.0},        {"10", 10.0}, {"12", 12.0}, {"15", 15.0}, {"16", 16.0}, {"20", 20.0},
        {"23.976", 24000.0 / 1001.0},    {"24", 24.0}, {"25", 25.0}, {"29.970", 30000.0 / 1001.0},
        {"30", 30.0},
    };
    ASSERT_EQ(std::size(rates), FrameRateTable.size());
    for (size_t i = 0; i < FrameRateTable.size(); ++i) {
        EXPECT_STREQ(FrameRateTable[i].text, rates[i].first);
        EXPECT_DOUBLE_EQ(FrameRateTable[i].rate, rates[i].second);
    }
    const char* aspects[] = {"No correction",
                             "Correct size by aspect",
                             "Reaspect image",
                             "16:9 (DVD, MPEG1, MPEG2)",
                             "4:3 (DVD, MPEG1, MPEG2)",
                             "221:100 (DVD, MPEG1, MPEG2)"};
    ASSERT_EQ(std::size(aspects), AspectTable.size());
    for (size_t i = 0; i < AspectTable.size(); ++i) {
        EXPECT_STREQ(AspectTable[i].text, aspects[i]);
        // Aspect text ids run from 1100 by row, stored as offsets from 20000.
        EXPECT_EQ(AspectTable[i].textId + 20000, 21100 + static_cast<int>(i));
    }
}

TEST(CatalogueTables, AudioCodecs)
{
    const std::pair<const char*, int> expected[] = {
        {"No audio", 0},         {"PCM", 0x10000},         {"Mpeg Layer 3", 0x15001}, {"AAC MPEG2/4", 0x15002},
        {"MS ADPCM", 0x11006},   {"IMA ADPCM", 0x11001},   {"IMA ADPCM", 0x11000},    {"a-Law", 0x10007},
        {"u-Law", 0x10006},      {"AMR NB", 0x12000},      {"AMR WB ACELP", 0x12001}, {"GSM 6.10", 0x15021},
        {"GSM 726", 0x1100B},    {"Ogg Vorbis", 0x15006},  {"Mpeg Layer 2", 0x15000}, {"AC3 Audio", 0x15004},
        {"RealAudio", 0x15017},  {"RealAudio Sipr", 0x1502D}, {"RealAudio Lossless", 0x30002},
        {"IMA ADPCM", 0x11013},
    };
    ASSERT_EQ(std::size(expected), AudioCodecTable.size());
    for (size_t i = 0; i < AudioCodecTable.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(AudioCodecTable[i].name, expected[i].first);
        EXPECT_EQ(AudioCodecTable[i].codecId, expected[i].second);
    }
}

TEST(CatalogueTables, AudioBitrates)
{
    const std::pair<const char*, int> expected[] = {
        {"16 ", 16},    {"24 ", 24},    {"32 ", 32},    {"40 ", 40},    {"48 ", 48},    {"64 ", 64},
        {"80 ", 80},    {"96 ", 96},    {"112 ", 112},  {"128 ", 128},  {"160 ", 160},  {"192 ", 192},
        {"224 ", 224},  {"256 ", 256},  {"320 ", 320},  {"384 ", 384},  {"448 ", 448},  {"512 ", 512},
        {"576 ", 576},  {"640 ", 640},  {"4.75 ", 4},   {"5.15 ", 5},   {"5.9 ", 6},    {"6.7 ", 7},
        {"7.4 ", 8},    {"7.95 ", 9},   {"10.2 ", 10},  {"12.2 ", 12},  {"6.6 ", 7},    {"8.85 ", 9},
        {"12.65 ", 13}, {"14.25 ", 14}, {"15.85 ", 16}, {"18.25 ", 18}, {"19.85 ", 20}, {"23.05 ", 23},
        {"23.85 ", 24},
    };
    ASSERT_EQ(std::size(expected), AudioBitrateTable.size());
    for (size_t i = 0; i < AudioBitrateTable.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(AudioBitrateTable[i].text, expected[i].first);
        EXPECT_EQ(AudioBitrateTable[i].kbps, expected[i].second);
    }
}

TEST(CatalogueTables, SampleRatesAndChannels)
{
    const std::pair<const char*, int> rates[] = {
        {"Original", 0}, {"8000", 8000},   {"11025", 11025}, {"16000", 16000}, {"22050", 22050}, {"24000", 24000},
        {"32000", 32000}, {"44100", 44100}, {"48000", 48000}, {"64000", 64000}, {"88200", 88200}, {"96000", 96000},
    };
    ASSERT_EQ(std::size(rates), SampleRateTable.size());
    for (size_t i = 0; i < SampleRateTable.size(); ++i) {
        EXPECT_STREQ(SampleRateTable[i].text, rates[i].first);
        EXPECT_EQ(SampleRateTable[i].value, rates[i].second);
    }
    const std::pair<const char*, int> channels[] = {{"Original", 0}, {"Mono", 1}, {"Stereo", 2}};
    ASSERT_EQ(std::size(channels), ChannelsTable.size());
    for (size_t i = 0; i < ChannelsTable.size(); ++i) {
        EXPECT_STREQ(ChannelsTable[i].text, channels[i].first);
        EXPECT_EQ(ChannelsTable[i].value, channels[i].second);
    }
}

TEST(CatalogueTables, EncoderLimits)
{
    const XviDProfileRow xvid[] = {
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
    };
    ASSERT_EQ(std::size(xvid), XviDProfileTable.size());
    for (size_t i = 0; i < XviDProfileTable.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(XviDProfileTable[i].name, xvid[i].name);
        EXPECT_EQ(XviDProfileTable[i].id, xvid[i].id);
        EXPECT_EQ(XviDProfileTable[i].maxBitrate, xvid[i].maxBitrate);
        EXPECT_EQ(XviDProfileTable[i].flags, xvid[i].flags);
    }
    // Each pair is a level and its maximum in kbit/s. The rate query multiplies by 1000, so level
    // 13 gives 768000.
    const std::pair<int, int> levels[] = {{10, 64},     {11, 192},    {12, 384},    {13, 768},    {20, 2000},
                                          {21, 4000},   {22, 4000},   {30, 10000},  {31, 14000},  {32, 20000},
                                          {40, 20000},  {41, 32000},  {42, 32000},  {50, 32000},  {51, 32000}};
    ASSERT_EQ(std::size(levels), H264LevelTable.size());
    for (size_t i = 0; i < H264LevelTable.size(); ++i) {
        EXPECT_EQ(H264LevelTable[i].level, levels[i].first);
        EXPECT_EQ(H264LevelTable[i].maxKbps, levels[i].second);
    }
}

TEST(CatalogueLookups, FindVideoCodecByFormat)
{
    struct Case {
        int format;
        int codecId;
        std::uint32_t subType;
        int row;
    };
    // The lookup must match id, subType and format bit. Id 63 gives row 16 for AVI but row 6 for
    // MP4 and PSP. MPEG1 for PSP and a VP62 FourCC for MP4 find no row and give 0, as do a wrong
    // subType and format -1.
    const Case cases[] = {
        {kFormatAvi, 63, 0, 16},
        {kFormatMp4, 63, 0, 6},
        {kFormatPsp, 63, 0, 6},
        {kFormatVcd, 1, 0, 8},
        {kFormatDvd, 1, 0, 10},
        {kFormatMpeg, 1, 0, 4},
        {kFormatPsp, 1, 0, 0},
        {kFormatAvi, 0, MakeFourCC('D', 'I', 'V', 'X'), 17},
        {kFormatFlv, 0, MakeFourCC('V', 'P', '6', '2'), 25},
        {kFormatMp4, 0, MakeFourCC('V', 'P', '6', '2'), 0},
        {kFormatMtv, 14, MakeFourCC('5', '6', '5', ' '), 27},
        {kFormatMtv, 14, 0, 0},
        {kFormatPsp, 28, 0, 7},
        {kFormatAvi, 0, 0, 0},
        {-1, 63, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << "/" << c.codecId);
        EXPECT_EQ(FindVideoCodecInFormat(c.format, c.codecId, c.subType), c.row);
    }
}

TEST(CatalogueLookups, ValuesToRows)
{
    // The lookups fall back to row 0 on a miss. 29.97 finds 29.970 even though that row holds
    // 30000/1001, but 29.9 is too far away.
    EXPECT_EQ(FindFrameRateRow(29.97), 15);
    EXPECT_EQ(FindFrameRateRow(29.9), 0);
    EXPECT_EQ(FindFrameRateRow(23.976), 12);
    EXPECT_EQ(FindFrameRateRow(25.0), 14);
    EXPECT_EQ(FindAudioBitrate(12200), 27);
    // 7400 must find row 23 although that row's integer column is 8, so matching by that column
    // times 1000 would not pass.
    EXPECT_EQ(FindAudioBitrate(7400), 23);
    EXPECT_EQ(FindAudioBitrate(5900), 21);
    EXPECT_EQ(FindAudioBitrate(128000), 9);
    EXPECT_EQ(FindAudioBitrate(1000000), 0);
    EXPECT_EQ(FindSampleRate(48000), 8);
    EXPECT_EQ(FindSampleRate(1), 0);
    EXPECT_EQ(FindChannels(2), 2);
    EXPECT_EQ(FindChannels(5), 0);
    EXPECT_EQ(FindAudioCodec(0x15002), 3);
    // 0x11013 resolves to row 19, the last of the three IMA ADPCM rows.
    EXPECT_EQ(FindAudioCodec(0x11013), 19);
    EXPECT_EQ(FindAudioCodec(12345), 0);
}

TEST(CatalogueLookups, DeviceListsTakeTheFirstRowOfTheDevice)
{
    const int pspCodecs[] = {6, 7};
    const int allCodecs[] = {6};
    // Each entry is a device bit mask with its list, and an all-zero entry ends the table. The
    // first entry whose mask holds the device's bit wins: device 2 hits entry 0 before the
    // catch-all.
    const CDeviceCodecList codecTable[] = {
        {1u << 2, pspCodecs, 2, 0},
        {0xFFFFFFFFu, allCodecs, 1, 0},
        {0, nullptr, 0, 0},
    };
    EXPECT_EQ(FindCodecListForDevice(2, codecTable), &codecTable[0]);
    EXPECT_EQ(FindCodecListForDevice(0, codecTable), &codecTable[1]);
    // A negative device and a null table both give null. Even the all-ones mask does not match -1.
    EXPECT_EQ(FindCodecListForDevice(-1, codecTable), nullptr);
    EXPECT_EQ(FindCodecListForDevice(2, nullptr), nullptr);

    const int sizes[] = {480, 272};
    const CDeviceValueList valueTable[] = {{1u << 3, sizes, 2}, {0, nullptr, 0}};
    EXPECT_EQ(FindValueListForDevice(3, valueTable), &valueTable[0]);
    EXPECT_EQ(FindValueListForDevice(2, valueTable), nullptr);
    EXPECT_EQ(FindValueListForDevice(-1, valueTable), nullptr);
    // Device 40 lies beyond the mask's 32 bits and finds nothing.
    EXPECT_EQ(FindValueListForDevice(40, valueTable), nullptr);
}

TEST(CatalogueFactories, VideoFormatsByCodecId)
{
    struct Case {
        int codecId;
        const char* kind; // interface the result must answer
        int codecIdAfter;
        int bitrate;
        int width;
        int height;
        double rate;
        int aspectX;
        int aspectY;
    };
    const Case cases[] = {
        {1, "amv", 1, 1150000, 352, 288, 25.0, 4, 3},
        {2, "amv", 2, 2376000, 480, 576, 25.0, 4, 3},
        {5, "amv", 5, 600000, 320, 240, 24.0, 320, 240},
        {22, "amv", 22, 600000, 320, 240, 24.0, 320, 240},
        {7, "real", 7, 600000, 320, 240, 30.0, 320, 240},
        {196608, "real", 196608, 600000, 320, 240, 30.0, 320, 240},
        {8, "amv", 8, 2500000, 320, 240, 24.0, 320, 240},
        {14, "vfw", 14, 600000, 320, 240, 24.0, 320, 240},
        {23, "amv", 23, 800000, 320, 240, 24.0, 320, 240},
        {28, "h264", 28, 600000, 320, 240, 24.0, 320, 240},
        {63, "xvid", 63, 600000, 320, 240, 24.0, 320, 240},
        {111, "amv", 111, 0, 128, 128, 16.0, 128, 128},
        {0, "vfw", 0, 600000, 320, 240, 24.0, 320, 240},
        {999, "vfw", 0, 600000, 320, 240, 24.0, 320, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codecId);
        const auto format = CreateVideoFormat(c.codecId);
        ASSERT_TRUE(format);
        const std::string kind = c.kind;
        EXPECT_EQ(As<IAmvVideoSettings>(format) != nullptr, kind == "amv");
        EXPECT_EQ(As<IRealVideoSettings>(format) != nullptr, kind == "real");
        EXPECT_EQ(As<IH264EncoderSettings>(format) != nullptr, kind == "h264");
        EXPECT_EQ(As<IXviDEncoderSettings>(format) != nullptr, kind == "xvid");
        EXPECT_EQ(format->GetCodecId(), c.codecIdAfter);
        // This factory leaves the FourCC at 0 in every case. Only the row-based factory below sets
        // it.
        EXPECT_EQ(format->GetFourCC(), 0u);
        EXPECT_EQ(format->GetBitrate(), c.bitrate);
        EXPECT_EQ(format->GetWidth(), c.width);
        EXPECT_EQ(format->GetHeight(), c.height);
        EXPECT_DOUBLE_EQ(format->GetFrameRate(), c.rate);
        EXPECT_EQ(format->GetAspectX(), c.aspectX);
        EXPECT_EQ(format->GetAspectY(), c.aspectY);
    }
    EXPECT_TRUE(As<IXviDEncoderSettings>(CreateVideoFormat(63))->GetUseBitrate());
    const auto amv = As<IAmvVideoSettings>(CreateVideoFormat(111));
    EXPECT_EQ(amv->GetOptionA(), 3);
    EXPECT_EQ(amv->GetOptionB(), 3);
}

TEST(CatalogueFactories, AudioFormatsByRow)
{
    struct Case {
        int row;
        int codecId;
        int rate;
        int channels;
        int bitrate;
        bool real;
    };
    const Case cases[] = {
        {19, 69651, 22050, 1, 64000, false},
        {9, 73728, 8000, 1, 12200, false},
        {14, 86016, 44100, 2, 224000, false},
        {2, 86017, 44100, 2, 128000, false},
        {3, 86018, 44100, 2, 128000, false},
        {15, 86020, 44100, 2, 128000, false},
        {16, 86039, 8000, 1, 8000, true},
        {17, 86061, 44100, 2, 128000, true},
        {18, 196610, 44100, 2, 128000, true},
        {1, 65536, 44100, 2, 128000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const auto format = CreateAudioFormat(c.row);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->GetCodecId(), c.codecId);
        EXPECT_EQ(format->GetSampleRate(), c.rate);
        EXPECT_EQ(format->GetChannels(), c.channels);
        EXPECT_EQ(format->GetBitrate(), c.bitrate);
        EXPECT_EQ(As<IRealAudioSettings>(format) != nullptr, c.real);
    }
    // Row 0 ("No audio"), -1 and 20 (one past the end) all give null.
    EXPECT_FALSE(CreateAudioFormat(0));
    EXPECT_FALSE(CreateAudioFormat(-1)) << "a row outside the table reads as No audio";
    EXPECT_FALSE(CreateAudioFormat(20));
}

TEST(CatalogueFactories, DefaultVideoFormatsByOutputFormat)
{
    // The same row gives defaults that depend on the output format. PSP MPEG4 gets profile level 3
    // with B-frames off.
    const auto psp = As<IXviDEncoderSettings>(CreateDefaultVideoFormatFor(kFormatPsp, 6));
    ASSERT_TRUE(psp);
    EXPECT_EQ(psp->GetWidth(), 320);
    EXPECT_EQ(psp->GetHeight(), 240);
    EXPECT_EQ(psp->GetBitrate(), 600000);
    EXPECT_DOUBLE_EQ(psp->GetFrameRate(), 24.0);
    EXPECT_EQ(psp->GetAspectX(), 320);
    EXPECT_EQ(psp->GetAspectY(), 240);
    EXPECT_EQ(psp->GetProfileLevel(), 3);
    EXPECT_FALSE(psp->GetUseBVops());

    const auto pspH264 = As<IH264EncoderSettings>(CreateDefaultVideoFormatFor(kFormatPsp, 7));
    ASSERT_TRUE(pspH264);
    // For PSP, H.264 starts at 472000 with level 13 and CABAC off.
    EXPECT_EQ(pspH264->GetBitrate(), 472000);
    EXPECT_EQ(pspH264->GetLevel(), 13);
    EXPECT_FALSE(pspH264->GetCabac());

    // 3GP H.264 starts at 176 x 144, 200000 and 15 fps.
    const auto mobile = As<IH264EncoderSettings>(CreateDefaultVideoFormatFor(kFormat3gp, 7));
    ASSERT_TRUE(mobile);
    EXPECT_EQ(mobile->GetWidth(), 176);
    EXPECT_EQ(mobile->GetHeight(), 144);
    EXPECT_EQ(mobile->GetAspectX(), 176);
    EXPECT_EQ(mobile->GetBitrate(), 200000);
    EXPECT_DOUBLE_EQ(mobile->GetFrameRate(), 15.0);
    EXPECT_EQ(mobile->GetLevel(), 13);
    EXPECT_FALSE(mobile->GetCabac());

    // DVD MPEG2 starts at 720 x 480 with aspect 4, 6200000, and the 30000/1001 rate.
    const auto dvd = CreateDefaultVideoFormatFor(kFormatDvd, 11);
    EXPECT_EQ(dvd->GetWidth(), 720);
    EXPECT_EQ(dvd->GetHeight(), 480);
    EXPECT_EQ(dvd->GetAspectX(), 4);
    EXPECT_EQ(dvd->GetBitrate(), 6200000);
    EXPECT_DOUBLE_EQ(dvd->GetFrameRate(), 30000.0 / 1001.0);

    const auto mtv = CreateDefaultVideoFormatFor(kFormatMtv, 27);
    EXPECT_EQ(mtv->GetWidth(), 128);
    EXPECT_EQ(mtv->GetHeight(), 96);
    // 128 * 96 * 16 = 196608, and the row's FourCC is carried into the format.
    EXPECT_EQ(mtv->GetBitrate(), 196608);
    EXPECT_EQ(mtv->GetPixelFormat(), 44u);
    EXPECT_EQ(mtv->GetFourCC(), MakeFourCC('5', '6', '5', ' '));

    EXPECT_EQ(CreateDefaultVideoFormatFor(kFormatAvi, 17)->GetFourCC(), MakeFourCC('D', 'I', 'V', 'X'));
    EXPECT_EQ(CreateDefaultVideoFormatFor(kFormatFlv, 25)->GetFourCC(), MakeFourCC('V', 'P', '6', '2'));
    // WMV's row 0 builds no video format.
    EXPECT_FALSE(CreateDefaultVideoFormatFor(kFormatWmv, 0));
}

TEST(CatalogueFactories, RefusedComponentsGiveNull)
{
    // The override marks video and audio classes as handled while returning null, so every factory
    // yields null for them.
    SetComponentOverride([](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        handled = cls == ComponentClass::VideoFormat || cls == ComponentClass::AudioFormat;
        return nullptr;
    });
    EXPECT_FALSE(CreateVideoFormat(63));
    EXPECT_FALSE(CreateVideoFormat(111));
    EXPECT_FALSE(CreateAudioFormat(3));
    EXPECT_FALSE(CreateDefaultVideoFormatFor(kFormatPsp, 6));
    // Cleared here so later tests create components normally.
    SetComponentOverride({});
}

TEST(CatalogueQueries, AspectModeOfTheFirstVideoStream)
{
    // Exact pairs pick an aspect row: 4:3 gives mode 4, 16:9 gives 3, and 221:100 gives 5. A zero
    // on either side gives 0. Any other pair gives 2, "Reaspect image", even 8:6, so the sides are
    // matched as given, not as a ratio.
    const std::tuple<int, int, int> cases[] = {
        {0, 0, 0}, {0, 9, 0}, {4, 0, 0}, {4, 3, 4}, {16, 9, 3}, {221, 100, 5}, {8, 6, 2}, {320, 240, 2},
    };
    for (const auto& [x, y, mode] : cases) {
        auto profile = CreateProfileComponent();
        auto format = CreateVideoFormat(63);
        format->SetAspectX(x);
        format->SetAspectY(y);
        profile->AddStream(format);
        EXPECT_EQ(GetAspectMode(profile.get()), mode) << x << ":" << y;
    }
    // A profile with no video stream reads as mode 0.
    EXPECT_EQ(GetAspectMode(CreateProfileComponent().get()), 0);
}

TEST(CatalogueQueries, BitrateUseAndRateModes)
{
    auto xvid = As<IXviDEncoderSettings>(CreateVideoFormat(63));
    xvid->SetProfileLevel(3);
    int maximum = 0;
    int target = -1;
    EXPECT_TRUE(IsBitrateUsed(xvid.get()));
    EXPECT_EQ(QueryEncoderRateMode(xvid.get(), &maximum, &target), kRateTargetBitrate);
    // Profile level 3 finds "Simple @ L3", so the maximum is 384000. The target is written as 0.
    EXPECT_EQ(maximum, 384000);
    EXPECT_EQ(target, 0);
    xvid->SetTargetSize(650 * 1024);
    EXPECT_FALSE(IsBitrateUsed(xvid.get()));
    // Setting a target size switches the query to size mode and turns bitrate use off.
    EXPECT_EQ(QueryEncoderRateMode(xvid.get(), &maximum, &target), kRateTargetSize);
    EXPECT_EQ(target, 650 * 1024);
    xvid->SetUseBitrate(false);
    xvid->SetProfileLevel(147); // a row with an id the dialog never offers
    EXPECT_FALSE(IsBitrateUsed(xvid.get()));
    EXPECT_EQ(QueryEncoderRateMode(xvid.get(), &maximum, nullptr), kRateOther);
    // Id 147 is the "ARTS @ L3" row, so its 384000 is reported even in the other mode.
    EXPECT_EQ(maximum, 384000);
    xvid->SetProfileLevel(77);
    EXPECT_EQ(QueryEncoderRateMode(xvid.get(), &maximum, nullptr), kRateOther);
    // Id 77 matches no row, and the test expects INT_MAX.
    EXPECT_EQ(maximum, std::numeric_limits<int>::max()) << "no row: the maximum stays";

    auto h264 = As<IH264EncoderSettings>(CreateVideoFormat(28));
    h264->SetLevel(13);
    EXPECT_TRUE(IsBitrateUsed(h264.get()));
    EXPECT_EQ(QueryEncoderRateMode(h264.get(), &maximum, &target), kRateTargetBitrate);
    // Level 13 gives 768 * 1000. The target is the negative of the default 600000 bitrate.
    EXPECT_EQ(maximum, 768000);
    EXPECT_EQ(target, -600000);
    h264->SetBitrate(-700 * 1024);
    EXPECT_FALSE(IsBitrateUsed(h264.get()));
    EXPECT_EQ(QueryEncoderRateMode(h264.get(), nullptr, &target), kRateTargetSize);
    // A negative bitrate means size mode, and the target is reported as the positive size,
    // 700*1024.
    EXPECT_EQ(target, 700 * 1024);
    h264->SetRateMode(0);
    EXPECT_FALSE(IsBitrateUsed(h264.get()));
    EXPECT_EQ(QueryEncoderRateMode(h264.get(), nullptr, nullptr), kRateOther);

    const auto plain = CreateVideoFormat(1);
    EXPECT_TRUE(IsBitrateUsed(plain.get()));
    EXPECT_EQ(QueryEncoderRateMode(plain.get(), &maximum, &target), kRateTargetBitrate);
    // A format without encoder settings uses its bitrate, with no ceiling and a target of 0.
    EXPECT_EQ(maximum, std::numeric_limits<int>::max());
    EXPECT_EQ(target, 0);
}

TEST(CatalogueTexts, TitleAndAspectIdsReachTheStringTable)
{
    // Title ids plus 20000 must resolve in the application's string table. Aspect rows must
    // resolve to their own text.
    EXPECT_EQ(CProductApp::GetString(static_cast<unsigned>(FormatTable[kFormatPsp].titleId + 20000)),
              QStringLiteral("PSP profile editor"));
    EXPECT_EQ(CProductApp::GetString(static_cast<unsigned>(DeviceTable[kDevicePsp].titleId + 20000)),
              QStringLiteral("Profile editor for PSP"));
    for (const auto& row : AspectTable)
        EXPECT_EQ(CProductApp::GetString(static_cast<unsigned>(row.textId + 20000)), QString::fromUtf8(row.text));
}
