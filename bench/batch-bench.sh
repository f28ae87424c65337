#!/bin/sh
# Tables per second of whole batch commands on a generated 1-million-row file: the screen's
# figures and the full report, on 1, 2, 4, 8 and all threads, and the peers (R's epiR and a
# Python/statsmodels loop) on the head of the same file. Usage: bench/batch-bench.sh [VARNOK]
# (default build-bench/varnok; build it with scripts/bench.sh or a Release build first). The
# statsmodels peer runs under the system python (PYTHON=/usr/bin/python3), where Debian installs it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
varnok=${1:-$here/../build-bench/varnok}
rows=${ROWS:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

echo "machine: $(nproc) processors, $(date -u '+%Y-%m-%d %H:%M UTC'), load: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/peers/make_tables.py" "$rows" >"$work/tables.csv"
echo "input: $rows rows, $(wc -c <"$work/tables.csv") bytes"

all=$(nproc)
for measures in screen full; do
    for threads in 1 2 4 8 "$all"; do
        echo "== --measures $measures --threads $threads (median wall seconds; tables/s = $rows / median)"
        farm-bench -n "${RUNS:-3}" --warmup 1 --timeout 1200 -- \
            "$varnok" --batch "$work/tables.csv" --measures "$measures" --threads "$threads" \
            --quiet -o /dev/null
    done
done

echo "== peers, on the first rows of the same file (the loop alone is timed)"
Rscript "$here/peers/epir_loop.R" "$work/tables.csv" "${R_ROWS:-500}" 2>/dev/null
${PYTHON:-/usr/bin/python3} "$here/peers/statsmodels_loop.py" "$work/tables.csv" "${PY_ROWS:-5000}"
