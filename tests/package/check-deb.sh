#!/bin/sh
# Builds the Debian package from the configured build tree given as $1,
# installs it with dpkg into a temporary root (never into this system) and
# checks what it holds and what it depends on.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
cd "$build"
cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/out/qingbu_*.deb)

# Installed as dpkg installs it, into a root of its own. The dependencies are
# checked below against this system's packages.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless --log=/dev/null \
  -i "$deb" >"$work/dpkg.log" 2>&1 || {
  cat "$work/dpkg.log"
  exit 1
}
grep -q '^Package: qingbu$' "$root/var/lib/dpkg/status" || fail "not registered as installed"
grep -q '^Status: install ok installed$' "$root/var/lib/dpkg/status" || fail "not installed"

for f in usr/bin/qingbu \
  usr/share/applications/qingbu.desktop \
  usr/share/icons/hicolor/scalable/apps/qingbu.svg \
  usr/share/qingbu/sql/sqlite.sql \
  usr/share/qingbu/sql/postgresql.sql \
  usr/share/qingbu/sql/sqlserver.sql \
  usr/share/qingbu/qingbu.ini.example; do
  [ -s "$root/$f" ] || fail "missing $f"
done
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/qingbu.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "icon $size: $(file "$png")"
done
[ -x "$root/usr/bin/qingbu" ] || fail "program not executable"
! ldd "$root/usr/bin/qingbu" | grep 'not found' || fail "libraries not found"
file "$root/usr/bin/qingbu" | grep -q 'ELF.*, stripped' || fail "program not stripped: $(file "$root/usr/bin/qingbu")"
# Every file belongs to root; nothing outside /usr.
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' || fail "files not owned by root"
dpkg-deb -c "$deb" | awk '$6 !~ /^\.\/(usr\/.*)?$/ { print; bad = 1 } END { exit bad }' || fail "files outside /usr"

desktop=$root/usr/share/applications/qingbu.desktop
desktop-file-validate "$desktop" || fail "desktop entry not valid"
grep -q '^Name\[zh_CN\]=晴簿云记账软件$' "$desktop" || fail "no Chinese name"
grep -q '^Categories=Office;Finance;$' "$desktop" || fail "categories"
grep -q '^Exec=qingbu$' "$desktop" || fail "Exec"
grep -q '^Icon=qingbu$' "$desktop" || fail "Icon"

# The dependencies are Debian's own packages: the libraries the program links
# (from dpkg-shlibdeps) and the drivers, fonts and translations it loads at
# run time. Each is installed here, at the version asked for.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libqt6keychain1 \
  libsodium23 libpq5 libxlsxwriter4 fonts-noto-cjk fonts-arphic-ukai qt6-translations-l10n; do
  echo "$depends" | grep -Eq "(^|, )$p( |,|$)" || fail "Depends lacks $p: $depends"
done
echo "$depends" | tr ',' '\n' | sed 's/^ *//' | while read -r name op version; do
  installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || fail "no Debian package $name"
  [ -z "$installed" ] && fail "$name is not installed here"
  if [ -n "${op:-}" ]; then
    op=${op#(}
    version=${version%)}
    case $op in
      ">=") rel=ge ;;
      "=") rel=eq ;;
      *) fail "unexpected relation $op for $name" ;;
    esac
    dpkg --compare-versions "$installed" "$rel" "$version" || fail "$name $installed is not $op $version"
  fi
done
echo "installed $(basename "$deb"): $depends"
