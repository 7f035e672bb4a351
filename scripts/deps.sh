#!/usr/bin/env bash
# Installs the Debian packages that are missing: `deps.sh build` for building
# and running the program, `deps.sh test` for the tests as well.
set -euo pipefail
build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libpq-dev libsqlite3-dev unixodbc-dev qtkeychain-qt6-dev libsodium-dev libicu-dev
  fonts-noto-cjk fonts-arphic-ukai qt6-translations-l10n libxlsxwriter-dev zlib1g-dev)
test_pkgs=(postgresql dpkg-dev build-essential file desktop-file-utils pgbouncer python3 dbus-daemon gnome-keyring unixodbc odbc-postgresql libsqliteodbc tdsodbc fonts-wqy-zenhei fonts-dejavu-core xvfb xauth openbox trayer xdotool imagemagick clang libclang-rt-14-dev time
  python3-openpyxl poppler-utils x11-utils debhelper lintian appstream)
pkgs=("${build_pkgs[@]}")
[ "${1:-build}" = test ] && pkgs+=("${test_pkgs[@]}")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
