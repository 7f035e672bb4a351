#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the embedded
# SQLite database (or on whatever qingbu.ini / QINGBU_* configure).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQINGBU_TESTS=OFF -DQINGBU_BENCH=OFF >/dev/null
# QINGBU_JOBS caps the build's parallelism on a shared machine.
cmake --build build-release --target qingbu ${QINGBU_JOBS:+-j "$QINGBU_JOBS"}
exec build-release/src/qingbu "$@"
