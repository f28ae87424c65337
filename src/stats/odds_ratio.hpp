// The odds ratio of the fourfold table with Sato's 95% limits.
#pragma once

#include "table.hpp"

namespace varnok::stats {

// (a·d)/(b·c) with every zero cell taken as 0.5, and its limits by Sato's method.
Result oddsRatio(const CountTable& table);

} // namespace varnok::stats
