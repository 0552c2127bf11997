#!/usr/bin/env bash
# Load through lighttpd with wrk on a release build, 127.0.0.1 only: 200 new sessions ten at a
# time, then 50 requests at once on one session's counter for S seconds (30 unless given); every
# answer and session is checked afterwards (tests/e2e/site_load.py).
#   bench/load.sh [--seconds S]
#   bench/load.sh --smoke     20 new sessions, then 20 answers on one session; all checked
# Installs lighttpd, curl and wrk when missing (as root).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison lighttpd:lighttpd curl:curl \
  wrk:wrk python3:python3
build=$(bench_build "$root")
# A bound of ten minutes, not a duration: the smoke run ends with its last answer.
[ "${1:-}" != --smoke ] || set -- --sessions 20 --clients 10 --answers 20 --seconds 600
KARVIS_BUILD_DIR="$build" KARVIS_SOURCE_DIR="$root" exec python3 "$root/tests/e2e/site_load.py" "$@"
