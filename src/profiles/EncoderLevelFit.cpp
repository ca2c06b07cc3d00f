/*
 * Checks an XviD or H.264 format against the limits its settings dialog can show and pulls it back
 * inside them. FitEncoderToLevel picks the encoder by dynamic_cast. The rate mode read from the
 * settings then chooses the one number FitNumber clamps, and for XviD the row from
 * OfferedXviDProfile decides which coding tools are switched off. Each change is both written to
 * the settings and recorded as a CEncoderFit.
 */
#include "profiles/EncoderLevelFit.h"

#include "engine/ProfileInterfaces.h"
#include "profiles/Catalogue.h"

#include <algorithm>
#include <functional>

namespace {

constexpr int kXviDChoices[] = {8, 1, 2, 3, 240, 241, 242, 243, 244, 245, 0};

// Puts a number of the shown rate mode into its box's range.
void FitNumber(std::vector<CEncoderFit>& fits, EncoderValue what, int value, int minimum, int maximum,
               const std::function<void(int)>& set)
{
    // The value is compared in the box's units, so truncation alone counts as no change. A bitrate
    // of 16,500 bit/s reads as 16 kbps, equals the minimum and is left as stored. A bitrate of
    // 50,000,000 bit/s against a 10000 ceiling is recorded as 50000 to 10000 and stored as
    // 10,000,000.
    const int fitted = std::clamp(value, minimum, maximum);
    if (fitted == value)
        return;
    fits.push_back({what, value, fitted});
    set(fitted);
}

std::vector<CEncoderFit> FitXviD(IXviDEncoderSettings& s)
{
    std::vector<CEncoderFit> fits;
    switch (XviDRateMode(s)) {
    case 0:
        FitNumber(fits, EncoderValue::Bitrate, s.GetBitrate() / 1000, kEncoderMinKbps, XviDMaxKbps(s.GetProfileLevel()),
                  [&](int kbps) { s.SetBitrate(kbps * 1000); });
        break;
    case 1:
        FitNumber(fits, EncoderValue::TargetSize, s.GetTargetSize() / 1024, kEncoderMinMegabytes, kEncoderMaxMegabytes,
                  [&](int megabytes) { s.SetTargetSize(megabytes * 1024); });
        break;
    case 2:
        FitNumber(fits, EncoderValue::Quantizer, s.GetQuantizer(), kXviDQuantizers.minimum, kXviDQuantizers.maximum,
                  [&](int quantizer) { s.SetQuantizer(quantizer); });
        break;
    default:
        break;
    }
    const std::uint32_t allowed = OfferedXviDProfile(s.GetProfileLevel()).flags;
    const auto tool = [&](EncoderValue what, std::uint32_t flag, bool on, void (IXviDEncoderSettings::*set)(bool)) {
        if (on && !(allowed & flag)) {
            fits.push_back({what, 1, 0});
            (s.*set)(false);
        }
    };
    tool(EncoderValue::QuarterPel, kXviDToolQuarterPel, s.GetQuarterPel(), &IXviDEncoderSettings::SetQuarterPel);
    tool(EncoderValue::LumiMasking, kXviDToolLumiMasking, s.GetLumiMasking(), &IXviDEncoderSettings::SetLumiMasking);
    tool(EncoderValue::GlobalMotion, kXviDToolGlobalMotion, s.GetGlobalMotion(),
         &IXviDEncoderSettings::SetGlobalMotion);
    // Without MPEG quantization the list stands on H.263, its first entry.
    if (s.GetQuantType() != 0 && !(allowed & kXviDToolMpegQuant)) {
        fits.push_back({EncoderValue::QuantType, s.GetQuantType(), 0});
        s.SetQuantType(0);
    }
    tool(EncoderValue::BVops, kXviDToolBVops, s.GetUseBVops(), &IXviDEncoderSettings::SetUseBVops);
    return fits;
}

std::vector<CEncoderFit> FitH264(IH264EncoderSettings& s)
{
    std::vector<CEncoderFit> fits;
    const int bitrate = s.GetBitrate();
    switch (H264RateMode(s)) {
    case 0:
        FitNumber(fits, EncoderValue::Bitrate, bitrate / 1000, kEncoderMinKbps, H264MaxKbps(s.GetLevel()),
                  [&](int kbps) { s.SetBitrate(kbps * 1000); });
        break;
    // A bitrate of -2,097,152 reads as 2048 MB, which lies inside 20 to 10000, so nothing changes.
    case 1:
        // A negative bitrate holds the target size in KB.
        FitNumber(fits, EncoderValue::TargetSize, -(bitrate / 1024), kEncoderMinMegabytes, kEncoderMaxMegabytes,
                  [&](int megabytes) { s.SetBitrate(-(megabytes * 1024)); });
        break;
    case 2:
        FitNumber(fits, EncoderValue::Quantizer, s.GetQuantizer(), kH264Quantizers.minimum, kH264Quantizers.maximum,
                  [&](int quantizer) { s.SetQuantizer(quantizer); });
        break;
    default:
        break;
    }
    return fits;
}

} // namespace

std::span<const int> XviDProfileChoices() { return kXviDChoices; }

const XviDProfileRow& OfferedXviDProfile(int id)
{
    // Only ids the list offers are looked up. XviDProfileTable must not be empty, as its last row
    // is the fallback.
    if (std::find(std::begin(kXviDChoices), std::end(kXviDChoices), id) != std::end(kXviDChoices)) {
        for (const auto& row : XviDProfileTable) {
            if (row.id == id)
                return row;
        }
    }
    return XviDProfileTable.back(); // "(unrestricted)"
}

int XviDMaxKbps(int profileLevel)
{
    // A row ceiling of 384000 bit/s gives 384; a ceiling of zero, or any ceiling under 1000, gives
    // kEncoderUnlimitedKbps.
    const int maximum = OfferedXviDProfile(profileLevel).maxBitrate / 1000;
    return maximum != 0 ? maximum : kEncoderUnlimitedKbps;
}

int H264MaxKbps(int level)
{
    // Takes the first row of that level with a nonzero ceiling; rows with zero are skipped, not
    // treated as a limit.
    for (const auto& row : H264LevelTable) {
        if (row.level == level && row.maxKbps != 0)
            return row.maxKbps;
    }
    return kEncoderUnlimitedKbps;
}

int XviDRateMode(const IXviDEncoderSettings& settings)
{
    if (!settings.GetUseBitrate())
        return settings.GetPassMode() == 1 ? -1 : 2;
    return settings.GetTargetSize() / 1024 >= 1 ? 1 : 0;
}

int H264RateMode(const IH264EncoderSettings& settings)
{
    if (settings.GetRateMode() != 2)
        return settings.GetPassMode() != 0 ? -1 : 2;
    // Because division truncates, only bitrates of -1024 or lower count as a target size; -1 to
    // -1023 fall into bitrate mode.
    return settings.GetBitrate() / 1024 < 0 ? 1 : 0;
}

std::vector<CEncoderFit> FitEncoderToLevel(IVideoFormat& format)
{
    // XviD is tried first, so a format that implements both interfaces is fitted only as XviD.
    if (auto* xvid = dynamic_cast<IXviDEncoderSettings*>(&format))
        return FitXviD(*xvid);
    if (auto* h264 = dynamic_cast<IH264EncoderSettings*>(&format))
        return FitH264(*h264);
    return {};
}
