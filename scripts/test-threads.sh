#!/usr/bin/env bash
# Installs what is missing, builds the tests of the code that works on two
# threads at once (the loader, the save, the sort, the filter box, the statistics and the revenue total) with
# ThreadSanitizer into build-tsan/, and runs them. Any data race fails its test.
# Qt itself is not built with the sanitizer, so only tests whose threads are
# our own plain ones run here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
tests=(tst_datafile tst_customertable tst_statistics tst_listfilter tst_figures)
cmake --preset tsan >/dev/null
cmake --build --preset tsan --parallel --target "${tests[@]}"
export QT_QPA_PLATFORM=offscreen
export QQC_FIXTURES="$PWD/tests/fixtures"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
regex="^($(IFS='|'; echo "${tests[*]}"))\$"
ctest --test-dir build-tsan --output-on-failure -R "$regex" "$@"
