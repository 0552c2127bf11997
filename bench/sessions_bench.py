#!/usr/bin/env python3
"""Many visitors at once: the engine beside php-cgi through one lighttpd, driven by wrk at 1, 16
and 64 connections, runs alternating, with a cache of expired sessions as scanners leave it in
both. Run by bench/sessions.sh, which builds the engine first:
    python3 bench/sessions_bench.py BUILD-DIR [--seconds S] [--sessions N] [--smoke]
Prints requests a second and 99th-percentile latencies of a start page (a new session) and of a
resumed page (200 sessions), their ratios to php-cgi, the start page's 64-connection rate over its
own 1-connection rate, and (under callgrind) the instructions of a sweeping start in a cache of
100,000 sessions over one of 300, and of 16 starts one of them sweeping over a plain one. Exits
non-zero when an answer is wrong. --smoke: a second of wrk per run at 4 connections, a small cache,
no valgrind, every answer checked and no figure judged."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from cgi_bench import COUNTER, free_port  # noqa: E402
from karvis_site import start_lighttpd, stop_process  # noqa: E402

PHP_COUNTER = ('<?php session_start(); $_SESSION["hits"] = ($_SESSION["hits"] ?? 0) + 1; ?>\n<html>\n'
               '<body><p>count=<?= $_SESSION["hits"] ?>.</p><a href="counter.php">again</a></body>\n</html>\n')
EXPIRED_HEAD = b"12345678001/01/2001 00:00 "
LINK = re.compile(r'href="https?://[^/"]*(/cgi-bin/karvis\.cgi/[0-9.]+)"')

# Each request takes the next path (and header) of the lists, per thread, each thread from a place
# of its own; done() writes the
# answers, the failures, the seconds and the 99th percentile of the latency in microseconds.
WRK_SCRIPT = r"""
local paths = {%(paths)s}
local headers = {%(headers)s}
function init(args) good = 0 bad = 0 i = start %% #paths end
function request()
  i = i %% #paths + 1
  local h = {}
  if #headers > 0 then h["Cookie"] = headers[i] end
  return wrk.format("GET", paths[i], h)
end
function response(status, headers, body)
  if status == 200 and body:find("count=", 1, true) then good = good + 1 else bad = bad + 1 end
end
local threads = {}
-- The threads start at places of the lists apart, as visitors of many sessions do.
function setup(thread)
  table.insert(threads, thread)
  thread:set("start", #threads * 13)
end
function done(summary, latency, requests)
  local g, b = 0, 0
  for _, t in ipairs(threads) do g = g + t:get("good") b = b + t:get("bad") end
  local e = summary.errors
  io.write(string.format("result %%d %%d %%f %%d\n", g, b + e.connect + e.read + e.write + e.timeout,
    summary.duration / 1e6, latency:percentile(99)))
end
"""


def write(path, data, age=0):
    with open(path, "wb") as f:
        f.write(data)
    if age:
        then = time.time() - age
        os.utime(path, (then, then))


def system_table(next_number):
    return b"".join(str(v).encode().ljust(10, b"\0") for v in (300, next_number - 1, 0, 1, 0))


class Bench:
    def __init__(self, build, seconds, sessions, smoke):
        self.build, self.seconds, self.sessions, self.smoke = build, seconds, sessions, smoke
        self.failures = []
        self.tmp = tempfile.mkdtemp(prefix="karvis-sessions-")
        pages = os.path.join(self.tmp, "pages")
        os.makedirs(os.path.join(pages, "private", "system", "conf"))
        write(os.path.join(pages, "private", "counter.html"), COUNTER.encode())
        write(os.path.join(pages, "private", "system", "conf", "access.conf"), b"counter.html\n")
        self.site = os.path.join(self.tmp, "site")
        self.port = free_port()
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "install-site.sh"), self.site, str(self.port), build,
                        pages], check=True, stdout=subprocess.DEVNULL)
        # php-cgi beside it, its sessions in files as the engine's are.
        php = os.path.join(self.site, "public", "php")
        os.makedirs(php)
        write(os.path.join(php, "counter.php"), PHP_COUNTER.encode())
        self.php_sessions = os.path.join(self.tmp, "php-sessions")
        os.makedirs(self.php_sessions)
        write(os.path.join(self.tmp, "php.ini"),
              ("cgi.force_redirect = 0\nsession.save_path = \"%s\"\n" % self.php_sessions).encode())
        with open(os.path.join(self.site, "lighttpd.conf"), "a") as f:
            f.write('server.modules += ("mod_setenv")\n$HTTP["url"] =~ "^/php/" {\n'
                    '  cgi.assign = (".php" => "%s")\n  setenv.add-environment = ("PHPRC" => "%s")\n}\n'
                    % (shutil.which("php-cgi"), self.tmp))
        self.server = None

    def close(self):
        if self.server:
            stop_process(self.server)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def fill_caches(self):
        """`sessions` expired sessions in each cache, the engine's numbered below the new ones."""
        folder = os.path.join(self.site, "cache", "00")
        os.makedirs(folder, exist_ok=True)
        for n in range(1, self.sessions + 1):
            for ext, data in ((".a", b"12345678"), (".b", b""), (".c", b"0"), (".opn", b"0"), (".v", EXPIRED_HEAD)):
                write(os.path.join(folder, "%d%s" % (n, ext)), data, age=7200)
        for name in ("server.sys", "server.bak"):
            write(os.path.join(folder, name), system_table(self.sessions + 1))
        for n in range(self.sessions):
            write(os.path.join(self.php_sessions, "sess_%026x" % n), b"hits|i:1;", age=7200)
        os.sync()

    def fetch(self, path, cookie=None):
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path))
        if cookie:
            request.add_header("Cookie", cookie)
        with urllib.request.urlopen(request, timeout=120) as r:
            return r.read().decode("latin-1"), r.headers.get("Set-Cookie", "")

    def resumable(self, count):
        """The links of `count` engine sessions and the cookies of as many php sessions."""
        links, cookies = [], []
        for _ in range(count):
            page, _ = self.fetch("/cgi-bin/start.cgi/counter.html")
            m = LINK.search(page)
            if not m:
                raise SystemExit("no session link in %r" % page[:400])
            links.append(m.group(1))
            _, cookie = self.fetch("/php/counter.php")
            if "PHPSESSID=" not in cookie:
                raise SystemExit("php-cgi set no session cookie: %r" % cookie)
            cookies.append(cookie.split(";")[0])
        return links, cookies

    def wrk(self, connections, paths, cookies=()):
        script = os.path.join(self.tmp, "run.lua")
        with open(script, "w") as f:
            f.write(WRK_SCRIPT % {"paths": ", ".join('"%s"' % p for p in paths),
                                  "headers": ", ".join('"%s"' % c for c in cookies)})
        out = subprocess.run(["wrk", "-t%d" % min(connections, 16), "-c%d" % connections, "-d%ds" % self.seconds,
                              "--timeout", "60s", "-s", script, "http://127.0.0.1:%d/" % self.port],
                             capture_output=True, text=True, check=True).stdout
        good, bad, seconds, p99 = next(line.split()[1:] for line in out.splitlines() if line.startswith("result "))
        if int(bad) or not int(good):
            self.failures.append("%s at %d connections: %s good, %s failed" % (paths[0], connections, good, bad))
        return int(good) / float(seconds), int(p99) / 1000.0

    def load_rows(self):
        links, cookies = self.resumable(200 if not self.smoke else 4)
        cases = (("start page", ["/cgi-bin/start.cgi/counter.html"], (), ["/php/counter.php"], ()),
                 ("resumed page", links, (), ["/php/counter.php"] * len(cookies), cookies))
        # The smoke run checks the answers at one number of connections only.
        counts = (4,) if self.smoke else (1, 16, 64)
        figures = {}
        for connections in counts:
            for label, paths, headers, php_paths, php_headers in cases:
                figures[(label, connections, "karvis")] = self.wrk(connections, paths, headers)
                figures[(label, connections, "php")] = self.wrk(connections, php_paths, php_headers)
        print("%-34s %10s %10s %10s %10s %8s %8s" % ("wrk %ds, %d expired sessions" % (self.seconds, self.sessions),
                                                     "req/s", "p99 ms", "php req/s", "php p99", "ratio", "target"))
        for label, _, _, _, _ in cases:
            bound = 2.0 if label == "start page" else 3.0
            for connections in counts:
                rate, p99 = figures[(label, connections, "karvis")]
                php_rate, php_p99 = figures[(label, connections, "php")]
                target = "-" if connections == 1 or self.smoke else ">=%.0fx" % bound
                if connections > 1 and not self.smoke:
                    met = rate >= bound * php_rate and (label != "start page" or p99 <= php_p99)
                    target += " ok" if met else " MISS"
                print("%-34s %10.0f %10.1f %10.0f %10.1f %8.2f %8s" % ("%s, %d conns" % (label, connections), rate, p99,
                                                                      php_rate, php_p99, rate / php_rate, target))
        if self.smoke:
            return
        own = figures[("start page", 64, "karvis")][0] / figures[("start page", 1, "karvis")][0]
        php_own = figures[("start page", 64, "php")][0] / figures[("start page", 1, "php")][0]
        print("%-34s %10.2f (php-cgi %.2f; target >= 4)" % ("start page, 64 conns / 1 conn", own, php_own))

    # --- instructions of single starts, under callgrind ---

    def instructions(self, site, number):
        """The instructions of a new session that takes `number` (callgrind)."""
        folder = os.path.join(site, "cache", "00")
        for name in ("server.sys", "server.bak"):
            write(os.path.join(folder, name), system_table(number))
        out_file = os.path.join(self.tmp, "callgrind.out")
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET", "QUERY_STRING": "", "PATH": "/usr/bin:/bin",
               "REMOTE_ADDR": "127.0.0.1", "SCRIPT_NAME": "/cgi-bin/start.cgi", "PATH_INFO": "/counter.html"}
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file,
                               os.path.join(site, "cgi-bin", "start.cgi")], env=env, capture_output=True, text=True)
        os.remove(out_file)
        found = re.search(r"Collected : (\d+)", done.stderr)
        if "count=1." not in done.stdout or not found:
            raise SystemExit("a start under callgrind failed: %s %s" % (done.stdout[-300:], done.stderr[-1000:]))
        return int(found.group(1))

    def live_cache(self, count):
        """A copy of the site whose cache holds `count` live sessions below the new numbers."""
        site = os.path.join(self.tmp, "cache-%d" % count)
        shutil.copytree(self.site, site, symlinks=True, ignore=shutil.ignore_patterns("cache", "logs"))
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "install-site.sh"), site, str(self.port), self.build,
                        os.path.join(self.tmp, "pages")], check=True, stdout=subprocess.DEVNULL)
        folder = os.path.join(site, "cache", "00")
        os.makedirs(folder, exist_ok=True)
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET", "PATH": "/usr/bin:/bin",
               "SCRIPT_NAME": "/cgi-bin/start.cgi", "PATH_INFO": "/counter.html"}
        subprocess.run([os.path.join(site, "cgi-bin", "start.cgi")], env=env, capture_output=True, check=True)
        with open(os.path.join(folder, "1.v"), "rb") as f:
            variables = f.read()
        for n in range(2, count + 1):
            for ext, data in ((".a", b"12345678"), (".c", b"0"), (".opn", b"0"), (".v", variables)):
                write(os.path.join(folder, "%d%s" % (n, ext)), data)
        os.sync()
        return site

    def instruction_rows(self):
        # The sweep runs on every 16th start (the shipped SessionSweep): numbers 16k sweep.
        small, large = self.live_cache(300), self.live_cache(100000)
        plain = self.instructions(small, 100001)
        sweeping_small = self.instructions(small, 100016)
        sweeping_large = self.instructions(large, 100032)
        print("%-34s %10s %10s %8s" % ("callgrind", "instr", "base", "ratio"))
        print("%-34s %10d %10d %8.2f (target <= 1.5)" % ("sweeping start, 100,000 / 300", sweeping_large,
                                                          sweeping_small, sweeping_large / sweeping_small))
        mean = (15 * plain + sweeping_large) / 16
        print("%-34s %10d %10d %8.2f (target <= 1.15)" % ("16 starts, one sweeping / plain", mean, plain,
                                                           mean / plain))

    def logs_clean(self):
        log = os.path.join(self.site, "logs", "cgi-stderr.log")
        if os.path.exists(log) and os.path.getsize(log):
            with open(log, errors="replace") as f:
                self.failures.append("the programs wrote to standard error: " + f.read()[-500:])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--sessions", type=int, default=20000)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    if args.smoke:
        args.seconds, args.sessions = 1, 200
    bench = Bench(os.path.abspath(args.build), args.seconds, args.sessions, args.smoke)
    try:
        bench.fill_caches()
        bench.server = start_lighttpd(os.path.join(bench.site, "lighttpd.conf"), os.path.join(bench.site, "public"),
                                      "sessions bench %s\n" % bench.site, bench.port)
        if not bench.server:
            raise SystemExit("lighttpd did not start")
        bench.load_rows()
        if not args.smoke:
            bench.instruction_rows()
        bench.logs_clean()
    finally:
        bench.close()
    if bench.failures:
        sys.exit("FAILED:\n" + "\n".join(bench.failures))


if __name__ == "__main__":
    main()
