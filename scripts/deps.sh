#!/usr/bin/env bash
# Installs the Debian packages that are missing: `deps.sh build` for building
# and running the program, `deps.sh test` for the tests as well.
set -euo pipefail
build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
  libqt6sql6-sqlite libqt6sql6-odbc libpq-dev libsqlite3-dev unixodbc-dev qtkeychain-qt6-dev libsodium-dev libicu-dev
  fonts-noto-cjk fonts-arphic-ukai qt6-translations-l10n libxlsxwriter-dev zlib1g-dev)
test_pkgs=(postgresql libqt6sql6-psql openssl libssl-dev iproute2 dpkg-dev build-essential file desktop-file-utils pgbouncer python3 dbus-daemon gnome-keyring unixodbc odbc-postgresql libsqliteodbc tdsodbc fonts-wqy-zenhei fonts-dejavu-core xvfb xauth openbox trayer xdotool imagemagick clang libclang-rt-14-dev time
  python3-openpyxl poppler-utils x11-utils debhelper lintian appstream at-spi2-core python3-pyatspi)
pkgs=("${build_pkgs[@]}")
[ "${1:-build}" = test ] && pkgs+=("${test_pkgs[@]}")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" != 0 ]; then
  # sudo only where it can work: no password needed, or a terminal to ask on.
  # Otherwise (no sudo on the machine, no terminal) say what root has to run.
  if command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
    sudo=sudo
  else
    self=$(readlink -f "$0")
    {
      echo "缺少以下 Debian 软件包，安装需要 root 权限（本机没有可用的 sudo）："
      echo "Missing Debian packages; installing them needs root (no usable sudo here):"
      echo "  ${missing[*]}"
      echo "请以 root 运行 / run as root:"
      echo "  su -c '$self ${1:-build}'"
      echo "或 / or:"
      echo "  apt-get install --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
