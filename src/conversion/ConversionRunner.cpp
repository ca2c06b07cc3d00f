// Long file: the runner's passes, segments and turns share the one writer and its state, so they stay together.
#include "conversion/ConversionRunner.h"

#include "engine/MediaEngine.h"
#include "engine/OutputFiles.h"
#include "engine/ProfileComponents.h"
#include "engine/RunInterrupt.h"
#include "framework/LogFile.h"
#include "framework/ProductApp.h"
#include "platform/Clock.h"
#include "platform/DiskSpace.h"
#include "platform/Folders.h"
#include "profiles/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include <unistd.h>

namespace {

constexpr qint64 kLowDiskWarning = 104857600; // 100 MiB
constexpr qint64 kLowDiskFloor = 5242880;     // 5 MiB
constexpr std::uint32_t kPixelFormatPlanar420 = 0x8000001Eu;
constexpr double kPointTolerance = 0.0001;

// Engine calls whose exceptions count as a failed call.
template <class F>
HRESULT Guarded(F&& call)
{
    try {
        return call();
    } catch (...) {
        return -1;
    }
}

QStringList TempFiles(const QString& outputName)
{
    const QFileInfo info(outputName);
    QStringList paths;
    const QDir folder(info.absolutePath());
    for (const QString& name : folder.entryList({QStringLiteral("temp_*.tmp")}, QDir::Files))
        paths << folder.absoluteFilePath(name);
    return paths;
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

bool CConversionRunner::WritesOntoSource(IConversionTask& task, const QString& name) const
{
    for (const QString& source : task.GetSourcePaths()) {
        if (IsSameFile(source, name))
            return true;
    }
    return false;
}

void CConversionRunner::RemoveStaleFiles(const QString& outputName)
{
    const QString folder = QFileInfo(outputName).absolutePath();
    if (m_cleanFolders.contains(folder))
        return;
    m_cleanFolders << folder;
    RemoveStaleWorkingFiles(folder);
}

void CConversionRunner::RemoveStaleStatistics()
{
    const QFileInfo first(StatisticsFileName(0));
    const QDir folder(first.absolutePath());
    QStringList live;
    QStringList stale;
    for (const QString& name : folder.entryList({QStringLiteral("pass_*")}, QDir::Files)) {
        const QString id = name.section(QLatin1Char('_'), 1, 1).section(QLatin1Char('.'), 0, 0);
        if (id.isEmpty() || live.contains(id))
            continue;
        if (!stale.contains(id)) {
            QFile marker(folder.filePath(QStringLiteral("pass_%1.pid").arg(id)));
            const qint64 pid = marker.open(QIODevice::ReadOnly) ? marker.readAll().trimmed().toLongLong() : 0;
            if (IsOurProcessRunning(pid) && pid != qint64(::getpid())) {
                live << id;
                continue;
            }
            stale << id;
        }
        QFile::remove(folder.filePath(name));
    }
    if (!stale.isEmpty())
        AppLog("conversion: statistics of %i ended runs removed\n", int(stale.size()));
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
    if (code >= ConversionErrorException && code <= ConversionErrorWriteSample)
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

// ---------------------------------------------------------------- rules

double CConversionRunner::GetSourceDuration(IMediaReader* reader)
{
    if (!reader)
        return 0.0;
    if (reader->GetVideoStreamCount() > 0)
        return reader->GetVideoDuration();
    if (reader->GetAudioStreamCount() > 0)
        return reader->GetAudioDuration();
    return 0.0;
}

int CConversionRunner::GetPassCount(const IProfile* profile)
{
    if (!profile || profile->GetVideoStreamCount() <= 0)
        return 1;
    const std::shared_ptr<IVideoFormat> video = profile->GetVideoStream(0);
    if (const auto* xvid = dynamic_cast<const IXviDEncoderSettings*>(video.get()))
        return xvid->GetPassMode() > 0 ? 2 : 1;
    if (const auto* h264 = dynamic_cast<const IH264EncoderSettings*>(video.get()))
        return h264->GetPassMode() > 0 ? 2 : 1;
    return 1;
}

int CConversionRunner::GetEncoderRateMode(const IVideoFormat* format, int* target)
{
    if (target)
        *target = 0;
    if (!dynamic_cast<const IXviDEncoderSettings*>(format) && !dynamic_cast<const IH264EncoderSettings*>(format))
        return kRateTargetBitrate;
    return QueryEncoderRateMode(format, nullptr, target);
}

int CConversionRunner::TargetBitrate(int targetKb, double durationMs, double frameRate, int streams,
                                     int audioBitrate, int fallback)
{
    // Without a length there is nothing to share the size over.
    if (!(durationMs > 0.0) || !std::isfinite(durationMs))
        return fallback;
    const std::int64_t frames = std::int64_t(frameRate * durationMs * 0.001);
    const std::int64_t bytes = std::int64_t(targetKb) * 1024 - frames * 24 * streams;
    const std::int64_t perSecond = std::int64_t(8000.0 * double(bytes) / durationMs);
    const std::int64_t bitrate = std::int64_t(double(perSecond - audioBitrate) * 0.98);
    return int(std::clamp<std::int64_t>(bitrate, 64000, 10000000));
}

double CConversionRunner::SizeEstimate(std::int64_t splitBytes, int streams, double frameRate, std::int64_t bitrates)
{
    const double divisor = streams * frameRate * 0.024 + double(bitrates);
    if (!(divisor > 0.0))
        return 0.0;
    return std::max(1000.0, double(splitBytes) * 7840.0 / divisor);
}

void CConversionRunner::CollectSplitPoints(const std::shared_ptr<IComponent>& markers, double taskDuration)
{
    const auto list = Query<ITimeRangeList>(markers);
    if (!list || !list->GetEnabled())
        return;
    for (std::int32_t i = 0; i < list->GetCount(); ++i) {
        const std::int32_t id = list->GetId(i);
        if (!list->GetItemEnabled(id))
            continue;
        double t = 0.0;
        double end = 0.0;
        if (FAILED(list->GetItem(id, t, end)))
            continue;
        if (!(t > kPointTolerance && t < taskDuration - kPointTolerance))
            continue;
        auto at = m_splitPoints.begin();
        bool duplicate = false;
        for (; at != m_splitPoints.end(); ++at) {
            if (*at > t - kPointTolerance && *at < t + kPointTolerance) {
                duplicate = true;
                break;
            }
            if (*at >= t + kPointTolerance)
                break;
        }
        if (!duplicate)
            m_splitPoints.insert(at, t);
    }
}

// The writer makes a piece's pictures at the output rate: a last piece shorter
// than half a picture would have none and could not be finished. A point that
// close to the end is passed over, as one at the end is.
void CConversionRunner::DropPointsInTheLastPicture(const IProfile* profile, double taskDuration)
{
    const std::shared_ptr<IVideoFormat> video =
        profile && profile->GetVideoStreamCount() > 0 ? profile->GetVideoStream(0) : nullptr;
    const double rate = video ? video->GetFrameRate() : 0.0;
    if (!(rate > 0.0))
        return;
    const double halfPicture = 500.0 / rate;
    while (!m_splitPoints.empty() && m_splitPoints.back() > taskDuration - halfPicture)
        m_splitPoints.pop_back();
}

QString CConversionRunner::StatisticsFileName(int segment) const
{
    // Statistics go to the user's own data folder: the program's may not be writable.
    QString folder;
    if (CProductApp* app = CProductApp::Instance())
        folder = app->UserDataFolder();
    if (folder.isEmpty())
        folder = Folders().Get(StandardFolder::LocalData, true);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return WithTrailingSlash(folder) + QStringLiteral("pass_%1_%2.stat").arg(m_statId).arg(segment);
}

// Long: each stream's settings for a pass follow from the others (bitrates, sizes, pass files), set in one sweep.
void CConversionRunner::SetupOutputStreams(IProfile& profile, int pass, int segment, double taskDuration)
{
    const int audioStreams = profile.GetAudioStreamCount();
    const int videoStreams = profile.GetVideoStreamCount();
    std::int64_t audioBitrate = 0;
    int sampleRate = 44100;
    int channels = 2;
    for (int i = 0; i < audioStreams; ++i) {
        const auto audio = profile.GetAudioStream(i);
        if (!audio)
            continue;
        audioBitrate += audio->GetBitrate();
        sampleRate = audio->GetSampleRate();
        channels = audio->GetChannels();
    }
    if (sampleRate <= 0)
        sampleRate = 44100;
    if (channels <= 0 || channels > 8)
        channels = 2;

    if (pass == 0 && segment == 0) {
        while (QFileInfo::exists(StatisticsFileName(0)))
            m_statId = m_random.Next() & 0x7fffffff;
        // Which process the statistics belong to, so a later run can clear them after a kill.
        QFile marker(QFileInfo(StatisticsFileName(0)).absoluteDir().filePath(QStringLiteral("pass_%1.pid").arg(m_statId)));
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
            marker.write(QByteArray::number(qint64(::getpid())));
    }
    std::int64_t videoBitrate = 0;
    double frameRate = 0.0;
    for (int j = 0; j < videoStreams; ++j) {
        const std::shared_ptr<IVideoFormat> video = profile.GetVideoStream(j);
        if (!video)
            continue;
        frameRate = video->GetFrameRate();
        int target = 0;
        const int mode = GetEncoderRateMode(video.get(), &target);
        if (mode == kRateTargetSize) {
            const int bitrate = TargetBitrate(target, taskDuration, frameRate, audioStreams + videoStreams,
                                              int(audioBitrate), video->GetBitrate());
            video->SetBitrate(bitrate);
            videoBitrate += bitrate;
        } else if (mode == kRateTargetBitrate) {
            videoBitrate += video->GetBitrate();
        }
        const QString statFile = StatisticsFileName(segment);
        if (auto* xvid = dynamic_cast<IXviDEncoderSettings*>(video.get())) {
            xvid->SetStatFile(statFile);
            if (xvid->GetPassMode() == 1)
                xvid->SetPassMode(pass == 0 ? 1 : 2);
        }
        if (auto* h264 = dynamic_cast<IH264EncoderSettings*>(video.get())) {
            h264->SetStatFile(statFile);
            if (h264->GetPassMode() == 1 || h264->GetPassMode() == 2)
                h264->SetPassMode(pass == 0 ? 2 : 3);
        }
        profile.SetVideoStream(j, video);
        video->SetPixelFormat(kPixelFormatPlanar420);
        if (m_videoProcessor) {
            CVideoStreamFormat format;
            format.width = video->GetWidth();
            format.height = video->GetHeight();
            format.frameRate = video->GetFrameRate();
            format.aspectX = video->GetAspectX();
            format.aspectY = video->GetAspectY();
            format.pixelFormat = static_cast<std::int32_t>(kPixelFormatPlanar420);
            m_videoProcessor->SetOutputFormat(format);
        }
    }

    m_sizeEstimate = 0.0;
    m_estimateFlag = false;
    if (m_sizeSplit && GetPassCount(&profile) == 2) {
        m_sizeEstimate = SizeEstimate(m_splitSize, audioStreams + videoStreams, frameRate, videoBitrate + audioBitrate);
        m_estimateFlag = m_sizeEstimate > 0.0;
    }

    if (m_audioFormat) {
        WaveFormat pcm;
        pcm.formatTag = kWaveFormatPcm;
        pcm.channels = std::uint16_t(channels);
        pcm.samplesPerSec = std::uint32_t(sampleRate);
        pcm.bitsPerSample = 16;
        pcm.blockAlign = std::uint16_t(channels * 2);
        pcm.avgBytesPerSec = pcm.blockAlign * pcm.samplesPerSec;
        pcm.extraSize = 0;
        m_audioFormat->SetWaveFormat(pcm);
    }
}

void CConversionRunner::DeleteStatisticsFiles(int segments)
{
    for (int k = 0; k < segments; ++k) {
        const QString name = StatisticsFileName(k);
        // libx264 keeps its macroblock-tree data beside the file, and a
        // half-written pass under temporary names.
        for (const QString& path : {name, name + QStringLiteral(".mbtree"), name + QStringLiteral(".temp"),
                                    name + QStringLiteral(".mbtree.temp")})
            QFile::remove(path);
    }
    QFile::remove(QFileInfo(StatisticsFileName(0)).absoluteDir().filePath(QStringLiteral("pass_%1.pid").arg(m_statId)));
}

// ---------------------------------------------------------------- the run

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
        std::shared_ptr<IComponent> task = single;
        if (job)
            job->GetTask(job->GetId(i), task);
        if (const auto reader = Query<IMediaReader>(task))
            reader->SetInterrupt(nullptr);
    }
}

// Long: the run's loop over tasks and passes with its error and stop exits side by side, so no exit is missed.
void CConversionRunner::RunAll(const std::shared_ptr<IConversionJob>& job, const std::shared_ptr<IComponent>& single)
{
    const int count = job ? job->GetCount() : 1;
    const auto taskAt = [&](int i, std::int32_t* id) {
        std::shared_ptr<IComponent> task = single;
        if (job) {
            const std::int32_t taskId = job->GetId(i);
            if (id)
                *id = taskId;
            job->GetTask(taskId, task);
        }
        return task;
    };

    double runTotal = 0.0;
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<IComponent> task = taskAt(i, nullptr);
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
    m_lowDiskWarning = true;

    for (int i = 0; i < count; ++i) {
        m_currentTask.reset();
        std::int32_t id = -1;
        m_currentTask = taskAt(i, &id);
        if (job)
            m_taskId = id;
        const auto task = Query<IConversionTask>(m_currentTask);
        const auto reader = Query<IMediaReader>(m_currentTask);
        const double duration = GetSourceDuration(reader.get());

        m_failed = false;
        m_splitPoints.clear();
        m_sizeEstimate = 0.0;
        m_markerSplit = m_sizeSplit = m_estimateFlag = false;
        std::shared_ptr<IProfile> profile;
        if (task && reader) {
            const std::int32_t flags = task->GetFlags();
            m_splitSize = std::int64_t(task->GetSplitSize()) * 1024;
            m_sizeSplit = (flags & kTaskSplitBySize) != 0;
            profile = task->GetProfile();
            if (flags & kTaskSplitAtMarkers) {
                CollectSplitPoints(task->GetMarkers(), duration);
                DropPointsInTheLastPicture(profile.get(), duration);
            }
            m_markerSplit = !m_splitPoints.empty();
        }
        if (!profile) {
            OnError(ConversionErrorOpenWriter, 0);
            if (Cancelled())
                return;
            continue;
        }

        m_names.clear();
        m_splitTurns.clear();
        m_segmentsInPass = 0;
        RunTask(i, count, *task, *reader, *profile, duration, runTotal);

        // End of the task.
        int result = 0;
        if (m_callback)
            m_callback->OnItemFinished(&result, &m_cancel);
        m_taskId = -1;
        if (m_writer && m_writer->IsOutputOpen())
            FinishWriter(true);
        DeleteStatisticsFiles(m_segmentsInPass);
        m_pending.reset();
        if (Cancelled())
            return;
    }
}

void CConversionRunner::RunTask(int index, int count, IConversionTask& task, IMediaReader& reader, IProfile& profile,
                                double duration, double runTotal)
{
    const int passes = GetPassCount(&profile);
    for (int pass = 0; pass < passes; ++pass) {
        m_working = m_splitPoints;
        m_markerSplit = !m_working.empty();
        m_pending.reset();
        reader.Restart(0.0);
        int segment = 0;
        m_passStart = m_runDone;
        const Step step = RunSegments(index, count, pass, task, reader, profile, duration, runTotal, segment);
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
            m_callback->OnProgress(written, m_runDone, duration, runTotal, 0, 0, &action, &m_cancel);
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

bool CConversionRunner::FinishWriter(bool reportFailure)
{
    CloseSizeWatch();
    if (m_callback)
        m_callback->OnBeforeFinish(&m_cancel);
    // A failed item leaves no file; a stopped one keeps what it wrote, unless
    // the caller wants it gone, but never in place of a file that was there before.
    const bool discard = m_failed || (!m_keepStopped && Cancelled());
    if (discard)
        m_writer->SetProperty(QStringLiteral("Discard"), true);
    else if (Cancelled())
        m_writer->SetProperty(QStringLiteral("ReplaceExisting"), false);
    const HRESULT hr = Guarded([&] { return m_writer->Close(); });
    if (m_callback)
        m_callback->OnFinished(&m_cancel);
    if (FAILED(hr) && reportFailure && !Cancelled() && !discard)
        OnError(ConversionErrorFinish, hr);
    return SUCCEEDED(hr);
}

void CConversionRunner::CloseSizeWatch()
{
    m_sizeWatch.reset();
}

void CConversionRunner::OpenSizeWatch(const QStringList& tempFilesBefore)
{
    CloseSizeWatch();
    // The writer makes the file beside its name and puts it in place when whole.
    auto watch = std::make_unique<QFile>(WorkingFileName(m_outputName));
    if (watch->open(QIODevice::ReadOnly)) {
        m_sizeWatch = std::move(watch);
        return;
    }
    // A writer that works under a temporary name: the one file that appeared.
    QStringList started;
    for (const QString& path : TempFiles(m_outputName)) {
        if (!tempFilesBefore.contains(path))
            started << path;
    }
    if (started.size() == 1) {
        watch = std::make_unique<QFile>(started.front());
        if (watch->open(QIODevice::ReadOnly))
            m_sizeWatch = std::move(watch);
    }
}

CConversionRunner::Step CConversionRunner::RunSegments(int index, int count, int pass, IConversionTask& task,
                                                       IMediaReader& reader, IProfile& profile, double duration,
                                                       double runTotal, int& segment)
{
    for (;;) {
        // The previous file of this pass is done: finish it before the next one starts.
        if (m_writer && m_writer->IsOutputOpen() && FinishSegment() != Step::Go)
            return Step::EndTask;
        if (OpenWriter(task, profile, pass, segment, duration) != Step::Go)
            return Step::EndTask;
        ExpectSegmentLength(reader, duration);
        if (BeginSegment(task, reader, pass, segment) != Step::Go)
            return Step::EndTask;
        const Step step = RunTurns(index, count, pass, segment, reader, duration, runTotal);
        if (step != Step::NewSegment)
            return step;
    }
}

void CConversionRunner::ExpectSegmentLength(IMediaReader& reader, double duration)
{
    // A file of sound alone is encoded in pieces planned by its length: what
    // is left of the source, or up to the next marker. Where a size ends it
    // is not known.
    if (m_sizeSplit)
        return;
    const double position = reader.GetAudioPosition();
    const double end = m_markerSplit && !m_working.empty() ? m_working.front() : duration;
    if (end > position)
        m_writer->SetProperty(QStringLiteral("ExpectedDuration"), end - position);
}

CConversionRunner::Step CConversionRunner::FinishSegment()
{
    m_runDone += SegmentWritten();
    CloseSizeWatch();
    if (m_callback)
        m_callback->OnBeforeFinish(&m_cancel);
    if (Cancelled() && m_keepStopped)
        m_writer->SetProperty(QStringLiteral("ReplaceExisting"), false);
    else if (Cancelled())
        m_writer->SetProperty(QStringLiteral("Discard"), true);
    const HRESULT hr = Guarded([&] { return m_writer->Close(); });
    if (m_callback)
        m_callback->OnFinished(&m_cancel);
    if (Cancelled())
        return Step::EndTask;
    if (FAILED(hr)) {
        OnError(ConversionErrorFinish, hr);
        if (Cancelled())
            return Step::EndTask;
    }
    return Step::Go;
}

CConversionRunner::Step CConversionRunner::OpenWriter(IConversionTask& task, IProfile& profile, int pass, int segment,
                                                      double duration)
{
    m_writer.reset();
    m_writer = CreateMediaWriter();
    if (!m_writer) {
        OnError(ConversionErrorOpenWriter, E_FAIL);
        return Step::EndTask;
    }
    if (m_interrupt)
        m_writer->SetInterrupt(m_interrupt);
    if (m_callback)
        m_callback->OnWriterCreated(&m_cancel);
    if (Cancelled())
        return Step::EndTask;
    // The writer takes the task's container...
    const std::int32_t container = task.GetContainerType();
    HRESULT hr = Guarded([&] { return m_writer->SetContainerType(container); });
    if (FAILED(hr)) {
        OnError(ConversionErrorOpenWriter, hr);
        return Step::EndTask;
    }
    // ...and the profile, set up for this pass and file.
    SetupOutputStreams(profile, pass, segment, duration);
    std::shared_ptr<IProfile> shared = task.GetProfile();
    hr = Guarded([&] { return m_writer->SetProfile(shared); });
    if (FAILED(hr)) {
        OnError(ConversionErrorOpenWriter, hr);
        return Step::EndTask;
    }
    if (const std::shared_ptr<IMediaTags> tags = task.GetTags())
        m_writer->SetTags(tags);
    if (m_callback)
        m_callback->OnWriterConfigured(&m_cancel);
    return Cancelled() ? Step::EndTask : Step::Go;
}

CConversionRunner::Step CConversionRunner::BeginSegment(IConversionTask& task, IMediaReader& reader, int pass,
                                                        int& segment)
{
    // Names are asked in the first pass; later passes write the same files.
    if (pass == 0) {
        QString name;
        if (m_callback)
            m_callback->GetOutputFileName(&name, &m_cancel);
        if (Cancelled())
            return Step::EndTask;
        m_names << name;
        m_outputName = name;
    } else {
        if (segment >= m_names.size())
            throw std::invalid_argument("no output name for the segment");
        m_outputName = m_names[segment];
    }
    const QString name = m_outputName;
    // Writing onto a file being read would destroy it while it converts.
    if (WritesOntoSource(task, name)) {
        AppLog("conversion: the output is one of the sources\n");
        OnError(ConversionErrorStartWriting, E_MEDIA_SAME_FILE);
        return Step::EndTask;
    }
    RemoveStaleFiles(name);
    const QStringList tempBefore = TempFiles(m_outputName);
    m_nameHeldOldFile = QFileInfo::exists(name);
    const HRESULT hr = Guarded([&] { return m_writer->BeginWrite(name); });
    if (FAILED(hr)) {
        OnError(ConversionErrorStartWriting, hr);
        return Step::EndTask;
    }
    OpenSizeWatch(tempBefore);
    ++segment;
    m_segmentsInPass = std::max(m_segmentsInPass, segment);
    m_turns = 0;
    // Picture and sound go through only where both the task and the writer have them.
    m_videoOn = reader.GetVideoStreamCount() > 0 && m_writer->GetVideoStreamCount() > 0;
    m_audioOn = reader.GetAudioStreamCount() > 0 && m_writer->GetAudioStreamCount() > 0;
    m_writerAudio = m_writer->GetAudioStreamCount() > 0;
    if (m_callback)
        m_callback->OnSegmentStarted(&m_cancel);
    return Cancelled() ? Step::EndTask : Step::Go;
}

CConversionRunner::Step CConversionRunner::CheckFreeSpace()
{
    qint64 free = 0;
    if (!DiskSpace().FreeBytes(m_outputName, free))
        return Step::Go;
    if (free < kLowDiskWarning && free >= kLowDiskFloor) {
        if (m_lowDiskWarning) {
            m_lowDiskWarning = false;
            OnError(ConversionErrorLowDiskSpace, int(free / 1024 / 1024));
            if (Cancelled())
                return Step::EndPass;
        }
    }
    if (free < kLowDiskFloor) {
        OnError(ConversionErrorLowDiskSpace, int(free / 1024 / 1024));
        if (Cancelled())
            return Step::EndPass;
        if (!DiskSpace().FreeBytes(m_outputName, free) || free < kLowDiskFloor) {
            // The file cannot be finished: the item failed, whatever was written.
            OnError(ConversionErrorWriteSample, E_DISK_FULL);
            return Step::EndPass;
        }
    }
    return Step::Go;
}

bool CConversionRunner::SizeSplitTest(int index, int count, int pass, int segment, IMediaReader& reader)
{
    ++m_turns;
    std::int64_t size = 0;
    if (m_sizeWatch)
        size = m_sizeWatch->size();
    else if (QFileInfo info(m_outputName); !m_nameHeldOldFile && info.exists())
        size = info.size();
    // The index a file gets as it closes is part of its size: a long piece's
    // outgrows the margin.
    QVariant indexBytes;
    if (SUCCEEDED(m_writer->GetProperty(QStringLiteral("IndexBytes"), indexBytes)))
        size += indexBytes.toLongLong();
    if (pass == 1) {
        const int recorded = segment - 1;
        size = recorded < int(m_splitTurns.size()) && m_splitTurns[std::size_t(recorded)] == m_turns
            ? (std::int64_t(1) << 40)
            : 0;
    }
    const double written = m_videoOn ? m_writer->GetVideoWritten() : m_writer->GetAudioWritten();
    bool split = size + m_sizeMargin > m_splitSize || (m_estimateFlag && written + 250.0 > m_sizeEstimate);
    // A split size below the margin would otherwise start empty files forever.
    if (!(written > 0.0))
        split = false;
    if (split && index > 0 && index == count - 1) {
        const double remaining = m_videoOn ? reader.GetVideoDuration() - reader.GetVideoPosition()
                                           : reader.GetAudioDuration() - reader.GetAudioPosition();
        if (remaining < 100.0)
            split = false;
    }
    if (split && pass == 0)
        m_splitTurns.push_back(m_turns);
    return split;
}

CConversionRunner::Step CConversionRunner::RunTurns(int index, int count, int pass, int segment,
                                                    IMediaReader& reader, double duration, double runTotal)
{
    const WaveFormat pcm = m_audioFormat ? m_audioFormat->GetWaveFormat() : WaveFormat{};
    for (;;) {
        if (CheckFreeSpace() == Step::EndPass)
            return Step::EndPass;
        if (m_sizeSplit && SizeSplitTest(index, count, pass, segment, reader))
            return Step::NewSegment;
        Turn turn;
        if (m_videoOn && WriteVideoTurn(reader, turn) != Step::Go)
            return Step::EndPass;
        if (m_writerAudio && WriteAudioTurn(reader, pcm, duration, turn) != Step::Go)
            return Step::EndPass;
        if (turn.newSegment)
            return Step::NewSegment;
        Idle();
        const Step step = ReportProgress(duration, runTotal);
        if (step != Step::Go)
            return step;
        if (turn.exhausted)
            return Step::EndPass;
    }
}

// One picture per turn, cut at a marker when it crosses one.
CConversionRunner::Step CConversionRunner::WriteVideoTurn(IMediaReader& reader, Turn& turn)
{
    std::shared_ptr<IMediaSample> sample;
    if (m_pending) {
        sample = std::move(m_pending);
    } else {
        const HRESULT hr = Guarded([&] { return reader.ReadVideoSample(sample); });
        if (FAILED(hr)) {
            OnError(ConversionErrorReadSample, hr);
            return Step::EndPass;
        }
    }
    if (!sample) {
        turn.exhausted = true;
        return Step::Go;
    }
    if (m_markerSplit) {
        const double position = reader.GetVideoPosition();
        const double point = m_working.front();
        if (point < position) {
            if (m_writer->GetVideoWritten() > 0.0) {
                std::shared_ptr<IMediaSample> rest = sample->Clone();
                const double d = sample->GetDuration();
                const double cut = std::min(position - point, d);
                sample->SetDuration(d - cut);
                if (rest && cut > kPointTolerance) {
                    rest->SetStart(rest->GetStart() + d - cut);
                    rest->SetEnd(rest->GetEnd() + d - cut);
                    rest->SetDuration(cut);
                    m_pending = rest;
                }
                turn.newSegment = true;
            }
            m_working.erase(m_working.begin());
            m_markerSplit = !m_working.empty();
        }
    }
    m_lastVideoSample = sample;
    const HRESULT hr = Guarded([&] { return m_writer->WriteVideoSample(sample); });
    if (FAILED(hr)) {
        OnError(ConversionErrorWriteSample, hr);
        return Step::EndPass;
    }
    return Step::Go;
}

// Sound up to where the picture has got to, or the next piece of sound alone.
CConversionRunner::Step CConversionRunner::WriteAudioTurn(IMediaReader& reader, const WaveFormat& pcm, double duration,
                                                          Turn& turn)
{
    double amount = 0.0;
    if (m_videoOn) {
        amount = m_writer->GetVideoWritten() - m_writer->GetAudioWritten();
    } else {
        const double position = reader.GetAudioPosition();
        if (m_markerSplit) {
            const double gap = m_working.front() - position;
            if (gap <= m_audioChunk) {
                amount = gap;
                m_working.erase(m_working.begin());
                m_markerSplit = !m_working.empty();
                turn.newSegment = true;
            } else {
                amount = m_audioChunk;
            }
        } else if (duration - position <= m_audioChunk) {
            amount = duration - position;
            turn.exhausted = true;
        } else {
            amount = m_audioChunk;
        }
    }
    const std::int64_t bytes = std::int64_t(amount * pcm.samplesPerSec * 0.001) * pcm.blockAlign;
    if (bytes <= 0)
        return Step::Go;
    std::shared_ptr<IMediaSample> sample;
    if (m_audioOn) {
        const HRESULT hr = Guarded([&] { return reader.ReadAudioSample(amount, sample); });
        if (FAILED(hr)) {
            OnError(ConversionErrorReadSample, hr);
            return Step::EndPass;
        }
    }
    if (!sample && m_videoOn)
        sample = Silence(pcm, bytes); // sound the source does not have, as long as the picture
    else if (!sample)
        turn.exhausted = true;
    if (sample) {
        const HRESULT hr = Guarded([&] { return m_writer->WriteAudioSample(sample); });
        if (FAILED(hr)) {
            OnError(ConversionErrorWriteSample, hr);
            return Step::EndPass;
        }
    }
    return Step::Go;
}

std::shared_ptr<IMediaSample> CConversionRunner::Silence(const WaveFormat& pcm, std::int64_t bytes)
{
    std::shared_ptr<IMediaSample> sample = CreateMediaSample();
    if (!sample)
        return nullptr;
    CAudioStreamFormat format;
    format.codecId = 65536;
    format.sampleRate = int(pcm.samplesPerSec);
    format.channels = pcm.channels;
    format.blockAlign = pcm.blockAlign;
    format.bitsPerSample = 16;
    if (FAILED(sample->SetFormat(format)) || bytes > INT32_MAX || FAILED(sample->SetSize(std::int32_t(bytes)))
        || !sample->GetBuffer())
        return nullptr;
    std::fill_n(sample->GetBuffer(), bytes, std::uint8_t(0));
    return sample;
}

// Progress at most once a second; the callback may ask for a new file.
CConversionRunner::Step CConversionRunner::ReportProgress(double duration, double runTotal)
{
    const std::int64_t now = NowSeconds();
    if (now == m_lastReport)
        return Cancelled() ? Step::EndPass : Step::Go;
    m_lastReport = now;
    int action = 0;
    const double written = SegmentWritten();
    if (m_callback)
        m_callback->OnProgress(written, m_runDone + written, duration, runTotal, 0, 0, &action, &m_cancel);
    if (Cancelled())
        return Step::EndPass;
    return action == 1 ? Step::NewSegment : Step::Go;
}
