/*
 * Keeps the settings of an audio format component in one plain struct, and the getters and setters
 * of the IAudioFormat interface read and write that struct directly. CAudioFormatBase owns the
 * struct. Each concrete class adds only its constructor and Clone, and the RealAudio class also
 * keeps three settings of its own. The codec name falls back to a name looked up from the codec id
 * when none has been set.
 */
#pragma once

#include "engine/ProfileInterfaces.h"

// Fields every audio format component keeps, with the values a new one starts at.
struct AudioFormatFields {
    int formatId = kWaveFormatPcm;
    int codecId = 0;
    int bitrate = 128000;
    int channels = 2;
    int sampleRate = 44100;
    std::uint32_t channelMask = 0;
    // The defaults agree with one another: 2 channels of 16 bits give a blockAlign of 2 × 16 / 8 =
    // 4 bytes.
    int blockAlign = 4;
    int bitsPerSample = 16;
    QString codecName;
    QString description;
    int option = 0;
};

// A readable name for a catalogue audio codec id; empty when it has none.
QString AudioCodecNameById(int codecId);

// The IAudioFormat part shared by every audio format component.
class CAudioFormatBase : public IAudioFormat {
public:
    WaveFormat GetWaveFormat() const override;
    void SetWaveFormat(const WaveFormat& format) override;
    int GetFormatId() const override { return m_fields.formatId; }
    void SetFormatId(int id) override { m_fields.formatId = id; }
    int GetCodecId() const override { return m_fields.codecId; }
    void SetCodecId(int codecId) override { m_fields.codecId = codecId; }
    int GetBitrate() const override { return m_fields.bitrate; }
    void SetBitrate(int bitrate) override { m_fields.bitrate = bitrate; }
    int GetChannels() const override { return m_fields.channels; }
    void SetChannels(int channels) override { m_fields.channels = channels; }
    int GetSampleRate() const override { return m_fields.sampleRate; }
    void SetSampleRate(int rate) override { m_fields.sampleRate = rate; }
    std::uint32_t GetChannelMask() const override { return m_fields.channelMask; }
    void SetChannelMask(std::uint32_t mask) override { m_fields.channelMask = mask; }
    int GetBlockAlign() const override { return m_fields.blockAlign; }
    void SetBlockAlign(int bytes) override { m_fields.blockAlign = bytes; }
    int GetBitsPerSample() const override { return m_fields.bitsPerSample; }
    void SetBitsPerSample(int bits) override { m_fields.bitsPerSample = bits; }
    QString GetCodecName() const override
    {
        // A name that was set wins. Setting an empty name brings back the lookup by codec id, and
        // the result is empty when that id has no name either.
        return m_fields.codecName.isEmpty() ? AudioCodecNameById(m_fields.codecId) : m_fields.codecName;
    }
    void SetCodecName(const QString& name) override { m_fields.codecName = name; }
    QString GetFormatDescription() const override { return m_fields.description; }
    void SetFormatDescription(const QString& text) override { m_fields.description = text; }
    int GetOption() const override { return m_fields.option; }
    void SetOption(int value) override { m_fields.option = value; }

protected:
    // Protected, so the derived classes' constructors can reach it. The setters store each value
    // as given and never recompute related fields, so blockAlign stays at 4 after SetChannels
    // unless it is set as well.
    AudioFormatFields m_fields;
};

class CAudioFormat final : public CAudioFormatBase {
public:
    std::shared_ptr<IAudioFormat> Clone() const override;
};

class CMp3AudioFormat final : public CAudioFormatBase {
public:
    CMp3AudioFormat();
    std::shared_ptr<IAudioFormat> Clone() const override;
};

class CAacAudioFormat final : public CAudioFormatBase {
public:
    CAacAudioFormat();
    std::shared_ptr<IAudioFormat> Clone() const override;
};

class CRealAudioFormat final : public CAudioFormatBase, public IRealAudioSettings {
public:
    CRealAudioFormat();
    std::shared_ptr<IAudioFormat> Clone() const override;
    int GetFlavor() const override { return m_flavor; }
    void SetFlavor(int value) override { m_flavor = value; }
    int GetAudioMode() const override { return m_audioMode; }
    void SetAudioMode(int value) override { m_audioMode = value; }
    int GetComplexity() const override { return m_complexity; }
    void SetComplexity(int value) override { m_complexity = value; }

private:
    // Kept outside AudioFormatFields, so only this class carries them, and they are reached
    // through IRealAudioSettings rather than IAudioFormat.
    int m_flavor = 0;
    int m_audioMode = 0;
    int m_complexity = 1;
};
