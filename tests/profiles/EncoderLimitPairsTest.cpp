// The minimum and maximum boxes of the encoder dialogs, worked as a user works
// them: a pair never stands reversed, whichever end moves and however.
#include "EncoderDialogFixture.h"

#include "profiles/H264Settings.h"
#include "profiles/XviDSettings.h"

#include <utility>

namespace {

template <class Settings>
struct LimitPair {
    const char* name;
    int page;
    int minimumId;
    int maximumId;
    int (Settings::*minimum)() const;
    int (Settings::*maximum)() const;
};

using H = IH264EncoderSettings;
using X = IXviDEncoderSettings;
const LimitPair<H> kH264Pairs[] = {
    {"QP", 1, 1015, 1016, &H::GetMinQp, &H::GetMaxQp},
    {"IDR-frame interval", 1, 1019, 1020, &H::GetMinIdrInterval, &H::GetMaxIdrInterval},
};
const LimitPair<X> kXviDPairs[] = {
    {"I-frame quantizer", 2, 1008, 1014, &X::GetMinIQuant, &X::GetMaxIQuant},
    {"P-frame quantizer", 2, 1015, 1016, &X::GetMinPQuant, &X::GetMaxPQuant},
    {"B-frame quantizer", 2, 1018, 1019, &X::GetMinBQuant, &X::GetMaxBQuant},
};

void Focus(CProfileSpinEdit* box)
{
    auto* edit = box->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, edit->height() / 2));
}

// Numbers typed and left with Tab, stepped with the arrow keys, and the last
// one ended with Enter, which is also the dialog's Ok.
template <class Dialog, class Settings>
void WorkThePair(const std::shared_ptr<Settings>& settings, const LimitPair<Settings>& pair)
{
    SCOPED_TRACE(pair.name);
    Dialog dialog;
    dialog.SetSettings(settings);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ClickTab(&dialog, pair.page);
    auto* minimum = Control<CProfileSpinEdit>(&dialog, pair.minimumId);
    auto* maximum = Control<CProfileSpinEdit>(&dialog, pair.maximumId);
    ASSERT_TRUE(minimum && maximum);
    const auto shown = [&] { return std::pair(minimum->GetValue(), maximum->GetValue()); };
    const auto enter = [](CProfileSpinEdit* box, const char* number) {
        TypeInto(box, QString::fromLatin1(number));
        QTest::keyClick(box, Qt::Key_Tab);
    };

    enter(maximum, "30");
    enter(minimum, "10");
    EXPECT_EQ(shown(), std::pair(10, 30));

    // A digit on the way to a larger number takes nothing along.
    TypeInto(maximum, QStringLiteral("2"));
    EXPECT_EQ(minimum->GetValue(), 10);
    QTest::keyClicks(maximum, QStringLiteral("0"));
    QTest::keyClick(maximum, Qt::Key_Tab);
    EXPECT_EQ(shown(), std::pair(10, 20));

    // The end moved past the other takes it along, and keeps what was typed.
    enter(minimum, "25");
    EXPECT_EQ(shown(), std::pair(25, 25));
    Focus(minimum);
    QTest::keyClick(minimum, Qt::Key_Up);
    EXPECT_EQ(shown(), std::pair(26, 26));
    Focus(maximum);
    QTest::keyClick(maximum, Qt::Key_Down);
    QTest::keyClick(maximum, Qt::Key_Down);
    EXPECT_EQ(shown(), std::pair(24, 24));

    TypeInto(maximum, QStringLiteral("5"));
    QTest::keyClick(maximum, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(shown(), std::pair(5, 5));
    EXPECT_EQ(((*settings).*pair.minimum)(), 5);
    EXPECT_EQ(((*settings).*pair.maximum)(), 5);
}

TEST(EncoderLimitPairs, TheOtherEndFollowsInEveryPairOfBothDialogs)
{
    for (const auto& pair : kH264Pairs)
        WorkThePair<CH264Settings>(MakeEncoderSettings<H>(kFormatPsp, 7), pair);
    for (const auto& pair : kXviDPairs)
        WorkThePair<CXviDSettings>(MakeEncoderSettings<X>(kFormatAvi, 16), pair);
}

// A reversed pair read from a profile file shows as the encoder takes it,
// the minimum at the maximum, and Ok writes it so.
TEST(EncoderLimitPairs, AStoredReversedPairShowsAndIsWrittenAsTheEncoderTakesIt)
{
    auto h264 = MakeEncoderSettings<H>(kFormatPsp, 7);
    h264->SetMinQp(40);
    h264->SetMaxQp(5);
    h264->SetMinIdrInterval(300);
    h264->SetMaxIdrInterval(100);
    CH264Settings h264Dialog;
    h264Dialog.SetSettings(h264);
    EXPECT_EQ(Control<CProfileSpinEdit>(&h264Dialog, 1015)->GetValue(), 5);
    EXPECT_EQ(Control<CProfileSpinEdit>(&h264Dialog, 1019)->GetValue(), 100);
    h264Dialog.OnOK();
    EXPECT_EQ(std::pair(h264->GetMinQp(), h264->GetMaxQp()), std::pair(5, 5));
    EXPECT_EQ(std::pair(h264->GetMinIdrInterval(), h264->GetMaxIdrInterval()), std::pair(100, 100));

    auto xvid = MakeEncoderSettings<X>(kFormatAvi, 16);
    xvid->SetMinPQuant(20);
    xvid->SetMaxPQuant(4);
    CXviDSettings xvidDialog;
    xvidDialog.SetSettings(xvid);
    EXPECT_EQ(Control<CProfileSpinEdit>(&xvidDialog, 1015)->GetValue(), 4);
    xvidDialog.OnOK();
    EXPECT_EQ(std::pair(xvid->GetMinPQuant(), xvid->GetMaxPQuant()), std::pair(4, 4));
}

} // namespace
