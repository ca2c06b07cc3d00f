/*
 * A dialog that writes a sound handed in by its opener to an audio file of a chosen type. Each
 * radio stands for one row of AudioExportFormats. OnFormatChanged refills the bitrate, sample-rate
 * and channel lists from that row, ChosenFormat reads them back into a SoundFormat, and RunExport
 * has the run controller plan and convert it on this thread. The dialog is also the run's view: it
 * answers the run's questions and shows progress and the output name. While the controller has a
 * runner, closing is refused and the Export button stops the run.
 */
#include "editor/AudioExport.h"

#include "controls/NamedWidget.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputName.h"
#include "framework/LargeFileDialog.h"
#include "framework/MessageBox.h"
#include "framework/MessagePump.h"
#include "framework/ProductApp.h"
#include "profiles/Catalogue.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rows of the catalogue's AudioBitrateTable, SampleRateTable and ChannelsTable offered by each
// format. The counts in AudioExportFormats must equal these array lengths: 13, 8, 8, 1, 2 and 1.
const int kBitrateRows[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
const int kAmrBitrateRows[] = {20, 21, 22, 23, 24, 25, 26, 27};
const int kSampleRateRows[] = {1, 2, 3, 4, 5, 6, 7, 8};
const int kAmrSampleRateRows[] = {1};
const int kChannelRows[] = {1, 2};
const int kAmrChannelRows[] = {1};

// The eight AMR-NB modes, for the bitrate rows 20 to 27.
const int kAmrModeRates[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
// AudioExportBitrate maps rows 20 to 27 onto kAmrModeRates[0] to kAmrModeRates[7].
constexpr int kFirstAmrRow = 20;

// Indexed like m_radios: the radio at index i gets id kRadioIds[i] and text kFormatTextIds[i].
constexpr int kRadioIds[] = {1155, 1156, 1157, 1158, 1159, 1160};
constexpr int kFormatTextIds[] = {40302, 40303, 40304, 40305, 40306, 40307};
// Index of the MP3 row in both AudioExportFormats and m_radios; it is the format checked on first
// show.
constexpr int kMp3 = 1;

// The id of the extra Yes to All button in the replace question. AskToReplace turns it into IDYES.
constexpr int kIdYesToAll = 4;
constexpr int kTextYes = 20100;
constexpr int kTextStop = 20103;
constexpr int kTextYesToAll = 20112;
constexpr int kTextReplace = 23028;
constexpr int kTextCompleted = 23029;
constexpr int kTextFailed = 23030;
constexpr int kTextNoSound = 40316;

// True when any non-null source has at least one audio track. An empty source list gives false.
bool HasSound(const SoundExport& sound)
{
    for (CMediaItem* source : sound.sources) {
        if (source && !source->AudioTracks().empty())
            return true;
    }
    return false;
}

} // namespace

// Fields follow AudioExportFormat. WAV has no bitrate rows, so its bitrate list stays empty and
// disabled and ChosenFormat computes the rate itself. AMR offers a single sample rate and a single
// channel row.
const std::array<AudioExportFormat, 6> AudioExportFormats = {{
    {"WAV Audio (*.wav)|*.wav||", ".wav", 1, 1, nullptr, 0, kSampleRateRows, 8, kChannelRows, 2},
    {"MPEG Audio (*.mp3)|*.mp3||", ".mp3", 2, 2, kBitrateRows, 13, kSampleRateRows, 8, kChannelRows, 2},
    {"M4A Audio (*.m4a)|*.m4a||", ".m4a", 126, 3, kBitrateRows, 13, kSampleRateRows, 8, kChannelRows, 2},
    {"AAC Audio (*.aac)|*.aac||", ".aac", 0, 3, kBitrateRows, 13, kSampleRateRows, 8, kChannelRows, 2},
    {"Ogg Vorbis (*.ogg)|*.ogg||", ".ogg", 101, 13, kBitrateRows, 13, kSampleRateRows, 8, kChannelRows, 2},
    {"3gpp AMR Audio (*.amr)|*.amr||", ".amr", 7, 9, kAmrBitrateRows, 8, kAmrSampleRateRows, 1, kAmrChannelRows, 1},
}};

// The AMR range is tested first, so rows 20 to 27 never read the table: row 22 gives index 2 and
// 5900. Any other row must lie inside AudioBitrateTable or the result is 0. A valid row gives its
// kbps times 1000.
int AudioExportBitrate(int bitrateRow)
{
    const int amr = bitrateRow - kFirstAmrRow;
    if (amr >= 0 && amr < int(std::size(kAmrModeRates)))
        return kAmrModeRates[amr];
    if (bitrateRow < 0 || bitrateRow >= int(AudioBitrateTable.size()))
        return 0;
    return AudioBitrateTable[std::size_t(bitrateRow)].kbps * 1000;
}

// Builds the widgets only. No radio is checked and the lists stay empty until the first show runs
// OnInitDialog.
CAudioExport::CAudioExport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("289"));
    setWindowTitle(Text(40300));
    auto* layout = new QVBoxLayout(this);

    auto* group = Named(new QGroupBox(Text(40301), this), 1235);
    auto* radios = new QGridLayout(group);
    for (std::size_t i = 0; i < m_radios.size(); ++i) {
        m_radios[i] = Named(new QRadioButton(Text(kFormatTextIds[i]), group), kRadioIds[i]);
        // Three rows per column: radios 0 to 2 fill the first column, radios 3 to 5 the second.
        radios->addWidget(m_radios[i], int(i % 3), int(i / 3));
        connect(m_radios[i], &QRadioButton::clicked, this, &CAudioExport::OnFormatChanged);
    }
    layout->addWidget(group);

    auto* lists = new QGridLayout;
    // Puts a label in column 0 and a new combo box in column 1 of the given row, and returns the
    // combo.
    const auto addList = [&](int labelId, int textId, int listId, int row) {
        lists->addWidget(Named(new QLabel(Text(textId), this), labelId), row, 0);
        auto* list = Named(new QComboBox(this), listId);
        lists->addWidget(list, row, 1);
        return list;
    };
    m_bitrates = addList(1233, 40308, 1142, 0);
    m_sampleRates = addList(1231, 40309, 1161, 1);
    m_channels = addList(1232, 40310, 1162, 2);
    lists->setColumnStretch(1, 1);
    layout->addLayout(lists);

    layout->addWidget(Named(new QLabel(Text(40311), this), 1250));
    auto* outputRow = new QHBoxLayout;
    m_outputEdit = Named(new QLineEdit(this), 1164);
    // The path changes only through Browse or the run's view, never by typing.
    m_outputEdit->setReadOnly(true);
    m_browse = Named(new QPushButton(Text(40312), this), 1000);
    connect(m_browse, &QPushButton::clicked, this, &CAudioExport::OnBrowse);
    outputRow->addWidget(m_outputEdit, 1);
    outputRow->addWidget(m_browse);
    layout->addLayout(outputRow);

    m_progress = Named(new QProgressBar(this), 1163);
    // ShowRunProgress sends whole percents, matching this range.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);

    auto* buttons = new QHBoxLayout;
    m_zones = Named(new QCheckBox(Text(40313), this), 1170);
    m_export = Named(new QPushButton(Text(40314), this), 1136);
    m_export->setDefault(true);
    m_close = Named(new QPushButton(Text(40315), this), 1167);
    connect(m_export, &QPushButton::clicked, this, &CAudioExport::Export);
    connect(m_close, &QPushButton::clicked, this, &CAudioExport::OnClose);
    buttons->addWidget(m_zones);
    buttons->addStretch(1);
    buttons->addWidget(m_export);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

CAudioExport::~CAudioExport() = default;

// OnInitDialog runs on the first show only, so later shows keep the user's choices.
void CAudioExport::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

// adjustSize comes before centring so that rect() has the final size. The Export caption is saved
// so it can be restored after a run. Checking MP3 and calling OnFormatChanged fills the lists. The
// output name gets the MP3 extension here and again in OnFormatChanged.
void CAudioExport::OnInitDialog()
{
    m_initialised = true;
    if (QWidget* owner = parentWidget()) {
        adjustSize();
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - rect().center());
    }
    m_exportCaption = m_export->text();
    m_stopCaption = Text(kTextStop);
    m_radios[kMp3]->setChecked(true);
    m_outputFile = COutputName::WithExtension(m_outputFile, QLatin1String(AudioExportFormats[kMp3].extension));
    ShowOutputFile();
    OnFormatChanged();
}

// Scans only the first five radios. If none of them is checked, the last index (5, AMR) is
// returned, and this also happens when no radio is checked at all.
int CAudioExport::CurrentFormat() const
{
    for (std::size_t i = 0; i + 1 < m_radios.size(); ++i) {
        if (m_radios[i]->isChecked())
            return int(i);
    }
    return int(m_radios.size()) - 1;
}

// Each combo item carries its table row as data, which ChosenFormat reads back. The default is the
// row with 128 kbps, 44100 Hz or 2 channels. Where none matches, as for AMR, the first item stays
// current, because QComboBox makes the first item of an empty list current. The output name's
// extension follows the format.
void CAudioExport::OnFormatChanged()
{
    const AudioExportFormat& format = AudioExportFormats[std::size_t(CurrentFormat())];

    m_bitrates->clear();
    for (int i = 0; i < format.bitrateCount; ++i) {
        const int row = format.bitrateRows[i];
        m_bitrates->addItem(QString::fromLatin1(AudioBitrateTable[std::size_t(row)].text) + Text(20035), row);
        if (AudioBitrateTable[std::size_t(row)].kbps == 128)
            m_bitrates->setCurrentIndex(i);
    }
    // Only the bitrate list is disabled for a format without rows; every format gives the other
    // two lists at least one item.
    m_bitrates->setEnabled(format.bitrateCount > 0);

    m_sampleRates->clear();
    for (int i = 0; i < format.sampleRateCount; ++i) {
        const ValueRow& row = SampleRateTable[std::size_t(format.sampleRateRows[i])];
        m_sampleRates->addItem(QString::fromLatin1(row.text) + QLatin1Char(' ') + Text(20037), format.sampleRateRows[i]);
        if (row.value == 44100)
            m_sampleRates->setCurrentIndex(i);
    }

    m_channels->clear();
    for (int i = 0; i < format.channelCount; ++i) {
        const ValueRow& row = ChannelsTable[std::size_t(format.channelRows[i])];
        m_channels->addItem(QString::fromLatin1(row.text), format.channelRows[i]);
        if (row.value == 2)
            m_channels->setCurrentIndex(i);
    }

    m_outputFile = COutputName::WithExtension(m_outputFile, QLatin1String(format.extension));
    ShowOutputFile();
}

void CAudioExport::ShowOutputFile()
{
    m_outputEdit->setText(m_outputFile);
}

// The save dialog starts at the current name with the current format's filter and extension.
// Cancel or an empty path leaves m_outputFile unchanged and returns false.
bool CAudioExport::AskOutputFile()
{
    const AudioExportFormat& format = AudioExportFormats[std::size_t(CurrentFormat())];
    CLargeFileDialog dialog(false, QStringLiteral("*") + QLatin1String(format.extension), m_outputFile,
                            kOfnSaveFlags, QLatin1String(format.filter), this);
    if (dialog.DoModal() != IDOK || dialog.GetPathName().isEmpty())
        return false;
    m_outputFile = dialog.GetPathName();
    ShowOutputFile();
    return true;
}

void CAudioExport::OnBrowse()
{
    AskOutputFile();
}

// Ignored while an export runs.
void CAudioExport::OnClose()
{
    if (IsExporting())
        return;
    QDialog::reject();
}

void CAudioExport::reject()
{
    // Esc and the close box would end the dialog inside the running export.
    if (IsExporting())
        return;
    QDialog::reject();
}

// Ignoring the event keeps the window open while an export runs.
void CAudioExport::closeEvent(QCloseEvent* event)
{
    if (IsExporting()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The bitrate list is re-enabled only if it has items, so WAV's empty list stays disabled. The
// Export button is left alone because it acts as Stop during a run.
void CAudioExport::EnableControls(bool enable)
{
    for (QRadioButton* radio : m_radios)
        radio->setEnabled(enable);
    m_bitrates->setEnabled(enable && m_bitrates->count() > 0);
    m_sampleRates->setEnabled(enable);
    m_channels->setEnabled(enable);
    m_browse->setEnabled(enable);
    m_close->setEnabled(enable);
    m_zones->setEnabled(enable);
}

// Runs the whole export synchronously between Begin and Finish. A click while the controller is
// active stops this dialog's export; when another run of the program holds the controller, nothing
// happens. Begin can refuse, and then no control changes.
void CAudioExport::Export()
{
    if (m_run.IsActive()) {
        // The running export stops at the runner's next step.
        if (IsExporting())
            m_run.Stop();
        return;
    }
    if (!HasSound(m_sound)) {
        ShowMessageBox(QString(), Text(kTextNoSound), Text(kIdsError), kMbOk | kMbIconError, this);
        return;
    }
    if (!m_run.Begin())
        return;
    EnableControls(false);
    m_export->setText(m_stopCaption.isEmpty() ? Text(kTextStop) : m_stopCaption);
    // A Yes to All from an earlier export does not carry over.
    m_yesToAll = false;

    const HRESULT hr = RunExport();

    m_progress->setValue(0);
    // S_FALSE is a success code that FAILED does not catch, so it is tested first. A run that was
    // stopped ends with no message.
    if (hr == S_FALSE)
        ShowMessageBox(QString(), Text(kTextNoSound), Text(kIdsError), kMbOk | kMbIconError, this);
    else if (m_run.FirstError() != 0 || FAILED(hr))
        ShowMessageBox(QString(), Text(kTextFailed), Text(kIdsError), kMbOk | kMbIconError, this);
    else if (m_run.State() != RunState::Stopping)
        ShowMessageBox(QString(), Text(kTextCompleted), Text(kIdsInformation), kMbOk | kMbIconInformation, this);
    // Falls back to the text id when no caption was saved, that is, before OnInitDialog ran.
    m_export->setText(m_exportCaption.isEmpty() ? Text(40314) : m_exportCaption);
    EnableControls(true);
    // Finish comes after the controls are restored and the message box has closed.
    m_run.Finish(hr);
}

// Each combo's data is a row of its catalogue table. For WAV at 44100 Hz with two channels, the
// computed bitrate is 44100 * 2 * 2 = 176400.
SoundFormat CAudioExport::ChosenFormat() const
{
    const AudioExportFormat& format = AudioExportFormats[std::size_t(CurrentFormat())];
    SoundFormat chosen;
    chosen.container = format.containerId;
    chosen.codecRow = format.codecRow;
    chosen.sampleRate = SampleRateTable[std::size_t(m_sampleRates->currentData().toInt())].value;
    chosen.channels = ChannelsTable[std::size_t(m_channels->currentData().toInt())].value;
    // PCM has no bitrate to choose; the byte rate stands in for it and the encoder ignores it.
    chosen.bitrate = format.bitrateCount > 0 ? AudioExportBitrate(m_bitrates->currentData().toInt())
                                             : chosen.sampleRate * chosen.channels * 2;
    return chosen;
}

// Works on a copy, so clearing the cuts when the box is unchecked never changes m_sound; with the
// box checked, the cuts go to the plan. Any plan result other than S_OK, whether S_FALSE or a
// failure, is returned without converting.
HRESULT CAudioExport::RunExport()
{
    SoundExport sound = m_sound;
    if (!m_zones->isChecked())
        sound.cuts.clear();
    sound.format = ChosenFormat();
    // S_FALSE: cut whole, there is no sound to export.
    const HRESULT planned = m_run.Plan().PlanSound(sound);
    if (planned != S_OK)
        return planned;
    return m_run.Convert();
}

// ---- the run's view ----

int CAudioExport::RunMessage(int textId, int titleId, unsigned flags)
{
    // Returns the button the user pressed, with this dialog as the parent.
    return ShowMessageBox(QString(), Text(textId), Text(titleId), flags, this);
}

void CAudioExport::PumpRunMessages()
{
    // Lets pending events be handled while the synchronous run keeps this thread busy, so repaints
    // and a Stop click can be processed.
    PumpMessages();
}

// Every output uses plain-file naming.
int CAudioExport::OutputFormat()
{
    return COutputName::kPlainFile;
}

// The index is ignored: every output gets the dialog's single file name as its base.
QString CAudioExport::OutputBase(int)
{
    return m_outputFile;
}

// Offers Yes, Yes to All, No and Cancel. Any answer other than Yes to All is returned unchanged.
// Yes to All sets m_yesToAll and reports IDYES.
int CAudioExport::AskToReplace()
{
    // Yes to All holds for the rest of this export.
    if (m_yesToAll)
        return IDYES;
    MessageBoxRequest request;
    request.title = Text(kIdsConfirmation);
    request.content = Text(kTextReplace);
    request.flags = kMbNo | kMbCancel | kMbIconInformation;
    request.buttons = {{IDYES, Text(kTextYes)}, {kIdYesToAll, Text(kTextYesToAll)}};
    request.parent = this;
    const int answer = ShowTaskDialog(request).button;
    if (answer != kIdYesToAll)
        return answer;
    m_yesToAll = true;
    return IDYES;
}

// The index is ignored. A cancelled dialog gives an empty name and sets accepted to false.
QString CAudioExport::AskForName(int, bool& accepted)
{
    // The save dialog asks about replacing the file it gives.
    accepted = AskOutputFile();
    return accepted ? m_outputFile : QString();
}

// The index is ignored, because the export writes one file.
void CAudioExport::SetOutputPath(int, const QString& path)
{
    ShowOutputName(path);
}

// Storing the path keeps OutputFileName in step with the file the run writes.
void CAudioExport::ShowOutputName(const QString& path)
{
    m_outputFile = path;
    ShowOutputFile();
}

// Only the totals are used. 33.3 of 100 gives 33.35, truncated to 33; 99.96 gives 100.01, capped
// at 100. A zero or negative total leaves 0, and the clamp keeps a negative done value from going
// below 0.
void CAudioExport::ShowRunProgress(double, double totalDone, double, double totalDuration, std::int64_t)
{
    int percent = 0;
    if (totalDuration > 0.0)
        percent = int(std::min(totalDone / totalDuration * 100.0 + 0.05, 100.0));
    m_progress->setValue(std::clamp(percent, 0, 100));
}
