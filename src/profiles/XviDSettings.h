#pragma once

#include "profiles/EncoderRateDialog.h"

#include <memory>

class CProfileSpinEdit;
class IXviDEncoderSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;
class QTabWidget;
struct XviDProfileRow;

// The MPEG-4 (XviD) encoder options of one profile's video stream. It reads
// them when it opens and writes them on OK only; Restore Defaults shows the
// component's defaults, which OK then keeps.
class CXviDSettings : public CEncoderRateDialog {
    Q_OBJECT
public:
    explicit CXviDSettings(QWidget* parent = nullptr);
    ~CXviDSettings() override;

    void SetSettings(std::shared_ptr<IXviDEncoderSettings> settings);

    void OnOK() override;
    void OnRestoreDefaults() override;
    // Rules, reachable for tests.
    void OnProfileChange();
    void OnRateModeChange() override;
    void OnUseBVops();
    void OnOptimization();

protected:
    bool LoadSettings() override;
    QString LevelText() const override;

private:
    void BuildPages();
    QWidget* BuildMainPage();
    QWidget* BuildMotionPage();
    QWidget* BuildQuantizationPage();
    QWidget* BuildBVopsPage();
    QWidget* BuildOptimizationPage();
    void ConnectRules();
    void Load(const IXviDEncoderSettings& source);
    const XviDProfileRow& ShownProfile() const;

    std::shared_ptr<IXviDEncoderSettings> m_settings;

    // Values kept between the controls and the settings.

    QTabWidget* m_tab = nullptr;
    // Main page.
    QComboBox* m_profile = nullptr;
    QCheckBox* m_quarterPel = nullptr;
    QCheckBox* m_chromaOptimizer = nullptr;
    QCheckBox* m_lumiMasking = nullptr;
    QCheckBox* m_grayscale = nullptr;
    // Motion page.
    QComboBox* m_motionSearch = nullptr;
    QComboBox* m_vhqMode = nullptr;
    CProfileSpinEdit* m_frameDrop = nullptr;
    CProfileSpinEdit* m_maxKeyInterval = nullptr;
    QCheckBox* m_globalMotion = nullptr;
    QCheckBox* m_chromaMotion = nullptr;
    QCheckBox* m_cartoon = nullptr;
    QCheckBox* m_turbo = nullptr;
    // Quantization page.
    QComboBox* m_quantType = nullptr;
    CProfileSpinEdit* m_quantLimits[6] = {};
    QCheckBox* m_trellis = nullptr;
    // B-VOPs page.
    QCheckBox* m_useBVops = nullptr;
    CProfileSpinEdit* m_maxBVops = nullptr;
    CProfileSpinEdit* m_bQuantRatio = nullptr;
    CProfileSpinEdit* m_bQuantOffset = nullptr;
    // Optimization page.
    QRadioButton* m_autoDetect = nullptr;
    QRadioButton* m_force = nullptr;
    QCheckBox* m_cpu[6] = {};
};
