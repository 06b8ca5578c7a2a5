#!/usr/bin/env bash
# Prints the port for a throwaway cluster: the first from 5432 on that no server
# holds, one that a killed run left behind included.
set -euo pipefail
port=5432
while [ -e "/var/run/postgresql/.s.PGSQL.$port" ] || (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
    port=$((port + 1))
done
echo "$port"
