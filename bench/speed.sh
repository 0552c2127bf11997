#!/usr/bin/env bash
# Interpreter speed against Perl and PHP, whole process each time, side by side in one run, on a
# release build: a 100,000-pass WHILE loop, 10,000 calls of a small user function, and a
# 2,000-row table built with FOR and summed. Prints medians and ratios:
#   bench/speed.sh [--runs N]
# Installs php-cgi when missing (as root).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison perl:perl php-cgi:php-cgi python3:python3
build_release "$root"
exec python3 "$root/bench/speed_bench.py" "$root/build/release" "$@"
