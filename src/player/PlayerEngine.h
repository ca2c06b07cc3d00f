#pragma once

#include "player/MediaPlayerInterfaces.h"
#include "player/PlayerEventSink.h"

#include "framework/RefPtr.h"

#include <QFont>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CPlayListDetailReader;
struct CPlayListLoad;
class CPlayListItem;
class IPlayListView;
class QObject;
class QWidget;

// The player window's playback core: one player with its audio output, the
// playlist and its play order (list order, or shuffled), the item being
// played and its place in the order. It opens items into the player, walks
// the order by the Shuffle and Repeat settings, switches DVD titles and tracks
// keeping the position, keeps the recent media files and reads and writes m3u
// playlists. Its notify window gets WM_PLAYER_EVENT (player/PlayerMessages.h).
// Every player call is skipped when there is no player.
class CPlayerEngine {
public:
    // Random numbers 0..32767 for the shuffled order.
    using RandomSource = std::function<int()>;

    // The player handed over (the preview's), or null to make one.
    explicit CPlayerEngine(std::shared_ptr<IMediaPlayer> player = nullptr);
    ~CPlayerEngine();
    CPlayerEngine(const CPlayerEngine&) = delete;
    CPlayerEngine& operator=(const CPlayerEngine&) = delete;

    // Once, when the player window has its pages: the notify window, the
    // window the video shows in, the playlist's view and the on-screen volume label.
    void AttachWindows(QObject* notifyWindow, QWidget* videoWindow, IPlayListView* playList, QWidget* volumeLabel);

    // The item last opened, shared with the caller; or null.
    CRefPtr<CPlayListItem> GetCurrentItem() const;
    // The same borrowed, for a look.
    CPlayListItem* CurrentItem() const { return m_currentItem.Get(); }
    // Lets the current item go; the position stays.
    void ReleaseCurrentItem();
    // The item's place in the play order, which also becomes the current
    // position; -1 (position unchanged) when it is not there.
    int IndexOf(CPlayListItem* item);

    // Adds an entry at position (-1 appends). It is read now when asked or
    // when no duration is known (hint negative), and its file closed until
    // it is played: negative when it cannot be opened, 1 when its protected
    // content was declined (nothing added either way), else 0.
    int AddFile(int position, const QString& path, bool openNow, const QString& title, qint64 durationHint);
    // The preview's item, already the player's source, as the first entry and
    // the current one.
    void AdoptItem(CPlayListItem* item);
    // Opens the entry at that place of the play order into the player (never
    // starts it); the entry played before closes its file. Out of range (-1
    // included): stops, closes the current item, sends "nothing to open" and
    // returns true. False when the entry cannot be opened.
    bool OpenItem(int index);
    // Plays, or with toggle pauses a playing player; opens an entry first when
    // none is current. An item taken out of the list while held plays or
    // pauses as it is. The current position (-1 also for such an item once the
    // list is empty); -1 with no current item when nothing could be opened.
    int PlayPause(bool toggle);
    void Next();
    void Previous();
    // The played item has ended: the next one starts. One that ended without
    // ever playing counts, and once a whole pass of the list has ended so,
    // nothing more starts: a list that cannot play is not opened again and again.
    void OnEndOfMedia();
    // A DVD title, or the video track of any other item; position and state are kept.
    void SelectTitle(int index);
    void SelectAudioTrack(int index);
    void RebuildPlayOrder();
    void InsertIntoPlayOrder(int position, CPlayListItem* item);
    // Takes the entry out; a playing item goes on playing.
    void RemoveItem(CPlayListItem* item);
    // Removes many at once, in one pass over the lists however long they are.
    void RemoveItems(const std::vector<CPlayListItem*>& items);
    // Takes the entry out and hands the list's reference to the caller (the
    // view re-inserts it when reordering).
    CRefPtr<CPlayListItem> RemoveFromLists(CPlayListItem* item);
    // Puts an entry taken out by RemoveFromLists back into the list at position
    // (-1 or past the end appends).
    void InsertIntoList(int position, CRefPtr<CPlayListItem> item);
    // Empties the list; with releaseCurrent also lets the playing item go.
    void Clear(bool releaseCurrent);
    // Whether the list holds an entry that is not among these.
    bool HoldsOtherThan(const std::vector<CRefPtr<CPlayListItem>>& entries) const;
    // The list is replaced by what was added after these entries: they go,
    // the item played stops and goes too, and the order starts at its first entry.
    void DropReplaced(const std::vector<CRefPtr<CPlayListItem>>& replaced);

    void Repaint();
    void OnSize();
    void OnMove();
    void OnDisplayChange();

    // m3u playlists. SavePlaylist writes the list in list order; false when
    // the file cannot be written.
    bool SavePlaylist(const QString& path);
    static bool IsPlaylistFile(const QString& path);
    // Adds the playlist's entries from position (-1 appends; advanced past
    // every entry added), all at once and unopened; those without a duration
    // in the list get their details from a worker afterwards, in list order,
    // while the window goes on. An entry that cannot be opened stays in the
    // list, marked. Nothing is added once *stop is set.
    void LoadPlaylist(int& position, const QString& path, const int* stop = nullptr);
    // Entries whose details are still to come.
    std::size_t DetailsWaiting() const;
    // No more details are read (the window closes); returns at once.
    void StopReadingDetails();

    // Tests: the random numbers of the shuffled order; an empty function puts
    // the time-seeded generator back.
    void SetRandomSource(RandomSource source);

    const std::vector<CRefPtr<CPlayListItem>>& Items() const { return m_items; }
    const std::vector<CPlayListItem*>& PlayOrder() const { return m_playOrder; }
    int CurrentPosition() const { return m_currentPosition; }
    const std::shared_ptr<IMediaPlayer>& Player() const { return m_connection.player; }
    const std::shared_ptr<IAudioOutput>& AudioOutput() const { return m_audioOutput; }
    // Whether the engine has given the player another item's media than the
    // adopted item's, which came with the player.
    bool HasPlayedOtherMedia() const { return m_otherMedia; }

private:
    HRESULT OnTickEvent(int dispId, const CPlayerEventParams& params);
    HRESULT OnStateEvent(int dispId, const CPlayerEventParams& params);
    HRESULT OnEndOfMediaEvent(int dispId, const CPlayerEventParams& params);
    void Post(int code);
    void Send(int code);
    int PlayerState();
    void StopPlayer();
    void ApplyRowFont(CPlayListItem* item);
    // AddFile; with keepUnopenable an entry that cannot be opened is added
    // all the same (its result still negative).
    int AddEntry(int position, const QString& path, bool openNow, const QString& title, qint64 durationHint,
                 bool keepUnopenable);
    // Lets go of the item played before; its file closes unless the player
    // may still read it.
    void PutAway(CRefPtr<CPlayListItem> previous, const CPlayListItem* next);
    void RememberMediaFile(const QString& path);
    void SetSourceOf(CPlayListItem* item);
    // Stops with the position kept, reopens the current item and plays on.
    void ReopenKeepingPosition(int state, double position);
    // Run(0), noting whether the current item really plays.
    void RunPlayer();
    int PlayOrderIndexOf(const CPlayListItem* item) const;
    // Puts new entries into the list, its rows and the play order at position (-1 appends).
    void InsertItems(int position, const std::vector<CPlayListItem*>& items);
    void OnDetails(CPlayListItem* item, CPlayListLoad& load);
    void RememberPlaylist(const QString& path);
    void Reseed();
    int NextRandom();

    QPointer<QObject> m_notifyWindow;
    IPlayListView* m_playList = nullptr;
    QPointer<QWidget> m_volumeLabel;
    std::optional<QFont> m_rowFont; // the playlist rows' font
    PlayerEventConnection m_connection;
    std::shared_ptr<IAudioOutput> m_audioOutput;
    std::vector<CRefPtr<CPlayListItem>> m_items;
    int m_currentPosition = -1;
    CRefPtr<CPlayListItem> m_currentItem;
    std::vector<CPlayListItem*> m_playOrder; // borrowed from m_items
    const CPlayListItem* m_adopted = nullptr; // compared only, never used
    // The entry before the played item that was taken out of the order; compared only.
    const CPlayListItem* m_beforeRemoved = nullptr;
    bool m_otherMedia = false;
    bool m_currentPlayed = false; // the current item has been seen playing
    int m_unplayedEnds = 0;       // items in a row that ended without playing
    bool m_attached = false;
    RandomSource m_random;
    std::uint32_t m_seed = 1;
    std::unique_ptr<CPlayListDetailReader> m_details;
};
