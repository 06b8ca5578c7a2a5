#!/usr/bin/env bash
# Team mode's benchmark: builds with optimisation and runs bench_team against a
# throwaway PostgreSQL cluster (pg_virtualenv) holding ROWS customers (1,000,000).
set -euo pipefail
cd "$(dirname "$0")/.."
rows="${1:-1000000}"
shift || true # the rest goes to bench_team: --load-only or --saves-only
scripts/install-deps.sh
PRESET=release scripts/build.sh
bin=build-release/bin
mkdir -p build-release/bench-data
file=build-release/bench-data/data-$rows.xls
[ -f "$file" ] || "$bin/make_data_file" "$rows" "$file"
# The cluster is made in a locale every machine has, in a directory of the run's
# own (-t: also as root, where pg_virtualenv would otherwise refuse while a killed
# run's cluster is left behind). The benchmark takes turns with the team tests for
# a free port, and so that neither is timed beside the other.
LANG=C.UTF-8 flock /tmp/qqc-pg.lock sh -c 'PGPORT=$(bash tests/team/cluster-port.sh) exec pg_virtualenv -t -- "$@"' sh \
    "$bin/bench_team" "$file" "$@"
