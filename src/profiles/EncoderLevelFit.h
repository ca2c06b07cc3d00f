#pragma once

#include <span>
#include <vector>

class IH264EncoderSettings;
class IVideoFormat;
class IXviDEncoderSettings;
struct XviDProfileRow;

// What the MPEG-4 (XviD) and H.264 settings dialogs take, as rules without
// widgets: the dialogs show a format through them, and a new profile is made
// to fit them, so that the two never disagree.

// The ranges of the number box by rate mode.
constexpr int kEncoderMinKbps = 16;
constexpr int kEncoderUnlimitedKbps = 10000;
constexpr int kEncoderMinMegabytes = 20;
constexpr int kEncoderMaxMegabytes = 10000;
struct CQuantizerRange {
    int minimum;
    int maximum;
};
constexpr CQuantizerRange kXviDQuantizers{100, 3100};
constexpr CQuantizerRange kH264Quantizers{1, 51};

// The MPEG-4 profiles and levels the XviD dialog offers, in its list's order,
// "Unrestricted" (0) last.
std::span<const int> XviDProfileChoices();
// The row of a profile and level that the list offers; "(unrestricted)" for
// any other id, as the list then shows none.
const XviDProfileRow& OfferedXviDProfile(int id);

// The highest bitrate in kbit/s the number box takes: the level's ceiling,
// or kEncoderUnlimitedKbps where it sets none or the list does not offer it.
int XviDMaxKbps(int profileLevel);
int H264MaxKbps(int level);

// The rate mode the dialog opens in (0 target bitrate, 1 target file size,
// 2 quantizer), or -1 where its list does not offer it (a quantizer with two
// passes).
int XviDRateMode(const IXviDEncoderSettings& settings);
int H264RateMode(const IH264EncoderSettings& settings);

// A value a format asked for that its dialog cannot show as it is.
enum class EncoderValue { Bitrate, TargetSize, Quantizer, QuarterPel, LumiMasking, GlobalMotion, QuantType, BVops };
struct CEncoderFit {
    EncoderValue what;
    int was; // kbit/s, MB, quantizer, quantization type, or 1 for a tool that was on
    int now;
};

// Brings an XviD or H.264 format within what its dialog shows: the number
// of its rate mode into the box's range (a bitrate under its level's
// ceiling), and only the MPEG-4 coding tools its profile allows. Gives what
// changed, in the order the dialog shows them; nothing for other formats.
std::vector<CEncoderFit> FitEncoderToLevel(IVideoFormat& format);
