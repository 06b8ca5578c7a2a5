#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Arguments go to the
# program, e.g. --data-dir ~/客户数据
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/bin/qqcustomers "$@"
