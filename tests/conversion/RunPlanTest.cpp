// What a run converts, as its plan makes it of the list and the options:
// the tasks of the job, their flags, size and markers, each item's place and
// task, and the refusals.
#include "ConversionTestSupport.h"

#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "conversion/RunPlan.h"
#include "conversion/SoundExport.h"
#include "engine/ConversionInterfaces.h"
#include "profiles/Catalogue.h"
#include "support/MediaFixtures.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

constexpr std::int32_t kPspContainer = 122;

// Three opened clips, each with its own output job, and the item that joins
// them, every job built with the PSP profile as a run builds them.
class RunPlanTest : public testing::Test {
protected:
    RunPlanTest()
    {
        InstallOutputJobServices();
        const char* clips[] = {"clip.avi", "clip.mp4", "clip.mkv"};
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            m_items[i] = std::make_unique<CMediaItem>(nullptr);
            EXPECT_EQ(m_items[i]->Open(false, Clip(clips[i])), 0);
            m_list.push_back(m_items[i].get());
        }
        m_join.SetOutputJob(std::make_shared<COutputJob>(nullptr));
        m_join.OutputJob()->Sources() = m_list;
    }
    ~RunPlanTest() override { SetMediaItemServices({}); }

    void Build(COutputJob& job) { EXPECT_EQ(job.Rebuild(false, true, true, ShippedPspProfile(), kPspContainer), S_OK); }
    // A cut over the whole of a job's timeline.
    void CutWhole(COutputJob& job)
    {
        job.CutRegions() = {{0.0, 60000.0}};
        Build(job);
    }
    std::shared_ptr<IConversionJob> Job() const { return std::dynamic_pointer_cast<IConversionJob>(m_plan.Work()); }

    std::array<std::unique_ptr<CMediaItem>, 3> m_items;
    std::vector<CMediaItem*> m_list;
    CMediaItem m_join{nullptr};
    CRunPlan m_plan;
};

struct PlanCase {
    const char* what;
    bool joined;
    RunOptions options;
    int cutWhole;  // the item cut whole (-1 none, 3 the joined whole)
    int noPicture; // the item whose picture track is lost, -1 none
    // What the plan gives.
    int tasks; // -1: nothing to convert
    std::int32_t flags;
    int splitKb;
    std::vector<int> leftOut; // items without a task of their own
    const char* refusal;
};

const PlanCase kPlanCases[] = {
    {"each file its own output", false, {false, false, 4096}, -1, -1, 3, 0, 0, {}, ""},
    {"by size: the size reaches every task", false, {false, true, 4096}, -1, -1, 3, kTaskSplitBySize, 4096, {},
     ""},
    {"by markers: every task gets its markers", false, {true, false, 0}, -1, -1, 3, kTaskSplitAtMarkers, 0,
     {}, ""},
    {"a file cut whole is left out", false, {}, 1, -1, 2, 0, 0, {1}, ""},
    {"joined: one task for the list", true, {false, false, 0}, -1, -1, 1, 0, 0, {}, ""},
    {"joined, split both ways", true, {true, true, 690 * 1024}, -1, -1, 1, kTaskSplitBySize | kTaskSplitAtMarkers,
     690 * 1024, {}, ""},
    {"joined and cut whole: nothing to convert", true, {false, false, 0}, 3, -1, -1, 0, 0, {},
     "Everything is cut away in the editor: there is nothing to convert."},
    {"joined with a file without a picture: refused, naming it", true, {false, false, 0}, -1, 2, -1, 0, 0, {}, "%3 has no picture: only files with a picture can be joined."},
};

TEST_F(RunPlanTest, TheListBecomesTheTasksOfTheRun)
{
    for (const PlanCase& c : kPlanCases) {
        SCOPED_TRACE(c.what);
        for (CMediaItem* item : m_list) {
            item->OutputJob()->CutRegions().clear();
            Build(*item->OutputJob());
        }
        m_join.OutputJob()->CutRegions().clear();
        Build(*m_join.OutputJob());
        if (c.cutWhole == 3)
            CutWhole(*m_join.OutputJob());
        else if (c.cutWhole >= 0)
            CutWhole(*m_list[std::size_t(c.cutWhole)]->OutputJob());
        std::vector<std::unique_ptr<CVideoTrackInfo>> lost;
        if (c.noPicture >= 0)
            lost.swap(m_list[std::size_t(c.noPicture)]->VideoTracks());

        const bool planned = m_plan.PlanList(m_list, c.joined ? &m_join : nullptr, c.options);
        EXPECT_EQ(planned, c.tasks > 0);
        EXPECT_EQ(m_plan.IsJoined(), c.joined);
        EXPECT_EQ(m_plan.IsSplitting(), c.options.byMarkers || c.options.bySize);
        EXPECT_TRUE(m_plan.KeepsStoppedOutput());
        EXPECT_TRUE(m_plan.AsksAboutLowDisk());
        QString refusal = QString::fromUtf8(c.refusal);
        if (c.noPicture >= 0)
            refusal = refusal.arg(QDir::toNativeSeparators(m_list[std::size_t(c.noPicture)]->SourcePath()));
        EXPECT_EQ(m_plan.Refusal(), refusal);
        if (c.noPicture >= 0)
            lost.swap(m_list[std::size_t(c.noPicture)]->VideoTracks());
        if (!planned) {
            EXPECT_EQ(m_plan.Work(), nullptr);
            continue;
        }
        ASSERT_NE(Job(), nullptr);
        ASSERT_EQ(Job()->GetCount(), c.tasks);

        // The tasks as the runner will find them, each with the run's flags.
        std::vector<COutputJob*> jobs;
        if (c.joined)
            jobs.push_back(m_join.OutputJob());
        for (std::size_t i = 0; !c.joined && i < m_list.size(); ++i) {
            if (std::find(c.leftOut.begin(), c.leftOut.end(), int(i)) == c.leftOut.end())
                jobs.push_back(m_list[i]->OutputJob());
        }
        for (std::int32_t n = 0; n < Job()->GetCount(); ++n) {
            std::shared_ptr<IComponent> task;
            ASSERT_EQ(Job()->GetTask(Job()->GetId(n), task), S_OK);
            EXPECT_EQ(task, jobs[std::size_t(n)]->Task());
            EXPECT_EQ(jobs[std::size_t(n)]->Task()->GetFlags(), c.flags);
            EXPECT_EQ(jobs[std::size_t(n)]->Task()->GetSplitSize(), c.splitKb);
            EXPECT_EQ(jobs[std::size_t(n)]->Task()->GetMarkers() != nullptr, c.options.byMarkers);
        }

        // Each item: its place in the list, the task or picture segment that is
        // it, and the output index its name is asked for by.
        for (std::size_t i = 0; i < m_list.size(); ++i) {
            CMediaItem* item = m_list[i];
            SCOPED_TRACE(i);
            const bool leftOut = std::find(c.leftOut.begin(), c.leftOut.end(), int(i)) != c.leftOut.end();
            EXPECT_EQ(item->RunIndex(), int(i));
            EXPECT_EQ(m_plan.IsSource(item->SourcePath()), !leftOut);
            if (c.joined) {
                EXPECT_EQ(m_plan.ItemOf(item->VideoTracks().front()->m_segmentId), item);
                EXPECT_EQ(m_plan.OutputIndex(m_join.TaskId()), 0);
            } else if (leftOut) {
                EXPECT_EQ(item->TaskId(), -1);
            } else {
                EXPECT_EQ(m_plan.ItemOf(item->TaskId()), item);
                EXPECT_EQ(m_plan.OutputIndex(item->TaskId()), int(i));
            }
        }
        EXPECT_EQ(m_plan.OutputIndex(1000), c.joined ? 0 : -1);
        EXPECT_FALSE(m_plan.IsSource(QDir::temp().filePath(QStringLiteral("elsewhere.avi"))));
    }
}

// A sound export, as each of its windows hands it over: the files one after
// the other, the areas cut from them, and the format chosen in the dialog
// (the dialog's own six). The plan makes a job of its own, whole into one
// file however the converter's last run left the files' jobs, and leaves
// those jobs as they were; a stopped export keeps nothing and low disk space
// asks nobody; a sound cut whole leaves nothing to export.
struct SoundCase {
    const char* what;
    std::vector<int> sources; // listed files by place; 3: a file the downloader fetched, its job never built
    std::vector<COutputJob::TimeRange> cuts;
    SoundFormat format;
    double cutMs; // what the cuts take of the sound; -1: all of it
};

const SoundFormat kMp3{2, 2, 128000, 44100, 2};

const SoundCase kSoundCases[] = {
    {"one listed file", {0}, {}, kMp3, 0.0},
    {"the areas cut from it left out", {0}, {{500.0, 1200.0}, {1500.0, 1600.0}}, kMp3, 800.0},
    {"a downloaded file", {3}, {}, kMp3, 0.0},
    {"the files of a joined list, one after the other", {0, 1}, {}, kMp3, 0.0},
    {"cut whole: nothing to export", {0}, {{0.0, 60000.0}}, kMp3, -1.0},
    {"WAV", {0}, {}, {1, 1, 176400, 44100, 2}, 0.0},
    {"M4A", {0}, {}, {126, 3, 128000, 44100, 2}, 0.0},
    {"AAC", {0}, {}, {0, 3, 128000, 48000, 1}, 0.0},
    {"Ogg Vorbis", {0}, {}, {101, 13, 192000, 22050, 2}, 0.0},
    {"AMR", {0}, {}, {7, 9, 4750, 8000, 1}, 0.0},
};

TEST_F(RunPlanTest, ASoundExportIsAJobOfItsOwnWhole)
{
    CMediaItem downloaded(nullptr);
    ASSERT_EQ(downloaded.Open(false, Clip("clip.mp4")), 0);
    // The converter's last run split the first file at markers and by size.
    COutputJob& listed = *m_list[0]->OutputJob();
    Build(listed);
    listed.EditedMarkers() = {1000.0};
    listed.Task()->SetFlags(kTaskSplitAtMarkers | kTaskSplitBySize);
    listed.Task()->SetSplitSize(1);
    listed.Task()->SetMarkers(listed.CreateMarkerList());

    for (const SoundCase& c : kSoundCases) {
        SCOPED_TRACE(c.what);
        SoundExport sound;
        for (const int source : c.sources)
            sound.sources.push_back(source == 3 ? &downloaded : m_list[std::size_t(source)]);
        sound.format = c.format;
        // The sound as long as it is uncut, then with the cuts.
        ASSERT_EQ(m_plan.PlanSound(sound), S_OK);
        const double whole = CConversionRunner::GetSourceDuration(Query<IMediaReader>(m_plan.Work()).get());
        sound.cuts = c.cuts;
        const HRESULT planned = m_plan.PlanSound(sound);
        EXPECT_FALSE(m_plan.IsSplitting());
        EXPECT_FALSE(m_plan.KeepsStoppedOutput());
        EXPECT_FALSE(m_plan.AsksAboutLowDisk());
        EXPECT_FALSE(m_plan.IsSource(m_list[0]->SourcePath()));
        // The listed file's own job is the converter's still.
        EXPECT_EQ(listed.Task()->GetFlags(), kTaskSplitAtMarkers | kTaskSplitBySize);
        EXPECT_EQ(listed.Task()->GetProfile()->GetVideoStreamCount(), 1);
        if (c.cutMs < 0.0) {
            EXPECT_EQ(planned, S_FALSE);
            EXPECT_EQ(m_plan.Work(), nullptr);
            continue;
        }
        ASSERT_EQ(planned, S_OK);
        const auto task = Query<IConversionTask>(m_plan.Work());
        ASSERT_NE(task, nullptr);
        EXPECT_NE(task, listed.Task());
        EXPECT_EQ(m_plan.OutputIndex(-1), 0) << "a task converted alone has no id";
        QStringList paths;
        for (const CMediaItem* source : sound.sources)
            paths << source->SourcePath();
        EXPECT_EQ(task->GetSourcePaths(), paths);
        EXPECT_EQ(task->GetFlags(), 0);
        EXPECT_EQ(task->GetSplitSize(), 0);
        EXPECT_EQ(task->GetMarkers(), nullptr);
        EXPECT_NEAR(CConversionRunner::GetSourceDuration(Query<IMediaReader>(task).get()), whole - c.cutMs, 1.0);

        // The file's container, and its one stream as chosen.
        EXPECT_EQ(task->GetContainerType(), c.format.container);
        const std::shared_ptr<IProfile> profile = task->GetProfile();
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->GetVideoStreamCount(), 0);
        ASSERT_EQ(profile->GetAudioStreamCount(), 1);
        const std::shared_ptr<IAudioFormat> audio = profile->GetAudioStream(0);
        EXPECT_EQ(audio->GetCodecId(), CreateAudioFormat(c.format.codecRow)->GetCodecId());
        EXPECT_EQ(audio->GetBitrate(), c.format.bitrate);
        EXPECT_EQ(audio->GetSampleRate(), c.format.sampleRate);
        EXPECT_EQ(audio->GetChannels(), c.format.channels);
    }

    // A format without a codec of ours has nothing to write with.
    SoundExport unknown;
    unknown.sources = {m_list[0]};
    unknown.format = {2, 0, 128000, 44100, 2};
    EXPECT_EQ(m_plan.PlanSound(unknown), E_INVALIDARG);
    EXPECT_EQ(m_plan.Work(), nullptr);
}

} // namespace
