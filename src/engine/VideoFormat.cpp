/*
 * Maps catalogue codec ids to readable names. Each video format component gets a Clone, and the
 * RealVideo one also gets a reset of its own settings.
 */
#include "engine/VideoFormat.h"

QString VideoCodecNameById(int codecId)
{
    // An id not listed gives an empty name, for example codecId 0; several RealVideo ids share one
    // name.
    switch (codecId) {
    case 1: return QStringLiteral("MPEG-1 Video");
    case 2: return QStringLiteral("MPEG-2 Video");
    case 5: return QStringLiteral("H.263");
    case 6:
    case 7:
    case 71:
    case 72:
    case 196608: return QStringLiteral("RealVideo");
    case 8: return QStringLiteral("Motion JPEG");
    case 12: return QStringLiteral("Lossless JPEG");
    case 14: return QStringLiteral("Uncompressed");
    case 20: return QStringLiteral("H.263+");
    case 22: return QStringLiteral("Sorenson Spark");
    case 23: return QStringLiteral("Sorenson Video");
    case 28: return QStringLiteral("H.264/AVC");
    case 63: return QStringLiteral("MPEG-4 Video");
    case 111: return QStringLiteral("AMV Jpeg");
    default: return {};
    }
}

// Copy construction carries every field over, the AMV options included.
std::shared_ptr<IVideoFormat> CVideoFormat::Clone() const { return std::make_shared<CVideoFormat>(*this); }

std::shared_ptr<IVideoFormat> CVfwVideoFormat::Clone() const { return std::make_shared<CVfwVideoFormat>(*this); }

std::shared_ptr<IVideoFormat> CRealVideoFormat::Clone() const { return std::make_shared<CRealVideoFormat>(*this); }

void CRealVideoFormat::ResetToDefaults()
{
    // The shared reset restores only the bitrate and the quality; size, rate and codec keep their
    // values.
    TVideoFormat::ResetToDefaults();
    // A default-constructed object supplies the RealVideo defaults, so they are written in one
    // place only, the member initialisers.
    const CRealVideoFormat defaults;
    m_encodingType = defaults.m_encodingType;
    m_complexity = defaults.m_complexity;
    m_videoMode = defaults.m_videoMode;
}
