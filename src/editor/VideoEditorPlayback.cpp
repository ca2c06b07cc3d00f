/*
 * Drives the editor's playback and navigation: transport commands, the player's tick, pause and
 * end events, the seek slider, the volume wedge, and the timeline's zoom and cursor callbacks all
 * meet in the timeline's selection, which serves as the cursor when its two ends coincide. Time
 * crosses three units: the timeline works in seconds, the player and the panes in milliseconds,
 * and the slider in steps of 100 ms. A dragged selection edge is not sought at once; it is stored
 * in m_pendingSeek and sought when OnTimer runs with kTimerDeferredSeek, and every direct cursor
 * move drops that waiting seek first. Editing is switched off when playback starts and back on
 * when the player pauses or ends.
 */
#include "editor/VideoEditor.h"

#include "controls/ButtonIcon.h"
#include "controls/SliderEx2.h"
#include "controls/Volume.h"
#include "editor/EditorPages.h"
#include "framework/AppSettings.h"
#include "framework/ProductApp.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Fractions of the timeline's maximum zoom for steps 0 to 4; with a maximum of 800, step 2 sets
// zoom 200 and step 4 sets 800.
constexpr double kZoomSteps[5] = {0.0, 0.0625, 0.25, 0.75, 1.0};

// The edited video's end and one frame step, in seconds, for the moves of the cursor and the selection.
struct StepSpan {
    double end;
    double frame;

    // Up caps a time at the end and Down floors it at zero; neither checks the other bound.
    double Up(double x) const { return x < end ? x : end; }
    static double Down(double x) { return x > 0.0 ? x : 0.0; }
};

} // namespace

void CVideoEditor::SeekPlayer(double ms)
{
    IMediaPlayer* player = Player();
    if (!player)
        return;
    // The end of the video is the start of its last picture: a seek there
    // shows that picture, where one past it would leave the window black.
    const double rate = m_outputFrameRate > 0.0 ? m_outputFrameRate : m_stepRate;
    // With a 10000 ms video at 25 frames per second, last is 9960, so a seek to 10000 lands on
    // 9960. The output rate is preferred, then the step rate, then a 40 ms frame. A video shorter
    // than one frame gives a negative last, and the max turns it into 0.
    const double last = m_duration - (rate > 0.0 ? 1000.0 / rate : 40.0);
    player->Seek(std::max(0.0, std::min(ms, last)));
}

void CVideoEditor::DropDeferredSeek()
{
    // Stopping the timer and clearing both fields means IsDeferredSeekRunning reads false and a
    // later OnTimer finds no time to seek.
    m_seekTimer->stop();
    m_deferredSeekTimer = 0;
    m_pendingSeek = -1.0;
}

void CVideoEditor::EnableEditing(bool enable)
{
    for (const int id : {1263, 1264, 1154, 1289})
        Button(id)->setEnabled(enable);
    // This button also needs a pending selection start, so after playback it stays off until Start
    // selection has stored one.
    Button(1290)->setEnabled(enable && m_pendingSelectionStart >= 0.0);
    m_delZones->setEnabled(enable);
}

void CVideoEditor::SetPlayImage(bool playing)
{
    QPushButton* button = Button(1023);
    // When SetButtonIcon reports failure, the style's standard play or pause icon is used instead.
    if (!SetButtonIcon(button, 0, 0, playing ? QStringLiteral("pause.png") : QStringLiteral("play.png"), true))
        button->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void CVideoEditor::SetPositionPane(double ms)
{
    // Pane 1 shows the position and panes 2 and 3 show the selection's ends; pane 0 is not written
    // here.
    m_panes[1]->setText(Text(21150) + QStringLiteral(": ") + EditorTimecode(ms));
}

void CVideoEditor::UpdateSelectionPanes()
{
    m_panes[2]->setText(Text(21151) + QStringLiteral(": ") +
                        EditorTimecode(m_timeLine->GetSelectionStart() * 1000.0));
    m_panes[3]->setText(Text(21152) + QStringLiteral(": ") +
                        EditorTimecode(m_timeLine->GetSelectionEnd() * 1000.0));
}

HRESULT CVideoEditor::OnPlayerTick(int, const CPlayerEventParams&)
{
    // Ticks are ignored while the editor is hidden, and lParam 0 means OnPlayerEvent acts only
    // while the player is playing.
    if (isVisible())
        OnPlayerEvent(0, 0);
    return S_OK;
}

HRESULT CVideoEditor::OnPlayerStateChanged(int, const CPlayerEventParams&)
{
    // Only the paused state is handled here; other state changes do nothing.
    if (Player() && Player()->GetState() == kPlayerPaused) {
        EnableEditing(true);
        SetPlayImage(false);
        m_timeLine->EnableSelectionEditing(true);
        // Only a pause after playing moves the cursor: the player also pauses
        // when it cues a rebuilt task, and the selection the user has (the
        // span a restore gave back) must stay.
        if (m_cursorFollowsPause) {
            m_cursorFollowsPause = false;
            // lParam 1 makes OnPlayerEvent move the cursor to the paused position even though the
            // player is no longer playing.
            OnPlayerEvent(0, 1);
        }
    }
    return S_OK;
}

HRESULT CVideoEditor::OnPlayerEnded(int, const CPlayerEventParams&)
{
    // Clearing the flag keeps a pause that follows the end from moving the cursor again.
    m_cursorFollowsPause = false;
    EnableEditing(true);
    SetPlayImage(false);
    const double end = m_duration * 0.001;
    m_timeLine->SetSelection(end, end);
    // A 12345 ms video puts the cursor at 12.345 s and the slider at step 123.
    m_seekSlider->SetPos(static_cast<int>(m_duration * 0.01));
    m_timeLine->EnableSelectionEditing(true);
    // The panes read where the cursor now stands, not where the last tick
    // (or none, on a clip shorter than a tick) left them.
    if (!m_tracking)
        SetPositionPane(m_duration);
    UpdateSelectionPanes();
    return S_OK;
}

void CVideoEditor::OnPlayerEvent(int, int lParam)
{
    IMediaPlayer* player = Player();
    if (!player)
        return;
    // The event acts while the player plays, or when a positive lParam forces it after a pause.
    if (player->GetState() != kPlayerPlaying && lParam <= 0)
        return;
    const double p = player->GetPosition();
    // Both ends are collapsed onto the player's position, so the selection becomes the cursor.
    m_timeLine->SetSelection(p * 0.001, p * 0.001);
    if (!m_tracking) {
        SetPositionPane(p);
        // While the user drags the thumb, the pane and the slider are left to the drag.
        m_seekSlider->SetPos(static_cast<int>(p * 0.01));
    }
    // Ticks leave the selection panes alone; once paused they show the
    // selection the cursor now marks, which "Start selection" will take.
    if (lParam > 0)
        UpdateSelectionPanes();
}

void CVideoEditor::OnPlayPause()
{
    IMediaPlayer* player = Player();
    if (IsPlaying()) {
        OnPause();
        return;
    }
    // Without a player nothing plays, and editing stays as it is.
    if (!player)
        return;
    EnableEditing(false);
    SetPlayImage(true);
    m_timeLine->EnableSelectionEditing(false);
    // Playing starts at the selection's start; an edge's seek still waiting
    // would make it jump to the edge.
    DropDeferredSeek();
    const double p = player->GetPosition();
    // The comparison is in whole milliseconds. With a selection start of 2.5004 s and the player
    // at 2500.7 ms, both give 2500, so no seek is made.
    const double a = std::trunc(m_timeLine->GetSelectionStart() * 1000.0);
    if (a != std::trunc(p))
        SeekPlayer(a);
    // Set so that the pause ending this run moves the cursor to where playback stopped.
    m_cursorFollowsPause = true;
    player->Run(0);
}

void CVideoEditor::OnPause()
{
    if (!IsPlaying())
        return;
    SetPlayImage(false);
    // Editing is re-enabled only when the player reports the paused state.
    Player()->Pause();
    m_timeLine->EnableSelectionEditing(true);
}

void CVideoEditor::OnTogglePlay()
{
    if (IsPlaying())
        OnPause();
    else
        OnPlayPause();
}

void CVideoEditor::OnMoveCommand(int command)
{
    if (IsPlaying() || m_tracking)
        return;
    // With a step rate of 25, a frame step is 0.04 s.
    const StepSpan span{m_duration * 0.001, 1.0 / m_stepRate};
    const double s = m_timeLine->GetSelectionStart();
    const double e = m_timeLine->GetSelectionEnd();
    const bool selection = m_timeLine->HasSelection();
    double ns = s;
    double ne = e;
    double time = s;
    switch (command) {
    case kCmdFrameForward:
    case kCmdSecondForward: {
        const double step = command == kCmdFrameForward ? span.frame : 1.0;
        if (!selection) {
            ns = ne = time = span.Up(s + step);
        } else {
            ne = span.Up(e + step);
            // The start moves by the distance the end actually moved, so the selection keeps its
            // length. With an end at 9.9 s, a 10 s video and a one-second step, the end stops at
            // 10 and the start moves by 0.1 s.
            ns = span.Up(s + ne - e);
            time = ne;
        }
        break;
    }
    case kCmdFrameBack:
    case kCmdSecondBack: {
        const double step = command == kCmdFrameBack ? span.frame : 1.0;
        if (!selection) {
            ns = ne = time = StepSpan::Down(s - step);
        } else {
            ns = StepSpan::Down(s - step);
            // Moving back works the same way: the end follows the start's actual move, and the
            // cursor goes to the leading edge.
            ne = StepSpan::Down(e - (s - ns));
            time = ns;
        }
        break;
    }
    case kCmdGoToStart:
        ns = 0.0;
        // With a selection, its length is kept, now starting at zero.
        ne = selection ? e - s : 0.0;
        time = 0.0;
        break;
    case kCmdGoToEnd:
        // With a selection, its length is kept, now ending at the video's end.
        ns = selection ? span.end - (e - s) : span.end;
        ne = span.end;
        time = span.end;
        break;
    default: return;
    }
    m_timeLine->SetSelection(ns, ne);
    // OnCursorChanged drops any waiting edge seek and seeks the player to the new time.
    OnCursorChanged(time);
}

void CVideoEditor::OnExtendSelection(int command)
{
    if (IsPlaying() || m_tracking)
        return;
    const StepSpan span{m_duration * 0.001, 1.0 / m_stepRate};
    double s = m_timeLine->GetSelectionStart();
    double e = m_timeLine->GetSelectionEnd();
    // Each case overwrites time. Moving one edge puts the player on that edge; snapping an edge to
    // zero or to the end shows the other edge instead.
    double time = 0.0;
    switch (command) {
    case kCmdEndFrameLater: e = span.Up(e + span.frame); time = e; break;
    case kCmdEndSecondLater: e = span.Up(e + 1.0); time = e; break;
    case kCmdStartFrameEarlier: s = StepSpan::Down(s - span.frame); time = s; break;
    case kCmdStartSecondEarlier: s = StepSpan::Down(s - 1.0); time = s; break;
    case kCmdStartToZero: s = 0.0; time = e; break;
    case kCmdEndToEnd: e = span.end; time = s; break;
    default: return;
    }
    m_timeLine->SetSelection(s, e);
    OnCursorChanged(time);
}

void CVideoEditor::OnStartSelection()
{
    // With a selection present the button clears a pending start.
    if (m_timeLine->HasSelection()) {
        m_pendingSelectionStart = -1.0;
        Button(1290)->setEnabled(false);
        return;
    }
    // With no selection, the start equals the cursor, so the cursor's time becomes the pending
    // start.
    m_pendingSelectionStart = m_timeLine->GetSelectionStart();
    Button(1290)->setEnabled(true);
}

void CVideoEditor::OnEndSelection()
{
    if (m_pendingSelectionStart < 0.0)
        return;
    const double s = m_timeLine->GetSelectionStart();
    const double e = m_timeLine->GetSelectionEnd();
    const double pending = m_pendingSelectionStart;
    // The timeline orders the two ends itself.
    if (pending != s)
        m_timeLine->SetSelection(s, pending);
    else
        m_timeLine->SetSelection(pending, e);
    m_pendingSelectionStart = -1.0;
    Button(1290)->setEnabled(false);
    // The panes show the selection just made, not the cursor it was made from.
    UpdateSelectionPanes();
}

void CVideoEditor::OnMute()
{
    CAppSettings* settings = AppSettings();
    // Without settings, mute stays 0, so the unmuted icon and the wedge's level are applied.
    int mute = 0;
    if (settings) {
        settings->Mute = settings->Mute ? 0 : 1;
        mute = settings->Mute;
    }
    if (!SetButtonIcon(Button(1036), 0, 0, mute ? QStringLiteral("mute2.png") : QStringLiteral("mute1.png"), true))
        Button(1036)->setIcon(style()->standardIcon(mute ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    // The wedge is active only with an audio output and while unmuted.
    m_volume->SetActive(m_audio && !mute);
    if (m_audio)
        m_audio->SetVolume(mute ? kVolumeSilent : VolumeLevel(m_volume->GetPos()));
}

void CVideoEditor::OnVolumeChanged()
{
    // Muted, the wedge stands aside and its moves change nothing.
    CAppSettings* settings = AppSettings();
    // While muted, or with no audio output, the wedge's position is neither stored nor applied.
    if (!m_audio || (settings && settings->Mute))
        return;
    if (settings)
        settings->Volume = m_volume->GetPos();
    m_audio->SetVolume(VolumeLevel(m_volume->GetPos()));
}

void CVideoEditor::OnSliderTracking()
{
    // The thumb shows its time, and the cursor follows it while nothing
    // plays; the player waits for the release.
    m_tracking = true;
    // Slider steps are 100 ms, so position 57 means 5700 ms and 5.7 s on the timeline.
    const double ms = m_seekSlider->GetPos() * 100.0;
    SetPositionPane(ms);
    if (!IsPlaying()) {
        m_timeLine->SetSelection(ms * 0.001, ms * 0.001);
        UpdateSelectionPanes();
        // The repaints draw the drag at once instead of waiting for the event loop.
        m_timeLine->repaint();
    }
    m_seekSlider->repaint();
    m_statusBar->repaint();
}

void CVideoEditor::OnSliderChanged()
{
    const double ms = m_seekSlider->GetPos() * 100.0;
    // The release seeks the player, and, unlike tracking, it moves the cursor even while playing.
    SeekPlayer(ms);
    m_timeLine->SetSelection(ms * 0.001, ms * 0.001);
    SetPositionPane(ms);
    UpdateSelectionPanes();
    // Clearing the flag lets ticks and cursor moves drive the slider again.
    m_tracking = false;
}

void CVideoEditor::OnZoomKey(int command)
{
    // The zoom keys act like the timeline's own zoom buttons.
    OnButtonClick(command == kCmdZoomIn ? m_zoomIn : m_zoomOut);
}

void CVideoEditor::OnTimer(int id)
{
    if (id != kTimerDeferredSeek)
        return;
    m_seekTimer->stop();
    m_deferredSeekTimer = 0;
    // The pending time is in seconds, so it is converted to milliseconds for the seek.
    if (m_pendingSeek >= 0.0) {
        SeekPlayer(m_pendingSeek * 1000.0);
        m_pendingSeek = -1.0;
    }
}

void CVideoEditor::OnButtonClick(int buttonId)
{
    const int maxZoom = m_timeLine->GetMaxZoom(-1);
    if (buttonId == m_zoomIn) {
        if (m_timeLine->HasSelection()) {
            m_zoomStep = 4;
            m_timeLine->SetZoom(-1);
            const int z = m_timeLine->GetZoom();
            for (int i = 0; i <= 4; ++i) {
                // After the timeline picks its own zoom for the selection, this finds the first
                // quarter of the maximum above that zoom, so later steps continue from there. With
                // a maximum of 800 and zoom 300, step 2 is chosen, because 400 exceeds 300. If no
                // quarter exceeds the zoom, the step stays 4.
                if (maxZoom * i / 4 > z) {
                    m_zoomStep = i;
                    break;
                }
            }
        } else {
            // From step 1 on a maximum of 800, zoom in goes to step 2 and zoom 200. At step 4 it
            // stays at 4.
            m_zoomStep = std::clamp(m_zoomStep + 1, 0, 4);
            m_timeLine->SetZoom(static_cast<int>(maxZoom * kZoomSteps[m_zoomStep]));
        }
    }
    if (buttonId == m_zoomOut) {
        m_zoomStep = std::clamp(m_zoomStep - 1, 0, 4);
        m_timeLine->SetZoom(static_cast<int>(maxZoom * kZoomSteps[m_zoomStep]));
    }
    if (buttonId == m_zoomReset) {
        m_zoomStep = 0;
        m_timeLine->SetZoom(0);
    }
}

void CVideoEditor::OnCursorChanged(double time)
{
    DropDeferredSeek();
    // With no selection, the pane shows the cursor's time as the timeline holds it rather than the
    // time passed in.
    const double shown = m_timeLine->HasSelection() ? time : m_timeLine->GetSelectionStart();
    SetPositionPane(shown * 1000.0);
    UpdateSelectionPanes();
    if (!m_tracking)
        m_seekSlider->SetPos(static_cast<int>(time * 10.0));
    SeekPlayer(time * 1000.0);
}

void CVideoEditor::OnSelectionStartChanged(double time)
{
    m_seekTimer->stop();
    m_pendingSeek = time;
    // Each call restarts the timer, so a fast edge drag ends in one seek to the last time, which
    // is kept in seconds.
    m_seekTimer->start();
    m_deferredSeekTimer = kTimerDeferredSeek;
    SetPositionPane(time * 1000.0);
    UpdateSelectionPanes();
    if (!m_tracking)
        m_seekSlider->SetPos(static_cast<int>(time * 10.0));
}

// The end edge is deferred the same way as the start.
void CVideoEditor::OnSelectionEndChanged(double time) { OnSelectionStartChanged(time); }
