/*
 * Every video format component shares one template that keeps all the IVideoFormat values in a
 * VideoFormatFields struct. The concrete classes add Clone and, for AMV and RealVideo, a few
 * settings from a second interface. Setters store their values as given, with no range checks.
 * ResetToDefaults restores the bitrate and quality, and in the RealVideo class its three own
 * settings as well.
 */
#pragma once

#include "engine/ProfileInterfaces.h"

// Fields every video format component keeps. A new component starts at the
// values here; the catalogue sets its own at creation.
struct VideoFormatFields {
    // 0 when no FourCC has been set.
    std::uint32_t fourCC = 0;
    int codecId = 0;
    int bitrate = 600000;
    int quality = 0;
    int width = 320;
    int height = 240;
    double frameRate = 24.0;
    // The aspect defaults to the frame size, 320:240, which is 4:3.
    int aspectX = 320;
    int aspectY = 240;
    std::uint32_t pixelFormat = 0;
    // Left empty, GetCodecName falls back to the name for codecId.
    QString codecName;
};

// A readable name for a catalogue video codec id; empty when it has none.
QString VideoCodecNameById(int codecId);

// The IVideoFormat part shared by every video format component.
template <class Interface>
class TVideoFormat : public Interface {
public:
    // Only the bitrate and quality go back; the other fields keep what the catalogue or the caller
    // set.
    void ResetToDefaults() override
    {
        // The defaults come from a fresh struct, so they are written only once, in its
        // initialisers.
        const VideoFormatFields defaults;
        m_fields.bitrate = defaults.bitrate;
        m_fields.quality = defaults.quality;
    }

    std::uint32_t GetFourCC() const override { return m_fields.fourCC; }
    void SetFourCC(std::uint32_t fourCC) override { m_fields.fourCC = fourCC; }
    int GetCodecId() const override { return m_fields.codecId; }
    void SetCodecId(int codecId) override { m_fields.codecId = codecId; }
    int GetBitrate() const override { return m_fields.bitrate; }
    void SetBitrate(int bitrate) override { m_fields.bitrate = bitrate; }
    int GetQuality() const override { return m_fields.quality; }
    void SetQuality(int quality) override { m_fields.quality = quality; }
    int GetWidth() const override { return m_fields.width; }
    void SetWidth(int width) override { m_fields.width = width; }
    int GetHeight() const override { return m_fields.height; }
    void SetHeight(int height) override { m_fields.height = height; }
    double GetFrameRate() const override { return m_fields.frameRate; }
    void SetFrameRate(double rate) override { m_fields.frameRate = rate; }
    int GetAspectX() const override { return m_fields.aspectX; }
    void SetAspectX(int x) override { m_fields.aspectX = x; }
    int GetAspectY() const override { return m_fields.aspectY; }
    void SetAspectY(int y) override { m_fields.aspectY = y; }
    std::uint32_t GetPixelFormat() const override { return m_fields.pixelFormat; }
    void SetPixelFormat(std::uint32_t code) override { m_fields.pixelFormat = code; }
    QString GetCodecName() const override
    {
        // A name set with SetCodecName wins; when it is empty, the id's name is used, which may
        // itself be empty.
        return m_fields.codecName.isEmpty() ? VideoCodecNameById(m_fields.codecId) : m_fields.codecName;
    }
    void SetCodecName(const QString& name) override { m_fields.codecName = name; }

protected:
    // Protected so that derived classes can reach it; the getters and setters only pass values
    // through.
    VideoFormatFields m_fields;
};

// The general video format; the AMV writer reads its two options from it.
class CVideoFormat final : public TVideoFormat<IVideoFormat>, public IAmvVideoSettings {
public:
    std::shared_ptr<IVideoFormat> Clone() const override;
    int GetOptionA() const override { return m_optionA; }
    void SetOptionA(int value) override { m_optionA = value; }
    int GetOptionB() const override { return m_optionB; }
    void SetOptionB(int value) override { m_optionB = value; }

private:
    // Both options start at 3. The class keeps the shared ResetToDefaults, so a reset leaves them
    // as they are.
    int m_optionA = 3;
    int m_optionB = 3;
};

// A format told apart by its FourCC.
class CVfwVideoFormat final : public TVideoFormat<IVideoFormat> {
public:
    std::shared_ptr<IVideoFormat> Clone() const override;
};

// The RealVideo format. Unlike the AMV options, its three extra settings go back to their defaults
// on reset.
class CRealVideoFormat final : public TVideoFormat<IVideoFormat>, public IRealVideoSettings {
public:
    std::shared_ptr<IVideoFormat> Clone() const override;
    void ResetToDefaults() override;
    int GetEncodingType() const override { return m_encodingType; }
    void SetEncodingType(int value) override { m_encodingType = value; }
    int GetComplexity() const override { return m_complexity; }
    void SetComplexity(int value) override { m_complexity = value; }
    int GetVideoMode() const override { return m_videoMode; }
    void SetVideoMode(int value) override { m_videoMode = value; }

private:
    int m_encodingType = 0;
    int m_complexity = 1;
    int m_videoMode = 0;
};
