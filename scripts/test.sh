#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# against SQLite, a throwaway PostgreSQL on 127.0.0.1 and ODBC.
set -euo pipefail
cd "$(dirname "$0")/.."
# QINGBU_JOBS caps build and test parallelism on a shared machine.
jobs=${QINGBU_JOBS:-$(nproc)}
scripts/deps.sh test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQINGBU_FUZZ=ON \
  -DCMAKE_CXX_COMPILER="${CXX:-g++}" >/dev/null
cmake --build build-test -j "$jobs"
port=${QINGBU_TEST_PG_PORT:-55432}
export QINGBU_TEST_PG_PORT=$port
pg=$(scripts/pg-test-server start "$port")
export QINGBU_TEST_PG="${pg#QINGBU_TEST_PG=}"
trap 'scripts/pg-test-server stop "$port"' EXIT
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-test --output-on-failure -j "$jobs"
# The widget-free tree (QINGBU_GUI off): the logic libraries build without Qt
# Widgets or Qt Gui and their tests pass. SQLite only, and without the
# gateway's timing test, which the run above has already made on the same code.
nogui=(-G Ninja -DQINGBU_GUI=OFF -DQINGBU_BENCH=OFF -DCMAKE_CXX_COMPILER="${CXX:-g++}")
cmake -S . -B build-nogui "${nogui[@]}" >/dev/null
# A change of compiler makes cmake drop the tree's cache, and these options
# with it: configure once more, then insist.
grep -q '^QINGBU_GUI:BOOL=OFF$' build-nogui/CMakeCache.txt || cmake -S . -B build-nogui "${nogui[@]}" >/dev/null
grep -q '^QINGBU_GUI:BOOL=OFF$' build-nogui/CMakeCache.txt
cmake --build build-nogui -j "$jobs"
env -u QINGBU_TEST_PG ctest --test-dir build-nogui --output-on-failure -j "$jobs" -E '^core_tst_gateway$'
