#!/usr/bin/env bash
# Builds the Debian package from debian/ and prints the path of the .deb.
#   scripts/package.sh [-o FOLDER]    the .deb files (the package and its
#                                     debug symbols), .buildinfo, .changes and
#                                     the build's log (.build) go to FOLDER
#                                     (QINGBU_PACKAGE_DIR, default dist/)
# QINGBU_JOBS caps the build's parallelism (default: every processor).
# dpkg-buildpackage writes beside the source tree, so the build runs on a copy
# of the working tree in a temporary folder: the tree and its build folders
# stay as they are.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=${QINGBU_PACKAGE_DIR:-$src/dist}
while [ $# -gt 0 ]; do
  case $1 in
    -o)
      out=$2
      shift 2
      ;;
    *)
      echo "usage: scripts/package.sh [-o FOLDER]" >&2
      exit 2
      ;;
  esac
done
for tool in dpkg-buildpackage dh; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing: scripts/deps.sh test installs it" >&2
    exit 1
  }
done
jobs=${QINGBU_JOBS:-$(nproc)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$src"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/qingbu"
# The working tree's files as they are, edits and new files included, without
# what git ignores (build trees, dist/); outside git, all but those folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    # a tracked file deleted in the working tree stays out
    if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
  done | xargs -0 cp --parents -P -t "$work/qingbu"
else
  tar -c --exclude='./build*' --exclude=./dist . | tar -x -C "$work/qingbu"
fi

log=$work/build.log
(cd "$work/qingbu" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -us -uc -b) >"$log" 2>&1 || {
  cat "$log" >&2
  echo "dpkg-buildpackage failed" >&2
  exit 1
}
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
# The package, its debug symbols (qingbu-dbgsym) and the files that list them.
mv -f "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out/"
mv -f "$log" "$out/qingbu_${version}_$arch.build"
echo "$out/qingbu_${version}_$arch.deb"
