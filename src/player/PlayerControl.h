#pragma once

#include "player/DriveWatcher.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CBitmapButtonEx;
class CMediaPlayerDlg;
class CPlayerEngine;
class CPlayListItem;
class CSkinedSlider;
class CStaticText;
class CVideoViewControl;
class IMediaPlayer;
class QMenu;

// Commands of the player's control bar and its menus.
enum PlayerCommandId : int {
    kCmdPlayPause = 1001,
    kCmdStop = 1002,
    kCmdNextButton = 1004,
    kCmdPrevButton = 1005,
    kCmdFullScreenButton = 1006,
    kCmdMute = 1036,
    kCmdMenuPlayPause = 32933,
    kCmdMenuStop = 32934,
    kCmdMenuVideoTrack = 32936,
    kCmdMenuAudioTrack = 32937,
    kCmdMenuExit = 32935,
    kCmdFirstTitle = 33030,
    kCmdFirstAudioTrack = 33060,
    kCmdFirstDrive = 32940,
    kCmdLastDrive = 32965,
};

// The player window's control bar: play/pause, stop, mute and full screen,
// the seek and volume sliders and the clickable time text. It owns the player
// engine and is the engine's notify window (WM_PLAYER_EVENT), and it holds
// the commands that put files, playlists and DVDs into the playlist along
// with the optical drives and their watcher.
class CPlayerControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 65;

    // The player handed over (the preview's), or null: the engine makes one.
    explicit CPlayerControl(std::shared_ptr<IMediaPlayer> player, QWidget* parent = nullptr);
    ~CPlayerControl() override;

    void SetPlayerWindow(CMediaPlayerDlg* window) { m_window = window; }
    // Once, after the window's pages exist.
    void AttachViews(QWidget* videoWindow, CVideoViewControl* host);

    CPlayerEngine* Engine() const { return m_engine.get(); }

    void OnPlayPause();
    void OnStop();
    void OnNext();
    void OnPrevious();
    void OnFullScreen();
    void OnMute();
    void OnTimeDisplayClicked();
    void OnExit();
    void OnSelectTitle(int index);
    void OnSelectAudioTrack(int index);
    void ShowCurrentItemInformation();
    static void ShowItemInformation(CPlayListItem* item);
    void SetVolumeFromSlider();
    void ApplyVolume();
    void ResetTimeDisplay();
    void OnPlayerEvent(int code);
    void OnSliderTracking(QWidget* slider);
    void OnSliderChanged(QWidget* slider);

    // The context menu as it would show now; its actions run the commands.
    std::unique_ptr<QMenu> BuildContextMenu();
    void ShowContextMenu(QPoint globalPos);

    // Opening. OpenPath: position -1 appends and is advanced past what was
    // added; the engine's AddFile result (0 for a playlist).
    int OpenPath(const QString& path, bool dvd, int& position);
    void OpenFiles(bool playlistFilter, bool replace);
    void OnOpenFiles() { OpenFiles(false, true); }
    void OnAddFiles() { OpenFiles(false, false); }
    void OnLoadPlaylist() { OpenFiles(true, true); }
    // A drive's device node, or empty for a folder the user picks.
    void OpenDvd(const QString& driveName);
    void OnOpenDvdFolder() { OpenDvd(QString()); }
    void OnDriveCommand(int id);
    void OpenPathOrDvdFolder(const QString& path, int& position);
    // Ends loading, lets the current item go and stops the drive watcher.
    void Shutdown();
    bool IsClosing() const { return m_closing != 0; }

    CDriveWatcher& DriveWatcher() { return m_drives; }

    // Tests: what runs the information dialog (empty: the real dialog).
    static void SetInformationRunner(std::function<void(CPlayListItem*)> runner);
    // Tests: what picks the DVD folder (title, start folder; empty: the real dialog).
    static void SetFolderChooser(std::function<QString(const QString&, const QString&)> chooser);

    CSkinedSlider* SeekSlider() const { return m_seek; }
    CSkinedSlider* VolumeSlider() const { return m_volume; }
    CStaticText* TimeText() const { return m_time; }
    CBitmapButtonEx* PlayButton() const { return m_play; }
    CBitmapButtonEx* MuteButton() const { return m_mute; }
    CBitmapButtonEx* FullScreenButton() const { return m_fullScreen; }
    bool IsSeeking() const { return m_seeking; }
    // Whether the bar keeps the screen saver off (the player plays).
    bool HoldsScreenSaver() const { return m_screenSaverHeld; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnInitDialog();
    void LayoutControls();
    void SetButtonImages(CBitmapButtonEx* button, const QString& stem);
    void SetPlayImages(bool playing);
    void RefreshTimeDisplay(CPlayListItem* item);
    void UpdateScreenSaver();
    bool Muted() const;
    void ShowOpenError(bool dvd, const QString& path);

    QPointer<CMediaPlayerDlg> m_window;
    std::unique_ptr<CPlayerEngine> m_engine;
    CDriveWatcher m_drives;
    QPixmap m_background;
    int m_closing = 0;
    bool m_seeking = false;
    bool m_screenSaverHeld = false;
    CSkinedSlider* m_seek = nullptr;
    CSkinedSlider* m_volume = nullptr;
    CStaticText* m_time = nullptr;
    QPointer<CStaticText> m_volumeLabel;
    CBitmapButtonEx* m_shuffle = nullptr;
    CBitmapButtonEx* m_repeat = nullptr;
    CBitmapButtonEx* m_previous = nullptr;
    CBitmapButtonEx* m_stop = nullptr;
    CBitmapButtonEx* m_play = nullptr;
    CBitmapButtonEx* m_next = nullptr;
    CBitmapButtonEx* m_mute = nullptr;
    CBitmapButtonEx* m_fullScreen = nullptr;
};
