/*
 * Edits the H.264 encoder options of one profile on four tabbed pages built by the constructor.
 * Settings reach Load through LoadFitted; Load fills every control under m_updating and then runs
 * each rule to set which controls are enabled. OnOK writes every control back into the shared
 * settings object, and it starts from defaults when Restore Defaults was used. Each rule enables
 * or disables controls from the value of the one they depend on. The bitrate field holds three
 * modes: a positive bitrate in bit/s, a negative size, or the quantizer.
 */
#include "profiles/H264Settings.h"

#include "engine/ProfileInterfaces.h"
#include "profiles/Catalogue.h"
#include "profiles/EditorHelpers.h"
#include "profiles/EditorStrings.h"
#include "profiles/EncoderLevelFit.h"
#include "profiles/ProfileSpinEdit.h"
#include "profiles/SettingsPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace editors;
using namespace settings_pages;

namespace {

// String ids counted from the first H.264 label and the first More page label, in the order the
// pages use them.
unsigned Label(int n) { return kIdsH264LabelFirst + static_cast<unsigned>(n); }
unsigned MoreLabel(int n) { return kIdsH264MoreLabelFirst + static_cast<unsigned>(n); }

// Bits of the partitions mask. Load reads each one into its check box, and OnOK rebuilds the mask
// from these five alone, so no other bit is written back.
constexpr std::uint32_t kPartP8x8 = 0x10;
constexpr std::uint32_t kPartB8x8 = 0x100;
constexpr std::uint32_t kPartP4x4 = 0x20;
constexpr std::uint32_t kPartI8x8 = 0x02;
constexpr std::uint32_t kPartI4x4 = 0x01;

constexpr int kLastSubpelItem = 6; // "6b (RDO on B-frames)"

// Ratios are shown as whole percents; the small addend keeps 1.4 from showing 39.
int Percent(double value) { return static_cast<int>(value * 100.0 + 0.00001); }

} // namespace

CH264Settings::CH264Settings(QWidget* parent)
    : CEncoderRateDialog(parent)
{
    setObjectName(QStringLiteral("161"));
    setWindowTitle(Text(kIdsH264Caption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The pages come first, because LinkMinMax needs the rate control boxes to exist.
    BuildPages();
    LinkMinMax(m_minQp, m_maxQp);
    LinkMinMax(m_minIdr, m_maxIdr);
}

CH264Settings::~CH264Settings() = default;

void CH264Settings::BuildPages()
{
    // Held for the whole build, so values set while filling the lists run no handler.
    m_updating = true;
    m_tab = Named(new QTabWidget(this), 1001);
    m_tab->setDocumentMode(true);
    QWidget* const pages[4] = {BuildBitratePage(), BuildRateControlPage(), BuildMacroblockPage(), BuildMorePage()};
    for (int i = 0; i < 4; ++i)
        m_tab->addTab(pages[i], TabTitle(kIdsH264TabFirst + static_cast<unsigned>(i)));

    AddPagesAndButtons(m_tab, kIdsH264Ok, kIdsH264RestoreDefaults, 1003);
    // Rules are connected only once every widget exists, because the handlers read controls on
    // several pages.
    ConnectRules();
    // From here the macroblock rules act; Load runs them with real values.
    m_mbsInitialising = false;
    m_updating = false;
}

QWidget* CH264Settings::BuildBitratePage()
{
    auto* bitrate = Named(new QWidget, 160);
    m_level = Named(new QComboBox(bitrate), 1004);
    // Each level item carries its level value as data, which Load finds with findData and which
    // OnRateModeChange and OnOK read back.
    for (int i = 0; i < static_cast<int>(H264LevelTable.size()); ++i)
        m_level->addItem(Text(kIdsH264LevelFirst + static_cast<unsigned>(i)), H264LevelTable[static_cast<size_t>(i)].level);
    m_pass = MakeList(bitrate, 1005, kIdsSinglePass, 2);
    m_rateMode = Named(new QComboBox(bitrate), 1006);
    // ShowRateMode replaces this starting range for each rate mode.
    m_number = MakeNumber(bitrate, 1007, kEncoderMinKbps, kEncoderUnlimitedKbps);
    m_slider = Named(new QSlider(Qt::Horizontal, bitrate), 1009);
    m_lowLabel = Named(new QLabel(bitrate), 1010);
    m_highLabel = Named(new QLabel(bitrate), 1011);
    m_highLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* bitrateLayout = new QGridLayout(bitrate);
    bitrateLayout->addWidget(new QLabel(Text(kIdsH264LevelLabel)), 0, 0);
    bitrateLayout->addWidget(m_level, 0, 1, 1, 2);
    bitrateLayout->addWidget(new QLabel(Text(kIdsH264EncodingType)), 1, 0);
    bitrateLayout->addWidget(m_pass, 1, 1, 1, 2);
    bitrateLayout->addWidget(m_rateMode, 2, 0);
    bitrateLayout->addWidget(m_number, 2, 1, 1, 2);
    bitrateLayout->addWidget(m_slider, 3, 0, 1, 3);
    bitrateLayout->addWidget(m_lowLabel, 4, 0);
    bitrateLayout->addWidget(m_highLabel, 4, 2);
    bitrateLayout->setRowStretch(5, 1);
    return bitrate;
}

QWidget* CH264Settings::BuildRateControlPage()
{
    auto* rate = Named(new QWidget, 159);
    m_keyframeBoost = MakeNumber(rate, 1012, 0, 100);
    m_bReduction = MakeNumber(rate, 1013, 0, 100);
    m_variability = MakeNumber(rate, 1014, 0, 100);
    m_minQp = MakeNumber(rate, 1015, kH264Quantizers.minimum, kH264Quantizers.maximum);
    m_maxQp = MakeNumber(rate, 1016, kH264Quantizers.minimum, kH264Quantizers.maximum);
    m_maxQpStep = MakeNumber(rate, 1017, 1, 50);
    m_sceneCut = MakeNumber(rate, 1018, -1, 100);
    m_minIdr = MakeNumber(rate, 1019, 0, 10000);
    m_maxIdr = MakeNumber(rate, 1020, 0, 10000);
    auto* rateLayout = new QFormLayout(rate);
    // Row i takes Label(i), so this order must match the label list.
    CProfileSpinEdit* const rateNumbers[9] = {m_keyframeBoost, m_bReduction, m_variability, m_minQp, m_maxQp,
                                              m_maxQpStep,     m_sceneCut,   m_minIdr,      m_maxIdr};
    for (int i = 0; i < 9; ++i)
        rateLayout->addRow(Text(Label(i)), rateNumbers[i]);
    return rate;
}

QWidget* CH264Settings::BuildMacroblockPage()
{
    auto* mbs = Named(new QWidget, 158);
    m_transform8x8 = MakeCheck(mbs, 1021, Label(9));
    m_pSearch8x8 = MakeCheck(mbs, 1022, Label(10));
    m_bSearch8x8 = MakeCheck(mbs, 1023, Label(11));
    m_pSearch4x4 = MakeCheck(mbs, 1024, Label(12));
    m_intra8x8 = MakeCheck(mbs, 1025, Label(13));
    m_intra4x4 = MakeCheck(mbs, 1026, Label(14));
    m_maxBFrames = MakeNumber(mbs, 1027, 0, 5);
    m_bias = MakeNumber(mbs, 1028, -100, 100);
    m_bReferences = MakeCheck(mbs, 1030, Label(17));
    m_bidirectional = MakeCheck(mbs, 1031, Label(18));
    m_adaptive = MakeCheck(mbs, 1032, Label(19));
    m_weighted = MakeCheck(mbs, 1033, Label(20));
    m_directMode = MakeList(mbs, 1034, kIdsH264DirectFirst, 4);
    auto* mbsLayout = new QGridLayout(mbs);
    mbsLayout->addWidget(m_transform8x8, 0, 0);
    mbsLayout->addWidget(m_pSearch8x8, 1, 0);
    mbsLayout->addWidget(m_bSearch8x8, 2, 0);
    mbsLayout->addWidget(m_pSearch4x4, 3, 0);
    mbsLayout->addWidget(m_intra8x8, 4, 0);
    mbsLayout->addWidget(m_intra4x4, 5, 0);
    auto* frames = new QFormLayout;
    frames->addRow(Text(Label(15)), m_maxBFrames);
    frames->addRow(Text(Label(16)), m_bias);
    frames->addRow(m_bReferences);
    frames->addRow(m_bidirectional);
    frames->addRow(m_adaptive);
    frames->addRow(m_weighted);
    frames->addRow(Text(Label(21)), m_directMode);
    // The frames column spans seven rows beside the six checks, and row 6 takes the spare height.
    mbsLayout->addLayout(frames, 0, 1, 7, 1);
    mbsLayout->setRowStretch(6, 1);
    return mbs;
}

QWidget* CH264Settings::BuildMorePage()
{
    auto* more = Named(new QWidget, 157);
    // Seven items; the last, at kLastSubpelItem, is the B-frame RDO choice.
    m_partitionDecision = MakeList(more, 1035, kIdsH264PartitionFirst, 7);
    m_method = MakeList(more, 1036, kIdsH264MethodFirst, 4);
    m_range = MakeNumber(more, 1038, 0, 64);
    m_chromaMotion = MakeCheck(more, 1037, MoreLabel(1));
    m_refFrames = MakeNumber(more, 1040, 0, 16);
    m_mixedRefs = MakeCheck(more, 1039, MoreLabel(3));
    m_threads = MakeNumber(more, 1041, 1, 4);
    m_noiseReduction = MakeNumber(more, 1042, 0, 10000);
    m_deblocking = MakeCheck(more, 1045, MoreLabel(6));
    m_strength = MakeNumber(more, 1043, -6, 6);
    m_threshold = MakeNumber(more, 1044, -6, 6);
    m_cabac = MakeCheck(more, 1046, MoreLabel(9));
    m_trellis = MakeCheck(more, 1047, MoreLabel(10));
    auto* moreLeft = new QFormLayout;
    moreLeft->addRow(Text(kIdsH264PartitionLabel), m_partitionDecision);
    moreLeft->addRow(Text(kIdsH264MethodLabel), m_method);
    moreLeft->addRow(Text(MoreLabel(0)), m_range);
    moreLeft->addRow(m_chromaMotion);
    moreLeft->addRow(Text(MoreLabel(2)), m_refFrames);
    moreLeft->addRow(m_mixedRefs);
    auto* moreRight = new QFormLayout;
    moreRight->addRow(Text(MoreLabel(4)), m_threads);
    moreRight->addRow(Text(MoreLabel(5)), m_noiseReduction);
    moreRight->addRow(m_deblocking);
    moreRight->addRow(Text(MoreLabel(7)), m_strength);
    moreRight->addRow(Text(MoreLabel(8)), m_threshold);
    moreRight->addRow(m_cabac);
    moreRight->addRow(m_trellis);
    auto* moreLayout = new QHBoxLayout(more);
    moreLayout->addLayout(moreLeft);
    moreLayout->addLayout(moreRight);
    return more;
}

void CH264Settings::ConnectRules()
{
    // A level change also reaches OnRateModeChange, which applies the new level's bitrate ceiling.
    connect(m_level, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnRateModeChange(); });
    connect(m_rateMode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnRateModeChange(); });
    connect(m_pass, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnPassChange(); });
    connect(m_number, qOverload<int>(&QSpinBox::valueChanged), this, [this] { OnNumberChange(); });
    connect(m_slider, &QSlider::valueChanged, this, [this] { OnSliderChange(); });
    // Check boxes use clicked, which comes from the user and not from SetCheck, so Load runs these
    // rules itself after filling.
    connect(m_transform8x8, &QCheckBox::clicked, this, [this] { OnTransformRule(); });
    connect(m_pSearch8x8, &QCheckBox::clicked, this, [this] { OnPSearchRule(); });
    // The B-frame rule depends on both the count and the adaptive check.
    connect(m_maxBFrames, qOverload<int>(&QSpinBox::valueChanged), this, [this] { OnBFrameRule(); });
    connect(m_adaptive, &QCheckBox::clicked, this, [this] { OnBFrameRule(); });
    connect(m_partitionDecision, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { OnPartitionDecisionRule(); });
    connect(m_method, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnMethodRule(); });
    connect(m_refFrames, qOverload<int>(&QSpinBox::valueChanged), this, [this] { OnRefFramesRule(); });
    connect(m_cabac, &QCheckBox::clicked, this, [this] { OnCabacRule(); });
    connect(m_deblocking, &QCheckBox::clicked, this, [this] { OnDeblockingRule(); });
}

void CH264Settings::SetSettings(std::shared_ptr<IH264EncoderSettings> settings)
{
    // LoadWhenSet reads at once when settings are given; with null ones nothing loads until a
    // later call or show finds some.
    m_settings = std::move(settings);
    LoadWhenSet();
}

bool CH264Settings::LoadSettings()
{
    if (!m_settings)
        return false;
    // The copy fitted to the level is shown, so Ok writes what the dialog shows; the fits are told
    // when the dialog shows.
    LoadFitted(*m_settings, [this](const IH264EncoderSettings& shown) { Load(shown); });
    return true;
}

// Empty while the level list has no choice.
QString CH264Settings::LevelText() const { return m_level->currentText(); }

// ---- reading ----

void CH264Settings::Load(const IH264EncoderSettings& source)
{
    // Handlers return while the controls fill; the rules run at the end instead.
    m_updating = true;
    const int bitrate = source.GetBitrate();
    // Negative bitrates hold a size in steps of 1024 and positive ones bit/s: -716800 gives k =
    // -700, and 384000 gives k = 384.
    const int k = bitrate < 0 ? bitrate / 1024 : bitrate / 1000;
    // With a constant quantizer the bitrate holds the quantizer: no bitrate
    // to offer, as with a target size.
    m_kbps = k < 0 || source.GetRateMode() == 0 ? 600 : k;
    // A k of -700 gives 700 MB; a bitrate of zero or above leaves the size at 690.
    m_megabytes = -k > 0 ? -k : 690;
    m_quantizer = source.GetQuantizer();

    // findData gives -1 for a level missing from the table, which leaves the list without a
    // choice.
    m_level->setCurrentIndex(m_level->findData(source.GetLevel()));
    const bool twoPasses = source.GetPassMode() != 0;
    m_pass->setCurrentIndex(twoPasses ? 1 : 0);
    // Cleared first, so FillRateModes keeps no position from earlier settings; the stored mode is
    // set right after.
    m_rateMode->setCurrentIndex(-1);
    FillRateModes(twoPasses);
    m_rateMode->setCurrentIndex(H264RateMode(source));

    // Ratios show as percents above 1: an IP ratio of 1.4 shows 40.
    m_keyframeBoost->SetValue(Percent(source.GetIpRatio() - 1.0));
    m_bReduction->SetValue(Percent(source.GetPbRatio() - 1.0));
    m_variability->SetValue(Percent(source.GetRateVariability()));
    m_minQp->SetValue(source.GetMinQp());
    m_maxQp->SetValue(source.GetMaxQp());
    m_maxQpStep->SetValue(source.GetMaxQpStep());
    m_sceneCut->SetValue(source.GetSceneCutThreshold());
    m_minIdr->SetValue(source.GetMinIdrInterval());
    m_maxIdr->SetValue(source.GetMaxIdrInterval());

    const std::uint32_t partitions = source.GetPartitions();
    SetCheck(m_transform8x8, source.GetTransform8x8());
    SetCheck(m_pSearch8x8, partitions & kPartP8x8);
    SetCheck(m_bSearch8x8, partitions & kPartB8x8);
    SetCheck(m_pSearch4x4, partitions & kPartP4x4);
    SetCheck(m_intra8x8, partitions & kPartI8x8);
    SetCheck(m_intra4x4, partitions & kPartI4x4);
    m_maxBFrames->SetValue(source.GetMaxBFrames());
    m_bias->SetValue(source.GetBFrameBias());
    SetCheck(m_bReferences, source.GetBFrameReferences());
    SetCheck(m_bidirectional, source.GetBidirectionalMotion());
    SetCheck(m_adaptive, source.GetAdaptiveBFrames());
    SetCheck(m_weighted, source.GetWeightedBiPrediction());
    SelectPosition(m_directMode, source.GetDirectMode());

    // A stored refinement outside the list shows its nearest item without
    // turning into the B-frame choice.
    const int subpel = source.GetBFrameRdo() ? kLastSubpelItem
                                             : std::clamp(source.GetSubpelRefine() - 1, 0, kLastSubpelItem - 1);
    // Refinement r shows item r - 1: 1 shows 0, 6 shows 5 and 9 clamps to 5. A set BFrameRdo shows
    // item 6 whatever the refinement.
    m_partitionDecision->setCurrentIndex(subpel);
    SelectPosition(m_method, source.GetMotionMethod());
    m_range->SetValue(source.GetMotionRange());
    SetCheck(m_chromaMotion, source.GetChromaMotion());
    m_refFrames->SetValue(source.GetMaxRefFrames());
    SetCheck(m_mixedRefs, source.GetMixedRefs());
    m_threads->SetValue(source.GetThreads());
    m_noiseReduction->SetValue(source.GetNoiseReduction());
    SetCheck(m_deblocking, source.GetDeblocking());
    m_strength->SetValue(source.GetDeblockStrength());
    m_threshold->SetValue(source.GetDeblockThreshold());
    SetCheck(m_cabac, source.GetCabac());
    // Any non-zero trellis value checks the box; Ok writes 1 or 0.
    SetCheck(m_trellis, source.GetTrellis() != 0);
    // A reversed QP or IDR pair from the settings shows with the minimum lowered to the maximum.
    OrderMinMaxPairs();
    m_updating = false;

    // Run after the guard is cleared, so each rule sets the enabled state from the loaded values.
    OnRateModeChange();
    OnTransformRule();
    OnPSearchRule();
    OnBFrameRule();
    OnPartitionDecisionRule();
    OnMethodRule();
    OnRefFramesRule();
    OnCabacRule();
    OnDeblockingRule();
}

// ---- rules ----

void CH264Settings::OnRateModeChange()
{
    if (m_updating)
        return;
    // A level the list does not offer leaves it without a choice: no ceiling.
    const int maximum =
        m_level->currentIndex() >= 0 ? H264MaxKbps(m_level->currentData().toInt()) : kEncoderUnlimitedKbps;
    // The number box, slider and labels follow the mode: a bitrate up to the level's ceiling, a
    // size, or a quantizer within kH264Quantizers.
    ShowRateMode(maximum, kH264Quantizers.minimum, kH264Quantizers.maximum, kIdsH264QuantMin, kIdsH264QuantMax);
    // A fixed quantizer leaves the rate control nothing to vary.
    for (QWidget* w : {m_variability, m_minQp, m_maxQp, m_maxQpStep})
        w->setEnabled(RateMode() != 2);
}

// Intra 8x8 is offered only with the 8x8 transform checked.
void CH264Settings::OnTransformRule()
{
    if (!m_mbsInitialising)
        m_intra8x8->setEnabled(m_transform8x8->isChecked());
}

// P 4x4 search is offered only with P 8x8 search checked.
void CH264Settings::OnPSearchRule()
{
    if (!m_mbsInitialising)
        m_pSearch4x4->setEnabled(m_pSearch8x8->isChecked());
}

void CH264Settings::OnBFrameRule()
{
    if (m_mbsInitialising)
        return;
    // With n = 1 the direct mode and B 8x8 search are enabled, while bias, B references and
    // weighted prediction stay off. The bias also needs adaptive B-frames.
    const int n = m_maxBFrames->GetValue();
    m_bias->setEnabled(n > 1 && m_adaptive->isChecked());
    m_directMode->setEnabled(n > 0);
    m_bSearch8x8->setEnabled(n > 0);
    m_bReferences->setEnabled(n > 1);
    m_weighted->setEnabled(n > 1);
}

// Chroma motion is offered from item 4 of the partition decision list upward.
void CH264Settings::OnPartitionDecisionRule() { m_chromaMotion->setEnabled(m_partitionDecision->currentIndex() >= 4); }

// The search range applies from item 2 of the method list upward.
void CH264Settings::OnMethodRule() { m_range->setEnabled(m_method->currentIndex() >= 2); }

// Mixed references need more than one reference frame.
void CH264Settings::OnRefFramesRule() { m_mixedRefs->setEnabled(m_refFrames->GetValue() > 1); }

void CH264Settings::OnCabacRule() { m_trellis->setEnabled(m_cabac->isChecked()); }

void CH264Settings::OnDeblockingRule()
{
    m_strength->setEnabled(m_deblocking->isChecked());
    m_threshold->setEnabled(m_deblocking->isChecked());
}

// ---- writing ----

void CH264Settings::OnRestoreDefaults()
{
    // Shows the defaults of a copy. m_resetPending then makes Ok reset the real settings before it
    // writes.
    ShowDefaults(m_settings, [this](const IH264EncoderSettings& defaults) { Load(defaults); });
}

void CH264Settings::OnOK()
{
    // Without settings Ok only closes the dialog.
    if (m_settings) {
        // The QP and IDR pairs are put in order before they are read.
        OrderMinMaxPairs();
        IH264EncoderSettings& s = *m_settings;
        // Resetting first gives the options this dialog does not show their defaults too, matching
        // what Restore Defaults showed.
        if (m_resetPending)
            s.ResetToDefaults();
        // A stored level the list does not offer stays as it was.
        if (m_level->currentIndex() >= 0)
            s.SetLevel(m_level->currentData().toInt());
        // Two passes are stored as pass mode 2, one pass as 0.
        s.SetPassMode(m_pass->currentIndex() == 1 ? 2 : 0);
        switch (RateMode()) {
        case 0:
            // Bitrate and size share rate mode 2 and differ by sign: 384 kbps writes 384000 and
            // 700 MB writes -716800, which Load reads back as the same numbers.
            s.SetRateMode(2);
            s.SetBitrate(m_kbps * 1000);
            break;
        case 1:
            s.SetRateMode(2);
            s.SetBitrate(-(m_megabytes * 1024));
            break;
        case 2:
            // Rate mode 0 is the constant quantizer, whose value goes into the bitrate field.
            s.SetRateMode(0);
            s.SetBitrate(m_quantizer);
            // Kept as the quantizer too, so that the next opening shows it.
            s.SetQuantizer(m_quantizer);
            break;
        default:
            break;
        }
        // Percents go back to ratios: 40 writes 1.4.
        s.SetIpRatio(1.0 + m_keyframeBoost->GetValue() / 100.0);
        s.SetPbRatio(1.0 + m_bReduction->GetValue() / 100.0);
        s.SetRateVariability(m_variability->GetValue() / 100.0);
        s.SetMinQp(m_minQp->GetValue());
        s.SetMaxQp(m_maxQp->GetValue());
        s.SetMaxQpStep(m_maxQpStep->GetValue());
        s.SetSceneCutThreshold(m_sceneCut->GetValue());
        s.SetMinIdrInterval(m_minIdr->GetValue());
        s.SetMaxIdrInterval(m_maxIdr->GetValue());

        s.SetTransform8x8(m_transform8x8->isChecked());
        // Rebuilt from zero out of the five check boxes.
        std::uint32_t partitions = 0;
        if (m_pSearch8x8->isChecked())
            partitions |= kPartP8x8;
        if (m_bSearch8x8->isChecked())
            partitions |= kPartB8x8;
        if (m_pSearch4x4->isChecked())
            partitions |= kPartP4x4;
        if (m_intra8x8->isChecked())
            partitions |= kPartI8x8;
        if (m_intra4x4->isChecked())
            partitions |= kPartI4x4;
        s.SetPartitions(partitions);
        s.SetBFrameReferences(m_bReferences->isChecked());
        s.SetBidirectionalMotion(m_bidirectional->isChecked());
        s.SetWeightedBiPrediction(m_weighted->isChecked());
        s.SetAdaptiveBFrames(m_adaptive->isChecked());
        s.SetMaxBFrames(m_maxBFrames->GetValue());
        s.SetBFrameBias(m_bias->GetValue());
        s.SetDirectMode(m_directMode->currentIndex());

        // Item 6 writes BFrameRdo with refinement 6, and items 0 to 5 write refinements 1 to 6, so
        // Load shows the same item again.
        const int item = m_partitionDecision->currentIndex();
        s.SetBFrameRdo(item == kLastSubpelItem);
        s.SetSubpelRefine(item < kLastSubpelItem ? item + 1 : 6);
        s.SetMotionMethod(m_method->currentIndex());
        s.SetMotionRange(m_range->GetValue());
        s.SetMaxRefFrames(m_refFrames->GetValue());
        s.SetThreads(m_threads->GetValue());
        s.SetNoiseReduction(m_noiseReduction->GetValue());
        s.SetDeblockStrength(m_strength->GetValue());
        s.SetDeblockThreshold(m_threshold->GetValue());
        s.SetChromaMotion(m_chromaMotion->isChecked());
        s.SetMixedRefs(m_mixedRefs->isChecked());
        s.SetCabac(m_cabac->isChecked());
        s.SetTrellis(m_trellis->isChecked() ? 1 : 0);
        s.SetDeblocking(m_deblocking->isChecked());
    }
    // The dialog closes as accepted, with or without settings.
    accept();
}
