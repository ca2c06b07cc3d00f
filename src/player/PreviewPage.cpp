#include "player/PreviewPage.h"

#include "conversion/ConverterPage.h"
#include "controls/Volume.h"
#include "profiles/ProfileManager.h"

#include <QVBoxLayout>

CPreviewPage::CPreviewPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CPreviewPage"));
}

void CPreviewPage::Create(CConverterPage* page, CProfileManager* manager, QWidget* placeholder)
{
    m_page = page;
    m_profileManager = manager;
    setParent(page);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    m_volume = new CVolume(this);
    layout->addWidget(m_volume);
    if (placeholder)
        setGeometry(placeholder->geometry());
}

void CPreviewPage::Close()
{
    m_playing = false;
    m_shownIndex = -1;
    m_seekPosition = 0;
}

void CPreviewPage::Pause() { m_playing = false; }

void CPreviewPage::OnStop()
{
    m_playing = false;
    m_seekPosition = 0;
}

void CPreviewPage::OnPlayPause()
{
    if (m_shownIndex < 0)
        return;
    m_playing = !m_playing;
}

void CPreviewPage::OpenItem(int index)
{
    if (!m_profileManager || index < 0 || index >= static_cast<int>(m_profileManager->Items().size()))
        return;
    m_shownIndex = index;
    m_seekPosition = 0;
    m_playing = false;
}

void CPreviewPage::ApplyOutputProfile() {}
