// The cost per row of each stage of a batch: reading CSV, reading the counts, the screen's figures,
// and writing a record as CSV and as JSON Lines. The whole command is timed by batch-bench.sh.
#include "batch/csv_reader.hpp"
#include "batch/measure_set.hpp"
#include "batch/record_writer.hpp"
#include "batch/table_rows.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace varnok::batch;

std::string sampleCsv(int rows) {
    std::string text = "id,a,b,c,d\n";
    for (int i = 0; i < rows; ++i) {
        text += "s" + std::to_string(i) + "," + std::to_string(i % 61) + "," +
                std::to_string(i % 17) + "," + std::to_string(i % 23) + "," +
                std::to_string(40 + i % 29) + "\n";
    }
    return text;
}

void csvReading(benchmark::State& state) {
    const std::string text = sampleCsv(10000);
    for (auto _ : state) {
        CsvReader reader(',');
        std::vector<CsvRecord> records;
        reader.feed(text, records);
        reader.finish(records);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(csvReading);

void countReading(benchmark::State& state) {
    std::string error;
    ColumnMap map = *mapColumns({"id", "a", "b", "c", "d"}, error);
    CsvRecord record{2, {"s17", "45", "15", "5", "135"}};
    for (auto _ : state) {
        TableRow row = readTable(record, map);
        benchmark::DoNotOptimize(row.table);
    }
}
BENCHMARK(countReading);

void screenFigures(benchmark::State& state) {
    auto set = screenMeasures();
    MeasureValues values;
    for (auto _ : state) {
        values.reset(set->columns().size());
        set->fill(varnok::stats::CountTable{20, 10, 5, 65}, values);
        benchmark::DoNotOptimize(values.numbers.data());
    }
}
BENCHMARK(screenFigures);

void recordWriting(benchmark::State& state) {
    auto set = screenMeasures();
    MeasureValues values;
    values.reset(set->columns().size());
    set->fill(varnok::stats::CountTable{20, 10, 5, 65}, values);
    RecordWriter writer(static_cast<OutputFormat>(state.range(0)), {"id", "a", "b", "c", "d"},
                        set->columns());
    const std::vector<std::string> fields = {"s17", "20", "10", "5", "65"};
    std::string out;
    for (auto _ : state) {
        out.clear();
        writer.append(out, fields, values, "");
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(recordWriting)
    ->Arg(static_cast<int>(OutputFormat::Csv))
    ->Arg(static_cast<int>(OutputFormat::JsonLines))
    ->Arg(static_cast<int>(OutputFormat::Markdown));

} // namespace
