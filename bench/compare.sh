#!/usr/bin/env bash
# A change measured against a base commit: builds BASE (in a git worktree of its own, in a
# temporary directory) and the work tree, both release builds, and prints for each bench case
# the instruction counts of both and their ratio (callgrind, one run each), then each build's
# processor time against sqlite3, side by side in the same run:
#   bench/compare.sh [--no-times] BASE     (BASE: a commit, e.g. main)
#   bench/compare.sh --smoke               the test build against itself, tiny cases, no valgrind
# A case growing by more than 2% (ratio above 1.02) needs a reason in the commit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"
bench_fail_loudly
need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison python3:python3 sqlite3:sqlite3 git:git
if [ "${1:-}" = --smoke ]; then
  build=$(bench_build "$root" dbcheck)
  exec python3 "$root/bench/compare_bench.py" "$build" "$build" --smoke
fi
times=()
if [ "${1:-}" = --no-times ]; then
  times=(--no-times)
  shift
fi
[ $# -eq 1 ] || { echo "usage: $0 [--no-times] BASE" >&2; exit 2; }
need_packages valgrind:valgrind
base=$(git -C "$root" rev-parse --verify "$1^{commit}")
work=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$work/base" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
git -C "$root" worktree add --detach "$work/base" "$base" >/dev/null
build_release "$work/base" build/release karvis karvis-patch dbcheck
build=$(bench_build "$root" dbcheck)
echo "base $(git -C "$root" log -1 --format='%h %s' "$base")"
python3 "$root/bench/compare_bench.py" "$work/base/build/release" "$build" "${times[@]}"
