#pragma once

#include <QString>

#include <cstdint>

// Error codes a conversion reports through IConversionCallback::OnError.
enum ConversionError {
    ConversionErrorException = 2,    // value -1: something unexpected; the run ends
    ConversionErrorOpenWriter = 3,   // value 0 (no profile) or the engine's result
    ConversionErrorStartWriting = 4, // the output file could not be started
    ConversionErrorFinish = 5,       // the output file could not be finished
    ConversionErrorReadSample = 6,
    ConversionErrorWriteSample = 7,
    ConversionErrorLowDiskSpace = 8, // value: free space in MiB
};

// The codes that fail the task they come from: all but the low-disk warning.
constexpr bool FailsTheTask(int code)
{
    return code >= ConversionErrorException && code <= ConversionErrorWriteSample;
}

// Free space on the output's drive below which no file can be finished: the
// run then reports low disk space at every turn, and goes on only once there
// is this much again.
constexpr int kLowDiskFloorMiB = 5;
constexpr std::int64_t kLowDiskFloorBytes = std::int64_t(kLowDiskFloorMiB) * 1024 * 1024;

// What a conversion run reports to its caller. Every operation gets the run's
// cancel value: setting it to any non-zero value (callers use -1) stops the
// run at the next step. Return values are ignored.
class IConversionCallback {
public:
    IConversionCallback() = default;
    virtual ~IConversionCallback() = default;

    // An output file was started, before its first sample.
    virtual int OnSegmentStarted(std::int16_t* /*cancel*/) { return 0; }
    // At the end of every task; result is always 0.
    virtual int OnItemFinished(int* /*result*/, std::int16_t* /*cancel*/) { return 0; }
    virtual int OnWriterCreated(std::int16_t* /*cancel*/) { return 0; }
    // Container, profile and tags are set on the writer.
    virtual int OnWriterConfigured(std::int16_t* /*cancel*/) { return 0; }
    virtual int OnBeforeFinish(std::int16_t* /*cancel*/) { return 0; }
    virtual int OnFinished(std::int16_t* /*cancel*/) { return 0; }
    virtual int Reserved1(std::int32_t, std::int32_t, std::int32_t) { return 0; }
    virtual int Reserved2(std::int32_t, std::int32_t) { return 0; }
    // Once per output file of the first pass; name comes in empty.
    virtual int GetOutputFileName(QString* /*name*/, std::int16_t* /*cancel*/) { return 0; }
    // At most once a second and at the end of each pass. Times in ms. Setting
    // action to 1 finishes the current output file and goes on in a new one.
    virtual int OnProgress(double /*segmentWritten*/, double /*runDone*/, double /*taskDuration*/,
                           double /*runTotal*/, int /*unused1*/, int /*unused2*/, int* /*action*/,
                           std::int16_t* /*cancel*/)
    {
        return 0;
    }
    virtual int OnError(int /*code*/, int /*value*/, std::int16_t* /*cancel*/) { return 0; }
    // Often during the run (at least every few tens of ms, also while a read
    // waits), so the caller can keep its window alive and pause or stop.
    virtual int OnIdle(std::int16_t* /*cancel*/) { return 0; }

    IConversionCallback(const IConversionCallback&) = delete;
    IConversionCallback& operator=(const IConversionCallback&) = delete;
};
