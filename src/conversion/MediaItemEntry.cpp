/*
 * Adapts an owned CMediaItem to the profile manager's list-item and media-source interfaces. Each
 * call forwards to the item or to its output job. A call does nothing, or returns an empty or
 * false result, when the entry has no item or the item has no job. MediaItemOf recovers the item
 * from a list entry by dynamic cast. MakeJoinFilesItem builds an item whose own job starts with no
 * sources, to be filled through AddJobSource.
 */
#include "conversion/MediaItemEntry.h"

#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"

#include <algorithm>

CMediaItemEntry::CMediaItemEntry(std::unique_ptr<CMediaItem> item) : m_item(std::move(item)) {}

CMediaItemEntry::~CMediaItemEntry() = default;

void CMediaItemEntry::ClearJobSources()
{
    if (m_item && m_item->OutputJob())
        m_item->OutputJob()->Sources().clear();
}

void CMediaItemEntry::AddJobSource(IProfileManagerItem* source)
{
    // Entries that are not CMediaItemEntry give null here, so they are silently ignored.
    CMediaItem* item = MediaItemOf(source);
    if (!m_item || !m_item->OutputJob() || !item)
        return;
    // An item's own job already starts with the item: a second entry would convert it twice.
    auto& sources = m_item->OutputJob()->Sources();
    // The linear search keeps the source list free of duplicates: adding the same entry twice
    // leaves one source, and sources stay in the order they were first added.
    if (std::find(sources.begin(), sources.end(), item) == sources.end())
        sources.push_back(item);
}

void CMediaItemEntry::FollowJobSources()
{
    if (m_item && m_item->OutputJob())
        m_item->OutputJob()->FollowSources();
}

// The current profile and the format's own container.
void CMediaItemEntry::RebuildJob()
{
    // No preview, build the output, apply the cuts as delete zones; the null profile and container
    // -1 let SetOutputProfile take the format's container and resolve the current profile.
    if (m_item && m_item->OutputJob())
        m_item->OutputJob()->Rebuild(false, true, true, nullptr, -1);
}

QString CMediaItemEntry::GetOutputPath() const { return m_item ? m_item->DefaultOutputPath() : QString(); }

void CMediaItemEntry::SetOutputPath(const QString& path)
{
    if (m_item)
        m_item->SetDefaultOutputPath(path);
}

bool CMediaItemEntry::GetSelectedVideoSize(int& width, int& height) const
{
    if (!m_item)
        return false;
    const int index = m_item->SelectedVideoStream();
    auto& tracks = m_item->VideoTracks();
    // A selected index of -1, or one past the track list, gives false and leaves width and height
    // untouched.
    if (index < 0 || index >= static_cast<int>(tracks.size()))
        return false;
    width = tracks[static_cast<size_t>(index)]->m_width;
    height = tracks[static_cast<size_t>(index)]->m_height;
    return true;
}

bool CMediaItemEntry::IsOnDisc() const { return m_item && m_item->IsOnCdDrive(); }

QString CMediaItemEntry::GetSourcePath() const { return m_item ? m_item->SourcePath() : QString(); }

CMediaItem* MediaItemOf(IProfileManagerItem* entry)
{
    auto* listed = dynamic_cast<CMediaItemEntry*>(entry);
    return listed ? listed->Item() : nullptr;
}

std::unique_ptr<IProfileManagerItem> MakeJoinFilesItem(CProfileManager& manager)
{
    auto item = std::make_unique<CMediaItem>(&manager);
    // The job starts with an empty source list; the join-files entry is not itself one of its
    // sources.
    item->SetOutputJob(std::make_shared<COutputJob>(&manager));
    return std::make_unique<CMediaItemEntry>(std::move(item));
}
