#pragma once

// The values each output format offers on each device in the profile
// editors: codecs, frame rates, frame sizes, aspect modes and audio choices.

#include "profiles/Catalogue.h"

// One output format's lists. A null table means the format has no such
// list. Frame-size lists hold width, height pairs; their count is the number
// of pairs.
struct FormatValueLists {
    const CDeviceCodecList* videoCodecs = nullptr;
    const CDeviceValueList* frameRates = nullptr;
    const CDeviceValueList* frameSizes = nullptr;
    const CDeviceValueList* aspects = nullptr;
    const CDeviceValueList* audioCodecs = nullptr;
    const CDeviceValueList* audioBitrates = nullptr;
    const CDeviceValueList* ac3Bitrates = nullptr;
    const CDeviceValueList* amrBitrates = nullptr;
    const CDeviceValueList* sampleRates = nullptr;
    const CDeviceValueList* channels = nullptr;
};

// The lists of a format id; all null for an id outside the table.
const FormatValueLists& GetFormatValueLists(int formatId);
