#pragma once

#include "profiles/SizedSubEditor.h"

struct CDeviceValueList;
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
    CWMProfilesEditor(CProfilesPanel* panel, CProfileManager* manager, int formatId, QWidget* parent = nullptr);

    void FillLists() override;
    void LoadFromProfile() override;
    void ApplyToProfile() override;
    // Fills the formats of the selected audio codec; returns the position to preselect.
    int FillAudioFormats();

    void OnAudioCodecChange();

private:
    void BuildControls();

    CProfileManager* m_manager;
    CProfilesPanel* m_panel;
    int m_formatId = -1;

    const CDeviceValueList* m_frameRates = nullptr;
    const CDeviceValueList* m_aspects = nullptr;

    QComboBox* m_videoCodec = nullptr;
    CProfileSpinEdit* m_bitrate = nullptr;
    CProfileSpinEdit* m_quality = nullptr;
    QComboBox* m_aspect = nullptr;
    QComboBox* m_frameRate = nullptr;
    QComboBox* m_audioCodec = nullptr;
    QComboBox* m_audioFormat = nullptr;
};
