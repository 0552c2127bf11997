"""Whole-process CGI request times of the release engine, and throughput through lighttpd with
wrk. Run by bench/cgi.sh, which builds the engine first:
    python3 bench/cgi_bench.py BUILD-DIR [--runs N] [--seconds S] [--smoke]
Prints one table; exits non-zero when a check fails (a wrong page, a failed request, a session
that lost a request). --smoke: one run of each, a hundredth of the fields and cache files, wrk
for a second, every answer checked and no time judged."""

import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIGHTTPD = shutil.which("lighttpd") or "/usr/sbin/lighttpd"

HELLO = "<html>\n<head><title>hello</title></head>\n<body><p>Hello</p></body>\n</html>\n"
VARIABLES = ('<<\nIF V50 = "ERROR" THEN\n'
             + "".join('V%d = "value %d"\n' % (i, i) for i in range(1, 51))
             + "/IF\n>>\n<html>\n<body><p>50 variables, the last: << V50 >></p>\n"
             '<a href="vars.html">again</a></body>\n</html>\n')
TABLE = ('<html>\n<body><table>\n'
         '<< FOR NAME = I VALUE = 1 TO 200 DO DISPLAY "<tr><td>" + I + "</td><td>" + I * I '
         '+ "</td></tr>" /DISPLAY /FOR >>\n</table></body>\n</html>\n')
COUNTER = ('<< IF HITS = "ERROR" THEN HITS = 0 /IF HITS = HITS + 1 >>\n<html>\n'
           '<body><p>count=<< HITS >>.</p><a href="counter.html">again</a></body>\n</html>\n')
FIELDS = ('<html>\n<body><p>rows=<< ROWS(A) >> cells=<< ROWS(T) >></p>\n'
          '<form method="post" action="fields.html"><input name="a"><input name="t[1,1]"></form>\n'
          '</body>\n</html>\n')
PAGES = {"hello.html": HELLO, "vars.html": VARIABLES, "table.html": TABLE, "counter.html": COUNTER,
         "fields.html": FIELDS}

WRK_SCRIPT = r"""
local paths = {%(paths)s}
local expect = "%(expect)s"
local threads = {}
local count = 0
function setup(thread)
  count = count + 1
  thread:set("path", paths[(count - 1) %% #paths + 1])
  thread:set("id", count)
  table.insert(threads, thread)
end
function init(args) good = 0 bad = 0 end
function request() return wrk.format("GET", path) end
function response(status, headers, body)
  if status == 200 and body:find(expect, 1, true) then good = good + 1 else bad = bad + 1 end
end
function done(summary, latency, requests)
  for _, t in ipairs(threads) do
    io.write(string.format("thread %%d %%d %%d\n", t:get("id"), t:get("good"), t:get("bad")))
  end
  local e = summary.errors
  io.write(string.format("summary %%d %%d %%f\n", summary.requests,
    e.connect + e.read + e.write + e.status + e.timeout, summary.duration / 1e6))
end
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Bench:
    def __init__(self, build, runs, seconds, smoke):
        self.runs, self.seconds, self.failures, self.smoke = runs, seconds, [], smoke
        self.fields = self.cache_files = 1000 if smoke else 100000
        self.tmp = tempfile.mkdtemp(prefix="karvis-bench-")
        pages = os.path.join(self.tmp, "pages")
        os.makedirs(os.path.join(pages, "private", "system", "conf"))
        for name, text in PAGES.items():
            with open(os.path.join(pages, "private", name), "w") as f:
                f.write(text)
        with open(os.path.join(pages, "private", "system", "conf", "access.conf"), "w") as f:
            f.write("\n".join(PAGES) + "\n")
        self.site = os.path.join(self.tmp, "site")
        self.port = free_port()
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "install-site.sh"), self.site,
                        str(self.port), build, pages], check=True)
        self.server = None

    def close(self):
        if self.server:
            self.server.terminate()
            self.server.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)
        return "ok" if ok else "FAILED"

    # --- whole-process CGI runs, no web server ---

    def cgi_env(self, program, path_info, body=None):
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.1",
               "REQUEST_METHOD": "GET", "QUERY_STRING": "", "REMOTE_ADDR": "127.0.0.1",
               "SERVER_NAME": "127.0.0.1", "SERVER_PORT": str(self.port),
               "SCRIPT_NAME": "/cgi-bin/" + program, "PATH_INFO": path_info}
        if body is not None:
            env.update({"REQUEST_METHOD": "POST", "CONTENT_LENGTH": str(os.path.getsize(body)),
                        "CONTENT_TYPE": "application/x-www-form-urlencoded"})
        return env

    def cgi_run(self, program, path_info, body=None):
        """One run of the engine (or of another program, given by its path), with standard input
        from the file `body` (a POST) or empty; (seconds, output)."""
        path = program if program.startswith("/") else os.path.join(self.site, "cgi-bin", program)
        env = self.cgi_env(os.path.basename(program), path_info, body)
        read_end, write_end = os.pipe()
        start = time.perf_counter()
        pid = os.posix_spawn(path, [path], env, file_actions=[
            (os.POSIX_SPAWN_DUP2, write_end, 1), (os.POSIX_SPAWN_CLOSE, read_end),
            (os.POSIX_SPAWN_OPEN, 0, body or "/dev/null", os.O_RDONLY, 0)])
        os.close(write_end)
        chunks = []
        while True:
            chunk = os.read(read_end, 65536)
            if not chunk:
                break
            chunks.append(chunk)
        os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
        os.close(read_end)
        return elapsed, b"".join(chunks).decode("latin-1")

    def time_cgi(self, label, program, path_info, expect, target_ms):
        for _ in range(5):
            self.cgi_run(program, path_info)
        times, ok = [], True
        for _ in range(self.runs):
            elapsed, out = self.cgi_run(program, path_info)
            times.append(elapsed * 1000)
            ok = ok and expect in out
        times.sort()
        median, p90 = statistics.median(times), times[int(len(times) * 0.9) - 1]
        check = self.check(ok, label + ": wrong page")
        if target_ms is not None:
            check += "" if median < target_ms else " (over %.1f ms)" % target_ms
        print("%-44s %10.3f %10.3f  %s" % (label, median, p90, check))

    def median_ms(self, runs, program, path_info, expect, body=None):
        times, ok = [], True
        for _ in range(runs):
            elapsed, out = self.cgi_run(program, path_info, body)
            times.append(elapsed * 1000)
            ok = ok and expect in out
        return statistics.median(times), ok

    def ratio_row(self, label, ms, base_ms, ok, bound):
        ratio = ms / base_ms
        within = self.smoke or ratio <= bound
        check = self.check(ok and within, label)
        if not within:
            check += " (over %.1f)" % bound
        print("%-44s %10.3f %10.3f  %s" % (label, ratio, ms, check))

    def ratio_rows(self):
        print("%-44s %10s %10s  %s" % ("side by side", "ratio", "median_ms", "check"))
        # 100,000 repeats of one field against 100,000 distinct cells, posted to the same form.
        count = self.fields
        m = re.search(r'action="[^"]*/cgi-bin/karvis\.cgi(/[0-9.]+)"', self.cgi_run("start.cgi", "/fields.html")[1])
        if not m:
            raise SystemExit("no form link")
        bodies = {}
        for kind, field in (("repeated", "a=%d"), ("cells", "t%%5B1%%2C%d%%5D=1")):
            bodies[kind] = os.path.join(self.tmp, kind + ".body")
            with open(bodies[kind], "w") as f:
                f.write("&".join(field % (i + 1) for i in range(count)))
        runs = 1 if self.smoke else max(3, self.runs // 40)
        cells_ms, cells_ok = self.median_ms(runs, "karvis.cgi", m.group(1), "cells=%d" % count, bodies["cells"])
        repeated_ms, repeated_ok = self.median_ms(runs, "karvis.cgi", m.group(1), "rows=%d" % count,
                                                  bodies["repeated"])
        self.ratio_row("{:,} repeated fields / distinct cells".format(count), repeated_ms, cells_ms,
                       cells_ok and repeated_ok, 10.0)
        # A new session in a cache subdirectory of 100,000 session files against an empty one.
        folder = os.path.join(self.site, "cache", "00")
        shutil.rmtree(folder)
        runs = 1 if self.smoke else max(20, self.runs // 4)
        for _ in range(5):
            self.cgi_run("start.cgi", "/hello.html")
        empty_ms, empty_ok = self.median_ms(runs, "start.cgi", "/hello.html", "<p>Hello</p>")
        first = 1000000
        for n in range(first, first + self.cache_files // 5):
            for ext in (".a", ".b", ".c", ".opn", ".v"):
                open(os.path.join(folder, "%d%s" % (n, ext)), "w").close()
        # The new files reach the disk first, so that their writeback does not run beside the runs.
        os.sync()
        for _ in range(5):
            self.cgi_run("start.cgi", "/hello.html")
        full_ms, full_ok = self.median_ms(runs, "start.cgi", "/hello.html", "<p>Hello</p>")
        self.ratio_row("new session, {:,} cache files / none".format(self.cache_files), full_ms, empty_ms, empty_ok and full_ok, 1.2)
        shutil.rmtree(folder)
        os.makedirs(folder)

    def first_link(self, out):
        m = re.search(r"/cgi-bin/karvis\.cgi(/[0-9.]+)", out)
        if not m:
            raise SystemExit("no session link in:\n" + out)
        return m.group(1)

    def cgi_rows(self):
        print("%-44s %10s %10s  %s" % ("whole-process CGI run", "median_ms", "p90_ms", "check"))
        # What starting any process costs here, for reading the rows below.
        self.time_cgi("process start floor (/bin/true)", shutil.which("true") or "/bin/true", "", "", None)
        self.time_cgi("new session, hello page", "start.cgi", "/hello.html", "<p>Hello</p>", 1.5)
        link = self.first_link(self.cgi_run("start.cgi", "/vars.html")[1])
        self.time_cgi("resumed session, 50 variables", "karvis.cgi", link, "the last: value 50", 2.5)
        self.time_cgi("new session, 200-row table in a loop", "start.cgi", "/table.html",
                      "<tr><td>200</td><td>40000</td></tr>", None)

    # --- throughput through lighttpd ---

    def start_server(self):
        self.server = subprocess.Popen([LIGHTTPD, "-D", "-f", os.path.join(self.site, "lighttpd.conf")])
        for _ in range(200):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", self.port)) == 0:
                    return
            time.sleep(0.02)
        raise SystemExit("lighttpd did not start")

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def fetch(self, path):
        return subprocess.run(["curl", "-s", "-S", "--max-time", "30", self.url(path)],
                              capture_output=True, text=True, check=True).stdout

    def wrk(self, clients, paths, expect):
        script = os.path.join(self.tmp, "wrk.lua")
        with open(script, "w") as f:
            f.write(WRK_SCRIPT % {"paths": ", ".join('"%s"' % p for p in paths), "expect": expect})
        out = subprocess.run(["wrk", "-t%d" % clients, "-c%d" % clients, "-d%ds" % self.seconds,
                              "--timeout", "30s", "-s", script, self.url("/")],
                             capture_output=True, text=True, check=True).stdout
        threads = [tuple(map(int, line.split()[1:])) for line in out.splitlines() if line.startswith("thread ")]
        summary = next(line.split()[1:] for line in out.splitlines() if line.startswith("summary "))
        return threads, int(summary[0]), int(summary[1]), float(summary[2])

    def running_cgi(self):
        """The server's CGI children still running (zombies aside)."""
        running = 0
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % pid) as f:
                    state, ppid = f.read().rsplit(")", 1)[1].split()[:2]
            except (OSError, ValueError):
                continue
            running += int(ppid) == self.server.pid and state != "Z"
        return running

    def settle(self):
        # A request that wrk gave up on as it stopped may still be running and save its session
        # later: the cache is counted once the server's CGI runs are over.
        deadline = time.monotonic() + 120
        while self.running_cgi() and time.monotonic() < deadline:
            time.sleep(0.02)

    def sessions_in_cache(self):
        self.settle()
        folder = os.path.join(self.site, "cache", "00")
        return sum(1 for n in os.listdir(folder) if n.endswith(".v"))

    def load_rows(self):
        print("%-44s %10s %10s  %s" % ("through lighttpd, wrk %ds" % self.seconds, "req/s", "failed", "check"))
        self.start_server()
        for clients in (1, 8):
            label = "%d client%s, new sessions" % (clients, "s" if clients > 1 else "")
            before = self.sessions_in_cache()
            threads, requests, errors, duration = self.wrk(clients, ["/cgi-bin/start.cgi/hello.html"], "<p>Hello</p>")
            good, bad = sum(t[1] for t in threads), sum(t[2] for t in threads) + errors
            # Every answer made a session of its own (and each request still running when wrk
            # stopped, one per client, may have made one more).
            made = self.sessions_in_cache() - before
            check = self.check(bad == 0 and good <= made <= good + clients, label)
            if not good <= made <= good + clients:
                check += " (%d sessions for %d answers)" % (made, good)
            print("%-44s %10.0f %10d  %s" % (label, requests / duration, bad, check))
        for clients in (1, 8):
            label = "%d client%s, each on its own session" % (clients, "s" if clients > 1 else "")
            links = ["/cgi-bin/karvis.cgi" + self.first_link(self.fetch("/cgi-bin/start.cgi/counter.html"))
                     for _ in range(clients)]
            threads, requests, errors, duration = self.wrk(clients, links, "count=")
            bad = sum(t[2] for t in threads) + errors
            # Each session counted every answer it gave (one more when wrk stopped mid-request),
            # and still resumes.
            intact = True
            for thread_id, good, _ in threads:
                text = self.fetch(links[thread_id - 1])
                m = re.search(r"count=(\d+)\.", text)
                intact = intact and m is not None and int(m.group(1)) - 2 in (good, good + 1)
            check = self.check(bad == 0 and intact, label)
            if not intact:
                check += " (a session lost count)"
            print("%-44s %10.0f %10d  %s" % (label, requests / duration, bad, check))

    def logs_clean(self):
        restarts = os.path.join(self.site, "private", "system", "error", "restart.txt")
        stderr = os.path.join(self.site, "logs", "cgi-stderr.log")
        ok = not os.path.exists(restarts) and (not os.path.exists(stderr) or os.path.getsize(stderr) == 0)
        print("%-44s %10s %10s  %s" % ("no restarts, nothing on standard error", "", "",
                                        self.check(ok, "restarts or engine errors logged")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    if args.smoke:
        args.runs, args.seconds = 1, 1
    bench = Bench(os.path.abspath(args.build), args.runs, args.seconds, args.smoke)
    try:
        bench.cgi_rows()
        bench.ratio_rows()
        bench.load_rows()
        bench.logs_clean()
    finally:
        bench.close()
    if bench.failures:
        print("failed: " + "; ".join(bench.failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
