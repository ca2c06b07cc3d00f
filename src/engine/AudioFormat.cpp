/*
 * Converts between the audio format's int fields and the wave-format structure, clamping values
 * that do not fit either side, and maps codec ids to display names. The MP3, AAC and Real
 * subclasses set a matching format tag and codec id, and each Clone copy-constructs its own type
 * into a shared pointer.
 */
#include "engine/AudioFormat.h"

#include <limits>

namespace {

// Wave format tags of the compressed kinds.
constexpr int kWaveFormatMp3 = 0x0055;
constexpr int kWaveFormatAac = 0x00FF;
constexpr int kWaveFormatReal = 0x2004;

// Negative values become 0, and values above 65535 become 65535.
std::uint16_t ToWord(int value)
{
    if (value < 0)
        return 0;
    if (value > std::numeric_limits<std::uint16_t>::max())
        return std::numeric_limits<std::uint16_t>::max();
    return static_cast<std::uint16_t>(value);
}

// Values above the int maximum are capped at that maximum.
int ToInt(std::uint32_t value)
{
    return value > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                               : static_cast<int>(value);
}

} // namespace

QString AudioCodecNameById(int codecId)
{
    // Unknown ids give an empty string, and several ids share one name.
    switch (codecId) {
    case 65536: return QStringLiteral("PCM");
    case 65542: return QStringLiteral("u-Law");
    case 65543: return QStringLiteral("a-Law");
    case 69632:
    case 69633:
    case 69651: return QStringLiteral("IMA ADPCM");
    case 69638: return QStringLiteral("MS ADPCM");
    case 73728: return QStringLiteral("AMR NB");
    case 73729: return QStringLiteral("AMR WB");
    case 86016: return QStringLiteral("MP2");
    case 86017: return QStringLiteral("MP3");
    case 86018: return QStringLiteral("AAC");
    case 86020: return QStringLiteral("AC3");
    case 86022: return QStringLiteral("Vorbis");
    case 86039:
    case 86061:
    case 196610: return QStringLiteral("RealAudio");
    case 86049: return QStringLiteral("GSM 6.10");
    default: return {};
    }
}

WaveFormat CAudioFormatBase::GetWaveFormat() const
{
    WaveFormat format;
    format.formatTag = ToWord(m_fields.formatId);
    format.channels = ToWord(m_fields.channels);
    format.samplesPerSec = m_fields.sampleRate > 0 ? static_cast<std::uint32_t>(m_fields.sampleRate) : 0;
    // Bits per second become bytes per second, truncated: 128000 gives 16000 and 1001 gives 125. A
    // non-positive bitrate gives 0.
    format.avgBytesPerSec = m_fields.bitrate > 0 ? static_cast<std::uint32_t>(m_fields.bitrate / 8) : 0;
    format.blockAlign = ToWord(m_fields.blockAlign);
    format.bitsPerSample = ToWord(m_fields.bitsPerSample);
    return format;
}

void CAudioFormatBase::SetWaveFormat(const WaveFormat& format)
{
    m_fields.formatId = format.formatTag;
    m_fields.channels = format.channels;
    m_fields.sampleRate = ToInt(format.samplesPerSec);
    m_fields.blockAlign = format.blockAlign;
    m_fields.bitsPerSample = format.bitsPerSample;
    // Bytes per second times 8. The guard keeps the product from wrapping in 32 bits, and ToInt
    // then caps it at the int maximum. 16000 gives 128000, and a bitrate that was not a multiple
    // of 8 does not return unchanged.
    m_fields.bitrate = ToInt(format.avgBytesPerSec > std::numeric_limits<std::uint32_t>::max() / 8
                                 ? std::numeric_limits<std::uint32_t>::max()
                                 : format.avgBytesPerSec * 8);
}

std::shared_ptr<IAudioFormat> CAudioFormat::Clone() const { return std::make_shared<CAudioFormat>(*this); }

CMp3AudioFormat::CMp3AudioFormat()
{
    m_fields.formatId = kWaveFormatMp3;
    // This codec id is the one AudioCodecNameById names MP3.
    m_fields.codecId = 86017;
}

std::shared_ptr<IAudioFormat> CMp3AudioFormat::Clone() const { return std::make_shared<CMp3AudioFormat>(*this); }

CAacAudioFormat::CAacAudioFormat()
{
    m_fields.formatId = kWaveFormatAac;
    // This codec id is the one AudioCodecNameById names AAC.
    m_fields.codecId = 86018;
}

std::shared_ptr<IAudioFormat> CAacAudioFormat::Clone() const { return std::make_shared<CAacAudioFormat>(*this); }

CRealAudioFormat::CRealAudioFormat()
{
    m_fields.formatId = kWaveFormatReal;
    // This codec id is one of those AudioCodecNameById names RealAudio.
    m_fields.codecId = 86039;
}

std::shared_ptr<IAudioFormat> CRealAudioFormat::Clone() const { return std::make_shared<CRealAudioFormat>(*this); }
