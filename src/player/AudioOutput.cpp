#include "player/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The device's steps are a few tens of ms apart; further than this the
// system clock does not carry its count.
constexpr double kMaxCarryMs = 100.0;

double SystemMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Hands the device what the player has; silence never comes from here, so a
// starved device stops the clock instead of running ahead of the picture.
// It never says it has ended: the player stops the device itself. A source
// at its end makes the sound server's output drain on a starved device and
// report the drain to the device object later, after the player may have
// deleted it.
class CPullDevice final : public QIODevice {
public:
    explicit CPullDevice(CAudioOutput::Pull pull) : m_pull(std::move(pull)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return !isOpen(); }
    void Wake() { emit readyRead(); }

protected:
    qint64 readData(char* data, qint64 max) override { return m_pull ? m_pull(data, max) : 0; }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    CAudioOutput::Pull m_pull;
};

} // namespace

CAudioOutput::CAudioOutput() = default;

CAudioOutput::~CAudioOutput()
{
    Stop();
}

HRESULT CAudioOutput::SetWindow(QWidget* window)
{
    m_window = window;
    return S_OK;
}

HRESULT CAudioOutput::SetVolume(std::int32_t level)
{
    m_level = level < kVolumeSilent ? kVolumeSilent : (level > kVolumeFull ? kVolumeFull : level);
    if (m_sink)
        m_sink->setVolume(Gain(m_level));
    return S_OK;
}

double CAudioOutput::Gain(std::int32_t level)
{
    if (level <= kVolumeSilent)
        return 0.0;
    if (level >= kVolumeFull)
        return 1.0;
    return std::pow(10.0, level / 2000.0);
}

bool CAudioOutput::HasDevice()
{
    // Asking the sound server can take a while when there is none; once per run.
    static const bool hasDevice = !QMediaDevices::defaultAudioOutput().isNull();
    return hasDevice;
}

bool CAudioOutput::Start(int sampleRate, int channels, Pull pull)
{
    // The sink before goes once the new one has started, so that the sound
    // server always has a stream of ours: one left without lets its output
    // idle, and a new stream waits for it to wake.
    std::unique_ptr<QIODevice> previousSource = std::move(m_device);
    std::unique_ptr<QAudioSink> previous = std::move(m_sink);
    const auto stopPrevious = qScopeGuard([&] {
        if (previous)
            previous->stop();
        previous.reset();
        previousSource.reset();
    });
    if (sampleRate <= 0 || channels <= 0 || !HasDevice())
        return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isFormatSupported(format))
        return false;
    m_bytesPerMsExact = sampleRate * channels * 2 / 1000.0;
    m_deviceMs = m_deviceAt = m_played = 0.0;
    m_device = MakePullSource(std::move(pull));
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setVolume(Gain(m_level));
    m_sink->start(m_device.get());
    if (m_sink->error() != QAudio::NoError) {
        Stop();
        return false;
    }
    return true;
}

std::unique_ptr<QIODevice> CAudioOutput::MakePullSource(Pull pull)
{
    return std::make_unique<CPullDevice>(std::move(pull));
}

void CAudioOutput::Stop()
{
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_device.reset();
}

void CAudioOutput::Suspend()
{
    if (m_sink)
        m_sink->suspend();
}

void CAudioOutput::Resume()
{
    if (m_sink)
        m_sink->resume();
}

void CAudioOutput::Wake()
{
    if (m_device && m_sink && m_sink->state() == QAudio::IdleState)
        static_cast<CPullDevice*>(m_device.get())->Wake();
}

bool CAudioOutput::IsRunning() const
{
    return m_sink != nullptr;
}

double CAudioOutput::PlayedMs() const
{
    if (!m_sink)
        return 0.0;
    const double device = DeviceMs();
    const double now = SystemMs();
    if (device != m_deviceMs) {
        m_deviceMs = device;
        m_deviceAt = now;
    }
    // Nothing carried before the device has played, or while it holds.
    const bool running = m_deviceMs > 0.0 && m_sink->state() == QAudio::ActiveState;
    const double carried = running ? std::min(now - m_deviceAt, kMaxCarryMs) : 0.0;
    m_played = std::max(m_played, m_deviceMs + carried);
    return m_played;
}

double CAudioOutput::DeviceMs() const
{
    // What the device took, less what still waits in its buffer.
    const double processed = m_sink->processedUSecs() / 1000.0;
    const double buffered =
        m_bytesPerMsExact > 0.0 ? (m_sink->bufferSize() - m_sink->bytesFree()) / m_bytesPerMsExact : 0.0;
    return processed > buffered ? processed - buffered : 0.0;
}
