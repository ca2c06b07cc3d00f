#pragma once

#include "conversion/ConverterPageWindows.h"

class CPreviewPage;

// The preview page as the converter page drives it, made in the page's
// placeholder and owned by the page as its child widget.
class CPreviewPageAdapter final : public IPagePreview {
public:
    CPreviewPageAdapter(CConverterPage& page, QWidget* placeholder);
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
