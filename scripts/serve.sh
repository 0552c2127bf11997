#!/usr/bin/env bash
# Serves the sample application, or your own, through lighttpd on 127.0.0.1:
#   scripts/serve.sh [--port N] [--app DIR]     (or KARVIS_PORT=N; default 8080)
# DIR holds private/ (the pages) and optionally public/; they are served in place, so an edited
# page shows on the next request, and an access.conf the script made lists new pages within a
# few seconds.
# Installs what it needs when run as root, brings the engine up to date in a release build of
# its own, build/serve (KARVIS_BUILD_DIR names another; see engine_build in site-lib.sh), lays
# out the installation in site/NAME-PORT, NAME being the application folder's name or "sample"
# (git-ignored; laid out anew on every start; KARVIS_SITE_DIR names another), and runs lighttpd
# until Ctrl-C, which stops it. Each application and port has its own installation, so serve
# commands on other ports run side by side.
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

site_port_valid "$port" || exit 2
need_packages cmake:cmake ninja:ninja-build g++:g++ bison:bison lighttpd:lighttpd curl:curl
if [ -n "$app" ]; then
  [ -d "$app/private" ] || { echo "$app has no private/ folder of pages" >&2; exit 1; }
  app=$(cd "$app" && pwd)
fi
site=${KARVIS_SITE_DIR:-$root/site/$(basename "${app:-sample}")-$port}
build=$(engine_build "$root")
# Checked before the site is laid out anew: a second command on a port in use would otherwise
# wipe the sessions and the configuration of the one serving there.
site_port_free "$port"
if [ -n "$app" ]; then
  bash "$root/scripts/install-site.sh" "$site" "$port" "$build" --app "$app"
else
  bash "$root/scripts/install-site.sh" "$site" "$port" "$build"
fi

watcher=
stop() {
  if [ -n "$watcher" ]; then
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    watcher=
  fi
  site_stop
}
trap 'stop; exit 0' INT TERM
trap 'stop' EXIT
site_start "$site" "$port"
if [ -n "$app" ]; then
  # The engine reads access.conf at every request: a page added while serving is listed in time
  # for the next look. A look costs a few processes, so five a second leave room for a busy
  # machine to take several times as long over each and still list a page within seconds.
  (while kill -0 "$SITE_PID" 2>/dev/null; do
    sleep 0.2
    app_access_conf "$app/private" || true
  done) &
  watcher=$!
fi
echo "karvis ${app:-sample}: http://127.0.0.1:$port/cgi-bin/start.cgi  (Ctrl-C stops the server)"
wait "$SITE_PID"
