#!/usr/bin/env bash
# Fuzzes the help file reader and decoder, then the page layout and drawing, for a bounded time in
# all (default 60 s, half each); fails on any crash.
#   scripts/fuzz-help.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${VARNOK_FUZZ_SECONDS:-60}}"
build=build-fuzz

if ! command -v clang++ >/dev/null; then
  echo "fuzz-help: clang++ is needed (scripts/deps.sh installs it)" >&2
  exit 1
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNOK_FUZZ=ON -DVARNOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target varnok_help_reader_fuzz varnok_help_pages_fuzz varnok_helpfile

# New inputs go to working corpora in the build tree; the committed seeds stay as they are. The
# help file just built joins the reader's seeds, so they never go stale.
mkdir -p "$build/fuzz/crashes"
reader="$build/fuzz/corpus-reader"
pages="$build/fuzz/corpus-pages"
mkdir -p "$reader" "$pages"
cp "$build/vrnHELP.HLP" "$reader/shipped-fresh.hlp"

# One target for a share of the time, with its own log; prints its statistics.
run() { # name seconds corpus... -- options...
  local name=$1 time=$2
  shift 2
  echo "fuzz-help: fuzzing the help ${name} for ${time} s"
  "$build/fuzz/varnok_help_${name}_fuzz" "$@" -max_total_time="$time" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/crashes/${name}-" \
    2>"$build/fuzz/${name}.log" || {
    status=$?
    tail -n 60 "$build/fuzz/${name}.log" >&2
    echo "fuzz-help: the ${name} fuzzer found a failing input (exit $status); see $build/fuzz/crashes/" >&2
    exit 1
  }
  grep -E "^(Done|stat::number_of_executed_units)" "$build/fuzz/${name}.log" || true
}

first=$((seconds / 2))
run reader "$first" "$reader" fuzz/corpus -max_len=32768
run pages "$((seconds - first))" "$pages" -max_len=8192 -dict=fuzz/pages.dict
echo "fuzz-help: no crash"
