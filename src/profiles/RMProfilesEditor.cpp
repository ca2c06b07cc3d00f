/*
 * Builds and drives the RealMedia stream settings. The constructor fetches the device's codec
 * lists, builds the video and audio boxes and connects every list and edit to Apply. FillLists
 * offers only the codecs the machine's RealMedia coders can write, plus the shared picture lists.
 * ShowProfile copies a profile's first video and audio streams into the controls, and WriteProfile
 * rebuilds the profile's streams from them, keeping a stream whose codec is unchanged. The
 * m_updating flag stops the code's own control changes from writing back into the profile.
 */
#include "profiles/RMProfilesEditor.h"

#include "engine/ProfileInterfaces.h"
#include "profiles/AVIProfilesEditor.h"
#include "profiles/EditorHelpers.h"
#include "profiles/EditorStrings.h"
#include "profiles/EditorValueLists.h"
#include "profiles/ProfileLimits.h"
#include "profiles/ProfileManager.h"
#include "profiles/ProfileSpinEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace editors;

namespace {

// RealAudio rows run from 16 to 18 of the audio codec table, and row minus 16 indexes the
// machine's RealAudio codec list. Row 17 is therefore its second codec.
constexpr int kFirstRealAudioRow = 16;
constexpr int kLastRealAudioRow = 18;

// WriteProfile disables the bitrate edit for a codec row outside this list.
bool TakesBitrate(int codecRow)
{
    static const int rows[] = {6, 7, 12, 14, 15, 18, 19};
    return std::find(std::begin(rows), std::end(rows), codecRow) != std::end(rows);
}

// "Max bitrate" is what the variable-quality types take.
bool IsMaxBitrateType(int encodingType) { return encodingType == 2 || encodingType == 4; }

// Item i shows text firstText + i, so a list's position is the value stored for it.
QComboBox* FixedList(QWidget* parent, int id, unsigned firstText, int count)
{
    auto* combo = Named(new QComboBox(parent), id);
    for (int i = 0; i < count; ++i)
        combo->addItem(Text(firstText + static_cast<unsigned>(i)));
    return combo;
}

} // namespace

CRMProfilesEditor::CRMProfilesEditor(IProfileSubEditorHost* panel, CProfileManager* manager, int formatId, QWidget* parent)
    : CSizedSubEditor(panel, manager, formatId, parent)
{
    // Signals fired while the combos are built and given items must not write into a profile.
    setObjectName(QStringLiteral("155"));
    if (m_manager) {
        const FormatValueLists& lists = GetFormatValueLists(kFormatRm);
        m_videoCodecs = m_manager->GetCodecList(-1, lists.videoCodecs);
        m_audioCodecs = m_manager->GetValueList(-1, lists.audioCodecs);
    }
    m_updating = true;
    BuildControls();
    // The label text has two lines: a plain bitrate text and a max-bitrate text. A missing line
    // becomes an empty string through value().
    const QStringList lines = Text(kIdsRmBitrateLabel).split(QLatin1Char('\n'));
    m_bitrateText = lines.value(0);
    m_maxBitrateText = lines.value(1);
    ShowBitrateLabel(0);
    m_updating = false;
}

void CRMProfilesEditor::BuildControls()
{
    QGroupBox* videoBox = MakeVideoBox();
    m_width = Named(new CProfileSpinEdit(videoBox), kIdWidth);
    m_height = Named(new CProfileSpinEdit(videoBox), kIdHeight);
    m_resolution = Named(new QComboBox(videoBox), kIdResolution);
    m_bitrate = Named(new CProfileSpinEdit(videoBox), kIdBitrate);
    m_bitrateLabel = Named(new QLabel(videoBox), kIdRmBitrateLabel);
    m_frameRate = Named(new QComboBox(videoBox), kIdFrameRate);
    m_videoMode = FixedList(videoBox, kIdVideoMode, kIdsVideoModeFirst, 4);
    m_quality = Named(new CProfileSpinEdit(videoBox), kIdQuality);
    m_complexity = FixedList(videoBox, kIdComplexity, kIdsComplexityFirst, 3);
    m_aspect = Named(new QComboBox(videoBox), kIdAspect);
    m_encodingType = FixedList(videoBox, kIdEncodingType, kIdsEncodingTypeFirst, 5);
    // Width and height may go down to 0 when the format's editor takes the source size for the
    // device, and to 16 otherwise.
    const int least = EditorTakesSourceSize(kFormatRm, m_manager ? m_manager->GetDevice() : -1) ? 0 : 16;
    m_width->SetRange(least, 1920);
    m_height->SetRange(least, 1088);
    m_bitrate->SetRange(4, 10000);
    m_quality->SetRange(1, 100);

    auto* videoGrid = new QGridLayout(videoBox);
    // m_videoCodec was made by MakeVideoBox.
    AddRow(videoGrid, 0, 0, kIdsVideoCodec, m_videoCodec);
    AddRow(videoGrid, 0, 2, kIdsWidth, m_width);
    AddRow(videoGrid, 0, 4, kIdsHeight, m_height);
    AddRow(videoGrid, 1, 0, kIdsResolution, m_resolution);
    // The bitrate label is placed directly, not through AddRow, because its text follows the
    // encoding type.
    videoGrid->addWidget(m_bitrateLabel, 1, 2);
    videoGrid->addWidget(m_bitrate, 1, 3);
    AddRow(videoGrid, 1, 4, kIdsFramerate, m_frameRate);
    AddRow(videoGrid, 2, 0, kIdsVideoMode, m_videoMode);
    AddRow(videoGrid, 2, 2, kIdsQuality, m_quality);
    AddRow(videoGrid, 2, 4, kIdsComplexity, m_complexity);
    AddRow(videoGrid, 3, 0, kIdsAspectCorrection, m_aspect);
    AddRow(videoGrid, 3, 2, kIdsEncodingType, m_encodingType);
    videoGrid->setColumnStretch(1, 1);

    QGroupBox* audioBox = MakeAudioBox(kIdAudioCodec);
    m_audioMode = FixedList(audioBox, kIdAudioMode, kIdsAudioModeFirst, 2);
    m_audioComplexity = FixedList(audioBox, kIdAudioComplexity, kIdsComplexityFirst, 3);
    m_flavor = Named(new QComboBox(audioBox), kIdAudioFlavor);
    auto* audioGrid = new QGridLayout(audioBox);
    AddRow(audioGrid, 0, 0, kIdsAudioCodec, m_audioCodec);
    AddRow(audioGrid, 0, 2, kIdsAudioMode, m_audioMode);
    AddRow(audioGrid, 0, 4, kIdsComplexity, m_audioComplexity);
    AddRow(audioGrid, 1, 0, kIdsAudioFlavor, m_flavor);
    audioGrid->setColumnStretch(1, 1);

    PlaceBoxes(videoBox, audioBox);

    const auto apply = [this] { Apply(); };
    // List changes apply at once. Bitrate and quality apply only when the edit loses focus, so a
    // half-typed number is not written.
    for (QComboBox* combo : {m_videoCodec, m_frameRate, m_aspect, m_videoMode, m_complexity, m_encodingType, m_flavor,
                             m_audioMode, m_audioComplexity})
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, apply);
    connect(m_bitrate, &CProfileSpinEdit::focusLost, this, apply);
    connect(m_quality, &CProfileSpinEdit::focusLost, this, apply);
    ConnectSizeControls();
    // The audio codec goes through OnAudioCodecChange, so the flavor list is refilled before the
    // profile is written.
    connect(m_audioCodec, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnAudioCodecChange(); });
}

void CRMProfilesEditor::ShowBitrateLabel(int encodingType)
{
    // Types 2 and 4 show the second line of the label text, and every other type shows the first,
    // each followed by a colon.
    m_bitrateLabel->setText((IsMaxBitrateType(encodingType) ? m_maxBitrateText : m_bitrateText) + QLatin1Char(':'));
}

void CRMProfilesEditor::FillLists()
{
    // The caller's flag is restored rather than cleared, so a fill inside another update does not
    // end that update early.
    const bool updating = m_updating;
    m_updating = true;
    for (QComboBox* combo : {m_videoCodec, m_resolution, m_frameRate, m_aspect, m_audioCodec})
        combo->clear();
    // The RealVideo rows this machine can write, for a device that takes
    // RealMedia at all: the device's own rows (RealVideo 8 to 10) have no
    // coder here, the older ones may.
    if (m_manager && m_videoCodecs) {
        for (int row = 0; row < static_cast<int>(VideoCodecTable.size()); ++row) {
            const VideoCodecRow& codec = VideoCodecTable[static_cast<size_t>(row)];
            // Row 0 and rows without the RealMedia bit in their formats mask are skipped.
            if (row == 0 || !(codec.formats & (1u << kFormatRm)))
                continue;
            const auto& machine = m_manager->RealMediaVideoCodecs();
            // A row is offered only when some machine codec has a format with the same codec id.
            const bool written = std::any_of(machine.begin(), machine.end(), [&codec](const auto& entry) {
                return entry->format && entry->format->GetCodecId() == codec.codecId;
            });
            if (written)
                m_videoCodec->addItem(QString::fromUtf8(codec.name), row);
        }
    }
    FillPictureLists();
    // The RealAudio codecs are offered as far as the machine has them.
    const int machineAudio = m_manager ? static_cast<int>(m_manager->RealMediaAudioCodecs().size()) : 0;
    for (int i = 0; m_audioCodecs && i < m_audioCodecs->count; ++i) {
        const int row = m_audioCodecs->values[i];
        // Rows below 16 are always offered, and a RealAudio row only if the machine has enough
        // codecs. With two machine codecs, rows 16 and 17 stay and 18 is dropped.
        if (row < kFirstRealAudioRow || row - kFirstRealAudioRow < machineAudio)
            m_audioCodec->addItem(QString::fromUtf8(AudioCodecAt(row).name), row);
    }
    m_updating = updating;
}

// Lists the format descriptions of the machine codec behind a RealAudio row. Any other row, a
// position past the machine's list or a null codec leaves the list empty.
void CRMProfilesEditor::FillFlavors(int audioRow)
{
    m_flavor->clear();
    if (!m_manager || audioRow < kFirstRealAudioRow || audioRow > kLastRealAudioRow)
        return;
    const auto& codecs = m_manager->RealMediaAudioCodecs();
    const size_t position = static_cast<size_t>(audioRow - kFirstRealAudioRow);
    if (position >= codecs.size() || !codecs[position])
        return;
    for (const auto& format : codecs[position]->formats)
        m_flavor->addItem(format->description);
}

void CRMProfilesEditor::ShowProfile(const std::shared_ptr<IProfile>& profile)
{
    const auto video = profile->GetVideoStream(0);
    // Without RealVideo settings the lists show type 0, complexity 1 and mode 0.
    int encodingType = 0;
    int complexity = 1;
    int videoMode = 0;
    if (auto real = std::dynamic_pointer_cast<IRealVideoSettings>(video)) {
        encodingType = real->GetEncodingType();
        complexity = real->GetComplexity();
        videoMode = real->GetVideoMode();
        m_quality->setEnabled(true);
        m_bitrate->setEnabled(true);
        ShowBitrateLabel(encodingType);
    }
    SelectPosition(m_videoMode, videoMode);
    SelectPosition(m_complexity, complexity);
    SelectPosition(m_encodingType, encodingType);

    const auto audio = profile->GetAudioStream(0);
    // Row 0 means no audio codec, and then flavor, mode and complexity are disabled below.
    const int audioRow = audio ? FindAudioCodec(audio->GetCodecId()) : 0;
    int flavor = 0;
    int audioMode = 0;
    int audioComplexity = 1;
    if (auto real = std::dynamic_pointer_cast<IRealAudioSettings>(audio)) {
        flavor = real->GetFlavor();
        audioMode = real->GetAudioMode();
        audioComplexity = real->GetComplexity();
    }

    if (video) {
        SelectRow(m_videoCodec, m_manager->FindVideoCodec(video->GetCodecId(), 0));
        // The bitrate is kept in bits per second and shown in thousands: 768000 shows as 768.
        m_bitrate->SetValue(video->GetBitrate() / 1000);
        m_quality->SetValue(video->GetQuality());
        ShowPicture(*video, *profile);
    }
    SelectRow(m_audioCodec, audioRow);
    // The flavor list is refilled for the shown codec before the stored flavor position is
    // selected in it.
    FillFlavors(audioRow);
    for (QWidget* w : {m_flavor, m_audioMode, m_audioComplexity})
        w->setEnabled(audioRow != 0);
    SelectPosition(m_flavor, flavor);
    SelectPosition(m_audioMode, audioMode);
    SelectPosition(m_audioComplexity, audioComplexity);
}

void CRMProfilesEditor::WriteProfile(const std::shared_ptr<IProfile>& profile)
{
    // No selection (-1) counts as row 0.
    const int selected = SelectedRow(m_videoCodec);
    const int codecRow = selected < 0 ? 0 : selected;
    auto video = profile->GetVideoStream(0);
    auto audio = profile->GetAudioStream(0);
    const int audioCodecId = audio ? audio->GetCodecId() : 0;
    // Every stream is removed here, and PutProfile adds back the ones rebuilt below.
    profile->RemoveAllStreams();

    // The old video stream is kept only if its codec id matches the selected row. Otherwise the
    // format's default video stream for that row is made.
    if (!(video && VideoCodecAt(codecRow).codecId == video->GetCodecId()))
        video = m_manager->CreateDefaultVideoFormat(m_formatId, codecRow);
    m_bitrate->setEnabled(TakesBitrate(codecRow));
    if (video) {
        video->SetFourCC(0);
        // The edit shows thousands, so 768 is stored as 768000.
        video->SetBitrate(m_bitrate->GetValue() * 1000);
        video->SetQuality(m_quality->GetValue());
        SetPicture(*video, m_width->GetValue(), m_height->GetValue(), m_frameRate);
        if (auto real = std::dynamic_pointer_cast<IRealVideoSettings>(video)) {
            real->SetEncodingType(m_encodingType->currentIndex());
            real->SetComplexity(m_complexity->currentIndex());
            real->SetVideoMode(m_videoMode->currentIndex());
            m_quality->setEnabled(true);
            m_bitrate->setEnabled(true);
            ShowBitrateLabel(m_encodingType->currentIndex());
        }
    }

    const int selectedAudio = SelectedRow(m_audioCodec);
    const int audioRow = selectedAudio < 0 ? 0 : selectedAudio;
    for (QWidget* w : {m_flavor, m_audioMode, m_audioComplexity})
        w->setEnabled(audioRow != 0);
    // The old audio stream is kept only when its codec id matches the selected row, and a new one
    // is made otherwise.
    if (!(audio && AudioCodecAt(audioRow).codecId == audioCodecId))
        audio = CreateAudioFormat(audioRow);
    if (audio) {
        // The flavor decides the bitrate, rate and channels.
        audio->SetBitrate(0);
        audio->SetSampleRate(0);
        audio->SetChannels(0);
        if (auto real = std::dynamic_pointer_cast<IRealAudioSettings>(audio)) {
            // Without a flavor list the stored flavor stays.
            if (m_flavor->currentIndex() >= 0)
                real->SetFlavor(m_flavor->currentIndex());
            real->SetAudioMode(m_audioMode->currentIndex());
            real->SetComplexity(m_audioComplexity->currentIndex());
        }
    }
    PutProfile(profile, video, audio);
}

void CRMProfilesEditor::OnAudioCodecChange()
{
    if (m_updating)
        return;
    m_updating = true;
    const int selected = SelectedRow(m_audioCodec);
    FillFlavors(selected < 0 ? 0 : selected);
    // A newly chosen codec starts at its first flavor, or at none when it has no flavors.
    // m_updating keeps these list changes from applying, and the single Apply follows.
    m_flavor->setCurrentIndex(m_flavor->count() > 0 ? 0 : -1);
    m_updating = false;
    Apply();
}
