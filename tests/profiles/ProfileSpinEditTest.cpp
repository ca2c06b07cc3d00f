#include "profiles/ProfileSpinEdit.h"

#include <gtest/gtest.h>

namespace {

// The editors' boxes take a range as every number box does: one given upside
// down is refused, and the box keeps its range and its value.
TEST(ProfileSpinEdit, AReversedRangeKeepsTheRangeAndTheValue)
{
    CProfileSpinEdit box;
    box.SetRange(16, 4000);
    box.SetValue(500);
    box.SetRange(700, 600);
    int low = 0;
    int high = 0;
    box.GetRange(low, high);
    EXPECT_EQ(low, 16);
    EXPECT_EQ(high, 4000);
    EXPECT_EQ(box.GetValue(), 500);

    box.SetRange(600, 700);
    EXPECT_EQ(box.GetValue(), 600) << "the same range the right way round moves the value into it";
}

} // namespace
