#!/usr/bin/env bash
# Makes the Debian package from the build directory with cpack, then checks its
# contents, its Depends and its Recommends.
# Usage: check_package.sh CPACK BUILD_DIR SCRATCH_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 scratch=$3 version=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$scratch/qqcustomers_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { cat "$scratch/cpack.log"; fail "no $deb"; }

dpkg-deb -x "$deb" "$scratch/contents"
usr=$scratch/contents/usr
for f in bin/qqcustomers share/qqcustomers/readme.txt share/qqcustomers/提醒声音.wav \
         share/applications/qqcustomers.desktop share/icons/hicolor/scalable/apps/qqcustomers.svg \
         share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/qqcustomers.png; do
    [ -f "$usr/$f" ] || fail "not in the package: /usr/$f"
done
extra=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./usr/bin/qqcustomers$' -e '^\./usr/share/qqcustomers/' \
            -e '^\./usr/share/applications/' -e '^\./usr/share/icons/hicolor/' -e '/$' || true)
[ -z "$extra" ] || fail "unexpected files in the package: $extra"
file -b "$usr/bin/qqcustomers" | grep -q ", stripped" || fail "the executable is not stripped"

[ "$(dpkg-deb -f "$deb" Package)" = qqcustomers ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for p in fonts-noto-cjk qt6-translations-l10n libqt6webenginecore6-bin libqt6svg6 \
         libqt6widgets6 libqt6gui6 libqt6multimedia6 libqt6webenginewidgets6 libicu72 libxlsxwriter4 \
         libminizip1 libfreexl1; do
    grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in qt6-wayland xdg-utils; do
    grep -qE "(^|, )$p( |,|$)" <<<"$recommends" || fail "Recommends lacks $p: $recommends"
done
echo "package OK: $deb"
echo "Depends: $depends"
