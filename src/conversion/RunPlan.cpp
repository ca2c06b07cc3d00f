#include "conversion/RunPlan.h"

#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "conversion/SoundExport.h"
#include "engine/ConversionInterfaces.h"
#include "engine/ProfileComponents.h"
#include "framework/LogFile.h"
#include "profiles/Catalogue.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

QString Canonical(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// A job built anew as the user's choices stand now, its task set up for the
// run: flags, split size and the markers to split at.
bool SetUpTask(COutputJob& job, const RunOptions& options)
{
    // A job that does not build all the way still runs: the run tells what failed.
    job.RebuildForRun();
    const std::shared_ptr<IConversionTask>& task = job.Task();
    if (!task)
        return false;
    const std::shared_ptr<IComponent> markers = options.byMarkers ? job.CreateMarkerList() : nullptr;
    task->SetFlags(options.TaskFlags());
    task->SetSplitSize(options.SplitKb());
    task->SetMarkers(markers);
    return true;
}

// A profile of the one sound stream of the format.
std::shared_ptr<IProfile> SoundProfile(const SoundFormat& format)
{
    const std::shared_ptr<IAudioFormat> audio = CreateAudioFormat(format.codecRow);
    const std::shared_ptr<IProfile> profile = CreateProfileComponent();
    if (!audio || !profile)
        return nullptr;
    audio->SetBitrate(format.bitrate);
    audio->SetSampleRate(format.sampleRate);
    audio->SetChannels(format.channels);
    profile->AddStream(audio);
    return profile;
}

} // namespace

std::int32_t RunOptions::TaskFlags() const
{
    return (bySize ? kTaskSplitBySize : 0) | (byMarkers ? kTaskSplitAtMarkers : 0);
}

CRunPlan::CRunPlan() = default;

CRunPlan::~CRunPlan() = default;

void CRunPlan::Clear()
{
    m_kind = Kind::None;
    m_splitting = false;
    m_work.reset();
    m_soundJob.reset();
    m_joinedTask.reset();
    m_items.clear();
    m_refusal.clear();
}

bool CRunPlan::PlanList(const std::vector<CMediaItem*>& items, CMediaItem* joinItem, const RunOptions& options)
{
    Clear();
    m_kind = joinItem ? Kind::Joined : Kind::Separate;
    m_splitting = options.byMarkers || options.bySize;
    const std::shared_ptr<IConversionJob> job = CreateConversionJob();
    const bool planned =
        job && (joinItem ? PlanJoined(*job, items, *joinItem, options) : PlanSeparate(*job, items, options));
    if (!planned) {
        AppLog("conversion: the job could not be built\n");
        return false;
    }
    if (job->GetCount() == 0) {
        // A run that would make nothing is no completed run.
        AppLog("conversion: everything is cut away, nothing to convert\n");
        m_refusal = QStringLiteral("Everything is cut away in the editor: there is nothing to convert.");
        return false;
    }
    m_work = job;
    return true;
}

bool CRunPlan::PlanSeparate(IConversionJob& job, const std::vector<CMediaItem*>& items, const RunOptions& options)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        CMediaItem* item = items[i];
        if (!item || !item->OutputJob() || !SetUpTask(*item->OutputJob(), options))
            return false;
        item->SetRunIndex(static_cast<std::int32_t>(i));
        if (item->OutputJob()->IsCutWhole()) {
            AppLogText(QStringLiteral("conversion: %1 is cut whole, left out\n").arg(item->SourcePath()));
            item->SetTaskId(-1);
            continue;
        }
        std::int32_t id = -1;
        if (FAILED(job.AddTask(item->OutputJob()->Task(), id)))
            return false;
        item->SetTaskId(id);
        m_items[id] = item;
    }
    return true;
}

bool CRunPlan::PlanJoined(IConversionJob& job, const std::vector<CMediaItem*>& items, CMediaItem& joinItem,
                          const RunOptions& options)
{
    COutputJob* joined = joinItem.OutputJob();
    if (!joined || !SetUpTask(*joined, options))
        return false;
    if (joined->IsCutWhole()) {
        AppLog("conversion: the joined files are cut whole, nothing to convert\n");
        return true;
    }
    std::int32_t id = -1;
    if (FAILED(job.AddTask(joined->Task(), id)))
        return false;
    joinItem.SetTaskId(id);
    m_joinedTask = joined->Task();
    for (CMediaItem* source : joined->Sources()) {
        // Without a picture segment the run could not tell where it reads: refuse it.
        if (!source)
            return false;
        if (source->VideoTracks().empty()) {
            m_refusal = QStringLiteral("%1 has no picture: only files with a picture can be joined.")
                            .arg(QDir::toNativeSeparators(source->SourcePath()));
            return false;
        }
        const auto place = std::find(items.begin(), items.end(), source);
        source->SetRunIndex(place == items.end() ? -1 : static_cast<std::int32_t>(place - items.begin()));
        m_items[source->VideoTracks().front()->m_segmentId] = source;
    }
    return true;
}

HRESULT CRunPlan::PlanSound(const SoundExport& sound)
{
    Clear();
    m_kind = Kind::Sound;
    const std::shared_ptr<IProfile> profile = SoundProfile(sound.format);
    if (!profile)
        return E_INVALIDARG;
    auto job = std::make_unique<COutputJob>(nullptr);
    job->Sources() = sound.sources;
    job->CutRegions() = sound.cuts;
    // A job that does not build all the way still runs, as the list's do: the
    // run tells what failed (a file gone since it was opened).
    job->Rebuild(false, true, true, profile, sound.format.container);
    // Cut whole, nothing of the sound is left to export: no file at all.
    if (job->IsCutWhole())
        return S_FALSE;
    m_work = job->Task();
    m_soundJob = std::move(job);
    return S_OK;
}

CMediaItem* CRunPlan::ItemOf(std::int32_t id) const
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

std::int32_t CRunPlan::JoinedSegment() const
{
    return m_joinedTask ? m_joinedTask->GetCurrentSegmentId(0) : -1;
}

int CRunPlan::OutputIndex(std::int32_t taskId) const
{
    switch (m_kind) {
    case Kind::Joined:
    case Kind::Sound: return 0;
    case Kind::Separate: {
        const CMediaItem* item = ItemOf(taskId);
        return item ? item->RunIndex() : -1;
    }
    case Kind::None: break;
    }
    return -1;
}

bool CRunPlan::IsSource(const QString& path) const
{
    if (path.isEmpty())
        return false;
    const QString candidate = Canonical(path);
    // A joined plan holds every file it joins, by its picture segment.
    for (const auto& [id, item] : m_items) {
        if (item && Canonical(item->SourcePath()) == candidate)
            return true;
    }
    return false;
}
