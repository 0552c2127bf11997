#!/usr/bin/env bash
# GIF load and save against Pillow, side by side in one run: a 2000 x 2000 picture of 256
# colours, loaded (decoded) and saved (encoded) by both; prints the medians of processor time
# and the ratios (Pillow's time over ours: above 1 means faster than Pillow). Pillow checks that
# the saved picture is the loaded one on the fixed palette.
#   bench/gif.sh [runs]
#   bench/gif.sh --smoke     a 64 x 48 picture, one run, the answers checked, no time judged
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
side=2000 high=2000 runs=${1:-5}
if [ "${1:-}" = --smoke ]; then side=64 high=48 runs=1; fi
need_packages python3:python3
/usr/bin/python3 -c 'import PIL' 2>/dev/null || install_packages python3-pil
build=$(bench_build "$root" gif_bench)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pillow=$(/usr/bin/python3 - "$work" "$runs" "$side" "$high" <<'PY'
import random, statistics, sys, time
from PIL import Image
work, runs, side, high = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
random.seed(1)
im = Image.new('P', (side, high))
im.putpalette([random.randrange(256) for _ in range(768)])
# Runs of colours, as drawings and photographs quantised to a palette have.
data = bytearray()
while len(data) < side * high:
    data += bytes([random.randrange(256)]) * random.randrange(1, 8)
im.frombytes(bytes(data[:side * high]))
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
)
read -r pload psave <<<"$pillow"
karvis=$("$build/gif_bench" "$work/in.gif" "$work/karvis.gif" "$runs")
read -r kload ksave <<<"$karvis"
# Our copy holds every pixel in the colour of the fixed palette (the web colour cube) nearest
# to its own.
/usr/bin/python3 - "$work" <<'PY'
import sys
from PIL import Image, ImageChops
work = sys.argv[1]
want = Image.open(work + '/in.gif').convert('RGB').point([(v + 25) // 51 * 51 for v in range(256)] * 3)
got = Image.open(work + '/karvis.gif')
if got.size != want.size:
    sys.exit("bench/gif.sh: the saved picture is %s, not %s" % (got.size, want.size))
wrong = ImageChops.difference(got.convert('RGB'), want).getbbox()
if wrong:
    sys.exit("bench/gif.sh: the saved picture differs from the loaded one within %s" % (wrong,))
PY
printf '%-6s %12s %12s %8s\n' step pillow_s karvis_s ratio
printf '%-6s %12.4f %12.4f %8s\n' load "$pload" "$kload" "$(bench_ratio "$pload" "$kload")"
printf '%-6s %12.4f %12.4f %8s\n' save "$psave" "$ksave" "$(bench_ratio "$psave" "$ksave")"
