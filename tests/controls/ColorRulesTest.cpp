/*
 * Pins the colour arithmetic and slider geometry the controls draw with. This covers channel
 * shading of COLORREF values and the slider position model's clamping of range, selection and
 * position. It also covers the pixel layouts of the seek, volume and skinned sliders, which map
 * values to x and back. All are plain value checks whose numbers can be worked from the expected
 * results.
 */
#include "controls/ColorRules.h"
#include "controls/SliderModel.h"

#include <gtest/gtest.h>

// result is computed when the array is built, so every case is evaluated before any is checked.
struct ColorCase {
    const char* rule;
    COLORREF result;
    COLORREF expected;
};

TEST(ColorRules, ShadeEachChannelWithTheirRounding)
{
    // The expectations fit these rules. Darken scales each channel by (255-amount)/255 and rounds:
    // 128*205/255 = 102.9 gives 103. Lighten adds (255-c)*amount/255, rounded: 128+24.9 gives 153.
    // Grey takes 70% of the channel plus 30% of 0xA8, truncated: 255 gives 178.5+50.4 = 228.9, so
    // 228. Blend takes 0.3 of the first colour and 0.7 of the second, truncated: 76.5 gives 76.
    const ColorCase cases[] = {
        {"darken rounds to nearest", Darken(RGB(128, 1, 255), 50), RGB(103, 1, 205)},
        {"darken by 255 is black", Darken(RGB(255, 10, 100), 255), 0},
        {"darken by 0 keeps", Darken(0x123456, 0), 0x123456},
        {"lighten adds the rounded part", Lighten(RGB(128, 0, 255), 50), RGB(153, 50, 255)},
        {"lighten by 255 is white", Lighten(RGB(3, 77, 200), 255), RGB(255, 255, 255)},
        {"grey blends toward 0xA8 and truncates", Grey(RGB(0, 8, 255)), RGB(50, 56, 228)},
        {"grey of 0xA8 stays", Grey(0xA8A8A8), 0xA8A8A8},
        {"blend truncates", Blend(RGB(255, 10, 0), RGB(0, 10, 255), 0.3), RGB(76, 10, 178)},
        {"red is the low byte", RGB(0x37, 0x45, 0x53), 0x534537},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(c.result, c.expected);
    }
    // A set top byte marks the colour hollow; white with a clear top byte is a real colour.
    EXPECT_TRUE(IsHollowColor(0xFF000000u));
    EXPECT_FALSE(IsHollowColor(0x00FFFFFFu));
}

TEST(SliderPositionModel, SettersKeepThePositionInsideItsRule)
{
    CSliderPositionModel reversed;
    // Reversed ends are swapped, so the minimum is 0 and the maximum 100.
    reversed.SetRange(100, 0);
    EXPECT_EQ(reversed.Minimum(), 0);
    EXPECT_EQ(reversed.Maximum(), 100);

    // The default selection 0..100 still holds the position after widening the range.
    CSliderPositionModel wide;
    wide.SetRange(0, 1000);
    EXPECT_EQ(wide.SelEnd(), 100);
    wide.SetPos(500);
    // Restricted to the default selection 0..100, a position of 500 clamps to 100.
    EXPECT_EQ(wide.Position(), 100);
    wide.SetRestrictToSelection(false);
    wide.SetPos(500);
    EXPECT_EQ(wide.Position(), 500);
    wide.SetRestrictToSelection(true);
    EXPECT_EQ(wide.Position(), 100) << "turning the restriction on pulls the position back";

    // A selection outside the range ends reversed; the start wins.
    CSliderPositionModel outside;
    outside.SetSelection(300, 200);
    EXPECT_EQ(outside.SelStart(), 200);
    EXPECT_EQ(outside.SelEnd(), 100);
    outside.SetPos(50);
    // 50 lies below the start 200, and with the ends reversed the start is the bound that holds,
    // so the position becomes 200.
    EXPECT_EQ(outside.Position(), 200);

    CSliderPositionModel flat;
    flat.SetRange(7, 7);
    // Equal ends still give a span of 1, so divisions by the span stay defined.
    EXPECT_EQ(flat.Span(), 1);
    EXPECT_EQ(flat.Position(), 7);
    CSliderPositionModel huge;
    huge.SetRange(INT32_MIN, INT32_MAX);
    // Over the full int range the span must not wrap to zero or below.
    EXPECT_GT(huge.Span(), 0);
}

TEST(SeekSliderLayout, PlacesTrackThumbAndMarkers)
{
    CSliderPositionModel model;
    model.SetPos(50);
    CSeekSliderLayout layout;
    layout.width = 200;
    layout.height = 20;
    // With markers the track is inset 20 px each side, so 200 px wide gives x 20..180. The 6 px
    // band sits at 7..13 in the 20 px height.
    EXPECT_EQ(layout.Track(), (CWinRect{20, 7, 180, 13}));
    // XOf maps over the 160 px track: 20 + 160*50/100 = 100. The 24 px thumb centres there, at
    // 88..112.
    EXPECT_EQ(layout.XOf(model, 50), 100);
    EXPECT_EQ(layout.Thumb(model), (CWinRect{88, 5, 112, 15}));
    EXPECT_EQ(layout.Highlight(model), (CWinRect{20, 7, 180, 13}));
    EXPECT_EQ(layout.StartMarkerHit(model), (CWinRect{13, 0, 27, 7}));
    EXPECT_EQ(layout.ValueAt(model, 100), 50);
    // ValueAt reverses the mapping, truncating toward zero. x 21 gives 1*100/160 = 0.6, so 0; x 10
    // gives -10*100/160 = -6.25, so -6.
    EXPECT_EQ(layout.ValueAt(model, 21), 0);
    EXPECT_EQ(layout.ValueAt(model, 10), -6) << "left of the track maps below the minimum until the rule clamps";

    layout.fillToPosition = true;
    // Filling to the position stops the highlight at the thumb centre, 100.
    EXPECT_EQ(layout.Highlight(model), (CWinRect{20, 7, 100, 13}));
    layout.markers = false;
    // Without markers the inset drops to 12, leaving 176 px. 12 + 88 = 100, so the thumb stays at
    // 88.
    EXPECT_EQ(layout.Track(), (CWinRect{12, 7, 188, 13}));
    EXPECT_EQ(layout.Thumb(model).left, 88);

    // Equal range ends behave as a span of 1.
    CSliderPositionModel flat;
    flat.SetRange(5, 5);
    EXPECT_EQ(flat.ApplyPositionRule(layout.ValueAt(flat, 150)), 5);

    // Narrower than the thumb: no division by zero.
    layout.width = 10;
    EXPECT_LE(layout.ValueAt(model, 5), 0);
}

TEST(VolumeAndSkinedLayout, MapValuesOverTheWholeWidth)
{
    CSliderPositionModel model;
    const CVolumeLayout volume{100, 21, 6};
    // The 6 px band in 21 px leaves 8 rows above and 7 below.
    EXPECT_EQ(volume.Top(), 8);
    EXPECT_EQ(volume.Bottom(), 14);
    // Over 100 px and the default 0..100 range, x and value coincide.
    EXPECT_EQ(volume.XOf(model, 30), 30);
    EXPECT_EQ(volume.ValueAt(model, 99), 99);
    EXPECT_EQ((CVolumeLayout{0, 21, 6}).ValueAt(model, 5), 0) << "a zero-wide wedge maps to the minimum";

    const CSkinedSliderLayout skin{120, 20, 4, 10, 20};
    // The track is inset half the thumb width each side, 5..115, and centred vertically, 8..12. At
    // 50 the thumb centre is 5 + 110*50/100 = 60, so it spans 55..65. The played part reaches its
    // left edge, 55.
    EXPECT_EQ(skin.Track(), (CWinRect{5, 8, 115, 12}));
    EXPECT_EQ(skin.Thumb(0, 100, 50), (CWinRect{55, 0, 65, 20}));
    EXPECT_EQ(skin.PlayedWidth(0, 100, 50), 55);
    // x 60 maps back to 50 and x 500 past the end clamps to 100. A layout narrower than its thumb
    // yields 0.
    EXPECT_EQ(skin.ValueAt(0, 100, 60), 50);
    EXPECT_EQ(skin.ValueAt(0, 100, 500), 100);
    EXPECT_EQ((CSkinedSliderLayout{8, 20, 4, 10, 20}).ValueAt(0, 100, 3), 0);
}
