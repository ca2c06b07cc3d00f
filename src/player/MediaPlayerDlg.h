#pragma once

#include "player/PlayerWindowLogic.h"

#include "framework/RefPtr.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class CBitmapButtonEx;
class CMediaPlayerDlg;
class CPlayerControl;
class CPlayListItem;
class CStaticText;
class CVideoViewControl;
class IMediaPlayer;
class QTimer;

// The player window's top bar: always-on-top, open and playlist buttons and
// the rotating information text, on black.
class CAddonControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 22 * 3 / 2;

    CAddonControl(CPlayerControl* bar, CMediaPlayerDlg* window, QWidget* parent = nullptr);

    void OnAlwaysOnTop();
    void OnPlaylist();
    void OnOpenFiles();
    void OnInfoTextClicked();
    // The playlist button's images by whether the pane is wished open.
    void ShowPlaylistState();
    CStaticText* Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetOnTopImages();
    CPlayerControl* m_bar;
    CMediaPlayerDlg* m_window;
    CStaticText* m_text = nullptr;
    CBitmapButtonEx* m_onTop = nullptr;
    CBitmapButtonEx* m_open = nullptr;
    CBitmapButtonEx* m_playlist = nullptr;
};

// The full-screen media player: plays the preview's item with the preview's
// player and lets the user build a playlist around it. Leaving full screen
// ends it. While the mouse rests for three seconds in full screen the bars
// and the cursor go.
class CMediaPlayerDlg : public QDialog {
    Q_OBJECT
public:
    // Commands of the window (accelerators, menus).
    enum Command : int {
        kCmdInformation = 32911,
        kCmdVolumeUp = 32912,
        kCmdVolumeDown = 32913,
        kCmdNothingP = 32914,
        kCmdMinimize = 32915,
        kCmdFullScreen = 32916,
        kCmdNothingF10 = 32917,
        kCmdRestart = 32918,
        kCmdExit = 32935,
    };

    explicit CMediaPlayerDlg(std::shared_ptr<IMediaPlayer> player, QWidget* parent = nullptr);
    ~CMediaPlayerDlg() override;

    static QString ProductCaption();
    // The command of a key press (table 412), 0 for none.
    static int AcceleratorCommand(int key, Qt::KeyboardModifiers modifiers);

    void SetStartPlaying(bool start) { m_startPlaying = start; }
    // Takes a reference of its own; released by the destructor.
    void SetHandedInItem(CPlayListItem* item);

    void ToggleFullScreen();
    void ApplyTopmost();
    void ApplyLayout();
    void OnPlayerEvent(int code);
    void OnExitRequest();
    void OnCommand(int command);
    void OnSeekCommand(int command);
    void OnVolumeUp();
    void OnVolumeDown();
    void OnWheel(int delta);
    void OnInformation();
    void OnMinimizeOrFullScreen();
    void OnRestart();
    // Minimise, maximise and restore from the system menu, or made by the
    // window manager (a maximise gives full screen, leaving full screen ends).
    void OnSysCommand(int command);
    // The displays changed: the picture is drawn anew.
    void OnDisplayChange();

    bool IsFullScreen() const { return m_fullScreen; }
    bool BarsHidden() const { return m_barsHidden; }
    bool MouseActionsEnabled() const { return m_mouseActions; }
    void SetMouseActionsEnabled(bool enabled) { m_mouseActions = enabled; }
    void SetModalDialog(bool modal) { m_modalDialog = modal; }
    bool ModalDialog() const { return m_modalDialog; }
    void SetInformationRotation(int k) { m_infoRotation = k; }
    int InformationRotation() const { return m_infoRotation; }
    void SetVolumeLabelCountdown(int ticks) { m_volumeCountdown = ticks; }
    int VolumeLabelCountdown() const { return m_volumeCountdown; }
    bool IsTopmost() const { return m_topmost; }
    bool IsEnded() const { return m_ended; }
    void CenterOnScreen();
    void ResizeToVideo(int width, int height);

    CPlayerControl* ControlBar() const { return m_bar; }
    CVideoViewControl* PaneHost() const { return m_host; }
    CAddonControl* TopBar() const { return m_top; }
    const CPlayerIdleTracker& IdleTracker() const { return m_idle; }
    QTimer* IdleTimer() const { return m_timer; }

    // Tests: where the cursor is (empty: the real cursor).
    void SetCursorSource(std::function<QPoint()> source) { m_cursorSource = std::move(source); }

    enum { kSysMinimize = 0xF020, kSysMaximize = 0xF030, kSysRestore = 0xF120 };

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override;
    void accept() override {}

private:
    void OnInitDialog();
    void OnStartStep();
    void OnTick();
    // The bars hidden or shown again as the mouse has rested or moved.
    void ApplyIdleChange(CPlayerIdleTracker::Change change);
    void SetCursorHidden(bool hidden);
    // Changes the window's state as its own doing, not the window manager's.
    void SetOwnState(Qt::WindowStates state);

    CPlayerControl* m_bar = nullptr;
    CAddonControl* m_top = nullptr;
    CVideoViewControl* m_host = nullptr;
    QTimer* m_timer = nullptr;
    CPlayerIdleTracker m_idle;
    std::function<QPoint()> m_cursorSource;
    QRect m_savedRect;
    CRefPtr<CPlayListItem> m_handedIn;
    bool m_fullScreen = false;
    bool m_barsHidden = false;
    bool m_cursorHidden = false;
    bool m_modalDialog = false;
    bool m_startPlaying = false;
    bool m_mouseActions = false;
    bool m_hostSetUp = false;
    bool m_topmost = false;
    bool m_ended = false;
    bool m_startWhenExposed = false; // the start step waits for the window to be on the screen
    bool m_ownStateChange = false; // the window changes its own state: no system command
    int m_infoRotation = 0;
    int m_volumeCountdown = -1;
};
