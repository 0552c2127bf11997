#!/usr/bin/env bash
# Load through lighttpd with wrk on a release build, 127.0.0.1 only: 200 new sessions ten at a
# time, then 50 requests at once on one session's counter for S seconds (30 unless given); every
# answer and session is checked afterwards (tests/e2e/site_load.py).
#   bench/load.sh [--seconds S]
# Installs lighttpd, curl and wrk when missing (as root).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison lighttpd:lighttpd curl:curl \
  wrk:wrk python3:python3
build_release "$root"
KARVIS_BUILD_DIR="$root/build/release" KARVIS_SOURCE_DIR="$root" exec python3 "$root/tests/e2e/site_load.py" "$@"
