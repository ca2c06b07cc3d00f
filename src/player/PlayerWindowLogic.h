#pragma once

#include "controls/SeekCommands.h"

#include <QPoint>
#include <QString>

#include <cstdint>

class CPlayListItem;

// The player window's idle tracking: after 30 still ticks of 100 ms in full
// screen the bars and the cursor go; the first movement brings them back.
class CPlayerIdleTracker {
public:
    static constexpr int kIdleTicks = 30;

    enum Change { kNoChange, kHideBars, kShowBars };

    // One tick with the cursor at screen position cursor. modal: a file
    // dialog of the player is open, so still ticks do not count.
    Change Tick(QPoint cursor, bool fullScreen, bool barsHidden, bool modal);
    // The pointer seen moving between ticks, at screen position cursor: hidden
    // bars come back at once rather than at the next tick.
    Change Move(QPoint cursor, bool barsHidden);
    void Reset() { m_idleTicks = 0; }
    int IdleTicks() const { return m_idleTicks; }

private:
    QPoint m_last;
    int m_idleTicks = 0;
};

// What the rotating information text reads of an item.
struct CItemTagsView {
    QString author;
    QString title;
    QString album;
    QString genre;
    QString comment;
    std::int32_t year = 0;
    std::int32_t trackNumber = 0;

    static CItemTagsView Of(const CPlayListItem& item);
};

// One tick of the rotating information text. k is the rotation counter (-1:
// nothing shown); item null: no current item. When the text is to change,
// *setText becomes true and *text the new text. Returns the new counter.
int RotateInformation(int k, const CItemTagsView* item, QString* text, bool* setText);

// The counter at the start of the next section (a click on the text).
inline int NextInformationSection(int k) { return (k / 70 + 1) * 70; }

// The time text by PlaybackViewMode (0: position or remaining over the
// duration, 1: position, 2: remaining); times in ms.
QString PlayerTimeText(int mode, bool reverse, qint64 positionMs, qint64 durationMs);
// The zero text of a mode.
QString PlayerZeroTimeText(int mode);

// The seek commands of the player window (one, thirty seconds, one frame).
enum PlayerSeekCommand : int {
    kCmdJumpForward = 32878,
    kCmdJumpBack = 32879,
};

// The step of the players' seek sliders: fine enough that a clip of a second
// or two can be sought to its middle and shows its progress.
constexpr double kSeekSliderUnitMs = 100.0;

// Where a time seek command lands, within 0..duration.
double PlayerSeekTarget(int command, double positionMs, double durationMs);

// The range the playlist's dragged block moves to: block start moved by the
// rows the mouse passed, kept within 0..rowCount - blockSize.
int DraggedBlockStart(int blockStart, int lastHoverRow, int row, int rowCount, int blockSize);
