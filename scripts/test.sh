#!/usr/bin/env bash
# Builds everything with the sanitizers and runs every test. Installs missing build packages
# with apt-get when run as root (waiting while another process holds the package manager).
#   bash scripts/test.sh           every test: unit tests, page cases, the benchmarks' smoke runs,
#                                  end-to-end tests behind lighttpd and Chromium, the fuzz corpora;
#                                  built in build/test
#   bash scripts/test.sh --quick   the unit tests, page cases and other local checks only: no
#                                  browser, no servers, no fuzz build; built in build/quick, so
#                                  that it can run beside a full run
# KARVIS_BUILD_DIR names another build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/site-lib.sh
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v bison >/dev/null || need+=(bison)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
# The setup program digests its install password with crypt(3).
[ -e /usr/include/crypt.h ] || need+=(libcrypt-dev)
command -v python3 >/dev/null || need+=(python3)
# The format check lays the C++ files out with clang-format.
command -v clang-format >/dev/null || need+=(clang-format)
command -v xmllint >/dev/null || need+=(libxml2-utils)
# The GIF peers: giflib's tools and Pillow decode what the image code writes and write what it reads.
command -v giftext >/dev/null || need+=(giflib-tools)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || need+=(python3-pil)
# The database cross-check: sqlite3 decides which records a query selects.
command -v sqlite3 >/dev/null || need+=(sqlite3)
# The failing-write and kill-point tests make a chosen call of a real run fail, or stop it there,
# with strace.
command -v strace >/dev/null || need+=(strace)
# The interpreter benchmark's peers, which its smoke run runs once.
command -v php-cgi >/dev/null || need+=(php-cgi)
command -v lua5.4 >/dev/null || need+=(lua5.4)
if [ $quick = 0 ]; then
  # The end-to-end tests: a web server, an HTTP client, the driver, and headless Chromium.
  command -v lighttpd >/dev/null || [ -x /usr/sbin/lighttpd ] || need+=(lighttpd)
  command -v curl >/dev/null || need+=(curl)
  # The load test drives lighttpd with wrk.
  command -v wrk >/dev/null || need+=(wrk)
  command -v chromium >/dev/null || need+=(chromium)
  command -v chromedriver >/dev/null || need+=(chromium-driver)
  # The fuzz targets: clang with the libFuzzer runtime.
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
  # The mail tests: an SMTP sink run with Debian's python3.
  /usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null || need+=(python3-aiosmtpd)
  # The POP3 tests: Dovecot, started by each test on a loopback address of its own.
  [ -x /usr/sbin/dovecot ] && [ -e /usr/lib/dovecot/pop3 ] || need+=(dovecot-pop3d)
  # The setup program installed behind nginx (CGI through fcgiwrap) and behind Apache, each
  # started by its test on a port of its own.
  [ -x /usr/sbin/nginx ] || need+=(nginx)
  [ -x /usr/sbin/fcgiwrap ] || need+=(fcgiwrap)
  [ -x /usr/sbin/apache2 ] || need+=(apache2)
fi
for extra in ${KARVIS_TEST_PACKAGES:-}; do need+=("$extra"); done
if [ ${#need[@]} -gt 0 ]; then
  install_packages "${need[@]}" || exit 1
  # The tests start their own servers: one a package may have started would hold its port.
  for service in dovecot nginx fcgiwrap apache2; do
    if printf '%s\n' "${need[@]}" | grep -qx "$service\|$service-pop3d"; then
      (service "$service" stop || true) >/dev/null 2>&1
    fi
  done
fi

tree=build/test
[ $quick = 0 ] || tree=build/quick
build=${KARVIS_BUILD_DIR:-$tree}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKARVIS_SANITIZE=ON >/dev/null
cmake --build "$build"
# Many tests wait (on locks, on a server, on a child): twice as many at once as there are cores
# keeps the cores busy. The bound per test is generous, since no test depends on the machine's speed.
cores=$(nproc 2>/dev/null || echo 2)
jobs=$((cores * 2 > 4 ? cores * 2 : 4))
if [ $quick = 1 ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 -LE e2e
  exit 0
fi
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
# Every fuzz target over its corpus (the clang build in build/fuzz), so that a case once found
# stays fixed.
bash scripts/fuzz.sh --check --jobs 4
