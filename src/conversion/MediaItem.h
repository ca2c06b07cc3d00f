#pragma once

#include "conversion/OutputName.h"
#include "conversion/ProgressEventSink.h"
#include "engine/MediaInterfaces.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class COutputJob;
class CPendingPicture;
class CProfileManager;

// One video stream of an opened input.
struct CVideoTrackInfo {
    CVideoTrackInfo() = default;
    ~CVideoTrackInfo();
    CVideoTrackInfo(const CVideoTrackInfo&) = delete;
    CVideoTrackInfo& operator=(const CVideoTrackInfo&) = delete;

    // The thumbnail (32-bit pixels), or null. A file's is made in the
    // background once it has opened; asking for it waits until it is there.
    std::shared_ptr<IVideoFrame> PreviewFrame() const;
    // A thumbnail made or to come: one that came empty is tried again.
    bool HasPreview() const;

    void* m_rowItem = nullptr; // the file list's row of this track
    std::int32_t m_segmentId = -1;
    QString m_codecName;
    std::uint32_t m_fourCC = 0;
    std::int32_t m_bitrate = 0;
    double m_duration = 0.0; // ms
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    double m_frameRate = 0.0;
    std::int32_t m_aspectX = 0;
    std::int32_t m_aspectY = 0;
    std::int32_t m_cropMode = 0;
    std::int32_t m_frameCount = 0;
    std::shared_ptr<CPendingPicture> m_preview;
    std::int32_t m_previewWidth = 320;
    std::int32_t m_previewHeight = 0;
};

// One audio stream of an opened input.
struct CAudioTrackInfo {
    void* m_rowItem = nullptr;
    std::int32_t m_segmentId = -1;
    QString m_displayName;
    QString m_codecName;
    std::int32_t m_bitrate = 0;
    double m_duration = 0.0; // ms
    std::int32_t m_sampleRate = 0;
    std::int32_t m_channels = 0;
    std::uint32_t m_channelMask = 0;
};

// What a media item takes from the profile manager: the video processor that
// makes thumbnails, and a new output job. Set where the profile manager lives;
// without them an item makes its own processor and has no output job.
struct CMediaItemServices {
    std::function<std::shared_ptr<IVideoProcessor>(CProfileManager*)> videoProcessor;
    std::function<std::shared_ptr<COutputJob>(class CMediaItem&, CProfileManager*)> makeOutputJob;
};
void SetMediaItemServices(CMediaItemServices services);

// One opened input of the converter: a media file, one title set of a DVD or
// a still picture, with its tracks, its output job and the default output path.
class CMediaItem : public IProgressListenerOwner {
public:
    explicit CMediaItem(CProfileManager* profileManager);
    ~CMediaItem() override;
    CMediaItem(const CMediaItem&) = delete;
    CMediaItem& operator=(const CMediaItem&) = delete;

    // 0 on success, the engine's negative result when the file cannot be
    // opened, -1 on any other failure.
    int Open(bool imageFile, const QString& path);
    int Close();
    int Reopen();
    bool Refresh();
    int ReadTracks(bool refresh);
    // Switches a DVD item to another title set. 0 when that title is the
    // current one now; otherwise why not (the engine's result when the title
    // would not open, kTitleTracksUnreadable when its tracks could not be
    // read), and the item keeps the title it had, with its tracks.
    int SelectTitle(int title);
    static constexpr int kTitleTracksUnreadable = -1;

    void AddProgressListener(IProgressCallback* listener);
    void ConnectProgressSink(const std::shared_ptr<IComponent>& object);
    IProgressCallback* FirstProgressListener() const override;

    // The default output path of a source, given its container (asks the namer).
    using OutputPath = COutputName::Default;
    static OutputPath BuildDefaultOutputPath(const QString& sourcePath, std::int32_t containerId);

    const QString& SourcePath() const { return m_sourcePath; }
    // Bytes of the source: a DVD item's current title, else its file; 0 when gone.
    qint64 SourceSize() const;
    const QString& DefaultOutputPath() const { return m_defaultOutputPath; }
    void SetDefaultOutputPath(const QString& path) { m_defaultOutputPath = path; }
    const QString& TagTitle() const { return m_tagTitle; }
    std::int32_t ContainerId() const { return m_containerId; }
    std::int32_t VideoStreamCount() const { return m_videoStreamCount; }
    std::int32_t AudioStreamCount() const { return m_audioStreamCount; }
    std::int32_t SelectedVideoStream() const { return m_selectedVideoStream; }
    std::int32_t SelectedAudioStream() const { return m_selectedAudioStream; }
    void SetSelectedAudioStream(std::int32_t index) { m_selectedAudioStream = index; }
    std::vector<std::unique_ptr<CVideoTrackInfo>>& VideoTracks() { return m_videoTracks; }
    std::vector<std::unique_ptr<CAudioTrackInfo>>& AudioTracks() { return m_audioTracks; }
    bool IsOnCdDrive() const { return m_onCdDrive; }
    bool IsProtected() const { return m_protected; }
    bool IsIndexed() const { return m_indexed; }
    bool IsOpened() const { return m_opened; }
    bool IsImageFile() const { return m_imageFile; }
    // The file is still being written (a download shown as it comes): it is
    // not judged cut short by the blocks it does not have yet.
    void SetGrowing(bool on) { m_growing = on; }
    std::int32_t TitleCount() const { return m_titleCount; }
    std::int32_t CurrentTitle() const { return m_currentTitle; }
    void SetCurrentTitle(std::int32_t title) { m_currentTitle = title; }
    std::int32_t TaskId() const { return m_taskId; }
    void SetTaskId(std::int32_t id) { m_taskId = id; }
    std::int32_t RunIndex() const { return m_runIndex; }
    void SetRunIndex(std::int32_t index) { m_runIndex = index; }
    // The id of the item's clip on the video editor's timeline; -1 before the editor ran.
    std::int32_t ClipId() const { return m_clipId; }
    void SetClipId(std::int32_t id) { m_clipId = id; }
    void* ReportRecord() const { return m_reportRecord; }
    void SetReportRecord(void* record) { m_reportRecord = record; }
    CProfileManager* ProfileManager() const { return m_profileManager; }
    COutputJob* OutputJob() const { return m_outputJob.get(); }
    // The join-files item is never opened: it is given its job.
    void SetOutputJob(std::shared_ptr<COutputJob> job) { m_outputJob = std::move(job); }

    const std::shared_ptr<IMediaFile>& MediaFile() const { return m_mediaFile; }
    // The output job's item describes its output through a media file in write mode.
    void SetMediaFile(std::shared_ptr<IMediaFile> file) { m_mediaFile = std::move(file); }
    const std::shared_ptr<IMediaInput>& MediaInput() const { return m_mediaInput; }
    const std::shared_ptr<IMediaTags>& MediaTags() const { return m_mediaTags; }
    const std::shared_ptr<IDvdNavigator>& DvdNavigator() const { return m_dvdNavigator; }
    const std::shared_ptr<IAsfIndexer>& AsfIndexer() const { return m_asfIndexer; }
    const std::shared_ptr<IStreamRefresh>& StreamRefresh() const { return m_streamRefresh; }

private:
    int OpenInner(bool imageFile, const QString& path);
    int ReadTracksInner(bool refresh);
    // Reads the tracks; on failure the file is closed unless keepOpen.
    int ReadTracksKeepingFile(bool refresh, bool keepOpen);
    void ForgetEdits();
    void RestoreTitle(int title);
    void MakePreview(CVideoTrackInfo& track, int stream);

    std::shared_ptr<COutputJob> m_outputJob;
    CProfileManager* m_profileManager;
    void* m_reportRecord = nullptr;
    std::int32_t m_taskId = -1;
    std::int32_t m_runIndex = -1;
    std::int32_t m_clipId = -1;
    QString m_defaultOutputPath;
    QString m_sourcePath;
    QString m_tagTitle;
    std::int32_t m_containerId = 0;
    std::int32_t m_videoStreamCount = 0;
    std::int32_t m_selectedVideoStream = 0;
    std::vector<std::unique_ptr<CVideoTrackInfo>> m_videoTracks;
    std::int32_t m_audioStreamCount = 0;
    std::int32_t m_selectedAudioStream = 0;
    std::vector<std::unique_ptr<CAudioTrackInfo>> m_audioTracks;
    bool m_onCdDrive = false;
    bool m_protected = false;
    bool m_indexed = true;
    bool m_opened = false;
    bool m_imageFile = false;
    bool m_growing = false;
    std::shared_ptr<IDvdNavigator> m_dvdNavigator;
    std::shared_ptr<IAsfIndexer> m_asfIndexer;
    std::shared_ptr<IStreamRefresh> m_streamRefresh;
    std::shared_ptr<IMediaInput> m_mediaInput;
    std::shared_ptr<IMediaFile> m_mediaFile;
    std::shared_ptr<IMediaTags> m_mediaTags;
    std::shared_ptr<CProgressEventSink> m_progressSink;
    std::vector<IProgressCallback*> m_listeners;
    std::int32_t m_titleCount = 1;
    std::int32_t m_currentTitle = 0;
};
