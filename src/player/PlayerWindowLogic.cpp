/*
 * Helpers for the player window and the preview page: idle tracking that decides when full-screen
 * bars hide and show, the rotating tag text, the time texts, seek targets and the start of a
 * dragged playlist block. Only CPlayerIdleTracker keeps state: its last cursor position and its
 * count of still ticks persist between calls. The rest compute their result from their arguments
 * alone.
 */
#include "player/PlayerWindowLogic.h"

#include "framework/Formatting.h"
#include "framework/ProductApp.h"
#include "player/PlayListItem.h"

#include <algorithm>

namespace {

constexpr unsigned kIdsAlbum = 40700;
constexpr unsigned kIdsComment = 40701;
constexpr unsigned kIdsGenre = 40702;
constexpr unsigned kIdsTrackInfo = 40703;

QString Duration(qint64 ms)
{
    // Negative times format as zero, so a position past the duration gives a remaining time of
    // zero rather than a negative one.
    return FormatDuration(std::max<qint64>(ms, 0), false, false);
}

} // namespace

CPlayerIdleTracker::Change CPlayerIdleTracker::Tick(QPoint cursor, bool fullScreen, bool barsHidden, bool modal)
{
    // A moved cursor restarts the count at once, and Move decides whether hidden bars come back.
    if (cursor != m_last)
        return Move(cursor, barsHidden);
    // The count stops at kIdleTicks (30 ticks, 3 s at 100 ms). From then on, each still tick in
    // full screen with the bars shown asks to hide them, whether or not a dialog is open.
    if (m_idleTicks == kIdleTicks) {
        if (fullScreen && !barsHidden)
            return kHideBars;
    } else if (m_idleTicks < kIdleTicks && !modal) {
        // While a dialog is open the count is frozen below kIdleTicks and does not restart.
        ++m_idleTicks;
    }
    return kNoChange;
}

CPlayerIdleTracker::Change CPlayerIdleTracker::Move(QPoint cursor, bool barsHidden)
{
    // The same position as last seen changes nothing and leaves the count running.
    if (cursor == m_last)
        return kNoChange;
    m_last = cursor;
    m_idleTicks = 0;
    return barsHidden ? kShowBars : kNoChange;
}

CItemTagsView CItemTagsView::Of(const CPlayListItem& item)
{
    CItemTagsView view;
    view.author = item.Author();
    view.title = item.Title();
    view.album = item.Album();
    view.genre = item.Genre();
    view.comment = item.Comment();
    view.year = item.Year();
    view.trackNumber = item.TrackNumber();
    return view;
}

namespace {

// "2009 - Home, Track 3"; the genre alone is named as one.
QString YearGenreTrack(const CItemTagsView& item)
{
    // Example: year 0, genre "Jazz", track 0 gives the genre label followed by "Jazz". With track
    // 3 it gives "Jazz, " followed by the track label and 3, and no genre label.
    QString s;
    if (item.year > 0)
        s = QString::number(item.year);
    if (!item.genre.isEmpty()) {
        if (!s.isEmpty())
            s += QStringLiteral(" - ");
        s += item.genre;
        if (item.year == 0 && item.trackNumber == 0)
            s = CProductApp::GetString(kIdsGenre) + s;
    }
    if (item.trackNumber > 0) {
        if (!s.isEmpty())
            s += QStringLiteral(", ");
        s += CProductApp::GetString(kIdsTrackInfo) + QString::number(item.trackNumber);
    }
    return s;
}

} // namespace

int RotateInformation(int k, const CItemTagsView* item, QString* text, bool* setText)
{
    *setText = false;
    auto show = [&](const QString& value) {
        *text = value;
        *setText = true;
    };
    // With no item, the text is cleared once and the counter parked at -1. Later calls with -1
    // return -1 and leave the text alone.
    if (!item) {
        if (k >= 0) {
            show(QString());
            k = -1;
        }
        return k;
    }
    // Starting from -1, the counter begins at 0, so the title shows on this very tick.
    if (k < 0)
        k = 0;
    const bool noYearTrackGenre = item->year == 0 && item->trackNumber == 0 && item->genre.isEmpty();
    // Each step sees what the steps before it left, so empty sections pass at once.
    if (k == 0)
        show(item->author.isEmpty() ? item->title : item->author + QStringLiteral(" - ") + item->title);
    // The counter advances once per tick: title at 0, blank at 50, album at 70, blank at 120,
    // year/genre/track at 140, blank at 190, comment at 210, blank at 260. An empty section adds
    // 70 to reach the next one. Example: album empty at 50 gives a blank and k 120, a blank again,
    // and with a year k stays 120 and 121 is returned.
    if (k == 50) {
        show(QString());
        if (item->album.isEmpty())
            k += 70;
    }
    // Nothing but the title: the counter drops to 0 on every tick and 1 is returned, so the title
    // stays and no text is set again.
    if (item->album.isEmpty() && item->comment.isEmpty() && noYearTrackGenre)
        k = 0;
    if (k == 70) {
        if (item->album.isEmpty()) {
            show(QString());
            k += 70;
        } else {
            show(CProductApp::GetString(kIdsAlbum) + item->album);
        }
    }
    if (k == 120) {
        show(QString());
        if (noYearTrackGenre)
            k += 70;
    }
    if (k == 140) {
        if (noYearTrackGenre) {
            show(QString());
            k += 70;
        } else {
            show(YearGenreTrack(*item));
        }
    }
    if (k == 190) {
        show(QString());
        if (item->comment.isEmpty())
            k += 70;
    }
    if (k == 210) {
        if (item->comment.isEmpty()) {
            show(QString());
            k += 70;
        } else {
            show(CProductApp::GetString(kIdsComment) + item->comment);
        }
    }
    if (k == 260)
        show(QString());
    // Past 279 the counter wraps to 0, so the title returns on the next tick.
    if (k > 279)
        k = 0;
    else
        ++k;
    return k;
}

QString PlayerTimeText(int mode, bool reverse, qint64 positionMs, qint64 durationMs)
{
    // Example: mode 0 with reverse, at 65000 of 185000 ms, gives the remaining 120000 ms over
    // 185000 ms. Modes 1 and 2 give one time alone.
    const QString p = Duration(positionMs);
    const QString d = Duration(durationMs);
    const QString r = Duration(durationMs - positionMs);
    switch (mode) {
    case 1:
        return p;
    case 2:
        return r;
    default:
        return (reverse ? r : p) + QLatin1Char('/') + d;
    }
}

QString PlayerZeroTimeText(int mode)
{
    return mode != 0 ? QStringLiteral("00:00") : QStringLiteral("00:00/00:00");
}

double PlayerSeekTarget(int command, double positionMs, double durationMs)
{
    double value = positionMs;
    switch (command) {
    case kCmdSecondForward: value += 1000; break;
    case kCmdSecondBack: value -= 1000; break;
    case kCmdJumpForward: value += 30000; break;
    case kCmdJumpBack: value -= 30000; break;
    default: break;
    }
    // Example: JumpBack from 10000 ms gives 0, and JumpForward from 10000 of 25000 ms gives 25000.
    // A negative duration always yields 0, and any other command just clamps the position.
    if (std::min(value, durationMs) < 0)
        return 0;
    if (value >= durationMs)
        return durationMs;
    return value;
}

int DraggedBlockStart(int blockStart, int lastHoverRow, int row, int rowCount, int blockSize)
{
    // Example: a block at 5, the mouse moved from row 7 to row 9, 10 rows and a block of 3 give 7,
    // the last start where the block fits.
    int start = blockStart + (row - lastHoverRow);
    if (start < 0)
        start = 0;
    if (start > rowCount - blockSize)
        start = rowCount - blockSize;
    return start;
}
