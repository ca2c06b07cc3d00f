#pragma once

#include "framework/RefPtr.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class CWebTask;
class IMediaPlayer;

// The downloader's preview of the selected task: it plays the file while it
// may still be downloading. The seek bar counts bytes of the file: its range
// is the file's size and its selection the part the player has opened. Near
// the end of what was opened the player pauses until more has come.
//
// The player's position is these rules' clock: they act on each tick of the
// player and on each beat of the queue, and tests drive them through a fake
// player. No widgets: the page shows what Bar() and TimeText() say.
class CDownloadPreview {
public:
    // How playing follows the file.
    enum class State {
        Closed,         // no file
        Following,      // playing or paused as the user says
        WaitingForData, // paused by the preview until more of the file has come
    };
    // In steps of the seek bar: bytes, or several bytes a step for a file
    // larger than a slider counts (BytesAt).
    struct Bar {
        int range = 100;
        int end = 0; // the end of the part that can be played
        bool restrict = false;
        int pos = 0;
    };

    explicit CDownloadPreview(IMediaPlayer* player);
    ~CDownloadPreview();
    CDownloadPreview(const CDownloadPreview&) = delete;
    CDownloadPreview& operator=(const CDownloadPreview&) = delete;

    // Called when a play finds the file longer than the task knew: the
    // queue keeps the new length.
    void SetLengthChanged(std::function<void()> handler) { m_lengthChanged = std::move(handler); }

    // The player goes before the preview: nothing is asked of it any more.
    void ForgetPlayer() { m_player = nullptr; }

    // Opens the task's file in the player (null closes); holds a reference.
    void Open(CWebTask* task);
    // The task shown; null when none.
    CRefPtr<CWebTask> Task() const;
    bool Shows(const CWebTask* task) const;

    void Play();
    void Pause();
    void Stop();
    // The user let go of the seek bar's thumb, or drags it.
    void SeekTo(qint64 bytes);
    void Drag(qint64 bytes);
    // A tick of the player.
    void Tick();
    // The player reached the end: the button shows play again.
    void OnEndOfMedia();
    // The bytes a position of the seek bar stands for.
    qint64 BytesAt(int sliderPos) const;
    // The download moved on: the bar shows how far.
    void Refresh();

    State GetState() const { return m_state; }
    const Bar& SeekBar() const { return m_bar; }
    QString TimeText() const { return m_time; }
    // The play button shows pause while playing.
    bool ShowsPause() const { return m_showsPause; }
    qint64 OpenedSize() const { return m_openedSize; }

private:
    // The file as far as it is on the disk now; reopened when it must be,
    // with the player waiting meanwhile.
    void Reread(CWebTask* task);
    // Opens the task's file in the player; the bar and time show it.
    void OpenFile(CWebTask* task);
    // The shown file is gone from the disk: shown as a file that cannot be
    // opened, with no picture and no source left of it.
    void CloseGoneFile();
    // Pause, or Play pressed again, while a play waits for the file to open
    // calls it off; true when one was waiting.
    bool CallOffWaitingPlay();
    void FollowDownload(CWebTask* task, int playerState, double position, double duration);
    void FollowFinishedFile(CWebTask* task, int playerState);
    // Whether six seconds of data lie beyond the thumb.
    bool EnoughAhead(CWebTask* task) const;
    void SetTime(double ms, const CWebTask* task);
    void ResetBar();
    int ToSlider(qint64 bytes) const;
    // The bytes the item's duration stands for, and the time of a byte.
    double CoveredBytes(double duration) const;
    // The time the opened part of the file plays for.
    double OpenedMs(double duration) const;
    double TimeAt(qint64 bytes) const;

    IMediaPlayer* m_player;
    CRefPtr<CWebTask> m_task;
    State m_state = State::Closed;
    Bar m_bar;
    QString m_time = QStringLiteral("00:00/00:00");
    bool m_showsPause = false;
    bool m_dragging = false;
    bool m_sawDownload = false; // the task was seen downloading since it was shown
    qint64 m_openedSize = 1;
    qint64 m_bytesPerStep = 1; // bytes of one step of the seek bar
    std::function<void()> m_lengthChanged;
};
