// The run: its tasks one after the other, the passes of each, the errors
// and the stop; the writer's close at the end of a task or a pass.
#include "conversion/ConversionRunner.h"

#include "engine/MediaEngine.h"
#include "engine/ProfileComponents.h"
#include "engine/RunInterrupt.h"
#include "framework/LogFile.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The job's task at index, or the run's one task where there is no job; id
// takes the job's id of it.
std::shared_ptr<IComponent> TaskAt(const std::shared_ptr<IConversionJob>& job,
                                   const std::shared_ptr<IComponent>& single, int index, std::int32_t* id)
{
    std::shared_ptr<IComponent> task = single;
    if (job) {
        const std::int32_t taskId = job->GetId(index);
        if (id)
            *id = taskId;
        job->GetTask(taskId, task);
    }
    return task;
}

} // namespace

CConversionRunner::CConversionRunner()
{
    m_random.SetSeed(quint32(Clock().Now().toSecsSinceEpoch() & 0xffffffff));
    for (int i = 0; i < 5; ++i) {
        const quint32 a = m_random.Next();
        const quint32 b = m_random.Next();
        const quint32 c = m_random.Next();
        m_random.SetSeed((a ^ b) + c);
    }
    m_statId = m_random.Next() & 0x7fffffff;
    m_audioFormat = CreateAudioFormatComponent(AudioFormatClass::Audio);
    m_videoProcessor = CreateVideoProcessor();
}

CConversionRunner::~CConversionRunner()
{
    CloseSizeWatch();
}

HRESULT CConversionRunner::GetCurrentTaskId(std::int32_t* id)
{
    if (id)
        *id = m_taskId;
    return S_OK;
}

HRESULT CConversionRunner::GetCurrentTask(std::shared_ptr<IComponent>* task)
{
    if (task)
        *task = m_currentTask;
    return S_OK;
}

HRESULT CConversionRunner::GetCurrentOutputFileName(QString* name)
{
    if (name)
        *name = m_outputName;
    return S_OK;
}

HRESULT CConversionRunner::GetCurrentWriter(std::shared_ptr<IMediaFile>* writer)
{
    if (writer)
        *writer = m_writer;
    return S_OK;
}

HRESULT CConversionRunner::GetLastVideoSample(std::shared_ptr<IMediaSample>* sample)
{
    if (sample)
        *sample = m_lastVideoSample;
    return S_OK;
}

std::int64_t CConversionRunner::NowSeconds() const
{
    return Clock().Now().toSecsSinceEpoch();
}

void CConversionRunner::SetInterrupt(const std::shared_ptr<CRunInterrupt>& interrupt)
{
    m_interrupt = interrupt;
    if (m_interrupt)
        m_interrupt->SetWaitHook([this] { Idle(); });
}

bool CConversionRunner::Cancelled() const
{
    return m_cancel != 0 || (m_interrupt && m_interrupt->StopRequested());
}

void CConversionRunner::Idle()
{
    if (m_inIdle || !m_callback)
        return;
    const qint64 now = Clock().TickMs();
    if (now - m_lastIdle < kIdleIntervalMs)
        return;
    m_lastIdle = now;
    m_inIdle = true;
    m_callback->OnIdle(&m_cancel);
    m_inIdle = false;
    // A read that waits gives up as soon as the run is to stop.
    if (m_cancel != 0 && m_interrupt)
        m_interrupt->RequestStop();
}

// A source that went away after it was opened: which one, for the message.
QString CConversionRunner::MissingSourceText() const
{
    const auto task = Query<IConversionTask>(m_currentTask);
    if (!task)
        return {};
    for (const QString& path : task->GetSourcePaths()) {
        if (!QFileInfo::exists(path))
            return QStringLiteral("the source file %1 is no longer there").arg(QDir::toNativeSeparators(path));
    }
    return {};
}

// A source that lost part of itself while it was read: the one, when the task reads one.
QString CConversionRunner::CutSourceText() const
{
    const auto task = Query<IConversionTask>(m_currentTask);
    const QStringList sources = task ? task->GetSourcePaths() : QStringList();
    if (sources.size() != 1)
        return QStringLiteral("a source file was cut short while it was read");
    return QStringLiteral("the source file %1 was cut short while it was read")
        .arg(QDir::toNativeSeparators(sources.front()));
}

int CConversionRunner::OnError(int code, int value)
{
    // A read or write cut short by the run's own stop is no error.
    if (Cancelled() && value == int(E_ABORT) && code != ConversionErrorLowDiskSpace) {
        AppLog("conversion: stopped during step %i\n", code);
        return 0;
    }
    AppLog("conversion error %i (%i)\n", code, value);
    if (FailsTheTask(code))
        m_failed = m_runFailed = true;
    if (m_failed && m_errorText.isEmpty() && m_writer)
        m_errorText = m_writer->GetErrorText();
    if (m_failed && m_errorText.isEmpty() && value == int(E_MEDIA_NOT_FOUND))
        m_errorText = MissingSourceText();
    if (m_failed && m_errorText.isEmpty() && value == int(E_MEDIA_CHANGED))
        m_errorText = CutSourceText();
    const int answer = m_callback ? m_callback->OnError(code, value, &m_cancel) : 0;
    if (code == ConversionErrorLowDiskSpace && Cancelled())
        m_runFailed = true;
    return answer;
}

HRESULT CConversionRunner::Convert(const std::shared_ptr<IComponent>& jobOrTask)
{
    m_taskId = -1;
    if (!jobOrTask)
        return kConvertNothingToConvert;
    const auto job = Query<IConversionJob>(jobOrTask);
    if (!job && !Query<IConversionTask>(jobOrTask))
        return kConvertNothingToConvert;
    m_cancel = 0;
    m_runDone = 0.0;
    m_passStart = 0.0;
    m_lastReport = NowSeconds();
    m_lastIdle = Clock().TickMs();
    m_failed = false;
    m_runFailed = false;
    m_errorText.clear();
    m_cleanFolders.clear();
    AppLog("conversion: start\n");
    RemoveStaleStatistics();
    try {
        RunAll(job, job ? nullptr : jobOrTask);
    } catch (...) {
        m_taskId = -1;
        OnError(ConversionErrorException, -1);
        // Whatever went wrong, the open file is closed and the statistics go.
        try {
            if (m_writer && m_writer->IsOutputOpen())
                FinishWriter(false);
        } catch (...) {
        }
        DeleteStatisticsFiles(m_segmentsInPass);
    }
    CloseSizeWatch();
    LetGoOfTasks(job, job ? nullptr : jobOrTask);
    m_taskId = -1;
    m_currentTask.reset();
    m_outputName.clear();
    m_writer.reset();
    m_lastVideoSample.reset();
    m_pending.reset();
    m_splitPoints.clear();
    m_working.clear();
    m_names.clear();
    // The log, read when a user reports a problem, must not call a failed run done.
    AppLog(m_runFailed ? "conversion: fail\n" : "conversion: done\n");
    return S_OK;
}

// The run's stop is this run's alone: its tasks live on (the page prepares
// them again before the next run, seeking every source), and a stop left on
// them would cut those reads.
void CConversionRunner::LetGoOfTasks(const std::shared_ptr<IConversionJob>& job,
                                     const std::shared_ptr<IComponent>& single)
{
    if (!m_interrupt)
        return;
    const int count = job ? job->GetCount() : 1;
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<IComponent> task = TaskAt(job, single, i, nullptr);
        if (const auto reader = Query<IMediaReader>(task))
            reader->SetInterrupt(nullptr);
    }
}

void CConversionRunner::RunAll(const std::shared_ptr<IConversionJob>& job, const std::shared_ptr<IComponent>& single)
{
    const int count = job ? job->GetCount() : 1;
    const double runTotal = PrepareTasks(job, single, count);
    m_lowDiskWarning = true;

    for (int i = 0; i < count; ++i) {
        m_currentTask.reset();
        std::int32_t id = -1;
        m_currentTask = TaskAt(job, single, i, &id);
        if (job)
            m_taskId = id;
        const auto task = Query<IConversionTask>(m_currentTask);
        const auto reader = Query<IMediaReader>(m_currentTask);
        const double duration = GetSourceDuration(reader.get());
        const std::shared_ptr<IProfile> profile = StartTask(task.get(), reader.get(), duration);
        if (!profile) {
            OnError(ConversionErrorOpenWriter, 0);
            if (Cancelled())
                return;
            continue;
        }

        m_names.clear();
        m_splitTurns.clear();
        m_segmentsInPass = 0;
        RunTask({i, count, *task, *reader, *profile, duration, runTotal, 0});
        FinishTask();
        if (Cancelled())
            return;
    }
}

double CConversionRunner::PrepareTasks(const std::shared_ptr<IConversionJob>& job,
                                       const std::shared_ptr<IComponent>& single, int count)
{
    double runTotal = 0.0;
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<IComponent> task = TaskAt(job, single, i, nullptr);
        const auto conversion = Query<IConversionTask>(task);
        if (!conversion)
            continue;
        if (m_interrupt) {
            if (const auto reader = Query<IMediaReader>(task))
                reader->SetInterrupt(m_interrupt);
        }
        conversion->Prepare();
        Idle();
        const double duration = GetSourceDuration(Query<IMediaReader>(task).get());
        const std::shared_ptr<IProfile> profile = conversion->GetProfile();
        runTotal += (profile ? GetPassCount(profile.get()) : 1) * duration;
    }
    return runTotal;
}

std::shared_ptr<IProfile> CConversionRunner::StartTask(IConversionTask* task, IMediaReader* reader, double duration)
{
    m_failed = false;
    m_splitPoints.clear();
    m_sizeEstimate = 0.0;
    m_markerSplit = m_sizeSplit = m_estimateFlag = false;
    if (!task || !reader)
        return nullptr;
    const std::int32_t flags = task->GetFlags();
    m_splitSize = std::int64_t(task->GetSplitSize()) * 1024;
    m_sizeSplit = (flags & kTaskSplitBySize) != 0;
    std::shared_ptr<IProfile> profile = task->GetProfile();
    if (flags & kTaskSplitAtMarkers) {
        CollectSplitPoints(task->GetMarkers(), duration);
        DropPointsInTheLastPicture(profile.get(), duration);
    }
    m_markerSplit = !m_splitPoints.empty();
    return profile;
}

void CConversionRunner::FinishTask()
{
    int result = 0;
    if (m_callback)
        m_callback->OnItemFinished(&result, &m_cancel);
    m_taskId = -1;
    if (m_writer && m_writer->IsOutputOpen())
        FinishWriter(true);
    DeleteStatisticsFiles(m_segmentsInPass);
    m_pending.reset();
}

void CConversionRunner::RunTask(PassInputs in)
{
    const double duration = in.duration;
    const int passes = GetPassCount(&in.profile);
    for (int pass = 0; pass < passes; ++pass) {
        m_working = m_splitPoints;
        m_markerSplit = !m_working.empty();
        m_pending.reset();
        in.reader.Restart(0.0);
        int segment = 0;
        m_passStart = m_runDone;
        in.pass = pass;
        const Step step = RunSegments(in, segment);
        m_segmentsInPass = std::max(m_segmentsInPass, segment);
        if (step == Step::EndTask)
            return;
        // End of the pass.
        double written = SegmentWritten();
        m_runDone += written;
        if (m_writer && m_writer->IsOutputOpen())
            FinishWriter(true);
        if (Cancelled())
            return;
        // A pass that read its source to the end has done all of it, though
        // what it wrote may fall a picture short of the source's length (a
        // source whose clock starts late, another frame rate): the run counts
        // the source's length, so that a complete run reads 100 %.
        if (!m_failed && duration > 0.0) {
            written = std::max(0.0, written + m_passStart + duration - m_runDone);
            m_runDone = m_passStart + duration;
        }
        int action = 0;
        if (m_callback)
            m_callback->OnProgress(written, m_runDone, duration, in.runTotal, 0, 0, &action, &m_cancel);
        if (Cancelled())
            return;
    }
}

double CConversionRunner::SegmentWritten()
{
    if (!m_writer)
        return 0.0;
    if (m_writer->GetVideoStreamCount() > 0)
        return m_writer->GetVideoDuration();
    if (m_writer->GetAudioStreamCount() > 0)
        return m_writer->GetAudioDuration();
    return 0.0;
}

// What becomes of the file being written as it closes, from how its task has
// gone: a task that failed leaves no file that looks whole; a stopped one
// keeps its part unless told otherwise, but never in place of a file that was
// there before; a whole one takes its name.
OutputFate CConversionRunner::ClosingFate() const
{
    if (m_failed)
        return OutputFate::Discard;
    if (Cancelled())
        return m_keepStopped ? OutputFate::Part : OutputFate::Discard;
    return OutputFate::Whole;
}

HRESULT CConversionRunner::CloseOutput()
{
    CloseSizeWatch();
    if (m_callback)
        m_callback->OnBeforeFinish(&m_cancel);
    const OutputFate fate = ClosingFate();
    const HRESULT fateResult = Guarded([&] { return m_writer->SetOutputFate(fate); });
    const HRESULT hr = Guarded([&] { return m_writer->Close(); });
    if (m_callback)
        m_callback->OnFinished(&m_cancel);
    // A writer that did not take the fate closed its file as whole, whatever
    // became of the task: the file cannot be trusted, stopped run or not.
    if (FAILED(fateResult)) {
        AppLog("conversion: the writer did not take the file's fate (%08x)\n", unsigned(fateResult));
        OnError(ConversionErrorFinish, fateResult);
        return S_OK;
    }
    // A file given up cannot fail to be finished.
    return fate == OutputFate::Discard ? S_OK : hr;
}

void CConversionRunner::FinishWriter(bool reportFailure)
{
    const HRESULT hr = CloseOutput();
    if (FAILED(hr) && reportFailure && !Cancelled())
        OnError(ConversionErrorFinish, hr);
}
