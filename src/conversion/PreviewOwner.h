#pragma once

// What the preview asks of the page it previews for: the converter page
// answers, and the preview, which lives above this folder, knows nothing
// else of that page.
class IPreviewOwner {
public:
    virtual ~IPreviewOwner() = default;

    // While a conversion runs, the player window is not opened from the preview.
    virtual bool IsConverting() const = 0;
    // The page's choice of title set (title) or audio track; fallback when
    // the page shows no choice.
    virtual int TrackChoice(bool title, int fallback) const = 0;
    // Shows another choice without acting on it.
    virtual void ShowTrackChoice(bool title, int index) = 0;
    // Acts on a choice: the page's item takes it.
    virtual void TrackChosen(bool title, int index) = 0;
    // The page's current item again from its output profile.
    virtual void RefreshCurrentItem() = 0;
};
