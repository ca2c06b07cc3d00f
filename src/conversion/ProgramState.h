#pragma once

#include <atomic>

// Where a run stands. Done, Failed and Stopped stay until the next run begins.
enum class RunState { Idle, Running, Paused, Stopping, Done, Failed, Stopped };

// The program's one run state: whether a conversion or a sound export runs,
// and whether it is paused or stopping. The window, the pages, the tray and
// the closing question all ask it; the run's controller and the sound export
// move it. It is read from inside a run's message pump, so every change is one
// atomic step. (Closing is the application's own state.)
class CProgramState {
public:
    RunState Run() const { return m_run.load(); }
    // Running, paused or stopping: a run goes on.
    bool IsRunning() const
    {
        const RunState run = Run();
        return run == RunState::Running || run == RunState::Paused || run == RunState::Stopping;
    }
    bool IsStopping() const { return Run() == RunState::Stopping; }
    bool IsPaused() const { return Run() == RunState::Paused; }

    // A run begins; false when one goes on already.
    bool BeginRun()
    {
        RunState run = Run();
        do {
            if (run == RunState::Running || run == RunState::Paused || run == RunState::Stopping)
                return false;
        } while (!m_run.compare_exchange_weak(run, RunState::Running));
        return true;
    }
    void Pause() { Move(RunState::Running, RunState::Paused); }
    void Resume() { Move(RunState::Paused, RunState::Running); }
    // The run going on stops at its next step; nothing when none goes on.
    void AskStop()
    {
        Move(RunState::Running, RunState::Stopping);
        Move(RunState::Paused, RunState::Stopping);
    }
    // The run has ended: failed, stopped (a stop was asked) or done.
    void EndRun(bool failed)
    {
        if (!IsRunning())
            return;
        m_run.store(failed ? RunState::Failed : IsStopping() ? RunState::Stopped : RunState::Done);
    }

private:
    void Move(RunState from, RunState to) { m_run.compare_exchange_strong(from, to); }

    std::atomic<RunState> m_run{RunState::Idle};
};
