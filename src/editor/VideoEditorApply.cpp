#include "editor/VideoEditor.h"

#include "controls/SliderEx2.h"
#include "conversion/OutputJob.h"
#include "framework/MessageBox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>

namespace {

// A delete zone of the timeline (seconds) as the job keeps it (milliseconds).
COutputJob::TimeRange ZoneRange(const CTimeLine& timeLine, int zoneId)
{
    double start = 0.0;
    double length = 0.0;
    timeLine.GetDeleteZone(zoneId, &start, &length);
    return {start * 1000.0, (start + length) * 1000.0};
}

} // namespace

void CVideoEditor::ApplyCutRegions()
{
    if (!m_job)
        return;
    m_job->CutRegions().clear();
    for (int i = 0; i < m_timeLine->GetCutRegionCount(); ++i)
        m_job->CutRegions().push_back(ZoneRange(*m_timeLine, m_timeLine->GetCutRegionZoneId(i)));
    if (!m_job->Task())
        return;
    RebuildJob(false, true);
}

void CVideoEditor::RebuildJob(bool output, bool zonesChanged, const std::function<void()>& whileLetGo)
{
    if (!m_job)
        return;
    // The player reads the task ahead: it lets go of it while the task changes,
    // then picks up again where it was.
    IMediaPlayer* player = Player();
    std::int32_t state = kPlayerStopped;
    double position = 0.0;
    // A stopped player leaves its window black: while it has let go for a
    // dialog, the window keeps the picture it showed.
    std::unique_ptr<QLabel> still;
    if (whileLetGo && player && m_job->Task()) {
        still = std::make_unique<QLabel>(m_videoWindow);
        still->setPixmap(m_videoWindow->grab());
        still->setGeometry(m_videoWindow->rect());
    }
    if (player && m_job->Task()) {
        state = player->GetState();
        position = player->GetPosition();
        player->Stop();
        player->SetSource(nullptr);
    }
    if (still) {
        still->show();
        still->raise();
    }
    if (whileLetGo)
        whileLetGo();
    m_job->Rebuild(true, output, true, nullptr, -1);
    if (zonesChanged && m_job->TaskReader()) {
        // An edge's seek still waiting would go to a time the cut has moved:
        // the player goes to the cursor below instead.
        DropDeferredSeek();
        m_duration = m_job->TaskReader()->GetVideoDuration();
        m_seekSlider->SetRange(0, static_cast<int>(m_duration * 0.01));
        // What was cut has moved the times on: the picture, the slider and the
        // position go to the cursor, which keeps within what is left.
        const double end = m_duration * 0.001;
        const double s = m_timeLine->GetSelectionStart();
        const double e = m_timeLine->GetSelectionEnd();
        if (e > end)
            m_timeLine->SetSelection(std::min(s, end), end);
        position = m_timeLine->GetSelectionStart() * 1000.0;
        SetPositionPane(position);
        UpdateSelectionPanes();
        if (!m_tracking)
            m_seekSlider->SetPos(static_cast<int>(position * 0.01));
    }
    if (player && m_job->Task()) {
        player->SetSource(m_job->Task());
        m_cursorFollowsPause = state == kPlayerPlaying;
        player->Run(state == kPlayerPlaying ? 0 : -1);
        SeekPlayer(position);
    }
}

void CVideoEditor::StopPlayer()
{
    if (IMediaPlayer* player = Player())
        player->Stop();
}

void CVideoEditor::HandBack()
{
    if (m_handedBack)
        return; // a nested pump may close us again
    m_handedBack = true;
    DropDeferredSeek();
    if (m_connection.player) {
        m_connection.player->Stop();
        // Queued player messages still find the editor whole and the player advised.
        QCoreApplication::processEvents();
        m_audio.reset();
        m_connection.player->SetVideoWindow(nullptr);
        UnadvisePlayerEvents(m_connection);
        m_connection.player.reset();
    }
    ApplyCutRegions();
    m_timeLine->SetSelection(0.0, 0.0);
    if (!m_job)
        return;
    m_job->Zones().clear();
    for (int i = 0; i < m_timeLine->GetDeleteZoneCount(); ++i)
        m_job->Zones().push_back(ZoneRange(*m_timeLine, m_timeLine->GetDeleteZoneId(i)));
    m_job->SourceMarkers().clear();
    m_job->EditedMarkers().clear();
    for (int i = 0; i < m_timeLine->GetMarkerCount(); ++i) {
        const int id = m_timeLine->GetMarkerId(i);
        const double s = m_timeLine->GetMarkerSourceTime(id);
        if (s >= 0.0)
            m_job->SourceMarkers().push_back(s * 1000.0);
        const double e = m_timeLine->GetMarkerTime(id);
        if (e >= 0.0)
            m_job->EditedMarkers().push_back(e * 1000.0);
    }
}

void CVideoEditor::OnApply()
{
    const bool first = !m_handedBack;
    HandBack();
    if (first || isVisible())
        done(IDOK);
}

void CVideoEditor::Cancel()
{
    HandBack();
    done(IDCANCEL);
}

void CVideoEditor::accept() { OnApply(); }

void CVideoEditor::keyPressEvent(QKeyEvent* event)
{
    // Enter applies, wherever it was pressed: the editor has no default
    // button for the dialog's own handling to click.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        OnApply();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CVideoEditor::reject() { Cancel(); }
