#!/usr/bin/env bash
# Installs what is missing, builds Varnok and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --build-only
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_BUILD_TESTS=OFF >/dev/null
cmake --build build --target varnok
exec ./build/varnok "$@"
