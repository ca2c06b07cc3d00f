#pragma once

#include "controls/SeekCommands.h"

#include "editor/TimeLine.h"
#include "editor/TimeLineOwner.h"
#include "player/PlayerEventSink.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDelZonesManager;
class CMarkersManager;
class CMediaItem;
class COutputJob;
class CProfileManager;
class CSliderEx2;
class CVolume;
class IMainWindow;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QVBoxLayout;

// Command ids of the editor's keys.
enum VideoEditorCommand {
    kCmdScreenshot = 32820,
    kCmdRestoreRegion = 32860,
    kCmdRemoveAllZones = 32861,
    kCmdTogglePlay = 32862,
    kCmdCutRegion = 32863,
    kCmdZoomIn = 32868,
    kCmdZoomOut = 32869,
    kCmdGoToStart = 32870,
    kCmdGoToEnd = 32871,
    kCmdEndFrameLater = 32872,
    kCmdStartFrameEarlier = 32873,
    kCmdEndSecondLater = 32874,
    kCmdStartSecondEarlier = 32875,
    kCmdStartToZero = 32876,
    kCmdEndToEnd = 32877,
};

constexpr int kTimerDeferredSeek = 1;

// The video editor of the current item (or of the joined item): the user cuts
// spans out and sets markers on a timeline while the player shows the job's
// task as it will be converted. Every way out hands the zones, the cut regions
// and the markers back to the item's output job; the result (IDOK after Apply,
// IDCANCEL otherwise) only tells the opener whether to show its notice.
class CVideoEditor : public QDialog, public ITimeLineOwner {
    Q_OBJECT
public:
    explicit CVideoEditor(QWidget* parent = nullptr);
    ~CVideoEditor() override;

    void SetMainWindow(IMainWindow* mainWindow) { m_mainWnd = mainWindow; }
    void SetProfileManager(CProfileManager* manager) { m_profileManager = manager; }

    // Chooses the job, rebuilds it for the preview, loads the timeline and
    // cues the player paused at the start. Runs once, when first shown.
    bool OnInitDialog();

    // Stops the editor's player (its source is gone).
    virtual void StopPlayer();
    // Hands back, then the modal run ends with IDCANCEL. The main window calls
    // it when a source vanishes; the job must outlive this call.
    virtual void Cancel();
    void OnApply();
    void HandBack();

    // The timeline's cut regions into the job, and the task drops them.
    void ApplyCutRegions();
    void LoadTimeline();
    void UpdateSelectionPanes();

    // Transport and navigation.
    void OnPlayPause();
    void OnPause();
    void OnTogglePlay();
    void OnMoveCommand(int command);
    void OnExtendSelection(int command);
    void OnStartSelection();
    void OnEndSelection();
    void OnMute();
    void OnZoomKey(int command);
    void OnTimer(int id);
    void OnPlayerEvent(int wParam, int lParam);
    void OnSliderChanged();
    void OnSliderTracking();
    void OnVolumeChanged();
    // Runs a command id as the window's buttons and keys do.
    void OnCommand(int id);

    // Screenshots.
    void TakeScreenshot();
    void OnExportImage();
    void OnExportAudio();

    // The tooltip of a control id (and for the timeline, of its hot zoom
    // button); empty when it has none.
    QString ToolTipFor(int id) const;

    // ITimeLineOwner
    void OnButtonClick(int buttonId) override;
    void OnCursorChanged(double time) override;
    void OnSelectionStartChanged(double time) override;
    void OnSelectionEndChanged(double time) override;
    void OnTrackDoubleClick(int trackId, int hit) override;
    void OnTrackButtonDown(int trackId, int hit) override;
    void OnTrackButtonUp(int trackId, int hit) override;
    void OnMarkerMoved(int markerIndex) override;

    CTimeLine& TimeLine() { return *m_timeLine; }
    COutputJob* Job() const { return m_job; }
    IMediaPlayer* Player() const { return m_connection.player.get(); }
    double Duration() const { return m_duration; }
    double StepRate() const { return m_stepRate; }
    double OutputFrameRate() const { return m_outputFrameRate; }
    double PendingSeek() const { return m_pendingSeek; }
    bool IsDeferredSeekRunning() const { return m_deferredSeekTimer != 0; }
    int ZoomStep() const { return m_zoomStep; }
    CDelZonesManager* DelZonesPage() const { return m_delZones; }
    CMarkersManager* MarkersPage() const { return m_markers; }
    QTabWidget* Tabs() const { return m_tabs; }
    CSliderEx2* SeekSlider() const { return m_seekSlider; }
    CVolume* VolumeControl() const { return m_volume; }
    QString PaneText(int pane) const;
    QPushButton* Button(int id) const;
    bool IsPlaying() const;

    HRESULT OnPlayerTick(int dispId, const CPlayerEventParams& params);
    HRESULT OnPlayerStateChanged(int dispId, const CPlayerEventParams& params);
    HRESULT OnPlayerEnded(int dispId, const CPlayerEventParams& params);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void accept() override;

private:
    // The zoom command of a keypad + or - pressed in this window, else 0.
    int KeypadZoomCommand(QObject* receiver, const QEvent* event) const;
    QPushButton* MakeButton(int id, const QString& text, const QString& image);
    void BuildWindow();
    QHBoxLayout* BuildEditButtons();
    // The video window over the seek slider and the transport row.
    QVBoxLayout* BuildVideoColumn();
    QHBoxLayout* BuildTransport();
    // The side pages over "Apply changes...".
    QVBoxLayout* BuildSideColumn();
    QStatusBar* BuildStatusBar();
    void InstallKeys();
    void EnableEditing(bool enable);
    void SetPlayImage(bool playing);
    void SetPositionPane(double ms);
    void SelectTab(int index);
    // A command of the cut areas' page, run as its button would be; nothing while playing.
    void RunZoneCommand(void (CDelZonesManager::*command)());
    void RunMarkerCommand(void (CMarkersManager::*command)());
    // The timeline's presses count only in the ruler track's marker strip.
    bool IsMarkerStripHit(int trackId, int hit) const;
    // The tip of the timeline's hot zoom button at a point of the timeline; none elsewhere.
    void ShowTimeLineTip(QPoint point, QPoint globalPoint);
    // zonesChanged: the cut regions changed, so the length did, and the
    // player goes to the cursor.
    // whileLetGo runs while the player has let go of the task (a dialog that
    // rebuilds and reads the task itself).
    void RebuildJob(bool output, bool zonesChanged = false, const std::function<void()>& whileLetGo = {});
    // The player to a time of the edited video, at most its last picture.
    void SeekPlayer(double ms);
    // An edge's seek still waiting is dropped without seeking.
    void DropDeferredSeek();
    std::vector<CMediaItem*> EditedItems() const;

    IMainWindow* m_mainWnd = nullptr;
    CProfileManager* m_profileManager = nullptr;
    COutputJob* m_job = nullptr;
    CTimeLine* m_timeLine = nullptr;
    PlayerEventConnection m_connection;
    std::shared_ptr<IAudioOutput> m_audio;
    double m_duration = 0.0;
    double m_stepRate = 25.0;
    double m_outputFrameRate = 0.0;
    double m_pendingSelectionStart = -1.0;
    unsigned m_deferredSeekTimer = 0;
    double m_pendingSeek = -1.0;
    bool m_tracking = false;
    bool m_cursorFollowsPause = false; // the editor started playback: its pause puts the cursor there
    bool m_initialised = false;
    bool m_handedBack = false;
    int m_zoomIn = -1;
    int m_zoomOut = -1;
    int m_zoomReset = -1;
    int m_zoomStep = 0;

    QTimer* m_seekTimer = nullptr;
    QWidget* m_videoWindow = nullptr;
    CSliderEx2* m_seekSlider = nullptr;
    CVolume* m_volume = nullptr;
    QTabWidget* m_tabs = nullptr;
    CDelZonesManager* m_delZones = nullptr;
    CMarkersManager* m_markers = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_panes[4] = {};
};

// 32-bit B, G, R, 0 pixels from planar YUV 4:2:0 (BT.601 studio range), 8
// columns of two rows per step; a negative height reads the source bottom-up.
void ConvertYuv420ToRgb32(std::uint8_t* dst, int dstWidth, const std::uint8_t* y, const std::uint8_t* u,
                          const std::uint8_t* v, int yStride, int cStride, int width, int height);

// "Screenshot_<n><ext>" in the folder, n the smallest free number.
QString NextScreenshotPath(const QString& folder, int format);
// Writes the frame as the format's picture; false when nothing was saved.
bool SaveScreenshot(const IVideoFrame& frame, const QString& folder, int format, QString* written = nullptr);
