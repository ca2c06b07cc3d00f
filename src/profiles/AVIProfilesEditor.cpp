/*
 * Edits the video and audio stream settings of a profile for one output format on the current
 * device. The constructor takes the device's codec and value lists from the manager, builds the
 * controls and sets the ranges for the format. FillLists fills the combo boxes, ShowProfile copies
 * a profile into them, and WriteProfile rebuilds the profile's streams from them. The m_updating
 * flag is shared by all of these: handlers return while it is set, and fills save and restore it
 * so that a caller's setting survives. Encoder settings dialogs run through a replaceable runner.
 */
#include "profiles/AVIProfilesEditor.h"

#include "engine/ProfileInterfaces.h"
#include "profiles/EditorHelpers.h"
#include "profiles/EditorStrings.h"
#include "profiles/EditorValueLists.h"
#include "profiles/H264Settings.h"
#include "profiles/ProfileLimits.h"
#include "profiles/ProfileManager.h"
#include "profiles/ProfileSpinEdit.h"
#include "profiles/XviDSettings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace editors;

namespace {

// A function-local static, created on first use; SetSettingsDialogRunner and RunSettingsDialog
// share this one object.
SettingsDialogRunner& Runner()
{
    static SettingsDialogRunner runner;
    return runner;
}

// A linear search of the braced list that is true only on an exact match, so IsOneOf(8, {0, 8, 9})
// is true and IsOneOf(7, {0, 8, 9}) is false.
bool IsOneOf(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Codec rows whose bitrate the encoder does not take from the box.
bool HasNoBitrate(int codecRow) { return IsOneOf(codecRow, {0, 8, 9, 13, 26, 27, 28}); }
// MPEG-4 (row 6) opens the same XviD settings as row 16: on the PSP it is
// the only way to reach them.
bool IsConfigurable(int codecRow) { return IsOneOf(codecRow, {6, 7, 16, 17, 23, 24, 25}); }
// Codecs whose FourCC names the codec itself.
bool KeepsFourCC(int codecRow) { return IsOneOf(codecRow, {17, 23, 24, 25}); }
// Only these audio rows enable the audio bitrate box in EnableAudioControls.
bool HasAudioBitrate(int audioRow) { return IsOneOf(audioRow, {2, 3, 9, 10, 14, 15}); }
// Rows 0, 9 and 10 disable the sample rate and channel boxes; rows 9 and 10 also take the AMR
// bitrate list in FillAudioBitrates.
bool HasAudioLayout(int audioRow) { return !IsOneOf(audioRow, {0, 9, 10}); }

// This row opens the H.264 settings dialog and gets the lower M4v ceiling of 700 in
// LimitM4vBitrate.
constexpr int kH264Row = 7;
// This row takes the AC-3 bitrate list and prefers bitrate row 14 when the codec changes.
constexpr int kAc3Row = 15;

} // namespace

// Moving in an empty function makes RunSettingsDialog fall back to exec().
void SetSettingsDialogRunner(SettingsDialogRunner runner) { Runner() = std::move(runner); }

// Callers compare the result with QDialog::Accepted.
int RunSettingsDialog(QDialog& dialog)
{
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}

// For WMV, RealMedia or a null manager the lists stay null, and the loops in FillLists and
// FillAudioBitrates test for null, so the boxes stay empty.
CAVIProfilesEditor::CAVIProfilesEditor(IProfileSubEditorHost* panel, CProfileManager* manager, int formatId, QWidget* parent)
    : CSizedSubEditor(panel, manager, formatId, parent)
{
    setObjectName(QStringLiteral("146"));
    if (m_manager && formatId != kFormatWmv && formatId != kFormatRm) {
        const FormatValueLists& lists = GetFormatValueLists(formatId);
        m_videoCodecs = m_manager->GetCodecList(-1, lists.videoCodecs);
        m_audioCodecs = m_manager->GetValueList(-1, lists.audioCodecs);
        m_audioBitrates = m_manager->GetValueList(-1, lists.audioBitrates);
        m_ac3Bitrates = m_manager->GetValueList(-1, lists.ac3Bitrates);
        m_amrBitrates = m_manager->GetValueList(-1, lists.amrBitrates);
        m_sampleRates = m_manager->GetValueList(-1, lists.sampleRates);
        m_channelCounts = m_manager->GetValueList(-1, lists.channels);
    }
    // The controls must exist before OnInitDialog sets their ranges.
    BuildControls();
    OnInitDialog();
}

void CAVIProfilesEditor::BuildControls()
{
    QGroupBox* videoBox = MakeVideoBox();
    m_configure = Named(new QPushButton(Text(kIdsConfigure), videoBox), kIdConfigure);
    // Keeps the button from becoming the default button when it has focus, so Enter does not open
    // a settings dialog.
    m_configure->setAutoDefault(false);
    m_frameRate = Named(new QComboBox(videoBox), kIdFrameRate);
    MakeSizeControls(videoBox);
    m_aspect = Named(new QComboBox(videoBox), kIdAspect);
    m_bitrate = Named(new CProfileSpinEdit(videoBox), kIdBitrate);

    // Each row holds two label and control pairs, with Configure in column 2; stretching columns 1
    // and 4 lets the two control columns share any extra width.
    auto* videoGrid = new QGridLayout(videoBox);
    AddRow(videoGrid, 0, 0, kIdsVideoCodec, m_videoCodec);
    videoGrid->addWidget(m_configure, 0, 2);
    AddRow(videoGrid, 0, 3, kIdsFramerate, m_frameRate);
    AddRow(videoGrid, 1, 0, kIdsResolution, m_resolution);
    AddRow(videoGrid, 1, 3, kIdsWidth, m_width);
    AddRow(videoGrid, 2, 0, kIdsAspectCorrection, m_aspect);
    AddRow(videoGrid, 2, 3, kIdsHeight, m_height);
    AddRow(videoGrid, 3, 0, kIdsBitrate, m_bitrate);
    videoGrid->setColumnStretch(1, 1);
    videoGrid->setColumnStretch(4, 1);

    QGroupBox* audioBox = MakeAudioBox(kIdAudioCodec);
    m_sampleRate = Named(new QComboBox(audioBox), kIdSampleRate);
    m_channels = Named(new QComboBox(audioBox), kIdChannels);
    m_audioBitrate = Named(new QComboBox(audioBox), kIdAudioBitrate);
    auto* audioGrid = new QGridLayout(audioBox);
    AddRow(audioGrid, 0, 0, kIdsAudioCodec, m_audioCodec);
    AddRow(audioGrid, 0, 2, kIdsFrequency, m_sampleRate);
    AddRow(audioGrid, 1, 0, kIdsAudioBitrate, m_audioBitrate);
    AddRow(audioGrid, 1, 2, kIdsChannels, m_channels);
    audioGrid->setColumnStretch(1, 1);
    audioGrid->setColumnStretch(3, 1);

    PlaceBoxes(videoBox, audioBox);

    // Most changes apply at once. The bitrate box applies only on focus loss, so values typed part
    // way are not written. Frame rate and audio codec go through handlers that do more work before
    // applying.
    const auto apply = [this] { Apply(); };
    connect(m_videoCodec, qOverload<int>(&QComboBox::currentIndexChanged), this, apply);
    connect(m_bitrate, &CProfileSpinEdit::focusLost, this, apply);
    ConnectSizeControls();
    connect(m_frameRate, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnFrameRateChange(); });
    connect(m_aspect, qOverload<int>(&QComboBox::currentIndexChanged), this, apply);
    connect(m_audioCodec, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnAudioCodecChange(); });
    connect(m_audioBitrate, qOverload<int>(&QComboBox::currentIndexChanged), this, apply);
    connect(m_sampleRate, qOverload<int>(&QComboBox::currentIndexChanged), this, apply);
    connect(m_channels, qOverload<int>(&QComboBox::currentIndexChanged), this, apply);
    connect(m_configure, &QPushButton::clicked, this, [this] { OnConfigure(); });
}

void CAVIProfilesEditor::OnInitDialog()
{
    // Held while the ranges change, so that any handler that checks m_updating returns at once.
    m_updating = true;
    // 0 (the source's size) only where the device's list offers it: a PSP
    // file must not take a camera's size.
    const int least = EditorTakesSourceSize(m_formatId, m_manager ? m_manager->GetDevice() : -1) ? 0 : 16;
    m_width->SetRange(least, 1920);
    m_height->SetRange(least, 1088);
    // Bitrates are in kbps, since ShowProfile divides the stream's value by 1000. DVD and VCD fix
    // the frame rate and size, and MTV and AMV get the range 0 to 0 with the box disabled.
    switch (m_formatId) {
    case kFormatDvd:
    case kFormatVcd:
        m_bitrate->SetRange(64, m_formatId == kFormatDvd ? 9000 : 8000);
        m_frameRate->setEnabled(false);
        m_width->setEnabled(false);
        m_height->setEnabled(false);
        break;
    case kFormatMpeg: m_bitrate->SetRange(64, 8000); break;
    case kFormatQt:
    case kFormatMp4:
    case kFormatPsp:
    case kFormat3gp:
    case kFormat3gpp: m_bitrate->SetRange(16, 4000); break;
    case kFormatSwf:
    case kFormatM4v:
    case kFormatFlv: m_bitrate->SetRange(64, 4000); break;
    case kFormatMtv:
    case kFormatAmv:
        m_bitrate->SetRange(0, 0);
        m_bitrate->setEnabled(false);
        m_width->setEnabled(false);
        m_height->setEnabled(false);
        break;
    default: m_bitrate->SetRange(64, 10000); break;
    }
    m_updating = false;
}

// ---- lists ----

void CAVIProfilesEditor::FillLists()
{
    // The previous value is restored at the end rather than cleared, so a caller that already held
    // the guard keeps it.
    const bool updating = m_updating;
    m_updating = true;
    for (QComboBox* combo : {m_videoCodec, m_resolution, m_frameRate, m_aspect, m_audioCodec, m_audioBitrate,
                             m_sampleRate, m_channels})
        combo->clear();
    for (int i = 0; m_videoCodecs && i < m_videoCodecs->count; ++i) {
        const int row = m_videoCodecs->codecs[i];
        // Row 17 takes its name from the manager and other rows from the codec table; each item's
        // data is the table row, so findData can find an item by row.
        const QString name = row == 17 && m_manager ? m_manager->GetDivXCodecName()
                                                    : QString::fromUtf8(VideoCodecAt(row).name);
        m_videoCodec->addItem(name, row);
    }
    FillPictureLists();
    FillAudioCodecs(m_audioCodec, m_audioCodecs);
    // -1 matches none of the special rows, so this fills from the general audio bitrate list.
    FillAudioBitrates(-1);
    for (int i = 0; m_sampleRates && i < m_sampleRates->count; ++i)
        m_sampleRate->addItem(QString::fromUtf8(SampleRateAt(m_sampleRates->values[i]).text), m_sampleRates->values[i]);
    for (int i = 0; m_channelCounts && i < m_channelCounts->count; ++i)
        m_channels->addItem(QString::fromUtf8(ChannelsAt(m_channelCounts->values[i]).text), m_channelCounts->values[i]);
    m_updating = updating;
}

// Refills the audio bitrates from the list of the audio codec row.
void CAVIProfilesEditor::FillAudioBitrates(int audioRow)
{
    // Row 9 or 10 selects the AMR list, row 15 the AC-3 list, and any other row, including -1, the
    // general list; a null list leaves the box empty.
    const CDeviceValueList* list = m_audioBitrates;
    if (audioRow == 9 || audioRow == 10)
        list = m_amrBitrates;
    else if (audioRow == kAc3Row)
        list = m_ac3Bitrates;
    const bool updating = m_updating;
    m_updating = true;
    m_audioBitrate->clear();
    for (int i = 0; list && i < list->count; ++i) {
        const int row = list->values[i];
        m_audioBitrate->addItem(QString::fromUtf8(AudioBitrateAt(row).text) + Text(kIdsKbps), row);
    }
    m_updating = updating;
}

// ---- loading ----

void CAVIProfilesEditor::EnableVideoControls(int codecRow, const IVideoFormat* video)
{
    // MTV and AMV take no bitrate at all.
    if (m_formatId != kFormatMtv && m_formatId != kFormatAmv)
        m_bitrate->setEnabled(!HasNoBitrate(codecRow) && IsBitrateUsed(video));
    // Configure is enabled for every row in IsConfigurable, but OnConfigure opens a dialog only
    // for rows 6, 16 and 7.
    m_configure->setEnabled(IsConfigurable(codecRow));
}

void CAVIProfilesEditor::EnableAudioControls(int audioRow)
{
    m_audioBitrate->setEnabled(HasAudioBitrate(audioRow));
    m_sampleRate->setEnabled(HasAudioLayout(audioRow));
    m_channels->setEnabled(HasAudioLayout(audioRow));
}

bool CAVIProfilesEditor::BitrateInUse() const
{
    const int codecRow = SelectedRow(m_videoCodec);
    // Reads the enabled state, so the result follows the last EnableVideoControls call. No
    // selection counts as row 0, which HasNoBitrate lists, so it gives false.
    return m_bitrate->isEnabled() && !HasNoBitrate(codecRow < 0 ? 0 : codecRow);
}

void CAVIProfilesEditor::LimitM4vBitrate(int codecRow, int audioKbps)
{
    // H.264 with 128 kbps of audio gives 700 - 128 = 572, so the range is 64 to 572; another codec
    // gives 2372. When audio exceeds the base, std::max keeps the range at 64 to 64.
    const int high = (codecRow == kH264Row ? 700 : 2500) - audioKbps;
    m_bitrate->SetRange(64, std::max(high, 64));
}

void CAVIProfilesEditor::ShowProfile(const std::shared_ptr<IProfile>& profile)
{
    // Without a video stream the lookup still runs with codec id and FourCC 0, and the video
    // controls are left as they were.
    const auto video = profile->GetVideoStream(0);
    std::uint32_t fourCC = 0;
    int codecId = 0;
    int bitrate = 0;
    if (video) {
        fourCC = video->GetFourCC();
        codecId = video->GetCodecId();
        bitrate = video->GetBitrate();
    }
    const int codecRow = m_manager->FindVideoCodec(codecId, fourCC);

    const auto audio = profile->GetAudioStream(0);
    int audioRow = 0;
    int audioBitrateRow = 0;
    int sampleRateRow = 0;
    int channelsRow = 0;
    if (audio) {
        audioRow = FindAudioCodec(audio->GetCodecId());
        audioBitrateRow = FindAudioBitrate(audio->GetBitrate());
        sampleRateRow = FindSampleRate(audio->GetSampleRate());
        channelsRow = FindChannels(audio->GetChannels());
    }
    // The ceiling, reduced by the audio bitrate, is set before the bitrate value is shown.
    if (m_formatId == kFormatM4v)
        LimitM4vBitrate(codecRow, audio ? AudioBitrateAt(audioBitrateRow).kbps : 0);

    if (video) {
        SelectRow(m_videoCodec, codecRow);
        m_bitrate->SetValue(bitrate / 1000);
        EnableVideoControls(codecRow, video.get());
        ShowPicture(*video, *profile);
    }
    // The audio boxes are set even without an audio stream; each row is then 0.
    SelectRow(m_audioCodec, audioRow);
    EnableAudioControls(audioRow);
    // The list is refilled for this codec before its row is selected, because the AMR and AC-3
    // rows use their own lists.
    FillAudioBitrates(audioRow);
    SelectRow(m_audioBitrate, audioBitrateRow);
    SelectRow(m_sampleRate, sampleRateRow);
    SelectRow(m_channels, channelsRow);
    // Runs last because it reads the frame rate shown above; it keeps the selected audio bitrate
    // if that rate passes the filter.
    if (m_formatId == kFormatMtv)
        FilterMtvBitrates();
}

// ---- applying ----

// The editor's fields go into the profile's streams in the order the encoders read them.
void CAVIProfilesEditor::WriteProfile(const std::shared_ptr<IProfile>& profile)
{
    const int selectedCodec = SelectedRow(m_videoCodec);
    const int codecRow = selectedCodec < 0 ? 0 : selectedCodec;
    auto video = profile->GetVideoStream(0);
    auto audio = profile->GetAudioStream(0);
    // The codec id is read before RemoveAllStreams empties the profile; PutProfile puts the
    // streams back at the end.
    const int audioCodecId = audio ? audio->GetCodecId() : 0;
    profile->RemoveAllStreams();

    const VideoCodecRow& codec = VideoCodecAt(codecRow);
    // The old stream, with its encoder settings, is kept only when both its codec id and FourCC
    // match the table row; otherwise a default stream for this format and row replaces it, and for
    // rows 26 and 27 a fixed pixel format is set on it.
    const bool keptVideo = video && codec.codecId == video->GetCodecId() && codec.subType == video->GetFourCC();
    if (!keptVideo) {
        video = m_manager->CreateDefaultVideoFormat(m_formatId, codecRow);
        if (video && codecRow == 26)
            video->SetPixelFormat(46);
        else if (video && codecRow == 27)
            video->SetPixelFormat(44);
    }
    // Must come before BitrateInUse, which reads the enabled state this call sets.
    EnableVideoControls(codecRow, video.get());

    // The box writes its bitrate only while it is in use: for a target size
    // or a constant quantizer it shows no bitrate, and writing it back would
    // lose them.
    const bool bitrateInUse = BitrateInUse();
    if (video) {
        if (m_formatId == kFormatMtv) {
            // The MTV bitrate comes from the frame size alone: 160 by 128 gives 160 * 128 * 16 =
            // 327680.
            video->SetBitrate(m_width->GetValue() * m_height->GetValue() * 16);
        } else {
            if (m_formatId == kFormatM4v)
                LimitM4vBitrate(codecRow, 0);
            // The FourCC is cleared except on rows whose FourCC names the codec.
            if (!KeepsFourCC(codecRow))
                video->SetFourCC(0);
            if (bitrateInUse)
                video->SetBitrate(m_bitrate->GetValue() * 1000);
        }
        SetPicture(*video, m_width->GetValue(), m_height->GetValue(), m_frameRate);
    }

    const int selectedAudio = SelectedRow(m_audioCodec);
    const int audioRow = selectedAudio < 0 ? 0 : selectedAudio;
    // The old audio stream is kept only when its codec id matches the selected row; otherwise
    // CreateAudioFormat builds a new one.
    if (!(audio && AudioCodecAt(audioRow).codecId == audioCodecId))
        audio = CreateAudioFormat(audioRow);
    if (audio) {
        const int bitrateRow = SelectedRow(m_audioBitrate);
        if (m_formatId == kFormatM4v && video) {
            LimitM4vBitrate(codecRow, bitrateRow >= 0 ? AudioBitrateAt(bitrateRow).kbps : 0);
            if (bitrateInUse)
                video->SetBitrate(m_bitrate->GetValue() * 1000);
        }
        // An empty list (no list for the device, or no rate left by the MTV
        // filter) leaves the format's own value.
        if (bitrateRow >= 0)
            audio->SetBitrate(AudioBitrateAt(bitrateRow).kbps * 1000);
        const int sampleRateRow = SelectedRow(m_sampleRate);
        if (sampleRateRow >= 0)
            audio->SetSampleRate(SampleRateAt(sampleRateRow).value);
        const int channelsRow = SelectedRow(m_channels);
        if (channelsRow >= 0)
            audio->SetChannels(ChannelsAt(channelsRow).value);
    }

    // Puts both streams back, with either one possibly null.
    PutProfile(profile, video, audio);
}

// ---- frame size and rate ----

void CAVIProfilesEditor::OnFrameRateChange()
{
    // The handler skips changes made while the lists are filled or shown.
    if (m_updating)
        return;
    if (m_formatId == kFormatMtv)
        FilterMtvBitrates();
    Apply();
}

void CAVIProfilesEditor::FilterMtvBitrates()
{
    const bool updating = m_updating;
    m_updating = true;
    const int rateRow = SelectedRow(m_frameRate);
    // With no frame rate selected, rate is 0, the loop does not run and the list stays empty.
    const double rate = rateRow >= 0 ? FrameRateAt(rateRow).rate : 0.0;
    const int remembered = SelectedRow(m_audioBitrate);
    m_audioBitrate->clear();
    for (int i = 0; m_audioBitrates && i < m_audioBitrates->count && rate > 0.0; ++i) {
        const int row = m_audioBitrates->values[i];
        // Whole audio frames per video frame.
        const double x = AudioBitrateAt(row).kbps * (1.0 / rate) * 0.25;
        const double whole = std::trunc(x);
        // The tolerance absorbs floating point error, and whole >= 1 drops rates under one audio
        // frame per video frame.
        if (x - whole < 0.00001 && whole >= 1.0)
            m_audioBitrate->addItem(QString::fromUtf8(AudioBitrateAt(row).text) + Text(kIdsKbps), row);
    }
    const int position = m_audioBitrate->findData(remembered);
    // The remembered row is selected again if it survived; otherwise the last item is chosen, or
    // -1 on an empty list, which clears the selection.
    m_audioBitrate->setCurrentIndex(position >= 0 ? position : m_audioBitrate->count() - 1);
    m_updating = updating;
}

// ---- audio ----

void CAVIProfilesEditor::OnAudioCodecChange()
{
    if (m_updating)
        return;
    const int selected = SelectedRow(m_audioCodec);
    const int audioRow = selected < 0 ? 0 : selected;
    m_updating = true;
    FillAudioBitrates(audioRow);
    // The default is the first item, or no selection when the list is empty.
    int position = m_audioBitrate->count() > 0 ? 0 : -1;
    if (audioRow == kAc3Row) {
        // AC-3 prefers bitrate row 14 when its list offers it.
        const int found = m_audioBitrate->findData(14);
        if (found >= 0)
            position = found;
    } else {
        const bool mpegAudio = m_formatId == kFormatDvd || m_formatId == kFormatVcd || m_formatId == kFormatMpeg;
        // DVD, VCD and MPEG look for row 12 and other formats for row 9, and row 24 also matches.
        // The loop keeps the last match, so with 9 at index 2 and 24 at index 5, index 5 is
        // selected.
        const int wanted = mpegAudio ? 12 : 9;
        for (int i = 0; i < m_audioBitrate->count(); ++i) {
            const int row = m_audioBitrate->itemData(i).toInt();
            if (row == wanted || row == 24)
                position = i;
        }
    }
    m_audioBitrate->setCurrentIndex(position);
    // Row 3 also selects sample rate row 7 and channels row 2, each only when the box offers it.
    if (audioRow == 3) {
        const int rate = m_sampleRate->findData(7);
        if (rate >= 0)
            m_sampleRate->setCurrentIndex(rate);
        const int stereo = m_channels->findData(2);
        if (stereo >= 0)
            m_channels->setCurrentIndex(stereo);
    }
    EnableAudioControls(audioRow);
    // Set to false rather than restored: the early return above means it was false on entry.
    m_updating = false;
    // Apply runs only after the guard is released.
    Apply();
}

// ---- encoder settings ----

void CAVIProfilesEditor::OnConfigure()
{
    const int codecRow = SelectedRow(m_videoCodec);
    // Without a panel or a profile the video stream is null, the casts below yield null, and no
    // dialog is shown.
    auto profile = m_panel ? m_panel->GetCurrentProfile() : nullptr;
    auto video = profile ? profile->GetVideoStream(0) : nullptr;
    // Rows 16 and 6 need the stream to implement the XviD settings interface; any other stream
    // type shows no dialog.
    if (codecRow == 16 || codecRow == 6) {
        if (auto settings = std::dynamic_pointer_cast<IXviDEncoderSettings>(video)) {
            CXviDSettings dialog;
            dialog.SetSettings(settings);
            if (RunSettingsDialog(dialog) == QDialog::Accepted) {
                // Only on Accepted is the edited settings object stored as stream 0 and the
                // profile handed back to the panel.
                profile->SetVideoStream(0, settings);
                m_panel->PutCurrentProfile(profile);
            }
        }
    } else if (codecRow == kH264Row) {
        if (auto settings = std::dynamic_pointer_cast<IH264EncoderSettings>(video)) {
            CH264Settings dialog;
            dialog.SetSettings(settings);
            if (RunSettingsDialog(dialog) == QDialog::Accepted) {
                profile->SetVideoStream(0, settings);
                m_panel->PutCurrentProfile(profile);
            }
        }
    } else if (!IsConfigurable(codecRow)) {
        // Rows that are not configurable leave without reloading; rows 17, 23, 24 and 25 fall
        // through with no dialog.
        return;
    }
    // The DivX and VP6 codecs and their configuration programs do not exist
    // here: as with a codec that is not installed, no dialog is shown and the
    // profile keeps its bitrate.
    LoadFromProfile();
}
