#!/usr/bin/env bash
# NETWEB against curl: both fetch the same 1 MB page from lighttpd on 127.0.0.1 into a file,
# whole process each time, side by side in one run, on a release build:
#   bench/netweb.sh [--runs N]
#   bench/netweb.sh --smoke   one fetch of each, checked, no time judged
# Prints the medians and the ratio of NETWEB to curl. Installs lighttpd and curl when missing
# (as root).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison lighttpd:lighttpd curl:curl python3:python3
build=$(bench_build "$root")
[ "${1:-}" != --smoke ] || set -- --runs 1
exec python3 "$root/bench/netweb_bench.py" "$build" "$@"
