// The limit columns: the usual places while the texts fit, a blank apart or compact when they do
// not.
#include "stats/limits_layout.hpp"

#include "result_testing.hpp"

#include <gtest/gtest.h>

namespace varnok::stats {
namespace {

TEST(LimitColumns, PlacesBothLimitsReadably) {
    struct Case {
        double lower;
        double upper;
        int upperCol;
        const char* lowerText;
        const char* upperText;
    } cases[] = {
        {0.2779, 1.5995, 60, "0.2779", "1.5995"},
        {0.0905, 176.8695, 60, "0.0905", "176.8695"},
        {1234.5678, 99999.5, 60, "1234.5678", "99999.5000"},   // the lower one still leaves a blank
        {12345.6789, 99999.5, 61, "12345.6789", "99999.5000"}, // it would touch the upper one
        {1.0, 123456789012.0, 60, "1.0000", "123456789010.0000"}, // ends at column 76
        {123456.0, 1234567.0, 62, "123456.0000", "1234567.0000"}, // a blank apart, ends at 73
        {1e10, 1e22, 61, "1.0000e+10", "1.0000e+22"},             // compact: fixed would pass 79
        {1.5, 1.23456e21, 60, "1.5000", "1.2346e+21"},            // only the wide one changes
        {99999.96, 1e30, 61, "99999.9600", "1.0000e+30"},
        {999999.99999, 1e22, 61, "1.0000e+06", "1.0000e+22"}, // the carry raises the power
    };
    for (const auto& c : cases) {
        std::vector<ScreenLine> lines = onScreen(limitColumns(3, c.lower, c.upper));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], (ScreenLine{21, 50, c.lowerText})) << c.lower;
        EXPECT_EQ(lines[1], (ScreenLine{21, c.upperCol, c.upperText})) << c.upper;
        EXPECT_LE(lines[1].col + static_cast<int>(lines[1].text.size()) - 1, 79);
    }
}

TEST(LimitColumns, TextsThatAreNotNumbers) {
    std::vector<ScreenLine> lines = onScreen(placeLimitTexts(2, "not found", "not found"));
    EXPECT_EQ(lines[0], (ScreenLine{20, 50, "not found"}));
    EXPECT_EQ(lines[1], (ScreenLine{20, 60, "not found"}));
}

TEST(CompactLimitText, FixedWhileTenCharactersSuffice) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {0.0175, "0.0175"},           {12345.6789, "12345.6789"}, {123456.7, "1.2346e+05"},
        {-12345.6789, "-1.2346e+04"}, {99999.96, "99999.9600"},   {999996.0, "1.0000e+06"},
        {1e22, "1.0000e+22"},         {3.99994e10, "3.9999e+10"}, {1e200, "1.0000e+200"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compactLimitText(c.x), c.text) << c.x;
    }
}

} // namespace
} // namespace varnok::stats
