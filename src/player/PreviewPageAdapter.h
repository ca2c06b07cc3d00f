#pragma once

#include "conversion/PagePreview.h"

class CPreviewPage;
class CProfileManager;
class IPreviewOwner;

// The preview page as the converter page drives it, made over the page's
// placeholder as a child of the page. It knows the page only as the owner
// the preview asks.
class CPreviewPageAdapter final : public IPagePreview {
public:
    CPreviewPageAdapter(QWidget& page, IPreviewOwner& owner, CProfileManager* manager, QWidget* placeholder);
    CPreviewPage* Page() const { return m_preview; }

    QWidget* Widget() override;
    void Close() override;
    void Pause() override;
    void OnStop() override;
    void OnPlayPause() override;
    void OpenItem(int index) override;
    void ApplyOutputProfile() override;
    int ShownIndex() const override;
    void SetVolume(int position) override;

private:
    CPreviewPage* m_preview;
};
