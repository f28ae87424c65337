// Running the modes once their options are checked: the full report of one table, the pictures
// and the pooled summary.
#pragma once

#include "batch/batch_run.hpp"
#include "pooling/pooling.hpp"
#include "stats/measures.hpp"

#include <string>

namespace varnok {

struct ModeRequest {
    stats::CountTable table; // --table
    batch::BatchOptions batch;
    stats::MeasureOptions measureOptions;
    pooling::PoolOptions pool;
    std::string format; // as given; each mode checks its own
    std::string outputPath;
    std::string plot;
    bool pooled = false;
    bool poolOnly = false;
};

int runTableReport(const ModeRequest& request);
int runTablePlot(const ModeRequest& request);
int runBatchPlot(const ModeRequest& request);
int runPool(const ModeRequest& request);

} // namespace varnok
