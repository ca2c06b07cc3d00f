#pragma once

// The media player component: plays a media reader or a conversion task into
// a window, optionally in an output profile's formats ("as converted"). Every
// user makes one with CreateMediaPlayer on the user-interface thread; when it
// gives null, the user skips every player call. Events arrive on the thread
// that made the player, never inside a player call.

#include "engine/MediaInterfaces.h"

#include <cstdint>
#include <functional>
#include <memory>

class IAudioFormat;
class IVideoFormat;
class QWidget;

// IMediaPlayer::GetState.
enum PlayerState : std::int32_t {
    kPlayerStopped = 0,
    kPlayerPlaying = 1,
    kPlayerPaused = 2,
};

// Event ids of IMediaPlayerEvents.
constexpr int kDispIdPlayerTick = 1;         // position tick while playing
constexpr int kDispIdPlayerStateChanged = 2; // play state changed
constexpr int kDispIdPlayerEndOfMedia = 3;   // end of media reached

// Levels of IAudioOutput::SetVolume, hundredths of a decibel.
constexpr std::int32_t kVolumeFull = 0;
constexpr std::int32_t kVolumeSilent = -10000;

// What an event carries; the handlers of this program read none of it.
struct CPlayerEventParams {
    std::int32_t state = kPlayerStopped;
    double position = 0.0; // ms
};

class IMediaPlayerEvents : public virtual IComponent {
public:
    virtual HRESULT Invoke(int dispId, const CPlayerEventParams& params) = 0;
};

class IAudioOutput : public virtual IComponent {
public:
    // The window the sound belongs to; nothing on this platform depends on it.
    virtual HRESULT SetWindow(QWidget* window) = 0;
    // Hundredths of a decibel: 0 full, -10000 (or less) silent.
    virtual HRESULT SetVolume(std::int32_t level) = 0;
    virtual std::int32_t GetVolume() = 0;
};

// The player's own frame processor: the output profile's size and aspect come
// from SetVideoFormat; users set the crop scale and the colour around the picture.
class IPlayerVideoProcessor : public IVideoProcessor {
public:
    // 0x00BBGGRR.
    virtual HRESULT SetBackgroundColor(std::uint32_t color) = 0;
    virtual std::uint32_t GetBackgroundColor() const = 0;
};

class IMediaPlayer : public virtual IComponent {
public:
    // 0 and 1 draw the same way here; kept because users fall back from 0 to 1.
    virtual HRESULT SetRenderMode(std::int32_t mode) = 0;
    // The video shows inside the window, filling it; null takes it off any
    // window. A negative result: it cannot draw there.
    virtual HRESULT SetVideoWindow(QWidget* window) = 0;
    virtual QWidget* GetVideoWindow() = 0;
    // The output profile's stream formats (null: the source's). Change them
    // only while stopped; playback then looks as converted.
    virtual HRESULT SetVideoFormat(const std::shared_ptr<IVideoFormat>& format) = 0;
    virtual HRESULT SetAudioFormat(const std::shared_ptr<IAudioFormat>& format) = 0;
    virtual std::shared_ptr<IPlayerVideoProcessor> GetVideoProcessor() = 0;
    // Shows one sample at once (null clears the picture); no source needed.
    virtual HRESULT ShowSample(const std::shared_ptr<IMediaSample>& sample) = 0;
    // The frame on screen, plane 0 holding 32-bit pixels; null when none shows.
    virtual HRESULT GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame) = 0;
    // From the video window's paint, resize, move and display change.
    virtual HRESULT Repaint() = 0;
    virtual HRESULT OnSize() = 0;
    virtual HRESULT OnMove() = 0;
    virtual HRESULT OnDisplayChange() = 0;
    virtual std::shared_ptr<IAudioOutput> GetAudioOutput() = 0;
    // An IMediaReader or an IConversionTask (positions then on the task's
    // edited timeline); null forgets the source. Stops first.
    virtual HRESULT SetSource(const std::shared_ptr<IComponent>& source) = 0;
    virtual std::int32_t GetState() = 0;
    virtual double GetPosition() = 0; // ms
    // -1: cue paused with the frame shown; 0: play.
    virtual HRESULT Run(std::int32_t mode) = 0;
    virtual HRESULT Pause() = 0;
    // Stops and forgets the position.
    virtual HRESULT Stop() = 0;
    virtual HRESULT StepBackward() = 0;
    virtual HRESULT StepForward() = 0;
    // Lands on the frame shown at ms.
    virtual HRESULT Seek(double ms) = 0;
    // Events: cookie is never 0. E_NOTIMPL when the player sends none.
    virtual HRESULT Advise(const std::shared_ptr<IMediaPlayerEvents>& sink, std::uint32_t& cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
};

// The player by the component factory: the real one, or what a test installed
// (null when it refuses).
std::shared_ptr<IMediaPlayer> CreateMediaPlayer();

// Tests: the factory hands out what this gives (null refuses); an empty
// function puts the real player back.
using MediaPlayerFactory = std::function<std::shared_ptr<IMediaPlayer>()>;
void SetMediaPlayerFactory(MediaPlayerFactory factory);

// Volume level of a volume control's position 0..100, as every player user turns it:
// 2171 x ln(max(v / 100, 0.01)) truncated toward zero (100: 0, 50: -1504, 0 and 1: -9997).
std::int32_t VolumeLevel(int volume);
