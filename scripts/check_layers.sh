#!/usr/bin/env bash
# Fails when an include runs up a layer:
#   platform < core < settings < library < files < database, net, images < language < engine
# A lower layer that needs a service from above declares a hook that a higher one sets.
set -uo pipefail
cd "$(dirname "$0")/.."

dirs=(platform core settings library files database net images language engine)
status=0
grep -rnE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "${dirs[@]}" \
     --include='*.cpp' --include='*.h' --include='*.y' --include='*.tbl' 2>/dev/null |
  awk '
    BEGIN {
      split("platform core settings library files database net images language engine", names, " ")
      split("0 1 2 3 4 5 5 5 6 7", ranks, " ")
      for (i in names) rank[names[i]] = ranks[i]
    }
    # Includes allowed to run up, each with the reason it cannot be moved down.
    function allowed(file, target) {
      # The request clock that every date built-in reads takes its offset from time.conf, a
      # file only the path resolver can name.
      if (file == "library/clock_offset.cpp" && target == "files") return 1
      return 0
    }
    {
      file = $0; sub(/:.*/, "", file)
      own = file; sub(/\/.*/, "", own)
      target = $0; sub(/^[^"]*"/, "", target); sub(/\/.*/, "", target)
      if (!(target in rank)) next
      if (rank[target] > rank[own] && !allowed(file, target)) { print "include runs up a layer: " $0; bad = 1 }
    }
    END { exit bad }' || status=1
# registry.tbl names its headers with "include".
while IFS= read -r hit; do
  echo "the registry includes an engine header: $hit"
  status=1
done < <(grep -nE '^include "engine/' language/registry.tbl 2>/dev/null)
# setup/ (norvane) shares no code with the engine but the string helpers, the path folding, the
# version text and the platform layer.
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  echo "the setup program includes engine code: $hit"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' setup --include='*.cpp' --include='*.h' 2>/dev/null |
         grep -vE '#[[:space:]]*include "(setup/|platform/|core/(mystring|path_fold|version)\.h")')
exit $status
