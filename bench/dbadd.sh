#!/usr/bin/env bash
# DBADD throughput against sqlite3 in the same run: 100,000 records, once as 100 processes of
# 1,000 DBADDs each and once as one page of 100,000, beside sqlite3 inserting the same rows in
# transactions of 1,000. Prints records a second and the ratio (above 1: faster than sqlite3).
# Usage: bench/dbadd.sh [records]
#        bench/dbadd.sh --smoke    200 records, 2 processes of 100; the answers checked
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
records=${1:-100000}
per_process=1000
if [ "${1:-}" = --smoke ]; then records=200 per_process=100; fi
processes=$((records / per_process))
need_packages sqlite3:sqlite3 bc:bc
build=$(bench_build "$root" dbcheck)
karvis="$build/karvis"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'WHO,STR,Y,20\nCITY,STR,Y,20\nQTY,INT,Y,8\nBORN,DAT,N,16\n' > shop.conf
echo "DBCREATE('shop')" > create.html
cat > batch.html <<PAGE
FOR NAME=i VALUE=1 TO $per_process DO who = 'name' + i city = 'city' + MOD(i, 97) qty = i born = '1/1/2000'
r = DBADD('shop') IF r[1,1] <> 'TRUE' THEN DISPLAY r[1,2] /DISPLAY /IF /FOR
PAGE
cat > whole.html <<PAGE
FOR NAME=i VALUE=1 TO $records DO who = 'name' + i city = 'city' + MOD(i, 97) qty = i born = '1/1/2000'
r = DBADD('shop') IF r[1,1] <> 'TRUE' THEN DISPLAY r[1,2] /DISPLAY /IF /FOR
PAGE
# The same rows for sqlite3, one transaction per 1,000.
awk -v n="$records" -v per="$per_process" 'BEGIN {
  print "CREATE TABLE shop (record INTEGER PRIMARY KEY, who TEXT, city TEXT, qty INTEGER, born TEXT);"
  for (i = 1; i <= n; i++) {
    if ((i - 1) % per == 0) print "BEGIN;"
    printf "INSERT INTO shop (who, city, qty, born) VALUES (\x27name%d\x27, \x27city%d\x27, %d, \x271/1/2000\x27);\n", i, i % 97, i
    if (i % per == 0 || i == n) print "COMMIT;"
  }
}' > rows.sql

now() { date +%s.%N; }
# The database holds as many records as were added.
echo 'x = DBSEARCH("shop", "QTY > 0", 1, 1) DISPLAY DBRESULTS[5, 1] /DISPLAY' > count.html
holds() {
  local n
  n=$("$karvis" count.html)
  [ "$n" = "$1" ] || { echo "$0: the database holds $n records, not $1" >&2; exit 1; }
}
elapsed() { echo "$2 - $1" | bc -l; }

"$karvis" create.html >/dev/null
start=$(now)
for ((p = 0; p < processes; p++)); do out=$("$karvis" batch.html); [ -z "$out" ] || { echo "DBADD failed: $out" >&2; exit 1; }; done
karvis_processes=$(elapsed "$start" "$(now)")
"$build/dbcheck" shop >/dev/null
holds $records

"$karvis" create.html >/dev/null
start=$(now)
out=$("$karvis" whole.html); [ -z "$out" ] || { echo "DBADD failed: $out" >&2; exit 1; }
karvis_page=$(elapsed "$start" "$(now)")
"$build/dbcheck" shop >/dev/null
holds $records

rm -f rows.db
start=$(now)
sqlite3 rows.db < rows.sql
sqlite=$(elapsed "$start" "$(now)")
[ "$(sqlite3 rows.db 'SELECT COUNT(*) FROM shop;')" = "$records" ]

rate() { echo "$records / $1" | bc -l; }
printf '%-38s %12s %8s\n' run records_per_s vs_sqlite3
printf '%-38s %12.0f %8s\n' "sqlite3, transactions of $per_process" "$(rate "$sqlite")" "1.00"
printf '%-38s %12.0f %8.2f\n' "karvis, $processes processes of $per_process" "$(rate "$karvis_processes")" "$(echo "$sqlite / $karvis_processes" | bc -l)"
printf '%-38s %12.0f %8.2f\n' "karvis, one page of $records" "$(rate "$karvis_page")" "$(echo "$sqlite / $karvis_page" | bc -l)"
