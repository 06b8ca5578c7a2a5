#!/usr/bin/env bash
# Pictures of the windows, boxes and status-bar notices that show when the world
# changes under the program (another program's change to data.xls, a colleague's,
# a stalled server, a read-only directory, other encodings, long texts), to look
# at as a user would: build/tools/take_state_pictures at scales 1 and 2 on a
# 1600x1000 display with a window manager, team mode against a throwaway
# PostgreSQL cluster. Each scale's PNGs and findings.txt (placement, keys, texts
# too large for their label) go to OUTPUT_DIR/scale1 and OUTPUT_DIR/scale2.
# Not the user guide's pictures: those are scripts/screenshots.sh's.
#
#   scripts/state-pictures.sh [OUTPUT_DIR]      (/tmp/state-pictures by default)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-/tmp/state-pictures}"
dir="${BUILD_DIR:-build}"
scripts/build.sh
for scale in 1 2; do
    # One cluster at a time, beside the team tests: each takes the first free port.
    QT_SCALE_FACTOR=$scale QTWEBENGINE_DISABLE_SANDBOX=1 flock /tmp/qqc-pg.lock \
        bash tests/team/ssl-cluster.sh tests/run-on-x.sh \
        "$dir/tools/take_state_pictures" docs/sample/data.xls "$out/scale$scale"
done
echo "state-pictures.sh: pictures and findings in $out/scale1 and $out/scale2"
