/*
 * Base for the sub-editors that carry a frame size. It holds the device's frame rate, size and
 * aspect lists, builds the shared video and audio boxes and size controls, and keeps the
 * resolution list, width and height in step. LoadFromProfile and ApplyToProfile wrap the derived
 * ShowProfile and WriteProfile with m_updating, so signals fired while controls are set do not
 * write back. PutProfile ends every write by adding the streams, storing the aspect mode and
 * handing the profile to the panel.
 */
#include "profiles/SizedSubEditor.h"

#include "engine/ProfileInterfaces.h"
#include "controls/NamedWidget.h"
#include "profiles/Catalogue.h"
#include "profiles/EditorHelpers.h"
#include "profiles/EditorStrings.h"
#include "profiles/EditorValueLists.h"
#include "profiles/ProfileLimits.h"
#include "profiles/ProfileManager.h"
#include "profiles/ProfileSpinEdit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

using namespace editors;

CSizedSubEditor::CSizedSubEditor(IProfileSubEditorHost* panel, CProfileManager* manager, int formatId, QWidget* parent)
    : CProfileSubEditor(parent)
    , m_manager(manager)
    , m_panel(panel)
    , m_formatId(formatId)
{
    // Without a manager, the value lists stay null.
    if (!m_manager)
        return;
    const FormatValueLists& lists = GetFormatValueLists(formatId);
    m_frameRates = m_manager->GetValueList(-1, lists.frameRates);
    m_frameSizes = m_manager->GetValueList(-1, lists.frameSizes);
    m_aspects = m_manager->GetValueList(-1, lists.aspects);
}

QGroupBox* CSizedSubEditor::MakeVideoBox()
{
    auto* box = Named(new QGroupBox(Text(kIdsVideoSettings), this), 1185);
    m_videoCodec = Named(new QComboBox(box), kIdVideoCodec);
    return box;
}

QGroupBox* CSizedSubEditor::MakeAudioBox(int codecId)
{
    auto* box = Named(new QGroupBox(Text(kIdsAudioSettings), this), 1186);
    m_audioCodec = Named(new QComboBox(box), codecId);
    return box;
}

void CSizedSubEditor::MakeSizeControls(QWidget* box)
{
    m_resolution = Named(new QComboBox(box), kIdResolution);
    m_width = Named(new CProfileSpinEdit(box), kIdWidth);
    m_height = Named(new CProfileSpinEdit(box), kIdHeight);
}

void CSizedSubEditor::OnResolutionChange()
{
    if (m_updating)
        return;
    m_updating = true;
    const int index = m_resolution->currentIndex();
    // For DVD and VCD the frame rate follows the height. A height divisible by 240, such as 480,
    // selects row 15, and one such as 576 selects row 14.
    const bool discs = m_formatId == kFormatDvd || m_formatId == kFormatVcd;
    int width = 0;
    int height = 0;
    if (FrameSizeAt(m_frameSizes, index, width, height)) {
        m_width->SetValue(width);
        m_height->SetValue(height);
        if (discs)
            SelectRow(m_frameRate, height % 240 == 0 ? 15 : 14);
    } else {
        // An entry that is not in the size list sets a default size: 128x128 for MTV and AMV,
        // 352x288 otherwise.
        const bool small = m_formatId == kFormatMtv || m_formatId == kFormatAmv;
        m_width->SetValue(small ? 128 : 352);
        m_height->SetValue(small ? 128 : 288);
        if (discs)
            SelectRow(m_frameRate, 14);
    }
    m_updating = false;
    Apply();
}

void CSizedSubEditor::SelectSizeMatch(int firstEntry)
{
    const bool updating = m_updating;
    // The caller's flag is kept, so the index change made here does not run OnResolutionChange.
    m_updating = true;
    m_resolution->setCurrentIndex(MatchResolution(m_frameSizes, firstEntry, m_width->GetValue(), m_height->GetValue()));
    m_updating = updating;
}

void CSizedSubEditor::OnSizeEdit()
{
    if (m_updating)
        return;
    // Typing matches from the second entry on; the first is usually "Original".
    SelectSizeMatch(1);
}

void CSizedSubEditor::RoundSize(CProfileSpinEdit* edit)
{
    if (m_updating)
        return;
    const int value = edit->GetValue();
    // The side is rounded with step 2 for AMV and step 8 for every other format.
    const int rounded = RoundFrameSide(value, m_formatId == kFormatAmv ? 2 : 8);
    // The rounded side is as if typed: the frame-size list follows it, so a
    // side rounded onto a listed size shows that size, not "Custom".
    if (rounded != value)
        edit->SetValue(rounded);
    Apply();
}

void CSizedSubEditor::OnWidthKillFocus() { RoundSize(m_width); }

void CSizedSubEditor::OnHeightKillFocus() { RoundSize(m_height); }

void CSizedSubEditor::FillPictureLists()
{
    FillResolutions(m_resolution, m_frameSizes);
    FillFrameRates(m_frameRate, m_frameRates);
    FillAspects(m_aspect, m_aspects);
}

void CSizedSubEditor::ShowPicture(const IVideoFormat& video, const IProfile& profile)
{
    m_width->SetValue(video.GetWidth());
    m_height->SetValue(video.GetHeight());
    // Showing a profile matches from entry 0, so a size equal to the first entry shows that entry,
    // unlike typing.
    m_resolution->setCurrentIndex(MatchResolution(m_frameSizes, 0, m_width->GetValue(), m_height->GetValue()));
    SelectRow(m_frameRate, CProfileManager::FindFrameRate(video.GetFrameRate()));
    SelectRow(m_aspect, GetAspectMode(&profile));
}

void CSizedSubEditor::ConnectSizeControls()
{
    connect(m_resolution, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnResolutionChange(); });
    connect(m_width, &QSpinBox::textChanged, this, [this] { OnSizeEdit(); });
    connect(m_height, &QSpinBox::textChanged, this, [this] { OnSizeEdit(); });
    connect(m_width, &CProfileSpinEdit::focusLost, this, [this] { OnWidthKillFocus(); });
    connect(m_height, &CProfileSpinEdit::focusLost, this, [this] { OnHeightKillFocus(); });
}

void CSizedSubEditor::PlaceBoxes(QGroupBox* videoBox, QGroupBox* audioBox)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(videoBox);
    layout->addWidget(audioBox);
    layout->addStretch(1);
}

void CSizedSubEditor::LoadFromProfile()
{
    const auto profile = m_panel && m_manager ? m_panel->GetCurrentProfile() : nullptr;
    if (!profile)
        return;
    // std::exchange keeps the earlier flag, so a nested load restores it instead of clearing it.
    const bool updating = std::exchange(m_updating, true);
    ShowProfile(profile);
    m_updating = updating;
}

void CSizedSubEditor::ApplyToProfile()
{
    // Not while the editor fills its own controls: they are half set.
    if (m_updating || !m_manager || !m_panel)
        return;
    const auto profile = m_panel->GetCurrentProfile();
    if (!profile)
        return;
    m_updating = true;
    WriteProfile(profile);
    m_updating = false;
}

void CSizedSubEditor::PutProfile(const std::shared_ptr<IProfile>& profile, const std::shared_ptr<IVideoFormat>& video,
                                 const std::shared_ptr<IAudioFormat>& audio)
{
    if (video)
        profile->AddStream(video);
    if (audio)
        profile->AddStream(audio);
    // No aspect selection counts as mode 0.
    const int aspectRow = SelectedRow(m_aspect);
    m_manager->SetAspectMode(profile.get(), aspectRow < 0 ? 0 : aspectRow);
    m_panel->PutCurrentProfile(profile);
}
