// How long each analysis takes on a typical table and on the tables that make it work hardest.
#include "stats/analyses.hpp"
#include "stats/chi_square.hpp"
#include "stats/difference.hpp"
#include "stats/figures.hpp"
#include "stats/format.hpp"
#include "stats/kappa.hpp"
#include "stats/likelihood_ratio.hpp"
#include "stats/odds_ratio.hpp"
#include "stats/real40.hpp"
#include "stats/sensitivity.hpp"
#include "stats/t_test.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using varnok::stats::CountTable;
using varnok::stats::Result;

struct NamedTable {
    const char* name;
    CountTable table;
};

// The table a user types most often: a few dozen cases, no empty cell.
constexpr NamedTable typical{"typical 20 10 5 65", {20, 10, 5, 65}};
// Every count at its largest: the widest margins and products.
constexpr NamedTable largest{"largest 99999 x4", {99999, 99999, 99999, 99999}};
// Large columns with nearly all cases on the diagonal: one empty-ish cell per column.
constexpr NamedTable nearDiagonal{"diagonal 99998 1 1 99998", {99998, 1, 1, 99998}};
// The likelihood-ratio searches start farthest from their roots when the numerator is within a
// few counts of its column total and the totals are near the limit.
constexpr NamedTable nearTotalSkewed{"near total 99990 3 9 99996", {99990, 3, 9, 99996}};
// The t test takes at most 100 cases; its series runs longest at 98 degrees of freedom. Equal
// proportions give t = 0 at once; the others run the whole series.
constexpr NamedTable tEven{"100 cases 25 25 25 25", {25, 25, 25, 25}};
constexpr NamedTable tSplit{"100 cases 50 0 0 50", {50, 0, 0, 50}};
constexpr NamedTable tUneven{"100 cases 30 20 20 30", {30, 20, 20, 30}};

struct Analysis {
    const char* name;
    Result (*run)(const CountTable&);
    std::vector<NamedTable> tables;
};

const std::vector<Analysis>& analyses() {
    static const std::vector<Analysis> all{
        {"sensitivitySpecificity",
         varnok::stats::sensitivitySpecificity,
         {typical, largest, nearDiagonal}},
        {"chiSquare", varnok::stats::chiSquare, {typical, largest, nearDiagonal}},
        {"likelihoodRatios",
         varnok::stats::likelihoodRatios,
         {typical, largest, nearDiagonal, nearTotalSkewed}},
        {"mcNemar", varnok::stats::mcNemar, {typical, largest, nearDiagonal}},
        {"oddsRatio", varnok::stats::oddsRatio, {typical, largest, nearDiagonal}},
        {"tTest", varnok::stats::tTest, {typical, tEven, tSplit, tUneven}},
        {"kappa", varnok::stats::kappa, {typical, largest, nearDiagonal}},
        {"differenceOfProportions",
         varnok::stats::differenceOfProportions,
         {typical, largest, nearDiagonal}},
    };
    return all;
}

void runAnalysis(benchmark::State& state, Result (*run)(const CountTable&), CountTable table) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(table);
        Result result = run(table);
        benchmark::DoNotOptimize(result);
    }
}

struct FormatCase {
    const char* name;
    double x;
    unsigned width;
    unsigned places;
};

// The shapes the results area shows: a proportion, a limit, a large statistic, a tiny negative.
constexpr FormatCase formatCases[] = {
    {"proportion 0.8", 0.8, 5, 4},
    {"limit 0.58811", 0.5881149, 5, 4},
    {"statistic 39.68", 39.682539682539684, 8, 4},
    {"large 3.9999e10", 3.9999e10, 5, 4},
    {"tiny negative", -0.00001234, 5, 4},
};

void runFormat(benchmark::State& state, FormatCase c) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.x);
        std::string text = varnok::stats::formatFixed(c.x, c.width, c.places);
        benchmark::DoNotOptimize(text);
    }
}

// The rounding to the stored real type runs a few hundred times in one likelihood-ratio analysis.
void runStoredRounding(benchmark::State& state) {
    double x = 0.5881149;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        double stored = varnok::stats::toReal40(x);
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(runStoredRounding)->Name("toReal40")->Unit(benchmark::kNanosecond);

// A batch as a simulation or a review gives it: tables drawn at random, a quarter each with cells
// of up to 30 cases (most within the t test's 100), up to 1000, up to 99999, and with one cell
// of 0 to 2 (where the searches work hardest). Drawn once, the same for every run.
const std::vector<CountTable>& batchTables() {
    static const std::vector<CountTable> tables = [] {
        std::mt19937 random(2026);
        std::vector<CountTable> out;
        constexpr int count = 4096;
        for (int i = 0; i < count; ++i) {
            const std::int32_t high[] = {30, 1000, 99999, 99999};
            std::uniform_int_distribution<std::int32_t> cell(0, high[i % 4]);
            CountTable t{cell(random), cell(random), cell(random), cell(random)};
            if (i % 4 == 3) {
                std::uniform_int_distribution<std::int32_t> tiny(0, 2);
                (random() % 2 == 0 ? t.b : t.c) = tiny(random);
            }
            out.push_back(t);
        }
        return out;
    }();
    return tables;
}

// All eight analyses' figures as numbers, table after table: the figure per table is the time
// per iteration divided by nothing else (items_per_second counts tables).
void runScreenValues(benchmark::State& state, bool batch, CountTable table) {
    const std::vector<CountTable>& tables = batchTables();
    varnok::stats::ScreenValues values;
    std::size_t next = 0;
    for (auto _ : state) {
        const CountTable& t = batch ? tables[next] : table;
        next = next + 1 == tables.size() ? 0 : next + 1;
        varnok::stats::screenFigureValues(t, values);
        benchmark::DoNotOptimize(values);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The same tables through the eight Results, texts and all: what the numbers path saves.
void runAllResults(benchmark::State& state, bool batch, CountTable table) {
    const std::vector<CountTable>& tables = batchTables();
    std::size_t next = 0;
    for (auto _ : state) {
        const CountTable& t = batch ? tables[next] : table;
        next = next + 1 == tables.size() ? 0 : next + 1;
        for (const auto& entry : varnok::stats::analyses()) {
            Result result = entry.run(t);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Registered from the tables above, so that a new analysis or table is one line.
const bool registered = [] {
    for (const Analysis& analysis : analyses()) {
        for (const NamedTable& t : analysis.tables) {
            std::string name = std::string(analysis.name) + "/" + t.name;
            benchmark::RegisterBenchmark(name.c_str(), runAnalysis, analysis.run, t.table)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (const NamedTable& t : {typical, largest, nearDiagonal, nearTotalSkewed}) {
        std::string name = std::string("screenFigureValues/") + t.name;
        benchmark::RegisterBenchmark(name.c_str(), runScreenValues, false, t.table)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("screenFigureValues/random batch", runScreenValues, true,
                                 CountTable{})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("allResults/typical 20 10 5 65", runAllResults, false,
                                 typical.table)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("allResults/random batch", runAllResults, true, CountTable{})
        ->Unit(benchmark::kMicrosecond);
    for (const FormatCase& c : formatCases) {
        std::string name = std::string("formatFixed/") + c.name;
        benchmark::RegisterBenchmark(name.c_str(), runFormat, c)->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace
