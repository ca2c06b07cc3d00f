/*
 * Media objects for player tests whose behaviour is set through public fields, and which record
 * what the player asks of them. CFakeMediaFile answers the file, input, reader and event-source
 * interfaces from its stream vectors, tags, navigator and result fields, and logs opens, closes,
 * stream selections and audio output changes. CFakeMediaFactory installs a component override, so
 * each MediaFile the player creates comes from its queue in order and then from fresh files, and
 * every file handed out is kept in made. CFakeOpenGate hooks into CFakeMediaFile::onOpen to hold
 * one path's open until the test releases it. FakeVideo and FakeAudio build plain stream
 * descriptions.
 */
#pragma once

// A media file whose streams, formats, tags and DVD titles are set by the
// test; it records the calls the player makes of it.

#include "engine/ComponentFactory.h"
#include "engine/MediaInterfaces.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Tags come straight from the public fields. Year and track default to 0, and the strings default
// to empty.
class CFakeTags final : public IMediaTags {
public:
    QString GetTitle() override { return title; }
    QString GetAuthor() override { return author; }
    QString GetAlbum() override { return album; }
    QString GetGenre() override { return genre; }
    QString GetComment() override { return comment; }
    QString GetCopyright() override { return copyright; }
    std::int32_t GetYear() override { return year; }
    std::int32_t GetTrack() override { return track; }

    QString title, author, album, genre, comment, copyright;
    std::int32_t year = 0;
    std::int32_t track = 0;
};

// Titles are numbered from 0 to count-1. current starts at 0 and changes only when SetTitle
// succeeds.
class CFakeNavigator final : public IDvdNavigator {
public:
    std::int32_t GetTitleCount() override { return count; }
    std::int32_t GetTitle() override { return current; }
    HRESULT SetTitle(std::int32_t title) override
    {
        // Each attempt is logged before it is checked, so calls also holds refused and
        // out-of-range titles.
        calls.append(title);
        // With count 3, SetTitle(3) and SetTitle(-1) give E_FAIL, and so does SetTitle(2) if 2 is
        // in refused. current stays as it was on every failure.
        if (title < 0 || title >= count || refused.contains(title))
            return E_FAIL;
        current = title;
        return S_OK;
    }

    std::int32_t count = 3;
    std::int32_t current = 0;
    QList<int> refused;
    QList<int> calls;
};

struct FakeVideoStream {
    std::optional<CVideoStreamFormat> format; // none: the stream has no usable format
    double duration = 0.0;
};

struct FakeAudioStream {
    std::optional<CAudioStreamFormat> format;
    double duration = 0.0;
    QString language;
};

class CFakeMediaFile final : public IMediaFile, public IMediaInput, public IMediaReader, public IEventSource {
public:
    // IMediaFile
    HRESULT Open(const QString& path) override
    {
        // onOpen runs before anything is recorded or checked, so a gate blocking inside it holds
        // the open before openedPaths grows.
        if (onOpen)
            onOpen(path);
        openedPaths.append(path);
        // The path is already recorded. A failing openResult wins over missing, so it is returned
        // even for a path listed there.
        if (FAILED(openResult))
            return openResult;
        if (missing.contains(path))
            return E_MEDIA_NOT_FOUND;
        // Only success sets open, and a failed open leaves the flag as it was.
        open = true;
        return S_OK;
    }
    HRESULT Close() override
    {
        open = false;
        ++closeCalls;
        return S_OK;
    }
    std::int32_t GetContainerType() override { return container; }
    std::shared_ptr<IMediaTags> GetTags() override { return tags; }
    std::int32_t GetVideoStreamCount() override { return static_cast<std::int32_t>(videos.size()); }
    std::int32_t GetAudioStreamCount() override { return static_cast<std::int32_t>(audios.size()); }
    HRESULT SelectVideoStream(std::int32_t index) override
    {
        // Any index is stored without a check. The getters below then treat an out-of-range
        // selection as no stream.
        selectedVideo = index;
        selectVideoCalls.append(index);
        return S_OK;
    }
    HRESULT SelectAudioStream(std::int32_t index) override
    {
        selectedAudio = index;
        selectAudioCalls.append(index);
        return S_OK;
    }
    // Returns 0.0 while the selection is invalid, which includes the initial -1 before the player
    // picks a stream.
    double GetVideoDuration() override { return ValidVideo() ? videos[selectedVideo].duration : 0.0; }
    double GetAudioDuration() override { return ValidAudio() ? audios[selectedAudio].duration : 0.0; }
    HRESULT GetVideoFormat(CVideoStreamFormat& format) override
    {
        // E_FAIL both for an invalid selection and for a stream whose format is nullopt. The
        // caller's format is then left unchanged.
        if (!ValidVideo() || !videos[selectedVideo].format)
            return E_FAIL;
        format = *videos[selectedVideo].format;
        return S_OK;
    }
    HRESULT GetAudioFormat(CAudioStreamFormat& format) override
    {
        if (!ValidAudio() || !audios[selectedAudio].format)
            return E_FAIL;
        format = *audios[selectedAudio].format;
        return S_OK;
    }
    bool IsSeekable() override { return true; }
    HRESULT Seek(double) override { return S_OK; }
    HRESULT GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame) override
    {
        frame.reset();
        return E_FAIL;
    }
    HRESULT SetOutputFate(OutputFate) override { return E_NOTIMPL; }
    HRESULT SetProperty(const QString&, const QVariant&) override { return S_OK; }
    // Only two names are known. Protected reads back as a short, -1 when isProtected and 0
    // otherwise. LanguageName reads the selected audio stream's language. Any other name, or
    // LanguageName with no valid audio selection, gives E_INVALIDARG and an empty value.
    HRESULT GetProperty(const QString& name, QVariant& value) override
    {
        value = QVariant();
        if (name == QLatin1String("Protected")) {
            value = QVariant::fromValue<short>(isProtected ? -1 : 0);
            return S_OK;
        }
        if (name == QLatin1String("LanguageName") && ValidAudio()) {
            value = audios[selectedAudio].language;
            return S_OK;
        }
        return E_INVALIDARG;
    }

    // IMediaInput
    std::shared_ptr<IComponent> GetExtension() override { return navigator; }
    // Gives the path of the latest Open call, failed ones included, and an empty string before any
    // Open.
    QString GetPath() override { return openedPaths.isEmpty() ? QString() : openedPaths.back(); }
    HRESULT CreateReader(std::shared_ptr<IMediaReader>& reader) override
    {
        // No separate reader is offered: the caller gets an empty pointer and E_NOTIMPL.
        reader.reset();
        return E_NOTIMPL;
    }

    // IMediaReader (as far as the player engine uses it)
    HRESULT SetVideoOutputFormat(const CVideoStreamFormat&) override { return S_OK; }
    CVideoStreamFormat GetVideoOutputFormat() override { return {}; }
    HRESULT SetAudioOutputFormat(const CAudioStreamFormat& format) override
    {
        // Kept so GetAudioOutputFormat returns it, and counted so a test can tell how often the
        // player set it.
        audioOutput = format;
        ++setAudioOutputCalls;
        return S_OK;
    }
    CAudioStreamFormat GetAudioOutputFormat() override { return audioOutput; }
    double GetVideoPosition() override { return 0.0; }
    double GetAudioPosition() override { return 0.0; }
    HRESULT Restart(double) override { return S_OK; }
    HRESULT ReadVideoSample(std::shared_ptr<IMediaSample>& sample) override
    {
        sample.reset();
        return S_FALSE;
    }
    HRESULT ReadAudioSample(double, std::shared_ptr<IMediaSample>& sample) override
    {
        sample.reset();
        return S_FALSE;
    }

    // IEventSource
    HRESULT Advise(const std::shared_ptr<IMediaFileEvents>& sink, std::uint32_t& cookie) override
    {
        // Cookies count up from 1 and are not reused within one object. Unadvise of an unknown
        // cookie erases nothing and still succeeds.
        sinks[++lastCookie] = sink;
        cookie = lastCookie;
        return S_OK;
    }
    HRESULT Unadvise(std::uint32_t cookie) override
    {
        sinks.erase(cookie);
        return S_OK;
    }
    // Sends a progress event to every advised sink; returns the cancel value read back.
    short FireProgress(int percent)
    {
        short cancel = 0;
        // Sinks are called in cookie order, since the map is ordered. All of them share one cancel
        // variable through cancelRef, so a later sink sees an earlier sink's write, and the last
        // value written is returned.
        for (auto& [cookie, sink] : sinks) {
            CProgressEventArgs args;
            args.percent = percent;
            args.cancelRef = &cancel;
            sink->Invoke(kDispIdProgress, args);
        }
        return cancel;
    }

    // The initial -1, and any index past the end of the vector, count as no stream.
    bool ValidVideo() const { return selectedVideo >= 0 && selectedVideo < static_cast<int>(videos.size()); }
    bool ValidAudio() const { return selectedAudio >= 0 && selectedAudio < static_cast<int>(audios.size()); }

    HRESULT openResult = S_OK;
    bool open = false;
    int closeCalls = 0;
    // Paths that are not found, whatever openResult says.
    QStringList missing;
    // Runs first in Open, on the thread that opens.
    std::function<void(const QString&)> onOpen;
    std::int32_t container = 100;
    bool isProtected = false;
    std::vector<FakeVideoStream> videos;
    std::vector<FakeAudioStream> audios;
    std::shared_ptr<CFakeTags> tags;
    std::shared_ptr<CFakeNavigator> navigator;
    // -1 until the player selects a stream, so duration, format and LanguageName queries fail or
    // give nothing until then.
    int selectedVideo = -1;
    int selectedAudio = -1;
    QList<int> selectVideoCalls;
    QList<int> selectAudioCalls;
    QStringList openedPaths;
    CAudioStreamFormat audioOutput;
    int setAudioOutputCalls = 0;
    std::map<std::uint32_t, std::shared_ptr<IMediaFileEvents>> sinks;
    std::uint32_t lastCookie = 0;
};

// Video and audio stream formats of a plain clip.
inline FakeVideoStream FakeVideo(int width = 320, int height = 240, double duration = 5000.0)
{
    // The defaults give a 320x240, 25 fps h264 stream at 800000 bit/s lasting 5000. Durations are
    // in milliseconds, as FileInfo2Test's 95000.0 showing as 01:35 bears out.
    CVideoStreamFormat format;
    format.codecName = QStringLiteral("h264");
    format.bitrate = 800000;
    format.width = width;
    format.height = height;
    format.frameRate = 25.0;
    return {format, duration};
}

// Sound of no length of its own unless given: the picture's length is the file's.
inline FakeAudioStream FakeAudio(int rate = 44100, int channels = 2, double duration = 0.0, QString language = {})
{
    CAudioStreamFormat format;
    format.codecName = QStringLiteral("aac");
    format.bitrate = 128000;
    format.sampleRate = rate;
    format.channels = channels;
    return {format, duration, std::move(language)};
}

// Holds whichever thread opens one path inside that open until released:
// a playlist's details can be caught half read.
class CFakeOpenGate {
public:
    explicit CFakeOpenGate(QString path) : m_path(std::move(path)) {}
    // Releasing in the destructor lets a thread still held in OnOpen go before the mutex and
    // condition variable are destroyed.
    ~CFakeOpenGate() { Release(); }
    CFakeOpenGate(const CFakeOpenGate&) = delete;
    CFakeOpenGate& operator=(const CFakeOpenGate&) = delete;

    // For CFakeMediaFile::onOpen.
    void OnOpen(const QString& path)
    {
        // Opens of other paths pass through without taking the lock.
        if (path != m_path)
            return;
        std::unique_lock lock(m_mutex);
        // m_reached is set and announced before the wait, so WaitReached wakes while this thread
        // stays blocked until Release.
        m_reached = true;
        m_changed.notify_all();
        // m_released is never reset, so after Release any later open of the same path passes at
        // once.
        m_changed.wait(lock, [this] { return m_released; });
    }
    // True once a thread waits in the open.
    bool WaitReached()
    {
        std::unique_lock lock(m_mutex);
        // Gives up after 20 seconds and returns false, so a test fails instead of hanging.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_reached; });
    }
    void Release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_released = false;
};

// Hands out the given media files, in order, to every media object the
// player makes while it lives; when they run out, a fresh empty one.
class CFakeMediaFactory {
public:
    CFakeMediaFactory()
    {
        // Only MediaFile requests are served here. handled=false lets every other component class
        // be made as usual.
        SetComponentOverride([this](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
            if (cls != ComponentClass::MediaFile) {
                handled = false;
                return nullptr;
            }
            handled = true;
            // Playlist entries are read on a worker thread.
            const std::lock_guard lock(mutex);
            // refuse makes creation yield a null object while still reporting the request as
            // handled.
            if (refuse)
                return nullptr;
            std::shared_ptr<CFakeMediaFile> file;
            // Each queued file is handed out once, in queue order. next never goes back, so a file
            // is reused only if QueueAgain puts it in again.
            if (next < queued.size()) {
                file = queued[next++];
            } else {
                file = std::make_shared<CFakeMediaFile>();
                // fresh configures each extra file before the player receives it.
                if (fresh)
                    fresh(*file);
            }
            // made lists every file handed out, queued or fresh, in order.
            made.push_back(file);
            return std::static_pointer_cast<IMediaFile>(file);
        });
    }
    // An empty override removes this factory's hook, so later code no longer reaches a destroyed
    // object.
    ~CFakeMediaFactory() { SetComponentOverride({}); }
    CFakeMediaFactory(const CFakeMediaFactory&) = delete;
    CFakeMediaFactory& operator=(const CFakeMediaFactory&) = delete;

    // Queue and QueueAgain do not take mutex, so files have to be queued before a worker thread
    // can ask for them.
    std::shared_ptr<CFakeMediaFile> Queue()
    {
        queued.push_back(std::make_shared<CFakeMediaFile>());
        return queued.back();
    }

    // The same file for a later media object: an entry read when it was
    // added makes a new one when it is opened again to play.
    void QueueAgain(const std::shared_ptr<CFakeMediaFile>& file) { queued.push_back(file); }

    bool refuse = false;
    // Makes each media object beyond the queued ones, whichever entry gets it.
    std::function<void(CFakeMediaFile&)> fresh;
    std::mutex mutex;
    std::vector<std::shared_ptr<CFakeMediaFile>> queued;
    std::vector<std::shared_ptr<CFakeMediaFile>> made;
    // Index into queued of the next file to hand out.
    size_t next = 0;
};
