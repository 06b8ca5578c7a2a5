#!/usr/bin/env bash
# Configures and builds with a preset of CMakePresets.json: PRESET, dev unless set (build/,
# RelWithDebInfo, warnings are errors). BUILD_DIR and BUILD_TYPE, where set, take the place
# of the preset's folder and build type.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${PRESET:-dev}"
configure=(--preset "$preset")
[ -n "${BUILD_DIR:-}" ] && configure+=(-B "$BUILD_DIR")
[ -n "${BUILD_TYPE:-}" ] && configure+=(-DCMAKE_BUILD_TYPE="$BUILD_TYPE")
# A compiler cache, where the machine has one, spares rebuilding what did not change.
command -v ccache >/dev/null && configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake "${configure[@]}" >/dev/null
if [ -n "${BUILD_DIR:-}" ]; then
    cmake --build "$BUILD_DIR" --parallel
else
    cmake --build --preset "$preset" --parallel
fi
