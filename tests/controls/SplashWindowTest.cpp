#include "controls/ProgressBarEx.h"
#include "controls/SplashWindow.h"

#include "ControlTestSupport.h"
#include "support/PaintCounter.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

TEST(SplashWindow, FitsThePictureAroundTheCentreInEvenSizes)
{
    EXPECT_EQ(CSplashWindow::FitAroundCentre({500, 400}, {486, 80}), QRect(257, 360, 486, 80));
    EXPECT_EQ(CSplashWindow::FitAroundCentre({500, 400}, {487, 81}), QRect(257, 360, 486, 80))
        << "odd sizes lose a pixel";

    QTemporaryDir dir;
    QImage odd(101, 51, QImage::Format_RGB32);
    odd.fill(Qt::darkCyan);
    const QString path = dir.filePath(QStringLiteral("odd.png"));
    ASSERT_TRUE(odd.save(path));
    CSplashWindow splash(nullptr, path);
    EXPECT_EQ(splash.size(), QSize(100, 50));
}

TEST(SplashWindow, ShowsEachProgressStepWithoutWaitingForEvents)
{
    CSplashWindow splash;
    ASSERT_FALSE(splash.Picture().isNull()) << "the program's own picture";
    EXPECT_EQ(splash.size(), QSize(486, 80));
    CProgressBarEx* bar = splash.ProgressBar();
    EXPECT_EQ(bar->geometry(), QRect(84, 52, 318, 4));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_FALSE(bar->m_gradientStyle);
    EXPECT_FALSE(bar->m_border);
    ShowAndExpose(&splash);

    CPaintCounter counter(bar);
    for (int step : {0, 5, 10, 20, 30, 40, 50, 60, 70, 80, 85, 100}) {
        const int before = counter.m_paints;
        splash.SetProgress(step);
        EXPECT_EQ(bar->value(), step);
        EXPECT_GT(counter.m_paints, before) << "painted at once at " << step;
        if (step == 60) {
            const QImage image = Grab(&splash);
            EXPECT_EQ(PixelAt(image, 84 + 189, 53), 0xFFFFFFu);
            EXPECT_EQ(PixelAt(image, 84 + 190, 53), 0x534537u);
            SaveScreenshot(&splash, QStringLiteral("SplashWindow_60"));
        }
    }
}

// The main window builds itself without handling events. A window manager
// puts a new window on the screen only after a round trip; a splash painted
// before that shows nothing. Here the window is not a splash screen for Qt,
// whose show() runs the window system's events once, so its showing comes as
// late as a window manager makes it.
TEST(SplashWindow, WaitsForTheWindowSystemBeforeItsFirstStep)
{
    CSplashWindow splash;
    splash.setWindowFlag(Qt::SplashScreen, false);
    splash.setWindowFlag(Qt::Tool, true);
    splash.show();
    ASSERT_NE(splash.windowHandle(), nullptr);
    ASSERT_FALSE(splash.windowHandle()->isExposed()) << "the window system showed it at once";
    CPaintCounter counter(&splash);
    splash.SetProgress(0);
    EXPECT_TRUE(splash.windowHandle()->isExposed());
    EXPECT_GT(counter.m_paints, 0);
    splash.SetProgress(60);
    const QImage shown = splash.screen()->grabWindow(splash.winId()).toImage();
    ASSERT_EQ(shown.size(), splash.size());
    EXPECT_EQ(PixelAt(shown, 84 + 189, 53), 0xFFFFFFu) << "the bar as far as it went";
    EXPECT_EQ(PixelAt(shown, 84 + 190, 53), 0x534537u);
    EXPECT_EQ(PixelAt(shown, 10, 10), PixelAt(splash.Picture().toImage(), 10, 10)) << "the picture";
}
