#!/usr/bin/env bash
# Serves the sample application, or your own, through lighttpd on 127.0.0.1:
#   scripts/serve.sh [--port N] [--app DIR]     (or KARVIS_PORT=N; default 8080)
# DIR holds private/ (the pages) and optionally public/; they are served in place, so an edited
# page shows on the next request.
# Installs what it needs when run as root, builds the engine (release build), lays out the
# installation in site/ (git-ignored; laid out anew on every start) and runs lighttpd until
# Ctrl-C, which stops it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"

port=${KARVIS_PORT:-8080}
app=
while [ $# -gt 0 ]; do
  case $1 in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    --app) app=${2:?--app needs a directory}; shift 2 ;;
    --app=*) app=${1#--app=}; shift ;;
    *) echo "usage: scripts/serve.sh [--port N] [--app DIR]" >&2; exit 2 ;;
  esac
done

need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison lighttpd:lighttpd curl:curl
build_release "$root"
if [ -n "$app" ]; then
  [ -d "$app/private" ] || { echo "$app has no private/ folder of pages" >&2; exit 1; }
  bash "$root/scripts/install-site.sh" "$root/site" "$port" "$root/build/release" --app "$app"
else
  bash "$root/scripts/install-site.sh" "$root/site" "$port" "$root/build/release"
fi

trap 'site_stop; exit 0' INT TERM
trap 'site_stop' EXIT
site_start "$root/site" "$port"
echo "karvis ${app:-sample}: http://127.0.0.1:$port/cgi-bin/start.cgi  (Ctrl-C stops the server)"
wait "$SITE_PID"
