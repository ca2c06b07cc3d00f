/*
 * Holds, for every output format, the choices its profile editor offers per device: video codecs,
 * frame rates, frame sizes, aspect modes, and audio codecs, bitrates, sample rates and channels.
 * Each choice list is a constant array of entries built by the helpers below. Each entry pairs a
 * bit mask with a run of ints, and each array ends in an all-null entry. kFormatLists gathers one
 * FormatValueLists row of pointers to these arrays per format id. GetFormatValueLists is the only
 * name this file exports, and all data has static storage, so the pointers it hands out stay valid
 * for the program's life.
 */
#include "profiles/EditorValueLists.h"

#include <iterator>

namespace {

// Builds one list entry from a mask and an int array. Taking the array by reference lets the
// template deduce N, so the stored count always equals the array's length and cannot drift when
// values are added or removed. The entry keeps a pointer to the array, so every value array it is
// given must outlive the entry, as the static ones here do.
template <size_t N>
constexpr CDeviceValueList L(std::uint32_t mask, const int (&values)[N])
{
    return {mask, values, static_cast<int>(N)};
}

// Same as L, but for frame sizes stored as width, height pairs: the count is the number of pairs,
// not of ints, and an odd-length array stops the build. For example kSzSmall has 8 ints, so its
// entry counts 4 sizes: 0 by 0, 176 by 144, 240 by 180 and 320 by 240.
template <size_t N>
constexpr CDeviceValueList Sizes(std::uint32_t mask, const int (&values)[N])
{
    static_assert(N % 2 == 0, "frame sizes come in pairs");
    return {mask, values, static_cast<int>(N / 2)};
}

// Codec counterpart of L: it fills the same mask, pointer and count, and leaves the fourth field
// of CDeviceCodecList at zero for every codec entry in this file.
template <size_t N>
constexpr CDeviceCodecList C(std::uint32_t mask, const int (&codecs)[N])
{
    return {mask, codecs, static_cast<int>(N), 0};
}

// Every list array below ends in one of these, with zero mask, null pointer and zero count.
// FormatValueLists keeps only a pointer to a list's first entry, so the array length is lost there
// and this entry marks the end; keep it last in any new list.
constexpr CDeviceValueList kEndValues = {0, nullptr, 0};
constexpr CDeviceCodecList kEndCodecs = {0, nullptr, 0, 0};

// Shared value sets.
constexpr int kFrAll[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};
// The general PC frame-size set: 38 ints, so 19 pairs, running from the 0 by 0 pair up to 720 by
// 576.
constexpr int kSzPc[] = {0,   0,   80,  60,  96,  72,  128, 96,  160, 120, 176, 120, 176,
                         144, 192, 144, 240, 180, 320, 200, 320, 240, 352, 240, 352, 288,
                         512, 288, 512, 384, 640, 360, 640, 480, 720, 480, 720, 576};
// kSzPc with 1920 by 1080 appended, 20 pairs; only the 0x480 entry of the MP4 sizes uses it.
constexpr int kSzPcHd[] = {0,   0,   80,  60,  96,  72,  128, 96,  160, 120, 176, 120, 176, 144, 192,
                           144, 240, 180, 320, 200, 320, 240, 352, 240, 352, 288, 512, 288, 512, 384,
                           640, 360, 640, 480, 720, 480, 720, 576, 1920, 1080};
// Mobile sizes: 13 pairs from 80 by 60 to 352 by 288, with no 0 by 0 pair, unlike kSzPc and
// kSzSmall.
constexpr int kSzMob[] = {80,  60,  96,  72,  128, 96,  160, 120, 176, 120, 176, 144, 192,
                          144, 240, 176, 320, 176, 320, 200, 320, 240, 352, 240, 352, 288};
constexpr int kSzSmall[] = {0, 0, 176, 144, 240, 180, 320, 240};
constexpr int kAsBasic[] = {0, 2};
constexpr int kAbStd[] = {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr int kAbAc3[] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr int kAbAmr[] = {20, 21, 23, 24, 26, 27};
constexpr int kSrAll[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kChAll[] = {0, 1, 2};

// ---- 0 AVI ----
constexpr int kAviCodecsPc[] = {13, 12, 14, 16, 17, 7, 23, 24, 25};
constexpr int kAviCodecsDev[] = {16, 17};
constexpr int kAviCodecsArchos[] = {16, 17, 7};
// Within one format, the masks of a list's entries never overlap, and together they give the same
// mask for each of that format's lists. Here 0x11, 0x3D02 and 0x200 add up to 0x3F13, the mask of
// the AVI rate, aspect and bitrate lists. Every format in this file follows that pattern, so each
// bit falls in exactly one entry of every list.
constexpr CDeviceCodecList kAviCodecs[] = {C(0x11, kAviCodecsPc), C(0x3D02, kAviCodecsDev),
                                           C(0x200, kAviCodecsArchos), kEndCodecs};
constexpr CDeviceValueList kAviRates[] = {L(0x3F13, kFrAll), kEndValues};
// AVI splits its sizes in two: 0x1E13 gets the 19 kSzPc pairs and 0x2100 the 4 kSzSmall pairs.
constexpr CDeviceValueList kAviSizes[] = {Sizes(0x1E13, kSzPc), Sizes(0x2100, kSzSmall), kEndValues};
constexpr CDeviceValueList kAviAspects[] = {L(0x3F13, kAsBasic), kEndValues};
constexpr int kAviAudioPc[] = {0, 1, 7, 8, 11, 4, 2, 15};
constexpr int kAviAudioDvd[] = {0, 1, 2, 15};
constexpr int kAviAudioSmall[] = {0, 2};
// Three disjoint audio entries: 8 codec rows for 0x11, 4 for 0x1102 and 2 for 0x2E00.
constexpr CDeviceValueList kAviAudio[] = {L(0x11, kAviAudioPc), L(0x1102, kAviAudioDvd), L(0x2E00, kAviAudioSmall),
                                          kEndValues};
constexpr CDeviceValueList kAviBitrates[] = {L(0x3F13, kAbStd), kEndValues};
constexpr CDeviceValueList kAviAc3[] = {L(0x3F13, kAbAc3), kEndValues};
constexpr CDeviceValueList kAviSampleRates[] = {L(0x3F13, kSrAll), kEndValues};
constexpr CDeviceValueList kAviChannels[] = {L(0x3F13, kChAll), kEndValues};

// ---- 1 DVD ----
constexpr int kDvdCodecRows[] = {10, 11};
// DVD uses the single mask 0x482 in every list, so each DVD list has exactly one entry before its
// terminator.
constexpr CDeviceCodecList kDvdCodecs[] = {C(0x482, kDvdCodecRows), kEndCodecs};
constexpr int kDvdRateRows[] = {14, 15};
constexpr CDeviceValueList kDvdRates[] = {L(0x482, kDvdRateRows), kEndValues};
// 8 size pairs from 352 by 240 to 720 by 576: width 352 in four heights, 704 and 720 in two each.
constexpr int kDvdSizeRows[] = {352, 240, 352, 288, 352, 480, 352, 576, 704, 480, 704, 576, 720, 480, 720, 576};
constexpr CDeviceValueList kDvdSizes[] = {Sizes(0x482, kDvdSizeRows), kEndValues};
constexpr int kWideAspects[] = {3, 4};
constexpr CDeviceValueList kDvdAspects[] = {L(0x482, kWideAspects), kEndValues};
constexpr int kDvdAudioRows[] = {0, 14, 15};
constexpr CDeviceValueList kDvdAudio[] = {L(0x482, kDvdAudioRows), kEndValues};
constexpr int kDvdBitrateRows[] = {9, 10, 11, 12, 13, 14};
constexpr CDeviceValueList kDvdBitrates[] = {L(0x482, kDvdBitrateRows), kEndValues};
constexpr CDeviceValueList kDvdAc3[] = {L(0x482, kAbAc3), kEndValues};
constexpr int kRate48000[] = {8};
constexpr CDeviceValueList kDvdSampleRates[] = {L(0x482, kRate48000), kEndValues};
constexpr CDeviceValueList kDvdChannels[] = {L(0x482, kChAll), kEndValues};

// ---- 2 VCD ----
constexpr int kVcdCodecRows[] = {8, 9};
constexpr CDeviceCodecList kVcdCodecs[] = {C(0x2, kVcdCodecRows), kEndCodecs};
// VCD shares the DVD rate rows 14 and 15, but under its own mask 0x2.
constexpr CDeviceValueList kVcdRates[] = {L(0x2, kDvdRateRows), kEndValues};
constexpr int kVcdSizeRows[] = {352, 240, 352, 288, 480, 480, 480, 576};
constexpr CDeviceValueList kVcdSizes[] = {Sizes(0x2, kVcdSizeRows), kEndValues};
constexpr CDeviceValueList kVcdAspects[] = {L(0x2, kWideAspects), kEndValues};
constexpr int kMp2Only[] = {14};
constexpr CDeviceValueList kVcdAudio[] = {L(0x2, kMp2Only), kEndValues};
constexpr int kKbps224[] = {12};
constexpr CDeviceValueList kVcdBitrates[] = {L(0x2, kKbps224), kEndValues};
constexpr int kRate44100[] = {7};
constexpr CDeviceValueList kVcdSampleRates[] = {L(0x2, kRate44100), kEndValues};
constexpr int kStereoOnly[] = {2};
constexpr CDeviceValueList kVcdChannels[] = {L(0x2, kStereoOnly), kEndValues};

// ---- 3 MPEG ----
constexpr int kMpegCodecRows[] = {4, 5};
constexpr CDeviceCodecList kMpegCodecs[] = {C(0x1013, kMpegCodecRows), kEndCodecs};
constexpr int kMpegRateRows[] = {12, 13, 14, 15, 16};
constexpr CDeviceValueList kMpegRates[] = {L(0x1013, kMpegRateRows), kEndValues};
constexpr CDeviceValueList kMpegSizes[] = {Sizes(0x1013, kSzPc), kEndValues};
constexpr CDeviceValueList kMpegAspects[] = {L(0x1013, kWideAspects), kEndValues};
constexpr int kMpegAudioRows[] = {0, 14};
constexpr CDeviceValueList kMpegAudio[] = {L(0x1013, kMpegAudioRows), kEndValues};
constexpr CDeviceValueList kMpegBitrates[] = {L(0x1013, kAbStd), kEndValues};
constexpr int kMpegSampleRateRows[] = {6, 7, 8};
constexpr CDeviceValueList kMpegSampleRates[] = {L(0x1013, kMpegSampleRateRows), kEndValues};
constexpr CDeviceValueList kMpegChannels[] = {L(0x1013, kChAll), kEndValues};

// ---- 4 QT ----
constexpr int kQtCodecRows[] = {1, 2, 3, 6, 7};
constexpr CDeviceCodecList kQtCodecs[] = {C(0x11, kQtCodecRows), kEndCodecs};
constexpr CDeviceValueList kQtRates[] = {L(0x11, kFrAll), kEndValues};
constexpr CDeviceValueList kQtSizes[] = {Sizes(0x11, kSzPc), kEndValues};
constexpr CDeviceValueList kQtAspects[] = {L(0x11, kAsBasic), kEndValues};
constexpr int kQtAudioRows[] = {0, 1, 9, 2, 3};
constexpr CDeviceValueList kQtAudio[] = {L(0x11, kQtAudioRows), kEndValues};
constexpr int kQtBitrateRows[] = {5, 7, 9, 11, 13, 14};
constexpr CDeviceValueList kQtBitrates[] = {L(0x11, kQtBitrateRows), kEndValues};
constexpr CDeviceValueList kQtAmr[] = {L(0x11, kAbAmr), kEndValues};
constexpr CDeviceValueList kQtSampleRates[] = {L(0x11, kSrAll), kEndValues};
constexpr CDeviceValueList kQtChannels[] = {L(0x11, kChAll), kEndValues};

// ---- 7 SWF ----
constexpr int kSwfCodecRows[] = {12, 15};
constexpr CDeviceCodecList kSwfCodecs[] = {C(0x1, kSwfCodecRows), kEndCodecs};
// kFrAll without its last two rows, 15 and 16; FLV and MKV take the full kFrAll through kPcRates.
constexpr int kSwfRateRows[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14};
constexpr CDeviceValueList kSwfRates[] = {L(0x1, kSwfRateRows), kEndValues};
// The kPc lists, all under mask 0x1, are shared. SWF, FLV and MKV take kPcSizes, kPcBitrates and
// kPcChannels, and SWF and FLV also share kPcAspects, so editing one changes every format that
// points at it.
constexpr CDeviceValueList kPcSizes[] = {Sizes(0x1, kSzPc), kEndValues};
constexpr CDeviceValueList kPcAspects[] = {L(0x1, kAsBasic), kEndValues};
constexpr int kSwfAudioRows[] = {0, 2};
constexpr CDeviceValueList kSwfAudio[] = {L(0x1, kSwfAudioRows), kEndValues};
constexpr CDeviceValueList kPcBitrates[] = {L(0x1, kAbStd), kEndValues};
constexpr int kFlashSampleRateRows[] = {2, 4, 7};
constexpr CDeviceValueList kFlashSampleRates[] = {L(0x1, kFlashSampleRateRows), kEndValues};
constexpr CDeviceValueList kPcChannels[] = {L(0x1, kChAll), kEndValues};

// ---- 8 MP4 and 9 PSP ----
constexpr int kMp4CodecRows[] = {6, 7};
constexpr int kMpeg4Only[] = {6};
// MP4 and PSP point at these same lists. The codecs split 0x45E4 into 0x44E4 and 0x100, and the
// latter gets only row 6.
constexpr CDeviceCodecList kMp4Codecs[] = {C(0x44E4, kMp4CodecRows), C(0x100, kMpeg4Only), kEndCodecs};
constexpr int kPspRateRows[] = {9, 15, 16};
constexpr CDeviceValueList kMp4Rates[] = {L(0x4, kPspRateRows), L(0x45E0, kFrAll), kEndValues};
constexpr int kPspSizeRows[] = {176, 96, 240, 176, 320, 176, 320, 240, 368, 208, 384, 160, 400, 192, 416, 176, 480, 160};
constexpr int kZuneSizeRows[] = {320, 240, 720, 480, 720, 576};
// Five size entries, one per part of 0x45E4: 0x4 gets 9 pairs, 0x4020 the 13 mobile pairs, 0x40 3
// pairs, 0x480 the 20 kSzPcHd pairs and 0x100 the 4 kSzSmall pairs. The WMV sizes also use
// kZuneSizeRows.
constexpr CDeviceValueList kMp4Sizes[] = {Sizes(0x4, kPspSizeRows), Sizes(0x4020, kSzMob), Sizes(0x40, kZuneSizeRows),
                                          Sizes(0x480, kSzPcHd),    Sizes(0x100, kSzSmall), kEndValues};
constexpr CDeviceValueList kMp4Aspects[] = {L(0x45E4, kAsBasic), kEndValues};
constexpr int kAacAudioRows[] = {0, 3};
constexpr int kMobileAudioRows[] = {0, 9, 3};
constexpr CDeviceValueList kMp4Audio[] = {L(0x45C4, kAacAudioRows), L(0x20, kMobileAudioRows), kEndValues};
constexpr int kPspBitrateRows[] = {5, 7, 9};
constexpr CDeviceValueList kMp4Bitrates[] = {L(0x4, kPspBitrateRows), L(0x45E0, kAbStd), kEndValues};
constexpr CDeviceValueList kMp4Amr[] = {L(0x45E4, kAbAmr), kEndValues};
constexpr int kPspSampleRateRows[] = {5, 8};
constexpr CDeviceValueList kMp4SampleRates[] = {L(0x4, kPspSampleRateRows), L(0x45E0, kSrAll), kEndValues};
constexpr CDeviceValueList kMp4Channels[] = {L(0x45E4, kChAll), kEndValues};

// ---- 10 M4V ----
constexpr CDeviceCodecList kM4vCodecs[] = {C(0x8, kMp4CodecRows), kEndCodecs};
constexpr int kM4vRateRows[] = {5, 7, 8, 9, 11, 12, 13, 14, 15, 16};
constexpr CDeviceValueList kM4vRates[] = {L(0x8, kM4vRateRows), kEndValues};
// 52 ints, so 26 pairs, from 128 by 96 to 640 by 480.
constexpr int kM4vSizeRows[] = {128, 96,  176, 144, 192, 144, 224, 128, 224, 160, 224, 180, 256, 144,
                                256, 192, 288, 160, 288, 208, 304, 176, 304, 224, 320, 180, 320, 192,
                                320, 200, 320, 240, 352, 200, 352, 240, 352, 256, 352, 288, 352, 480,
                                352, 576, 360, 272, 480, 272, 480, 360, 640, 480};
constexpr CDeviceValueList kM4vSizes[] = {Sizes(0x8, kM4vSizeRows), kEndValues};
constexpr CDeviceValueList kM4vAspects[] = {L(0x8, kAsBasic), kEndValues};
constexpr CDeviceValueList kM4vAudio[] = {L(0x8, kAacAudioRows), kEndValues};
constexpr int kM4vBitrateRows[] = {2, 4, 5, 6, 7, 8, 9, 10};
constexpr CDeviceValueList kM4vBitrates[] = {L(0x8, kM4vBitrateRows), kEndValues};
constexpr CDeviceValueList kM4vSampleRates[] = {L(0x8, kSrAll), kEndValues};
constexpr CDeviceValueList kM4vChannels[] = {L(0x8, kChAll), kEndValues};

// ---- 11 3GP ----
constexpr int k3gpCodecRows[] = {3, 6, 7};
constexpr int k3gpCodecRowsBlb[] = {3, 6};
// The two 3GP codec entries differ only by row 7, which the 0x100 entry leaves out. The other 3GP
// lists either split the same way between 0x20 and 0x100 or cover both as 0x120.
constexpr CDeviceCodecList k3gpCodecs[] = {C(0x20, k3gpCodecRows), C(0x100, k3gpCodecRowsBlb), kEndCodecs};
constexpr CDeviceValueList k3gpRates[] = {L(0x120, kFrAll), kEndValues};
constexpr CDeviceValueList k3gpSizes[] = {Sizes(0x20, kSzMob), Sizes(0x100, kSzSmall), kEndValues};
constexpr CDeviceValueList k3gpAspects[] = {L(0x120, kAsBasic), kEndValues};
constexpr int kAmrAudioRows[] = {0, 9};
constexpr CDeviceValueList k3gpAudio[] = {L(0x20, kMobileAudioRows), L(0x100, kAmrAudioRows), kEndValues};
constexpr CDeviceValueList k3gpBitrates[] = {L(0x120, kAbStd), kEndValues};
constexpr CDeviceValueList k3gpAmr[] = {L(0x120, kAbAmr), kEndValues};
constexpr CDeviceValueList k3gpSampleRates[] = {L(0x120, kSrAll), kEndValues};
constexpr CDeviceValueList k3gpChannels[] = {L(0x120, kChAll), kEndValues};

// ---- 12 3GPP ----
constexpr CDeviceCodecList k3gppCodecs[] = {C(0x20, k3gpCodecRows), kEndCodecs};
constexpr int k3gppRateRows[] = {1, 2, 3, 5, 7, 8, 9, 11, 12, 13, 14, 15, 16};
constexpr CDeviceValueList k3gppRates[] = {L(0x20, k3gppRateRows), kEndValues};
constexpr int k3gppSizeRows[] = {128, 96, 176, 144, 352, 288};
constexpr CDeviceValueList k3gppSizes[] = {Sizes(0x20, k3gppSizeRows), kEndValues};
constexpr CDeviceValueList k3gppAspects[] = {L(0x20, kAsBasic), kEndValues};
constexpr CDeviceValueList k3gppAudio[] = {L(0x20, kMobileAudioRows), kEndValues};
constexpr CDeviceValueList k3gppBitrates[] = {L(0x20, kAbStd), kEndValues};
constexpr CDeviceValueList k3gppAmr[] = {L(0x20, kAbAmr), kEndValues};
constexpr CDeviceValueList k3gppSampleRates[] = {L(0x20, kSrAll), kEndValues};
constexpr CDeviceValueList k3gppChannels[] = {L(0x20, kChAll), kEndValues};

// ---- 13 FLV ----
constexpr int kFlvCodecRows[] = {15, 7};
constexpr CDeviceCodecList kFlvCodecs[] = {C(0x1, kFlvCodecRows), kEndCodecs};
constexpr CDeviceValueList kPcRates[] = {L(0x1, kFrAll), kEndValues};
constexpr int kFlvAudioRows[] = {0, 2, 3};
constexpr CDeviceValueList kFlvAudio[] = {L(0x1, kFlvAudioRows), kEndValues};

// ---- 14 MTV ----
constexpr int kMtvCodecRows[] = {26, 27};
// MTV and AMV both use mask 0x4010, and their table rows share kPlayerAspects.
constexpr CDeviceCodecList kMtvCodecs[] = {C(0x4010, kMtvCodecRows), kEndCodecs};
constexpr int kMtvRateRows[] = {1, 2, 4, 6, 8, 10};
constexpr CDeviceValueList kMtvRates[] = {L(0x4010, kMtvRateRows), kEndValues};
constexpr int kMtvSizeRows[] = {96, 64, 128, 96, 128, 128};
constexpr CDeviceValueList kMtvSizes[] = {Sizes(0x4010, kMtvSizeRows), kEndValues};
constexpr CDeviceValueList kPlayerAspects[] = {L(0x4010, kAsBasic), kEndValues};
constexpr int kMp3Only[] = {2};
constexpr CDeviceValueList kMtvAudio[] = {L(0x4010, kMp3Only), kEndValues};
constexpr CDeviceValueList kMtvBitrates[] = {L(0x4010, kAbStd), kEndValues};
constexpr CDeviceValueList kMtvSampleRates[] = {L(0x4010, kSrAll), kEndValues};
constexpr CDeviceValueList kMtvChannels[] = {L(0x4010, kChAll), kEndValues};

// ---- 15 AMV ----
constexpr int kAmvCodecRows[] = {28};
constexpr CDeviceCodecList kAmvCodecs[] = {C(0x4010, kAmvCodecRows), kEndCodecs};
constexpr int kAmvRateRows[] = {10};
constexpr CDeviceValueList kAmvRates[] = {L(0x4010, kAmvRateRows), kEndValues};
constexpr int kAmvSizeRows[] = {128, 128, 160, 120};
constexpr CDeviceValueList kAmvSizes[] = {Sizes(0x4010, kAmvSizeRows), kEndValues};
constexpr int kAdpcmOnly[] = {19};
constexpr CDeviceValueList kAmvAudio[] = {L(0x4010, kAdpcmOnly), kEndValues};
constexpr int kKbps64[] = {5};
constexpr CDeviceValueList kAmvBitrates[] = {L(0x4010, kKbps64), kEndValues};
constexpr int kRate22050[] = {4};
constexpr CDeviceValueList kAmvSampleRates[] = {L(0x4010, kRate22050), kEndValues};
constexpr int kMonoOnly[] = {1};
constexpr CDeviceValueList kAmvChannels[] = {L(0x4010, kMonoOnly), kEndValues};

// ---- 16 MKV ----
constexpr int kMkvCodecRows[] = {14, 16, 17, 7, 23, 24, 25};
constexpr CDeviceCodecList kMkvCodecs[] = {C(0x1, kMkvCodecRows), kEndCodecs};
constexpr int kMkvAspectRows[] = {0, 2, 3, 4};
constexpr CDeviceValueList kMkvAspects[] = {L(0x1, kMkvAspectRows), kEndValues};
constexpr int kMkvAudioRows[] = {0, 1, 2, 3, 15};
constexpr CDeviceValueList kMkvAudio[] = {L(0x1, kMkvAudioRows), kEndValues};
constexpr CDeviceValueList kMkvAc3[] = {L(0x1, kAbAc3), kEndValues};
constexpr CDeviceValueList kPcSampleRates[] = {L(0x1, kSrAll), kEndValues};

// ---- 5 WMV ----
constexpr CDeviceValueList kWmvRates[] = {L(0x3E51, kFrAll), kEndValues};
constexpr int kIriverSizeRows[] = {160, 120, 320, 240, 480, 272, 480, 360, 640, 272, 640, 480, 720, 480, 720, 576};
constexpr int kZenSizeRows[] = {80,  60,  96,  72,  128, 96,  160, 120, 176, 120,
                                176, 144, 192, 144, 240, 180, 320, 200, 320, 240};
// WMV's four size entries partition 0x3E51, the mask of its rates and aspects: 0x1611 gets kSzPc,
// 0x40 kZuneSizeRows, 0x800 8 pairs and 0x2000 10 pairs.
constexpr CDeviceValueList kWmvSizes[] = {Sizes(0x1611, kSzPc), Sizes(0x40, kZuneSizeRows),
                                          Sizes(0x800, kIriverSizeRows), Sizes(0x2000, kZenSizeRows), kEndValues};
constexpr CDeviceValueList kWmvAspects[] = {L(0x3E51, kAsBasic), kEndValues};

// ---- 6 RM ----
constexpr int kRmCodecRowsPc[] = {20, 21, 22};
constexpr int kRmCodecRowsMobile[] = {20};
// RM gives 0x1 three codec rows and 0x20 only row 20. Its sizes and audio split the same way,
// while its rates and aspects cover both as 0x21.
constexpr CDeviceCodecList kRmCodecs[] = {C(0x1, kRmCodecRowsPc), C(0x20, kRmCodecRowsMobile), kEndCodecs};
constexpr CDeviceValueList kRmRates[] = {L(0x21, kFrAll), kEndValues};
// The same 19 pairs as kSzPc, except that the ninth pair is 240 by 176 where kSzPc has 240 by 180.
constexpr int kRmSizeRowsPc[] = {0,   0,   80,  60,  96,  72,  128, 96,  160, 120, 176, 120, 176,
                                 144, 192, 144, 240, 176, 320, 200, 320, 240, 352, 240, 352, 288,
                                 512, 288, 512, 384, 640, 360, 640, 480, 720, 480, 720, 576};
constexpr CDeviceValueList kRmSizes[] = {Sizes(0x1, kRmSizeRowsPc), Sizes(0x20, kSzMob), kEndValues};
constexpr CDeviceValueList kRmAspects[] = {L(0x21, kAsBasic), kEndValues};
constexpr int kRmAudioRowsPc[] = {0, 16, 17, 18};
constexpr int kRmAudioRowsMobile[] = {0, 16, 17};
constexpr CDeviceValueList kRmAudio[] = {L(0x1, kRmAudioRowsPc), L(0x20, kRmAudioRowsMobile), kEndValues};

// Indexed by format id, so rows must stay in id order: WMV (5) and RM (6) are defined last above
// but sit sixth and seventh here, and rows 8 and 9 point at the same MP4 lists. Fields follow
// FormatValueLists: video codecs, rates, sizes, aspects, audio codecs, audio bitrates, AC3, AMR,
// sample rates, channels. WMV offers only rates, sizes and aspects, and RM has no bitrate,
// sample-rate or channel list.
const FormatValueLists kFormatLists[kFormatCount] = {
    {kAviCodecs, kAviRates, kAviSizes, kAviAspects, kAviAudio, kAviBitrates, kAviAc3, nullptr, kAviSampleRates,
     kAviChannels},
    {kDvdCodecs, kDvdRates, kDvdSizes, kDvdAspects, kDvdAudio, kDvdBitrates, kDvdAc3, nullptr, kDvdSampleRates,
     kDvdChannels},
    {kVcdCodecs, kVcdRates, kVcdSizes, kVcdAspects, kVcdAudio, kVcdBitrates, nullptr, nullptr, kVcdSampleRates,
     kVcdChannels},
    {kMpegCodecs, kMpegRates, kMpegSizes, kMpegAspects, kMpegAudio, kMpegBitrates, nullptr, nullptr,
     kMpegSampleRates, kMpegChannels},
    {kQtCodecs, kQtRates, kQtSizes, kQtAspects, kQtAudio, kQtBitrates, nullptr, kQtAmr, kQtSampleRates, kQtChannels},
    {nullptr, kWmvRates, kWmvSizes, kWmvAspects, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kRmCodecs, kRmRates, kRmSizes, kRmAspects, kRmAudio, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kSwfCodecs, kSwfRates, kPcSizes, kPcAspects, kSwfAudio, kPcBitrates, nullptr, nullptr, kFlashSampleRates,
     kPcChannels},
    {kMp4Codecs, kMp4Rates, kMp4Sizes, kMp4Aspects, kMp4Audio, kMp4Bitrates, nullptr, kMp4Amr, kMp4SampleRates,
     kMp4Channels},
    {kMp4Codecs, kMp4Rates, kMp4Sizes, kMp4Aspects, kMp4Audio, kMp4Bitrates, nullptr, kMp4Amr, kMp4SampleRates,
     kMp4Channels},
    {kM4vCodecs, kM4vRates, kM4vSizes, kM4vAspects, kM4vAudio, kM4vBitrates, nullptr, nullptr, kM4vSampleRates,
     kM4vChannels},
    {k3gpCodecs, k3gpRates, k3gpSizes, k3gpAspects, k3gpAudio, k3gpBitrates, nullptr, k3gpAmr, k3gpSampleRates,
     k3gpChannels},
    {k3gppCodecs, k3gppRates, k3gppSizes, k3gppAspects, k3gppAudio, k3gppBitrates, nullptr, k3gppAmr,
     k3gppSampleRates, k3gppChannels},
    {kFlvCodecs, kPcRates, kPcSizes, kPcAspects, kFlvAudio, kPcBitrates, nullptr, nullptr, kFlashSampleRates,
     kPcChannels},
    {kMtvCodecs, kMtvRates, kMtvSizes, kPlayerAspects, kMtvAudio, kMtvBitrates, nullptr, nullptr, kMtvSampleRates,
     kMtvChannels},
    {kAmvCodecs, kAmvRates, kAmvSizes, kPlayerAspects, kAmvAudio, kAmvBitrates, nullptr, nullptr, kAmvSampleRates,
     kAmvChannels},
    {kMkvCodecs, kPcRates, kPcSizes, kMkvAspects, kMkvAudio, kPcBitrates, kMkvAc3, nullptr, kPcSampleRates,
     kPcChannels},
};

// Every pointer is null through FormatValueLists' default member initializers. Static storage lets
// GetFormatValueLists return it by reference for any id it rejects.
const FormatValueLists kNoLists{};

} // namespace

const FormatValueLists& GetFormatValueLists(int formatId)
{
    // Rejects negative ids as well as those at or past kFormatCount, so no id indexes outside
    // kFormatLists. For example, id 9 gives the same lists as id 8, and id -1 gives kNoLists.
    if (formatId < 0 || formatId >= kFormatCount)
        return kNoLists;
    return kFormatLists[formatId];
}
