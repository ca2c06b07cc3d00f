#pragma once

#include "profiles/SizedSubEditor.h"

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

// Runs an encoder settings dialog modally and returns its result; tests
// install their own so that nothing blocks. An empty runner restores exec().
using SettingsDialogRunner = std::function<int(QDialog&)>;
void SetSettingsDialogRunner(SettingsDialogRunner runner);
int RunSettingsDialog(QDialog& dialog);

// The stream settings of every output format but Windows Media and
// RealMedia: the codecs, sizes, rates and audio choices the format offers on
// the current device, and the encoder settings of the chosen codec.
class CAVIProfilesEditor : public CSizedSubEditor {
    Q_OBJECT
public:
    CAVIProfilesEditor(IProfileSubEditorHost* panel, CProfileManager* manager, int formatId, QWidget* parent = nullptr);

    void FillLists() override;

    // Handlers, reachable for tests.
    void OnFrameRateChange();
    void OnAudioCodecChange();
    void OnConfigure();
    void FilterMtvBitrates();

protected:
    void ShowProfile(const std::shared_ptr<IProfile>& profile) override;
    void WriteProfile(const std::shared_ptr<IProfile>& profile) override;

private:
    void OnInitDialog();
    void BuildControls();
    void FillAudioBitrates(int audioRow);
    void EnableVideoControls(int codecRow, const IVideoFormat* video);
    void EnableAudioControls(int audioRow);
    void LimitM4vBitrate(int codecRow, int audioKbps);
    bool BitrateInUse() const;

    const CDeviceCodecList* m_videoCodecs = nullptr;
    const CDeviceValueList* m_audioCodecs = nullptr;
    const CDeviceValueList* m_audioBitrates = nullptr;
    const CDeviceValueList* m_ac3Bitrates = nullptr;
    const CDeviceValueList* m_amrBitrates = nullptr;
    const CDeviceValueList* m_sampleRates = nullptr;
    const CDeviceValueList* m_channelCounts = nullptr;

    QPushButton* m_configure = nullptr;
    QComboBox* m_audioBitrate = nullptr;
    QComboBox* m_sampleRate = nullptr;
    QComboBox* m_channels = nullptr;
};
