#include "conversion/RunController.h"

#include "conversion/ConversionRunner.h"
#include "conversion/OutputName.h"
#include "conversion/ProgressEventSink.h"
#include "engine/MediaInterfaces.h"
#include "engine/RunInterrupt.h"
#include "framework/MessageBox.h"
#include "platform/Clock.h"
#include "platform/DiskSpace.h"

#include <QEventLoop>

#include <algorithm>

namespace {

std::int64_t NowSeconds() { return Clock().Now().toSecsSinceEpoch(); }

// The run stands still while a question waits for the user: that time counts
// as paused, not as working time.
class CWaitingForUser {
public:
    explicit CWaitingForUser(std::int64_t& pausedSeconds) : m_paused(pausedSeconds), m_start(NowSeconds()) {}
    ~CWaitingForUser() { m_paused += NowSeconds() - m_start; }
    CWaitingForUser(const CWaitingForUser&) = delete;
    CWaitingForUser& operator=(const CWaitingForUser&) = delete;

private:
    std::int64_t& m_paused;
    const std::int64_t m_start;
};

} // namespace

int IRunView::AskToReplace()
{
    return RunMessage(23028, 20002, kMbYes | kMbNo | kMbCancel | kMbIconInformation);
}

// Listens to the progress events of the writer of each file and hands them
// to the view while the file closes.
class CRunController::CClosingProgress final : public IProgressListenerOwner, public IProgressCallback {
public:
    explicit CClosingProgress(IRunView& view) : m_view(view) {}
    ~CClosingProgress() override { LetGo(); }
    CClosingProgress(const CClosingProgress&) = delete;
    CClosingProgress& operator=(const CClosingProgress&) = delete;

    void Watch(const std::shared_ptr<IMediaFile>& writer)
    {
        LetGo();
        if (!writer)
            return;
        m_writer = writer;
        m_sink = std::make_shared<CProgressEventSink>(this);
        m_sink->Advise(writer);
    }
    void SetClosing(bool closing) { m_closing = closing; }
    void LetGo()
    {
        m_closing = false;
        if (!m_sink)
            return;
        m_sink->Unadvise(m_writer);
        m_sink->DetachOwner();
        m_sink.reset();
        m_writer.reset();
    }

    // Events before the close reach nobody.
    IProgressCallback* FirstProgressListener() const override { return m_closing ? m_listener : nullptr; }
    void OnProgress(int percent, short* cancel) override { m_view.ShowClosingProgress(percent, cancel); }

private:
    IRunView& m_view;
    IProgressCallback* const m_listener = this;
    std::shared_ptr<IMediaFile> m_writer;
    std::shared_ptr<CProgressEventSink> m_sink;
    bool m_closing = false;
};

CRunController::CRunController(IRunView& view) : m_view(view), m_closing(std::make_unique<CClosingProgress>(view))
{
}

CRunController::~CRunController()
{
    if (m_pauseLoop)
        m_pauseLoop->quit();
}

bool CRunController::Begin()
{
    if (!m_program->BeginRun())
        return false;
    m_error = false;
    m_firstError = 0;
    m_errorText.clear();
    m_madeNames.clear();
    m_outputName.clear();
    m_pausedSeconds = 0;
    m_startTime = NowSeconds();
    m_interrupt = std::make_shared<CRunInterrupt>();
    m_plan.Clear();
    return true;
}

void CRunController::Finish(HRESULT result)
{
    if (m_pauseLoop)
        m_pauseLoop->quit();
    m_program->EndRun(m_firstError != 0 || FAILED(result));
    m_madeNames.clear();
    // The plan points at items that may go once the run is over.
    m_plan.Clear();
}

HRESULT CRunController::Convert()
{
    if (!IsActive() || m_runner)
        return E_UNEXPECTED;
    if (!m_plan.Work()) {
        m_errorText = m_plan.Refusal();
        return E_FAIL;
    }
    CConversionRunner runner;
    runner.SetCallback(this);
    runner.SetInterrupt(m_interrupt);
    runner.SetKeepStopped(m_plan.KeepsStoppedOutput());
    m_runner = &runner;
    const HRESULT result = runner.Convert(m_plan.Work());
    m_closing->LetGo();
    m_runner = nullptr;
    return result;
}

std::int32_t CRunController::CurrentTaskId() const
{
    std::int32_t id = -1;
    if (m_runner)
        m_runner->GetCurrentTaskId(&id);
    return id;
}

void CRunController::Pause()
{
    m_program->Pause();
}

void CRunController::Resume()
{
    if (!IsPaused())
        return;
    m_program->Resume();
    if (m_pauseLoop)
        m_pauseLoop->quit();
}

void CRunController::Stop()
{
    if (!IsActive())
        return;
    m_program->AskStop();
    if (m_interrupt)
        m_interrupt->RequestStop();
    if (m_pauseLoop)
        m_pauseLoop->quit();
}

int CRunController::AskUser(const std::function<int()>& ask)
{
    // A pause already leaves out all of its time.
    if (!IsActive() || m_pauseLoop)
        return ask();
    const CWaitingForUser waiting(m_pausedSeconds);
    return ask();
}

void CRunController::StopFrom(std::int16_t* cancel)
{
    if (cancel)
        *cancel = -1;
    Stop();
}

std::int64_t CRunController::ElapsedSeconds() const
{
    return NowSeconds() - m_startTime - m_pausedSeconds;
}

void CRunController::WaitWhilePaused()
{
    if (!IsPaused() || m_pauseLoop)
        return;
    const std::int64_t pauseStart = NowSeconds();
    // The window goes on answering; Resume and Stop end the wait.
    QEventLoop loop;
    m_pauseLoop = &loop;
    while (IsPaused())
        loop.exec();
    m_pauseLoop = nullptr;
    m_pausedSeconds += NowSeconds() - pauseStart;
}

void CRunController::Idle(std::int16_t* cancel)
{
    m_view.PumpRunMessages();
    // The window may have asked the program's run to stop (closing, a disc that went away).
    if (m_program->IsStopping())
        Stop();
    if (cancel && *cancel == 0) {
        if (m_program->IsStopping())
            *cancel = -1;
        if (*cancel == 0 && IsPaused()) {
            WaitWhilePaused();
            if (m_program->IsStopping())
                *cancel = -1;
        }
    }
}

int CRunController::OnIdle(std::int16_t* cancel)
{
    Idle(cancel);
    return 0;
}

// ---- the runner's reports ----

int CRunController::OnSegmentStarted(std::int16_t* cancel)
{
    std::shared_ptr<IMediaFile> writer;
    if (m_runner)
        m_runner->GetCurrentWriter(&writer);
    CVideoStreamFormat picture;
    const bool pictures = writer && SUCCEEDED(writer->GetVideoFormat(picture));
    m_view.OnRunSegmentStarted(pictures ? &picture : nullptr);
    if (m_error && cancel)
        *cancel = -1;
    return 0;
}

int CRunController::OnItemFinished(int*, std::int16_t* cancel)
{
    m_view.OnRunItemFinished();
    if (m_error && cancel)
        *cancel = -1;
    return 0;
}

int CRunController::OnWriterConfigured(std::int16_t*)
{
    std::shared_ptr<IMediaFile> writer;
    if (m_runner)
        m_runner->GetCurrentWriter(&writer);
    m_closing->Watch(writer);
    return 0;
}

int CRunController::OnBeforeFinish(std::int16_t*)
{
    m_view.OnRunFileClosing(m_outputName);
    m_closing->SetClosing(true);
    return 0;
}

int CRunController::OnFinished(std::int16_t*)
{
    m_closing->LetGo();
    m_view.OnRunFileClosed();
    return 0;
}

int CRunController::OnProgress(double itemPos, double totalDone, double itemDuration, double totalDuration, int, int,
                               int*, std::int16_t* cancel)
{
    // Each file of a split item starts from nothing; the item itself has
    // done what the run did since its pass began.
    const double itemDone = m_runner ? std::max(itemPos, totalDone - m_runner->PassStart()) : itemPos;
    m_view.ShowRunProgress(itemDone, totalDone, itemDuration, totalDuration, ElapsedSeconds());
    std::shared_ptr<IMediaSample> picture;
    if (m_runner)
        m_runner->GetLastVideoSample(&picture);
    if (picture)
        m_view.ShowRunPicture(picture);
    Idle(cancel);
    return 0;
}

int CRunController::OnError(int code, int value, std::int16_t* cancel)
{
    // The runner has written the error to the log already.
    if (FailsTheTask(code)) {
        m_error = true;
        if (cancel)
            *cancel = -1;
    } else if (code == ConversionErrorLowDiskSpace && m_plan.AsksAboutLowDisk()) {
        const CWaitingForUser waiting(m_pausedSeconds);
        const auto ask = [this] { return m_view.RunMessage(23032, 20002, kMbYes | kMbNo | kMbIconInformation); };
        // Above the floor the warning is asked once; below it the question
        // comes back until there is room again or the user stops.
        if (value > kLowDiskFloorMiB) {
            if (ask() == IDYES)
                StopFrom(cancel);
        } else {
            for (;;) {
                if (ask() == IDYES) {
                    StopFrom(cancel);
                    break;
                }
                qint64 free = 0;
                // The drive that holds the output, as the run asks about it:
                // the name is given, and the space is that of its folder.
                if (!DiskSpace().FreeBytes(m_outputName, free) || free >= kLowDiskFloorBytes)
                    break;
            }
        }
    }
    if (m_firstError == 0 && m_error)
        m_firstError = code;
    if (m_error && m_errorText.isEmpty() && m_runner)
        m_errorText = m_runner->ErrorText();
    return 0;
}

// ---- output names ----

int CRunController::GetOutputFileName(QString* name, std::int16_t* cancel)
{
    if (!name)
        return 0;
    const int index = m_plan.OutputIndex(CurrentTaskId());
    if (index < 0)
        return 0;
    const int formatId = m_view.OutputFormat();
    const QString base = m_view.OutputBase(index);

    QString candidate;
    bool replace = true; // false: shown only, after a stop
    for (int n = 0;; ++n) {
        candidate = COutputName::Numbered(base, formatId, n);
        const bool source = m_plan.IsSource(candidate);
        const bool taken = source || COutputName::Exists(formatId, candidate) || m_madeNames.contains(candidate);
        if (!taken)
            break;
        if (m_plan.IsSplitting() && (n > 0 || !m_madeNames.isEmpty()))
            continue;
        const auto ask = [&] {
            if (!source)
                return m_view.AskToReplace();
            // One of the run's own sources is never replaced: the user picks another name.
            m_view.RunMessage(23038, 20002, kMbOk | kMbIconWarning);
            return int(IDNO);
        };
        const auto choose = [&](QString& chosen) {
            for (;;) {
                bool accepted = false;
                const QString picked = m_view.AskForName(index, accepted);
                if (!accepted)
                    // Without another name the source stays safe: the run stops.
                    return source ? COutputName::Choice::Stop : COutputName::Choice::AskAgain;
                if (!m_plan.IsSource(picked)) {
                    chosen = picked;
                    m_view.SetOutputPath(index, chosen);
                    return COutputName::Choice::Chosen;
                }
                // The user learns why the name picked is refused and picks again; going back to
                // the question about the first name would read as a question about this one.
                m_view.RunMessage(23038, 20002, kMbOk | kMbIconWarning);
            }
        };
        // The question names no file: the output name box shows the one it is about.
        m_view.ShowOutputName(candidate);
        const CWaitingForUser waiting(m_pausedSeconds);
        if (COutputName::AskWhileTaken(ask, choose, candidate) == COutputName::Settled::Stop) {
            StopFrom(cancel);
            replace = false;
        }
        break;
    }

    m_view.ShowOutputName(candidate);
    m_outputName = candidate;
    // The file already there stays until the new one is whole: the writer puts it in place.
    if (replace && (!cancel || *cancel == 0))
        m_madeNames << candidate;
    *name = candidate;
    return 0;
}
