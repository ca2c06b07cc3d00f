#pragma once

#include <QComboBox>
#include <QDialog>

class CProfileSpinEdit;
class QSlider;

// What the XviD and H.264 dialogs share: the pass list, the rate mode list and
// the number box with its slider, kept in step with each other. The rate
// modes are 0 target bitrate (kbit/s), 1 target size (MB), 2 quantizer.
class CEncoderRateDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    virtual void OnRateModeChange() = 0;
    void OnPassChange();
    void OnNumberChange();
    void OnSliderChange();

protected:
    // Two passes offer no quantizer mode; the chosen mode stays when it still exists.
    void FillRateModes(bool twoPasses);
    int RateMode() const { return m_rateMode->currentIndex(); }

    // Set while the dialog fills its own controls; change handlers then return at once.
    bool m_updating = false;
    int m_kbps = 0;
    int m_megabytes = 0;
    int m_quantizer = 0;

    QComboBox* m_pass = nullptr;
    QComboBox* m_rateMode = nullptr;
    CProfileSpinEdit* m_number = nullptr;
    QSlider* m_slider = nullptr;
};
