#!/bin/sh
# Builds the Debian package of the source tree given as $1 with
# scripts/package.sh, installs it with dpkg into a temporary root (never into
# this system), checks what it holds, what it depends on and what lintian and
# the AppStream validator say, and starts the installed program.
set -eu
src=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
# A shared machine: the build inside the test takes 4 jobs unless told.
QINGBU_JOBS=${QINGBU_JOBS:-4} "$src/scripts/package.sh" -o "$work/out" >"$work/package.log" 2>&1 || {
  cat "$work/package.log"
  fail "scripts/package.sh"
}
deb=$(tail -n 1 "$work/package.log")
[ -f "$deb" ] || fail "no package: $deb"
[ "$(dirname "$deb")" = "$work/out" ] || fail "the package is not in the output folder: $deb"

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
  usr/share/metainfo/com.example.qingbu.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/qingbu.svg \
  usr/share/man/man1/qingbu.1.gz \
  usr/share/doc/qingbu/copyright \
  usr/share/doc/qingbu/changelog.gz \
  usr/share/qingbu/sql/sqlite.sql \
  usr/share/qingbu/sql/postgresql.sql \
  usr/share/qingbu/sql/sqlserver.sql \
  etc/qingbu/qingbu.ini; do
  [ -s "$root/$f" ] || fail "missing $f"
done
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/qingbu.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "icon $size: $(file "$png")"
done
[ -x "$root/usr/bin/qingbu" ] || fail "program not executable"
! ldd "$root/usr/bin/qingbu" | grep 'not found' || fail "libraries not found"
file "$root/usr/bin/qingbu" | grep -q 'ELF.*, stripped' || fail "program not stripped: $(file "$root/usr/bin/qingbu")"
# Every file belongs to root; nothing outside /usr but the computer's
# deployment file and its folders.
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' || fail "files not owned by root"
dpkg-deb -c "$deb" | awk '$6 !~ /^\.\/((usr\/.*)|etc\/|etc\/qingbu\/|etc\/qingbu\/qingbu\.ini)?$/ { print; bad = 1 }
  END { exit bad }' || fail "files outside /usr"

# The deployment file is a conffile and sets nothing: every line is a comment
# or blank, so that the installed program starts on the embedded default.
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Conffiles}' qingbu | awk 'NF { print $1 }')" = \
  /etc/qingbu/qingbu.ini ] || fail "conffiles: $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Conffiles}' qingbu)"
! grep -nvE '^(;.*|#.*|)$' "$root/etc/qingbu/qingbu.ini" || fail "etc/qingbu/qingbu.ini holds a line that is not a comment"

desktop=$root/usr/share/applications/qingbu.desktop
desktop-file-validate "$desktop" || fail "desktop entry not valid"
grep -q '^Name\[zh_CN\]=晴簿云记账软件$' "$desktop" || fail "no Chinese name"
grep -q '^Categories=Office;Finance;$' "$desktop" || fail "categories"
grep -q '^Exec=qingbu$' "$desktop" || fail "Exec"
grep -q '^Icon=qingbu$' "$desktop" || fail "Icon"

# The metadata alone, and with the desktop entry and icons it names.
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/com.example.qingbu.metainfo.xml" ||
  fail "metainfo not valid"
appstreamcli validate-tree --no-net --pedantic "$root" || fail "metainfo, desktop entry and icons do not agree"

# The manual page renders without a word from groff.
page=$root/usr/share/man/man1/qingbu.1.gz
file "$page" | grep -q 'gzip compressed data, max compression' || fail "manual page: $(file "$page")"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >"$work/man.out" 2>"$work/man.err" ||
  fail "man -l failed: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || fail "groff: $(cat "$work/man.err")"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" | grep -q -- '--config' || fail "the manual page does not name --config"

# lintian, pedantic: no error and no warning (an override must carry its
# reason); the info and pedantic tags are shown.
rc=0
lintian --pedantic --display-info --display-experimental --fail-on error,warning "$deb" \
  >"$work/lintian.log" 2>&1 || rc=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$rc" -le 1 ] || fail "lintian did not run (status $rc)"
[ "$rc" -eq 0 ] || fail "lintian: status $rc"
! grep -qE '^[EW]: ' "$work/lintian.log" || fail "lintian"

# The dependencies are Debian's own packages: the libraries the program links
# (from dpkg-shlibdeps) and the drivers, fonts and translations it loads at
# run time. Each is installed here, at the version asked for.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-odbc libqt6keychain1 \
  libsodium23 libpq5 libxlsxwriter4 zlib1g fonts-noto-cjk fonts-arphic-ukai qt6-translations-l10n; do
  echo "$depends" | grep -Eq "(^|, )$p( |,|$)" || fail "Depends lacks $p: $depends"
done
# PostgreSQL is spoken through libpq itself, not through Qt's driver.
if echo "$depends" | grep -Eq "(^|, )libqt6sql6-psql( |,|$)"; then fail "Depends still names Qt's PostgreSQL driver"; fi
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

# The installed program, as a user with a home of its own starts it: the
# package's own /etc/qingbu/qingbu.ini in place of this computer's, no other
# configuration, the offscreen platform.
home=$work/home
mkdir -p "$home" "$work/runtime"
chmod 0700 "$work/runtime"
in_home() {
  exec env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$work/runtime" QINGBU_SYSTEM_CONFIG="$root/etc/qingbu/qingbu.ini" "$@"
}
prog=$root/usr/bin/qingbu
rc=0
version=$(in_home timeout 10 "$prog" --version 2>"$work/version.err") || rc=$?
[ "$rc" -eq 0 ] || fail "qingbu --version: exit $rc $(cat "$work/version.err")"
[ "$version" = "晴簿云记账软件 FR2.0" ] || fail "qingbu --version printed: $version"

# Up means its database file and its socket exist; then SIGTERM ends it.
(in_home "$prog") >"$work/qingbu.out" 2>&1 &
pid=$!
running() {
  [ -r "/proc/$pid/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$pid/stat"
}
db=$home/.local/share/qingbu/qingbu.sqlite
up=
for _ in $(seq 300); do
  running || break
  if [ -f "$db" ] && [ -n "$(find "$work/runtime" -maxdepth 1 -type s -name 'qingbu-*')" ]; then
    up=1
    break
  fi
  sleep 0.1
done
[ -n "$up" ] || {
  cat "$work/qingbu.out"
  fail "the program was not up within 30 s (no $db or no socket qingbu-* in XDG_RUNTIME_DIR)"
}
kill -TERM "$pid"
for _ in $(seq 150); do
  running || break
  sleep 0.1
done
running && kill -KILL "$pid"
rc=0
wait "$pid" || rc=$?
pid=
# Ended by itself or by the signal it was sent (128 + 15); a crash, an abort
# or the SIGKILL after 15 s gives another status.
[ "$rc" -eq 0 ] || [ "$rc" -eq 143 ] || {
  cat "$work/qingbu.out"
  fail "the program ended with status $rc after SIGTERM"
}
echo "installed $(basename "$deb"): $depends"
