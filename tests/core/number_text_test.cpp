/*
 * Reads and writes numbers while a locale with a decimal comma is active, and expects the full
 * stop to remain the decimal mark.
 */
#include "core/string/number_text.h"

#include "tests/support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The conversions keep strtod's rules (where it stops, signs, exponents,
// hexadecimal, infinity) and only leave the locale out.
TEST(NumberText, ReadsAsTheCLocaleDoesUnderADecimalCommaLocale) {
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    // The third column is the number of characters read. "1,5" stops at the comma with 1, 0x1.8p1
    // is 1.5 * 2 = 3, and "abc" reads nothing, so the end pointer equals the start.
    struct Case { const char* text; double value; size_t used; } cases[] = {
        {"1.5", 1.5, 3},      {"  -0.25x", -0.25, 7}, {"+2.5e2", 250.0, 6}, {"0x1.8p1", 3.0, 7},
        {"1,5", 1.0, 1},      {".5", 0.5, 2},         {"abc", 0.0, 0},      {"7.", 7.0, 2},
    };
    for (const auto& c : cases) {
        char* end = nullptr;
        EXPECT_EQ(NumberText::ToDouble(c.text, &end), c.value) << c.text;
        EXPECT_EQ(size_t(end - c.text), c.used) << c.text;
        // Cleared so that ToFloat has to set the end pointer itself.
        end = nullptr;
        EXPECT_EQ(NumberText::ToFloat(c.text, &end), float(c.value)) << c.text;
        EXPECT_EQ(size_t(end - c.text), c.used) << c.text;
    }
    EXPECT_TRUE(std::isinf(NumberText::ToDouble("inf")));
    EXPECT_EQ(NumberText::AtoF("0.125"), 0.125);
}

TEST(NumberText, ScopeWritesAndScansAFullStopThenGivesTheLocaleBack) {
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    char text[32];
    float a = 0, b = 0;
    {
        CCNumericScope scope;
        std::snprintf(text, sizeof text, "%.2f %g", 1.25, 0.5);
        EXPECT_EQ(std::string(text), "1.25 0.5");
        EXPECT_EQ(std::sscanf("0.5,2.25", "%f,%f", &a, &b), 2);
        EXPECT_EQ(a, 0.5f);
        EXPECT_EQ(b, 2.25f);
    }
    // The same call outside the scope prints a comma again, which proves that the locale was
    // restored.
    std::snprintf(text, sizeof text, "%.2f", 1.25);
    EXPECT_EQ(std::string(text), "1,25");
}

}  // namespace
