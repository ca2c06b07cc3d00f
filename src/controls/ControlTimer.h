#pragma once

#include <QBasicTimer>
#include <QObject>

class CControlTimer;

// Runs the controls' timers. The default one uses Qt's timers; tests install
// one that they step by hand, so that commit pauses and fades need no waiting.
class ITimerDriver {
public:
    virtual ~ITimerDriver() = default;
    virtual void Start(CControlTimer* timer) = 0;
    virtual void Stop(CControlTimer* timer) = 0;
};

// Replaces the driver for timers started from now on; nullptr restores Qt's.
// The caller keeps ownership and must outlive the timers it started.
void SetTimerDriver(ITimerDriver* driver);

// A periodic timer of a control (the commit countdown, the fades).
class CControlTimer final : public QObject {
    Q_OBJECT
public:
    explicit CControlTimer(QObject* parent = nullptr);
    ~CControlTimer() override;

    // Starts or restarts the timer with the interval.
    void Start(int intervalMs);
    void Stop();
    bool IsActive() const { return m_active; }
    int Interval() const { return m_interval; }

    // Called by a driver at each period.
    void Fire();

signals:
    void Tick();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool m_active = false;
    int m_interval = 0;
    QBasicTimer m_timer;
    ITimerDriver* m_driver = nullptr;
};
