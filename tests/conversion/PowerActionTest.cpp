/*
 * Tests the shutdown confirmation countdown, CarryOutPowerAction and the CSwitchOff dialog. They
 * use a CPowerApp whose SaveSettings only counts its calls and a CFakePower that records each
 * request it receives.
 */
#include "conversion/ShutdownConfirmation.h"

#include "framework/AppSettings.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"

#include "support/FakePower.h"
#include "support/Screenshots.h"

#include <QProgressBar>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

class CPowerApp final : public CProductApp {
public:
    CPowerApp() : CProductApp(QString(), QStringLiteral("Pallendo"), QString()) {}
    void SaveSettings() override { ++m_saved; }
    int m_saved = 0;
};

TEST(ShutdownConfirmation, WithoutAnAnswerItAcceptsOnThe31stTick)
{
    CPowerApp app;
    CShutdownConfirmation dialog;
    dialog.show();
    dialog.OnInitDialog(false);
    // The countdown spans 30 ticks. The bar follows the tick count, and the dialog accepts itself
    // on the tick after the bar is full.
    EXPECT_EQ(dialog.Progress()->maximum(), 30);
    for (int tick = 0; tick < 10; ++tick)
        dialog.OnTimer();
    dialog.grab().save(ScreenshotPath(QStringLiteral("shutdown-confirmation.png")));
    for (int tick = 0; tick < 10; ++tick)
        dialog.OnTimer();
    for (int tick = 21; tick <= 30; ++tick) {
        dialog.OnTimer();
        ASSERT_EQ(dialog.Progress()->value(), tick);
        ASSERT_TRUE(dialog.isVisible());
    }
    dialog.OnTimer();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ShutdownConfirmation, NoEndsItWithCancelAndStopsTheTimer)
{
    CShutdownConfirmation dialog;
    dialog.show();
    // Initialised with true, the dialog starts its timer, and reject must stop it.
    dialog.OnInitDialog(true);
    EXPECT_TRUE(dialog.TimerRunning());
    dialog.OnTimer();
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.TimerRunning());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
}

struct PowerCase {
    int switchOff, suspend, hibernate;
    QStringList calls;
};

TEST(PowerAction, MakesTheChosenRequestsOnly)
{
    // When suspend and hibernate are both chosen, only Suspend is requested. Switch-off and
    // suspend are both requested even though the first is refused.
    const PowerCase cases[] = {
        {1, 0, 0, {QStringLiteral("PowerOff")}},
        {0, 1, 0, {QStringLiteral("Suspend")}},
        {0, 0, 1, {QStringLiteral("Hibernate")}},
        {0, 1, 1, {QStringLiteral("Suspend")}},
        {1, 1, 0, {QStringLiteral("PowerOff"), QStringLiteral("Suspend")}},
        {0, 0, 0, {}},
    };
    for (const PowerCase& c : cases) {
        SCOPED_TRACE(c.calls.join(QLatin1Char(',')).toStdString());
        CFakePower power;
        power.m_result = false; // a refusal changes nothing
        CAppSettings settings;
        settings.SwicthOff = c.switchOff;
        settings.Suspend = c.suspend;
        settings.Hybernate = c.hibernate;
        CarryOutPowerAction(settings);
        EXPECT_EQ(power.m_calls, c.calls);
    }
}

TEST(SwitchOff, ShowsAndStoresTheChoice)
{
    CPowerApp app;
    app.Settings().SwicthOff = 0;
    app.Settings().Hybernate = 1;
    {
        CSwitchOff dialog;
        // With SwicthOff 0 and Hybernate 1, radio 1189 starts checked and 1187 does not.
        EXPECT_TRUE(dialog.Radio(1189)->isChecked());
        EXPECT_FALSE(dialog.Radio(1187)->isChecked());
        dialog.Radio(1188)->setChecked(true);
        // A rejected dialog changes no setting and saves nothing, even with another radio checked.
        dialog.reject();
    }
    EXPECT_EQ(app.Settings().Hybernate, 1);
    EXPECT_EQ(app.m_saved, 0);
    CSwitchOff dialog;
    dialog.Radio(1188)->setChecked(true);
    // Accepting writes all three flags from the radios, clearing the unchosen ones, and saves the
    // settings once.
    dialog.accept();
    EXPECT_EQ(app.Settings().SwicthOff, 0);
    EXPECT_EQ(app.Settings().Suspend, 1);
    EXPECT_EQ(app.Settings().Hybernate, 0);
    EXPECT_EQ(app.m_saved, 1);
}

} // namespace
