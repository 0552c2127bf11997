#!/usr/bin/env bash
# Serves the sample application through lighttpd on 127.0.0.1:
#   scripts/serve.sh [--port N]        (or KARVIS_PORT=N; default 8080)
# Installs what it needs when run as root, builds the engine (release build), lays out the
# installation in site/ (git-ignored; laid out anew on every start) and runs lighttpd until
# Ctrl-C, which stops it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/site-lib.sh"

port=${KARVIS_PORT:-8080}
while [ $# -gt 0 ]; do
  case $1 in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    *) echo "usage: scripts/serve.sh [--port N]" >&2; exit 2 ;;
  esac
done

need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison lighttpd:lighttpd curl:curl
build_release "$root"
bash "$root/scripts/install-site.sh" "$root/site" "$port" "$root/build/release"

trap 'site_stop; exit 0' INT TERM
trap 'site_stop' EXIT
site_start "$root/site" "$port"
echo "karvis sample: http://127.0.0.1:$port/cgi-bin/start.cgi  (Ctrl-C stops the server)"
wait "$SITE_PID"
