#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, and runs every test under them.
# Any memory error, leak of ours or undefined behaviour fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan --parallel
export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1 # the browser engine's sandbox refuses to run as root
fi
# The browser engine's own code frees some objects with a sized delete of a base
# type (inside the library, not reachable from ours): that one check is off.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:new_delete_type_mismatch=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks inside system libraries the program only calls (fonts, the browser
# engine, the sound system) are theirs; see the file for each one.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build-asan --output-on-failure --parallel 2 -LE x11 "$@"
# On the real X server the platform loads the desktop's GL and X libraries, some
# of which run code they generate and keep small blocks to the end that no stack
# can name; the same tests' leaks are checked offscreen above. Memory errors and
# undefined behaviour are still checked here.
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --test-dir build-asan --output-on-failure --parallel 2 -L x11 "$@"
