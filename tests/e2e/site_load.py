"""Load through lighttpd with wrk on a counter page: new sessions, and many requests at once on
one session. Each run is bounded in time (and the new sessions in count) and checked afterwards:
every answer counted, no update lost, every session still resumes. Used by the load test (a few
seconds) and by bench/load.sh (the long figures):
    python3 tests/e2e/site_load.py [--seconds S] [--sessions N] [--clients C] [--answers A]
prints one table and exits non-zero when a check fails. With A, the run on one session ends
after A answers, and S is only its bound."""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import signal
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from karvis_site import Site, curl  # noqa: E402

APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "load_app")
COUNT = re.compile(r"count=(\d+)\.")
LINK = re.compile(r'href="https?://[^/"]*(/cgi-bin/karvis\.cgi/[0-9.]+)"')
WRK_ERRORS = ("connect", "read", "write", "status", "timeout")  # in the order the script writes them

# Each thread keeps one connection; a thread with a quota stops after that many answers, so no
# request is left running when wrk ends. Per thread it reports its good and bad answers and what
# it saw: the session links of new sessions, the counts of a shared one.
WRK_SCRIPT = r"""
local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) good = 0 bad = 0 seen = "" end
function request() return wrk.format("GET", "%(path)s") end
function response(status, headers, body)
  local value = nil
  if status == 200 then value = body:match(%(pattern)s) end
  if value then good = good + 1 seen = seen .. value .. " " else bad = bad + 1 end
  if %(quota)d > 0 and good + bad == %(quota)d then
    local f = io.open("%(donefile)s", "a") f:write("done\n") f:close()
    wrk.thread:stop()
  end
end
function done(summary, latency, requests)
  for _, t in ipairs(threads) do
    io.write(string.format("thread %%d %%d %%s\n", t:get("good"), t:get("bad"), t:get("seen")))
  end
  local e = summary.errors
  io.write(string.format("summary %%d %%f %%d %%d %%d %%d %%d\n", summary.requests, summary.duration / 1e6,
    e.connect, e.read, e.write, e.status, e.timeout))
end
"""


def wrk(site, path, pattern, threads, connections, seconds, quota=0, finished=None):
    """(answers, bad answers and socket errors, seconds, values seen, what went wrong: the bad
    answers and wrk's own counts of each kind of error). With a quota per thread, wrk is
    stopped once `finished()` says every answer is made (by default: once every thread has had
    its quota), a second later (wrk itself would wait out its whole time); the seconds are then
    those until then. `seconds` is only the bound of a run with a quota."""
    with tempfile.NamedTemporaryFile("w", suffix=".done", delete=False) as f:
        donefile = f.name
    with tempfile.NamedTemporaryFile("w", suffix=".lua", delete=False) as f:
        f.write(WRK_SCRIPT % {"path": path, "pattern": "[[%s]]" % pattern, "quota": quota, "donefile": donefile})
        script = f.name

    def threads_done():
        with open(donefile) as done:
            return done.read().count("done") >= threads
    if quota and finished is None:
        finished = threads_done
    try:
        start = time.monotonic()
        process = subprocess.Popen(["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds,
                                    # Requests on one session wait for each other's lock: one
                                    # may wait for all the others, so only the run's bound holds.
                                    "--timeout", "%ds" % seconds, "-s", script, site.url("/")],
                                   stdout=subprocess.PIPE, text=True)
        elapsed = None
        while finished and process.poll() is None:
            if finished():
                elapsed = time.monotonic() - start
                time.sleep(1)
                process.send_signal(signal.SIGINT)
                break
            time.sleep(0.05)
        out, _ = process.communicate(timeout=seconds + 120)
    finally:
        os.unlink(script)
        os.unlink(donefile)
    if process.returncode != 0:
        raise AssertionError("wrk failed:\n" + out)
    seen, good, bad = [], 0, 0
    for line in out.splitlines():
        parts = line.split()
        if parts[:1] == ["thread"]:
            good, bad = good + int(parts[1]), bad + int(parts[2])
            seen += parts[3:]
    summary = next(line.split()[1:] for line in out.splitlines() if line.startswith("summary "))
    errors = dict(zip(WRK_ERRORS, (int(n) for n in summary[2:])))
    # An answer with a failing status is among the bad answers already.
    failed = bad + sum(n for kind, n in errors.items() if kind != "status")
    errors["bad answers"] = bad
    return good, failed, elapsed or float(summary[1]), seen, errors


def error_text(errors):
    return ", ".join("%s %d" % (kind, n) for kind, n in errors.items())


def server_logs(site):
    """What lighttpd's error log and the engine's standard error hold, for a failure's message."""
    return "".join("\n%s:\n%s" % (name, site.log(name)[-3000:]) for name in ("error.log", "cgi-stderr.log"))


def parallel(function, items, workers=8):
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return list(pool.map(function, items))


def new_sessions(site, sessions, clients, seconds):
    """`sessions` new sessions by `clients` at once (within `seconds`, at least ten minutes):
    each answer its own session, each resumes once with its count. A result row and the problems
    found."""
    per_client = sessions // clients
    folder = site.path("cache", "00")

    def made():
        return sum(1 for n in os.listdir(folder) if n.endswith(".v")) if os.path.isdir(folder) else 0
    good, bad, duration, links, errors = wrk(site, "/cgi-bin/start.cgi/counter.html",
                                     r'count=1%.</p><a href="[^"]*(/cgi%-bin/karvis%.cgi/[0-9.]+)"',
                                     clients, clients, max(seconds, 600), per_client,
                                     lambda: made() >= per_client * clients)
    problems = []
    if bad:
        problems.append("%d new-session requests failed (%s)%s" % (bad, error_text(errors), server_logs(site)))
    if good != per_client * clients or len(set(links)) != good:
        problems.append("%d answers with %d distinct links for %d sessions" % (good, len(set(links)), per_client * clients))
    if made() != good:
        problems.append("%d session files for %d answers" % (made(), good))

    def resumed(link):
        m = COUNT.search(curl(site.url(link)).text)
        return m is not None and m.group(1) == "2"
    lost = resumed_count = 0
    for ok in parallel(resumed, links):
        resumed_count += ok
        lost += not ok
    if lost:
        problems.append("%d of %d new sessions did not resume with their count" % (lost, len(links)))
    row = ("%d new sessions, %d clients" % (per_client * clients, clients), good / duration, bad,
           "%d resumed" % resumed_count)
    return row, problems


def one_session(site, clients, seconds, answers=0):
    """`clients` requests at once on one session's link for `seconds`, or, with `answers`, until
    that many were answered (`seconds` is then only the bound): every answer shows a count of its
    own, and the session afterwards counts every answer (and at most one more for each request
    wrk left running). A result row and the problems found."""
    first = curl(site.url("/cgi-bin/start.cgi/counter.html")).text
    link = LINK.search(first).group(1)
    threads = max(1, clients // 10)
    quota = -(-answers // threads) if answers else 0
    good, bad, duration, seen, errors = wrk(site, link, r"count=(%d+)%.", threads, clients, seconds, quota)
    counts = sorted(int(c) for c in seen)
    problems = []
    if not good:
        problems.append("no request on one session was answered in %d s (%d failed: %s)%s"
                        % (seconds, bad, error_text(errors), server_logs(site)))
    elif bad:
        problems.append("%d of %d requests on one session failed in %.1f s (%s)%s"
                        % (bad, bad + good, duration, error_text(errors), server_logs(site)))
    if quota and good + bad < quota * threads:
        problems.append("%d of %d requests on one session answered in %d s" % (good + bad, quota * threads, seconds))
    if len(set(counts)) != len(counts):
        problems.append("%d answers showed a count another answer showed too" % (len(counts) - len(set(counts))))
    after = COUNT.search(curl(site.url(link)).text)
    final = int(after.group(1)) if after else -1
    # Counted: the first visit, the answers, the requests cut off when wrk stopped, this visit.
    if not 1 + good + 1 <= final <= 1 + good + clients + 1 or (counts and counts[-1] >= final):
        problems.append("the session counts %d after %d answers" % (final, good))
    row = ("one session, %d clients, %d s" % (clients, seconds), good / duration, bad,
           "%d answers, count %d" % (good, final))
    return row, problems


def run(seconds, sessions, clients, answers):
    """Both loads on a fresh installation; (rows, problems)."""
    site = Site(APP)
    try:
        rows, problems = [], []
        for row, found in (new_sessions(site, sessions, 10, seconds), one_session(site, clients, seconds, answers)):
            rows.append(row)
            problems += found
        restarts = site.error_log("restart.txt")
        if restarts:
            problems.append("sessions restarted:\n" + restarts)
        stderr = site.log("cgi-stderr.log")
        if stderr:
            problems.append("the engine wrote to its standard error:\n" + stderr[:3000])
        return rows, problems
    finally:
        site.stop()
        site.remove()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--sessions", type=int, default=200)
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--answers", type=int, default=0)
    args = parser.parse_args()
    rows, problems = run(args.seconds, args.sessions, args.clients, args.answers)
    print("%-36s %10s %8s  %s" % ("through lighttpd, wrk", "answers/s", "failed", "checked afterwards"))
    for label, rate, bad, checked in rows:
        print("%-36s %10.1f %8d  %s" % (label, rate, bad, checked))
    for p in problems:
        print("FAILED: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
