/*
 * Holds the MPEG-4 ASP encoder options as one plain struct with their defaults, and serves each
 * one through a getter and setter pair of the encoder settings interface on a video format. The
 * accessors read and write m_settings directly and check no ranges. Grayscale, chroma optimizer
 * and cartoon mode are reached by index, and only index 0 holds a value. Clone copies the whole
 * object with its options, while ResetToDefaults swaps in a fresh XviDSettings but keeps the
 * statistics file path.
 */
#pragma once

#include "engine/VideoFormat.h"

// The MPEG-4 ASP encoder options with their defaults.
struct XviDSettings {
    int passMode = 0;
    // The setter names its value in kilobytes.
    int targetSize = 0;
    // The only option that survives ResetToDefaults, which copies it out and back around the
    // reset.
    QString statFile;
    bool useBitrate = true;
    // Kept as a number in its own units; nothing here scales or checks it.
    int quantizer = 400;
    int profileLevel = 245; // Advanced Simple @ L5
    int quantType = 0;
    bool lumiMasking = false;
    bool quarterPel = false;
    bool globalMotion = false;
    bool useBVops = true;
    int maxBVops = 2;
    int bQuantRatio = 150;
    int bQuantOffset = 100;
    int motionSearch = 6;
    int vhqMode = 1;
    bool chromaMotion = true;
    bool turboMode = false;
    int maxKeyInterval = 300;
    int frameDropRatio = 0;
    // The quantizer limits come in min and max pairs for I, P and B frames, each 2 to 31 by
    // default. The setters do not keep min at or below max.
    int minIQuant = 2;
    int maxIQuant = 31;
    int minPQuant = 2;
    int maxPQuant = 31;
    int minBQuant = 2;
    int maxBQuant = 31;
    bool trellis = true;
    std::uint32_t cpuFlags = 0;
    // Each of these three flags is a single value behind the indexed accessors below.
    bool grayscale = false;
    bool chromaOptimizer = false;
    bool cartoonMode = false;
};

class CXviDVideoFormat final : public TVideoFormat<IXviDEncoderSettings> {
public:
    // Stores the format's codec id in the base fields; the id is fixed by the definition.
    CXviDVideoFormat();

    // Copy-constructs a new object, so a clone's options change apart from this one's.
    std::shared_ptr<IVideoFormat> Clone() const override;
    // Resets the base fields first, then the options, carrying over only statFile.
    void ResetToDefaults() override;

    int GetPassMode() const override { return m_settings.passMode; }
    void SetPassMode(int mode) override { m_settings.passMode = mode; }
    int GetTargetSize() const override { return m_settings.targetSize; }
    void SetTargetSize(int kilobytes) override { m_settings.targetSize = kilobytes; }
    QString GetStatFile() const override { return m_settings.statFile; }
    void SetStatFile(const QString& path) override { m_settings.statFile = path; }
    bool GetUseBitrate() const override { return m_settings.useBitrate; }
    void SetUseBitrate(bool use) override { m_settings.useBitrate = use; }
    int GetQuantizer() const override { return m_settings.quantizer; }
    void SetQuantizer(int quantizer) override { m_settings.quantizer = quantizer; }
    int GetProfileLevel() const override { return m_settings.profileLevel; }
    void SetProfileLevel(int id) override { m_settings.profileLevel = id; }
    int GetQuantType() const override { return m_settings.quantType; }
    void SetQuantType(int type) override { m_settings.quantType = type; }
    bool GetLumiMasking() const override { return m_settings.lumiMasking; }
    void SetLumiMasking(bool on) override { m_settings.lumiMasking = on; }
    bool GetQuarterPel() const override { return m_settings.quarterPel; }
    void SetQuarterPel(bool on) override { m_settings.quarterPel = on; }
    bool GetGlobalMotion() const override { return m_settings.globalMotion; }
    void SetGlobalMotion(bool on) override { m_settings.globalMotion = on; }
    bool GetUseBVops() const override { return m_settings.useBVops; }
    void SetUseBVops(bool on) override { m_settings.useBVops = on; }
    int GetMaxBVops() const override { return m_settings.maxBVops; }
    void SetMaxBVops(int count) override { m_settings.maxBVops = count; }
    int GetBQuantRatio() const override { return m_settings.bQuantRatio; }
    void SetBQuantRatio(int ratio) override { m_settings.bQuantRatio = ratio; }
    int GetBQuantOffset() const override { return m_settings.bQuantOffset; }
    void SetBQuantOffset(int offset) override { m_settings.bQuantOffset = offset; }
    int GetMotionSearch() const override { return m_settings.motionSearch; }
    void SetMotionSearch(int level) override { m_settings.motionSearch = level; }
    int GetVhqMode() const override { return m_settings.vhqMode; }
    void SetVhqMode(int mode) override { m_settings.vhqMode = mode; }
    bool GetChromaMotion() const override { return m_settings.chromaMotion; }
    void SetChromaMotion(bool on) override { m_settings.chromaMotion = on; }
    bool GetTurboMode() const override { return m_settings.turboMode; }
    void SetTurboMode(bool on) override { m_settings.turboMode = on; }
    int GetMaxKeyInterval() const override { return m_settings.maxKeyInterval; }
    void SetMaxKeyInterval(int frames) override { m_settings.maxKeyInterval = frames; }
    int GetFrameDropRatio() const override { return m_settings.frameDropRatio; }
    void SetFrameDropRatio(int ratio) override { m_settings.frameDropRatio = ratio; }
    int GetMinIQuant() const override { return m_settings.minIQuant; }
    void SetMinIQuant(int q) override { m_settings.minIQuant = q; }
    int GetMaxIQuant() const override { return m_settings.maxIQuant; }
    void SetMaxIQuant(int q) override { m_settings.maxIQuant = q; }
    int GetMinPQuant() const override { return m_settings.minPQuant; }
    void SetMinPQuant(int q) override { m_settings.minPQuant = q; }
    int GetMaxPQuant() const override { return m_settings.maxPQuant; }
    void SetMaxPQuant(int q) override { m_settings.maxPQuant = q; }
    int GetMinBQuant() const override { return m_settings.minBQuant; }
    void SetMinBQuant(int q) override { m_settings.minBQuant = q; }
    int GetMaxBQuant() const override { return m_settings.maxBQuant; }
    void SetMaxBQuant(int q) override { m_settings.maxBQuant = q; }
    bool GetTrellis() const override { return m_settings.trellis; }
    void SetTrellis(bool on) override { m_settings.trellis = on; }
    std::uint32_t GetCpuFlags() const override { return m_settings.cpuFlags; }
    void SetCpuFlags(std::uint32_t flags) override { m_settings.cpuFlags = flags; }
    // Any index other than 0 reads as false, whatever the field holds.
    bool GetGrayscale(int index) const override { return index == 0 && m_settings.grayscale; }
    // Fails with E_INVALIDARG for a nonzero index and leaves the flag as it was.
    HRESULT SetGrayscale(int index, bool on) override { return SetIndexed(index, m_settings.grayscale, on); }
    bool GetChromaOptimizer(int index) const override { return index == 0 && m_settings.chromaOptimizer; }
    HRESULT SetChromaOptimizer(int index, bool on) override
    {
        return SetIndexed(index, m_settings.chromaOptimizer, on);
    }
    bool GetCartoonMode(int index) const override { return index == 0 && m_settings.cartoonMode; }
    HRESULT SetCartoonMode(int index, bool on) override { return SetIndexed(index, m_settings.cartoonMode, on); }

private:
    // Shared by the three indexed setters. SetCartoonMode(1, true) returns E_INVALIDARG and
    // cartoonMode keeps its value, while SetCartoonMode(0, true) sets it.
    static HRESULT SetIndexed(int index, bool& field, bool on)
    {
        if (index != 0)
            return E_INVALIDARG;
        field = on;
        return S_OK;
    }

    // The whole option set. Clone copies it, and ResetToDefaults replaces it.
    XviDSettings m_settings;
};
