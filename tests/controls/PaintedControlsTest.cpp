/*
 * Tests owner-drawn controls by showing them in a window, grabbing their pixels and checking
 * chosen points. The progress bar's width rule and paint modes are covered, along with the static
 * text's repaint timing and rounded border. Further tests cover the bitmap button's state choice,
 * image loading, hot fade and hollow background, and SetButtonIcon's lookup and recolouring of
 * bundled pictures. The support helpers set a known palette, show and expose windows, grab them
 * and read one pixel as a COLORREF. The fade is stepped by fixed milliseconds through
 * CManualTimerDriver::Advance.
 */
#include "controls/BitmapButtonEx.h"
#include "controls/ButtonIcon.h"
#include "controls/ProgressBarEx.h"
#include "controls/StaticText.h"

#include "ControlTestSupport.h"
#include "support/ManualTimerDriver.h"
#include "support/PaintCounter.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ProgressBarEx, BarCoversItsShareOfTheWidth)
{
    struct Case {
        int width, low, high, position, expected;
    };
    // Worked cases: 101 pixels at half gives 50, so the share rounds down. A range where low
    // equals high fills the whole width. A range up to INT32_MAX must not overflow and gives 1000
    // of 1000. In -100 to 100, position 0 is half of 200, which is 100.
    const Case cases[] = {
        {100, 0, 100, 50, 50}, {101, 0, 100, 50, 50}, {318, 0, 100, 100, 318},
        {80, 7, 7, 7, 80},   // empty range: the whole width
        {1000, 0, INT32_MAX, INT32_MAX, 1000},
        {200, -100, 100, 0, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProgressBarEx::BarWidth(c.width, c.low, c.high, c.position), c.expected) << c.width << " " << c.position;
}

TEST(ProgressBarEx, PaintsFlatCustomColoursAndThePercentText)
{
    QWidget window;
    window.resize(220, 60);
    auto* bar = new CProgressBarEx(&window);
    // The fixed test palette, so the border, background and shadow checks below can be written in
    // terms of kTestFace and kTestShadow.
    SetTestPalette(bar);
    bar->setGeometry(10, 10, 100, 20);
    ShowAndExpose(&window);

    bar->SetPos(50);
    bar->m_gradientStyle = false;
    bar->m_border = false;
    bar->m_customColors = true;
    bar->m_backgroundColor = 0x534537;
    bar->m_barColor = 0xFFFFFF;
    QImage image = Grab(bar);
    // At position 50 of a 100-pixel bar without a border, columns 0 to 49 are bar colour and
    // column 50 is background, even on the bottom row.
    EXPECT_EQ(PixelAt(image, 49, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(image, 50, 19), 0x534537u);
    SaveScreenshot(bar, QStringLiteral("ProgressBarEx_flat"));

    bar->SetPos(250);
    // So the range here is 0 to 100, and SetPos clamps to it.
    EXPECT_EQ(bar->value(), 100) << "a position beyond the range is put at its end";

    bar->SetPos(42);
    bar->m_customColors = false;
    bar->m_border = true;
    bar->m_showText = true;
    EXPECT_EQ(bar->Text(), QStringLiteral("42 %"));
    image = Grab(bar);
    // Without custom colours the edge is the face darkened by 50. Column 90 lies past the 42 %
    // bar, where the face lightened by 150 shows.
    EXPECT_EQ(PixelAt(image, 0, 10), Darken(kTestFace, 50)) << "border";
    EXPECT_EQ(PixelAt(image, 90, 3), Lighten(kTestFace, 150));
    SaveScreenshot(bar, QStringLiteral("ProgressBarEx_text"));

    bar->m_gradientStyle = true;
    bar->m_border = false;
    image = Grab(bar);
    EXPECT_EQ(PixelAt(image, 5, 0), kTestShadow) << "the bar's upper gradient starts at shadow";
    SaveScreenshot(bar, QStringLiteral("ProgressBarEx_gradient"));
    // Without the percent sign the text is the bare number.
    bar->m_percentSign = false;
    EXPECT_EQ(bar->Text(), QStringLiteral("42"));
}

TEST(StaticText, RepaintsAtOnceExceptForNewColours)
{
    QWidget window;
    window.resize(200, 60);
    auto* label = new CStaticText(&window);
    label->setGeometry(10, 10, 160, 30);
    ShowAndExpose(&window);
    // The default font: 13 pixels, normal weight.
    EXPECT_EQ(label->TextFont().pixelSize(), 13);
    EXPECT_EQ(label->TextFont().weight(), QFont::Normal);

    CPaintCounter counter(label);
    label->SetText(QStringLiteral("00:01:05 / 00:03:00"));
    // SetText paints before it returns, without waiting for the event loop.
    EXPECT_EQ(counter.m_paints, 1) << "painted before returning";
    // The second colour is the background, checked at (3, 15), and the third is the border,
    // checked on the top edge. Even after a pass of the event loop, SetColors itself causes no
    // paint.
    label->SetColors(0x00FFFF, 0x402000, 0x00FF00);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.m_paints, 1) << "new colours wait for the next paint";
    // Grab paints afresh, so the new background shows there.
    EXPECT_EQ(PixelAt(Grab(label), 3, 15), 0x402000u);
    SaveScreenshot(label, QStringLiteral("StaticText_border"));

    // Without a border the roundness is ignored: the corner is filled.
    label->SetBorder(0, 12);
    EXPECT_EQ(PixelAt(Grab(label), 0, 0), 0x402000u);
    label->SetBorder(2, 12);
    // Width 2 with roundness 12 leaves the corner pixel unpainted.
    EXPECT_NE(PixelAt(Grab(label), 0, 0), 0x402000u) << "a rounded corner leaves the parent showing";
    EXPECT_EQ(PixelAt(Grab(label), 80, 0), 0x00FF00u) << "border colour";
    SaveScreenshot(label, QStringLiteral("StaticText_rounded"));
}

namespace {

// Writes a 10×10 solid picture into the temporary directory and returns its path, so the button
// loads real files.
QString MakeImage(const QTemporaryDir& dir, const char* name, QColor colour)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(QString::fromLatin1(name));
    image.save(path);
    return path;
}

} // namespace

TEST(BitmapButtonEx, ChoosesTheStateImageWithItsFallbacks)
{
    using B = CBitmapButtonEx;
    struct Case {
        bool pressed, hover, disabled, hasHot, hasPressed, hasDisabled;
        B::State expected;
    };
    // Fallbacks as the cases show. Hover without a hot image stays normal. Pressed without a
    // pressed image falls back to hot. Disabled without a disabled image shows normal. A disabled
    // button shows disabled even while pressed.
    const Case cases[] = {
        {false, true, false, false, false, false, B::StateNormal},  // no hot image
        {false, true, false, true, false, false, B::StateHot},
        {true, true, false, true, true, false, B::StatePressed},
        {true, true, false, true, false, false, B::StateHot},
        {false, false, true, true, true, false, B::StateNormal},    // disabled without its image
        {false, true, true, true, true, true, B::StateDisabled},
        {true, false, true, false, true, true, B::StateDisabled},   // a disabled window wins
    };
    for (const Case& c : cases) {
        EXPECT_EQ(B::ChooseState(c.pressed, c.hover, c.disabled, c.hasHot, c.hasPressed, c.hasDisabled), c.expected)
            << c.pressed << c.hover << c.disabled << c.hasHot << c.hasPressed << c.hasDisabled;
    }
}

TEST(BitmapButtonEx, LoadsImagesFadesToHotAndShowsTheParentThroughAHollowBackground)
{
    CManualTimerDriver timers;
    QTemporaryDir dir;
    // Blue for normal and yellow for hot, so a mixed pixel during the fade differs from both.
    const QString normal = MakeImage(dir, "n.png", Qt::blue);
    const QString hot = MakeImage(dir, "h.png", Qt::yellow);

    QWidget window;
    window.resize(60, 40);
    // The parent fills itself with red, so any place the button leaves unpainted shows red in the
    // grab.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::red);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* button = new CBitmapButtonEx(&window);
    button->setGeometry(10, 10, 20, 20);
    ShowAndExpose(&window);

    // A missing normal image fails the call and leaves no hot image. With three paths, a missing
    // middle one fails the call too, but the others still load; the third lands in the pressed
    // state.
    EXPECT_FALSE(button->SetImages(dir.filePath("none.png"), hot));
    EXPECT_TRUE(button->Image(CBitmapButtonEx::StateHot).isNull());
    EXPECT_FALSE(button->SetImages(normal, dir.filePath("none.png"), hot));
    EXPECT_FALSE(button->Image(CBitmapButtonEx::StatePressed).isNull()) << "the others still load";
    ASSERT_TRUE(button->SetImages(normal, hot));

    // Window points: (15, 15) falls on the button's picture, and (25, 25) falls inside the button
    // but off the picture, where the hollow background must let the parent's red through.
    button->SetBkColor(kHollowColor);
    QImage image = Grab(&window);
    EXPECT_EQ(PixelAt(image, 15, 15), FromQColor(Qt::blue));
    EXPECT_EQ(PixelAt(image, 25, 25), FromQColor(Qt::red)) << "the parent around the image";

    Move(button, {5, 5}, false);
    // The state switches to hot at once, while the picture only starts fading towards it.
    EXPECT_EQ(button->CurrentState(), CBitmapButtonEx::StateHot);
    EXPECT_TRUE(button->IsFading());
    // After 60 ms the pixel is a mix, neither blue nor yellow; after 120 ms the fade is over.
    timers.Advance(60);
    const COLORREF halfway = PixelAt(Grab(&window), 15, 15);
    EXPECT_NE(halfway, FromQColor(Qt::blue));
    EXPECT_NE(halfway, FromQColor(Qt::yellow));
    timers.Advance(60);
    EXPECT_FALSE(button->IsFading());
    EXPECT_EQ(PixelAt(Grab(&window), 15, 15), FromQColor(Qt::yellow));
    SaveScreenshot(&window, QStringLiteral("BitmapButtonEx_hot"));

    // A solid background colour fills the area off the picture instead of letting the parent show.
    button->SetBkColor(RGB(0, 128, 0));
    EXPECT_EQ(PixelAt(Grab(&window), 25, 25), RGB(0, 128, 0));

    // Disabled without a disabled image: the normal one.
    Leave(button);
    // The time is advanced so that any fade back to normal has finished before the pixel is read.
    button->EnableWindow(false);
    timers.Advance(200);
    EXPECT_EQ(PixelAt(Grab(&window), 15, 15), FromQColor(Qt::blue));
}

// A skin with dark faces: the dark single-colour picture would vanish, so it
// takes the button's text colour, and gets its own back on a light face.
TEST(SetButtonIcon, APictureThatWouldVanishOnTheFaceTakesTheTextColour)
{
    QPushButton button;
    // It returns 1 when the picture was found and set.
    ASSERT_EQ(SetButtonIcon(&button, 0, 0, QStringLiteral("signup.png"), true), 1);
    // Collects the fully opaque colours of the 16×16 icon, without alpha. Half-transparent edge
    // pixels are left out, since they blend with whatever is behind them.
    const auto opaqueColours = [&] {
        const QImage image = button.icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    colours.insert(image.pixel(x, y) & 0xFFFFFF);
        return colours;
    };
    const QSet<QRgb> own = opaqueColours();
    ASSERT_FALSE(own.isEmpty());
    // The bundled picture does not already use the light text colour, so the check below proves it
    // was recoloured.
    EXPECT_FALSE(own.contains(0xE8EAED));

    // A dark face (#26282c) with light text: every opaque pixel must become the text colour.
    // ensurePolished applies the style sheet before the icon is read.
    button.setStyleSheet(QStringLiteral("QPushButton { background: #26282c; color: #e8eaed; }"));
    button.ensurePolished();
    EXPECT_EQ(opaqueColours(), QSet<QRgb>{0xE8EAED});

    // With the style sheet removed, the picture gets exactly its own colours back.
    button.setStyleSheet(QString());
    button.ensurePolished();
    EXPECT_EQ(opaqueColours(), own);
}

TEST(SetButtonIcon, PutsOurImagesOnButtonsAndRefusesMissingOnes)
{
    QPushButton button;
    for (const char* name : {"play.png", "stop.png", "pause.png", "fullscreen.png", "signup.png", "signdown.png",
                             "plus.png", "minus.png", "download.png"}) {
        SCOPED_TRACE(name);
        // Sizes of 0 give the 16×16 icon size.
        EXPECT_EQ(SetButtonIcon(&button, 0, 0, QString::fromLatin1(name), true), 1);
        EXPECT_FALSE(button.icon().isNull());
        EXPECT_EQ(button.iconSize(), QSize(16, 16));
    }
    // The cache key tells whether the icon object was replaced. A missing name returns 0 and
    // leaves the earlier icon in place.
    const qint64 before = button.icon().cacheKey();
    EXPECT_EQ(SetButtonIcon(&button, 0, 0, QStringLiteral("nothing.png"), true), 0);
    EXPECT_EQ(button.icon().cacheKey(), before) << "the button keeps its icon";
    // The name is found whatever its case, and an explicit 24×24 size is used as given.
    EXPECT_EQ(SetButtonIcon(&button, 24, 24, QStringLiteral("PLAY.PNG"), false), 1);
    EXPECT_EQ(button.iconSize(), QSize(24, 24));
    button.setText(QStringLiteral("Play"));
    button.resize(90, 30);
    SaveScreenshot(&button, QStringLiteral("SetButtonIcon"));
}
