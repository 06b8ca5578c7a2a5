#!/usr/bin/env bash
# cmake --install into a scratch DESTDIR with the prefix /usr, then checks the
# tree: the program, its resources, a valid desktop entry, the icons. Then starts
# the installed program: it keeps its data in the user's data directory, never
# beside itself, even as root.
# Usage: check_install_tree.sh CMAKE BUILD_DIR SCRATCH_DIR VERSION
set -euo pipefail
cmake=$1 build=$2 scratch=$3 version=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/home"
DESTDIR="$scratch/root" "$cmake" --install "$build" --prefix /usr >/dev/null
usr=$scratch/root/usr

[ -x "$usr/bin/qqcustomers" ] || fail "no executable bin/qqcustomers"
for f in share/qqcustomers/readme.txt share/qqcustomers/提醒声音.wav \
         share/applications/qqcustomers.desktop share/icons/hicolor/scalable/apps/qqcustomers.svg; do
    [ -s "$usr/$f" ] || fail "missing $f"
done
for size in 16 22 24 32 48 64 128 256; do
    png=share/icons/hicolor/${size}x${size}/apps/qqcustomers.png
    [ -f "$usr/$png" ] || fail "missing $png"
    file -b "$usr/$png" | grep -q "^PNG image data, $size x $size," || fail "$png: $(file -b "$usr/$png")"
done

entry=$usr/share/applications/qqcustomers.desktop
problems=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $problems"
[ -z "$problems" ] || fail "desktop-file-validate: $problems"
grep -qx 'Name=澜栖QQ客户管理系统' "$entry" || fail "the desktop entry's Name"
grep -qx 'Exec=qqcustomers' "$entry" || fail "the desktop entry's Exec"
grep -qx 'Icon=qqcustomers' "$entry" || fail "the desktop entry's Icon"

# --version answers in a terminal without any display.
env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/qqcustomers" --version | grep -qF "$version" \
    || fail "--version does not say $version without a display"

# A short start with a home of its own: the data directory is the user's.
data=$scratch/home/.local/share/lanqi/qqcustomers
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$scratch/home" "$usr/bin/qqcustomers" &
pid=$!
locked=
for _ in $(seq 200); do
    [ -f "$data/data.xls.lock" ] && locked=yes && break
    [ -f "$usr/bin/data.xls.lock" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
# SIGTERM ends it as logging out does: saved, its lock file removed.
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -n "$locked" ] || fail "the installed program did not take the user's data directory $data"
[ ! -f "$data/data.xls.lock" ] || fail "the program ended by SIGTERM left its lock file"
beside=$(ls -A "$usr/bin")
[ "$beside" = qqcustomers ] || fail "files beside the installed program: $beside"
echo "install tree OK: $scratch/root"
