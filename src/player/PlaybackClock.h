#pragma once

#include <chrono>
#include <cstdint>

// Where playback time comes from when no sound device sets the pace: a
// monotonic clock in ms from an arbitrary start.
class IPlaybackClock {
public:
    virtual ~IPlaybackClock() = default;
    virtual double NowMs() = 0;
    // True for a clock that moves only when told (tests): playback then
    // waits for every frame instead of dropping late ones.
    virtual bool IsManual() const { return false; }
};

class CSystemPlaybackClock final : public IPlaybackClock {
public:
    double NowMs() override
    {
        using namespace std::chrono;
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    }
};

// Moves only by Advance.
class CManualPlaybackClock final : public IPlaybackClock {
public:
    double NowMs() override { return m_now; }
    bool IsManual() const override { return true; }
    void Advance(double ms) { m_now += ms; }

private:
    double m_now = 0.0;
};
