/*
 * Checks how CSpinEdit handles its value through its text: what typing leaves shown, how leaving
 * the box clamps or restores it, range changes, arrow-key steps and thousands separators. Type
 * replaces the whole text by key clicks on the inner QLineEdit. LeaveBox sends a focus-out event
 * straight to the widget, so no real focus change is needed.
 */
#include "controls/SpinEdit.h"

#include "ControlTestSupport.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct SpinEditFixture : ::testing::Test {
    SpinEditFixture()
    {
        window.resize(200, 60);
        spin = new CSpinEdit(&window);
        // A fixed English-US locale makes the thousands separator a comma, as the separator test
        // expects.
        spin->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        spin->setGeometry(10, 10, 120, 24);
        ShowAndExpose(&window);
    }

    void Type(const QString& text)
    {
        spin->selectAll();
        QTest::keyClicks(spin->findChild<QLineEdit*>(), text);
    }

    void LeaveBox()
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(spin, &out);
    }

    QString Shown() const { return spin->text(); }

    QWidget window;
    CSpinEdit* spin = nullptr;
};

} // namespace

TEST_F(SpinEditFixture, TypedTextIsKeptUntilLeavingThenClampedOrRestored)
{
    struct Case {
        const char* typed;
        const char* shownAfterLeaving;
    };
    const Case cases[] = {
        {"500", "100"},   // above the range: the top
        {"abc", "40"},    // no number: the last value
        {"-7", "0"},      // below the range: the bottom
        {"99", "99"},
        {"99999999999", "99"}, // too big to be a number: the last good value typed, not the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from 40 inside the default range 0..100.
        spin->SetPos(40);
        Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(Shown(), QString::fromLatin1(c.typed)) << "typing is not refused";
        LeaveBox();
        EXPECT_EQ(Shown(), QString::fromLatin1(c.shownAfterLeaving));
        EXPECT_EQ(spin->GetPos(), Shown().toInt());
    }
    spin->SetPos(40);
    Type(QStringLiteral("500"));
    EXPECT_EQ(spin->GetPos(), 100) << "read back before leaving, clamped already";
}

TEST_F(SpinEditFixture, ReversedRangeIsRefusedAndNegativeRangesStepSigned)
{
    spin->SetPos(70);
    // A reversed range is refused outright and the 0..100 default stays.
    spin->SetRange(10, 5);
    int low = 0, high = 0;
    spin->GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);

    spin->SetRange(-50, -10);
    EXPECT_EQ(spin->GetPos(), -10) << "the value moves into the new range";
    spin->SetPos(-30);
    // Steps are one unit and keep their sign: −30 up gives −29, and two downs give −31.
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->GetPos(), -29);
    QTest::keyClick(spin, Qt::Key_Down);
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(spin->GetPos(), -31);
    Type(QStringLiteral("-100"));
    EXPECT_EQ(spin->GetPos(), -50);
}

TEST_F(SpinEditFixture, LargeNumbersShowAndReadThousandsSeparators)
{
    spin->SetRange(0, 5000);
    spin->SetPos(1234);
    EXPECT_EQ(Shown(), QStringLiteral("1,234"));
    EXPECT_EQ(spin->GetPos(), 1234);
    Type(QStringLiteral("2,500"));
    LeaveBox();
    EXPECT_EQ(spin->GetPos(), 2500);
    SaveScreenshot(&window, QStringLiteral("SpinEdit"));

    // EnableWindow returns whether the box was disabled before the call: false on first disabling,
    // true on re-enabling.
    EXPECT_FALSE(spin->EnableWindow(false));
    EXPECT_FALSE(spin->isEnabled());
    EXPECT_TRUE(spin->EnableWindow(true));
}
