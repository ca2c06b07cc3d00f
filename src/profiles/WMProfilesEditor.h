#pragma once

#include "profiles/SizedSubEditor.h"

class CProfileSpinEdit;
class QComboBox;

enum WindowsMediaControl {
    kIdWmAudioCodec = 1048,
    kIdWmAudioFormat = 1055,
};

// The stream settings of Windows Media: the codecs and audio formats this
// machine offers, adjusted by bitrate, quality, frame size and rate.
class CWMProfilesEditor : public CSizedSubEditor {
    Q_OBJECT
public:
    CWMProfilesEditor(IProfileSubEditorHost* panel, CProfileManager* manager, int formatId, QWidget* parent = nullptr);

    void FillLists() override;
    // Fills the formats of the selected audio codec; returns the position to preselect.
    int FillAudioFormats();

    void OnAudioCodecChange();

protected:
    void ShowProfile(const std::shared_ptr<IProfile>& profile) override;
    void WriteProfile(const std::shared_ptr<IProfile>& profile) override;

private:
    void BuildControls();

    CProfileSpinEdit* m_quality = nullptr;
    QComboBox* m_audioFormat = nullptr;
};
