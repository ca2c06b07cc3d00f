#pragma once

#include "conversion/ConversionCallback.h"
#include "conversion/ConversionRunner.h"
#include "engine/ProfileInterfaces.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A runner whose step rules, and what they leave, are open to the tests.
class CRunnerUnderTest final : public CConversionRunner {
public:
    using CConversionRunner::CollectSplitPoints;
    using CConversionRunner::EstimateFlag;
    using CConversionRunner::GetEncoderRateMode;
    using CConversionRunner::GetPassCount;
    using CConversionRunner::PcmFormat;
    using CConversionRunner::SetSizeSplit;
    using CConversionRunner::SetupOutputStreams;
    using CConversionRunner::SizeEstimate;
    using CConversionRunner::SizeEstimateMs;
    using CConversionRunner::SplitPoints;
    using CConversionRunner::StatisticsFileName;
    using CConversionRunner::StatisticsId;
};

// A shipped PSP profile (index in the file), as a copy of its own.
std::shared_ptr<IProfile> ShippedPspProfile(int index = 0);

// Records every call as a line ("created", "name", "progress" ...) and hands
// out the names it is given; cancels when the hook says so.
class CRecordingCallback : public IConversionCallback {
public:
    int OnSegmentStarted(std::int16_t* cancel) override { return Note(QStringLiteral("started"), cancel); }
    int OnItemFinished(int* result, std::int16_t* cancel) override;
    int OnWriterCreated(std::int16_t* cancel) override { return Note(QStringLiteral("created"), cancel); }
    int OnWriterConfigured(std::int16_t* cancel) override { return Note(QStringLiteral("configured"), cancel); }
    int OnBeforeFinish(std::int16_t* cancel) override { return Note(QStringLiteral("finishing"), cancel); }
    int OnFinished(std::int16_t* cancel) override { return Note(QStringLiteral("finished"), cancel); }
    int GetOutputFileName(QString* name, std::int16_t* cancel) override;
    int OnProgress(double segmentWritten, double runDone, double taskDuration, double runTotal, int, int, int* action,
                   std::int16_t* cancel) override;
    int OnError(int code, int value, std::int16_t* cancel) override;

    int Note(const QString& event, std::int16_t* cancel);
    int Count(const QString& event) const { return m_events.count(event); }

    QStringList m_events;
    QStringList m_names;     // handed out in order; when empty, m_folder + "out_<n>.psp"
    QString m_folder;
    QStringList m_given;
    QList<QPair<int, int>> m_errors;
    struct Progress {
        double segmentWritten, runDone, taskDuration, runTotal;
    };
    QList<Progress> m_progress;
    // Called for each event; return true to set the cancel value.
    std::function<bool(const QString& event)> m_cancelAt;
    std::function<int(int call)> m_progressAction;
};
