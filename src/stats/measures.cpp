// The full report of one table.
#include "measures.hpp"

namespace varnok::stats {

MeasureReport fullReport(const CountTable& /*table*/, const MeasureOptions& options) {
    return MeasureReport{options.level, {}};
}

} // namespace varnok::stats
