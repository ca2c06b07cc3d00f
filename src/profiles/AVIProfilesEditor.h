#pragma once

#include "profiles/ProfileSubEditor.h"

#include <functional>
#include <memory>

struct CDeviceCodecList;
struct CDeviceValueList;
class CProfileSpinEdit;
class IProfile;
class IVideoFormat;
class QComboBox;
class QDialog;
class QPushButton;

// Control ids of the stream settings, kept as object names.
enum StreamSettingsControl {
    kIdVideoCodec = 1141,
    kIdConfigure = 1136,
    kIdFrameRate = 1146,
    kIdResolution = 1143,
    kIdWidth = 1144,
    kIdHeight = 1145,
    kIdAspect = 1147,
    kIdBitrate = 1142,
    kIdAudioCodec = 1151,
    kIdSampleRate = 1153,
    kIdChannels = 1154,
    kIdAudioBitrate = 1152,
};

// Runs an encoder settings dialog modally and returns its result; tests
// install their own so that nothing blocks. An empty runner restores exec().
using SettingsDialogRunner = std::function<int(QDialog&)>;
void SetSettingsDialogRunner(SettingsDialogRunner runner);
int RunSettingsDialog(QDialog& dialog);

// The stream settings of every output format but Windows Media and
// RealMedia: the codecs, sizes, rates and audio choices the format offers on
// the current device, and the encoder settings of the chosen codec.
class CAVIProfilesEditor : public CProfileSubEditor {
    Q_OBJECT
public:
    CAVIProfilesEditor(CProfilesPanel* panel, CProfileManager* manager, int formatId, QWidget* parent = nullptr);

    void FillLists() override;
    void LoadFromProfile() override;
    void ApplyToProfile();

    // Handlers, reachable for tests.
    void OnResolutionChange();
    void OnSizeEdit();
    void OnWidthKillFocus();
    void OnHeightKillFocus();
    void OnFrameRateChange();
    void OnAudioCodecChange();
    void OnConfigure();
    void FilterMtvBitrates();
    void Apply();

private:
    void OnInitDialog();
    void BuildControls();
    void FillAudioBitrates(int audioRow);
    void EnableVideoControls(int codecRow, const IVideoFormat* video);
    void EnableAudioControls(int audioRow);
    void SelectSizeMatch(int firstEntry);
    void LimitM4vBitrate(int codecRow, int audioKbps);
    void RoundSize(CProfileSpinEdit* edit);
    bool BitrateInUse() const;

    CProfileManager* m_manager;
    CProfilesPanel* m_panel;
    bool m_updating = false;
    int m_formatId = -1;

    const CDeviceCodecList* m_videoCodecs = nullptr;
    const CDeviceValueList* m_frameRates = nullptr;
    const CDeviceValueList* m_frameSizes = nullptr;
    const CDeviceValueList* m_aspects = nullptr;
    const CDeviceValueList* m_audioCodecs = nullptr;
    const CDeviceValueList* m_audioBitrates = nullptr;
    const CDeviceValueList* m_ac3Bitrates = nullptr;
    const CDeviceValueList* m_amrBitrates = nullptr;
    const CDeviceValueList* m_sampleRates = nullptr;
    const CDeviceValueList* m_channelCounts = nullptr;

    QPushButton* m_configure = nullptr;
    QComboBox* m_videoCodec = nullptr;
    QComboBox* m_resolution = nullptr;
    QComboBox* m_frameRate = nullptr;
    QComboBox* m_aspect = nullptr;
    CProfileSpinEdit* m_bitrate = nullptr;
    CProfileSpinEdit* m_width = nullptr;
    CProfileSpinEdit* m_height = nullptr;
    QComboBox* m_audioCodec = nullptr;
    QComboBox* m_audioBitrate = nullptr;
    QComboBox* m_sampleRate = nullptr;
    QComboBox* m_channels = nullptr;
};
