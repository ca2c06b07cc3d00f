/*
 * Tests the timeline model's clips, delete zones, cut regions, markers and selection. Clips lie
 * end to end in source time. A delete zone is added as a span of the edited timeline, stored in
 * source time, and turned into cut regions that shorten the edited duration. Times map both ways
 * across those cuts. Markers keep a source time and hide inside a cut. Ids of clips, zones and
 * markers are handed out in order and never reused. A subclass counts the repaint and
 * duration-change hooks, and a fake frame feeds the thumbnail builder.
 */
#include "editor/TimeLineModel.h"

#include "engine/MediaInterfaces.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

// A model that remembers how often it was told to repaint.
class CCountingModel : public CTimeLineModel {
public:
    // Count calls of the two hooks below, so a test can check which changes trigger which hook.
    int m_repaints = 0;
    int m_durationChanges = 0;

protected:
    void Repaint() override { ++m_repaints; }
    void OnDurationChanged() override { ++m_durationChanges; }
};

// Appends clips of the given lengths in order; their ids are not wanted, so the out pointer is
// null.
void AddClips(CTimeLineModel& model, std::initializer_list<double> durations)
{
    for (double d : durations) {
        auto clip = std::make_unique<CTimeLineClip>();
        clip->SetDuration(d);
        model.AddClip(std::move(clip), nullptr);
    }
}

struct Span {
    double start;
    double length;
};

// Copies each cut region's start and length by index, in the model's region order.
std::vector<Span> CutSpans(const CTimeLineModel& model)
{
    std::vector<Span> spans;
    for (int i = 0; i < model.GetCutRegionCount(); ++i)
        spans.push_back({model.GetCutRegion(i)->start, model.GetCutRegion(i)->length});
    return spans;
}

// A frame over a buffer of the test's own.
class CBufferFrame : public IVideoFrame {
public:
    // Four bytes per pixel in blue, green, red order; the fourth byte is left at the vector's
    // zero.
    CBufferFrame(int width, int height, int pixelFormat)
        : m_pixels(static_cast<size_t>(width) * height * 4)
    {
        m_format.width = width;
        m_format.height = height;
        m_format.pixelFormat = pixelFormat;
        for (size_t i = 0; i < m_pixels.size(); i += 4) {
            m_pixels[i] = 0x30;     // blue
            m_pixels[i + 1] = 0x20; // green
            m_pixels[i + 2] = 0x10; // red
        }
    }
    CVideoStreamFormat GetFormat() const override { return m_format; }
    // Only plane 0 exists, so a reader asking for more planes gets null and a stride of zero.
    const std::uint8_t* GetPlane(int index) const override { return index == 0 ? m_pixels.data() : nullptr; }
    int GetStride(int index) const override { return index == 0 ? m_format.width * 4 : 0; }
    double GetTime() const override { return 0.0; }

private:
    CVideoStreamFormat m_format;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace

TEST(TimeLineClip, ThumbnailsComeFromRgbFramesWithinTheirBounds)
{
    const CBufferFrame rgb(32, 24, kPixelFormatRgb32);
    const QImage thumbnail = CTimeLineClip::ThumbnailFromFrame(&rgb, 32, 24);
    ASSERT_EQ(thumbnail.size(), QSize(32, 24));
    // Bytes stored blue, green, red read back as red 0x10, green 0x20, blue 0x30 through the RGB32
    // format.
    EXPECT_EQ(thumbnail.pixelColor(31, 23), QColor(0x10, 0x20, 0x30));
    // Asking for more than the frame holds gives what it holds.
    EXPECT_EQ(CTimeLineClip::ThumbnailFromFrame(&rgb, 320, 240).size(), QSize(32, 24));
    const CBufferFrame yuv(32, 24, kPixelFormatYuv420);
    // Only RGB frames give a thumbnail; a YUV frame, a null frame or a zero size give a null
    // image.
    EXPECT_TRUE(CTimeLineClip::ThumbnailFromFrame(&yuv, 32, 24).isNull());
    EXPECT_TRUE(CTimeLineClip::ThumbnailFromFrame(nullptr, 32, 24).isNull());
    EXPECT_TRUE(CTimeLineClip::ThumbnailFromFrame(&rgb, 0, 24).isNull());
}

TEST(TimeLineModel, ClipsGetIdsInOrderAndLieEndToEnd)
{
    CTimeLineModel model;
    // Preset to 7 so the test proves AddClip writes each id, including -1 for a null clip.
    int first = 7;
    int second = 7;
    int none = 7;
    auto a = std::make_unique<CTimeLineClip>();
    a->SetDuration(10.0);
    auto b = std::make_unique<CTimeLineClip>();
    b->SetDuration(5.0);
    model.AddClip(std::move(a), &first);
    model.AddClip(std::move(b), &second);
    model.AddClip(nullptr, &none);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(model.GetClipCount(), 2);
    ASSERT_NE(model.FindClip(1), nullptr);
    EXPECT_EQ(model.FindClip(1)->Duration(), 5.0);
    EXPECT_EQ(model.FindClip(2), nullptr);
    EXPECT_EQ(model.GetDuration(), 15.0);
    // With no cuts, edited and source time are the same.
    EXPECT_EQ(model.EditedToSource(12.0), 12.0);
}

// Edited spans added one after another on a 15 s timeline, and the cut regions
// that remain: touching or enclosing spans take the existing cut in whole.
struct ZoneCase {
    const char* name;
    std::vector<std::pair<double, double>> edited;
    std::vector<Span> zones;
    std::vector<Span> cuts;
    double duration;
};

// In "touching the cut from the left", edited 1..2 ends at the cut point and maps to source 1..4,
// so it covers the 2..4 cut and the duration drops by 3 to 12.
const ZoneCase kZoneCases[] = {
    {"one zone", {{2, 4}}, {{2, 2}}, {{2, 2}}, 13},
    {"reversed ends", {{4, 2}}, {{2, 2}}, {{2, 2}}, 13},
    {"touching the cut from the left", {{2, 4}, {1, 2}}, {{2, 2}, {1, 3}}, {{1, 3}}, 12},
    {"starting at the cut", {{2, 4}, {2, 3}}, {{2, 2}, {2, 3}}, {{2, 3}}, 12},
    {"enclosing the cut", {{2, 4}, {1, 3}}, {{2, 2}, {1, 4}}, {{1, 4}}, 11},
    {"apart", {{2, 4}, {6, 7}}, {{2, 2}, {8, 1}}, {{2, 2}, {8, 1}}, 12},
    {"up to the end", {{12, 15}}, {{12, 3}}, {{12, 3}}, 12},
    {"past the end is cut at the end", {{12, 17}}, {{12, 5}}, {{12, 3}}, 12},
};

TEST(TimeLineModel, DeleteZonesBecomeCutRegions)
{
    for (const ZoneCase& c : kZoneCases) {
        SCOPED_TRACE(c.name);
        CTimeLineModel model;
        AddClips(model, {10.0, 5.0});
        for (auto [a, b] : c.edited)
            EXPECT_GE(model.AddDeleteZone(a, b), 0);
        ASSERT_EQ(model.GetDeleteZoneCount(), static_cast<int>(c.zones.size()));
        for (int i = 0; i < model.GetDeleteZoneCount(); ++i) {
            double start = 0;
            double length = 0;
            // Zones are read by the id at each index, in the model's index order.
            model.GetDeleteZone(model.GetDeleteZoneId(i), &start, &length);
            EXPECT_DOUBLE_EQ(start, c.zones[static_cast<size_t>(i)].start);
            EXPECT_DOUBLE_EQ(length, c.zones[static_cast<size_t>(i)].length);
        }
        const auto cuts = CutSpans(model);
        ASSERT_EQ(cuts.size(), c.cuts.size());
        for (size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_DOUBLE_EQ(cuts[i].start, c.cuts[i].start);
            EXPECT_DOUBLE_EQ(cuts[i].length, c.cuts[i].length);
        }
        EXPECT_DOUBLE_EQ(model.GetDuration(), c.duration);
    }
}

TEST(TimeLineModel, TimesMapAcrossACut)
{
    CTimeLineModel model;
    AddClips(model, {10.0, 5.0});
    model.AddDeleteZone(2.0, 4.0);
    ASSERT_EQ(model.GetCutRegionCount(), 1);
    // editedPosition is where the cut sits on the edited timeline, its source start less any
    // earlier cuts.
    EXPECT_EQ(model.GetCutRegion(0)->editedPosition, 2.0);
    // Inside the cut, source 3 loses the whole 2 s cut and maps to 1. Times before 0 and past 15
    // clamp to 0 and to the edited end 13.
    const std::pair<double, double> toEdited[] = {{1, 1}, {2, 2}, {3, 1}, {4, 2}, {15, 13}, {-1, 0}, {20, 13}};
    for (auto [source, edited] : toEdited) {
        SCOPED_TRACE(source);
        EXPECT_DOUBLE_EQ(model.SourceToEdited(source), edited);
    }
    // Edited 2, the cut point, maps to the cut's end, source 4; edited 14 past the end clamps to
    // source 15.
    const std::pair<double, double> toSource[] = {{1.9, 1.9}, {2, 4}, {3, 5}, {13, 15}, {14, 15}, {-2, 0}};
    for (auto [edited, source] : toSource) {
        SCOPED_TRACE(edited);
        EXPECT_DOUBLE_EQ(model.EditedToSource(edited), source);
    }
}

TEST(TimeLineModel, ATimeInsideACutLosesTheWholeCut)
{
    CTimeLineModel model;
    AddClips(model, {30.0});
    model.AddDeleteZone(10.0, 20.0);
    EXPECT_DOUBLE_EQ(model.SourceToEdited(15.0), 5.0);
    EXPECT_DOUBLE_EQ(model.SourceToEdited(20.0), 10.0);
}

// Stored zones are added back through SourceToEdited one by one. A stored zone
// that lies inside an earlier one maps to an empty span at the cut instead of a
// span before the start of the timeline, and partly overlapping cuts merge.
TEST(TimeLineModel, StoredZonesInsideOneAnotherNeverGoBelowZero)
{
    CTimeLineModel model;
    AddClips(model, {15.0});
    const Span stored[] = {{1, 4}, {2, 2}};
    for (const Span& s : stored) {
        const double a = model.SourceToEdited(s.start);
        const double b = model.SourceToEdited(s.start + s.length);
        EXPECT_GE(a, 0.0);
        EXPECT_GE(b, 0.0);
        model.AddDeleteZone(a, b);
    }
    for (int i = 0; i < model.GetDeleteZoneCount(); ++i) {
        double start = -1;
        double length = -1;
        model.GetDeleteZone(model.GetDeleteZoneId(i), &start, &length);
        EXPECT_GE(start, 0.0);
        EXPECT_GT(length, 0.0);
    }
    // The inner zone maps to an empty span at the cut and adds nothing.
    EXPECT_EQ(model.GetDeleteZoneCount(), 1);
    const auto cuts = CutSpans(model);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_DOUBLE_EQ(cuts[0].start, 1.0);
    EXPECT_DOUBLE_EQ(cuts[0].length, 4.0);
    EXPECT_DOUBLE_EQ(model.GetDuration(), 11.0);
}

// Regions in list order and what is left of them: overlapping ones merge into
// their union (in the place of the earlier start; equal starts keep the later).
struct MergeCase {
    const char* name;
    std::vector<std::pair<int, Span>> regions; // zone id, span
    std::vector<std::pair<int, Span>> merged;
};

const MergeCase kMergeCases[] = {
    {"apart", {{0, {1, 1}}, {1, {3, 1}}}, {{0, {1, 1}}, {1, {3, 1}}}},
    {"touching", {{0, {1, 2}}, {1, {3, 1}}}, {{0, {1, 2}}, {1, {3, 1}}}},
    {"inside", {{0, {1, 4}}, {1, {2, 2}}}, {{0, {1, 4}}}},
    {"enclosing", {{0, {2, 2}}, {1, {1, 4}}}, {{1, {1, 4}}}},
    {"equal starts", {{0, {2, 2}}, {1, {2, 3}}}, {{1, {2, 3}}}},
    {"partly overlapping", {{0, {2, 2}}, {1, {3, 3}}}, {{0, {2, 4}}}},
    {"a chain", {{0, {5, 2}}, {1, {1, 2}}, {2, {2.5, 3}}, {3, {9, 1}}}, {{1, {1, 6}}, {3, {9, 1}}}},
};

TEST(TimeLineModel, OverlappingCutsMergeIntoTheirUnion)
{
    for (const MergeCase& c : kMergeCases) {
        SCOPED_TRACE(c.name);
        std::vector<CCutRegion> cuts;
        for (auto [id, span] : c.regions) {
            CCutRegion cut;
            cut.zoneId = id;
            cut.start = span.start;
            cut.length = span.length;
            cuts.push_back(cut);
        }
        MergeOverlappingCuts(cuts);
        ASSERT_EQ(cuts.size(), c.merged.size());
        for (size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_EQ(cuts[i].zoneId, c.merged[i].first);
            EXPECT_DOUBLE_EQ(cuts[i].start, c.merged[i].second.start);
            EXPECT_DOUBLE_EQ(cuts[i].length, c.merged[i].second.length);
        }
    }
}

TEST(TimeLineModel, ZoneAtOrPastTheEndIsKeptWithoutACut)
{
    CTimeLineModel model;
    AddClips(model, {10.0});
    // An empty span is refused with -1.
    EXPECT_EQ(model.AddDeleteZone(10.0, 10.0), -1);
    // A span from the end on is stored with id 0, yet adds no cut and leaves the duration alone.
    EXPECT_EQ(model.AddDeleteZone(10.0, 12.0), 0);
    EXPECT_EQ(model.GetDeleteZoneCount(), 1);
    EXPECT_EQ(model.GetCutRegionCount(), 0);
    EXPECT_EQ(model.GetDuration(), 10.0);
}

TEST(TimeLineModel, ClipsKnowHowMuchOfThemIsCut)
{
    CTimeLineModel model;
    AddClips(model, {10.0, 5.0, 5.0});
    model.AddDeleteZone(8.0, 12.0); // source 8..12: 2 s of the first, 2 s of the second
    model.AddDeleteZone(9.0, 13.0); // source 13..17: 2 s of the second, 2 s of the third
    // Deleted sums, per clip, the parts of every cut that fall within that clip.
    EXPECT_DOUBLE_EQ(model.FindClip(0)->Deleted(), 2.0);
    EXPECT_DOUBLE_EQ(model.FindClip(1)->Deleted(), 4.0);
    EXPECT_DOUBLE_EQ(model.FindClip(2)->Deleted(), 2.0);
}

TEST(TimeLineModel, RemovingAZoneSelectsTheRestoredSpanWithinTheTimeline)
{
    CTimeLineModel model;
    AddClips(model, {15.0});
    const int inner = model.AddDeleteZone(2.0, 4.0);
    // The second zone covers the first one's span, so removing the inner zone still leaves one
    // cut, source 1..5.
    model.AddDeleteZone(1.0, 3.0); // source 1..5, takes the first in whole
    model.RemoveDeleteZone(inner);
    EXPECT_EQ(model.GetCutRegionCount(), 1);
    EXPECT_EQ(model.GetSelectionStart(), 0.0); // mapped to -2, clamped
    EXPECT_EQ(model.GetSelectionEnd(), 0.0);

    CTimeLineModel plain;
    AddClips(plain, {15.0});
    const int id = plain.AddDeleteZone(2.0, 4.0);
    plain.RemoveDeleteZone(id);
    EXPECT_EQ(plain.GetCutRegionCount(), 0);
    // With no cut left, the restored span 2..4 is selected as it was.
    EXPECT_EQ(plain.GetSelectionStart(), 2.0);
    EXPECT_EQ(plain.GetSelectionEnd(), 4.0);
    EXPECT_EQ(plain.GetDuration(), 15.0);
}

TEST(TimeLineModel, RemovingASelectedZoneOrMarkerSelectsANeighbour)
{
    CTimeLineModel model;
    AddClips(model, {60.0});
    const int z0 = model.AddDeleteZone(1, 2);
    const int z1 = model.AddDeleteZone(10, 11);
    const int z2 = model.AddDeleteZone(20, 21);
    model.SelectDeleteZone(z0);
    model.RemoveDeleteZone(z0);
    // Removing the selected zone selects the next one.
    EXPECT_EQ(model.GetSelectedDeleteZone(), z1);
    model.RemoveDeleteZone(z2); // not selected: selection stays
    EXPECT_EQ(model.GetSelectedDeleteZone(), z1);
    model.RemoveDeleteZone(z1);
    EXPECT_EQ(model.GetSelectedDeleteZone(), -1);
    // An unknown id is ignored.
    model.RemoveDeleteZone(99);

    const int m0 = model.AddMarker(1);
    const int m1 = model.AddMarker(2);
    const int m2 = model.AddMarker(3);
    // Adding a marker selects it.
    EXPECT_EQ(model.GetSelectedMarker(), m2);
    model.RemoveMarker(m2);
    // When the removed marker is the last one, the one before it is selected; otherwise, as with
    // m0, the one after.
    EXPECT_EQ(model.GetSelectedMarker(), m1);
    model.SelectMarker(m0);
    model.RemoveMarker(m0);
    EXPECT_EQ(model.GetSelectedMarker(), m1);
    model.RemoveMarker(m1);
    EXPECT_EQ(model.GetSelectedMarker(), -1);
    model.SelectMarker(42);
    EXPECT_EQ(model.GetSelectedMarker(), -1);
}

TEST(TimeLineModel, MarkersHideInsideACutAndComeBack)
{
    CTimeLineModel model;
    AddClips(model, {15.0});
    const int atCut = model.AddMarker(2.0);
    const int after = model.AddMarker(6.0);
    const int zone = model.AddDeleteZone(2.0, 4.0);
    // A marker inside a cut reports -1 as its edited time but keeps its source time.
    EXPECT_EQ(model.GetMarkerTime(atCut), -1.0);
    EXPECT_EQ(model.GetMarkerSourceTime(atCut), 2.0);
    EXPECT_EQ(model.GetMarkerTime(after), 4.0);
    EXPECT_EQ(model.GetMarkerSourceTime(after), 6.0);

    // Moving a visible marker leaves the hidden one where it was.
    model.GetMarker(1)->editedPosition = 5.0;
    model.UpdateMarkerSourceTimes();
    EXPECT_EQ(model.GetMarkerSourceTime(after), 7.0);
    EXPECT_EQ(model.GetMarkerSourceTime(atCut), 2.0);

    model.RemoveDeleteZone(zone);
    // With the zone gone, both markers show their source times again.
    EXPECT_EQ(model.GetMarkerTime(atCut), 2.0);
    EXPECT_EQ(model.GetMarkerTime(after), 7.0);
    EXPECT_EQ(model.GetMarkerCount(), 2);
}

TEST(TimeLineModel, MarkersOnlyWithinTheEditedDuration)
{
    CTimeLineModel model;
    // Without clips the duration is 0, and a marker at 0 is still accepted.
    EXPECT_EQ(model.AddMarker(0.0), 0); // no clips: duration 0
    AddClips(model, {15.0});
    EXPECT_EQ(model.AddMarker(15.0), 1);
    // The accepted range is 0 to the edited duration inclusive; anything past it or below 0 is
    // refused with -1.
    EXPECT_EQ(model.AddMarker(15.0001), -1);
    EXPECT_EQ(model.AddMarker(-0.1), -1);
    EXPECT_EQ(model.GetMarkerCount(), 2);
    EXPECT_EQ(model.GetMarkerId(2), -1);
    EXPECT_EQ(model.GetMarkerId(-1), -1);
}

TEST(TimeLineModel, IdsAreNeverReused)
{
    CTimeLineModel model;
    AddClips(model, {30.0});
    model.AddMarker(1);
    model.AddMarker(2);
    model.AddDeleteZone(1, 2);
    model.RemoveAllMarkers();
    model.RemoveAllDeleteZones();
    EXPECT_EQ(model.GetMarkerCount(), 0);
    EXPECT_EQ(model.GetDeleteZoneCount(), 0);
    // Removing all markers and zones clears the lists but not the counters, so the next ids are 2
    // and 1.
    EXPECT_EQ(model.AddMarker(3), 2);
    EXPECT_EQ(model.AddDeleteZone(3, 4), 1);
}

TEST(TimeLineModel, ReadersOfUnknownIdsAndIndexes)
{
    CTimeLineModel model;
    AddClips(model, {30.0});
    model.AddDeleteZone(1, 2);
    double start = 0;
    double length = 0;
    model.GetDeleteZone(5, &start, &length);
    // An unknown zone id sets both outputs to -1.
    EXPECT_EQ(start, -1.0);
    EXPECT_EQ(length, -1.0);
    EXPECT_EQ(model.GetDeleteZoneId(1), -1);
    EXPECT_EQ(model.GetCutRegionZoneId(1), -1);
    EXPECT_EQ(model.GetCutRegionZoneId(0), 0);
    EXPECT_EQ(model.GetMarkerTime(0), -1.0);
    EXPECT_EQ(model.GetMarkerSourceTime(0), -1.0);
    model.SelectDeleteZone(12);
    EXPECT_EQ(model.GetSelectedDeleteZone(), -1);
}

TEST(TimeLineModel, SelectionKeepsItsOrderButReadsSorted)
{
    CTimeLineModel model;
    EXPECT_FALSE(model.HasSelection());
    model.SetSelection(8.0, 3.0);
    EXPECT_TRUE(model.HasSelection());
    EXPECT_EQ(model.GetSelectionStart(), 3.0);
    EXPECT_EQ(model.GetSelectionEnd(), 8.0);
    // The stored start keeps the order given, while the readers return the smaller time first.
    EXPECT_EQ(model.StoredSelectionStart(), 8.0);
    // Returns the previous state: editing starts enabled, so turning it off reports true and
    // turning it back on reports false.
    EXPECT_TRUE(model.EnableSelectionEditing(false));
    EXPECT_FALSE(model.EnableSelectionEditing(true));
}

TEST(TimeLineModel, ChangesAskForARepaint)
{
    CCountingModel model;
    AddClips(model, {30.0});
    // Adding a clip fires the duration hook once and, as the count below shows, does not ask for a
    // repaint.
    EXPECT_EQ(model.m_durationChanges, 1);
    model.AddMarker(1.0);
    EXPECT_EQ(model.m_repaints, 1);
    EXPECT_EQ(model.AddDeleteZone(1.0, 1.0), -1);
    // A refused empty zone fires no hook; a real zone shortens the duration and fires it.
    EXPECT_EQ(model.m_durationChanges, 1);
    model.AddDeleteZone(1.0, 2.0);
    EXPECT_EQ(model.m_durationChanges, 2);
}
