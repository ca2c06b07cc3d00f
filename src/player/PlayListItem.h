#pragma once

#include "conversion/ProgressEventSink.h"
#include "controls/ListViewSelItem.h"
#include "engine/MediaInterfaces.h"
#include "framework/RefPtr.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CMediaItem;

// Container ids the player treats on their own.
constexpr std::int32_t kPlayerContainerVcd = 111;
constexpr std::int32_t kPlayerContainerDvd = 112;
constexpr std::int32_t kPlayerContainerWindowsMedia = 130;

// "Error during opening file!": shown for an entry that cannot be opened.
constexpr unsigned kIdsErrorFile = 40712;
constexpr std::int32_t kPlayerContainerSwf = 140;

// One video stream of a playlist entry.
struct CPlayListVideoTrack {
    QString m_codecName;
    std::int32_t m_bitrate = 0; // bit/s
    double m_duration = 0.0;    // ms
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    double m_frameRate = 0.0;
    std::int32_t m_aspectX = 0; // 0 when unknown
    std::int32_t m_aspectY = 0;
};

// One audio stream of a playlist entry.
struct CPlayListAudioTrack {
    QString m_name;
    QString m_codecName;
    std::int32_t m_bitrate = 0; // bit/s
    double m_duration = 0.0;    // ms
    std::int32_t m_sampleRate = 0;
    std::int32_t m_channels = 0;
};

// One entry of the player's playlist: a media path with what the engine
// reports about it (container, tracks, tags, DVD titles) and its display
// title. Shared by reference count between the playlist, the playing slot and
// the preview; the last Release deletes it.
class CPlayListItem final : public CListViewSelItem, public CRefCounted, public IProgressListenerOwner {
public:
    CPlayListItem();
    // With this media object, or with none yet: one is made when it is read.
    explicit CPlayListItem(std::shared_ptr<IMediaFile> file);

    // 0 or -1. Reads what the entry is once: every later call returns the
    // first result and ignores its path. Opens the media object on the path
    // unless it is shared with a converter item that has it open already;
    // after CloseMedia a new media object is made and opened. A file that
    // cannot be opened again makes the entry unopenable from then on.
    int Open(const QString& path);
    // Closes and lets go of the media object while the entry waits in the
    // list; what was read of it stays. A shared media object is the
    // converter's and stays as it is.
    void CloseMedia();

    // Reading an entry on a worker thread. The entry hands its unopened
    // media object out and waits for its details; an Open meanwhile reads it
    // here with a new media object, and the details that come later are not taken.
    // wanted stays true while the details are still wanted; the worker skips
    // an entry that is no longer.
    std::shared_ptr<IMediaFile> HandOutMediaForDetails(std::shared_ptr<const std::atomic<bool>>& wanted);
    // On the worker: an entry of its own read from that media object (or a
    // new one) as Open reads it (title given first), its file closed again.
    static CRefPtr<CPlayListItem> ReadDetails(std::shared_ptr<IMediaFile> file, const QString& path,
                                              const QString& title, bool listTitle);
    // Takes what the worker read, unless the entry was opened or given up
    // meanwhile; true when taken.
    bool TakeDetails(const CPlayListItem& read);
    bool DetailsPending() const { return m_detailsPending; }
    // Out of the list: the details on their way are not wanted.
    void ForgetDetails();
    // 0, or -1 when a stream has no usable format (the media object is then closed).
    int ReadTracks();
    // The selected video track's duration, else the selected audio track's,
    // else the duration hint; ms.
    double GetDuration() const;
    // Switches the DVD title; on failure the navigator goes back to the old one.
    void SelectTitle(int index);
    // Plays the converter item's own media object: shares it and its track choice.
    void AttachMediaItem(CMediaItem* mediaItem);
    void ConnectProgressSink();

    // True for a file with an uncompressed or compressed SWF signature.
    static bool IsSwfFile(const QString& path);
    // Trimmed; A-Z lowered, a first a-z raised, '_' made a blank.
    static QString NormalizeLabel(const QString& text);

    // Listeners of the media object's progress; not owned. The sink calls the first.
    void AddProgressListener(IProgressCallback* listener) { m_listeners.push_back(listener); }
    void RemoveProgressListener(IProgressCallback* listener);
    IProgressCallback* FirstProgressListener() const override;

    const QString& Path() const { return m_path; }
    void SetPath(const QString& path) { m_path = path; }
    const QString& FileName() const { return m_fileName; }
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    // A title the entry's playlist gives: the file's tags replace it only
    // with a title or an author of their own.
    void SetListTitle(const QString& title)
    {
        m_title = title;
        m_listTitle = true;
    }
    bool HasListTitle() const { return m_listTitle; }
    const QString& Author() const { return m_author; }
    const QString& Album() const { return m_album; }
    const QString& Genre() const { return m_genre; }
    const QString& Comment() const { return m_comment; }
    std::int32_t TrackNumber() const { return m_trackNumber; }
    std::int32_t Year() const { return m_year; }
    qint64 DurationHint() const { return m_durationHint; }
    void SetDurationHint(qint64 ms) { m_durationHint = ms; }
    std::int32_t ContainerType() const { return m_containerType; }
    std::int32_t VideoStreamCount() const { return m_videoStreamCount; }
    std::int32_t AudioStreamCount() const { return m_audioStreamCount; }
    std::int32_t SelectedVideoTrack() const { return m_selectedVideoTrack; }
    // The caller keeps the index within the records.
    void SetSelectedVideoTrack(std::int32_t index) { m_selectedVideoTrack = index; }
    std::int32_t SelectedAudioTrack() const { return m_selectedAudioTrack; }
    void SetSelectedAudioTrack(std::int32_t index) { m_selectedAudioTrack = index; }
    const std::vector<std::unique_ptr<CPlayListVideoTrack>>& VideoTracks() const { return m_videoTracks; }
    const std::vector<std::unique_ptr<CPlayListAudioTrack>>& AudioTracks() const { return m_audioTracks; }
    // The record of the selected track, or nullptr when there is none.
    const CPlayListVideoTrack* SelectedVideoRecord() const;
    const CPlayListAudioTrack* SelectedAudioRecord() const;
    bool IsOpened() const { return m_opened; }
    int OpenResult() const { return m_openResult; }
    // Tried and could not be opened: the entry stays in the list, marked.
    bool OpenFailed() const { return m_opened && m_openResult < 0; }
    bool IsProtected() const { return m_protected; }
    bool IsSwf() const { return m_isSwf; }
    bool IsDvd() const { return m_isDvd; }
    std::int32_t TitleCount() const { return m_titleCount; }
    std::int32_t CurrentTitle() const { return m_currentTitle; }
    const std::shared_ptr<IDvdNavigator>& Navigator() const { return m_navigator; }
    const std::shared_ptr<IMediaFile>& MediaFile() const { return m_mediaFile; }
    const std::shared_ptr<IMediaTags>& Tags() const { return m_tags; }
    const std::shared_ptr<CProgressEventSink>& ProgressSink() const { return m_progressSink; }

protected:
    ~CPlayListItem() override;


private:
    int OpenInner(const QString& path);
    int Reopen();
    int ReadTracksInner();
    void MakeTitle();
    void DisconnectProgressSink();

    QString m_path;
    QString m_fileName;
    QString m_title;
    QString m_author;
    QString m_album;
    QString m_genre;
    QString m_comment;
    std::int32_t m_trackNumber = 0;
    std::int32_t m_year = 0;
    qint64 m_durationHint = 0;
    std::int32_t m_containerType = 0;
    std::int32_t m_videoStreamCount = 0;
    std::int32_t m_selectedVideoTrack = 0;
    std::vector<std::unique_ptr<CPlayListVideoTrack>> m_videoTracks;
    std::int32_t m_audioStreamCount = 0;
    std::int32_t m_selectedAudioTrack = 0;
    std::vector<std::unique_ptr<CPlayListAudioTrack>> m_audioTracks;
    bool m_opened = false;
    int m_openResult = 0;
    bool m_protected = false;
    bool m_isSwf = false;
    bool m_isDvd = false;
    bool m_listTitle = false; // m_title came from the playlist
    // The media object belongs to a converter item that opened it.
    bool m_sharedMedia = false;
    bool m_mediaOpen = false; // its own media object is open on the path
    bool m_detailsPending = false; // a worker reads it
    std::shared_ptr<std::atomic<bool>> m_detailsWanted;
    std::int32_t m_titleCount = 1;
    std::int32_t m_currentTitle = 0;
    std::shared_ptr<IDvdNavigator> m_navigator;
    std::shared_ptr<IMediaFile> m_mediaFile;
    std::shared_ptr<IMediaTags> m_tags;
    std::shared_ptr<CProgressEventSink> m_progressSink;
    std::vector<IProgressCallback*> m_listeners;
};
