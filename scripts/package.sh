#!/usr/bin/env bash
# Installs what is missing, builds with optimisation into build-package/ and makes
# the Debian package qqcustomers_<version>_amd64.deb there (installs under /usr);
# prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build-package
cmake --preset package >/dev/null
# Only what the package holds: the program, the chime and the icons.
cmake --build --preset package --parallel --target qqcustomers reminder_sound app_icons
rm -f "$dir"/qqcustomers_*.deb
(cd "$dir" && cpack >cpack.log) || { cat "$dir/cpack.log"; exit 1; }
realpath "$dir"/qqcustomers_*.deb
