/*
 * Exercises the seek bar CSliderEx2 through its mouse input, its commit timer and its painting,
 * each test on a fresh fixture. Mouse events go in through the Press, Move, Release and Leave
 * helpers. The parent CMessageRecorder logs each message the slider sends, with its sender.
 * CManualTimerDriver moves time by hand, so the commit pause and the thumb fade are checked to the
 * millisecond. Painting is checked by grabbing the widget and comparing single pixels with colours
 * derived from the test palette.
 */
#include "controls/SliderEx2.h"

#include "ControlTestSupport.h"
#include "support/ManualTimerDriver.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A 200 x 20 seek bar (track x 20..180, value 50 at x 100) in a recording parent.
struct SeekSliderFixture : ::testing::Test {
    SeekSliderFixture()
    {
        parent.resize(220, 40);
        slider = new CSliderEx2(&parent);
        slider->setGeometry(0, 0, 200, 20);
        SetTestPalette(slider);
        ShowAndExpose(&parent);
    }

    // Declared before parent, so the timer driver is built before the slider and destroyed after
    // it.
    CManualTimerDriver timers;
    CMessageRecorder parent;
    // Owned by parent, which deletes it; the fixture never deletes it itself.
    CSliderEx2* slider = nullptr;
};

} // namespace

TEST_F(SeekSliderFixture, ClickWithoutMovingCommitsOnceAndTracksOnlyAChange)
{
    // A press at x 100 hits the current value 50, so nothing tracks and the release sends only the
    // commit; the SliderChanged signal fires once with it.
    slider->SetPos(50);
    QSignalSpy changed(slider, &CSliderBase::SliderChanged);
    Press(slider, {100, 10});
    Release(slider, {100, 10});
    EXPECT_EQ(parent.m_messages, QList<int>{WM_SLIDER_CHANGED});
    EXPECT_EQ(parent.m_senders.value(0), slider);
    EXPECT_EQ(changed.count(), 1);

    parent.Clear();
    // x 140 maps to (140 − 20) × 100 / 160 = 75, so the press itself moves the position and sends
    // a tracking message before the release commits.
    Press(slider, {140, 10});
    EXPECT_EQ(slider->GetPos(), 75);
    Release(slider, {140, 10});
    EXPECT_EQ(parent.m_messages, (QList<int>{WM_SLIDER_TRACKING, WM_SLIDER_CHANGED}));
}

TEST_F(SeekSliderFixture, DragThatRestsFor620MsCommitsBeforeTheRelease)
{
    Press(slider, {100, 10});
    // Press and move each change the value, hence two tracking messages, and the change starts the
    // commit countdown.
    Move(slider, {120, 10}, true);
    EXPECT_EQ(parent.Count(WM_SLIDER_TRACKING), 2);
    EXPECT_TRUE(slider->IsCommitTimerRunning());
    // 619 ms is one short of the 620 ms pause; the next millisecond commits without any release.
    timers.Advance(619);
    EXPECT_EQ(parent.Count(WM_SLIDER_CHANGED), 0);
    timers.Advance(1);
    EXPECT_EQ(parent.Count(WM_SLIDER_CHANGED), 1);
    EXPECT_FALSE(slider->IsCommitTimerRunning());

    // A later change starts the countdown again from the full pause.
    Move(slider, {140, 10}, true);
    timers.Advance(600);
    // The move restarted the countdown, so at 600 ms nothing has committed and the release commits
    // instead, stopping the timer; the extra 1000 ms shows no late commit follows.
    Release(slider, {140, 10});
    EXPECT_EQ(parent.Count(WM_SLIDER_CHANGED), 2);
    EXPECT_FALSE(slider->IsCommitTimerRunning());
    timers.Advance(1000);
    EXPECT_EQ(parent.Count(WM_SLIDER_CHANGED), 2);
    EXPECT_EQ(slider->GetPos(), 75);
}

TEST_F(SeekSliderFixture, InactiveSliderIgnoresTheTrackButItsMarkersStillMove)
{
    slider->SetPos(50);
    // Inactive, a click on the track at x 140 changes nothing and sends nothing.
    slider->SetActive(false);
    Press(slider, {140, 10});
    Release(slider, {140, 10});
    EXPECT_TRUE(parent.m_messages.isEmpty());
    EXPECT_EQ(slider->GetPos(), 50);

    // The start marker sits at x 20 above the track; dragging it past the position moves the position.
    Press(slider, {20, 3});
    // Dragging the start marker to value 75 carries the position along; the release then sends the
    // position commit followed by the selection change.
    Move(slider, {140, 3}, true);
    int start = 0, end = 0;
    slider->GetSelection(start, end);
    EXPECT_EQ(start, 75);
    EXPECT_EQ(slider->GetPos(), 75);
    Release(slider, {140, 3});
    EXPECT_EQ(parent.m_messages,
              (QList<int>{WM_SLIDER_SELSTART_TRACKING, WM_SLIDER_CHANGED, WM_SLIDER_SELECTION_CHANGED}));
}

TEST_F(SeekSliderFixture, OverlappingMarkersFollowTheFirstDirection)
{
    struct Case {
        int toX;
        int message;
        int endAfter; // once dragged back over x 100 (value 50)
    };
    // At x 100 both markers of selection 50..52 are within reach; a first move left grabs the
    // start marker, a first move right the end marker, and dragging back to x 100 sets only that
    // marker to 50, so the end stays 52 in the first case.
    const Case cases[] = {{60, WM_SLIDER_SELSTART_TRACKING, 52}, {140, WM_SLIDER_SELEND_TRACKING, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toX);
        slider->SetSelection(50, 52);
        slider->SetPos(51);
        parent.Clear();
        Press(slider, {100, 3});
        Move(slider, {c.toX, 3}, true);
        Move(slider, {100, 3}, true);
        EXPECT_EQ(parent.m_messages.value(0), c.message);
        // The sum minus this case's message gives the other marker's tracking message, which must
        // never appear.
        EXPECT_EQ(parent.Count(WM_SLIDER_SELSTART_TRACKING + WM_SLIDER_SELEND_TRACKING - c.message), 0);
        Release(slider, {100, 3});
        int start = 0, end = 0;
        slider->GetSelection(start, end);
        EXPECT_EQ(start, 50);
        EXPECT_EQ(end, c.endAfter);
    }
}

TEST_F(SeekSliderFixture, PaintsTrackHighlightAndThumbInThePlainLook)
{
    slider->SetSelection(25, 75);
    // Unrestricted, the position can sit at 0, outside the 25..75 selection, which puts the thumb
    // at x 20.
    slider->SetRestrictToSelection(false);
    slider->SetPos(0);
    timers.Advance(200);
    const QImage image = Grab(slider);
    // x 150 is value 81.25, past the selection end at x 140.
    EXPECT_EQ(PixelAt(image, 150, 10), Lighten(kTestHighlight, 200)) << "track outside the selection";
    EXPECT_EQ(PixelAt(image, 100, 10), Darken(kTestShadow, 20)) << "selection";
    EXPECT_EQ(PixelAt(image, 60, 7), Darken(kTestShadow, 50)) << "selection frame, top";
    EXPECT_EQ(PixelAt(image, 60, 6), Darken(kTestShadow, 80)) << "start marker tip";
    EXPECT_EQ(PixelAt(image, 60, 14), Darken(kTestShadow, 80)) << "start marker tick";
    EXPECT_EQ(PixelAt(image, 20, 10), Darken(kTestHighlight, 60)) << "thumb middle third";
    SaveScreenshot(slider, QStringLiteral("SliderEx2_plain"));

    slider->SetActive(false);
    const QImage grey = Grab(slider);
    EXPECT_EQ(PixelAt(grey, 150, 10), Grey(Lighten(kTestHighlight, 200)));
    EXPECT_EQ(PixelAt(grey, 100, 10), Darken(kTestShadow, 20)) << "the selection fill keeps its colour";
    SaveScreenshot(slider, QStringLiteral("SliderEx2_inactive"));
}

TEST_F(SeekSliderFixture, BlueLookDrawsItsBarOnlyWhenWiderThanTwoPixels)
{
    slider->SetBlueStyle(true);
    slider->SetSelection(25, 75);
    timers.Advance(200);
    QImage image = Grab(slider);
    EXPECT_EQ(PixelAt(image, 80, 9), 0x00FAC97Fu);
    EXPECT_EQ(PixelAt(image, 80, 10), 0x00B64C01u);
    EXPECT_EQ(PixelAt(image, 80, 11), 0x00F29F61u);
    EXPECT_EQ(PixelAt(image, 20, 7), kTestShadow) << "groove, upper edge";
    SaveScreenshot(slider, QStringLiteral("SliderEx2_blue"));

    // 10..11 is 1 px wide (x 36..37): no bar.
    slider->SetRestrictToSelection(false);
    slider->SetSelection(10, 11);
    // Position 60 lies outside the selection, so the thumb at x 116 cannot cover the pixel checked
    // at x 36.
    slider->SetPos(60);
    image = Grab(slider);
    EXPECT_EQ(PixelAt(image, 36, 10), kTestFace);
}

TEST_F(SeekSliderFixture, FilledToPositionTheThumbFadesInOnHoverAndOutOnLeave)
{
    slider->SetFillToPosition(true);
    slider->SetPos(50);
    timers.Advance(200);
    // Filled to the position, the thumb stays hidden until hovered; x 108, y 14 lies just below
    // the track beside where a thumb at x 100 would be drawn.
    EXPECT_FALSE(slider->IsThumbShown());
    EXPECT_EQ(PixelAt(Grab(slider), 108, 14), kTestFace) << "no thumb below the track";

    // Hovering at x 10, off the track, is enough to show the thumb and start its fade.
    Move(slider, {10, 18}, false);
    EXPECT_TRUE(slider->IsThumbShown());
    EXPECT_TRUE(slider->IsFading());
    // Halfway through the 120 ms fade the pixel has already left the face colour.
    timers.Advance(60);
    const COLORREF half = PixelAt(Grab(slider), 108, 14);
    EXPECT_NE(half, kTestFace);
    timers.Advance(60);
    EXPECT_FALSE(slider->IsFading());
    EXPECT_EQ(PixelAt(Grab(slider), 108, 14), Darken(kTestShadow, 60)) << "thumb frame";
    SaveScreenshot(slider, QStringLiteral("SliderEx2_fill_hover"));

    // Leaving clears IsThumbShown at once, while the painted thumb fades out over the same 120 ms.
    Leave(slider);
    EXPECT_FALSE(slider->IsThumbShown());
    timers.Advance(120);
    EXPECT_EQ(PixelAt(Grab(slider), 108, 14), kTestFace);
}
