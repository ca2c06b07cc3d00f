/*
 * Checks the timeline's pure geometry helpers. They cover the window's header and content widths
 * and the full width a zoom percentage gives. They also cover mapping between times and pixels
 * under a scroll offset, the largest zoom and the horizontal scroll bar. Scroll requests, time
 * labels, the ruler's label step and tick shapes, and the header button and marker rectangles
 * follow. Every function takes its inputs as arguments and returns values, so each check needs no
 * widget.
 */
#include "editor/TimeLineGeometry.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace timeline;

TEST(TimeLineGeometry, LayoutOfA700PixelWindow)
{
    EXPECT_EQ(kHeaderWidth, 93);
    EXPECT_EQ(ContentWidth(700), 586);
    EXPECT_EQ(kContentLeft, 95);
    // Full width is the content width times the zoom percentage over 100: 586 * 250 / 100 = 1465.
    EXPECT_EQ(FullWidth(586, 100), 586);
    EXPECT_EQ(FullWidth(586, 250), 1465);
    EXPECT_EQ(FullWidth(0, 250), 0);
    // Beyond 32 bits at the largest zoom of a long item.
    EXPECT_EQ(FullWidth(1806, std::numeric_limits<int>::max()), qint64(1806) * std::numeric_limits<int>::max() / 100);
}

TEST(TimeLineGeometry, PixelsAndTimes)
{
    // 30 s of 60 s across 586 pixels is half of them, 293. The last argument is the scroll offset.
    EXPECT_EQ(TimeToPixel(30.0, 60.0, 586, 0), 293);
    EXPECT_EQ(TimeToPixel(6.0, 60.0, 1200, 120), 0);
    // At 1200 pixels for 60 s, 20 pixels make a second: pixel 60 plus offset 120 is 180 pixels, 9
    // s.
    EXPECT_DOUBLE_EQ(PixelToTime(0, 60.0, 1200, 120), 6.0);
    EXPECT_DOUBLE_EQ(PixelToTime(60, 60.0, 1200, 120), 9.0);
    // Nothing to divide by: everything maps to the start.
    EXPECT_EQ(TimeToPixel(5.0, 0.0, 586, 0), 0);
    EXPECT_EQ(PixelToTime(100, 0.0, 586, 0), 0.0);
    EXPECT_EQ(PixelToTime(100, 60.0, 0, 0), 0.0);
    // Ten hours at 250000 pixels a second, viewed at its end.
    const qint64 fw = qint64(36000) * 250000;
    // fw is 9 000 000 000, far beyond int; the end time lands at fw, which is 586 pixels past the
    // offset fw - 586.
    EXPECT_EQ(TimeToPixel(36000.0, 36000.0, fw, fw - 586), 586);
    EXPECT_NEAR(PixelToTime(586, 36000.0, fw, fw - 586), 36000.0, 1e-6);
    // ClampToInt caps the width at 1 << 30, not at the int maximum.
    EXPECT_EQ(ClampToInt(fw), 1 << 30);
}

TEST(TimeLineGeometry, MaxZoomGivesOneTickPerStep)
{
    EXPECT_EQ(MaxZoom(60.0, 50.0, 586), 2560);
    // A duration of zero or one second, or a width of zero or less, yields the floor zoom of 100.
    EXPECT_EQ(MaxZoom(0.0, 50.0, 586), 100);
    EXPECT_EQ(MaxZoom(1.0, 50.0, 586), 100);
    EXPECT_EQ(MaxZoom(60.0, 50.0, 0), 100);
    EXPECT_EQ(MaxZoom(60.0, 50.0, -20), 100);
    // Ten hours at sixty frames a second: the width of the content times this
    // zoom no longer fits in 32 bits.
    EXPECT_EQ(MaxZoom(36000.0, 120.0, 586), 3686007);
    // The result saturates at the int maximum instead of overflowing.
    EXPECT_EQ(MaxZoom(1.0e7, 1000.0, 586), std::numeric_limits<int>::max());
}

struct ScrollRangeCase {
    const char* name;
    int contentWidth;
    qint64 fullWidth;
    bool keep;
    qint64 oldPosition;
    qint64 oldMaximum;
    qint64 position;
    qint64 maximum;
    // The number of pixels one scroll bar step stands for; range is the maximum in those steps and
    // must stay within 32767.
    qint64 unit;
    int range;
    bool enabled;
};

const ScrollRangeCase kScrollRangeCases[] = {
    {"fits", 586, 586, true, 0, 0, 0, 0, 1, 0, false},
    {"zoom 250", 586, 1465, false, 0, 0, 0, 879, 1, 879, true},
    {"wide", 586, 586 + 100000, false, 0, 0, 0, 100000, 4, 25000, true},
    {"keeps the relative place", 586, 586 + 300, true, 300, 600, 150, 300, 1, 300, true},
    {"back to the left", 586, 586 + 300, false, 300, 600, 0, 300, 1, 300, true},
    {"fits again", 586, 500, true, 300, 600, 0, 0, 1, 0, false},
    {"huge", 586, qint64(9000000000), false, 0, 0, 0, 8999999414, 274667, 32767, true},
};

TEST(TimeLineGeometry, HorizontalScrollRangeStaysWithinTheBar)
{
    for (const ScrollRangeCase& c : kScrollRangeCases) {
        SCOPED_TRACE(c.name);
        HorizontalScroll scroll;
        scroll.position = c.oldPosition;
        scroll.maximum = c.oldMaximum;
        UpdateHorizontalScroll(scroll, c.contentWidth, c.fullWidth, c.keep);
        EXPECT_EQ(scroll.position, c.position);
        EXPECT_EQ(scroll.maximum, c.maximum);
        EXPECT_EQ(scroll.unit, c.unit);
        EXPECT_EQ(scroll.range, c.range);
        EXPECT_EQ(scroll.enabled, c.enabled);
        EXPECT_LE(scroll.range, 32767);
    }
}

TEST(TimeLineGeometry, ScrollRequestsMoveTheView)
{
    HorizontalScroll scroll;
    // This leaves maximum 100000 and unit 4, so the thumb argument of 10 maps to 40 pixels.
    UpdateHorizontalScroll(scroll, 586, 586 + 100000, false);
    scroll.position = 100;
    const std::pair<int, qint64> cases[] = {
        {SB_LINEUP, 98},   {SB_LINEDOWN, 102}, {SB_PAGEUP, 94}, {SB_PAGEDOWN, 106},
        {SB_TOP, 0},       {SB_BOTTOM, 100000}, {SB_THUMBTRACK, 40}, {SB_THUMBPOSITION, 40},
    };
    for (auto [code, expected] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ScrollTo(scroll, code, 10), expected);
    }
    scroll.position = 1;
    // Results are clamped to 0..maximum: a page up from 1 stops at 0, and a line down from 99999
    // stops at 100000.
    EXPECT_EQ(ScrollTo(scroll, SB_PAGEUP, 0), 0);
    scroll.position = 99999;
    EXPECT_EQ(ScrollTo(scroll, SB_LINEDOWN, 0), 100000);
    // Thumb 30000 times unit 4 is 120000, clamped to 100000.
    EXPECT_EQ(ScrollTo(scroll, SB_THUMBTRACK, 30000), 100000);
}

TEST(TimeLineGeometry, TimesReadAsMinutesSecondsAndTenths)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00.0"},          {-500, "00:00.0"},         {65432, "01:05.4"},
        {59999, "00:59.9"},      {3725400, "01:02:05.4"},   {3600000, "01:00:00.0"},
        {360000000, "100:00:00.0"},
    };
    for (auto [ms, text] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(FormatTime(ms), QString::fromLatin1(text));
    }
}

// Labels at round times, as close as their width lets them stand, with the
// ticks between at halves and tenths.
TEST(TimeLineGeometry, TheRulerStepsInRoundTimes)
{
    struct ScaleCase {
        double duration;
        qint64 fullWidth;
        double label;
        bool tenths;
    };
    const ScaleCase cases[] = {
        {10.0, 786, 1.0, true},      // 78.6 pixels a second
        {60.0, 786, 5.0, true},      // 13.1 a second: 5 s are 65 pixels
        {0.5, 786, 0.1, true},
        {5400.0, 5400, 120.0, true}, // 90 minutes at one pixel a second
        {36000.0, 786, 3600.0, true},
        {36000.0, 300, 18000.0, true},
        {100.0 * 86400.0, 786, 86400.0, false}, // too long for every step: the largest, without tenths
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.duration);
        const RulerScale scale = ChooseRulerScale(c.duration, c.fullWidth, 65);
        EXPECT_EQ(scale.labelSeconds, c.label);
        EXPECT_EQ(scale.tenths, c.tenths);
    }
    // Without media only the start is labelled.
    EXPECT_EQ(ChooseRulerScale(0.0, 586, 65).labelSeconds, 0.0);

    struct TickCase {
        qint64 k;
        bool tenths;
        int length;
        int bottom;
    };
    // Ticks on multiples of 10 are 10 long and on odd multiples of 5 are 8 long, with or without
    // tenths. Other ticks are 5 long ending at 28 with tenths and vanish (0, 0) without.
    const TickCase ticks[] = {{0, true, 10, 29}, {10, false, 10, 29}, {5, true, 8, 29}, {15, false, 8, 29},
                              {3, true, 5, 28}, {3, false, 0, 0}};
    for (const TickCase& c : ticks) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(TickAt(c.k, c.tenths).length, c.length);
        EXPECT_EQ(TickAt(c.k, c.tenths).bottom, c.bottom);
    }
}

TEST(TimeLineGeometry, HeaderButtonsSitSideBySide)
{
    const auto places = LayoutButtons({QSize(16, 16), QSize(16, 16), QSize(20, 10)});
    ASSERT_EQ(places.size(), 3u);
    // The first 16x16 image sits at 8,7; its hot area reaches 4 pixels out on the left and top and
    // 6 on the right and bottom.
    EXPECT_EQ(places[0].image, (CWinRect{8, 7, 24, 23}));
    EXPECT_EQ(places[0].hot, (CWinRect{4, 3, 30, 29}));
    EXPECT_EQ(places[1].image.left, 39);
    // The 20x10 image spans 10..20, so its middle, 15, is the same row as the 16-high images at
    // 7..23.
    EXPECT_EQ(places[2].image, (CWinRect{70, 10, 90, 20}));
    // The mark, 6 wide, and the edge, 4 wide, are both centred on 105, the sum of the first two
    // arguments.
    EXPECT_EQ(MarkRect(95, 10, 1), (CWinRect{102, 1, 108, 7}));
    EXPECT_EQ(EdgeRect(95, 10, 1, 31), (CWinRect{103, 1, 107, 31}));
}
