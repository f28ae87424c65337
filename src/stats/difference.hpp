// The difference between the proportions of positive tests in the two reference columns.
#pragma once

#include "table.hpp"

namespace varnok::stats {

inline constexpr const char* differenceLimitsUndefinedText =
    "(limits not defined: a column has one case)";

// p1 = a/colPos, p2 = b/colNeg, the size of their difference and its Hauck-Anderson limits.
Result differenceOfProportions(const CountTable& table);

} // namespace varnok::stats
