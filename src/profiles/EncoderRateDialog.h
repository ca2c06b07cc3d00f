#pragma once

#include "profiles/EncoderLevelFit.h"

#include <QComboBox>
#include <QDialog>

#include <memory>
#include <utility>
#include <vector>

class CProfileSpinEdit;
class QLabel;
class QShowEvent;
class QSlider;
class QTabWidget;

// What the XviD and H.264 dialogs share: the pass list, the rate mode list and
// the number box with its slider, kept in step with each other; the range each
// rate mode shows; Ok and Restore Defaults; the minimum and maximum boxes kept
// in order; and reading the settings when they are set or at the latest when
// the dialog shows. The rate modes are 0 target bitrate (kbit/s), 1 target
// size (MB), 2 quantizer.
class CEncoderRateDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    virtual void OnRateModeChange() = 0;
    // Ok writes the settings; Restore Defaults shows the component's defaults, which Ok then keeps.
    virtual void OnOK() = 0;
    virtual void OnRestoreDefaults() = 0;
    void OnPassChange();
    void OnNumberChange();
    void OnSliderChange();

protected:
    void showEvent(QShowEvent* event) override;
    // Reads the settings into the controls; false without settings.
    virtual bool LoadSettings() = 0;
    // Shows a copy of the settings brought within what the dialog shows (its
    // level's ceiling, its boxes' ranges), so that Ok writes the values shown;
    // what had to change is told once the dialog shows.
    template <class Settings, class Load>
    void LoadFitted(const Settings& settings, Load load)
    {
        auto copy = std::dynamic_pointer_cast<Settings>(settings.Clone());
        m_fitted = copy ? FitEncoderToLevel(*copy) : std::vector<CEncoderFit>();
        load(copy ? *copy : settings);
    }
    // The profile and level the list shows, empty for none.
    virtual QString LevelText() const = 0;
    // Reads the settings now when there are some, else when the dialog shows.
    void LoadWhenSet()
    {
        m_resetPending = false;
        m_loaded = LoadSettings();
    }
    // Shows the defaults of a copy of the settings; the settings change only on Ok.
    template <class Settings, class Load>
    void ShowDefaults(const std::shared_ptr<Settings>& settings, Load load)
    {
        if (!settings)
            return;
        auto copy = std::dynamic_pointer_cast<Settings>(settings->Clone());
        if (!copy)
            return;
        copy->ResetToDefaults();
        m_resetPending = true;
        load(*copy);
    }
    // The pages with Ok and Restore Defaults under them.
    void AddPagesAndButtons(QTabWidget* pages, unsigned okText, unsigned defaultsText, int defaultsId);
    // The number box and slider for the rate mode: a bitrate up to maximumKbps,
    // a size, or a quantizer between the two given, with the range's labels.
    void ShowRateMode(int maximumKbps, int quantMin, int quantMax, unsigned quantMinText, unsigned quantMaxText);

    // A minimum and a maximum box of one range: the end the user settles past
    // the other takes the other along, so the pair never stands reversed.
    void LinkMinMax(CProfileSpinEdit* minimum, CProfileSpinEdit* maximum);
    // A reversed pair that came from the settings shows, and is written, as
    // the encoder takes it: the minimum down at the maximum.
    void OrderMinMaxPairs();

    // Two passes offer no quantizer mode; the chosen mode stays when it still exists.
    void FillRateModes(bool twoPasses);
    int RateMode() const { return m_rateMode->currentIndex(); }

    bool m_loaded = false;
    bool m_resetPending = false;
    QLabel* m_lowLabel = nullptr;
    QLabel* m_highLabel = nullptr;

    // Set while the dialog fills its own controls; change handlers then return at once.
    bool m_updating = false;
    int m_kbps = 0;
    int m_megabytes = 0;
    int m_quantizer = 0;

    QComboBox* m_pass = nullptr;
    QComboBox* m_rateMode = nullptr;
    CProfileSpinEdit* m_number = nullptr;
    QSlider* m_slider = nullptr;

private:
    void TellFitted();

    std::vector<std::pair<CProfileSpinEdit*, CProfileSpinEdit*>> m_minMaxPairs;
    std::vector<CEncoderFit> m_fitted;
};
