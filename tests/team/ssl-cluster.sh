#!/usr/bin/env bash
# Runs a test against a throwaway PostgreSQL cluster (pg_virtualenv) that speaks TLS
# with a certificate made for the run, for the name "localhost": copies connect
# encrypted, as they do by default, and a test finds the certificate (its own
# authority) in QQC_TEST_SERVER_CERT, and another that signed nothing of the
# server's in QQC_TEST_OTHER_CERT.
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
    -keyout "$dir/server.key" -out "$dir/server.crt" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
    -keyout "$dir/other.key" -out "$dir/other.crt" 2>/dev/null
chmod 755 "$dir"
# The server reads its key as its own user: as root the cluster runs as postgres,
# which takes a key of root's that its group may read; otherwise as the user.
if [ "$(id -u)" -eq 0 ]; then
    chgrp postgres "$dir/server.key"
    chmod 640 "$dir/server.key"
else
    chmod 600 "$dir/server.key"
fi
export QQC_TEST_SERVER_CERT="$dir/server.crt" QQC_TEST_OTHER_CERT="$dir/other.crt"
# As root, pg_virtualenv keeps its cluster in /etc/postgresql under one fixed name
# and refuses to start while a run that was killed left that behind: -t keeps the
# cluster in a directory of this run's own, on a port no other server holds.
PGPORT=$(bash "$(dirname "$0")/cluster-port.sh")
export PGPORT
# The cluster is made in a locale every machine has; the test runs in Chinese.
# pg_createcluster keeps "ssl" to itself (on only with the system's snakeoil
# certificate), so TLS is switched on once the cluster runs; a reload takes it.
LANG=C.UTF-8 pg_virtualenv -t -o "ssl_cert_file=$dir/server.crt" -o "ssl_key_file=$dir/server.key" -- sh -c '
    psql -qX -c "ALTER SYSTEM SET ssl = on" -c "SELECT pg_reload_conf()" >/dev/null &&
    psql -qXAt -c "SELECT 1" "sslmode=require" >/dev/null && exec env LANG=zh_CN.UTF-8 "$@"' sh "$@"
