#!/usr/bin/env bash
# Builds the engine and runs a page file from the command line: scripts/serve.sh page.html
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null || ! command -v bison >/dev/null; then
  [ "$(id -u)" = 0 ] && DEBIAN_FRONTEND=noninteractive apt-get update -qq && apt-get install -y -qq cmake ninja-build g++ bison >/dev/null
fi
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARVIS_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target karvis
page=${1:-"$root/sample/index.html"}
exec "$root/build/release/karvis" "$page" "${@:2}"
