/*
 * Tests the volume wedge CVolume and the image slider CSkinedSlider, plus two behaviours shared
 * with CSliderEx2: a drag whose release is lost, and painting on a style-sheet background. Each
 * fixture builds its slider in a CMessageRecorder parent, drives it with the mouse helpers and
 * records the parent's messages. CManualTimerDriver runs the commit timer by hand. The image
 * slider's fixture writes solid-coloured PNGs into a temporary directory, so each test can load
 * any subset of thumb and track images and check by pixel which one was drawn.
 */
#include "controls/SkinedSlider.h"
#include "controls/SliderEx2.h"
#include "controls/Volume.h"

#include "ControlTestSupport.h"
#include "support/ManualTimerDriver.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A 100 x 21 wedge: the band is rows 8..13, value v at x v.
struct VolumeFixture : ::testing::Test {
    VolumeFixture()
    {
        parent.resize(120, 30);
        volume = new CVolume(&parent);
        volume->setGeometry(0, 0, 100, 21);
        SetTestPalette(volume);
        ShowAndExpose(&parent);
    }

    // Constructed before parent, so the driver outlives the volume widget.
    CManualTimerDriver timers;
    CMessageRecorder parent;
    CVolume* volume = nullptr;
};

} // namespace

TEST_F(VolumeFixture, DragsInsideTheBandAndCommitsLikeTheSeekBar)
{
    // Unlike the spin box, a reversed range is swapped into 0..100 rather than refused.
    volume->SetRange(100, 0);
    int minimum = -1, maximum = -1;
    volume->GetRange(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 100);

    // Row 2 lies above the band rows 8..13, so this press neither moves the value nor sends a
    // message.
    Press(volume, {40, 2});
    EXPECT_EQ(volume->GetPos(), 0) << "above the band";
    Press(volume, {40, 10});
    // Once started inside the band, the drag follows x even at row 3.
    Move(volume, {70, 3}, true);
    EXPECT_EQ(volume->GetPos(), 70) << "a drag follows the mouse outside the band";
    timers.Advance(620);
    // The 620 ms pause commits once, and the release commits again although the value has not
    // moved since, giving two tracking and two changed messages.
    Release(volume, {70, 3});
    EXPECT_EQ(parent.m_messages, (QList<int>{WM_SLIDER_TRACKING, WM_SLIDER_TRACKING, WM_SLIDER_CHANGED,
                                             WM_SLIDER_CHANGED}));

    parent.Clear();
    volume->SetActive(false);
    Press(volume, {20, 10});
    Release(volume, {20, 10});
    EXPECT_TRUE(parent.m_messages.isEmpty());
    EXPECT_EQ(volume->GetPos(), 70);
}

TEST_F(VolumeFixture, PaintsTheGreyWedgeAndFillsUpToThePosition)
{
    QImage image = Grab(volume);
    // x 98 is the tall end of the wedge, grey at position 0; x 2 and x 8 fall in gap columns
    // between its bars, and at x 50 the wedge does not reach up to row 9.
    EXPECT_EQ(PixelAt(image, 98, 12), kTestShadow) << "grey wedge at its tall end";
    EXPECT_EQ(PixelAt(image, 2, 12), kTestFace) << "the first gap";
    EXPECT_EQ(PixelAt(image, 8, 12), kTestFace) << "a gap column";
    EXPECT_EQ(PixelAt(image, 50, 9), kTestFace) << "above the wedge";
    SaveScreenshot(volume, QStringLiteral("Volume_min"));

    volume->SetPos(100);
    image = Grab(volume);
    EXPECT_EQ(PixelAt(image, 98, 12), CVolume::kWedgeColor) << "blue covers the grey";
    SaveScreenshot(volume, QStringLiteral("Volume_max"));

    volume->SetPos(60);
    // Inactive, both the blue fill below 60 and the grey wedge beyond it are drawn grey.
    volume->SetActive(false);
    image = Grab(volume);
    EXPECT_EQ(PixelAt(image, 55, 13), Grey(CVolume::kWedgeColor));
    EXPECT_EQ(PixelAt(image, 98, 12), Grey(kTestShadow));
    SaveScreenshot(volume, QStringLiteral("Volume_inactive"));
}

namespace {

// Writes a single-colour ARGB image into dir and returns its path; a failed save is not reported,
// so the tests find out only when loading the path.
QString MakeImage(const QTemporaryDir& dir, const char* name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(QString::fromLatin1(name));
    image.save(path);
    return path;
}

// A 120 x 20 image slider; thumb 10 x 20, track 4 high.
struct SkinedFixture : ::testing::Test {
    SkinedFixture()
    {
        parent.resize(140, 30);
        slider = new CSkinedSlider(&parent);
        slider->setGeometry(0, 0, 120, 20);
        SetTestPalette(slider);
        ShowAndExpose(&parent);
        track = MakeImage(dir, "track.png", {8, 4}, Qt::darkGray);
        played = MakeImage(dir, "played.png", {8, 4}, Qt::blue);
        thumb = MakeImage(dir, "thumb.png", {10, 20}, Qt::green);
        thumbHot = MakeImage(dir, "thumbhot.png", {10, 20}, Qt::yellow);
        thumbDisabled = MakeImage(dir, "thumboff.png", {10, 20}, Qt::gray);
    }

    CManualTimerDriver timers;
    // Declared before parent, so the image files outlive the slider that loads them.
    QTemporaryDir dir;
    CMessageRecorder parent;
    CSkinedSlider* slider = nullptr;
    QString track, played, thumb, thumbHot, thumbDisabled;
};

} // namespace

TEST_F(SkinedFixture, SizesComeFromTheHeightUntilImagesGiveThem)
{
    // Before any image is loaded, both sizes come from the 20 px widget height.
    EXPECT_EQ(slider->Layout().thumbWidth, 10);
    EXPECT_EQ(slider->Layout().trackHeight, 20);

    EXPECT_FALSE(slider->SetThumbImages(dir.filePath("missing.png"), thumbHot));
    EXPECT_TRUE(slider->ThumbImageAt(CSkinedSlider::ThumbHot).isNull()) << "nothing loads without the normal image";

    // Empty paths skip a state; the third and fifth slots hold the hot and disabled images, as
    // ThumbImageAt and ChosenThumbImage show later; a path with no file in the third slot fails
    // the call.
    EXPECT_FALSE(slider->SetThumbImages(thumb, {}, dir.filePath("missing.png"), {}, thumbDisabled));
    EXPECT_FALSE(slider->ThumbImageAt(CSkinedSlider::ThumbDisabled).isNull()) << "the others still load";
    // The sixth track slot takes the played part; loading sets the track height to the 4 px image
    // and the thumb height to the 20 px thumb image.
    EXPECT_TRUE(slider->SetTrackImages(track, {}, {}, {}, {}, played));
    EXPECT_EQ(slider->Layout().trackHeight, 4);
    EXPECT_EQ(slider->Layout().thumbHeight, 20);
    slider->resize(120, 30);
    EXPECT_EQ(slider->Layout().trackHeight, 4) << "an image size stays";
}

TEST_F(SkinedFixture, OnlyTheRequiredImagesDrawInEveryState)
{
    ASSERT_TRUE(slider->SetThumbImages(thumb));
    ASSERT_TRUE(slider->SetTrackImages(track));
    slider->SetRange(100, 0);
    slider->SetPos(50);

    Move(slider, {60, 10}, false);
    EXPECT_EQ(slider->ChosenThumbImage(), CSkinedSlider::ThumbNormal) << "hot falls back";
    Press(slider, {80, 10});
    EXPECT_EQ(slider->ChosenThumbImage(), CSkinedSlider::ThumbNormal) << "pressed falls back";
    // 68 matches a track inset by half the 10 px thumb: (80 − 5) × 100 / 110 = 68.2.
    EXPECT_EQ(slider->GetPos(), 68);
    Release(slider, {80, 10});
    EXPECT_EQ(parent.m_messages, (QList<int>{WM_SLIDER_TRACKING, WM_SLIDER_CHANGED}));
    const QImage image = Grab(slider);
    EXPECT_EQ(PixelAt(image, 78, 10), FromQColor(Qt::green));
    EXPECT_EQ(PixelAt(image, 100, 10), FromQColor(Qt::darkGray));
    SaveScreenshot(slider, QStringLiteral("SkinedSlider_plain"));

    // Disabled, clicks send nothing, and with no disabled image loaded the normal one is still
    // chosen.
    slider->setEnabled(false);
    parent.Clear();
    Press(slider, {20, 10});
    Release(slider, {20, 10});
    EXPECT_TRUE(parent.m_messages.isEmpty());
    EXPECT_EQ(slider->ChosenThumbImage(), CSkinedSlider::ThumbNormal);
}

TEST_F(SkinedFixture, ChoosesHotAndDisabledImagesAndLeavesAHollowBackgroundFaceColoured)
{
    ASSERT_TRUE(slider->SetThumbImages(thumb, {}, thumbHot, {}, thumbDisabled));
    ASSERT_TRUE(slider->SetTrackImages(track, {}, {}, {}, {}, played));
    // A hollow background leaves the face colour showing above and below the track, as the pixel
    // at y 2 checks.
    slider->SetBkColor(kHollowColor, true);
    slider->SetPos(50);
    // x 57 is over the thumb centred near x 5 + 50 × 1.1 = 60, so the hot image is chosen.
    Move(slider, {57, 10}, false);
    EXPECT_EQ(slider->ChosenThumbImage(), CSkinedSlider::ThumbHot);
    QImage image = Grab(slider);
    EXPECT_EQ(PixelAt(image, 57, 10), FromQColor(Qt::yellow));
    EXPECT_EQ(PixelAt(image, 30, 10), FromQColor(Qt::blue)) << "played part";
    EXPECT_EQ(PixelAt(image, 30, 2), kTestFace) << "behind a hollow background";
    SaveScreenshot(slider, QStringLiteral("SkinedSlider_hot"));

    slider->setEnabled(false);
    EXPECT_EQ(slider->ChosenThumbImage(), CSkinedSlider::ThumbDisabled);

    // A solid background paints the rows the hollow one left bare.
    slider->SetBkColor(RGB(255, 0, 0), false);
    image = Grab(slider);
    EXPECT_EQ(PixelAt(image, 30, 2), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(image, 52, 10), FromQColor(Qt::gray)) << "the disabled thumb stretched as a bar";
}

// The full-screen player hides its bars under a mouse that rests, button held
// or not: a slider hidden during a drag never hears of the release, and must
// not let its thumb follow the mouse once it shows again.
TEST(SliderMissedRelease, AMoveWithTheButtonUpEndsTheDragWhereItWas)
{
    // Constructed before any slider in the loop and outliving them all.
    CManualTimerDriver timers;
    struct Case {
        const char* name;
        std::function<CSliderBase*(QWidget*)> make;
        std::function<int(CSliderBase*)> pos;
    };
    const Case cases[] = {
        {"seek bar", [](QWidget* p) { return new CSliderEx2(p); },
         [](CSliderBase* s) { return static_cast<CSliderEx2*>(s)->GetPos(); }},
        {"volume", [](QWidget* p) { return new CVolume(p); },
         [](CSliderBase* s) { return static_cast<CVolume*>(s)->GetPos(); }},
        {"skinned", [](QWidget* p) { return new CSkinedSlider(p); },
         [](CSliderBase* s) { return static_cast<CSkinedSlider*>(s)->GetPos(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageRecorder parent;
        parent.resize(220, 40);
        CSliderBase* slider = c.make(&parent);
        slider->setGeometry(0, 0, 200, 20);
        ShowAndExpose(&parent);
        Press(slider, {60, 10});
        // Value at the press, compared against after the lost release.
        const int pressed = c.pos(slider);
        ASSERT_EQ(parent.m_messages, QList<int>{WM_SLIDER_TRACKING});
        // Hiding and showing the parent mid-drag delivers no release, leaving the slider in its
        // drag.
        parent.hide();
        parent.show();
        parent.Clear();

        // The first move with the button up ends the drag at the pressed value, commits once and
        // stops the commit timer; the later move and 1000 ms produce nothing more.
        Move(slider, {150, 10}, false);
        EXPECT_EQ(c.pos(slider), pressed) << "the thumb stays where the drag left it";
        EXPECT_EQ(parent.m_messages, QList<int>{WM_SLIDER_CHANGED}) << "the drag is committed once";
        EXPECT_FALSE(slider->IsCommitTimerRunning());
        Move(slider, {170, 10}, false);
        timers.Advance(1000);
        EXPECT_EQ(parent.m_messages, QList<int>{WM_SLIDER_CHANGED});
        EXPECT_EQ(c.pos(slider), pressed);
    }
}

// A skin's sheet paints the window's face; the painted sliders stand on it
// without a box of the desktop's face around them.
TEST(PaintedSliders, StandOnTheFaceASkinGivesTheWindow)
{
    const COLORREF skinFace = RGB(0xE4, 0xE6, 0xE9);
    // The sheet is set for the whole application and cleared at the end, so later tests do not
    // inherit it.
    static_cast<QApplication*>(QCoreApplication::instance())->setStyleSheet(QStringLiteral("QWidget#skinned { background: #e4e6e9; }"));
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
    };
    const Case cases[] = {
        {"seek bar", [](QWidget* p) { return new CSliderEx2(p); }},
        {"volume", [](QWidget* p) { return new CVolume(p); }},
        {"skinned slider without a background of its own", [](QWidget* p) {
             auto* slider = new CSkinedSlider(p);
             // A hollow background stops the image slider painting a box of its own.
             slider->SetBkColor(kHollowColor, true);
             return slider;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setObjectName(QStringLiteral("skinned"));
        // Without this attribute a plain QWidget does not paint the style sheet's background.
        window.setAttribute(Qt::WA_StyledBackground);
        window.resize(220, 40);
        QWidget* slider = c.make(&window);
        slider->setGeometry(10, 10, 100, 21);
        ShowAndExpose(&window);
        const QImage image = Grab(&window);
        EXPECT_EQ(PixelAt(image, 5, 5), skinFace) << "the window's own face";
        // (12, 11) is 2 px inside the slider's top-left corner at (10, 10), so the skin face must
        // show through the slider there.
        EXPECT_EQ(PixelAt(image, 12, 11), skinFace) << "the slider's top left corner";
    }
    static_cast<QApplication*>(QCoreApplication::instance())->setStyleSheet(QString());
}
