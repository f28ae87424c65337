// Kappa with Ppos and Pneg: the three figure lines, the reference lines, large totals.
#include "stats/kappa.hpp"

#include "result_testing.hpp"
#include "stats/guard.hpp"

#include <gtest/gtest.h>

namespace varnok::stats {
namespace {

TEST(Kappa, FigureLines) {
    struct Case {
        CountTable table;
        const char* kappa;
        const char* pPos;
        const char* pNeg;
    } cases[] = {
        {{10, 20, 30, 40}, " -0.0870", "  0.2857", "  0.6154"},
        {{40, 5, 10, 45}, "  0.7000", "  0.8421", "  0.8571"},
        {{12, 3, 3, 12}, "  0.6000", "  0.8000", "  0.8000"},
        {{1, 0, 0, 1}, "  1.0000", "  1.0000", "  1.0000"},
        {{3, 3, 3, 3}, "  0.0000", "  0.5000", "  0.5000"},
        {{0, 5, 10, 20}, " -0.2353", "  0.0000", "  0.7273"},
        // total² of 1e10 and of 2^32, margin products beyond 32 bits
        {{25000, 25000, 25000, 25000}, "  0.0000", "  0.5000", "  0.5000"},
        {{65535, 0, 0, 1}, "  1.0000", "  1.0000", "  1.0000"},
        {{99999, 99999, 99999, 99999}, "  0.0000", "  0.5000", "  0.5000"},
        {{0, 99999, 99999, 0}, " -1.0000", "  0.0000", "  0.0000"},
        {{40000, 5000, 3000, 50000}, "  0.8351", "  0.9091", "  0.9259"},
        {{1, 1, 0, 0}, "  0.0000", "  0.6667", "  0.0000"}, // chance agreement equals observed
    };
    for (const auto& c : cases) {
        Result result = kappa(c.table);
        ASSERT_FALSE(result.refused) << c.table;
        const std::vector<ScreenLine> expected = {
            {19, 3, std::string("Kappa : ") + c.kappa},
            {20, 3, std::string("Ppos  : ") + c.pPos},
            {21, 3, std::string("Pneg  : ") + c.pNeg},
            {23, 6, "For more information on Kappa see Feinstein and Cicchetti"},
            {24, 6, "J Clin Epidemiol 1990;43:545-558"},
        };
        EXPECT_EQ(onScreen(result), expected) << c.table;
    }
}

TEST(Kappa, RefusesAnEmptyColumn) {
    for (CountTable table : {CountTable{3, 0, 4, 0}, CountTable{0, 3, 0, 4}}) {
        Result result = kappa(table);
        EXPECT_TRUE(result.refused) << table;
        EXPECT_EQ(onScreen(result), (std::vector<ScreenLine>{{22, 3, bothColumnsMessage}}));
    }
}

} // namespace
} // namespace varnok::stats
