#pragma once

#include "profiles/ProfileSubEditor.h"

class CDeviceValueList;
class CProfileSpinEdit;
class QComboBox;

// A sub-editor with the frame-size list and its width and height boxes, kept
// in step: a list entry fills the boxes, typed sizes pick the matching entry,
// and a box that loses the focus is rounded to a multiple of 8.
class CSizedSubEditor : public CProfileSubEditor {
    Q_OBJECT
public:
    using CProfileSubEditor::CProfileSubEditor;

    // Writes the controls into the current profile.
    virtual void ApplyToProfile() = 0;
    // The same, unless the editor is filling its own controls.
    void Apply()
    {
        if (!m_updating)
            ApplyToProfile();
    }

    void OnResolutionChange();
    void OnSizeEdit();
    void OnWidthKillFocus();
    void OnHeightKillFocus();

protected:
    void RoundSize(CProfileSpinEdit* edit);

    // Set while the editor fills its own controls; change handlers then return at once.
    bool m_updating = false;
    const CDeviceValueList* m_frameSizes = nullptr;
    QComboBox* m_resolution = nullptr;
    CProfileSpinEdit* m_width = nullptr;
    CProfileSpinEdit* m_height = nullptr;
};
