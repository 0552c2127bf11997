# Shell helpers for the scripts that build the engine and run an installation behind lighttpd
# (serve.sh, bench/). Source it; it sets nothing else.

# need_packages COMMAND:PACKAGE ...: installs the Debian packages whose command is missing
# (as root; otherwise names them and fails).
need_packages() {
  local missing=() pair
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || [ -x "/usr/sbin/${pair%%:*}" ] || missing+=("${pair#*:}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  echo "installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# build_release ROOT: the release build of the engine and the patch tool in ROOT/build/release.
build_release() {
  cmake -S "$1" -B "$1/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARVIS_TESTS=OFF >/dev/null
  # The build tool's own progress lines show; an up-to-date build says so at once.
  cmake --build "$1/build/release" --target karvis karvis-patch >&2
}

# engine_build ROOT: builds the engine and the patch tool in one build tree and prints its path:
# KARVIS_BUILD_DIR when set (relative to ROOT, as for scripts/test.sh), else the test command's
# ROOT/build/test when it has been configured, else the release build ROOT/build/release. An
# up-to-date tree builds nothing.
engine_build() {
  local dir=${KARVIS_BUILD_DIR:-}
  if [ -z "$dir" ] && [ -e "$1/build/test/CMakeCache.txt" ]; then dir=build/test; fi
  if [ -z "$dir" ]; then
    build_release "$1"
    echo "$1/build/release"
    return
  fi
  case $dir in /*) ;; *) dir=$1/$dir ;; esac
  cmake --build "$dir" --target karvis karvis-patch >&2
  echo "$dir"
}

# app_pages PRIVATE-DIR: the pages at the top of a private tree, one a line, sorted.
app_pages() {
  find "$1" -maxdepth 1 -type f \( -name '*.html' -o -name '*.htm' \) -printf '%f\n' | LC_ALL=C sort
}

# app_access_conf PRIVATE-DIR: keeps PRIVATE-DIR/system/conf/access.conf (the pages a visitor may
# enter without a session link) listing the pages at the top of the tree, for as long as it is
# the one this function wrote: .access.conf.made beside it is a copy of that. A missing access.conf
# is made; one that differs from the copy is the author's and is never touched. Says on standard
# error what it made or changed.
app_access_conf() {
  local conf=$1/system/conf/access.conf
  local made=$1/system/conf/.access.conf.made
  local pages=$conf.$$
  local existed=
  if [ -e "$conf" ]; then
    [ -e "$made" ] && cmp -s "$conf" "$made" || return 0
    app_pages "$1" | cmp -s - "$conf" && return 0
    existed=1
  fi
  app_pages "$1" > "$pages"
  cp "$pages" "$made"
  # Renamed into place: a request never reads it half written.
  mv "$pages" "$conf"
  if [ -n "$existed" ]; then
    echo "$conf now lists: $(tr '\n' ' ' < "$conf")" >&2
  else
    echo "created $conf listing the pages at the top of private/: $(tr '\n' ' ' < "$conf")" >&2
    echo "  (serve.sh keeps it up to date as pages come and go, until you edit it)" >&2
  fi
}

lighttpd_bin() { command -v lighttpd || echo /usr/sbin/lighttpd; }

# site_start SITE-DIR PORT: starts lighttpd on the installation in the background and waits until
# it answers; sets SITE_PID. Fails (with the server's log) when it does not come up.
site_start() {
  if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$2/" || [ $? -ne 7 ]; then
    echo "port $2 on 127.0.0.1 is in use; choose another" >&2
    return 1
  fi
  "$(lighttpd_bin)" -D -f "$1/lighttpd.conf" &
  SITE_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    if ! kill -0 "$SITE_PID" 2>/dev/null; then
      echo "lighttpd did not start on port $2:" >&2
      tail -n 5 "$1/logs/error.log" >&2 2>/dev/null || true
      return 1
    fi
    curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$2/" && return 0
    sleep 0.05
  done
  echo "lighttpd does not answer on port $2" >&2
  site_stop
  return 1
}

# site_stop: stops the lighttpd that site_start started.
site_stop() {
  if [ -n "${SITE_PID:-}" ]; then
    kill "$SITE_PID" 2>/dev/null || true
    wait "$SITE_PID" 2>/dev/null || true
    SITE_PID=
  fi
}
