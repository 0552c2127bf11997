#!/usr/bin/env python3
"""Database lock waits through the real engine, in both lock modes: two requests that each take
two databases, in opposite directions, never wait for each other; a wait the run's bound cuts
short ends the page with the lock's own message; DBSTATUS whose first look fails still counts
under the lock; a FILE-mode writer killed inside its lock
leaves a lock the next writer takes over by its age, whatever that writer's RunLimit; a FILE-mode
writer waits for a reader inside in the queue of the count's range, not by sleeping.

    lock_waits.py KARVIS      (karvis-patch beside it)"""
import concurrent.futures
import fcntl
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine"))
from cgi_site import BASE_ENV, UNDER_A_TRACER, Site  # noqa: E402

karvis = os.path.abspath(sys.argv[1])
RUN_LIMIT = 6
SCHEMA = "WHO,STR,Y,10\n"
# Each two-database built-in from x into y.
TWO_DB = {
    "DBCOPY": "DBCOPY('{x}', '{y}')",
    "DBMOVE": "DBMOVE('{x}', '{y}')",
    "DBTRANSFER": "DBTRANSFER('{x}', '{y}', 'WHO', 'Y')",
    "DBSORT": "DBSORT('{x}', '{y}', '', 'WHO', 'N')",
}
PAIRS = [(first, second) for first in TWO_DB for second in TWO_DB]
ANSWER = " answer=<< r[1,1] >>:<< r[1,2] >>.\n"

failures = []


def fail(message):
    failures.append(message)


def pages():
    made = {"system/conf/access.conf": "".join("%s\n" % p for p in ["make.html", "add.html", "find.html",
                                                                       "status.html"])}
    access = []
    for i, (first, second) in enumerate(PAIRS):
        a, b = "a%d" % i, "b%d" % i
        for name in (a, b):
            made[name + ".conf"] = SCHEMA
        for kind, x, y in ((first, a, b), (second, b, a)):
            page = "p%d%s.html" % (i, x)
            made[page] = "<< r = %s >>%s" % (TWO_DB[kind].format(x=x, y=y), ANSWER)
            access.append(page)
    # Every pair's two databases, three records each, indexed (DBSORT reads only indexed ones).
    make = ""
    for i in range(len(PAIRS)):
        for name in ("a%d" % i, "b%d" % i):
            make += "r = DBCREATE('%s') " % name
            for who in ("Smith", "Jones", "Brown"):
                make += "who = '%s' r = DBADD('%s') " % (who, name)
            make += "r = DBINDEX('%s', 10) " % name
    made["make.html"] = "<< %s r = DBCREATE('t') r = DBCREATE('s') >>made\n" % make
    made["t.conf"] = made["s.conf"] = SCHEMA
    made["add.html"] = "<< who = 'Green' r = DBADD('t') >>" + ANSWER
    made["status.html"] = "<< r = DBSTATUS('s') >>" + ANSWER
    made["find.html"] = "<< r = DBSEARCH('t', 'who = smith', 1, 10) r = DBRESULTS >>" + ANSWER
    made["system/conf/access.conf"] += "".join(p + "\n" for p in access)
    return made


class Mode:
    def __init__(self, work, mode):
        self.mode = mode
        self.site = Site(work, karvis, pages(), "RunLimit %d\nDBLockType %s\n" % (RUN_LIMIT, mode))
        out, code = self.site.request("start.cgi", "/make.html")
        if "made" not in out:
            raise SystemExit("%s: setup failed (%d): %r" % (mode, code, out[-400:]))
        found = glob.glob(os.path.join(os.path.dirname(self.site.cgi), "**", "a0.db"), recursive=True)
        if len(found) != 1:
            raise SystemExit("%s: no single a0.db: %r" % (mode, found))
        self.dbdir = os.path.dirname(found[0])

    def path(self, name):
        return os.path.join(self.dbdir, name)

    def start(self, page, under=()):
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.1", "REQUEST_METHOD": "GET",
               "QUERY_STRING": "", "REMOTE_ADDR": "127.0.0.1", "SERVER_NAME": "127.0.0.1", "SERVER_PORT": "80",
               "SCRIPT_NAME": "/cgi-bin/start.cgi", "PATH_INFO": "/" + page, "PATH": BASE_ENV["PATH"]}
        if under:
            env["ASAN_OPTIONS"] = UNDER_A_TRACER
        return subprocess.Popen(list(under) + [os.path.join(self.site.cgi, "start.cgi")], cwd=self.site.cgi, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


# The byte range every lock file is locked in, from 2^32, 2^32 + 1 bytes long, as an open file
# description's lock (F_OFD_SETLK 37, F_OFD_GETLK 36).
F_OFD_GETLK, F_OFD_SETLK = 36, 37


def flock(kind):
    return struct.pack("hhqqi4x", kind, os.SEEK_SET, 1 << 32, (1 << 32) + 1, 0)


def locked_by_other(path):
    try:
        fd = os.open(path, os.O_RDWR)
    except OSError:
        return False
    try:
        got = fcntl.fcntl(fd, F_OFD_GETLK, flock(fcntl.F_WRLCK))
        return struct.unpack("hhqqi4x", got)[0] != fcntl.F_UNLCK
    finally:
        os.close(fd)


class HeldLock:
    """A live writer's hold of a database's write lock, as another request would have it."""

    def __init__(self, mode, name):
        self.mode, self.name = mode, name
        if mode.mode == "FILE":
            held, free = mode.path(name + ".wlk"), mode.path(name + ".wuk")
            if os.path.exists(free):
                os.rename(free, held)
            else:
                with open(held, "w") as f:
                    f.write("LCK")
            self.fd = os.open(held, os.O_RDWR)
        else:
            self.fd = os.open(mode.path(name + ".lck"), os.O_RDWR | os.O_CREAT, 0o644)
            os.pwrite(self.fd, struct.pack("<i", int(time.time()) + 60), 0)
        fcntl.fcntl(self.fd, F_OFD_SETLK, flock(fcntl.F_WRLCK))

    def release(self):
        if self.mode.mode == "FILE":
            os.rename(self.mode.path(self.name + ".wlk"), self.mode.path(self.name + ".wuk"))
        os.close(self.fd)


def holds_some_lock(mode, name):
    """Whether a request holds the database `name`, for writing or reading."""
    exts = ("wlk", "ulk", "lck") if mode.mode == "FILE" else ("lck",)
    return any(locked_by_other(mode.path("%s.%s" % (name, ext))) for ext in exts)


def finish(process, what, bound):
    """The page's answer, once the request ends within `bound` seconds."""
    try:
        out, _ = process.communicate(timeout=bound)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        fail("%s: no end within %d s" % (what, bound))
        return ""
    out = out.decode("latin-1")
    if "answer=" not in out:
        fail("%s: no answer (exit %d): %r" % (what, process.returncode, out[-300:]))
    return out


def opposite_directions(mode, i):
    """The pair's first built-in takes a and waits for b (held here); b is let go and the second,
    b into a, starts at once: the first must not wait on b while the second holds it and waits on a."""
    first, second = PAIRS[i]
    what = "%s: %s(a, b) beside %s(b, a)" % (mode.mode, first, second)
    a, b = "a%d" % i, "b%d" % i
    held = HeldLock(mode, b)
    one = mode.start("p%d%s.html" % (i, a))
    deadline = time.monotonic() + 60
    while not holds_some_lock(mode, a) and one.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    if one.poll() is not None or time.monotonic() >= deadline:
        held.release()
        finish(one, what + " (first alone)", 60)
        fail(what + ": the first never held a")
        return
    held.release()
    other = mode.start("p%d%s.html" % (i, b))
    bound = RUN_LIMIT + 30
    finish(one, what + ", the first", bound)
    finish(other, what + ", the second", bound)


def check_pairs(modes):
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for job in [pool.submit(opposite_directions, mode, i) for mode in modes for i in range(len(PAIRS))]:
            job.result()


def check_run_limit(mode):
    """A live holder outlasts the run: the waiting reader's and writer's pages answer with the
    lock's message before the run's bound ends them."""
    held = HeldLock(mode, "t")
    try:
        for page, lock in (("add.html", "DB write lock"), ("find.html", "DB read lock")):
            what = "%s: %s beside a live holder" % (mode.mode, page)
            began = time.monotonic()
            out = finish(mode.start(page), what, RUN_LIMIT + 30)
            took = time.monotonic() - began
            if "answer=FALSE:%s" % lock not in out or "timed out." not in out:
                fail("%s: not the lock's message: %r" % (what, out[-300:]))
            if took > RUN_LIMIT + 3:
                fail("%s: answered after %.1f s" % (what, took))
    finally:
        held.release()


def check_status_look(mode):
    """DBSTATUS whose look for the data file fails (too many files open) counts under the read
    lock all the same: it waits for the writer inside, and answers once that writer is done."""
    held = HeldLock(mode, "s")
    status = mode.start("status.html", under=("strace", "-f", "-qq", "-o", "/dev/null", "-P", mode.path("s.db"),
                                              "-e", "trace=openat", "-e", "inject=openat:error=EMFILE:when=1"))
    try:
        status.wait(timeout=3)
        fail("%s: DBSTATUS answered while a writer held the lock" % mode.mode)
    except subprocess.TimeoutExpired:
        pass
    held.release()
    out = finish(status, "%s: DBSTATUS after a failed look" % mode.mode, RUN_LIMIT + 30)
    if "answer=TRUE:OK." not in out:
        fail("%s: DBSTATUS after a failed look: %r" % (mode.mode, out[-300:]))


def check_killed_file_writer(mode):
    """A FILE-mode writer killed inside its lock (at its open of the data file): the lock it left,
    taken a minute and more ago, is taken over by the next writer at once, though its RunLimit
    is shorter than a minute, and its record is made and answered."""
    make = mode.start("add.html")
    finish(make, "FILE: the first record of t", 60)
    killed = mode.start("add.html", under=("strace", "-f", "-qq", "-o", "/dev/null", "-P", mode.path("t.db"),
                                           "-e", "inject=openat:signal=SIGKILL"))
    killed.communicate(timeout=60)
    if not os.path.exists(mode.path("t.wlk")) or locked_by_other(mode.path("t.wlk")):
        fail("FILE: the killed writer left no lock of its own: %r" % os.listdir(mode.dbdir))
        return
    old = time.time() - 100
    os.utime(mode.path("t.wlk"), (old, old))
    began = time.monotonic()
    out = finish(mode.start("add.html"), "FILE: a writer after the killed one", RUN_LIMIT + 30)
    if "answer=TRUE:" not in out:
        fail("FILE: the writer after the killed one: %r" % out[-300:])
    if time.monotonic() - began > RUN_LIMIT:
        fail("FILE: the left lock was not taken over at once")
    if os.path.exists(mode.path("t.wlk")):
        fail("FILE: the lock is still held after the takeover")


def lock_sleeps(trace):
    """From a run's strace: whether the thread that takes the locks has waited on the reader
    count's range yet, and its sleeps (the run's watch ticks in a thread of its own)."""
    if not os.path.exists(trace):
        return False, []
    with open(trace, errors="replace") as f:
        lines = f.read().splitlines()
    on_count = [line for line in lines if "fcntl(" in line and "t.ulk" in line]
    lockers = {line.split()[0] for line in on_count}
    sleeps = [line for line in lines if "nanosleep(" in line and line.split()[0] in lockers]
    return any("F_OFD_SETLKW" in line for line in on_count), sleeps


def check_writer_queues_behind_reader(mode):
    """A FILE-mode writer that holds the lock and waits for a reader inside waits in the kernel's
    queue of the reader count's range, which the reader's leaving wakes: it never sleeps."""
    count = mode.path("t.ulk")
    reader = os.open(count, os.O_RDWR | os.O_CREAT, 0o644)
    os.pwrite(reader, struct.pack("<i", 1), 0)
    fcntl.fcntl(reader, F_OFD_SETLK, flock(fcntl.F_RDLCK))
    trace = mode.path("writer.strace")
    writer = mode.start("add.html", under=("strace", "-f", "-qq", "-y", "-o", trace, "-e",
                                           "trace=openat,fcntl,nanosleep,clock_nanosleep"))
    deadline = time.monotonic() + 60
    # Until the writer waits: in the range's queue, or asleep.
    while writer.poll() is None and time.monotonic() < deadline:
        queued, sleeps = lock_sleeps(trace)
        if queued or sleeps:
            break
        time.sleep(0.05)
    # The reader leaves as a reader does: the count changed under its changing name, then let go.
    changing = mode.path("t.lck")
    os.rename(count, changing)
    os.pwrite(reader, struct.pack("<i", 0), 0)
    os.rename(changing, count)
    os.close(reader)
    out = finish(writer, "FILE: a writer behind a reader", RUN_LIMIT + 30)
    if "answer=TRUE:" not in out:
        fail("FILE: the writer behind a reader: %r" % out[-300:])
    sleeps = lock_sleeps(trace)[1]
    if sleeps:
        fail("FILE: the writer behind a reader slept %d times: %r" % (len(sleeps), sleeps[:3]))


def main():
    work = tempfile.mkdtemp(prefix="lock_waits.")
    try:
        for m in ("LCK", "FILE"):
            os.makedirs(os.path.join(work, m))
        modes = [Mode(os.path.join(work, m), m) for m in ("LCK", "FILE")]
        for mode in modes:
            finish(mode.start("add.html"), "%s: the database t" % mode.mode, 60)
        check_pairs(modes)
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            jobs = [pool.submit(check, mode) for mode in modes for check in (check_run_limit, check_status_look)]
            for job in jobs:
                job.result()
        check_killed_file_writer(modes[1])
        check_writer_queues_behind_reader(modes[1])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for message in failures:
        print(message)
    if failures:
        sys.exit("%d failures" % len(failures))
    print("lock waits: every pair, both modes, held")


main()
