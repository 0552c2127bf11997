#!/usr/bin/env bash
# GIF load and save against Pillow, side by side in one run: a 2000 x 2000 picture of 256
# colours, loaded (decoded) and saved (encoded) by both; prints the medians of processor time
# and the ratios (Pillow's time over ours: above 1 means faster than Pillow).   bench/gif.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=${1:-5}
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARVIS_TESTS=OFF >/dev/null
cmake --build "$build" --target gif_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" "$runs" > "$work/pillow.txt" <<'PY'
import random, statistics, sys, time
from PIL import Image
work, runs = sys.argv[1], int(sys.argv[2])
random.seed(1)
im = Image.new('P', (2000, 2000))
im.putpalette([random.randrange(256) for _ in range(768)])
# Runs of colours, as drawings and photographs quantised to a palette have.
data = bytearray()
while len(data) < 2000 * 2000:
    data += bytes([random.randrange(256)]) * random.randrange(1, 8)
im.frombytes(bytes(data[:2000 * 2000]))
im.save(work + '/in.gif', interlace=False, optimize=False)
loads, saves = [], []
for _ in range(runs):
    t0 = time.process_time()
    p = Image.open(work + '/in.gif'); p.load()
    t1 = time.process_time()
    p.save(work + '/pillow.gif', optimize=False)
    t2 = time.process_time()
    loads.append(t1 - t0); saves.append(t2 - t1)
print(statistics.median(loads), statistics.median(saves))
PY
read -r pload psave < "$work/pillow.txt"
read -r kload ksave < <("$build/gif_bench" "$work/in.gif" "$work/karvis.gif" "$runs")
printf '%-6s %12s %12s %8s\n' step pillow_s karvis_s ratio
printf '%-6s %12.4f %12.4f %8.2f\n' load "$pload" "$kload" "$(echo "$pload / $kload" | bc -l)"
printf '%-6s %12.4f %12.4f %8.2f\n' save "$psave" "$ksave" "$(echo "$psave / $ksave" | bc -l)"
