#include "profiles/EncoderRateDialog.h"

#include "profiles/EditorHelpers.h"
#include "profiles/EditorStrings.h"
#include "profiles/ProfileSpinEdit.h"

#include <QSlider>

using namespace editors;

void CEncoderRateDialog::FillRateModes(bool twoPasses)
{
    const bool updating = m_updating;
    m_updating = true;
    const int position = m_rateMode->currentIndex();
    m_rateMode->clear();
    for (int i = 0; i < (twoPasses ? 2 : 3); ++i)
        m_rateMode->addItem(Text(kIdsRateModeFirst + static_cast<unsigned>(i)));
    m_rateMode->setCurrentIndex(position < m_rateMode->count() ? position : -1);
    m_updating = updating;
}

void CEncoderRateDialog::OnPassChange()
{
    if (m_updating)
        return;
    const bool twoPasses = m_pass->currentIndex() == 1;
    const int position = m_rateMode->currentIndex();
    FillRateModes(twoPasses);
    if (twoPasses && position == 2) {
        m_updating = true;
        m_rateMode->setCurrentIndex(0);
        m_updating = false;
    }
    OnRateModeChange();
}

void CEncoderRateDialog::OnNumberChange()
{
    if (m_updating)
        return;
    m_updating = true;
    const int value = m_number->GetValue();
    switch (RateMode()) {
    case 0: m_kbps = value; m_slider->setValue(value); break;
    case 1: m_megabytes = value; break;
    case 2: m_quantizer = value; m_slider->setValue(value); break;
    default: break;
    }
    m_updating = false;
}

void CEncoderRateDialog::OnSliderChange()
{
    if (m_updating)
        return;
    m_updating = true;
    m_number->SetValue(m_slider->value());
    m_updating = false;
    OnNumberChange();
}
