#!/usr/bin/env bash
# Interpreter speed against Perl, php-cgi and Lua 5.4, whole process each time, side by side in
# one run, on a release build: a 1,000,000-pass WHILE loop, 100,000 calls of a small user
# function, a 10,000-row table built with FOR and summed, text built by 100,000 and 200,000
# appends, and a CGI session resumed with 10,000 variables. Prints medians and ratios:
#   bench/speed.sh [--runs N] [--only WORD]
#   bench/speed.sh --smoke    every case a thousandth of its size, one run, answers checked
# Installs the peers when missing (as root).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison perl:perl php-cgi:php-cgi lua5.4:lua5.4 \
  python3:python3
build=$(bench_build "$root")
exec python3 "$root/bench/speed_bench.py" "$build" "$@"
