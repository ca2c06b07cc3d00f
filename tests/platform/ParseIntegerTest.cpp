/*
 * Checks ParseInteger against a table of texts, each with the result it must give for a 64-bit and
 * for a 32-bit target, and then with a locale that allows group separators. Every call starts its
 * target at 123, which no accepted row expects, so a refusal is shown to leave the target
 * untouched and not merely to return false.
 */
#include "platform/ParseInteger.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cstdint>
#include <optional>

namespace {

// nullopt: refused, the value untouched.
struct IntegerCase {
    const char* text;
    // Expected value for a qint64 target, whose range runs from INT64_MIN to INT64_MAX, so several
    // rows are accepted here and refused for the 32-bit target.
    std::optional<qint64> wide;
    std::optional<std::int32_t> narrow;
};

// Each limit is tried on both sides. 2147483647 fits both targets, while 2147483648 fits only the
// wide one, so a narrow parse that clamped or wrapped would give a value where the row expects
// nullopt.
const IntegerCase kIntegerCases[] = {
    {"42", 42, 42},
    {"-42", -42, -42},
    {"+42", 42, 42},
    {"  42\t", 42, 42}, // blanks around the number, as every caller trims them
    {"007", 7, 7},
    {"-0", 0, 0},
    {"2147483647", 2147483647, 2147483647},
    {"2147483648", 2147483648LL, std::nullopt}, // one past: refused, not clamped
    {"-2147483648", -2147483648LL, INT32_MIN},
    {"-2147483649", -2147483649LL, std::nullopt},
    {"4294967295", 4294967295LL, std::nullopt}, // not wrapped to -1
    {"9223372036854775807", INT64_MAX, std::nullopt},
    {"9223372036854775808", std::nullopt, std::nullopt},
    {"-9223372036854775808", INT64_MIN, std::nullopt},
    {"-9223372036854775809", std::nullopt, std::nullopt},
    {"99999999999999999999999", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
    {"   ", std::nullopt, std::nullopt},
    {"abc", std::nullopt, std::nullopt},
    {"12abc", std::nullopt, std::nullopt},
    {"1 2", std::nullopt, std::nullopt},
    {"1.5", std::nullopt, std::nullopt},
    {"0x10", std::nullopt, std::nullopt},
    {"--1", std::nullopt, std::nullopt},
    {"+", std::nullopt, std::nullopt},
    {"1,000", std::nullopt, std::nullopt}, // a separator only where a locale is given
};

} // namespace

TEST(ParseInteger, ReadsWholeNumbersAndRefusesWhatDoesNotFit)
{
    for (const IntegerCase& c : kIntegerCases) {
        SCOPED_TRACE(c.text);
        // 123 stays in place on refusal: value_or(123) turns each nullopt row into "unchanged", so
        // any write on failure shows up as a mismatch.
        qint64 wide = 123;
        EXPECT_EQ(ParseInteger(QString::fromLatin1(c.text), wide), c.wide.has_value());
        EXPECT_EQ(wide, c.wide.value_or(123));
        std::int32_t narrow = 123;
        EXPECT_EQ(ParseInteger(QString::fromLatin1(c.text), narrow), c.narrow.has_value());
        EXPECT_EQ(narrow, c.narrow.value_or(123));
    }
}

TEST(ParseInteger, ALocaleAddsItsSeparatorsButNotItsOverflow)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Each row gives a locale, the text and the expected 32-bit result. The English locale groups
    // with commas and the German one with dots, as the 2,500 and 2.500 rows show. 2,147,483,648 is
    // one past INT32_MAX and is refused, so grouping never widens the range.
    const struct {
        const QLocale* locale;
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {&english, "2,500", 2500},
        {&english, " -1,234,567 ", -1234567},
        {&german, "2.500", 2500},
        {&english, "2,147,483,647", INT32_MAX},
        {&english, "2,147,483,648", std::nullopt},
        {&english, "99,999,999,999", std::nullopt},
        {&english, "", std::nullopt},
        {&english, "abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t value = 123;
        EXPECT_EQ(ParseInteger(QString::fromLatin1(c.text), value, c.locale), c.value.has_value());
        EXPECT_EQ(value, c.value.value_or(123));
    }
}
