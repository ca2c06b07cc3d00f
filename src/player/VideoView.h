#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class CMediaPlayerDlg;
class CPlayerEngine;
class CPlayList;
class CStaticText;
class QAbstractButton;
class QSplitter;

// The window the player draws the video into, with the on-screen volume
// label; clicks become player actions by the LeftButton, DLeftButton and
// MiddleButton settings.
class CVideoView : public QWidget {
    Q_OBJECT
public:
    explicit CVideoView(QWidget* parent = nullptr);

    void SetOwners(CMediaPlayerDlg* window, CPlayerEngine* engine);
    CStaticText* Label() const { return m_label; }
    // The texts the label shows: it is made wide enough for the widest.
    void SetLabelTexts(const QStringList& texts);
    // Sound without a picture: a loudspeaker and the item's caption stand in
    // for the picture until Hide.
    void ShowSoundOnly(const QString& caption);
    void HideSoundOnly();
    bool ShowsSoundOnly() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<CMediaPlayerDlg> m_window;
    CPlayerEngine* m_engine = nullptr;
    CStaticText* m_label = nullptr;
    QWidget* m_soundOnly = nullptr;
    int m_labelWidth = 86 * 3 / 2;
    bool m_fullScreenOnRelease = false; // a double click's full screen waits for its button-up
};

// Hosts the video view and, in a pane on its right, the playlist; the pane
// is shown on the user's wish and closed while the bars are hidden.
class CVideoViewControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaneMinimum = 100;
    static constexpr int kPaneMaximum = 800;
    static constexpr int kPaneWidth = 220;

    explicit CVideoViewControl(QWidget* parent = nullptr);

    void Setup(CMediaPlayerDlg* window, CPlayerEngine* engine);
    // Brings the pane in line with the wish and the bars.
    void UpdatePlaylistPane();
    bool PlaylistShown() const { return m_playlistShown; }
    void SetPlaylistShown(bool shown) { m_playlistShown = shown; }
    bool IsPaneOpen() const;
    // The user closed the pane by its own means: the wish goes.
    void OnPaneClosedByUser();

    CVideoView* View() const { return m_view; }
    CPlayList* PlayList() const { return m_playList; }
    // The pane's own close button, on its caption.
    QAbstractButton* PaneCloseButton() const { return m_paneClose; }

private:
    QPointer<CMediaPlayerDlg> m_window;
    CVideoView* m_view = nullptr;
    QWidget* m_pane = nullptr; // the caption and the playlist
    QAbstractButton* m_paneClose = nullptr;
    CPlayList* m_playList = nullptr;
    QSplitter* m_splitter = nullptr;
    bool m_playlistShown = false;
    bool m_setUp = false;
};
