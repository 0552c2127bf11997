#!/usr/bin/env bash
# Fails when an include runs up a layer:
#   platform < core < settings < library, files, database, net, images < language < engine
# A lower layer that needs a service from above declares a hook that a higher one sets.
set -uo pipefail
cd "$(dirname "$0")/.."

layer_of() {
  case "$1" in
    platform) echo 0 ;; core) echo 1 ;; settings) echo 2 ;;
    library|files|database|net|images) echo 3 ;; language) echo 4 ;; engine) echo 5 ;;
    *) echo "" ;;
  esac
}

status=0
for dir in platform core settings library files database net images language engine; do
  [ -d "$dir" ] || continue
  own=$(layer_of "$dir")
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$hit")
    level=$(layer_of "$target")
    [ -n "$level" ] || continue
    if [ "$level" -gt "$own" ]; then
      echo "include runs up a layer: $hit"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "$dir" --include='*.cpp' --include='*.h' --include='*.y' --include='*.tbl' 2>/dev/null)
done
# registry.tbl names its headers with "include".
while IFS= read -r hit; do
  target=$(sed -E 's/^include "([a-z]+)\/.*/\1/' <<<"${hit#*:}")
  [ "$target" = engine ] && { echo "the registry includes an engine header: $hit"; status=1; }
done < <(grep -nE '^include "' language/registry.tbl 2>/dev/null)
# setup/ (norvane) shares no code with the engine but the string helpers, the path folding, the
# version text and the platform layer.
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  echo "the setup program includes engine code: $hit"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' setup --include='*.cpp' --include='*.h' 2>/dev/null |
         grep -vE '#[[:space:]]*include "(setup/|platform/|core/(mystring|path_fold|version)\.h")')
exit $status
