#!/usr/bin/env bash
# Installs what is missing, builds Varnok with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_BUILD_TESTS=ON >/dev/null
cmake --build build-test
(cd build-test && ctest --output-on-failure -j2 --timeout 600)
for extra in scripts/fuzz-help.sh scripts/package-test.sh; do
  if [ -x "$extra" ]; then
    "$extra"
  fi
done
