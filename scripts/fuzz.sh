#!/usr/bin/env bash
# The fuzz targets (fuzz/*_fuzz.cpp): built with clang, libFuzzer and the sanitizers in
# build/fuzz, and run.
#   bash scripts/fuzz.sh --check                  every target over its corpus once (the tests do this)
#   bash scripts/fuzz.sh --seconds S [--runs N] [--jobs J] [--no-build] [NAME...]
#                                                 fuzz each target (or the NAMEs) for S seconds, J at once
#                                                 (--runs: or until N executions, whichever comes first)
#                                                 (--no-build: the targets as they are, e.g. a copy of
#                                                 build/fuzz given as KARVIS_FUZZ_BUILD_DIR)
# A fuzzing run works on a copy of each corpus in build/fuzz/corpus/NAME and leaves what fails in
# build/fuzz/found/NAME (crash-*, leak-*, ...): minimise a case with `NAME_fuzz -minimize_crash=1
# -runs=10000 FILE`, mend it, and add it to tests/fuzz/NAME/. The totals go to build/fuzz/totals.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=fuzz seconds=60 runs=-1 jobs=2 names=() rebuild=1
while [ $# -gt 0 ]; do
  case "$1" in
    --check) mode=check ;;
    --seconds) seconds=$2; shift ;;
    --runs) runs=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --no-build) rebuild=0 ;;
    *) names+=("$1") ;;
  esac
  shift
done

build=${KARVIS_FUZZ_BUILD_DIR:-build/fuzz}
mkdir -p "$build"
# The targets run in a scratch installation of their own (they change directory): every path
# given to them is absolute.
build=$(cd "$build" && pwd) seeds_root=$PWD/tests/fuzz
if [ $rebuild = 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVIS_FUZZ=ON >/dev/null
  cmake --build "$build" --target fuzz_targets -- -j "$jobs"
fi

if [ ${#names[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do names+=("$(basename "$source" _fuzz.cpp)"); done
fi

options() {  # the libFuzzer options of one target
  local name=$1
  local dict=$PWD/fuzz/$name.dict
  [ "$name" = page ] && dict=$build/fuzz/page.dict
  [ -f "$dict" ] && printf -- '-dict=%s ' "$dict"
  # A page may loop for ever or build a table of the largest size: that is the page's doing.
  if [ "$name" = page ]; then printf -- '-ignore_timeouts=1 -ignore_ooms=1 -timeout=3 '; else printf -- '-timeout=10 '; fi
  printf -- '-rss_limit_mb=1536'
}

# Targets whose code may end the run (a problem report): the harness comes back from it, and
# what the code had in hand is left unfreed, as the real run's exit would leave it. Leaks are
# looked for in the other targets only.
# The database target's record reads and results go into variables, which a real run frees on
# its way out only.
ends_runs=" page form history db "
leaks() { [[ $ends_runs == *" $1 "* ]] && echo detect_leaks=0 || echo detect_leaks=1; }

if [ "$mode" = check ]; then
  status=0
  for name in "${names[@]}"; do
    seeds=$seeds_root/$name
    [ -d "$seeds" ] || { echo "fuzz: $name has no corpus in $seeds"; status=1; continue; }
    files=()
    while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$seeds" -type f -print0 | sort -z)
    if ASAN_OPTIONS=$(leaks "$name") "$build/fuzz/${name}_fuzz" -timeout=60 "${files[@]}" >"$build/check-$name.log" 2>&1; then
      echo "fuzz: $name: ${#files[@]} corpus files pass"
    else
      echo "fuzz: $name FAILED over its corpus (see $build/check-$name.log)"; tail -30 "$build/check-$name.log"; status=1
    fi
  done
  exit $status
fi

mkdir -p "$build/corpus" "$build/found" "$build/logs"
run_one() {
  local name=$1 work=$build/corpus/$1 found=$build/found/$1
  mkdir -p "$work" "$found"
  # shellcheck disable=SC2046
  ASAN_OPTIONS=$(leaks "$name") "$build/fuzz/${name}_fuzz" $(options "$name") -fork=1 \
    -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 -artifact_prefix="$found/" "$work" "$seeds_root/$name" \
    >"$build/logs/$name.log" 2>&1 || true
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" | awk '{s += $2} END {print s + 0}')
  [ "$execs" = 0 ] && execs=$(grep -oE '#[0-9]+' "$build/logs/$name.log" | tail -1 | tr -d '#')
  echo "$name executions=${execs:-0} found=$(find "$found" -type f | wc -l) seconds=$seconds"
}
export -f run_one options leaks
export build seconds runs seeds_root ends_runs
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' | tee -a "$build/totals.txt"
