#include "engine/H264VideoFormat.h"

namespace {
constexpr int kH264CodecId = 28;
constexpr int kMinQuantizer = 1;
constexpr int kMaxQuantizer = 51;
} // namespace

CH264VideoFormat::CH264VideoFormat() { m_fields.codecId = kH264CodecId; }

std::shared_ptr<IVideoFormat> CH264VideoFormat::Clone() const { return std::make_shared<CH264VideoFormat>(*this); }

void CH264VideoFormat::ResetToDefaults()
{
    TVideoFormat::ResetToDefaults();
    // The statistics file belongs to the run under way, not to the options.
    const QString statFile = m_settings.statFile;
    m_settings = H264Settings();
    m_settings.statFile = statFile;
}

void CH264VideoFormat::SetBitrate(int bitrate)
{
    TVideoFormat::SetBitrate(bitrate);
    // The settings dialog writes a constant quantizer through the bitrate and
    // reads it back as the quantizer.
    if (m_settings.rateMode == 0 && bitrate >= kMinQuantizer && bitrate <= kMaxQuantizer)
        m_settings.quantizer = bitrate;
}
