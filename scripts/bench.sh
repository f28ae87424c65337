#!/usr/bin/env bash
# Builds Varnok for speed with its benchmarks and runs every benchmark and measurement.
# Usage: scripts/bench.sh [--runs N]   (N start-up runs on the pseudo-terminal, 20 by default)
# BATCH_ROWS (200000 by default, a few minutes in all) sets the size of the generated batch file
# for the whole-command batch measurement; bench/batch-bench.sh run alone takes a million rows.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=20
if [ "${1:-}" = "--runs" ] && [ -n "${2:-}" ]; then
  runs=$2
fi

scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVARNOK_BUILD_BENCH=ON -DVARNOK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target varnok varnok_helpfile varnok_bench

echo "== machine"
echo "processors: $(nproc)"
lscpu | head -n 15
date -u '+%Y-%m-%d %H:%M UTC'

# A shared machine is noisy: each benchmark runs five times and the median is the figure to quote.
repeat=(--benchmark_min_time=0.1 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
# Each analysis should take under 10 us on a typical table and under 1 ms on its worst.
echo "== analyses and formatFixed"
build-bench/bench/varnok_stats_bench "${repeat[@]}" | grep -v -e '_mean ' -e '_stddev ' -e '_cv '
echo "== help file"
build-bench/bench/varnok_help_bench "${repeat[@]}" | grep -v -e '_mean ' -e '_stddev ' -e '_cv '
# The full report of one table: under 50 us typical, under 5 ms on the largest tables.
echo "== full report"
build-bench/bench/varnok_report_bench "${repeat[@]}" | grep -v -e '_mean ' -e '_stddev ' -e '_cv '
# One review of 100 studies pooled by each model: bivariate under 5 ms, 10-point GLMM under 100 ms.
echo "== pooling"
build-bench/bench/varnok_pooling_bench --benchmark_min_time=0.2 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true | grep -v -e '_mean ' -e '_stddev ' -e '_cv '
echo "== batch stages, per row"
build-bench/bench/varnok_batch_bench "${repeat[@]}" | grep -v -e '_mean ' -e '_stddev ' -e '_cv '
# First screen under 10 ms, one digit under 64 bytes, peak resident memory under 6 MiB.
echo "== start-up on a pseudo-terminal, and peak memory"
build-bench/bench/varnok_startup_bench --runs "$runs"
# At least 100,000 tables a second per core for the screen's figures, growing with the threads.
echo "== batch commands, screen's figures and full report, 1 to $(nproc) threads, and the peers"
ROWS=${BATCH_ROWS:-200000} bench/batch-bench.sh build-bench/varnok
