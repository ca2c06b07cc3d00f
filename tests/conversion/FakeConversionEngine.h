/*
 * Test doubles for the conversion engine: a writer that records what it is told and returns preset
 * results, a factory hook that supplies those writers, a task that is also its own sample reader,
 * a profile builder and a clock. Tests set the public result and switch fields before the code
 * under test runs, then read the counters and totals afterwards. The writer's totals come from the
 * samples it is given, so a writer fed by CFakeTask adds up that task's samples. PrintTo lets
 * GoogleTest print OutputFate values in failure messages.
 */
#pragma once

#include "engine/ConversionInterfaces.h"
#include "engine/ProfileInterfaces.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <vector>

// A writer that only counts: written times follow the samples given.
class CFakeWriter : public IMediaFile {
public:
    // The reading side is stubbed: opening, formats, seeking and frames return E_NOTIMPL, stream
    // selection succeeds, and the durations report what has been written.
    HRESULT Open(const QString&) override { return E_NOTIMPL; }
    HRESULT Close() override;
    std::int32_t GetContainerType() override { return m_container; }
    std::shared_ptr<IMediaTags> GetTags() override { return nullptr; }
    std::int32_t GetVideoStreamCount() override { return m_videoStreams; }
    std::int32_t GetAudioStreamCount() override { return m_audioStreams; }
    HRESULT SelectVideoStream(std::int32_t) override { return S_OK; }
    HRESULT SelectAudioStream(std::int32_t) override { return S_OK; }
    double GetVideoDuration() override { return m_video; }
    double GetAudioDuration() override { return m_audio; }
    HRESULT GetVideoFormat(CVideoStreamFormat&) override { return E_NOTIMPL; }
    HRESULT GetAudioFormat(CAudioStreamFormat&) override { return E_NOTIMPL; }
    bool IsSeekable() override { return false; }
    HRESULT Seek(double) override { return E_NOTIMPL; }
    HRESULT GetCurrentFrame(std::shared_ptr<IVideoFrame>&) override { return E_NOTIMPL; }
    HRESULT SetProperty(const QString& name, const QVariant& value) override;
    HRESULT GetProperty(const QString& name, QVariant& value) override;

    HRESULT SetContainerType(std::int32_t container) override;
    HRESULT SetProfile(const std::shared_ptr<IProfile>& profile) override;
    HRESULT BeginWrite(const QString& path) override;
    HRESULT WriteVideoSample(const std::shared_ptr<IMediaSample>& sample) override;
    HRESULT WriteAudioSample(const std::shared_ptr<IMediaSample>& sample) override;
    double GetVideoWritten() override;
    double GetAudioWritten() override { return m_audio; }
    bool IsOutputOpen() override { return m_open; }
    // The fate is stored only when m_fateResult succeeds, so a failed call leaves the earlier fate
    // in place for the test to check.
    HRESULT SetOutputFate(OutputFate fate) override
    {
        if (SUCCEEDED(m_fateResult))
            m_fate = fate;
        return m_fateResult;
    }

    // These are the results of SetContainerType, SetProfile, BeginWrite, Close, SetOutputFate and
    // WriteVideoSample; setting any of them to a failure code makes that call fail.
    HRESULT m_containerResult = S_OK;
    HRESULT m_profileResult = S_OK;
    HRESULT m_beginResult = S_OK;
    HRESULT m_closeResult = S_OK;
    HRESULT m_fateResult = S_OK;
    HRESULT m_writeVideoResult = S_OK;
    // Makes GetVideoWritten throw a std::runtime_error.
    bool m_throwOnWritten = false;
    QByteArray m_tempContent; // when set, BeginWrite writes a "temp_*.tmp" beside the output instead
    // The stream counts the writer reports when asked.
    int m_videoStreams = 1;
    int m_audioStreams = 1;

    // Stays -1 until SetContainerType is called.
    std::int32_t m_container = -1;
    // Set by a successful BeginWrite and cleared by Close; SetProperty refuses while it is set.
    bool m_open = false;
    // The number of Close calls, counted even when Close fails.
    int m_closes = 0;
    OutputFate m_fate = OutputFate::Whole; // as told before the close
    QString m_path;
    int m_passMode = -1; // H.264 pass mode of the profile set
    // Total milliseconds of video and audio written; video grows only on successful writes.
    double m_video = 0.0;
    double m_audio = 0.0;
    // Holds one entry per audio sample written, in call order.
    std::vector<double> m_audioPieces; // ms
    double m_expectedDuration = -1.0;  // ms, as told before writing; -1: not told
    // The total size of audio samples whose bytes are all zero.
    int m_silentBytes = 0;
    std::int64_t m_indexBytesPerFrame = -1; // the index it would add as it closes; -1: it cannot tell
};

// GoogleTest's printer hook for OutputFate; any value other than Whole or Part prints as Discard.
inline void PrintTo(OutputFate fate, std::ostream* out)
{
    *out << (fate == OutputFate::Whole ? "Whole" : fate == OutputFate::Part ? "Part" : "Discard");
}

// Writers handed out through the component factory, each set up by the hook.
class CFakeWriterFactory {
public:
    CFakeWriterFactory();
    ~CFakeWriterFactory();
    // Holds every writer handed out, in order of creation, and keeps each one alive so a test can
    // inspect it after the code under test has released it.
    std::vector<std::shared_ptr<CFakeWriter>> m_writers;
    // An optional hook, run on each new writer before it is handed out.
    std::function<void(CFakeWriter&)> m_setUp;
    // When set, each media-file request gets no writer.
    bool m_refuse = false;
};

// A task reading 40 ms frames and PCM at 48 kHz stereo from nowhere.
class CFakeTask final : public IConversionTask, public IMediaReader {
public:
    // The default 2000 ms gives 50 video samples; twoPass only chooses the pass mode of the
    // default profile.
    explicit CFakeTask(double durationMs = 2000.0, bool twoPass = false);

    HRESULT Prepare() override;
    std::int32_t GetFlags() override;
    HRESULT SetFlags(std::int32_t flags) override;
    std::int32_t GetSplitSize() override { return m_splitSize; }
    HRESULT SetSplitSize(std::int32_t kilobytes) override;
    std::shared_ptr<IComponent> GetMarkers() override { return m_markers; }
    HRESULT SetMarkers(const std::shared_ptr<IComponent>& markers) override;
    std::shared_ptr<IProfile> GetProfile() override { return m_profile; }
    HRESULT SetProfile(const std::shared_ptr<IProfile>& profile) override;
    // Reports a fixed container type; a container that is set is accepted and ignored.
    std::int32_t GetContainerType() override { return 122; }
    HRESULT SetContainerType(std::int32_t) override { return S_OK; }
    std::shared_ptr<IMediaTags> GetTags() override { return nullptr; }
    HRESULT SetTags(const std::shared_ptr<IMediaTags>&) override { return S_OK; }
    void RemoveAllSegments() override {}
    // Segments cannot be added, and segment queries report none.
    HRESULT AddVideoSegment(std::int32_t, const std::shared_ptr<IMediaInput>&, double, std::int32_t&) override
    {
        return E_NOTIMPL;
    }
    HRESULT AddAudioSegment(std::int32_t, const std::shared_ptr<IMediaInput>&, double, std::int32_t&) override
    {
        return E_NOTIMPL;
    }
    std::shared_ptr<IVideoProcessor> GetSegmentProcessor(std::int32_t) override { return nullptr; }
    HRESULT SetVideoDeleteZones(std::int32_t, const std::shared_ptr<ITimeRangeList>&) override { return S_OK; }
    HRESULT SetAudioDeleteZones(std::int32_t, const std::shared_ptr<ITimeRangeList>&) override { return S_OK; }
    std::int32_t GetCurrentSegmentId(std::int32_t) override { return -1; }

    // Stream counts and durations follow m_hasVideo and m_hasAudio; a missing stream reports zero.
    std::int32_t GetVideoStreamCount() override { return m_hasVideo ? 1 : 0; }
    std::int32_t GetAudioStreamCount() override { return m_hasAudio ? 1 : 0; }
    HRESULT SelectVideoStream(std::int32_t) override { return S_OK; }
    HRESULT SelectAudioStream(std::int32_t) override { return S_OK; }
    HRESULT SetVideoOutputFormat(const CVideoStreamFormat&) override { return S_OK; }
    // Output formats that are set are accepted and ignored; the getters return default-constructed
    // formats.
    CVideoStreamFormat GetVideoOutputFormat() override { return {}; }
    HRESULT SetAudioOutputFormat(const CAudioStreamFormat&) override { return S_OK; }
    CAudioStreamFormat GetAudioOutputFormat() override { return {}; }
    double GetVideoDuration() override { return m_hasVideo ? m_duration : 0.0; }
    double GetAudioDuration() override { return m_hasAudio ? m_duration : 0.0; }
    double GetVideoPosition() override { return m_videoPosition; }
    double GetAudioPosition() override { return m_audioPosition; }
    HRESULT Restart(double ms) override;
    HRESULT ReadVideoSample(std::shared_ptr<IMediaSample>& sample) override;
    HRESULT ReadAudioSample(double amountMs, std::shared_ptr<IMediaSample>& sample) override;

    // The length of both streams in ms, set by the constructor.
    double m_duration;
    bool m_hasVideo = true;
    bool m_hasAudio = true;
    // Compared with the count of samples read since the last Restart; -1 never matches.
    int m_failVideoAt = -1; // sample index
    // Makes GetFlags throw a std::runtime_error.
    bool m_throwOnFlags = false;
    std::int32_t m_flags = 0;
    std::int32_t m_splitSize = 0;
    std::shared_ptr<IComponent> m_markers;
    std::shared_ptr<IProfile> m_profile;
    // The number of Prepare and Restart calls.
    int m_prepares = 0;
    int m_restarts = 0;
    // Video samples returned since the last Restart.
    int m_videoRead = 0;
    // Read positions in ms; Restart sets both.
    double m_videoPosition = 0.0;
    double m_audioPosition = 0.0;
    // Every amount ReadAudioSample was asked for, in call order.
    std::vector<double> m_audioAsked;
};

// A profile of one H.264 video stream (480x272, 25 frames/s) and one AAC stream (48 kHz stereo).
std::shared_ptr<IProfile> MakeFakeProfile(bool twoPass);

// A clock one second further at every look, so progress comes at every turn.
class CTickingClock final : public IClock {
public:
    CTickingClock();
    ~CTickingClock() override;
    QDateTime Now() const override;
    qint64 TickMs() const override { return 0; }

private:
    // Seconds since the epoch that the next Now returns; mutable so the const Now can advance it.
    mutable qint64 m_seconds = 1300000000;
};
