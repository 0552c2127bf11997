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
