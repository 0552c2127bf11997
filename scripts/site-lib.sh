# Shell helpers for the scripts that install packages, build the engine and run an installation
# behind lighttpd (test.sh, serve.sh, bench/). Source it; it sets nothing else.

# apt_get ARGS...: apt-get, non-interactive, waiting while another process holds the package
# manager's locks: the dpkg lock through apt-get's own timeout; the package lists' and the
# download directory's, which apt-get gives up on at once (exit 100), by trying again each
# second. A lock held for ten minutes is taken as one that is never released.
apt_get() {
  local err rc end=$((SECONDS + 600)) said=
  err=$(mktemp)
  while :; do
    rc=0
    LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$err" || rc=$?
    [ $rc = 100 ] && grep -q "Could not get lock" "$err" && [ $SECONDS -lt $end ] || break
    [ -n "$said" ] || echo "apt-get: waiting for another process to release the package manager's lock" >&2
    said=1
    sleep 1
  done
  cat "$err" >&2
  rm -f "$err"
  return $rc
}

# install_packages PACKAGE...: installs the Debian packages (as root; otherwise names them and
# fails).
install_packages() {
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: $* (run as root to install them)" >&2
    return 1
  fi
  echo "installing $*" >&2
  apt_get update -qq && apt_get install -y -qq "$@" >/dev/null
}

# need_packages COMMAND:PACKAGE ...: installs the Debian packages whose command is missing.
need_packages() {
  local missing=() pair
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || [ -x "/usr/sbin/${pair%%:*}" ] || missing+=("${pair#*:}")
  done
  [ ${#missing[@]} -eq 0 ] || install_packages "${missing[@]}"
}

# build_release ROOT DIR TARGET...: a release build (no tests) of the targets in ROOT/DIR. The
# build tool's progress and errors show on standard error; the configuration's report only when
# it fails.
build_release() {
  local root=$1 dir=$1/$2 log
  shift 2
  log=$(cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKARVIS_TESTS=OFF 2>&1) || {
    printf '%s\n' "$log" >&2
    echo "configuring $dir failed" >&2
    return 1
  }
  cmake --build "$dir" --target "$@" >&2
}

# engine_build ROOT: builds the engine and the patch tool for serve.sh and prints the tree's
# path: KARVIS_BUILD_DIR when set (relative to ROOT, as for scripts/test.sh), else a release
# build of its own, ROOT/build/serve, which no test run or benchmark builds under it. An
# up-to-date tree builds nothing.
engine_build() {
  local dir=${KARVIS_BUILD_DIR:-}
  if [ -z "$dir" ]; then
    build_release "$1" build/serve karvis karvis-patch || return
    echo "$1/build/serve"
    return
  fi
  case $dir in /*) ;; *) dir=$1/$dir ;; esac
  cmake --build "$dir" --target karvis karvis-patch >&2 || return
  echo "$dir"
}

# bench_fail_loudly: a benchmark that fails says where, so that none ends without a word; a
# failure inside $(...) fails the script too.
bench_fail_loudly() {
  shopt -s inherit_errexit
  set -o errtrace
  trap 'rc=$?; [[ $BASH_COMMAND == return* ]] || echo "$0: failed (exit $rc) at line $LINENO: $BASH_COMMAND" >&2' ERR
}

# bench_ratio A B: A / B to two places, or "-" when B is 0 (a smoke run's times may be).
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# bench_build ROOT TARGET...: the build tree a benchmark runs, its path printed: the release
# build ROOT/build/release with the engine, the patch tool and the targets brought up to date;
# or, when KARVIS_BENCH_BUILD names a tree (the test command's smoke runs name the test build),
# that tree as it is, which must hold them already.
bench_build() {
  local root=$1 target
  shift
  if [ -n "${KARVIS_BENCH_BUILD:-}" ]; then
    for target in karvis karvis-patch "$@"; do
      [ -x "$KARVIS_BENCH_BUILD/$target" ] || { echo "$KARVIS_BENCH_BUILD/$target is not built" >&2; return 1; }
    done
    echo "$KARVIS_BENCH_BUILD"
    return
  fi
  build_release "$root" build/release karvis karvis-patch "$@" || return
  echo "$root/build/release"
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

# site_port_valid PORT: fails, saying so, unless PORT is a port number.
site_port_valid() {
  case $1 in
    '' | *[!0-9]*) echo "the port must be a number: $1" >&2; return 1 ;;
  esac
  if [ "$1" -lt 1 ] || [ "$1" -gt 65535 ]; then
    echo "the port must be 1 to 65535: $1" >&2
    return 1
  fi
}

# site_port_free PORT: fails, saying so, when something answers on PORT of 127.0.0.1.
site_port_free() {
  if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$1/" || [ $? -ne 7 ]; then
    echo "port $1 on 127.0.0.1 is in use; choose another" >&2
    return 1
  fi
}

# site_start SITE-DIR PORT: starts lighttpd on the installation in the background and waits until
# it answers; sets SITE_PID. Fails (with the server's log) when it does not come up.
site_start() {
  site_port_free "$2" || return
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
