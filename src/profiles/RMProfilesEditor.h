#pragma once

#include "profiles/SizedSubEditor.h"

struct CDeviceCodecList;
struct CDeviceValueList;
class CProfileSpinEdit;
class QComboBox;
class QLabel;

// Control ids of the RealMedia settings beyond the common stream settings.
enum RealMediaControl {
    kIdRmBitrateLabel = 1180,
    kIdVideoMode = 1177,
    kIdQuality = 1148,
    kIdComplexity = 1179,
    kIdEncodingType = 1176,
    kIdAudioMode = 1155,
    kIdAudioComplexity = 1156,
    kIdAudioFlavor = 1181,
};

// The stream settings of RealMedia: codec, size, rate, bitrate and quality
// with the RealVideo options, and the RealAudio codec with its flavor, mode
// and complexity.
class CRMProfilesEditor : public CSizedSubEditor {
    Q_OBJECT
public:
    CRMProfilesEditor(IProfileSubEditorHost* panel, CProfileManager* manager, int formatId, QWidget* parent = nullptr);

    void FillLists() override;

    void OnAudioCodecChange();

protected:
    void ShowProfile(const std::shared_ptr<IProfile>& profile) override;
    void WriteProfile(const std::shared_ptr<IProfile>& profile) override;

private:
    void BuildControls();
    void FillFlavors(int audioRow);
    void ShowBitrateLabel(int encodingType);

    QString m_bitrateText;
    QString m_maxBitrateText;

    const CDeviceCodecList* m_videoCodecs = nullptr;
    const CDeviceValueList* m_audioCodecs = nullptr;

    CProfileSpinEdit* m_quality = nullptr;
    QLabel* m_bitrateLabel = nullptr;
    QComboBox* m_videoMode = nullptr;
    QComboBox* m_complexity = nullptr;
    QComboBox* m_encodingType = nullptr;
    QComboBox* m_flavor = nullptr;
    QComboBox* m_audioMode = nullptr;
    QComboBox* m_audioComplexity = nullptr;
};
