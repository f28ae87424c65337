// Cohen's kappa with the proportions of positive and negative agreement.
#pragma once

#include "table.hpp"

namespace varnok::stats {

// Kappa, Ppos and Pneg of the test against the reference, or the column-totals refusal.
Result kappa(const CountTable& table);

} // namespace varnok::stats
