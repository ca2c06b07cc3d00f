/*
 * Builds and runs the XviD encoder options dialog: five tabbed pages of controls, plus rules that
 * clear or lock controls according to the chosen profile, the B-VOP switch and the optimization
 * mode. SetSettings stores an IXviDEncoderSettings and calls LoadWhenSet. LoadSettings shows the
 * settings through Load, and OnOK writes every control back only when settings are present, then
 * accepts. m_updating is set while the dialog builds and while it loads, so the rules do not run
 * on half-filled controls. Load runs OnProfileChange and OnOptimization itself once the guard is
 * cleared.
 */
#include "profiles/XviDSettings.h"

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
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace editors;
using namespace settings_pages;

namespace {

// The top bit marks forced optimization. OnOK sets it together with the checked CPU bits, and Load
// reads a zero word as auto-detect.
constexpr std::uint32_t kForceOptimization = 0x80000000u;
// One bit per CPU check box, in the order of m_cpu and of cpuIds in BuildOptimizationPage.
constexpr std::uint32_t kCpuBits[6] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};

// Label(n) is the string id n places after the first XviD label; the pages use Label(0) to
// Label(33).
unsigned Label(int n) { return kIdsXviDLabelFirst + static_cast<unsigned>(n); }

} // namespace

CXviDSettings::CXviDSettings(QWidget* parent)
    : CEncoderRateDialog(parent)
{
    setObjectName(QStringLiteral("162"));
    setWindowTitle(Text(kIdsXviDCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    BuildPages();
    // Pairs the quantizer limit boxes as minimum and maximum: 0 with 1, 2 with 3, and 4 with 5.
    // These are the I, P and B limits in Load's order.
    for (int i = 0; i < 6; i += 2)
        LinkMinMax(m_quantLimits[i], m_quantLimits[i + 1]);
}

CXviDSettings::~CXviDSettings() = default;

void CXviDSettings::BuildPages()
{
    // Building runs under the guard, so handlers reached while the controls are made return at
    // once.
    m_updating = true;
    m_tab = Named(new QTabWidget(this), 1005);
    m_tab->setDocumentMode(true);
    // The order of this array sets the order of the tabs.
    QWidget* const pages[5] = {BuildMainPage(), BuildMotionPage(), BuildQuantizationPage(), BuildBVopsPage(),
                               BuildOptimizationPage()};
    for (int i = 0; i < 5; ++i)
        m_tab->addTab(pages[i], TabTitle(kIdsXviDTabFirst + static_cast<unsigned>(i)));

    AddPagesAndButtons(m_tab, kIdsXviDOk, kIdsRestoreDefaults, 1006);
    // Wide enough for all five tabs side by side.
    setMinimumWidth(500);
    // Connected only after all pages exist, because the rules touch controls on several pages.
    ConnectRules();
    m_updating = false;
}

QWidget* CXviDSettings::BuildMainPage()
{
    auto* main = Named(new QWidget, 163);
    m_profile = Named(new QComboBox(main), 1028);
    const auto choices = XviDProfileChoices();
    for (std::size_t i = 0; i < choices.size(); ++i)
        m_profile->addItem(Text(kIdsXviDProfileFirst + static_cast<unsigned>(i)), choices[i]);
    // Two rows; Load and OnOK treat row 1 as two passes and row 0 as a single pass.
    m_pass = MakeList(main, 1029, kIdsSinglePass, 2);
    // Left empty here; Load fills it through FillRateModes once the pass count is known.
    m_rateMode = Named(new QComboBox(main), 1004);
    m_number = MakeNumber(main, 1030, kEncoderMinKbps, kEncoderUnlimitedKbps);
    m_slider = Named(new QSlider(Qt::Horizontal, main), 1009);
    m_lowLabel = Named(new QLabel(main), 1043);
    m_highLabel = Named(new QLabel(main), 1044);
    // The low and high labels sit under the two ends of the slider, in columns 0 and 2.
    m_highLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_quarterPel = MakeCheck(main, 1031, Label(2));
    m_chromaOptimizer = MakeCheck(main, 1032, Label(3));
    m_lumiMasking = MakeCheck(main, 1033, Label(4));
    m_grayscale = MakeCheck(main, 1034, Label(5));
    auto* mainLayout = new QGridLayout(main);
    mainLayout->addWidget(new QLabel(Text(Label(0))), 0, 0);
    mainLayout->addWidget(m_profile, 0, 1, 1, 2);
    mainLayout->addWidget(new QLabel(Text(Label(1))), 1, 0);
    mainLayout->addWidget(m_pass, 1, 1, 1, 2);
    mainLayout->addWidget(m_rateMode, 2, 0);
    mainLayout->addWidget(m_number, 2, 1, 1, 2);
    mainLayout->addWidget(m_slider, 3, 0, 1, 3);
    mainLayout->addWidget(m_lowLabel, 4, 0);
    mainLayout->addWidget(m_highLabel, 4, 2);
    mainLayout->addWidget(m_quarterPel, 5, 0);
    mainLayout->addWidget(m_chromaOptimizer, 5, 1, 1, 2);
    mainLayout->addWidget(m_lumiMasking, 6, 0);
    mainLayout->addWidget(m_grayscale, 6, 1, 1, 2);
    mainLayout->setRowStretch(7, 1);
    return main;
}

QWidget* CXviDSettings::BuildMotionPage()
{
    auto* motion = Named(new QWidget, 164);
    // Seven entries. The stored motion search value is used as the row position in both
    // directions.
    m_motionSearch = MakeList(motion, 1035, kIdsXviDMotionFirst, 7);
    m_vhqMode = MakeList(motion, 1007, kIdsXviDVhqFirst, 5);
    m_frameDrop = MakeNumber(motion, 1036, 0, 100);
    m_maxKeyInterval = MakeNumber(motion, 1037, 0, 1000);
    m_globalMotion = MakeCheck(motion, 1038, Label(10));
    m_chromaMotion = MakeCheck(motion, 1039, Label(11));
    m_cartoon = MakeCheck(motion, 1040, Label(12));
    m_turbo = MakeCheck(motion, 1041, Label(13));
    auto* motionLayout = new QFormLayout(motion);
    motionLayout->addRow(Text(Label(6)), m_motionSearch);
    motionLayout->addRow(Text(Label(7)), m_vhqMode);
    motionLayout->addRow(Text(Label(8)), m_frameDrop);
    motionLayout->addRow(Text(Label(9)), m_maxKeyInterval);
    for (QCheckBox* box : {m_globalMotion, m_chromaMotion, m_cartoon, m_turbo})
        motionLayout->addRow(box);
    return motion;
}

QWidget* CXviDSettings::BuildQuantizationPage()
{
    auto* quant = Named(new QWidget, 165);
    m_quantType = MakeList(quant, 1003, kIdsXviDQuantTypeFirst, 2);
    const int limitIds[6] = {1008, 1014, 1015, 1016, 1018, 1019};
    auto* quantLayout = new QFormLayout(quant);
    quantLayout->addRow(Text(Label(14)), m_quantType);
    for (int i = 0; i < 6; ++i) {
        // Every quantizer limit ranges from 1 to 31.
        m_quantLimits[i] = MakeNumber(quant, limitIds[i], 1, 31);
        quantLayout->addRow(Text(Label(15 + i)), m_quantLimits[i]);
    }
    m_trellis = MakeCheck(quant, 1010, Label(21));
    quantLayout->addRow(m_trellis);
    return quant;
}

QWidget* CXviDSettings::BuildBVopsPage()
{
    auto* bvops = Named(new QWidget, 166);
    m_useBVops = MakeCheck(bvops, 1024, Label(22));
    // From one to five consecutive B-VOPs.
    m_maxBVops = MakeNumber(bvops, 1025, 1, 5);
    m_bQuantRatio = MakeNumber(bvops, 1026, 0, 10000);
    m_bQuantOffset = MakeNumber(bvops, 1027, 0, 10000);
    auto* bvopsLayout = new QFormLayout(bvops);
    bvopsLayout->addRow(m_useBVops);
    bvopsLayout->addRow(Text(Label(23)), m_maxBVops);
    bvopsLayout->addRow(Text(Label(24)), m_bQuantRatio);
    bvopsLayout->addRow(Text(Label(25)), m_bQuantOffset);
    return bvops;
}

QWidget* CXviDSettings::BuildOptimizationPage()
{
    auto* optimization = Named(new QWidget, 167);
    m_autoDetect = MakeRadio(optimization, 1020, Label(26));
    m_force = MakeRadio(optimization, 1021, Label(27));
    const int cpuIds[6] = {1042, 1011, 1012, 1013, 1022, 1023};
    auto* optimizationLayout = new QGridLayout(optimization);
    optimizationLayout->addWidget(m_autoDetect, 0, 0, 1, 2);
    optimizationLayout->addWidget(m_force, 1, 0, 1, 2);
    for (int i = 0; i < 6; ++i) {
        m_cpu[i] = MakeCheck(optimization, cpuIds[i], Label(28 + i));
        // Two boxes per row, on grid rows 2 to 4; row 5 takes the spare height.
        optimizationLayout->addWidget(m_cpu[i], 2 + i / 2, i % 2);
    }
    optimizationLayout->setRowStretch(5, 1);
    return optimization;
}

void CXviDSettings::ConnectRules()
{
    connect(m_profile, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnProfileChange(); });
    connect(m_rateMode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnRateModeChange(); });
    connect(m_pass, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnPassChange(); });
    connect(m_number, qOverload<int>(&QSpinBox::valueChanged), this, [this] { OnNumberChange(); });
    connect(m_slider, &QSlider::valueChanged, this, [this] { OnSliderChange(); });
    // clicked is used rather than toggled, so only user clicks run the rule; code that calls
    // setChecked must call OnUseBVops itself, as OnProfileChange does.
    connect(m_useBVops, &QCheckBox::clicked, this, [this] { OnUseBVops(); });
    // Each click sets both buttons, so exactly one of the pair is checked afterwards, even after
    // Load has left both unchecked.
    connect(m_autoDetect, &QRadioButton::clicked, this, [this] {
        m_autoDetect->setChecked(true);
        m_force->setChecked(false);
        OnOptimization();
    });
    connect(m_force, &QRadioButton::clicked, this, [this] {
        m_force->setChecked(true);
        m_autoDetect->setChecked(false);
        OnOptimization();
    });
}

void CXviDSettings::SetSettings(std::shared_ptr<IXviDEncoderSettings> settings)
{
    m_settings = std::move(settings);
    LoadWhenSet();
}

bool CXviDSettings::LoadSettings()
{
    // Returns false when no settings were given, and nothing is loaded.
    if (!m_settings)
        return false;
    // Load is the callback that LoadFitted uses to show a settings object.
    LoadFitted(*m_settings, [this](const IXviDEncoderSettings& shown) { Load(shown); });
    return true;
}

QString CXviDSettings::LevelText() const { return m_profile->currentText(); }

const XviDProfileRow& CXviDSettings::ShownProfile() const
{
    // A stored id the list does not offer leaves it without a choice: unrestricted.
    return OfferedXviDProfile(m_profile->currentIndex() >= 0 ? m_profile->currentData().toInt() : -1);
}

// ---- reading ----

void CXviDSettings::Load(const IXviDEncoderSettings& source)
{
    m_updating = true;
    // The bitrate is stored in bits per second and shown in kbps: 1500000 becomes 1500.
    m_kbps = source.GetBitrate() / 1000;
    // Target size is stored in kilobytes. 716800 shows as 700 MB, and any stored value below 1024
    // (0 included) also shows as 700.
    const int storedMegabytes = source.GetTargetSize() / 1024;
    m_megabytes = storedMegabytes != 0 ? storedMegabytes : 700;
    m_quantizer = source.GetQuantizer();

    // An id the list does not offer gives -1, which leaves the list without a choice; ShownProfile
    // and OnOK handle that case.
    m_profile->setCurrentIndex(m_profile->findData(source.GetProfileLevel()));
    // Only pass mode 1 counts as two passes; any other value shows as a single pass.
    const bool twoPasses = source.GetPassMode() == 1;
    m_pass->setCurrentIndex(twoPasses ? 1 : 0);
    // The choice is cleared before the list is refilled for the pass count, then set from the
    // settings on the next lines.
    m_rateMode->setCurrentIndex(-1);
    FillRateModes(twoPasses);
    // Two passes offer no quantizer mode; the list is then left without a choice.
    m_rateMode->setCurrentIndex(XviDRateMode(source));

    SetCheck(m_quarterPel, source.GetQuarterPel());
    SetCheck(m_chromaOptimizer, source.GetChromaOptimizer(0));
    SetCheck(m_lumiMasking, source.GetLumiMasking());
    SetCheck(m_grayscale, source.GetGrayscale(0));
    SelectPosition(m_motionSearch, source.GetMotionSearch());
    SelectPosition(m_vhqMode, source.GetVhqMode());
    m_frameDrop->SetValue(source.GetFrameDropRatio());
    m_maxKeyInterval->SetValue(source.GetMaxKeyInterval());
    SetCheck(m_globalMotion, source.GetGlobalMotion());
    SetCheck(m_chromaMotion, source.GetChromaMotion());
    SetCheck(m_cartoon, source.GetCartoonMode(0));
    SetCheck(m_turbo, source.GetTurboMode());
    SelectPosition(m_quantType, source.GetQuantType());
    const int limits[6] = {source.GetMinIQuant(), source.GetMaxIQuant(), source.GetMinPQuant(),
                           source.GetMaxPQuant(), source.GetMinBQuant(), source.GetMaxBQuant()};
    for (int i = 0; i < 6; ++i)
        m_quantLimits[i]->SetValue(limits[i]);
    // Runs after all six limits are set, so each pair is handled with both of its values in place.
    OrderMinMaxPairs();
    SetCheck(m_trellis, source.GetTrellis());
    SetCheck(m_useBVops, source.GetUseBVops());
    m_maxBVops->SetValue(source.GetMaxBVops());
    m_bQuantRatio->SetValue(source.GetBQuantRatio());
    m_bQuantOffset->SetValue(source.GetBQuantOffset());
    const std::uint32_t flags = source.GetCpuFlags();
    // A zero word checks auto-detect. A word with the top bit checks force. A nonzero word without
    // the top bit checks neither, while the CPU boxes still follow their bits.
    m_autoDetect->setChecked(flags == 0);
    m_force->setChecked((flags & kForceOptimization) != 0);
    for (int i = 0; i < 6; ++i)
        m_cpu[i]->setChecked((flags & kCpuBits[i]) != 0);
    // The guard is cleared before the rules run, because the rules return while it is set. The
    // profile rule may then uncheck loaded options that the profile does not allow.
    m_updating = false;

    OnProfileChange();
    OnOptimization();
}

// ---- rules ----

void CXviDSettings::OnProfileChange()
{
    if (m_updating)
        return;
    const XviDProfileRow& row = ShownProfile();
    // All five controls are enabled first, so a switch to a fuller profile unlocks them again; a
    // box unchecked by an earlier profile stays unchecked.
    for (QWidget* w : {static_cast<QWidget*>(m_quarterPel), static_cast<QWidget*>(m_lumiMasking),
                       static_cast<QWidget*>(m_globalMotion), static_cast<QWidget*>(m_quantType),
                       static_cast<QWidget*>(m_useBVops)})
        w->setEnabled(true);
    // A tool missing from the profile row's flags is both unchecked and locked.
    const auto limit = [&row](std::uint32_t flag, QCheckBox* box) {
        if (!(row.flags & flag)) {
            box->setChecked(false);
            box->setEnabled(false);
        }
    };
    limit(kXviDToolQuarterPel, m_quarterPel);
    limit(kXviDToolLumiMasking, m_lumiMasking);
    limit(kXviDToolGlobalMotion, m_globalMotion);
    // Without MPEG quantization, the quantization type is forced to row 0 and locked.
    if (!(row.flags & kXviDToolMpegQuant)) {
        m_quantType->setCurrentIndex(0);
        m_quantType->setEnabled(false);
    }
    limit(kXviDToolBVops, m_useBVops);
    // Called directly because setChecked above does not emit clicked, so the B-VOP boxes would
    // otherwise keep their old enabled state.
    OnUseBVops();
    // The rate limits depend on the profile's maximum kbps, so they are shown again after each
    // profile change.
    OnRateModeChange();
}

void CXviDSettings::OnRateModeChange()
{
    if (m_updating)
        return;
    // The profile's kbps ceiling and the XviD quantizer range bound what the rate mode controls
    // offer.
    ShowRateMode(XviDMaxKbps(ShownProfile().id), kXviDQuantizers.minimum, kXviDQuantizers.maximum, kIdsXviDQuantMin,
                 kIdsXviDQuantMax);
}

void CXviDSettings::OnUseBVops()
{
    // No guard is needed; this rule changes only which controls are enabled, never their values.
    const bool on = m_useBVops->isChecked();
    for (QWidget* w : {m_maxBVops, m_bQuantRatio, m_bQuantOffset})
        w->setEnabled(on);
}

void CXviDSettings::OnOptimization()
{
    // The CPU boxes can be edited whenever auto-detect is unchecked, including when neither radio
    // button is checked.
    for (QCheckBox* box : m_cpu)
        box->setEnabled(!m_autoDetect->isChecked());
}

// ---- writing ----

void CXviDSettings::OnRestoreDefaults()
{
    // Shows the defaults through Load; the settings themselves change only on OK.
    ShowDefaults(m_settings, [this](const IXviDEncoderSettings& defaults) { Load(defaults); });
}

void CXviDSettings::OnOK()
{
    if (m_settings) {
        // The limit pairs are put in order before they are written.
        OrderMinMaxPairs();
        IXviDEncoderSettings& s = *m_settings;
        // When a reset is pending, defaults are restored first, and every setter below then writes
        // the dialog's values over them.
        if (m_resetPending)
            s.ResetToDefaults();
        // A stored profile the list does not offer stays as it was.
        if (m_profile->currentIndex() >= 0)
            s.SetProfileLevel(m_profile->currentData().toInt());
        s.SetPassMode(m_pass->currentIndex() == 1 ? 1 : 0);
        // Modes 0 and 1 encode by bitrate, and only mode 1 stores a target size, in kilobytes (700
        // MB becomes 716800). Mode 2 encodes by quantizer but keeps the bitrate stored. Any other
        // mode, such as no choice, leaves all four rate fields as they were.
        switch (RateMode()) {
        case 0:
        case 1:
            s.SetUseBitrate(true);
            s.SetBitrate(m_kbps * 1000);
            s.SetTargetSize(RateMode() == 1 ? m_megabytes * 1024 : 0);
            s.SetQuantizer(m_quantizer);
            break;
        case 2:
            s.SetUseBitrate(false);
            s.SetBitrate(m_kbps * 1000);
            s.SetTargetSize(0);
            s.SetQuantizer(m_quantizer);
            break;
        default:
            break;
        }
        s.SetQuarterPel(m_quarterPel->isChecked());
        s.SetLumiMasking(m_lumiMasking->isChecked());
        s.SetChromaOptimizer(0, m_chromaOptimizer->isChecked());
        s.SetGrayscale(0, m_grayscale->isChecked());
        s.SetCartoonMode(0, m_cartoon->isChecked());
        s.SetMotionSearch(m_motionSearch->currentIndex());
        s.SetVhqMode(m_vhqMode->currentIndex());
        s.SetFrameDropRatio(m_frameDrop->GetValue());
        s.SetMaxKeyInterval(m_maxKeyInterval->GetValue());
        s.SetGlobalMotion(m_globalMotion->isChecked());
        s.SetChromaMotion(m_chromaMotion->isChecked());
        s.SetTurboMode(m_turbo->isChecked());
        s.SetQuantType(m_quantType->currentIndex());
        s.SetMinIQuant(m_quantLimits[0]->GetValue());
        s.SetMaxIQuant(m_quantLimits[1]->GetValue());
        s.SetMinPQuant(m_quantLimits[2]->GetValue());
        s.SetMaxPQuant(m_quantLimits[3]->GetValue());
        s.SetMinBQuant(m_quantLimits[4]->GetValue());
        s.SetMaxBQuant(m_quantLimits[5]->GetValue());
        s.SetTrellis(m_trellis->isChecked());
        s.SetUseBVops(m_useBVops->isChecked());
        s.SetMaxBVops(m_maxBVops->GetValue());
        s.SetBQuantOffset(m_bQuantOffset->GetValue());
        s.SetBQuantRatio(m_bQuantRatio->GetValue());
        // The word stays 0 (auto-detect) unless force is checked. Force with no CPU boxes checked
        // writes only the top bit, which Load reads back as force with every CPU box unchecked.
        std::uint32_t flags = 0;
        if (m_force->isChecked()) {
            flags = kForceOptimization;
            for (int i = 0; i < 6; ++i) {
                if (m_cpu[i]->isChecked())
                    flags |= kCpuBits[i];
            }
        }
        s.SetCpuFlags(flags);
    }
    // The dialog is accepted even when there were no settings to write.
    accept();
}
