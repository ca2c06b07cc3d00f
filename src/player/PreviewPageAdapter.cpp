/*
 * Forwards each IPagePreview call from the converter page to a CPreviewPage, which the constructor
 * creates as a child of the page. The constructor also calls Create with the owner, profile
 * manager and placeholder, and shows the preview. Every forwarding call therefore reaches a
 * preview that has already been created and shown.
 */
#include "player/PreviewPageAdapter.h"

#include "player/PreviewPage.h"

CPreviewPageAdapter::CPreviewPageAdapter(QWidget& page, IPreviewOwner& owner, CProfileManager* manager,
                                         QWidget* placeholder)
    : m_preview(new CPreviewPage(&page))
{
    m_preview->Create(&owner, manager, placeholder);
    m_preview->show();
}

QWidget* CPreviewPageAdapter::Widget() { return m_preview; }
void CPreviewPageAdapter::Close() { m_preview->Close(); }
void CPreviewPageAdapter::Pause() { m_preview->Pause(); }
void CPreviewPageAdapter::OnStop() { m_preview->OnStop(); }
void CPreviewPageAdapter::OnPlayPause() { m_preview->OnPlayPause(); }
void CPreviewPageAdapter::OpenItem(int index) { m_preview->OpenItem(index); }
void CPreviewPageAdapter::ApplyOutputProfile() { m_preview->ApplyOutputProfile(); }
int CPreviewPageAdapter::ShownIndex() const { return m_preview->ShownIndex(); }
void CPreviewPageAdapter::SetVolume(int position) { m_preview->SetVolume(position); }
