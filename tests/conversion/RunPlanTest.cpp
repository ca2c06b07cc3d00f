// What a run converts, as its plan makes it of the list and the options:
// the tasks of the job, their flags, size and markers, each item's place and
// task, and the refusals.
#include "ConversionTestSupport.h"

#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "conversion/RunPlan.h"
#include "engine/ConversionInterfaces.h"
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
    {"each file its own output", false, {false, false, false, 4096}, -1, -1, 3, 0, 0, {}, ""},
    {"by size: the size reaches every task", false, {false, false, true, 4096}, -1, -1, 3, kTaskSplitBySize, 4096, {},
     ""},
    {"by markers: every task gets its markers", false, {false, true, false, 0}, -1, -1, 3, kTaskSplitAtMarkers, 0,
     {}, ""},
    {"a file cut whole is left out", false, {}, 1, -1, 2, 0, 0, {1}, ""},
    {"joined: one task for the list", true, {true, false, false, 0}, -1, -1, 1, kTaskJoinFiles, 0, {}, ""},
    {"joined, split both ways", true, {true, true, true, 690 * 1024}, -1, -1, 1,
     kTaskJoinFiles | kTaskSplitBySize | kTaskSplitAtMarkers, 690 * 1024, {}, ""},
    {"joined and cut whole: nothing to convert", true, {true, false, false, 0}, 3, -1, -1, kTaskJoinFiles, 0, {},
     "Everything is cut away in the editor: there is nothing to convert."},
    {"joined with a file without a picture: refused, naming it", true, {true, false, false, 0}, -1, 2, -1,
     kTaskJoinFiles, 0, {}, "%3 has no picture: only files with a picture can be joined."},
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

// A sound export: the one task of the job, whole, however the converter's
// last run left it; a stopped export keeps nothing and low disk space asks
// nobody; a job cut whole has no sound to export.
TEST_F(RunPlanTest, ASoundIsTheJobsTaskWhole)
{
    COutputJob& job = *m_list[0]->OutputJob();
    Build(job);
    job.EditedMarkers() = {1000.0};
    job.Task()->SetFlags(kTaskSplitAtMarkers | kTaskSplitBySize);
    job.Task()->SetSplitSize(1);
    job.Task()->SetMarkers(job.CreateMarkerList());

    ASSERT_TRUE(m_plan.PlanSound(job));
    EXPECT_EQ(m_plan.Work(), job.Task());
    EXPECT_EQ(job.Task()->GetFlags(), 0);
    EXPECT_EQ(job.Task()->GetSplitSize(), 0);
    EXPECT_EQ(job.Task()->GetMarkers(), nullptr);
    EXPECT_EQ(m_plan.OutputIndex(-1), 0) << "a task converted alone has no id";
    EXPECT_FALSE(m_plan.IsSplitting());
    EXPECT_FALSE(m_plan.KeepsStoppedOutput());
    EXPECT_FALSE(m_plan.AsksAboutLowDisk());

    CutWhole(job);
    EXPECT_FALSE(m_plan.PlanSound(job));
    EXPECT_EQ(m_plan.Work(), nullptr);
}

} // namespace
