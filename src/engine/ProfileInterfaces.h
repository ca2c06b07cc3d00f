#pragma once

// Profiles, stream formats and encoder settings. Objects are shared: a getter
// hands out the owner's own object, so a change made through it is at once
// the owner's state. Optional interfaces are reached with
// std::dynamic_pointer_cast; a null answer means the object lacks them.
//
// Units: bitrates in bit/s, frame rates in frames per second, sample rates in
// Hz. A value of 0 for frame rate, sample rate, channels, width or height
// stands for the source's value. An XviD target size is in KB and its
// quantizer 100 times the quantizer; an H.264 format holds a target size as a
// negative bitrate (minus the size in KB).

#include "platform/Result.h"

#include <QString>

#include <cstdint>
#include <memory>

// The first character goes into the low byte.
constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a))
        | static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16
        | static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

class IVideoFormat {
public:
    virtual ~IVideoFormat() = default;

    // A deep copy of the same kind, settings included.
    virtual std::shared_ptr<IVideoFormat> Clone() const = 0;
    // Puts the encoder options and the rate control back to the component's
    // defaults; picture size, frame rate, aspect and codec stay.
    virtual void ResetToDefaults() = 0;

    virtual std::uint32_t GetFourCC() const = 0;
    virtual void SetFourCC(std::uint32_t fourCC) = 0;
    virtual int GetCodecId() const = 0;
    virtual void SetCodecId(int codecId) = 0;
    virtual int GetBitrate() const = 0;
    virtual void SetBitrate(int bitrate) = 0;
    virtual int GetQuality() const = 0;
    virtual void SetQuality(int quality) = 0;
    virtual int GetWidth() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual int GetHeight() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual double GetFrameRate() const = 0;
    virtual void SetFrameRate(double rate) = 0;
    virtual int GetAspectX() const = 0;
    virtual void SetAspectX(int x) = 0;
    virtual int GetAspectY() const = 0;
    virtual void SetAspectY(int y) = 0;
    virtual std::uint32_t GetPixelFormat() const = 0;
    virtual void SetPixelFormat(std::uint32_t code) = 0;
    // The name set on the format, else a name by its codec id.
    virtual QString GetCodecName() const = 0;
    virtual void SetCodecName(const QString& name) = 0;
};

// The AMV writer's two options; what they mean is the writer's business.
class IAmvVideoSettings {
public:
    virtual ~IAmvVideoSettings() = default;
    virtual int GetOptionA() const = 0;
    virtual void SetOptionA(int value) = 0;
    virtual int GetOptionB() const = 0;
    virtual void SetOptionB(int value) = 0;
};

// RealVideo options, each a position in the editor's list.
class IRealVideoSettings {
public:
    virtual ~IRealVideoSettings() = default;
    virtual int GetEncodingType() const = 0;
    virtual void SetEncodingType(int value) = 0;
    virtual int GetComplexity() const = 0;
    virtual void SetComplexity(int value) = 0;
    virtual int GetVideoMode() const = 0;
    virtual void SetVideoMode(int value) = 0;
};

// MPEG-4 ASP (XviD) options.
class IXviDEncoderSettings : public IVideoFormat {
public:
    // 0 one pass, 1 two passes (as the user chose), 2 the runner's second pass.
    virtual int GetPassMode() const = 0;
    virtual void SetPassMode(int mode) = 0;
    // KB; 0 when the bitrate rules.
    virtual int GetTargetSize() const = 0;
    virtual void SetTargetSize(int kilobytes) = 0;
    // Two-pass statistics file of the current run; never stored in a profile file.
    virtual QString GetStatFile() const = 0;
    virtual void SetStatFile(const QString& path) = 0;
    // False: constant quantizer.
    virtual bool GetUseBitrate() const = 0;
    virtual void SetUseBitrate(bool use) = 0;
    // 100 times the quantizer.
    virtual int GetQuantizer() const = 0;
    virtual void SetQuantizer(int quantizer) = 0;
    virtual int GetProfileLevel() const = 0;
    virtual void SetProfileLevel(int id) = 0;
    // 0 H.263, 1 MPEG.
    virtual int GetQuantType() const = 0;
    virtual void SetQuantType(int type) = 0;
    virtual bool GetLumiMasking() const = 0;
    virtual void SetLumiMasking(bool on) = 0;
    virtual bool GetQuarterPel() const = 0;
    virtual void SetQuarterPel(bool on) = 0;
    virtual bool GetGlobalMotion() const = 0;
    virtual void SetGlobalMotion(bool on) = 0;
    virtual bool GetUseBVops() const = 0;
    virtual void SetUseBVops(bool on) = 0;
    virtual int GetMaxBVops() const = 0;
    virtual void SetMaxBVops(int count) = 0;
    virtual int GetBQuantRatio() const = 0;
    virtual void SetBQuantRatio(int ratio) = 0;
    virtual int GetBQuantOffset() const = 0;
    virtual void SetBQuantOffset(int offset) = 0;
    virtual int GetMotionSearch() const = 0;
    virtual void SetMotionSearch(int level) = 0;
    virtual int GetVhqMode() const = 0;
    virtual void SetVhqMode(int mode) = 0;
    virtual bool GetChromaMotion() const = 0;
    virtual void SetChromaMotion(bool on) = 0;
    virtual bool GetTurboMode() const = 0;
    virtual void SetTurboMode(bool on) = 0;
    virtual int GetMaxKeyInterval() const = 0;
    virtual void SetMaxKeyInterval(int frames) = 0;
    virtual int GetFrameDropRatio() const = 0;
    virtual void SetFrameDropRatio(int ratio) = 0;
    virtual int GetMinIQuant() const = 0;
    virtual void SetMinIQuant(int q) = 0;
    virtual int GetMaxIQuant() const = 0;
    virtual void SetMaxIQuant(int q) = 0;
    virtual int GetMinPQuant() const = 0;
    virtual void SetMinPQuant(int q) = 0;
    virtual int GetMaxPQuant() const = 0;
    virtual void SetMaxPQuant(int q) = 0;
    virtual int GetMinBQuant() const = 0;
    virtual void SetMinBQuant(int q) = 0;
    virtual int GetMaxBQuant() const = 0;
    virtual void SetMaxBQuant(int q) = 0;
    virtual bool GetTrellis() const = 0;
    virtual void SetTrellis(bool on) = 0;
    // 0 detects the processor; bit 31 forces the lower bits.
    virtual std::uint32_t GetCpuFlags() const = 0;
    virtual void SetCpuFlags(std::uint32_t flags) = 0;
    // These three hold one value, at index 0; other indices fail.
    virtual bool GetGrayscale(int index) const = 0;
    virtual HRESULT SetGrayscale(int index, bool on) = 0;
    virtual bool GetChromaOptimizer(int index) const = 0;
    virtual HRESULT SetChromaOptimizer(int index, bool on) = 0;
    virtual bool GetCartoonMode(int index) const = 0;
    virtual HRESULT SetCartoonMode(int index, bool on) = 0;
};

// H.264 options. With rate mode 0 (constant quantizer) a bitrate of 1 to 51
// set on the format is taken as the quantizer, so the two stay in step.
class IH264EncoderSettings : public IVideoFormat {
public:
    virtual int GetThreads() const = 0;
    virtual void SetThreads(int count) = 0;
    // Ten times the level number.
    virtual int GetLevel() const = 0;
    virtual void SetLevel(int level) = 0;
    virtual int GetMaxRefFrames() const = 0;
    virtual void SetMaxRefFrames(int count) = 0;
    virtual int GetMaxIdrInterval() const = 0;
    virtual void SetMaxIdrInterval(int frames) = 0;
    virtual int GetMinIdrInterval() const = 0;
    virtual void SetMinIdrInterval(int frames) = 0;
    virtual int GetSceneCutThreshold() const = 0;
    virtual void SetSceneCutThreshold(int threshold) = 0;
    virtual int GetMaxBFrames() const = 0;
    virtual void SetMaxBFrames(int count) = 0;
    virtual bool GetAdaptiveBFrames() const = 0;
    virtual void SetAdaptiveBFrames(bool on) = 0;
    virtual int GetBFrameBias() const = 0;
    virtual void SetBFrameBias(int bias) = 0;
    virtual bool GetBFrameReferences() const = 0;
    virtual void SetBFrameReferences(bool on) = 0;
    virtual bool GetDeblocking() const = 0;
    virtual void SetDeblocking(bool on) = 0;
    virtual int GetDeblockStrength() const = 0;
    virtual void SetDeblockStrength(int strength) = 0;
    virtual int GetDeblockThreshold() const = 0;
    virtual void SetDeblockThreshold(int threshold) = 0;
    virtual bool GetCabac() const = 0;
    virtual void SetCabac(bool on) = 0;
    // 0x01 intra 4x4, 0x02 intra 8x8, 0x10 P 8x8, 0x20 P 4x4, 0x100 B 8x8.
    virtual std::uint32_t GetPartitions() const = 0;
    virtual void SetPartitions(std::uint32_t partitions) = 0;
    virtual bool GetTransform8x8() const = 0;
    virtual void SetTransform8x8(bool on) = 0;
    virtual bool GetWeightedBiPrediction() const = 0;
    virtual void SetWeightedBiPrediction(bool on) = 0;
    // 0 none, 1 spatial, 2 temporal, 3 auto.
    virtual int GetDirectMode() const = 0;
    virtual void SetDirectMode(int mode) = 0;
    // 0 diamond, 1 hexagonal, 2 uneven multi-hexagonal, 3 exhaustive.
    virtual int GetMotionMethod() const = 0;
    virtual void SetMotionMethod(int method) = 0;
    virtual int GetMotionRange() const = 0;
    virtual void SetMotionRange(int range) = 0;
    virtual int GetSubpelRefine() const = 0;
    virtual void SetSubpelRefine(int level) = 0;
    virtual bool GetBidirectionalMotion() const = 0;
    virtual void SetBidirectionalMotion(bool on) = 0;
    virtual bool GetChromaMotion() const = 0;
    virtual void SetChromaMotion(bool on) = 0;
    virtual bool GetBFrameRdo() const = 0;
    virtual void SetBFrameRdo(bool on) = 0;
    virtual bool GetMixedRefs() const = 0;
    virtual void SetMixedRefs(bool on) = 0;
    virtual int GetTrellis() const = 0;
    virtual void SetTrellis(int mode) = 0;
    virtual int GetNoiseReduction() const = 0;
    virtual void SetNoiseReduction(int strength) = 0;
    // 0 constant quantizer, 2 bitrate or target size (by the bitrate's sign).
    virtual int GetRateMode() const = 0;
    virtual void SetRateMode(int mode) = 0;
    virtual int GetQuantizer() const = 0;
    virtual void SetQuantizer(int quantizer) = 0;
    virtual int GetMinQp() const = 0;
    virtual void SetMinQp(int qp) = 0;
    virtual int GetMaxQp() const = 0;
    virtual void SetMaxQp(int qp) = 0;
    virtual int GetMaxQpStep() const = 0;
    virtual void SetMaxQpStep(int step) = 0;
    virtual double GetIpRatio() const = 0;
    virtual void SetIpRatio(double ratio) = 0;
    virtual double GetPbRatio() const = 0;
    virtual void SetPbRatio(double ratio) = 0;
    // 0 one pass, 2 two passes (as the user chose), 3 the runner's second pass.
    virtual int GetPassMode() const = 0;
    virtual void SetPassMode(int mode) = 0;
    // Two-pass statistics file of the current run; never stored in a profile file.
    virtual QString GetStatFile() const = 0;
    virtual void SetStatFile(const QString& path) = 0;
    virtual double GetRateVariability() const = 0;
    virtual void SetRateVariability(double variability) = 0;
};

// The fields of a wave format header.
struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;
};

constexpr std::uint16_t kWaveFormatPcm = 1;

class IAudioFormat {
public:
    virtual ~IAudioFormat() = default;

    // A deep copy of the same kind, settings included.
    virtual std::shared_ptr<IAudioFormat> Clone() const = 0;

    // Built from the format's fields; setting one takes over its format tag,
    // channels, sample rate, block alignment, sample size and bitrate.
    virtual WaveFormat GetWaveFormat() const = 0;
    virtual void SetWaveFormat(const WaveFormat& format) = 0;
    virtual int GetFormatId() const = 0;
    virtual void SetFormatId(int id) = 0;
    virtual int GetCodecId() const = 0;
    virtual void SetCodecId(int codecId) = 0;
    virtual int GetBitrate() const = 0;
    virtual void SetBitrate(int bitrate) = 0;
    virtual int GetChannels() const = 0;
    virtual void SetChannels(int channels) = 0;
    virtual int GetSampleRate() const = 0;
    virtual void SetSampleRate(int rate) = 0;
    // Speaker mask; 0 for the default layout of the channel count.
    virtual std::uint32_t GetChannelMask() const = 0;
    virtual void SetChannelMask(std::uint32_t mask) = 0;
    virtual int GetBlockAlign() const = 0;
    virtual void SetBlockAlign(int bytes) = 0;
    virtual int GetBitsPerSample() const = 0;
    virtual void SetBitsPerSample(int bits) = 0;
    // The name set on the format, else a name by its codec id.
    virtual QString GetCodecName() const = 0;
    virtual void SetCodecName(const QString& name) = 0;
    virtual QString GetFormatDescription() const = 0;
    virtual void SetFormatDescription(const QString& text) = 0;
    // A free value for the reader that outputs the format.
    virtual int GetOption() const = 0;
    virtual void SetOption(int value) = 0;
};

// RealAudio options, each a position in the editor's list.
class IRealAudioSettings {
public:
    virtual ~IRealAudioSettings() = default;
    virtual int GetFlavor() const = 0;
    virtual void SetFlavor(int value) = 0;
    virtual int GetAudioMode() const = 0;
    virtual void SetAudioMode(int value) = 0;
    virtual int GetComplexity() const = 0;
    virtual void SetComplexity(int value) = 0;
};

class IProfile {
public:
    virtual ~IProfile() = default;

    virtual QString GetGroup() const = 0;
    virtual void SetGroup(const QString& group) = 0;
    virtual QString GetName() const = 0;
    virtual void SetName(const QString& name) = 0;
    virtual QString GetDescription() const = 0;
    virtual void SetDescription(const QString& description) = 0;
    virtual QString GetNote() const = 0;
    virtual void SetNote(const QString& note) = 0;

    virtual int GetVideoStreamCount() const = 0;
    virtual int GetAudioStreamCount() const = 0;
    // The profile's own object; null for an index outside the list.
    virtual std::shared_ptr<IVideoFormat> GetVideoStream(int index) const = 0;
    virtual std::shared_ptr<IAudioFormat> GetAudioStream(int index) const = 0;
    // E_INVALIDARG outside the list, E_POINTER for no format.
    virtual HRESULT SetVideoStream(int index, std::shared_ptr<IVideoFormat> format) = 0;
    virtual HRESULT SetAudioStream(int index, std::shared_ptr<IAudioFormat> format) = 0;
    virtual HRESULT AddStream(std::shared_ptr<IVideoFormat> format) = 0;
    virtual HRESULT AddStream(std::shared_ptr<IAudioFormat> format) = 0;
    virtual void RemoveAllStreams() = 0;
};

class IProfileCollection {
public:
    virtual ~IProfileCollection() = default;

    // Replaces the content with the file's. A missing file gives an empty
    // collection and S_FALSE; a damaged or foreign one E_FAIL, the whole
    // profiles it holds before the damage (none for a foreign one) and, when
    // error is given, the reason.
    virtual HRESULT Load(const QString& path, QString* error = nullptr) = 0;
    // Written atomically: a failed save leaves the old file as it was.
    virtual HRESULT Save(const QString& path) const = 0;

    virtual int GetCount() const = 0;
    // The collection's own object; null for an index outside the list.
    virtual std::shared_ptr<IProfile> Get(int index) const = 0;
    virtual HRESULT Set(int index, std::shared_ptr<IProfile> profile) = 0;
    virtual HRESULT Add(std::shared_ptr<IProfile> profile) = 0;
    // Index 0 to the count.
    virtual HRESULT Insert(int index, std::shared_ptr<IProfile> profile) = 0;
    virtual void Clear() = 0;
};
