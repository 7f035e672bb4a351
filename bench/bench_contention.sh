#!/usr/bin/env bash
# Many clients racing for the same ids on one PostgreSQL ledger: the load
# test's fault-free run with 8 and with 32 client processes, each driving the
# program's own windows. It prints the run's figures; "ops that saw a
# failure" must stay 0 and no entry may be stored twice (the run fails then).
#   bench/bench_contention.sh [build folder] [operations per client]
# The cluster runs 28 ports above QINGBU_TEST_PG_PORT (55432 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
ops=${2:-1000}
export QT_QPA_PLATFORM=offscreen
for clients in 8 32; do
  LOAD_CLIENTS=$clients LOAD_OPS=$ops "$build/tests/load/load_tst_load" postgresql 2>&1 |
    grep -E 'QINFO|FAIL|faults|saved entry|stored' || true
done
