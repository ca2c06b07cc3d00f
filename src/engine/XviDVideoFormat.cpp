#include "engine/XviDVideoFormat.h"

namespace {
constexpr int kXviDCodecId = 63;
}

CXviDVideoFormat::CXviDVideoFormat() { m_fields.codecId = kXviDCodecId; }

std::shared_ptr<IVideoFormat> CXviDVideoFormat::Clone() const { return std::make_shared<CXviDVideoFormat>(*this); }

void CXviDVideoFormat::ResetToDefaults()
{
    TVideoFormat::ResetToDefaults();
    // The statistics file belongs to the run under way, not to the options.
    const QString statFile = m_settings.statFile;
    m_settings = XviDSettings();
    m_settings.statFile = statFile;
}
