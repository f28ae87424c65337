#!/usr/bin/env bash
# Fuzzes the help file reader and layout for a bounded time (default 60 s); fails on any crash.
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
cmake --build "$build" --target varnok_help_fuzz varnok_helpfile

# New inputs go to a working corpus in the build tree; the committed seeds stay as they are.
work="$build/fuzz/corpus"
mkdir -p "$work" "$build/fuzz/crashes"
cp "$build/vrnHELP.HLP" "$work/shipped-fresh.hlp"

echo "fuzz-help: fuzzing the help reader and layout for ${seconds} s"
"$build/fuzz/varnok_help_fuzz" "$work" fuzz/corpus \
  -max_total_time="$seconds" -timeout=10 -max_len=32768 -print_final_stats=1 \
  -artifact_prefix="$build/fuzz/crashes/" 2>"$build/fuzz/fuzz.log" || {
  status=$?
  tail -n 60 "$build/fuzz/fuzz.log" >&2
  echo "fuzz-help: the fuzzer found a failing input (exit $status); see $build/fuzz/crashes/" >&2
  exit 1
}
grep -E "^(Done|stat::number_of_executed_units)" "$build/fuzz/fuzz.log" || true
echo "fuzz-help: no crash"
