#pragma once

#include "conversion/ConversionCallback.h"
#include "engine/ConversionInterfaces.h"
#include "engine/ProfileInterfaces.h"
#include "framework/Random.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CRunInterrupt;
class QFile;

// Convert's answer for nothing to convert (neither a job nor a task).
constexpr HRESULT kConvertNothingToConvert = static_cast<HRESULT>(0x80040308u);

// Converts a job (or one task): for each task, each encoding pass and each
// output file it makes a writer, asks the caller for the file name (first
// pass only), copies the samples across and closes the file, reporting through
// the callback. Synchronous on the caller's thread; one runner per run.
class CConversionRunner {
public:
    CConversionRunner();
    virtual ~CConversionRunner();
    CConversionRunner(const CConversionRunner&) = delete;
    CConversionRunner& operator=(const CConversionRunner&) = delete;

    void SetCallback(IConversionCallback* callback) { m_callback = callback; }
    // The stop shared with every reader and writer of the run; the runner
    // calls the callback's OnIdle while a read waits.
    void SetInterrupt(const std::shared_ptr<CRunInterrupt>& interrupt);
    // Whether a stopped run keeps the part of the file it wrote (it does
    // unless told otherwise); a file that was there before stays either way.
    void SetKeepStopped(bool keep) { m_keepStopped = keep; }
    // Milliseconds of run time between two OnIdle calls at most.
    static constexpr qint64 kIdleIntervalMs = 40;

    virtual HRESULT GetCurrentTaskId(std::int32_t* id);
    virtual HRESULT GetCurrentTask(std::shared_ptr<IComponent>* task);
    virtual HRESULT GetCurrentOutputFileName(QString* name);
    virtual HRESULT GetCurrentWriter(std::shared_ptr<IMediaFile>* writer);
    virtual HRESULT GetLastVideoSample(std::shared_ptr<IMediaSample>* sample);
    // kConvertNothingToConvert for null or an object that is neither a job nor
    // a task; otherwise 0, errors having gone through the callback.
    virtual HRESULT Convert(const std::shared_ptr<IComponent>& jobOrTask);
    // What the run had done (ms) when the current task's pass began: a split
    // task's progress is what the run did since, over all of its files.
    double PassStart() const { return m_passStart; }
    // Why the run's first failed write failed, in words; empty when none did or the writer cannot tell.
    const QString& ErrorText() const { return m_errorText; }

    // Rules of a run that others follow too.
    static double GetSourceDuration(IMediaReader* reader);
    // The video bitrate that fills a target size; the format's own when the duration is unknown.
    static int TargetBitrate(int targetKb, double durationMs, double frameRate, int streams, int audioBitrate,
                             int fallback);

protected:
    // The rules of the run's steps, and what they leave; a test's subclass
    // opens them.
    static int GetPassCount(const IProfile* profile);
    // 0 the bitrate rules, 1 a target size (KB in target), 2 another rate control.
    static int GetEncoderRateMode(const IVideoFormat* format, int* target);
    // Length that fits a size split in two-pass encoding; 0 when it cannot be worked out.
    static double SizeEstimate(std::int64_t splitBytes, int streams, double frameRate, std::int64_t bitrates);
    void CollectSplitPoints(const std::shared_ptr<IComponent>& markers, double taskDuration);
    void DropPointsInTheLastPicture(const IProfile* profile, double taskDuration);
    void SetupOutputStreams(IProfile& profile, int pass, int segment, double taskDuration);
    QString StatisticsFileName(int segment) const;

    std::uint32_t StatisticsId() const { return m_statId; }
    const std::vector<double>& SplitPoints() const { return m_splitPoints; }
    double SizeEstimateMs() const { return m_sizeEstimate; }
    bool EstimateFlag() const { return m_estimateFlag; }
    void SetSizeSplit(bool on, std::int64_t bytes)
    {
        m_sizeSplit = on;
        m_splitSize = bytes;
    }
    const std::shared_ptr<IAudioFormat>& PcmFormat() const { return m_audioFormat; }

private:
    enum class Step { Go, NewSegment, EndPass, EndTask };
    // What the steps of a task's pass work on: the task's place among the
    // run's tasks, what it reads and is written with, its length and the
    // whole run's (ms, each task once a pass), and the pass.
    struct PassInputs {
        int index;
        int count;
        IConversionTask& task;
        IMediaReader& reader;
        IProfile& profile;
        double duration;
        double runTotal;
        int pass;
    };
    // Split points (ms) closer than this are one.
    static constexpr double kPointTolerance = 0.0001;

    // Engine calls whose exceptions count as a failed call.
    template <class F>
    static HRESULT Guarded(F&& call)
    {
        try {
            return call();
        } catch (...) {
            return -1;
        }
    }

    void LetGoOfTasks(const std::shared_ptr<IConversionJob>& job, const std::shared_ptr<IComponent>& single);

    void RunAll(const std::shared_ptr<IConversionJob>& job, const std::shared_ptr<IComponent>& single);
    // Every task of the run prepared; the run's whole length, each task once a pass (ms).
    double PrepareTasks(const std::shared_ptr<IConversionJob>& job, const std::shared_ptr<IComponent>& single,
                        int count);
    // A task's state made new and its splits read; its profile, null when it cannot convert.
    std::shared_ptr<IProfile> StartTask(IConversionTask* task, IMediaReader* reader, double duration);
    // After a task's passes: its file closed and its statistics gone.
    void FinishTask();
    // Its passes, each with pass 0 and up in the inputs.
    void RunTask(PassInputs in);
    Step RunSegments(const PassInputs& in, int& segment);
    Step RunTurns(const PassInputs& in, int segment);
    void ExpectSegmentLength(const PassInputs& in);
    Step FinishSegment();
    Step OpenWriter(const PassInputs& in, int segment);
    Step BeginSegment(const PassInputs& in, int& segment);
    // What one turn of writing found: the source ended, or a marker starts a new file.
    struct Turn {
        bool exhausted = false;
        bool newSegment = false;
    };
    Step WriteVideoTurn(IMediaReader& reader, Turn& turn);
    Step WriteAudioTurn(const PassInputs& in, const WaveFormat& pcm, Turn& turn);
    static std::shared_ptr<IMediaSample> Silence(const WaveFormat& pcm, std::int64_t bytes);
    Step ReportProgress(const PassInputs& in);
    Step CheckFreeSpace();
    bool SizeSplitTest(const PassInputs& in, int segment);
    OutputFate ClosingFate() const;
    // The file being written closed to its fate; a failure to finish a file
    // that was to stay, else S_OK.
    HRESULT CloseOutput();
    // At the end of a task or a pass; a failure to finish is reported when asked.
    void FinishWriter(bool reportFailure);
    void OpenSizeWatch(const QStringList& tempFilesBefore);
    void CloseSizeWatch();
    double SegmentWritten();
    void ClaimStatisticsId();
    void DeleteStatisticsFiles(int segments);
    std::int64_t NowSeconds() const;
    bool Cancelled() const;
    void Idle();
    bool WritesOntoSource(IConversionTask& task, const QString& name) const;
    void RemoveStaleFiles(const QString& outputName);
    void RemoveStaleStatistics();

    int OnError(int code, int value);
    QString MissingSourceText() const;
    QString CutSourceText() const;

    IConversionCallback* m_callback = nullptr;
    std::shared_ptr<CRunInterrupt> m_interrupt;
    qint64 m_lastIdle = 0;
    bool m_inIdle = false;
    bool m_failed = false;   // the current task failed: its open file is discarded
    bool m_runFailed = false; // some task failed, or the run ended for want of disk space
    bool m_keepStopped = true;
    QString m_errorText;
    QStringList m_cleanFolders; // output folders already rid of files of runs that ended early
    bool m_markerSplit = false;
    bool m_sizeSplit = false;
    bool m_estimateFlag = false;
    std::int64_t m_splitSize = 0;
    double m_sizeEstimate = 0.0;
    std::vector<double> m_splitPoints;
    std::int32_t m_taskId = -1;
    QString m_outputName;
    std::uint32_t m_statId = 0;
    CRandom m_random;
    std::int64_t m_sizeMargin = 1048576;
    std::int32_t m_audioChunk = 500;
    std::shared_ptr<IAudioFormat> m_audioFormat;
    std::shared_ptr<IVideoProcessor> m_videoProcessor;
    std::shared_ptr<IMediaSample> m_lastVideoSample;
    std::shared_ptr<IMediaSample> m_pending;
    std::shared_ptr<IComponent> m_currentTask;
    std::shared_ptr<IMediaFile> m_writer;

    // Run state.
    std::int16_t m_cancel = 0;
    double m_runDone = 0.0;
    double m_passStart = 0.0;
    std::int64_t m_lastReport = 0;
    bool m_lowDiskWarning = true;
    std::vector<double> m_working; // split points left in this pass
    std::vector<int> m_splitTurns; // turn counts of the first pass's size splits
    QStringList m_names;           // output names of the task, by segment
    int m_turns = 0;
    int m_segmentsInPass = 0;
    bool m_videoOn = false;
    bool m_audioOn = false;
    bool m_writerAudio = false;
    std::unique_ptr<QFile> m_sizeWatch;
    // The output's name held a file before this segment began: the file that
    // the new one will replace, whose size says nothing of what is written.
    bool m_nameHeldOldFile = false;
};
