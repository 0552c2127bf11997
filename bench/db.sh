#!/usr/bin/env bash
# Database searches, 1,000 look-ups (of a STR and of an INT field), DBEXPORT and DBPURGE beside
# the sqlite3 command-line tool on an equivalent indexed table, in the same run, whole process
# each (medians of processor time), on a release build:
#   bench/db.sh [--runs N] [SIZE ...]      (sizes default to 10000 100000 1000000)
#   bench/db.sh --smoke                    300 records, one run, the answers checked
# Prints karvis' time over sqlite3's per operation and size (below 1: karvis is faster); first
# 100,000 DBADDs of one page against sqlite3's inserts of the same rows, and 20,000 against
# sqlite3 committing each insert, in processor time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison python3:python3 sqlite3:sqlite3
build=$(bench_build "$root" dbcheck)
adds=()
each=(--records 20000)
if [ "${1:-}" = --smoke ]; then
  set -- --runs 1 300
  adds=(--runs 1 --records 300)
  each=(--runs 1 --records 300)
fi
python3 "$root/bench/db_add_bench.py" "$build" "${adds[@]}"
python3 "$root/bench/db_add_bench.py" "$build" "${each[@]}" --commit-each
exec python3 "$root/bench/db_bench.py" "$build" "$@"
