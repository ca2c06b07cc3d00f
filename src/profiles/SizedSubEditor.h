#pragma once

#include "profiles/ProfileSubEditor.h"

#include <memory>

struct CDeviceValueList;
class CProfileManager;
class CProfileSpinEdit;
class IAudioFormat;
class IProfile;
class IVideoFormat;
class QComboBox;
class QGroupBox;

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

// What the stream settings of every format share: the codec, rate, aspect,
// bitrate and audio codec controls, and the frame-size list with its width
// and height boxes, kept in step: a list entry fills the boxes, typed sizes
// pick the matching entry, and a box that loses the focus is rounded (to a
// multiple of 8; of 2 for AMV). Each format's editor adds its own controls
// and writes its own streams.
class CSizedSubEditor : public CProfileSubEditor {
    Q_OBJECT
public:
    // Takes the format's frame rates, sizes and aspects on the manager's device.
    CSizedSubEditor(IProfileSubEditorHost* panel, CProfileManager* manager, int formatId, QWidget* parent);

    // Shows the panel's current profile, the controls not answering meanwhile.
    void LoadFromProfile() final;
    // Writes the controls into the current profile.
    void ApplyToProfile();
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
    // What each format shows of a profile and writes into it.
    virtual void ShowProfile(const std::shared_ptr<IProfile>& profile) = 0;
    virtual void WriteProfile(const std::shared_ptr<IProfile>& profile) = 0;

    // The video box with its codec list, the first of its controls.
    QGroupBox* MakeVideoBox();
    // The audio box with its codec list (named codecId), the first of its controls.
    QGroupBox* MakeAudioBox(int codecId);
    // The frame-size list and its width and height boxes, made in that order.
    void MakeSizeControls(QWidget* box);
    void RoundSize(CProfileSpinEdit* edit);
    // The frame-size entry that matches the boxes, looked for from firstEntry on.
    void SelectSizeMatch(int firstEntry);
    // The size, rate and aspect lists for the format.
    void FillPictureLists();
    // The frame size, rate and aspect of a profile's video stream.
    void ShowPicture(const IVideoFormat& video, const IProfile& profile);
    // The list and the boxes of the size follow each other (after they are made).
    void ConnectSizeControls();
    // The video box above the audio box, filling the editor.
    void PlaceBoxes(QGroupBox* videoBox, QGroupBox* audioBox);
    // The last step of writing a profile: it gets its streams back and the
    // aspect mode of the chosen row (the first without one), and the panel shows it.
    void PutProfile(const std::shared_ptr<IProfile>& profile, const std::shared_ptr<IVideoFormat>& video,
                    const std::shared_ptr<IAudioFormat>& audio);

    CProfileManager* m_manager;
    IProfileSubEditorHost* m_panel;
    int m_formatId = -1;
    // Set while the editor fills its own controls; change handlers then return at once.
    bool m_updating = false;

    const CDeviceValueList* m_frameRates = nullptr;
    const CDeviceValueList* m_frameSizes = nullptr;
    const CDeviceValueList* m_aspects = nullptr;

    QComboBox* m_videoCodec = nullptr;
    QComboBox* m_frameRate = nullptr;
    QComboBox* m_aspect = nullptr;
    QComboBox* m_resolution = nullptr;
    CProfileSpinEdit* m_width = nullptr;
    CProfileSpinEdit* m_height = nullptr;
    CProfileSpinEdit* m_bitrate = nullptr;
    QComboBox* m_audioCodec = nullptr;
};
