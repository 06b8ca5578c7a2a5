#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The sources as .clang-format writes them: the check names any file that drifts.
cmake --build --preset dev --target format-check
export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1 # the browser engine's sandbox refuses to run as root
fi
ctest --preset testing
