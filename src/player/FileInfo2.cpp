/*
 * Produces the File information dialog's text for one playlist entry. It copies the entry's video
 * and audio track records into the converter's track-info form, then passes them with the path, a
 * freshly queried size and the entry's tags to CFileInfo::BuildReport. Report gives an empty text
 * when no entry is set.
 */
#include "player/FileInfo2.h"

#include "conversion/MediaItem.h"
#include "framework/FileSize.h"
#include "player/PlayListItem.h"

QString CFileInfo2::Report() const { return m_entry ? BuildReport(*m_entry) : QString(); }

// The player's entries and the converter's items report the same way: the
// records are handed to the converter's report in its own record form.
QString CFileInfo2::BuildReport(const CPlayListItem& item)
{
    // These copies belong to this call and are freed when it returns.
    std::vector<std::unique_ptr<CVideoTrackInfo>> videos;
    for (const auto& track : item.VideoTracks()) {
        auto info = std::make_unique<CVideoTrackInfo>();
        info->m_codecName = track->m_codecName;
        info->m_bitrate = track->m_bitrate;
        info->m_duration = track->m_duration;
        info->m_width = track->m_width;
        info->m_height = track->m_height;
        info->m_frameRate = track->m_frameRate;
        info->m_aspectX = track->m_aspectX;
        info->m_aspectY = track->m_aspectY;
        videos.push_back(std::move(info));
    }
    std::vector<std::unique_ptr<CAudioTrackInfo>> audios;
    for (const auto& track : item.AudioTracks()) {
        auto info = std::make_unique<CAudioTrackInfo>();
        // The audio track's m_name becomes the display name shown in the report.
        info->m_displayName = track->m_name;
        info->m_codecName = track->m_codecName;
        info->m_bitrate = track->m_bitrate;
        info->m_duration = track->m_duration;
        info->m_sampleRate = track->m_sampleRate;
        info->m_channels = track->m_channels;
        audios.push_back(std::move(info));
    }
    // The size is read from the file on each report rather than kept with the entry.
    return CFileInfo::BuildReport(item.Path(), QueryFileSize(item.Path()), videos, audios, item.Tags().get());
}
