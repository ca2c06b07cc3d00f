#pragma once

class QWidget;

// The preview of the current item as the converter page drives it. The
// preview page lives above this folder and knows the page only as its
// IPreviewOwner; the page's windows make it.
class IPagePreview {
public:
    virtual ~IPagePreview() = default;
    virtual QWidget* Widget() = 0;
    virtual void Close() = 0;
    virtual void Pause() = 0;
    virtual void OnStop() = 0;
    virtual void OnPlayPause() = 0;
    virtual void OpenItem(int index) = 0;
    virtual void ApplyOutputProfile() = 0;
    virtual int ShownIndex() const = 0;
    virtual void SetVolume(int position) = 0;
};
