#!/usr/bin/env bash
# Fails when an include runs up a layer:
#   platform < core < settings < library < files < database, net, images < language < engine
# A lower layer that needs a service from above declares a hook that a higher one sets. Fails too
# when code below the language reaches for the run's hidden parts instead of taking them by hand.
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
# Below the language a failure is worded into the Errors handed down. Only the fatal exit
# (core/errors.*, and the out-of-memory exit in core/memory.cpp) reaches the run's own.
while IFS= read -r hit; do
  echo "reaches the run's errors below the language: $hit"
  status=1
done < <(grep -rnE 'RunErrors\(\)|\b(SetErrmsg|ErrmsgPrintf)\("' platform core settings library files database net images \
           --include='*.cpp' --include='*.h' 2>/dev/null | grep -vE '^core/(errors\.(cpp|h)|memory\.cpp):')
# A part of the run is handed down, never fetched through a hook.
while IFS= read -r hit; do
  echo "a hook fetches the run's settings: $hit"
  status=1
done < <(grep -rnE 'database_hooks\.settings|clock_offset_settings|const Settings& \(\*' "${dirs[@]}" \
           --include='*.cpp' --include='*.h' 2>/dev/null)
# A session's file names come from SessionFileName (core/session.cpp) alone.
while IFS= read -r hit; do
  echo "a session file name built by hand: $hit"
  status=1
done < <(grep -rnE 'pathsys \+ "/" \+ ([a-z_.]*uid|std::to_string)' "${dirs[@]}" fuzz --include='*.cpp' --include='*.h' 2>/dev/null)
# A session's cache directory comes from SessionDirectory (core/session.cpp) alone.
while IFS= read -r hit; do
  echo "a session directory built by hand: $hit"
  status=1
done < <(grep -rnE 'pathsys[[:space:]]*\+=[[:space:]]*"/"|pathsys[[:space:]]*\+[[:space:]]*"/"[[:space:]]*\+[[:space:]]*[A-Za-z_.]*(cachesubdir|[Hh]ome|hostname)' \
           "${dirs[@]}" fuzz --include='*.cpp' --include='*.h' 2>/dev/null)
exit $status
