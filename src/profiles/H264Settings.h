#pragma once

#include "profiles/EncoderRateDialog.h"

#include <memory>

class CProfileSpinEdit;
class IH264EncoderSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QTabWidget;

// The H.264 encoder options of one profile's video stream. It reads them when
// it opens and writes them on Ok only; Restore Defaults shows the component's
// defaults, which Ok then keeps.
class CH264Settings : public CEncoderRateDialog {
    Q_OBJECT
public:
    explicit CH264Settings(QWidget* parent = nullptr);
    ~CH264Settings() override;

    void SetSettings(std::shared_ptr<IH264EncoderSettings> settings);

    void OnOK() override;
    void OnRestoreDefaults() override;
    // Rules, reachable for tests.
    void OnRateModeChange() override;
    void OnTransformRule();
    void OnPSearchRule();
    void OnBFrameRule();
    void OnPartitionDecisionRule();
    void OnMethodRule();
    void OnRefFramesRule();
    void OnCabacRule();
    void OnDeblockingRule();

protected:
    bool LoadSettings() override;
    QString LevelText() const override;

private:
    void BuildPages();
    QWidget* BuildBitratePage();
    QWidget* BuildRateControlPage();
    QWidget* BuildMacroblockPage();
    QWidget* BuildMorePage();
    void ConnectRules();
    void Load(const IH264EncoderSettings& source);

    std::shared_ptr<IH264EncoderSettings> m_settings;
    // The macroblock page's rules wait until the page is built.
    bool m_mbsInitialising = true;

    QTabWidget* m_tab = nullptr;
    // Bitrate page.
    QComboBox* m_level = nullptr;
    // Rate control page.
    CProfileSpinEdit* m_keyframeBoost = nullptr;
    CProfileSpinEdit* m_bReduction = nullptr;
    CProfileSpinEdit* m_variability = nullptr;
    CProfileSpinEdit* m_minQp = nullptr;
    CProfileSpinEdit* m_maxQp = nullptr;
    CProfileSpinEdit* m_maxQpStep = nullptr;
    CProfileSpinEdit* m_sceneCut = nullptr;
    CProfileSpinEdit* m_minIdr = nullptr;
    CProfileSpinEdit* m_maxIdr = nullptr;
    // Macroblocks and frames page.
    QCheckBox* m_transform8x8 = nullptr;
    QCheckBox* m_pSearch8x8 = nullptr;
    QCheckBox* m_bSearch8x8 = nullptr;
    QCheckBox* m_pSearch4x4 = nullptr;
    QCheckBox* m_intra8x8 = nullptr;
    QCheckBox* m_intra4x4 = nullptr;
    CProfileSpinEdit* m_maxBFrames = nullptr;
    CProfileSpinEdit* m_bias = nullptr;
    QCheckBox* m_bReferences = nullptr;
    QCheckBox* m_bidirectional = nullptr;
    QCheckBox* m_adaptive = nullptr;
    QCheckBox* m_weighted = nullptr;
    QComboBox* m_directMode = nullptr;
    // More page.
    QComboBox* m_partitionDecision = nullptr;
    QComboBox* m_method = nullptr;
    CProfileSpinEdit* m_range = nullptr;
    QCheckBox* m_chromaMotion = nullptr;
    CProfileSpinEdit* m_refFrames = nullptr;
    QCheckBox* m_mixedRefs = nullptr;
    CProfileSpinEdit* m_threads = nullptr;
    CProfileSpinEdit* m_noiseReduction = nullptr;
    QCheckBox* m_deblocking = nullptr;
    CProfileSpinEdit* m_strength = nullptr;
    CProfileSpinEdit* m_threshold = nullptr;
    QCheckBox* m_cabac = nullptr;
    QCheckBox* m_trellis = nullptr;
};
