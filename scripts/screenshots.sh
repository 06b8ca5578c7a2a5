#!/usr/bin/env bash
# Installs what is missing (Xvfb too, for this script only), builds, and takes the
# user guide's pictures again: docs/images/*.png, of the program's real windows on
# docs/sample/data.xls, in a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh xvfb xauth
scripts/build.sh
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8
xvfb-run -a -s "-screen 0 1280x900x24" \
    build/tools/take_screenshots docs/sample/data.xls docs/images
