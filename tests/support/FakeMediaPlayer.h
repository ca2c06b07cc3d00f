#pragma once

// A media player that plays nothing: it records every call in order, keeps
// the state its callers read, and sends events when a test says so.

#include "player/MediaPlayerInterfaces.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class CFakePlayerVideoProcessor final : public IPlayerVideoProcessor {
public:
    HRESULT SetOutputFormat(const CVideoStreamFormat& format) override;
    CVideoStreamFormat GetOutputFormat() const override { return m_output; }
    HRESULT SetCropScale(std::int32_t percent) override;
    std::int32_t GetCropScale() const override { return m_cropScale; }
    HRESULT Process(const std::shared_ptr<IVideoFrame>& input, std::shared_ptr<IVideoFrame>& output) override;
    HRESULT SetBackgroundColor(std::uint32_t color) override;
    std::uint32_t GetBackgroundColor() const override { return m_background; }

    CVideoStreamFormat m_output;
    std::int32_t m_cropScale = 0;
    std::uint32_t m_background = 0;
    QStringList* m_calls = nullptr; // the player's call list
};

class CFakeAudioOutput final : public IAudioOutput {
public:
    HRESULT SetWindow(QWidget* window) override;
    HRESULT SetVolume(std::int32_t level) override;
    std::int32_t GetVolume() override { return m_level; }

    QWidget* m_window = nullptr;
    std::int32_t m_level = 0;
    std::vector<std::int32_t> m_levels; // every level set, in order
    QStringList* m_calls = nullptr;
};

// Calls are recorded as "Run(-1)", "Seek(1500)", "Stop", "SetVideoWindow",
// "SetRenderMode(1)", "SetVideoFormat", "SetSource", "ShowSample", ...; the
// audio output and the processor add "SetVolume(-1504)", "SetCropScale(30)",
// "SetBackgroundColor(303030)" (hex) to the same list.
class CFakeMediaPlayer final : public IMediaPlayer {
public:
    CFakeMediaPlayer();

    HRESULT SetRenderMode(std::int32_t mode) override;
    HRESULT SetVideoWindow(QWidget* window) override;
    QWidget* GetVideoWindow() override { return m_window; }
    HRESULT SetVideoFormat(const std::shared_ptr<IVideoFormat>& format) override;
    HRESULT SetAudioFormat(const std::shared_ptr<IAudioFormat>& format) override;
    std::shared_ptr<IPlayerVideoProcessor> GetVideoProcessor() override;
    HRESULT ShowSample(const std::shared_ptr<IMediaSample>& sample) override;
    HRESULT GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame) override;
    HRESULT Repaint() override;
    HRESULT OnSize() override;
    HRESULT OnMove() override;
    HRESULT OnDisplayChange() override;
    std::shared_ptr<IAudioOutput> GetAudioOutput() override;
    HRESULT SetSource(const std::shared_ptr<IComponent>& source) override;
    std::int32_t GetState() override { return m_state; }
    double GetPosition() override { return m_position; }
    HRESULT Run(std::int32_t mode) override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT StepBackward() override;
    HRESULT StepForward() override;
    HRESULT Seek(double ms) override;
    HRESULT Advise(const std::shared_ptr<IMediaPlayerEvents>& sink, std::uint32_t& cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;

    // Calls every advised sink at once with the event; returns the last result
    // (E_NOTIMPL without sinks).
    HRESULT Fire(int dispId);
    // Sets the state as the real player would after playing on, and fires
    // DISPID 2 when it changed.
    void SetStateAndFire(std::int32_t state);
    int SinkCount() const { return static_cast<int>(m_sinks.size()); }
    int CountCalls(const QString& call) const { return static_cast<int>(m_calls.count(call)); }
    // Calls whose text starts with prefix.
    QStringList CallsStartingWith(const QString& prefix) const;

    QStringList m_calls;
    std::int32_t m_state = kPlayerStopped;
    double m_position = 0.0;
    double m_frameMs = 40.0; // one step
    std::int32_t m_renderMode = 0;
    QWidget* m_window = nullptr;
    HRESULT m_windowResult = S_OK;  // what SetVideoWindow answers in render mode 0
    HRESULT m_window1Result = S_OK; // and in render mode 1
    bool m_refuseAdvise = false;    // Advise answers E_NOTIMPL
    bool m_noAudioOutput = false;   // GetAudioOutput gives null
    bool m_endsAtOnce = false;      // Run(0) ends at once: stopped, and DISPID 3 fires
    std::shared_ptr<IVideoFormat> m_videoFormat;
    std::shared_ptr<IAudioFormat> m_audioFormat;
    std::shared_ptr<IComponent> m_source;
    std::shared_ptr<IMediaSample> m_sample;      // the last ShowSample
    std::shared_ptr<IVideoFrame> m_currentFrame; // what GetCurrentFrame hands out
    std::shared_ptr<CFakePlayerVideoProcessor> m_processor;
    std::shared_ptr<CFakeAudioOutput> m_audio;

private:
    std::map<std::uint32_t, std::shared_ptr<IMediaPlayerEvents>> m_sinks;
    std::uint32_t m_nextCookie = 1;
};

// Installs a player factory for its lifetime: every CreateMediaPlayer gets a
// new fake (kept in m_made, in order), or null while m_refuse is set.
class CFakePlayerFactory {
public:
    explicit CFakePlayerFactory(bool refuse = false);
    ~CFakePlayerFactory();
    CFakePlayerFactory(const CFakePlayerFactory&) = delete;
    CFakePlayerFactory& operator=(const CFakePlayerFactory&) = delete;

    // The last player made, or null.
    std::shared_ptr<CFakeMediaPlayer> Last() const { return m_made.empty() ? nullptr : m_made.back(); }

    bool m_refuse;
    std::vector<std::shared_ptr<CFakeMediaPlayer>> m_made;
};
