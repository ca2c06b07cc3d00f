#pragma once

#include "player/MediaPlayerInterfaces.h"

#include <QPointer>

#include <functional>
#include <memory>

class QAudioSink;
class QIODevice;

// The player's sound: 16-bit PCM pulled from the player into the default
// sound device. Without a device it only keeps the volume, and the player
// runs on its system clock.
class CAudioOutput final : public IAudioOutput {
public:
    // Fills up to max bytes; returns how many it wrote.
    using Pull = std::function<qint64(char* data, qint64 max)>;

    CAudioOutput();
    ~CAudioOutput() override;

    HRESULT SetWindow(QWidget* window) override;
    HRESULT SetVolume(std::int32_t level) override;
    std::int32_t GetVolume() override { return m_level; }

    // True when a device takes the sound; its played time is then the clock.
    static bool HasDevice();
    // A new stream in place of the one before, which plays until the new one has started.
    bool Start(int sampleRate, int channels, Pull pull);
    void Stop();
    void Suspend();
    void Resume();
    bool IsRunning() const;
    // There is sound again: a device that went idle when the pull gave none
    // waits to be told so.
    void Wake();
    // ms of sound the device has played since Start. The device tells it in
    // steps of its writes; between two it runs on with the system clock, never
    // backwards and never far ahead of what the device said.
    double PlayedMs() const;
    // Linear gain of a level: 10^(level / 2000); silent at -10000 and below.
    static double Gain(std::int32_t level);
    // The device's source of sound, reading through the pull.
    static std::unique_ptr<QIODevice> MakePullSource(Pull pull);

private:
    std::int32_t m_level = kVolumeFull;
    QPointer<QWidget> m_window;
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
    double DeviceMs() const;

    double m_bytesPerMsExact = 0.0;
    // The device's last word and when it came, in ms of the system clock.
    mutable double m_deviceMs = 0.0;
    mutable double m_deviceAt = 0.0;
    mutable double m_played = 0.0; // the last answer
};
