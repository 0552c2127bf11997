#!/usr/bin/env bash
# Runs the standard pages through a release build of the real binary and prints a table of
# whole-process times (median of several runs); each page checks its own answer.
# Usage: bench/run.sh [runs]
#        bench/run.sh --smoke     one run of each page
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
runs=${1:-7}
[ "$runs" != --smoke ] || runs=1
need_packages bc:bc
karvis="$(bench_build "$root")/karvis"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/bench/pages/*.html "$work"/
# A page of 1,000 assignments and IF statements.
awk 'BEGIN {
  print "n = 0"
  for (i = 1; i <= 500; i++) {
    printf "v%d = %d * 2 + n\n", i, i
    printf "IF v%d > %d DO n = n + 1 ELSE n = n - 1 /IF\n", i, i
  }
  print "IF n = 500 DO DISPLAY \"ok\" /DISPLAY ELSE DISPLAY \"wrong: \" + n /DISPLAY /IF"
}' > "$work/statements.html"

now() { date +%s.%N; }
printf '%-20s %10s %8s\n' page median_s check
for page in loop statements; do
  times=()
  out=""
  for ((r = 0; r < runs; r++)); do
    start=$(now)
    out=$(cd "$work" && "$karvis" "$page.html")
    end=$(now)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  [ "$out" = ok ] || { echo "$0: $page.html printed: $out" >&2; exit 1; }
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
  printf '%-20s %10.4f %8s\n' "$page.html" "$median" "$out"
done
