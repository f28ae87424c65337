// A pooled summary of many studies for scripts.
#include "pooled_report.hpp"

namespace varnok {

PooledRun poolStudies(const std::vector<pooling::Study>&, const pooling::PoolOptions&,
                      PooledFormat) {
    return PooledRun{"Pooling is not available yet.\n", std::nullopt, std::nullopt, false};
}

} // namespace varnok
