#!/usr/bin/env bash
# Installs what is missing, builds with optimisation, and runs the benchmarks on
# generated data files of 100,000 and 1,000,000 customers (kept in build-release/bench-data).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
PRESET=release scripts/build.sh
export QT_QPA_PLATFORM=offscreen
bin=build-release/bin
mkdir -p build-release/bench-data
for rows in 100000 1000000; do
    file=build-release/bench-data/data-$rows.xls
    [ -f "$file" ] || "$bin/make_data_file" "$rows" "$file"
    "$bin/bench_store" "$file"
    "$bin/bench_window" "$file"
    "$bin/bench_history" "$file"
    "$bin/bench_filter" "$file"
    "$bin/bench_import" "$file"
    "$bin/bench_merge" "$file"
    "$bin/bench_today" "$file"
    "$bin/bench_stats" "$file"
done
