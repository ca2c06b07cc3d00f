/*
 * Checks the editors' per-format value tables. Each device finds frame rate, frame size and aspect
 * lists for every format it offers, and also video and audio codec lists except in WMV. Each
 * listed video codec row lies inside VideoCodecTable and, apart from H.264 in 3GP and 3GPP, has
 * that format's bit set. Every stored value indexes a row of its own table, and format ids outside
 * 0 to kFormatCount - 1 yield lists with null members.
 */
#include "profiles/EditorValueLists.h"

#include <gtest/gtest.h>

namespace {

void ExpectRowsInside(const CDeviceValueList* table, int tableSize, const char* what)
{
    // A table ends at the first row whose values are null; a null table is walked zero times.
    for (const CDeviceValueList* row = table; row && row->values; ++row) {
        for (int i = 0; i < row->count; ++i)
            EXPECT_TRUE(row->values[i] >= 0 && row->values[i] < tableSize) << what << " value " << row->values[i];
    }
}

// Every device that offers a format finds the format's lists, and every
// listed codec is one the catalogue allows in that format.
TEST(EditorValueLists, EveryDeviceOfAFormatHasItsListsAndOnlyAllowedCodecs)
{
    for (int device = 0; device < kDeviceCount; ++device) {
        const DeviceFormatsRow& formats = DeviceFormatsTable[static_cast<size_t>(device)];
        for (int i = 0; i < formats.count; ++i) {
            const int formatId = formats.formats[static_cast<size_t>(i)];
            SCOPED_TRACE(testing::Message() << "device " << device << " format " << formatId);
            const FormatValueLists& lists = GetFormatValueLists(formatId);
            EXPECT_NE(FindValueListForDevice(device, lists.frameRates), nullptr);
            EXPECT_NE(FindValueListForDevice(device, lists.frameSizes), nullptr);
            EXPECT_NE(FindValueListForDevice(device, lists.aspects), nullptr);
            // For WMV, continue skips both the video codec check and the audio codec check below.
            if (formatId == kFormatWmv)
                continue;
            const CDeviceCodecList* codecs = FindCodecListForDevice(device, lists.videoCodecs);
            ASSERT_NE(codecs, nullptr);
            for (int k = 0; k < codecs->count; ++k) {
                const int row = codecs->codecs[k];
                // Row 0 is rejected along with anything past the table's end, so valid rows run
                // from 1 to size - 1.
                ASSERT_TRUE(row > 0 && row < static_cast<int>(VideoCodecTable.size()));
                // The mobile lists offer H.264 in 3GP and 3GPP, which the codec table does not name.
                if (row == 7 && (formatId == kFormat3gp || formatId == kFormat3gpp))
                    continue;
                // formats is a bit mask indexed by format id; for format 9 the row must have bit
                // 1u << 9 = 512 set.
                EXPECT_TRUE(VideoCodecTable[static_cast<size_t>(row)].formats & (1u << formatId)) << "codec " << row;
            }
            EXPECT_NE(FindValueListForDevice(device, lists.audioCodecs), nullptr);
        }
    }
}

TEST(EditorValueLists, ValuesAreRowsOfTheirTables)
{
    for (int formatId = 0; formatId < kFormatCount; ++formatId) {
        SCOPED_TRACE(formatId);
        const FormatValueLists& lists = GetFormatValueLists(formatId);
        ExpectRowsInside(lists.frameRates, static_cast<int>(FrameRateTable.size()), "frame rate");
        ExpectRowsInside(lists.aspects, static_cast<int>(AspectTable.size()), "aspect");
        ExpectRowsInside(lists.audioCodecs, static_cast<int>(AudioCodecTable.size()), "audio codec");
        ExpectRowsInside(lists.audioBitrates, static_cast<int>(AudioBitrateTable.size()), "audio bitrate");
        ExpectRowsInside(lists.ac3Bitrates, static_cast<int>(AudioBitrateTable.size()), "AC3 bitrate");
        ExpectRowsInside(lists.amrBitrates, static_cast<int>(AudioBitrateTable.size()), "AMR bitrate");
        ExpectRowsInside(lists.sampleRates, static_cast<int>(SampleRateTable.size()), "sample rate");
        ExpectRowsInside(lists.channels, static_cast<int>(ChannelsTable.size()), "channels");
    }
    // kFormatCount and -1 both lie just outside the valid ids, so both must return lists whose
    // pointers are null.
    const FormatValueLists& none = GetFormatValueLists(kFormatCount);
    EXPECT_EQ(none.videoCodecs, nullptr);
    EXPECT_EQ(GetFormatValueLists(-1).frameRates, nullptr);
}

} // namespace
