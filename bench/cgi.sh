#!/usr/bin/env bash
# Whole-process CGI request times and throughput through lighttpd (wrk), on a release build:
#   bench/cgi.sh [--runs N] [--seconds S]
#   bench/cgi.sh --smoke      one run of each, small inputs, the answers checked, no time judged
# Installs lighttpd, curl and wrk when missing (as root).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison lighttpd:lighttpd curl:curl \
  wrk:wrk python3:python3
build=$(bench_build "$root")
exec python3 "$root/bench/cgi_bench.py" "$build" "$@"
