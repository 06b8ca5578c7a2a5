#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests, benchmarks and package need,
# and any further packages named as arguments (for the fuzzers, the screenshots).
# Only what is missing is installed; with sudo when not run as root.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
    qt6-multimedia-dev qt6-svg-dev libqt6svg6
    qt6-webengine-dev libqt6webenginecore6-bin
    qt6-translations-l10n fonts-noto-cjk
    unicode-data bzip2
    libicu-dev libgl-dev zlib1g-dev
    dpkg-dev file desktop-file-utils
    libxlsxwriter-dev python3-openpyxl
    libminizip-dev libfreexl-dev python3-xlwt
    libxxhash-dev
    xvfb xauth openbox x11-utils xdotool
    dbus-daemon
    libpq-dev postgresql postgresql-common openssl
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "需要 root 权限或 sudo 来安装：${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
