#!/usr/bin/env bash
# XMLGETVALUE over a document of 10,000 records (about 1 MB) and of 40,000 (about 4 MB), whole
# process on a release build (median of several runs); the time should grow with the size.
#   bench/xml.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=${1:-5}
. "$root/scripts/site-lib.sh"
build_release "$root"
karvis="$root/build/release/karvis"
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
  local t=() r start end
  for ((r = 0; r < runs; r++)); do
    start=$(date +%s.%N)
    (cd "$work" && "$karvis" "q$1.html" >/dev/null)
    end=$(date +%s.%N)
    t+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${t[@]}" | median
}

make_doc 10000
make_doc 40000
small=$(time_page 10000)
large=$(time_page 40000)
printf '%-28s %10s\n' case median_s
printf '%-28s %10.4f\n' "XMLGETVALUE 1 MB" "$small" "XMLGETVALUE 4 MB" "$large"
printf '%-28s %10.2f  (linear: about 4; must stay under 5)\n' "ratio 4 MB / 1 MB" "$(echo "$large / $small" | bc -l)"
