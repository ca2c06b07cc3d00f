#pragma once

#include "conversion/MediaSource.h"
#include "profiles/ProfileManagerItem.h"

#include <memory>

class CMediaItem;

// An opened media item as an entry of the profile manager's item list: the
// list owns the entry, the entry owns the item.
class CMediaItemEntry : public IProfileManagerItem, public IMediaSource {
public:
    explicit CMediaItemEntry(std::unique_ptr<CMediaItem> item);
    ~CMediaItemEntry() override;

    CMediaItem* Item() const { return m_item.get(); }

    void ClearJobSources() override;
    void AddJobSource(IProfileManagerItem* source) override;
    void FollowJobSources() override;
    void RebuildJob() override;
    QString GetOutputPath() const override;
    void SetOutputPath(const QString& path) override;
    bool GetSelectedVideoSize(int& width, int& height) const override;

    bool IsOnDisc() const override;
    QString GetSourcePath() const override;

private:
    std::unique_ptr<CMediaItem> m_item;
};

class CProfileManager;
// The item that joins every listed item into one output, with a job of its own.
std::unique_ptr<IProfileManagerItem> MakeJoinFilesItem(CProfileManager& manager);

// The media item behind an entry of the profile manager's list; null for
// entries of another kind.
CMediaItem* MediaItemOf(IProfileManagerItem* entry);
