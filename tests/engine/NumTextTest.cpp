/*
 * Checks that the number-to-text and text-to-number helpers are exact and independent of the
 * process locale. General formatting, fixed formatting with a minimum width, whole-string parsing,
 * rounding and saturating float-to-int conversion are each checked against literal expected
 * results. The locale test changes the global numeric locale and restores it afterwards.
 */
#include "engine/NumText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

// The cases show where plain notation ends: 1e14 prints in full, but 1e15 and 1.5e-6 switch to
// upper-case E form, while 0.00001 stays plain; 1/3 keeps 15 significant digits.
TEST(NumText, FloatToStrGeneralFormat) {
    struct Case {
        double v;
        const char *text;
    } cases[] = {{0, "0"},           {1.5, "1.5"},       {-2.25, "-2.25"},   {0.1, "0.1"},
                 {100, "100"},       {1e14, "100000000000000"}, {1e15, "1E15"}, {1.5e20, "1.5E20"},
                 {0.00001, "0.00001"}, {1.5e-6, "1.5E-6"}, {1.0 / 3, "0.333333333333333"},
                 {123456.789, "123456.789"}};
    for (const Case &c : cases)
        EXPECT_EQ(FloatToStr(c.v), c.text) << c.v;
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST(NumText, IndependentOfLocale) {
    // A null name only queries; the text is copied because a later setlocale call may overwrite
    // the returned string.
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    // A locale with a decimal comma, when the machine has one; the result must not change either way.
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    EXPECT_EQ(FloatToStr(2.5), "2.5");
    EXPECT_EQ(FormatFixed(2.5, 2), "2.50");
    double v = 0;
    EXPECT_TRUE(TryStrToFloat("3.25", v));
    EXPECT_EQ(v, 3.25);
    // EXPECT failures do not abort the test, so the saved locale is always restored for later
    // tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(NumText, ParsingAcceptsOnlyWholeNumbers) {
    struct Case {
        const char *text;
        bool ok;
        double v;
    } cases[] = {{"1.5", true, 1.5}, {" -2 ", true, -2}, {"+4e2", true, 400}, {"1,5", false, 0},
                 {"", false, 0},     {"abc", false, 0},  {"1.5x", false, 0}, {"++1", false, 0}};
    for (const Case &c : cases) {
        // The sentinel value is only compared when parsing succeeds.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
        }
    }
    int32_t i = 0;
    EXPECT_TRUE(TryStrToInt(" 42", i));
    EXPECT_EQ(i, 42);
    // This is one past the int32 maximum, so it is refused rather than wrapped.
    EXPECT_FALSE(TryStrToInt("2147483648", i));
    EXPECT_EQ(StrToIntDef("x", 7), 7);
}

TEST(NumText, RoundHalfToEvenAndDefinedConversions) {
    struct Case {
        double v;
        int64_t round, trunc;
    } cases[] = {{0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {-0.5, 0, 0}, {-1.5, -2, -1}, {-2.7, -3, -2}, {3.49, 3, 3}};
    for (const Case &c : cases) {
        EXPECT_EQ(Round(c.v), c.round) << c.v;
        EXPECT_EQ(Trunc(c.v), c.trunc) << c.v;
    }
    // NaN gives 0, and values outside the target range saturate at its limits.
    EXPECT_EQ(FloatToInt<int32_t>(std::nan("")), 0);
    EXPECT_EQ(FloatToInt<int32_t>(1e300), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(FloatToInt<int32_t>(-1e300), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(FloatToInt<int32_t>(2147483648.0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(FloatToInt<int32_t>(-2147483648.0), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(FloatToInt<uint8_t>(300), 255);
    EXPECT_EQ(FloatToInt<uint8_t>(-3), 0);
    EXPECT_EQ(Round32(std::numeric_limits<double>::infinity()), std::numeric_limits<int32_t>::max());
}

TEST(NumText, RoundTripTexts) {
    for (double v : {0.1, 1.0 / 3, 12345.678901234567, -1e-300}) {
        double back = 0;
        ASSERT_TRUE(TryStrToFloat(FloatToStrRoundTrip(v), back));
        EXPECT_EQ(back, v);
    }
    EXPECT_EQ(SingleToStrRoundTrip(0.1f), "0.1");
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(FormatFixed(-0.001, 2), "0.00");
}

// Table cells as printf's "%5.1f" shows them: right-aligned in the width, never cut.
TEST(NumText, FixedTextsFillTheirWidthFromTheLeft) {
    struct Case {
        double v;
        int decimals, width;
        const char *text;
    };
    // Width is a minimum: 123456.5 keeps all eight characters, and -2.25 rounds to -2.2 by
    // half-to-even.
    const Case cases[] = {{10, 1, 5, " 10.0"},    {-2.25, 1, 5, " -2.2"}, {123456.5, 1, 5, "123456.5"},
                          {0.5, 0, 2, " 0"},       {7, 0, 0, "7"},         {-0.04, 1, 5, "  0.0"}};
    for (const Case &c : cases)
        EXPECT_EQ(FormatFixed(c.v, c.decimals, c.width), c.text) << c.v;
}
