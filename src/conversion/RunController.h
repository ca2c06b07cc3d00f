#pragma once

#include "conversion/ConversionCallback.h"
#include "conversion/ProgramState.h"
#include "conversion/RunPlan.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class CConversionRunner;
class CRunInterrupt;
class IMediaSample;
class QEventLoop;
struct CVideoStreamFormat;

// The window of a run: it shows what the run reports and answers its
// questions. The run's rules stay in the controller, what it converts in its plan.
class IRunView {
public:
    virtual ~IRunView() = default;

    // A message box of the run (text and title by string id); the button pressed.
    virtual int RunMessage(int textId, int titleId, unsigned flags) = 0;
    // Lets the window handle what waits for it (clicks, repaints).
    virtual void PumpRunMessages() = 0;

    // Output names, by the index the plan gives the output being named.
    virtual int OutputFormat() = 0;            // format id; a DVD output is a folder
    virtual QString OutputBase(int index) = 0; // the name the user set
    // Whether the output name taken may be replaced: IDYES replaces, IDNO
    // lets the user choose another, anything else stops the run.
    virtual int AskToReplace();
    // Another name from the user; accepted false when the dialog was cancelled.
    virtual QString AskForName(int index, bool& accepted) = 0;
    virtual void SetOutputPath(int index, const QString& path) = 0;
    virtual void ShowOutputName(const QString& path) = 0;

    // What the run does, as it goes. A file has begun; picture: the format of
    // the pictures it is written with, null for a file without.
    virtual void OnRunSegmentStarted(const CVideoStreamFormat* /*picture*/) {}
    virtual void OnRunItemFinished() {}
    // A file is closing, which may take a while (a DVD's); then it has closed.
    virtual void OnRunFileClosing(const QString& /*name*/) {}
    virtual void OnRunFileClosed() {}
    // How far the closing file has come, 0 to 100, where its writer tells;
    // setting cancel to -1 asks the writer to stop.
    virtual void ShowClosingProgress(int /*percent*/, short* /*cancel*/) {}
    // itemPos: how far the current item's pass has come, over all of its files (ms).
    virtual void ShowRunProgress(double itemPos, double totalDone, double itemDuration, double totalDuration,
                                 std::int64_t elapsedSeconds) = 0;
    // The picture written last, after each report of progress.
    virtual void ShowRunPicture(const std::shared_ptr<IMediaSample>& /*sample*/) {}
};

// The rules of a run without any widget: output names and the replace
// question, pause and stop, the low-disk question, and what counts as a
// failed run. What the run converts is its plan. The converter page and the
// sound export are its views. The run's state is the program's
// (SetProgramState); the window may ask it to stop there too.
class CRunController final : public IConversionCallback {
public:
    explicit CRunController(IRunView& view);
    ~CRunController() override;
    CRunController(const CRunController&) = delete;
    CRunController& operator=(const CRunController&) = delete;

    // The state the run moves; without one the controller keeps its own. Not owned.
    void SetProgramState(CProgramState* state) { m_program = state ? state : &m_ownState; }
    RunState State() const { return m_program->Run(); }
    // Running, paused or stopping.
    bool IsActive() const { return m_program->IsRunning(); }
    bool IsPaused() const { return m_program->IsPaused(); }
    // Whether the run stands waiting in its pause (the window goes on answering).
    bool IsWaitingInPause() const { return m_pauseLoop != nullptr; }
    // The first error code of the last run, 0 without one.
    int FirstError() const { return m_firstError; }
    // Why the last run failed, in words; empty when it did not or nothing could tell.
    const QString& ErrorText() const { return m_errorText; }

    // A run: Begin (false when a run goes on), the plan made, Convert, then
    // Finish with its result once the caller has shown the run's end.
    bool Begin();
    // What the run converts; made between Begin and Convert, gone at Finish.
    CRunPlan& Plan() { return m_plan; }
    const CRunPlan& Plan() const { return m_plan; }
    // Converts what the plan holds; E_FAIL when it holds nothing (ErrorText says why where it can).
    HRESULT Convert();
    void Finish(HRESULT result);

    void Pause();
    void Resume();
    void Stop();
    // Runs a window that holds the run up until the user answers it (the
    // run stands still meanwhile): the time it stays up is no working time.
    int AskUser(const std::function<int()>& ask);

    CConversionRunner* Runner() const { return m_runner; }
    // The task the runner works on; -1 without one or when it converts one task alone.
    std::int32_t CurrentTaskId() const;
    // Seconds since the run began, less the pauses and the questions waiting for the user.
    std::int64_t ElapsedSeconds() const;
    const QStringList& MadeNames() const { return m_madeNames; }

    // The runner's callback.
    int OnSegmentStarted(std::int16_t* cancel) override;
    int OnItemFinished(int* result, std::int16_t* cancel) override;
    int OnWriterConfigured(std::int16_t* cancel) override;
    int OnBeforeFinish(std::int16_t* cancel) override;
    int OnFinished(std::int16_t* cancel) override;
    int GetOutputFileName(QString* name, std::int16_t* cancel) override;
    int OnProgress(double itemPos, double totalDone, double itemDuration, double totalDuration, int, int,
                   int* action, std::int16_t* cancel) override;
    int OnError(int code, int value, std::int16_t* cancel) override;
    int OnIdle(std::int16_t* cancel) override;

private:
    class CClosingProgress;

    void Idle(std::int16_t* cancel);
    void WaitWhilePaused();
    void StopFrom(std::int16_t* cancel);

    IRunView& m_view;
    CRunPlan m_plan;
    CProgramState m_ownState;
    CProgramState* m_program = &m_ownState;
    bool m_error = false;
    int m_firstError = 0;
    QString m_errorText;
    std::int64_t m_startTime = 0;
    std::int64_t m_pausedSeconds = 0;
    QStringList m_madeNames;
    QString m_outputName;
    CConversionRunner* m_runner = nullptr;
    std::shared_ptr<CRunInterrupt> m_interrupt;
    QEventLoop* m_pauseLoop = nullptr;
    std::unique_ptr<CClosingProgress> m_closing;
};
