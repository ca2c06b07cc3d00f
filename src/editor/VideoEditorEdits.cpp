#include "editor/VideoEditor.h"

#include "conversion/MainWindow.h"
#include "conversion/OutputName.h"
#include "conversion/SoundExport.h"
#include "editor/AudioExport.h"
#include "editor/EditorPages.h"
#include "editor/MarkerTrack.h"
#include "profiles/ProfileManager.h"

#include <QTabWidget>

void CVideoEditor::SelectTab(int index) { m_tabs->setCurrentIndex(index); }

void CVideoEditor::RunZoneCommand(void (CDelZonesManager::*command)())
{
    // Zones change the task the player reads: only while it is not playing.
    if (IsPlaying())
        return;
    SelectTab(0);
    (m_delZones->*command)();
}

void CVideoEditor::RunMarkerCommand(void (CMarkersManager::*command)())
{
    SelectTab(1);
    (m_markers->*command)();
}

bool CVideoEditor::IsMarkerStripHit(int trackId, int hit) const
{
    return trackId == m_timeLine->MarkerTrack().Id() && (hit & HitMarkerStrip);
}

void CVideoEditor::OnTrackDoubleClick(int trackId, int hit)
{
    if (!IsMarkerStripHit(trackId, hit))
        return;
    // The double click picked the mark, so the pages remove the selected one.
    if (hit & HitMarker)
        RunMarkerCommand(&CMarkersManager::OnDeleteMarker);
    if (hit & HitCutMark)
        RunZoneCommand(&CDelZonesManager::OnRemoveZone);
}

void CVideoEditor::OnTrackButtonDown(int trackId, int hit)
{
    if (!IsMarkerStripHit(trackId, hit))
        return;
    // The page of a pressed mark comes up with the mark selected in its list.
    if (hit & HitCutMark) {
        SelectTab(0);
        m_delZones->RefreshList();
    }
    if (hit & HitMarker) {
        SelectTab(1);
        m_markers->RefreshList();
    }
}

void CVideoEditor::OnTrackButtonUp(int, int) {}

void CVideoEditor::OnMarkerMoved(int)
{
    SelectTab(1);
    m_markers->RefreshList();
}

void CVideoEditor::OnExportAudio()
{
    if (IsPlaying())
        return;
    ApplyCutRegions();
    CAudioExport dialog(nullptr);
    if (m_profileManager)
        dialog.SetOutputFileName(m_profileManager->GetOutputFileName(COutputName::kCurrent));
    if (m_mainWnd)
        dialog.SetProgramState(&m_mainWnd->ProgramState());
    if (m_job)
        dialog.SetSound(SoundOf(*m_job));
    // The export reads the same files on this thread: the player, which reads
    // ahead even while paused, lets go of them until the export is over.
    RebuildJob(true, false, [&dialog] { dialog.exec(); });
}
