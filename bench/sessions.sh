#!/usr/bin/env bash
# Many visitors at once: the engine beside php-cgi through one lighttpd (wrk at 1, 16 and 64
# connections, with caches of expired sessions), on a release build, printing the ratios; then
# the instructions of a sweeping start in a large cache against a small one (callgrind):
#   bench/sessions.sh [--seconds S] [--sessions N]
#   bench/sessions.sh --smoke     a second per run, a small cache, the answers checked, no figure judged
# Installs lighttpd, php-cgi, wrk and valgrind when missing (as root).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison lighttpd:lighttpd php-cgi:php-cgi \
  wrk:wrk python3:python3
[ "${1:-}" = --smoke ] || need_packages valgrind:valgrind
build=$(bench_build "$root")
exec python3 "$root/bench/sessions_bench.py" "$build" "$@"
