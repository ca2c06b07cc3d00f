/*
 * Edits a profile's Windows Media streams. The constructor builds the video and audio boxes and
 * their change handlers. FillLists loads the codec lists the manager reports. ShowProfile selects
 * the rows that match a profile's first video and audio streams, and WriteProfile clones the
 * chosen codec and audio format back into the profile. Every handler goes through Apply, which
 * does nothing while m_updating is set, so controls filled from code never write the profile. The
 * audio format list depends on the audio codec row, so FillAudioFormats rebuilds it before a
 * format is picked.
 */
#include "profiles/WMProfilesEditor.h"

#include "engine/ProfileInterfaces.h"
#include "profiles/AVIProfilesEditor.h"
#include "profiles/EditorHelpers.h"
#include "profiles/EditorStrings.h"
#include "profiles/EditorValueLists.h"
#include "profiles/ProfileLimits.h"
#include "profiles/ProfileManager.h"
#include "profiles/ProfileSpinEdit.h"
#include "profiles/RMProfilesEditor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

using namespace editors;

CWMProfilesEditor::CWMProfilesEditor(IProfileSubEditorHost* panel, CProfileManager* manager, int formatId, QWidget* parent)
    : CSizedSubEditor(panel, manager, formatId, parent)
{
    setObjectName(QStringLiteral("147"));
    // The guard stays set while the controls are made and given ranges, so any change handler
    // reached meanwhile returns at once.
    m_updating = true;
    BuildControls();
    m_updating = false;
}

void CWMProfilesEditor::BuildControls()
{
    QGroupBox* videoBox = MakeVideoBox();
    m_bitrate = Named(new CProfileSpinEdit(videoBox), kIdBitrate);
    m_quality = Named(new CProfileSpinEdit(videoBox), kIdQuality);
    MakeSizeControls(videoBox);
    m_aspect = Named(new QComboBox(videoBox), kIdAspect);
    m_frameRate = Named(new QComboBox(videoBox), kIdFrameRate);
    // Bitrate is shown in kbps; WriteProfile multiplies it by 1000 and ShowProfile divides by
    // 1000.
    m_bitrate->SetRange(64, 4000);
    m_quality->SetRange(0, 100);
    // The least width and height is 0 when the device takes the source size and 16 otherwise; with
    // no manager, device -1 is asked.
    const int least = EditorTakesSourceSize(kFormatWmv, m_manager ? m_manager->GetDevice() : -1) ? 0 : 16;
    m_width->SetRange(least, 1920);
    m_height->SetRange(least, 1088);
    auto* videoGrid = new QGridLayout(videoBox);
    AddRow(videoGrid, 0, 0, kIdsVideoCodec, m_videoCodec);
    AddRow(videoGrid, 0, 2, kIdsBitrate, m_bitrate);
    AddRow(videoGrid, 0, 4, kIdsQuality, m_quality);
    AddRow(videoGrid, 1, 0, kIdsResolution, m_resolution);
    AddRow(videoGrid, 1, 2, kIdsWidth, m_width);
    AddRow(videoGrid, 1, 4, kIdsHeight, m_height);
    AddRow(videoGrid, 2, 0, kIdsAspectCorrection, m_aspect);
    AddRow(videoGrid, 2, 2, kIdsFramerate, m_frameRate);
    videoGrid->setColumnStretch(1, 1);

    QGroupBox* audioBox = MakeAudioBox(kIdWmAudioCodec);
    m_audioFormat = Named(new QComboBox(audioBox), kIdWmAudioFormat);
    auto* audioGrid = new QGridLayout(audioBox);
    AddRow(audioGrid, 0, 0, kIdsAudioCodec, m_audioCodec);
    AddRow(audioGrid, 1, 0, kIdsAudioFormat, m_audioFormat);
    audioGrid->setColumnStretch(1, 1);

    PlaceBoxes(videoBox, audioBox);

    // Each of these changes rewrites the profile through Apply, unless m_updating is set.
    const auto apply = [this] { Apply(); };
    for (QComboBox* combo : {m_videoCodec, m_frameRate, m_aspect, m_audioFormat})
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, apply);
    // Bitrate and quality take effect with every keystroke.
    for (CProfileSpinEdit* edit : {m_bitrate, m_quality}) {
        connect(edit, &QSpinBox::textChanged, this, apply);
        connect(edit, &CProfileSpinEdit::focusLost, this, apply);
    }
    // Needs the list and boxes that MakeSizeControls made above.
    ConnectSizeControls();
    // The audio codec gets its own handler because its format list must be refilled before the
    // profile is written.
    connect(m_audioCodec, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnAudioCodecChange(); });
}

void CWMProfilesEditor::FillLists()
{
    // The caller's guard is saved and restored rather than cleared, so a call made during a load
    // leaves the guard set for the rest of that load.
    const bool updating = m_updating;
    m_updating = true;
    // The audio format list is not cleared here; FillAudioFormats rebuilds it for whichever codec
    // row is current.
    for (QComboBox* combo : {m_videoCodec, m_resolution, m_frameRate, m_aspect, m_audioCodec})
        combo->clear();
    if (m_manager) {
        for (const auto& codec : m_manager->WindowsMediaVideoCodecs())
            m_videoCodec->addItem(codec->name);
        for (const auto& codec : m_manager->WindowsMediaAudioCodecs())
            m_audioCodec->addItem(codec->name);
    }
    FillPictureLists();
    m_updating = updating;
}

int CWMProfilesEditor::FillAudioFormats()
{
    const bool updating = m_updating;
    m_updating = true;
    m_audioFormat->clear();
    // Preselect is the first row after row 0 with 128 kbps (the bitrate is divided by 1000 with
    // truncation, so 128000 to 128999), 44100 Hz and two channels. For rows 64k, 128k and 192k,
    // all 44100 Hz stereo, it returns 1; with no match, or with no valid codec row, it returns 0.
    int preselect = 0;
    const int position = m_audioCodec->currentIndex();
    if (m_manager && position >= 0 && position < static_cast<int>(m_manager->WindowsMediaAudioCodecs().size())) {
        const auto& formats = m_manager->WindowsMediaAudioCodecs()[static_cast<size_t>(position)]->formats;
        for (size_t i = 0; i < formats.size(); ++i) {
            m_audioFormat->addItem(formats[i]->description);
            const IAudioFormat* format = formats[i]->format.get();
            if (i > 0 && preselect == 0 && format && format->GetBitrate() / 1000 == 128
                && format->GetSampleRate() == 44100 && format->GetChannels() == 2)
                preselect = static_cast<int>(i);
        }
    }
    m_updating = updating;
    return preselect;
}

void CWMProfilesEditor::ShowProfile(const std::shared_ptr<IProfile>& profile)
{
    // The manager must be set here; it is dereferenced without a check.
    const auto video = profile->GetVideoStream(0);
    if (video) {
        const auto& codecs = m_manager->WindowsMediaVideoCodecs();
        int position = 0;
        for (size_t i = 0; i < codecs.size(); ++i) {
            // The codec whose id equals the stream's FourCC is selected; with no match, row 0 is
            // selected.
            if (codecs[i]->codecId == video->GetFourCC()) {
                position = static_cast<int>(i);
                break;
            }
        }
        // Bitrate and quality can be edited only for codec rows other than 0; WriteProfile keeps
        // the same rule.
        m_bitrate->setEnabled(position != 0);
        m_quality->setEnabled(position != 0);
        SelectPosition(m_videoCodec, position);
        m_bitrate->SetValue(video->GetBitrate() / 1000);
        m_quality->SetValue(video->GetQuality());
        ShowPicture(*video, *profile);
    }

    int codecPosition = 0;
    int formatPosition = 0;
    if (const auto audio = profile->GetAudioStream(0)) {
        const auto& codecs = m_manager->WindowsMediaAudioCodecs();
        for (size_t i = 0; i < codecs.size(); ++i) {
            if (codecs[i]->codecId == audio->GetFormatId()) {
                codecPosition = static_cast<int>(i);
                break;
            }
        }
        // Guards an empty codec list, where the fallback position 0 has no row.
        if (codecPosition < static_cast<int>(codecs.size())) {
            const auto& formats = codecs[static_cast<size_t>(codecPosition)]->formats;
            for (size_t i = 0; i < formats.size(); ++i) {
                const IAudioFormat* format = formats[i]->format.get();
                // A format is matched only when bitrate, sample rate and channels are all equal;
                // otherwise format row 0 is selected.
                if (format && format->GetBitrate() == audio->GetBitrate()
                    && format->GetSampleRate() == audio->GetSampleRate()
                    && format->GetChannels() == audio->GetChannels()) {
                    formatPosition = static_cast<int>(i);
                    break;
                }
            }
        }
    }
    // The order matters: the codec is selected first, then its formats are filled, then the
    // matched format is selected. The preselect that FillAudioFormats returns is not used here.
    SelectPosition(m_audioCodec, codecPosition);
    FillAudioFormats();
    SelectPosition(m_audioFormat, formatPosition);
}

void CWMProfilesEditor::WriteProfile(const std::shared_ptr<IProfile>& profile)
{
    // The old streams are taken before they are removed, so they can be put back when no usable
    // codec or format is chosen.
    auto oldVideo = profile->GetVideoStream(0);
    auto oldAudio = profile->GetAudioStream(0);
    profile->RemoveAllStreams();

    const int p = m_videoCodec->currentIndex();
    m_bitrate->setEnabled(p != 0);
    m_quality->setEnabled(p != 0);
    // Without a codec of this machine to copy, the stream the profile had stays.
    std::shared_ptr<IVideoFormat> video = oldVideo;
    const auto& videoCodecs = m_manager->WindowsMediaVideoCodecs();
    if (p >= 0 && p < static_cast<int>(videoCodecs.size()) && videoCodecs[static_cast<size_t>(p)]->format) {
        // The manager's format is cloned so that its own values stay untouched. A bitrate box of
        // 500 becomes 500000.
        video = videoCodecs[static_cast<size_t>(p)]->format->Clone();
        if (video) {
            video->SetBitrate(m_bitrate->GetValue() * 1000);
            video->SetQuality(m_quality->GetValue());
            SetPicture(*video, m_width->GetValue(), m_height->GetValue(), m_frameRate);
        }
    }

    // The old audio stream is kept when the codec or format row is out of range or the row has no
    // format.
    std::shared_ptr<IAudioFormat> audio = oldAudio;
    const auto& audioCodecs = m_manager->WindowsMediaAudioCodecs();
    const int codec = m_audioCodec->currentIndex();
    const int format = m_audioFormat->currentIndex();
    if (codec >= 0 && codec < static_cast<int>(audioCodecs.size())) {
        const auto& formats = audioCodecs[static_cast<size_t>(codec)]->formats;
        if (format >= 0 && format < static_cast<int>(formats.size()) && formats[static_cast<size_t>(format)]->format)
            audio = formats[static_cast<size_t>(format)]->format->Clone();
    }

    // PutProfile gives the profile its streams again and sets the aspect mode, and the panel then
    // shows the profile.
    PutProfile(profile, video, audio);
}

void CWMProfilesEditor::OnAudioCodecChange()
{
    // Returns while the controls are being filled from code, so loading a profile does not reset
    // the format the profile chose.
    if (m_updating)
        return;
    const int preselect = FillAudioFormats();
    // The preselect is made under the guard so the format change does not write the profile
    // partway; Apply then writes it once.
    m_updating = true;
    SelectPosition(m_audioFormat, preselect);
    m_updating = false;
    Apply();
}
