#pragma once

#include "engine/MediaInterfaces.h"

#include <vector>

// A sample: a block of PCM audio in its own buffer, or a video frame by reference.
class CMediaBuffer final : public IMediaSample {
public:
    CMediaBuffer() = default;
    explicit CMediaBuffer(std::shared_ptr<IVideoFrame> frame) : m_frame(std::move(frame)) {}

    // A block of sound in the given format that starts at position (ms);
    // position moves on to its end.
    static std::shared_ptr<CMediaBuffer> Sound(const CAudioStreamFormat& format, std::vector<std::uint8_t> data,
                                               double& position);

    HRESULT SetFormat(const CAudioStreamFormat& format) override;
    CAudioStreamFormat GetFormat() const override { return m_format; }
    HRESULT SetSize(std::int32_t bytes) override;
    std::int32_t GetSize() const override { return static_cast<std::int32_t>(m_data.size()); }
    std::uint8_t* GetBuffer() override { return m_data.empty() ? nullptr : m_data.data(); }
    std::shared_ptr<IVideoFrame> GetVideoFrame() const override { return m_frame; }
    std::shared_ptr<IMediaSample> Clone() const override;
    double GetStart() const override { return m_start; }
    void SetStart(double ms) override { m_start = ms; }
    double GetEnd() const override { return m_end; }
    void SetEnd(double ms) override { m_end = ms; }
    double GetDuration() const override { return m_duration; }
    void SetDuration(double ms) override { m_duration = ms; }

    std::vector<std::uint8_t>& Data() { return m_data; }

private:
    CAudioStreamFormat m_format;
    std::vector<std::uint8_t> m_data;
    std::shared_ptr<IVideoFrame> m_frame;
    double m_start = 0.0;
    double m_end = 0.0;
    double m_duration = 0.0;
};

