// The player engine's list: entries added and taken out, the play order (list
// order or shuffled), m3u playlists and the recent files and playlists.
#include "player/PlayerEngine.h"

#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "player/M3uPlaylist.h"
#include "player/PlayListDetailReader.h"
#include "player/PlayListItem.h"
#include "player/PlayListView.h"
#include "player/PlayerMessages.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <unordered_set>

namespace {

constexpr unsigned kIdsProtectedContinue = 40600;
constexpr int kRecentLimit = 10;
constexpr int kRandomMax = 32767;

bool ShuffleOn()
{
    const CAppSettings* settings = AppSettings();
    return settings ? settings->Shuffle != 0 : false;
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

void CPlayerEngine::RememberMediaFile(const QString& path)
{
    if (CProductApp* app = CProductApp::Instance())
        PutFirst(app->RecentMediaFiles(), path);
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
