#!/usr/bin/env bash
# XMLGETVALUE over a document of 10,000 records (about 1 MB) and of 40,000 (about 4 MB), whole
# process on a release build (median of several runs); the time should grow with the size.
#   bench/xml.sh [runs]
#   bench/xml.sh --smoke      documents of 100 and 400 records, one run, the answers checked
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
runs=${1:-5} small=10000 large=40000
if [ "$runs" = --smoke ]; then runs=1 small=100 large=400; fi
need_packages bc:bc
karvis="$(bench_build "$root")/karvis"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_doc() {
  awk -v n="$1" 'BEGIN {
    printf "<catalog>"
    for (i = 1; i <= n; i++)
      printf "<book id=\"%d\"><title>Title %d</title><note>a line of text about the book</note><price>%d.50</price></book>", i, i, i % 97
    printf "</catalog>"
  }' > "$work/doc$1.xml"
  cat > "$work/q$1.html" <<PAGE
COPY FILE='doc$1.xml' TO x /COPY
DISPLAY XMLGETVALUE(x, '<catalog><book [$1]><title>') /DISPLAY
PAGE
}

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
time_page() {
  local t=() r start end out
  for ((r = 0; r < runs; r++)); do
    start=$(date +%s.%N)
    out=$(cd "$work" && "$karvis" "q$1.html")
    end=$(date +%s.%N)
    [ "$out" = "Title $1" ] || { echo "$0: XMLGETVALUE gave: $out" >&2; exit 1; }
    t+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${t[@]}" | median
}

make_doc $small
make_doc $large
small_s=$(time_page $small)
large_s=$(time_page $large)
printf '%-28s %10s\n' case median_s
printf '%-28s %10.4f\n' "XMLGETVALUE $small records" "$small_s" "XMLGETVALUE $large records" "$large_s"
printf '%-28s %10s  (linear: about 4; must stay under 5)\n' "ratio $large / $small" "$(bench_ratio "$large_s" "$small_s")"
