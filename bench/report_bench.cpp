// How long the full report of one table takes: a typical table, the largest tables where Fisher's
// and the mid-p sums run longest, and the exact tests alone on those.
#include "stats/exact_tests.hpp"
#include "stats/measures.hpp"

#include <benchmark/benchmark.h>

namespace {

using varnok::stats::CountTable;
using varnok::stats::IntervalMethod;
using varnok::stats::MeasureOptions;

// The table a user types most often, and the largest ones: 399,996 cases balanced (Fisher's sum
// runs over the widest central range), and with the discordant cells split unevenly.
constexpr CountTable typical{20, 10, 5, 65};
constexpr CountTable largest{99999, 99999, 99999, 99999};
constexpr CountTable largestUneven{99999, 50000, 99999, 99999};

MeasureOptions withMethod(IntervalMethod method) {
    MeasureOptions options;
    options.interval = method;
    options.pretest = 0.3;
    return options;
}

void fullReport(benchmark::State& state, CountTable table, MeasureOptions options) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnok::stats::fullReport(table, options));
    }
}

void fisherOnly(benchmark::State& state, CountTable table) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnok::stats::fisherExact(table));
    }
}

} // namespace

BENCHMARK_CAPTURE(fullReport, typical_screen, typical, withMethod(IntervalMethod::Screen))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fullReport, typical_mid_p, typical, withMethod(IntervalMethod::MidP))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fullReport, largest_screen, largest, withMethod(IntervalMethod::Screen))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fullReport, largest_mid_p, largest, withMethod(IntervalMethod::MidP))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fullReport, largest_uneven_mid_p, largestUneven, withMethod(IntervalMethod::MidP))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fisherOnly, largest, largest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fisherOnly, largest_uneven, largestUneven)->Unit(benchmark::kMicrosecond);
