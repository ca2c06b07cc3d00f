#include "journeys/JourneyApp.h"
#include "journeys/UserInput.h"

#include "app/MainDlg.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace journey;

TEST(Journey, StartsAndQuits)
{
    CJourneyApp app;
    bool ran = false;
    EXPECT_TRUE(app.Run([&](CMainDlg& window) {
        ran = true;
        Shot(&window, QStringLiteral("smoke"));
        EXPECT_TRUE(CJourneyApp::Quit(window));
    }));
    EXPECT_TRUE(ran);
    // The settings it saved on the way out are this user's own.
    EXPECT_TRUE(QFileInfo::exists(app.Home() + QStringLiteral("/.config/OrvoMedia/Pallendo.ini")));
}
