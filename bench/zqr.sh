#!/usr/bin/env bash
# FILECRAM and FILEUNCRAM on a 10 MB text file, side by side with gzip -1 on the same file in
# the same run: whole-process medians of processor time and the ratios (ours / gzip).
# Usage: bench/zqr.sh [runs]
#        bench/zqr.sh --smoke     100 KB of text, one run, the round trip checked
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
runs=${1:-5} bytes=10000000
if [ "$runs" = --smoke ]; then runs=1 bytes=100000; fi
need_packages gzip:gzip python3:python3
karvis="$(bench_build "$root")/karvis"

work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
# Text of English-like sentences over the words of the engine's own sources, fixed seed.
python3 - "$root" "$work/text.txt" "$bytes" <<'PY'
import pathlib, random, re, sys
root, out, total = pathlib.Path(sys.argv[1]), sys.argv[2], int(sys.argv[3])
words = set()
for path in list(root.glob("*/*.cpp")) + list(root.glob("*/*.h")) + [root / "README.md"]:
    words.update(w.lower() for w in re.findall(r"[A-Za-z]{2,12}", path.read_text(errors="replace")))
words = sorted(words)
rng = random.Random(26)
parts, size = [], 0
while size < total:
    sentence = " ".join(rng.choice(words) for _ in range(rng.randint(4, 18)))
    line = sentence[0].upper() + sentence[1:] + (".\n" if rng.random() < 0.2 else ". ")
    parts.append(line)
    size += len(line)
pathlib.Path(out).write_text("".join(parts)[:total])
PY
cat > "$work/my.conf" <<CONF
DocumentPath $work
KARVISPrivate $work
KARVISCache $work/cache
DomainName example.com
Timeout 20
BackLimit 10
CONF
echo "DISPLAY FILECRAM('text.txt', 'text.zqr') + TAGRESULTS[1, 2] /DISPLAY" > "$work/cram.html"
echo "DISPLAY FILEUNCRAM('text.zqr', 'back.txt') + TAGRESULTS[1, 2] /DISPLAY" > "$work/uncram.html"

# Median processor time (user and system) of a command run in the work directory.
median() {
  local times=() spent
  for ((r = 0; r < runs; r++)); do
    spent=$( { TIMEFORMAT='%3U %3S'; time (cd "$work" && eval "$1" >/dev/null 2>&1); } 2>&1 )
    times+=("$(awk '{print $1 + $2}' <<<"$spent")")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

cram=$(median "'$karvis' cram.html my.conf")
gzip1=$(median "gzip -1 -c text.txt > text.gz")
uncram=$(median "'$karvis' uncram.html my.conf")
gunzip=$(median "gzip -d -c text.gz > back.gz.txt")
cmp -s "$work/text.txt" "$work/back.txt" || { echo "bench/zqr.sh: FILEUNCRAM did not give the text back" >&2; exit 1; }
size() { stat -c %s "$work/$1"; }
printf '%-12s %10s %12s\n' step median_s bytes_out
printf '%-12s %10.4f %12s\n' FILECRAM "$cram" "$(size text.zqr)" "gzip -1" "$gzip1" "$(size text.gz)" \
  FILEUNCRAM "$uncram" "$(size back.txt)" "gzip -d" "$gunzip" "$(size back.gz.txt)"
printf 'compression ratio (FILECRAM / gzip -1):   %s (target at most 3)\n' "$(bench_ratio "$cram" "$gzip1")"
printf 'decompression ratio (FILEUNCRAM / gzip -d): %s (target at most 2)\n' "$(bench_ratio "$uncram" "$gunzip")"
