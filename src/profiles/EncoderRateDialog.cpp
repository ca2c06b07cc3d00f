/*
 * Holds what the encoder dialogs share. It keeps the pass list, the rate mode list, the number box
 * and the slider in step, and it tells once what loading had to change to fit the level. Every
 * change handler returns at once while m_updating is set, and methods that fill controls
 * themselves put back the flag they found, so such calls can nest. The number box keeps one value
 * per rate mode in m_kbps, m_megabytes and m_quantizer. Fits gathered while loading wait in
 * m_fitted until showEvent posts TellFitted.
 */
#include "profiles/EncoderRateDialog.h"

#include "framework/MessageBox.h"
#include "profiles/EditorHelpers.h"
#include "profiles/EditorStrings.h"
#include "profiles/ProfileSpinEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using namespace editors;

namespace {

// A changed value in the words of the dialog: "Target bitrate: 600 kbps → 384 kbps".
QString DescribeFit(const CEncoderFit& fit)
{
    const auto change = [](unsigned label, const QString& was, const QString& now) {
        return Text(label) + QStringLiteral(": ") + was + QStringLiteral(" \u2192 ") + now;
    };
    // Any unit follows both numbers, e.g. 600 and 384, each with the kbps suffix.
    const auto number = [&](unsigned label, const QString& unit = QString()) {
        return change(label, QString::number(fit.was) + unit, QString::number(fit.now) + unit);
    };
    // Each tool line reads yes to no, whatever fit.was and fit.now hold; the label counts from the
    // XviD label list.
    const auto tool = [&](int label) {
        return change(kIdsXviDLabelFirst + static_cast<unsigned>(label), Text(kIdsYes), Text(kIdsNo));
    };
    // Only types 0 and 1 have names in the string list; any other value shows as its number.
    const auto quantType = [](int type) {
        if (type != 0 && type != 1)
            return QString::number(type);
        return Text(kIdsXviDQuantTypeFirst + static_cast<unsigned>(type));
    };
    switch (fit.what) {
    case EncoderValue::Bitrate: return number(kIdsRateModeFirst, Text(kIdsKbpsSuffix));
    case EncoderValue::TargetSize: return number(kIdsRateModeFirst + 1);
    case EncoderValue::Quantizer: return number(kIdsRateModeFirst + 2);
    case EncoderValue::QuarterPel: return tool(2);
    case EncoderValue::LumiMasking: return tool(4);
    case EncoderValue::GlobalMotion: return tool(10);
    case EncoderValue::QuantType:
        return change(kIdsXviDLabelFirst + 14, quantType(fit.was), quantType(fit.now));
    case EncoderValue::BVops: return tool(22);
    }
    return QString();
}

} // namespace

// The old position survives only while it still exists. With two passes the list has two items, so
// a quantizer choice (2) becomes -1, no choice.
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

// Each pair is also kept for OrderMinMaxPairs. Settling a minimum of 40 against a maximum of 30
// raises the maximum to 40.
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
    // Unlike the interactive rule, the minimum always gives way here: 40 and 30 become 30 and 30.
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
    // FillRateModes left the list without a choice when the quantizer mode vanished. The first
    // mode is chosen under the guard, so OnRateModeChange runs only once, below.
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
    // Each mode keeps its own value, so switching modes and back shows the earlier number. The
    // size mode moves no slider.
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
    // Set under the guard so the box's change signal returns at once; OnNumberChange is then
    // called directly to store the value.
    m_number->SetValue(m_slider->value());
    m_updating = false;
    OnNumberChange();
}

void CEncoderRateDialog::showEvent(QShowEvent* event)
{
    // Settings that were missing when set are read at the first show, and not again on later
    // shows.
    if (!m_loaded)
        m_loaded = LoadSettings();
    QDialog::showEvent(event);
    // Told over the dialog once it stands on the screen.
    if (!m_fitted.empty())
        QTimer::singleShot(0, this, [this] { TellFitted(); });
}

void CEncoderRateDialog::TellFitted()
{
    // A dialog closed again before this came has nothing left to tell.
    if (m_fitted.empty() || !isVisible())
        return;
    QStringList lines;
    // std::exchange empties m_fitted, so the fits are told once even if the dialog shows again.
    for (const CEncoderFit& fit : std::exchange(m_fitted, {}))
        lines << DescribeFit(fit);
    // With no level chosen the text is empty, and the window title names the dialog instead.
    const QString level = LevelText();
    ShowMessageBox(QString(),
                   Text(kIdsFittedToLevel).arg(level.isEmpty() ? windowTitle() : level) + QStringLiteral("\n\n")
                       + lines.join(QLatin1Char('\n')),
                   windowTitle(), kMbOk | kMbIconWarning, this);
}

void CEncoderRateDialog::AddPagesAndButtons(QTabWidget* pages, unsigned okText, unsigned defaultsText, int defaultsId)
{
    auto* ok = Named(new QPushButton(Text(okText), this), 1002);
    auto* defaults = Named(new QPushButton(Text(defaultsText), this), defaultsId);
    // Ok takes Enter; Restore Defaults never becomes the default through focus.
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
    // Enabled first, because the size mode disables it and the next mode must bring it back.
    m_slider->setEnabled(true);
    switch (RateMode()) {
    case 0:
        m_number->SetRange(kEncoderMinKbps, maximumKbps);
        m_slider->setRange(kEncoderMinKbps, maximumKbps);
        m_number->SetValue(m_kbps);
        // Read back, so the stored bitrate is the one the box holds within its new range, and the
        // slider follows that value.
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
        // The same read back for the quantizer, within quantMin to quantMax.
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
