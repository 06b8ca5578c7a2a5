#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS]: builds the fuzz targets with clang, libFuzzer and the
# sanitizers into build-fuzz/, and runs each for SECONDS (60) on a corpus that
# starts from fuzz/corpus/ and grows in build-fuzz/corpus/. A crash stops with
# the input that caused it saved in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/install-deps.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel
# The scratch files live in memory: a save's flush to disk would slow every run.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for target in datafile qqhistory quickadd csv xlsx; do
    corpus="build-fuzz/corpus/$target"
    log="build-fuzz/fuzz_$target.log"
    mkdir -p "$corpus"
    echo "== fuzz_$target, $seconds s (log: $log)"
    if (cd build-fuzz && "bin/fuzz_$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
            -print_final_stats=1 "corpus/$target" "../fuzz/corpus/$target") >"$log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^stat::peak_rss' "$log" || true
        echo "no crash, no broken property"
    else
        grep -E 'ERROR|SUMMARY|property broken|artifact' "$log" || tail -n 20 "$log"
        status=1
    fi
done
exit $status
