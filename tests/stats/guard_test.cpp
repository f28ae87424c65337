// The column-totals guard: a table with an empty reference column is refused with one message.
#include "stats/guard.hpp"

#include "result_testing.hpp"

#include <gtest/gtest.h>

namespace varnok::stats {
namespace {

TEST(ColumnTotalsGuard, RefusesAnEmptyColumnOnly) {
    struct Case {
        CountTable table;
        bool refused;
    } cases[] = {
        {{0, 5, 0, 7}, true},                         // no reference-positive cases
        {{4, 0, 6, 0}, true},                         // no reference-negative cases
        {{0, 0, 0, 0}, true},  {{1, 1, 0, 0}, false}, // one case in each column is enough
        {{0, 0, 1, 1}, false}, {{99999, 99999, 99999, 99999}, false},
    };
    for (const auto& c : cases) {
        std::optional<Result> refusal = columnTotalsGuard(c.table);
        ASSERT_EQ(refusal.has_value(), c.refused)
            << c.table.a << " " << c.table.b << " " << c.table.c << " " << c.table.d;
        if (refusal) {
            EXPECT_TRUE(refusal->refused);
            EXPECT_EQ(refusal->message, bothColumnsMessage);
            EXPECT_EQ(onScreen(*refusal), (std::vector<ScreenLine>{{22, 3, bothColumnsMessage}}));
            EXPECT_EQ(std::string(bothColumnsMessage).size(), 72u);
        }
    }
}

} // namespace
} // namespace varnok::stats
