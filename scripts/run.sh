#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the embedded
# SQLite database (or on whatever qingbu.ini / QINGBU_* configure).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQINGBU_TESTS=OFF -DQINGBU_BENCH=OFF >/dev/null
cmake --build build-release --target qingbu
exec build-release/src/qingbu "$@"
