/*
 * Holds the H.264 encoder options: H264Settings carries every value with its default, and
 * CH264VideoFormat keeps one copy beside the common video-format state of TVideoFormat, answering
 * the encoder-settings interface through getter and setter pairs. No setter checks or adjusts its
 * value; only SetBitrate and ResetToDefaults tie fields to one another or to the base. A Clone
 * carries both the base state and the settings.
 */
#pragma once

#include "engine/VideoFormat.h"

// The H.264 encoder options with their defaults: Main profile tools a
// hand-held player decodes (no 8x8 transform, two reference frames).
struct H264Settings {
    // A fixed 4, not taken from the machine.
    int threads = 4;
    int level = 30;
    int maxRefFrames = 2;
    // The default minimum of 25 is a tenth of this maximum; nothing keeps the minimum below the
    // maximum when either is set.
    int maxIdrInterval = 250;
    int minIdrInterval = 25;
    int sceneCutThreshold = 40;
    int maxBFrames = 2;
    bool adaptiveBFrames = true;
    int bFrameBias = 0;
    bool bFrameReferences = false;
    // Strength and threshold stay stored when deblocking is turned off; nothing clears them.
    bool deblocking = true;
    int deblockStrength = 0;
    int deblockThreshold = 0;
    bool cabac = true;
    // A bit mask, stored and returned as one 32-bit value.
    std::uint32_t partitions = 0x111;
    bool transform8x8 = false;
    bool weightedBiPrediction = false;
    int directMode = 1;
    int motionMethod = 1;
    int motionRange = 16;
    int subpelRefine = 5;
    bool bidirectionalMotion = false;
    bool chromaMotion = true;
    bool bFrameRdo = false;
    bool mixedRefs = false;
    int trellis = 0;
    int noiseReduction = 0;
    // Mode 0 is the one in which SetBitrate also copies a bitrate of 1..51 into quantizer; with
    // the default 2 it does not.
    int rateMode = 2;
    // 26 lies inside the 1..51 range SetBitrate accepts; SetQuantizer itself takes any value.
    int quantizer = 26;
    int minQp = 10;
    // The same 51 as the top of that range.
    int maxQp = 51;
    int maxQpStep = 4;
    double ipRatio = 1.4;
    double pbRatio = 1.3;
    int passMode = 0;
    // The one field ResetToDefaults keeps, while passMode goes back to 0.
    QString statFile;
    double rateVariability = 0.6;
};

// Being final, the copy Clone makes from *this is always a whole CH264VideoFormat, base state and
// settings.
class CH264VideoFormat final : public TVideoFormat<IH264EncoderSettings> {
public:
    CH264VideoFormat();

    std::shared_ptr<IVideoFormat> Clone() const override;
    // Resets the base first, then replaces the settings wholesale while saving and restoring
    // statFile.
    void ResetToDefaults() override;
    // The base always receives the value; e.g. in rate mode 0 SetBitrate(23) also sets quantizer
    // 23, while SetBitrate(800), or any mode but 0, leaves it.
    void SetBitrate(int bitrate) override;

    // Each pair below reads or writes one field directly, so a stored value reads back unchanged.
    int GetThreads() const override { return m_settings.threads; }
    void SetThreads(int count) override { m_settings.threads = count; }
    int GetLevel() const override { return m_settings.level; }
    void SetLevel(int level) override { m_settings.level = level; }
    int GetMaxRefFrames() const override { return m_settings.maxRefFrames; }
    void SetMaxRefFrames(int count) override { m_settings.maxRefFrames = count; }
    int GetMaxIdrInterval() const override { return m_settings.maxIdrInterval; }
    void SetMaxIdrInterval(int frames) override { m_settings.maxIdrInterval = frames; }
    int GetMinIdrInterval() const override { return m_settings.minIdrInterval; }
    void SetMinIdrInterval(int frames) override { m_settings.minIdrInterval = frames; }
    int GetSceneCutThreshold() const override { return m_settings.sceneCutThreshold; }
    void SetSceneCutThreshold(int threshold) override { m_settings.sceneCutThreshold = threshold; }
    int GetMaxBFrames() const override { return m_settings.maxBFrames; }
    void SetMaxBFrames(int count) override { m_settings.maxBFrames = count; }
    bool GetAdaptiveBFrames() const override { return m_settings.adaptiveBFrames; }
    void SetAdaptiveBFrames(bool on) override { m_settings.adaptiveBFrames = on; }
    int GetBFrameBias() const override { return m_settings.bFrameBias; }
    void SetBFrameBias(int bias) override { m_settings.bFrameBias = bias; }
    bool GetBFrameReferences() const override { return m_settings.bFrameReferences; }
    void SetBFrameReferences(bool on) override { m_settings.bFrameReferences = on; }
    bool GetDeblocking() const override { return m_settings.deblocking; }
    void SetDeblocking(bool on) override { m_settings.deblocking = on; }
    int GetDeblockStrength() const override { return m_settings.deblockStrength; }
    void SetDeblockStrength(int strength) override { m_settings.deblockStrength = strength; }
    int GetDeblockThreshold() const override { return m_settings.deblockThreshold; }
    void SetDeblockThreshold(int threshold) override { m_settings.deblockThreshold = threshold; }
    bool GetCabac() const override { return m_settings.cabac; }
    void SetCabac(bool on) override { m_settings.cabac = on; }
    std::uint32_t GetPartitions() const override { return m_settings.partitions; }
    void SetPartitions(std::uint32_t partitions) override { m_settings.partitions = partitions; }
    bool GetTransform8x8() const override { return m_settings.transform8x8; }
    void SetTransform8x8(bool on) override { m_settings.transform8x8 = on; }
    bool GetWeightedBiPrediction() const override { return m_settings.weightedBiPrediction; }
    void SetWeightedBiPrediction(bool on) override { m_settings.weightedBiPrediction = on; }
    int GetDirectMode() const override { return m_settings.directMode; }
    void SetDirectMode(int mode) override { m_settings.directMode = mode; }
    int GetMotionMethod() const override { return m_settings.motionMethod; }
    void SetMotionMethod(int method) override { m_settings.motionMethod = method; }
    int GetMotionRange() const override { return m_settings.motionRange; }
    void SetMotionRange(int range) override { m_settings.motionRange = range; }
    int GetSubpelRefine() const override { return m_settings.subpelRefine; }
    void SetSubpelRefine(int level) override { m_settings.subpelRefine = level; }
    bool GetBidirectionalMotion() const override { return m_settings.bidirectionalMotion; }
    void SetBidirectionalMotion(bool on) override { m_settings.bidirectionalMotion = on; }
    bool GetChromaMotion() const override { return m_settings.chromaMotion; }
    void SetChromaMotion(bool on) override { m_settings.chromaMotion = on; }
    bool GetBFrameRdo() const override { return m_settings.bFrameRdo; }
    void SetBFrameRdo(bool on) override { m_settings.bFrameRdo = on; }
    bool GetMixedRefs() const override { return m_settings.mixedRefs; }
    void SetMixedRefs(bool on) override { m_settings.mixedRefs = on; }
    int GetTrellis() const override { return m_settings.trellis; }
    void SetTrellis(int mode) override { m_settings.trellis = mode; }
    int GetNoiseReduction() const override { return m_settings.noiseReduction; }
    void SetNoiseReduction(int strength) override { m_settings.noiseReduction = strength; }
    // Changing the mode leaves quantizer as it is; it only decides whether later SetBitrate calls
    // reach it.
    int GetRateMode() const override { return m_settings.rateMode; }
    void SetRateMode(int mode) override { m_settings.rateMode = mode; }
    // Also set by SetBitrate in mode 0, so it may differ from the last SetQuantizer value.
    int GetQuantizer() const override { return m_settings.quantizer; }
    void SetQuantizer(int quantizer) override { m_settings.quantizer = quantizer; }
    int GetMinQp() const override { return m_settings.minQp; }
    void SetMinQp(int qp) override { m_settings.minQp = qp; }
    int GetMaxQp() const override { return m_settings.maxQp; }
    void SetMaxQp(int qp) override { m_settings.maxQp = qp; }
    int GetMaxQpStep() const override { return m_settings.maxQpStep; }
    void SetMaxQpStep(int step) override { m_settings.maxQpStep = step; }
    double GetIpRatio() const override { return m_settings.ipRatio; }
    void SetIpRatio(double ratio) override { m_settings.ipRatio = ratio; }
    double GetPbRatio() const override { return m_settings.pbRatio; }
    void SetPbRatio(double ratio) override { m_settings.pbRatio = ratio; }
    int GetPassMode() const override { return m_settings.passMode; }
    void SetPassMode(int mode) override { m_settings.passMode = mode; }
    QString GetStatFile() const override { return m_settings.statFile; }
    void SetStatFile(const QString& path) override { m_settings.statFile = path; }
    double GetRateVariability() const override { return m_settings.rateVariability; }
    void SetRateVariability(double variability) override { m_settings.rateVariability = variability; }

private:
    // The only state this class adds; copied by Clone and replaced by ResetToDefaults.
    H264Settings m_settings;
};
