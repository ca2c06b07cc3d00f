#pragma once

#include "player/PlayerEventSink.h"

#include <QWidget>

#include <functional>
#include <memory>

class IPreviewOwner;
class CMediaItem;
class CMediaPlayerDlg;
class CPlayListItem;
class CProfileManager;
class CSliderEx2;
class CSpinEdit;
struct CVideoTrackInfo;
class CVolume;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct CDeviceValueList;

// The aspect-mode list of an output format (FormatTable order): one row whose
// device mask decides whether it applies, then the end row.
const CDeviceValueList* PreviewAspectModes(int formatId);

// The preview pane of the converter page: plays the current item as it will
// look once converted (the output profile's picture size, aspect and crop),
// with play/pause, stop, seeking, volume, the aspect choice and the crop
// scale of the item's video track.
class CPreviewPage : public QWidget {
    Q_OBJECT
public:
    explicit CPreviewPage(QWidget* parent = nullptr);
    ~CPreviewPage() override;

    // Over the owner's preview placeholder (the page is the preview's parent).
    void Create(IPreviewOwner* owner, CProfileManager* manager, QWidget* placeholder = nullptr);

    // Stops, shows the play image, forgets the shown item, seek position 0.
    void Close();
    // Pauses when playing.
    void Pause();
    // Stops and stands paused at the start.
    void OnStop();
    // Nothing while no item is shown.
    void OnPlayPause();
    void OpenItem(int index);
    void ApplyOutputProfile();
    void OnFullScreen();
    void OnDisplayChange();

    // The full-screen hand-over; until the player window takes the item, the
    // program decides what happens.
    void SetFullScreenHandler(std::function<void(CPreviewPage&)> handler) { m_fullScreen = std::move(handler); }
    // Tests: what runs the player window in place of its modal run.
    static void SetPlayerWindowRunner(std::function<void(CMediaPlayerDlg&)> runner);

    // -1 when no item is shown.
    int ShownIndex() const { return m_shownIndex; }
    bool IsDragging() const { return m_dragging; }
    CVolume* Volume() const { return m_volume; }
    // The shared volume set elsewhere (0 when muted): the control and the sound take it.
    void SetVolume(int position);
    // The player and its audio output; null when the player could not be made.
    IMediaPlayer* Player() const { return m_player.player.get(); }
    IAudioOutput* AudioOutput() const { return m_audioOutput.get(); }

    // The controls, for the page's own tests.
    QWidget* VideoWindow() const { return m_video; }
    CSliderEx2* SeekSlider() const { return m_seek; }
    QPushButton* PlayButton() const { return m_play; }
    QPushButton* StopButton() const { return m_stop; }
    QPushButton* FullScreenButton() const { return m_fullScreenButton; }
    QLabel* TimeText() const { return m_time; }
    QComboBox* AspectList() const { return m_aspect; }
    QLineEdit* RatioX() const { return m_ratioX; }
    QLineEdit* RatioY() const { return m_ratioY; }
    CSpinEdit* CropEdit() const { return m_crop; }

    // The handlers of the slider messages and of the player's posted tick.
    void OnPlayerTick();
    void OnSliderTracking(QWidget* slider);
    void OnSliderChanged(QWidget* slider);
    void OnCropChanged();
    void OnAspectChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void OnInitDialog();
    void OnUpdateLayout();
    // The player's window-related calls are left alone during a conversion.
    bool PlayerWindowCallsAllowed() const;
    HRESULT OnTickEvent(int dispId, const CPlayerEventParams& params);
    HRESULT OnEndOfMedia(int dispId, const CPlayerEventParams& params);
    void SetPlayImage(bool playing);
    // Runs the player window over this page's player; false when the item
    // was closed while the window ran.
    bool RunPlayerWindow(CPlayListItem* item, bool playing, bool& otherMedia);
    void FollowPlayerWindow(CMediaItem& media, int playerChoice, int itemChoice, unsigned question,
                            bool title);
    CMediaItem* ListItem(int index) const;
    int ItemCount() const;
    // The selected video track of an item; null when it has none.
    static CVideoTrackInfo* SelectedVideoTrack(CMediaItem* item);
    static double ShownDuration(CMediaItem* item);
    // The shown item's length as the time text gives it, in whole seconds.
    qint64 ShownLengthMs() const;
    QString TimeTextAt(double positionMs) const;
    void ShowPlayerPosition();

    CProfileManager* m_profileManager = nullptr;
    IPreviewOwner* m_owner = nullptr;
    bool m_initialising = true;
    bool m_dragging = false;
    int m_shownIndex = -1;
    PlayerEventConnection m_player;
    std::shared_ptr<IAudioOutput> m_audioOutput;

    QWidget* m_video = nullptr;
    CSliderEx2* m_seek = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_fullScreenButton = nullptr;
    QLabel* m_time = nullptr;
    CVolume* m_volume = nullptr;
    QComboBox* m_aspect = nullptr;
    QLineEdit* m_ratioX = nullptr;
    QLineEdit* m_ratioY = nullptr;
    CSpinEdit* m_crop = nullptr;
    std::function<void(CPreviewPage&)> m_fullScreen;
    // The full-screen window while it plays the shown item; null again once
    // the item is closed under it.
    CMediaPlayerDlg* m_playerWindow = nullptr;
};
