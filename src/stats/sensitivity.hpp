// Sensitivity, specificity, the predictive values and prevalence, with limits for a proportion.
#pragma once

#include "table.hpp"

#include <cstdint>

namespace varnok::stats {

// The lines and figures of the sensitivity analysis, or the column-totals refusal.
Result sensitivitySpecificity(const CountTable& table);

// The 95% limits of the proportion x/n (0 <= x <= n, n >= 1): the Wilson score interval at the
// count corrected by 0.475, with the exact binomial limit at x = 0 and x = n. Returned in the
// stored type.
double proportionLowerLimit(std::int32_t x, std::int32_t n);
double proportionUpperLimit(std::int32_t x, std::int32_t n);

} // namespace varnok::stats
