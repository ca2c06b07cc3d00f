// Long file: the player engine's commands, playlist moves and window hand-offs all work on its one state.
#include "player/PlayerEngine.h"

#include "engine/ProfileComponents.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "player/M3uPlaylist.h"
#include "player/PlayListDetailReader.h"
#include "player/PlayListItem.h"
#include "player/PlayListView.h"
#include "player/PlayerMessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <unordered_set>

namespace {

constexpr unsigned kIdsProtectedContinue = 40600;
constexpr int kRecentLimit = 10;
constexpr int kRandomMax = 32767;
constexpr int kLowestSampleRate = 22050;
constexpr int kHighestSampleRate = 48000;
constexpr std::int32_t kPcmCodecId = 65536;

bool ShuffleOn()
{
    const CAppSettings* settings = AppSettings();
    return settings ? settings->Shuffle != 0 : false;
}

bool RepeatOn()
{
    const CAppSettings* settings = AppSettings();
    return settings ? settings->Repeat != 0 : true;
}

bool StartOnLoad()
{
    const CAppSettings* settings = AppSettings();
    return settings ? settings->OnLoadStartPlayback != 0 : true;
}

// A picture file: one picture and no sound, over as soon as it is shown.
bool IsStill(const CPlayListItem* item)
{
    if (!item || !item->IsOpened() || item->AudioStreamCount() > 0)
        return false;
    // A length not known (a live stream) says nothing of how long it shows.
    const CPlayListVideoTrack* video = item->SelectedVideoRecord();
    if (!video || video->m_frameRate <= 0.0 || video->m_duration <= 0.0)
        return false;
    return video->m_duration <= 1000.0 / video->m_frameRate + 1.0;
}

// Puts path at the front of a recent list of at most ten. Paths differing in
// case are different files here.
void PutFirst(QStringList& list, const QString& path)
{
    list.removeOne(path);
    list.prepend(path);
    while (list.size() > kRecentLimit)
        list.removeAt(kRecentLimit);
}

// Where each of a run of insertions ends up, found in O(n log n) rather than
// by moving the list at every insertion: insertion s went to positions[s] of
// the list as it was then (s entries long). Returns, for each final place,
// the number of the insertion that lands there.
std::vector<std::size_t> PlacesOfInsertions(const std::vector<std::size_t>& positions)
{
    const std::size_t total = positions.size();
    // A Fenwick tree over the final places, counting the free ones.
    std::vector<std::size_t> tree(total + 1, 0);
    for (std::size_t i = 1; i <= total; ++i) {
        tree[i] += 1;
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= total)
            tree[parent] += tree[i];
    }
    std::size_t top = 1;
    while (top * 2 <= total)
        top *= 2;
    std::vector<std::size_t> order(total, 0);
    // The last insertion keeps its place; each earlier one takes the free place
    // its position counts to, the later ones having taken theirs.
    for (std::size_t s = total; s-- > 0;) {
        std::size_t wanted = std::min(positions[s], s) + 1;
        std::size_t at = 0;
        for (std::size_t step = top; step != 0; step /= 2) {
            if (at + step <= total && tree[at + step] < wanted) {
                at += step;
                wanted -= tree[at];
            }
        }
        order[at] = s;
        for (std::size_t i = at + 1; i <= total; i += i & (~i + 1))
            --tree[i];
    }
    return order;
}

} // namespace

CPlayerEngine::CPlayerEngine(std::shared_ptr<IMediaPlayer> player)
{
    Reseed();
    m_connection.player = player ? std::move(player) : CreateMediaPlayer();
    if (!m_connection.player)
        return;
    AdvisePlayerEvents(m_connection, this);
    AddPlayerEventCallback(m_connection, kDispIdPlayerTick, &CPlayerEngine::OnTickEvent);
    AddPlayerEventCallback(m_connection, kDispIdPlayerStateChanged, &CPlayerEngine::OnStateEvent);
    AddPlayerEventCallback(m_connection, kDispIdPlayerEndOfMedia, &CPlayerEngine::OnEndOfMediaEvent);
    m_audioOutput = m_connection.player->GetAudioOutput();
}

CPlayerEngine::~CPlayerEngine()
{
    m_details.reset();
    m_playOrder.clear();
    if (m_playList)
        m_playList->DeleteAllRows();
    m_items.clear();
    ReleaseCurrentItem();
    m_currentPosition = -1;
    m_audioOutput.reset();
    // The player may outlive the engine (it is the preview's too): its events
    // must reach this engine no more.
    UnadvisePlayerEvents(m_connection);
    m_connection.player.reset();
}

void CPlayerEngine::AttachWindows(QObject* notifyWindow, QWidget* videoWindow, IPlayListView* playList,
                                  QWidget* volumeLabel)
{
    m_playList = playList;
    m_volumeLabel = volumeLabel;
    if (m_attached)
        return;
    m_attached = true;
    m_notifyWindow = notifyWindow;
    if (m_connection.player)
        m_connection.player->SetVideoWindow(videoWindow);
    if (m_audioOutput)
        m_audioOutput->SetWindow(videoWindow);
}

// ---------------------------------------------------------------- messages

HRESULT CPlayerEngine::OnTickEvent(int, const CPlayerEventParams&)
{
    Post(kPlayerEventTick);
    return S_OK;
}

HRESULT CPlayerEngine::OnStateEvent(int, const CPlayerEventParams&)
{
    Post(kPlayerEventStateChanged);
    return S_OK;
}

HRESULT CPlayerEngine::OnEndOfMediaEvent(int, const CPlayerEventParams&)
{
    Post(kPlayerEventEndOfMedia);
    return S_OK;
}

void CPlayerEngine::Post(int code)
{
    if (m_notifyWindow)
        QCoreApplication::postEvent(m_notifyWindow, new CPlayerEventMessage(code));
}

void CPlayerEngine::Send(int code)
{
    if (!m_notifyWindow)
        return;
    CPlayerEventMessage message(code);
    QCoreApplication::sendEvent(m_notifyWindow, &message);
}

// ---------------------------------------------------------------- current item

CRefPtr<CPlayListItem> CPlayerEngine::GetCurrentItem() const { return m_currentItem; }

void CPlayerEngine::ReleaseCurrentItem() { m_currentItem.Reset(); }

int CPlayerEngine::PlayOrderIndexOf(const CPlayListItem* item) const
{
    if (!item)
        return -1;
    const auto found = std::find(m_playOrder.begin(), m_playOrder.end(), item);
    return found == m_playOrder.end() ? -1 : static_cast<int>(found - m_playOrder.begin());
}

int CPlayerEngine::IndexOf(CPlayListItem* item)
{
    const int index = PlayOrderIndexOf(item);
    if (index >= 0)
        m_currentPosition = index;
    return index;
}

int CPlayerEngine::PlayerState()
{
    return m_connection.player ? m_connection.player->GetState() : kPlayerStopped;
}

void CPlayerEngine::StopPlayer()
{
    if (m_connection.player && m_connection.player->GetState() != kPlayerStopped)
        m_connection.player->Stop();
}

void CPlayerEngine::ApplyRowFont(CPlayListItem* item)
{
    if (!m_playList)
        return;
    // Made once and shared by every row after.
    if (!m_rowFont) {
        item->SetFont(m_playList->RowFontHeight(), m_playList->RowFontFace(), 400);
        m_rowFont = *item->RowFont();
        return;
    }
    item->SetFont(*m_rowFont);
}

void CPlayerEngine::RememberMediaFile(const QString& path)
{
    if (CProductApp* app = CProductApp::Instance())
        PutFirst(app->RecentMediaFiles(), path);
}

// ---------------------------------------------------------------- adding

int CPlayerEngine::AddFile(int position, const QString& path, bool openNow, const QString& title, qint64 durationHint)
{
    return AddEntry(position, path, openNow, title, durationHint, false);
}

int CPlayerEngine::AddEntry(int position, const QString& path, bool openNow, const QString& title,
                            qint64 durationHint, bool keepUnopenable)
{
    const CRefPtr<CPlayListItem> made = AdoptRef(new CPlayListItem);
    CPlayListItem* const item = made.Get();
    ApplyRowFont(item);
    item->SetPath(path);
    item->SetTitle(title);
    item->SetDurationHint(durationHint);
    int rc = 0;
    if (openNow || durationHint < 0) {
        rc = item->Open(path);
        // What the row shows has been read: the file waits closed until the entry is played.
        item->CloseMedia();
        if (rc < 0 && !keepUnopenable)
            return rc;
    }
    if (item->IsProtected()) {
        const int answer = ShowMessageBox(QString(), CProductApp::GetString(kIdsProtectedContinue),
                                          CProductApp::GetString(kIdsConfirmation),
                                          kMbYes | kMbNo | kMbIconInformation);
        if (answer != IDYES)
            return 1;
    }
    if (position < 0 || position > static_cast<int>(m_items.size())) {
        if (m_playList)
            m_playList->InsertRow(-1, item);
        m_items.push_back(made);
        InsertIntoPlayOrder(-1, item);
    } else {
        if (m_playList)
            m_playList->InsertRow(position, item);
        m_items.insert(m_items.begin() + position, made);
        InsertIntoPlayOrder(position, item);
    }
    return rc;
}

void CPlayerEngine::AdoptItem(CPlayListItem* item)
{
    if (!item)
        return;
    ApplyRowFont(item);
    if (m_playList)
        m_playList->InsertRow(-1, item);
    m_items.emplace_back(item);
    InsertIntoPlayOrder(-1, item);
    if (m_playList)
        m_playList->SetPlayingItem(item);
    m_currentItem = CRefPtr<CPlayListItem>(item);
    m_currentPosition = 0;
    m_currentPlayed = true; // the preview has shown it
    m_adopted = item;
    Send(kPlayerEventItemOpened);
}

// ---------------------------------------------------------------- opening

bool CPlayerEngine::OpenItem(int index)
{
    if (index == -1 && m_currentItem)
        StopPlayer();
    if (m_currentItem) {
        m_currentItem->ResetTextColors();
        if (m_playList)
            m_playList->RepaintRows();
    }
    if (m_playList)
        m_playList->SetPlayingItem(nullptr);
    CRefPtr<CPlayListItem> previous = std::move(m_currentItem);

    if (index < 0 || index >= static_cast<int>(m_playOrder.size())) {
        PutAway(std::move(previous), nullptr);
        Send(kPlayerEventNoItem);
        return true;
    }

    // Held while the view repaints: a handler run meanwhile may take it out of the list.
    const CRefPtr<CPlayListItem> held(m_playOrder[static_cast<size_t>(index)]);
    CPlayListItem* const item = held.Get();
    if (m_playList)
        m_playList->SetPlayingItem(item);
    if (item->Open(item->Path()) < 0) {
        item->ResetTextColors();
        if (m_playList) {
            // Its row only: now greyed, with the reason.
            m_playList->UpdateItemRow(item);
            m_playList->RepaintRows();
        }
        PutAway(std::move(previous), nullptr);
        return false;
    }
    RememberMediaFile(item->Path());
    m_currentItem = held;
    m_currentPosition = index;
    m_beforeRemoved = nullptr;
    m_currentPlayed = false;
    SetSourceOf(item);
    PutAway(std::move(previous), item);
    Send(kPlayerEventItemOpened);
    return true;
}

void CPlayerEngine::PutAway(CRefPtr<CPlayListItem> previous, const CPlayListItem* next)
{
    if (!previous)
        return;
    // Its file closes once the player reads it no more; an item played on
    // stays open, and so does one the player still plays or holds paused.
    if (previous != next && PlayerState() == kPlayerStopped)
        previous->CloseMedia();
}

void CPlayerEngine::SetSourceOf(CPlayListItem* item)
{
    const auto reader = Query<IMediaReader>(item->MediaFile());
    if (!reader)
        return;
    // The player may be reading this very file (the same item again, or one
    // handed in): stopped, it stays out of it while the streams and the format change.
    StopPlayer();
    if (item->VideoStreamCount() > 0)
        reader->SelectVideoStream(item->SelectedVideoTrack());
    if (item->AudioStreamCount() > 0) {
        reader->SelectAudioStream(item->SelectedAudioTrack());
        CAudioStreamFormat format = reader->GetAudioOutputFormat();
        // The sound device takes 22050 to 48000 Hz in stereo at most.
        format.sampleRate = std::clamp(format.sampleRate, kLowestSampleRate, kHighestSampleRate);
        format.channels = std::clamp(format.channels, 1, 2);
        format.channelMask = 0;
        format.blockAlign = format.channels * 2;
        format.bitsPerSample = 16;
        format.bitrate = format.sampleRate * format.blockAlign * 8;
        reader->SetAudioOutputFormat(format);
        if (m_connection.player) {
            if (auto audio = CreateAudioFormatComponent(AudioFormatClass::Audio)) {
                audio->SetCodecId(kPcmCodecId);
                audio->SetSampleRate(format.sampleRate);
                audio->SetChannels(format.channels);
                audio->SetBitsPerSample(16);
                audio->SetBlockAlign(format.blockAlign);
                audio->SetBitrate(format.bitrate);
                audio->SetOption(0);
                m_connection.player->SetAudioFormat(audio);
            }
        }
    }
    if (m_connection.player) {
        m_connection.player->SetSource(reader);
        if (item != m_adopted)
            m_otherMedia = true;
    }
}

int CPlayerEngine::PlayPause(bool toggle)
{
    const int state = PlayerState();
    const int index = PlayOrderIndexOf(m_currentItem.Get());
    if (index >= 0) {
        m_currentPosition = index;
    } else if (!m_currentItem) {
        const bool inRange = m_currentPosition >= 0 && m_currentPosition < static_cast<int>(m_playOrder.size());
        OpenItem(inRange ? m_currentPosition : 0);
        if (PlayOrderIndexOf(m_currentItem.Get()) < 0)
            return -1;
    }
    // An item taken out of the list while it played is still the one the
    // player holds: it pauses and plays on, rather than giving way to the
    // entry that took its place.
    if (m_connection.player) {
        if (toggle && state == kPlayerPlaying)
            m_connection.player->Pause();
        else
            RunPlayer();
    }
    return m_currentPosition;
}

void CPlayerEngine::RunPlayer()
{
    if (!m_connection.player)
        return;
    m_connection.player->Run(0);
    // An item that cannot play ends inside Run and is stopped again here.
    if (m_connection.player->GetState() == kPlayerPlaying)
        m_currentPlayed = true;
}

void CPlayerEngine::OnEndOfMedia()
{
    // A still has nothing more to show than its one picture: a pass through
    // the order that showed nothing longer ends there, with that picture left
    // on the screen, rather than opening the same pictures again and again.
    const bool still = IsStill(m_currentItem.Get());
    m_unplayedEnds = m_currentPlayed && !still ? 0 : m_unplayedEnds + 1;
    const bool passShowedNothing = m_unplayedEnds >= std::max<int>(1, static_cast<int>(m_playOrder.size()));
    if (passShowedNothing)
        m_unplayedEnds = 0;
    if (passShowedNothing && still && PlayOrderIndexOf(m_currentItem.Get()) >= 0)
        return;
    OpenItem(-1);
    if (!passShowedNothing)
        Next();
}

void CPlayerEngine::Next()
{
    if (m_currentItem)
        StopPlayer();
    if (m_playOrder.empty())
        return;
    bool wrapped = m_currentPosition == -1;
    for (;;) {
        const int count = static_cast<int>(m_playOrder.size());
        if (m_currentPosition == count - 1) {
            RebuildPlayOrder();
            if (!RepeatOn() || wrapped) {
                m_currentPosition = -1;
                return;
            }
            if (OpenItem(0) || count <= 1)
                break;
            m_currentPosition = -1;
            wrapped = true;
            continue;
        }
        if (OpenItem(m_currentPosition + 1) || count <= 1)
            break;
        ++m_currentPosition;
    }
    if (StartOnLoad())
        PlayPause(false);
}

void CPlayerEngine::Previous()
{
    if (m_currentItem)
        StopPlayer();
    const bool inRange = m_currentPosition >= 0 && m_currentPosition < static_cast<int>(m_playOrder.size());
    const bool besideRemoved =
        inRange && m_beforeRemoved && m_playOrder[static_cast<std::size_t>(m_currentPosition)] == m_beforeRemoved;
    m_beforeRemoved = nullptr;
    if (m_playOrder.empty() || (m_currentPosition <= 0 && !besideRemoved))
        return;
    // Taken out while it played, the item left its place to the entry before
    // it: that one is the previous, not the one before again.
    if (!besideRemoved)
        --m_currentPosition;
    if (OpenItem(m_currentPosition))
        PlayPause(false);
}

// ---------------------------------------------------------------- order

void CPlayerEngine::SetRandomSource(RandomSource source)
{
    m_random = std::move(source);
}

void CPlayerEngine::Reseed()
{
    if (m_random)
        return;
    // Time in seconds, two draws, and the two mixed as the new seed.
    m_seed = static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch());
    const std::uint32_t first = static_cast<std::uint32_t>(NextRandom());
    const std::uint32_t second = static_cast<std::uint32_t>(NextRandom());
    m_seed = first ^ second;
}

int CPlayerEngine::NextRandom()
{
    if (m_random)
        return std::clamp(m_random(), 0, kRandomMax);
    m_seed = m_seed * 214013u + 2531011u;
    return static_cast<int>((m_seed >> 16) & 0x7FFF);
}

void CPlayerEngine::RebuildPlayOrder()
{
    m_playOrder.clear();
    if (ShuffleOn()) {
        Reseed();
        // Each item inserted at a random place of the order as it then is.
        std::vector<std::size_t> positions;
        positions.reserve(m_items.size());
        for (std::size_t length = 0; length < m_items.size(); ++length)
            positions.push_back(static_cast<std::size_t>(NextRandom() * static_cast<std::int64_t>(length) / kRandomMax));
        for (std::size_t index : PlacesOfInsertions(positions))
            m_playOrder.push_back(m_items[index].Get());
    } else {
        m_playOrder.reserve(m_items.size());
        for (const CRefPtr<CPlayListItem>& item : m_items)
            m_playOrder.push_back(item.Get());
    }
    const int index = PlayOrderIndexOf(m_currentItem.Get());
    if (index >= 0)
        m_currentPosition = index;
}

void CPlayerEngine::InsertIntoPlayOrder(int position, CPlayListItem* item)
{
    if (ShuffleOn()) {
        const auto length = static_cast<std::int64_t>(m_playOrder.size());
        const auto at = static_cast<std::ptrdiff_t>(NextRandom() * length / kRandomMax);
        m_playOrder.insert(m_playOrder.begin() + at, item);
        IndexOf(m_currentItem.Get());
        return;
    }
    if (position < 0 || position > static_cast<int>(m_playOrder.size()))
        m_playOrder.push_back(item);
    else
        m_playOrder.insert(m_playOrder.begin() + position, item);
}

void CPlayerEngine::InsertItems(int position, const std::vector<CPlayListItem*>& items)
{
    if (items.empty())
        return;
    const bool append = position < 0 || position > static_cast<int>(m_items.size());
    const auto at = static_cast<std::ptrdiff_t>(append ? m_items.size() : static_cast<std::size_t>(position));
    if (m_playList)
        m_playList->InsertRows(append ? -1 : position, items);
    m_items.insert(m_items.begin() + at, items.size(), nullptr);
    for (std::size_t i = 0; i < items.size(); ++i)
        m_items[std::size_t(at) + i] = CRefPtr<CPlayListItem>(items[i]);
    if (!ShuffleOn()) {
        const auto orderAt = std::min<std::ptrdiff_t>(append ? static_cast<std::ptrdiff_t>(m_playOrder.size()) : at,
                                                      static_cast<std::ptrdiff_t>(m_playOrder.size()));
        m_playOrder.insert(m_playOrder.begin() + orderAt, items.begin(), items.end());
        return;
    }
    // As InsertIntoPlayOrder one by one, without moving the order at each.
    const std::size_t existing = m_playOrder.size();
    std::vector<std::size_t> positions;
    positions.reserve(existing + items.size());
    for (std::size_t i = 0; i < existing; ++i)
        positions.push_back(i);
    for (std::size_t j = 0; j < items.size(); ++j) {
        const auto length = static_cast<std::int64_t>(existing + j);
        positions.push_back(static_cast<std::size_t>(NextRandom() * length / kRandomMax));
    }
    std::vector<CPlayListItem*> order;
    order.reserve(positions.size());
    for (std::size_t index : PlacesOfInsertions(positions))
        order.push_back(index < existing ? m_playOrder[index] : items[index - existing]);
    m_playOrder.swap(order);
    IndexOf(m_currentItem.Get());
}

void CPlayerEngine::RemoveItem(CPlayListItem* item)
{
    if (item)
        RemoveItems({item});
}

void CPlayerEngine::RemoveItems(const std::vector<CPlayListItem*>& items)
{
    const std::unordered_set<const CPlayListItem*> gone(items.begin(), items.end());
    if (gone.empty())
        return;
    for (CPlayListItem* item : items) {
        if (item)
            item->ForgetDetails();
    }
    // Next goes on with the entry that followed the current one: the position
    // moves back by the entries removed before it, and by one more when the
    // current entry itself goes.
    int removedBefore = 0;
    for (int i = 0; i < static_cast<int>(m_playOrder.size()) && i <= m_currentPosition; ++i) {
        if (gone.count(m_playOrder[static_cast<std::size_t>(i)]))
            ++removedBefore;
    }
    const auto gonePredicate = [&gone](const CPlayListItem* item) { return gone.count(item) > 0; };
    m_playOrder.erase(std::remove_if(m_playOrder.begin(), m_playOrder.end(), gonePredicate), m_playOrder.end());
    const auto kept = std::stable_partition(m_items.begin(), m_items.end(), [&](const CRefPtr<CPlayListItem>& item) {
        return !gonePredicate(item.Get());
    });
    m_items.erase(kept, m_items.end());
    const int index = gone.count(m_currentItem.Get()) ? -1 : PlayOrderIndexOf(m_currentItem.Get());
    if (index >= 0)
        m_currentPosition = index;
    else if (m_currentPosition != -1)
        m_currentPosition -= removedBefore;
    // The item played has left the order: the position stands on the entry
    // that came before it, which is where Previous goes.
    const bool outside = m_currentItem && index < 0;
    m_beforeRemoved = outside && m_currentPosition >= 0 && m_currentPosition < static_cast<int>(m_playOrder.size())
                          ? m_playOrder[static_cast<std::size_t>(m_currentPosition)]
                          : nullptr;
}

CRefPtr<CPlayListItem> CPlayerEngine::RemoveFromLists(CPlayListItem* item)
{
    CRefPtr<CPlayListItem> taken;
    const auto listed = std::find(m_items.begin(), m_items.end(), item);
    if (listed != m_items.end()) {
        taken = std::move(*listed);
        m_items.erase(listed);
    }
    const auto ordered = std::find(m_playOrder.begin(), m_playOrder.end(), item);
    if (ordered != m_playOrder.end())
        m_playOrder.erase(ordered);
    return taken;
}

void CPlayerEngine::InsertIntoList(int position, CRefPtr<CPlayListItem> item)
{
    if (!item)
        return;
    if (position < 0 || position > static_cast<int>(m_items.size()))
        m_items.push_back(std::move(item));
    else
        m_items.insert(m_items.begin() + position, std::move(item));
}

void CPlayerEngine::Clear(bool releaseCurrent)
{
    if (m_details)
        m_details->Cancel();
    m_playOrder.clear();
    if (m_playList)
        m_playList->DeleteAllRows();
    std::vector<CRefPtr<CPlayListItem>> items;
    items.swap(m_items);
    items.clear();
    if (releaseCurrent)
        ReleaseCurrentItem();
    m_currentPosition = -1;
    m_beforeRemoved = nullptr;
}

bool CPlayerEngine::HoldsOtherThan(const std::vector<CRefPtr<CPlayListItem>>& entries) const
{
    std::unordered_set<const CPlayListItem*> known;
    known.reserve(entries.size());
    for (const CRefPtr<CPlayListItem>& entry : entries)
        known.insert(entry.Get());
    return std::any_of(m_items.begin(), m_items.end(),
                       [&known](const CRefPtr<CPlayListItem>& item) { return known.count(item.Get()) == 0; });
}

void CPlayerEngine::DropReplaced(const std::vector<CRefPtr<CPlayListItem>>& replaced)
{
    OpenItem(-1);
    std::vector<CPlayListItem*> gone;
    gone.reserve(replaced.size());
    for (const CRefPtr<CPlayListItem>& item : replaced)
        gone.push_back(item.Get());
    RemoveItems(gone);
    if (m_playList) {
        std::vector<CPlayListItem*> rows;
        rows.reserve(m_items.size());
        for (const CRefPtr<CPlayListItem>& item : m_items)
            rows.push_back(item.Get());
        m_playList->DeleteAllRows();
        m_playList->InsertRows(-1, rows);
    }
    m_currentPosition = -1;
}

// ---------------------------------------------------------------- titles and tracks

void CPlayerEngine::SelectTitle(int index)
{
    if (!m_currentItem)
        return;
    const bool dvd = m_currentItem->IsDvd();
    const int count = dvd ? m_currentItem->TitleCount() : m_currentItem->VideoStreamCount();
    const int current = dvd ? m_currentItem->CurrentTitle() : m_currentItem->SelectedVideoTrack();
    if (index < 0 || index >= count || index == current)
        return;
    const int state = PlayerState();
    double position = 0.0;
    if (state != kPlayerStopped) {
        position = m_connection.player->GetPosition();
        m_connection.player->Stop();
    }
    if (dvd)
        m_currentItem->SelectTitle(index);
    else
        m_currentItem->SetSelectedVideoTrack(index);
    ReopenKeepingPosition(state, position);
}

void CPlayerEngine::SelectAudioTrack(int index)
{
    if (!m_currentItem || index < 0 || index >= m_currentItem->AudioStreamCount() ||
        index == m_currentItem->SelectedAudioTrack())
        return;
    m_currentItem->SetSelectedAudioTrack(index);
    const int state = PlayerState();
    double position = 0.0;
    if (state != kPlayerStopped) {
        position = m_connection.player->GetPosition();
        m_connection.player->Stop();
    }
    ReopenKeepingPosition(state, position);
}

void CPlayerEngine::ReopenKeepingPosition(int state, double position)
{
    OpenItem(IndexOf(m_currentItem.Get()));
    if (state == kPlayerStopped || !m_connection.player)
        return;
    m_connection.player->Run(-1);
    m_connection.player->Seek(position);
    if (state == kPlayerPlaying)
        RunPlayer();
}

// ---------------------------------------------------------------- video window

void CPlayerEngine::Repaint()
{
    if (m_connection.player)
        m_connection.player->Repaint();
    // The label stands over the video: drawn again with it. Asked for, not
    // drawn here: this runs inside the video window's own painting.
    if (m_volumeLabel && m_volumeLabel->isVisible())
        m_volumeLabel->update();
}

void CPlayerEngine::OnSize()
{
    if (m_connection.player)
        m_connection.player->OnSize();
    if (m_volumeLabel && m_volumeLabel->isVisible())
        m_volumeLabel->update();
}

void CPlayerEngine::OnMove()
{
    if (m_connection.player)
        m_connection.player->OnMove();
    if (m_volumeLabel && m_volumeLabel->isVisible())
        m_volumeLabel->update();
}

void CPlayerEngine::OnDisplayChange()
{
    if (m_connection.player)
        m_connection.player->OnDisplayChange();
    if (m_volumeLabel && m_volumeLabel->isVisible())
        m_volumeLabel->update();
}

// ---------------------------------------------------------------- playlists

bool CPlayerEngine::SavePlaylist(const QString& path)
{
    QList<CM3uItem> entries;
    for (const CRefPtr<CPlayListItem>& item : m_items) {
        // The length as read from the file where it has been read; else what
        // the list gave, unknown included, so that loaded again the entry
        // shows that length or is read again, never a length of nothing.
        const qint64 durationMs = item->IsOpened() && !item->OpenFailed()
                                      ? static_cast<qint64>(item->GetDuration())
                                      : item->DurationHint();
        entries.append({item->Path(), item->Author(), item->Title(), durationMs});
    }
    return WriteM3u(path, entries);
}

bool CPlayerEngine::IsPlaylistFile(const QString& path)
{
    return ::IsPlaylistFile(path);
}

void CPlayerEngine::LoadPlaylist(int& position, const QString& path, const int* stop)
{
    QList<CM3uEntry> entries;
    if (!ReadM3u(path, entries) || (stop && *stop != 0))
        return;
    std::vector<CRefPtr<CPlayListItem>> made;
    std::vector<CPlayListItem*> added; // borrowed from made
    std::vector<CPlayListItem*> toRead;
    made.reserve(static_cast<std::size_t>(entries.size()));
    added.reserve(static_cast<std::size_t>(entries.size()));
    for (const CM3uEntry& entry : entries) {
        // Without a media object until it is read: making one per entry here
        // would cost the window more than everything else of the load.
        CPlayListItem* const item = made.emplace_back(AdoptRef(new CPlayListItem(nullptr))).Get();
        ApplyRowFont(item);
        item->SetPath(entry.path);
        if (entry.titled)
            item->SetListTitle(entry.title);
        else
            item->SetTitle(entry.title);
        // No known duration (-1 s gives -1000 ms): the worker reads the entry.
        // One that cannot be read stays in the list, marked, so saving the
        // list again loses nothing.
        item->SetDurationHint(entry.seconds * 1000);
        if (entry.seconds < 0)
            toRead.push_back(item);
        added.push_back(item);
    }
    entries.clear();
    InsertItems(position, added);
    if (position != -1)
        position += static_cast<int>(added.size());

    auto load = std::make_shared<CPlayListLoad>();
    load->path = path;
    // An entry with a known duration counts at once; the others once read.
    if (toRead.size() < added.size()) {
        load->counted = true;
        RememberPlaylist(path);
    }
    if (toRead.empty())
        return;
    if (!m_details) {
        m_details = std::make_unique<CPlayListDetailReader>(
            [this](CPlayListItem* item, CPlayListLoad& of) { OnDetails(item, of); });
    }
    m_details->Add(toRead, load);
}

void CPlayerEngine::OnDetails(CPlayListItem* item, CPlayListLoad& load)
{
    if (m_playList)
        m_playList->UpdateItemRow(item);
    if (!load.counted && item->OpenResult() >= 0) {
        load.counted = true;
        RememberPlaylist(load.path);
    }
}

void CPlayerEngine::RememberPlaylist(const QString& path)
{
    CProductApp* app = CProductApp::Instance();
    if (!app)
        return;
    // The player's own list of the last session is no recent playlist.
    if (QFileInfo(path).absoluteFilePath() == app->ProgramFolder() + QStringLiteral("playlist.m3u"))
        return;
    PutFirst(app->RecentPlaylists(), path);
}

std::size_t CPlayerEngine::DetailsWaiting() const
{
    return m_details ? m_details->Waiting() : 0;
}

void CPlayerEngine::StopReadingDetails()
{
    if (m_details)
        m_details->Stop();
}
