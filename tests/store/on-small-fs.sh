#!/usr/bin/env bash
# on-small-fs.sh PROGRAM ARGS...: runs a test program with QQC_SMALL_FS naming a
# file system of 1 MB of its own (a tmpfs in a private mount namespace), so that
# a test can fill it. Exits 77, which CTest counts as skipped, where the machine
# lets no mount namespace be made.
set -u
dir=$(mktemp -d)
trap 'rmdir "$dir"' EXIT
flags=(-m)
[ "$(id -u)" -eq 0 ] || flags=(-r -m)
if ! unshare "${flags[@]}" mount -t tmpfs -o size=1m qqc-small "$dir" 2>/dev/null; then
    echo "no mount namespace for a small file system here: skipped"
    exit 77
fi
unshare "${flags[@]}" bash -c 'mount -t tmpfs -o size=1m qqc-small "$1" && QQC_SMALL_FS="$1" "${@:2}"' _ "$dir" "$@"
