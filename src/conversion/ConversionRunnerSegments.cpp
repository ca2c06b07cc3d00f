// The files of a pass: a writer for each, opened, named and begun, the size
// it has reached, and its close before the next one starts.
#include "conversion/ConversionRunner.h"

#include "engine/OutputFiles.h"
#include "framework/LogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace {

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

CConversionRunner::Step CConversionRunner::RunSegments(const PassInputs& in, int& segment)
{
    for (;;) {
        // The previous file of this pass is done: finish it before the next one starts.
        if (m_writer && m_writer->IsOutputOpen() && FinishSegment() != Step::Go)
            return Step::EndTask;
        if (OpenWriter(in, segment) != Step::Go)
            return Step::EndTask;
        ExpectSegmentLength(in);
        if (BeginSegment(in, segment) != Step::Go)
            return Step::EndTask;
        const Step step = RunTurns(in, segment);
        if (step != Step::NewSegment)
            return step;
    }
}

void CConversionRunner::ExpectSegmentLength(const PassInputs& in)
{
    // A file of sound alone is encoded in pieces planned by its length: what
    // is left of the source, or up to the next marker. Where a size ends it
    // is not known.
    if (m_sizeSplit)
        return;
    const double position = in.reader.GetAudioPosition();
    const double end = m_markerSplit && !m_working.empty() ? m_working.front() : in.duration;
    if (end > position)
        m_writer->SetProperty(QStringLiteral("ExpectedDuration"), end - position);
}

CConversionRunner::Step CConversionRunner::FinishSegment()
{
    m_runDone += SegmentWritten();
    const HRESULT hr = CloseOutput();
    if (Cancelled())
        return Step::EndTask;
    if (FAILED(hr)) {
        OnError(ConversionErrorFinish, hr);
        if (Cancelled())
            return Step::EndTask;
    }
    return Step::Go;
}

CConversionRunner::Step CConversionRunner::OpenWriter(const PassInputs& in, int segment)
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
    const std::int32_t container = in.task.GetContainerType();
    HRESULT hr = Guarded([&] { return m_writer->SetContainerType(container); });
    if (FAILED(hr)) {
        OnError(ConversionErrorOpenWriter, hr);
        return Step::EndTask;
    }
    // ...and the profile, set up for this pass and file.
    SetupOutputStreams(in.profile, in.pass, segment, in.duration);
    std::shared_ptr<IProfile> shared = in.task.GetProfile();
    hr = Guarded([&] { return m_writer->SetProfile(shared); });
    if (FAILED(hr)) {
        OnError(ConversionErrorOpenWriter, hr);
        return Step::EndTask;
    }
    if (const std::shared_ptr<IMediaTags> tags = in.task.GetTags())
        m_writer->SetTags(tags);
    if (m_callback)
        m_callback->OnWriterConfigured(&m_cancel);
    return Cancelled() ? Step::EndTask : Step::Go;
}

CConversionRunner::Step CConversionRunner::BeginSegment(const PassInputs& in, int& segment)
{
    // Names are asked in the first pass; later passes write the same files.
    if (in.pass == 0) {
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
    if (WritesOntoSource(in.task, name)) {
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
    m_videoOn = in.reader.GetVideoStreamCount() > 0 && m_writer->GetVideoStreamCount() > 0;
    m_audioOn = in.reader.GetAudioStreamCount() > 0 && m_writer->GetAudioStreamCount() > 0;
    m_writerAudio = m_writer->GetAudioStreamCount() > 0;
    if (m_callback)
        m_callback->OnSegmentStarted(&m_cancel);
    return Cancelled() ? Step::EndTask : Step::Go;
}

bool CConversionRunner::SizeSplitTest(const PassInputs& in, int segment)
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
    if (in.pass == 1) {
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
    if (split && in.index > 0 && in.index == in.count - 1) {
        const double remaining = m_videoOn ? in.reader.GetVideoDuration() - in.reader.GetVideoPosition()
                                           : in.reader.GetAudioDuration() - in.reader.GetAudioPosition();
        if (remaining < 100.0)
            split = false;
    }
    if (split && in.pass == 0)
        m_splitTurns.push_back(m_turns);
    return split;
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

