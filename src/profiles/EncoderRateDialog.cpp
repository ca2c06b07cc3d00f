#include "profiles/EncoderRateDialog.h"

#include "profiles/EditorHelpers.h"
#include "profiles/EditorStrings.h"
#include "profiles/EncoderLevelFit.h"
#include "profiles/ProfileSpinEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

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

void CEncoderRateDialog::LinkMinMax(CProfileSpinEdit* minimum, CProfileSpinEdit* maximum)
{
    m_minMaxPairs.emplace_back(minimum, maximum);
    connect(minimum, &CProfileSpinEdit::valueSettled, this, [minimum, maximum] {
        if (minimum->GetValue() > maximum->GetValue())
            maximum->SetValue(minimum->GetValue());
    });
    connect(maximum, &CProfileSpinEdit::valueSettled, this, [minimum, maximum] {
        if (maximum->GetValue() < minimum->GetValue())
            minimum->SetValue(maximum->GetValue());
    });
}

void CEncoderRateDialog::OrderMinMaxPairs()
{
    for (const auto& [minimum, maximum] : m_minMaxPairs) {
        if (minimum->GetValue() > maximum->GetValue())
            minimum->SetValue(maximum->GetValue());
    }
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

void CEncoderRateDialog::showEvent(QShowEvent* event)
{
    if (!m_loaded)
        m_loaded = LoadSettings();
    QDialog::showEvent(event);
}

void CEncoderRateDialog::AddPagesAndButtons(QTabWidget* pages, unsigned okText, unsigned defaultsText, int defaultsId)
{
    auto* ok = Named(new QPushButton(Text(okText), this), 1002);
    auto* defaults = Named(new QPushButton(Text(defaultsText), this), defaultsId);
    ok->setDefault(true);
    defaults->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(defaults, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
}

void CEncoderRateDialog::ShowRateMode(int maximumKbps, int quantMin, int quantMax, unsigned quantMinText,
                                      unsigned quantMaxText)
{
    const bool updating = m_updating;
    m_updating = true;
    m_slider->setEnabled(true);
    switch (RateMode()) {
    case 0:
        m_number->SetRange(kEncoderMinKbps, maximumKbps);
        m_slider->setRange(kEncoderMinKbps, maximumKbps);
        m_number->SetValue(m_kbps);
        m_kbps = m_number->GetValue();
        m_slider->setValue(m_kbps);
        m_lowLabel->setText(QString::number(kEncoderMinKbps) + Text(kIdsKbpsSuffix));
        m_highLabel->setText(QString::number(maximumKbps) + Text(kIdsKbpsSuffix));
        break;
    case 1:
        m_number->SetRange(kEncoderMinMegabytes, kEncoderMaxMegabytes);
        m_number->SetValue(m_megabytes);
        m_megabytes = m_number->GetValue();
        // A size has no slider: the end labels of a bitrate would read as its range.
        m_slider->setEnabled(false);
        m_lowLabel->clear();
        m_highLabel->clear();
        break;
    case 2:
        m_number->SetRange(quantMin, quantMax);
        m_slider->setRange(quantMin, quantMax);
        m_number->SetValue(m_quantizer);
        m_quantizer = m_number->GetValue();
        m_slider->setValue(m_quantizer);
        m_lowLabel->setText(Text(quantMinText));
        m_highLabel->setText(Text(quantMaxText));
        break;
    default:
        break;
    }
    m_updating = updating;
}
