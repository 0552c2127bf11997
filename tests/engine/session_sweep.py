#!/usr/bin/env python3
"""The removal of expired sessions through the real engine as a CGI program: sweeping starts
drain a cache of expired sessions (one whose run died holding its lock among them) without
listing the cache folder and without losing a live or held session; CLEANCACHE spares a session
whose run is live and leaves no file of it behind; a new session that cannot make its lock ends
with an error instead of running without it; a start waits for the server-wide lock in the
kernel's queue, and so does a click whose session another run holds.

    session_sweep.py KARVIS KARVIS-PATCH"""
import fcntl
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

from cgi_site import BASE_ENV, UNDER_A_TRACER, install, run, start_env

karvis, patch = (os.path.abspath(a) for a in sys.argv[1:3])
EXPIRED_HEAD = b"12345678001/01/2001 00:00 "
ALL_FILES = (".a", ".b", ".c", ".d", ".v", ".lck", ".opn")


def fail(message):
    sys.exit("FAIL: " + message)


def bucket(root):
    return os.path.join(root, "cache", "00")


def path(root, n, ext):
    return os.path.join(bucket(root), "%d%s" % (n, ext))


def write(name, data, age=0):
    with open(name, "wb") as f:
        f.write(data)
    if age:
        then = time.time() - age
        os.utime(name, (then, then))


def files_of(root, n):
    return sorted(ext for ext in ALL_FILES if os.path.exists(path(root, n, ext)))


def newest_number(root):
    return max(int(name[:-2]) for name in os.listdir(bucket(root)) if name.endswith(".a") and name[:-2].isdigit())


def set_next_number(root, n):
    """A system table whose count of sessions makes the next start take number n."""
    table = b"".join(str(v).encode().ljust(10, b"\0") for v in (300, n - 1, 0, 1, 0))
    for name in ("server.sys", "server.bak"):
        write(os.path.join(bucket(root), name), table)


def valid_variables(work):
    """The variable file of a session just saved, from an installation of its own."""
    root = os.path.join(work, "scratch")
    install(root, karvis, patch, {"index.html": "<html>hello</html>"})
    run(root, start_env())
    with open(path(root, newest_number(root), ".v"), "rb") as f:
        return f.read()


def expired_session(root, n, lock_file=".opn", lock=b"0"):
    write(path(root, n, ".a"), b"12345678", age=3600)
    write(path(root, n, ".b"), b"")
    write(path(root, n, ".c"), b"0", age=3600)
    write(path(root, n, lock_file), lock, age=3600)
    write(path(root, n, ".v"), EXPIRED_HEAD, age=3600)


def sweep(work):
    root = os.path.join(work, "sweep")
    install(root, karvis, patch, {"index.html": "<html>hello</html>"}, "SessionSweep 1\n")
    os.makedirs(bucket(root))
    set_next_number(root, 1000)
    expired = list(range(10, 310))
    for n in expired:
        expired_session(root, n)
    # Held by a live process (a run keeps its lock file locked), and by a fresh lock time: both stay.
    held, fresh = 20, 21
    os.unlink(path(root, held, ".opn"))
    write(path(root, held, ".lck"), b"0")
    holder = os.open(path(root, held, ".lck"), os.O_RDWR)
    fcntl.lockf(holder, fcntl.LOCK_EX)
    os.unlink(path(root, fresh, ".opn"))
    write(path(root, fresh, ".lck"), struct.pack("<i", int(time.time())))
    # Runs that died holding the lock: one of a session not yet expired stays, one of an expired
    # session goes, and so does a start killed before it saved anything.
    died_valid, died_expired, died_at_birth = 22, 23, 24
    for n in (died_valid, died_expired):
        os.unlink(path(root, n, ".opn"))
        write(path(root, n, ".lck"), b"0", age=3600)
    write(path(root, died_valid, ".v"), valid_variables(work))
    for ext in (".a", ".b", ".opn", ".v"):
        os.unlink(path(root, died_at_birth, ext))
    write(path(root, died_at_birth, ".lck"), b"0", age=3600)
    kept = [held, fresh, died_valid]
    expired = [n for n in expired if n not in kept]
    live = []

    # One sweeping start under strace: it never lists the cache folder.
    trace = os.path.join(work, "trace.txt")
    env = dict(start_env(), ASAN_OPTIONS=UNDER_A_TRACER)
    out = run(root, env, command=["/usr/bin/strace", "-f", "-y", "-o", trace, "-e", "trace=getdents64"])
    if "hello" not in out:
        fail("the start under strace failed: %r" % out[:300])
    listed = [line for line in open(trace) if bucket(root) + ">" in line]
    if listed:
        fail("a sweeping start listed the cache folder: %s" % listed[0].strip())
    live.append(newest_number(root))

    for starts in range(1, 60):
        if "hello" not in run(root, start_env()):
            fail("start %d failed" % starts)
        live.append(newest_number(root))
        for n in live + kept:
            if ".v" not in files_of(root, n) or ".a" not in files_of(root, n):
                fail("session %d lost %s after %d starts" % (n, files_of(root, n), starts))
        left = [n for n in expired if files_of(root, n)]
        if not left:
            break
    else:
        fail("%d expired sessions are left after 60 sweeping starts, such as %d: %s"
             % (len(left), left[0], files_of(root, left[0])))
    os.close(holder)
    print("ok: %d expired sessions went in %d starts; live and held ones stayed" % (len(expired), starts + 1))


def cleancache(work):
    root = os.path.join(work, "clean")
    pages = {"index.html": "<html>hello</html>", "slow.html": "<html><<x = SLEEP(3000) DISPLAY 'slept' /DISPLAY>></html>",
             "clean.html": "<html><<DISPLAY 'cleaned ' + CLEANCACHE('0') /DISPLAY>></html>"}
    install(root, karvis, patch, pages, "SessionSweep 0\n")
    with open(os.path.join(root, "private/system/conf/access.conf"), "a") as f:
        f.write("slow.html\nclean.html\n")
    run(root, start_env())
    os.unlink(path(root, newest_number(root), ".a"))
    # A session whose run died holding its lock, idle for an hour: it goes, every file of it.
    dead = 50
    expired_session(root, dead, ".lck")
    slow = subprocess.Popen([os.path.join(root, "cgi-bin/karvis.cgi")], cwd=root, stdout=subprocess.PIPE,
                            env=dict(start_env(), PATH_INFO="/slow.html"))
    deadline = time.time() + 120
    n = None
    while time.time() < deadline:
        names = [name for name in os.listdir(bucket(root)) if name.endswith(".a") and name != "%d.a" % dead]
        if names and os.stat(os.path.join(bucket(root), names[0])).st_mtime < time.time() - 1.2:
            n = int(names[0][:-2])
            break
        time.sleep(0.05)
    if n is None:
        fail("the slow run made no session")
    answer = run(root, dict(start_env(), PATH_INFO="/clean.html"))
    slept = slow.communicate(timeout=300)[0].decode(errors="replace")
    if "cleaned 1" not in answer:
        fail("CLEANCACHE(0) beside a live run answered %r (1: the dead one alone)" % answer[-200:])
    if "slept" not in slept:
        fail("the live run's page was lost: %r" % slept[-300:])
    if files_of(root, n) != sorted([".a", ".b", ".c", ".opn", ".v"]):
        fail("the live session's files after CLEANCACHE: %s" % files_of(root, n))
    if files_of(root, dead):
        fail("CLEANCACHE left files of the session it removed: %s" % files_of(root, dead))
    print("ok: CLEANCACHE spared the live run")


def lock_refused(work):
    root = os.path.join(work, "lock")
    install(root, karvis, patch, {"index.html": "<html>hello</html>"})
    run(root, start_env())
    set_next_number(root, 500)
    trace = os.path.join(work, "lock-trace.txt")
    env = dict(start_env(), ASAN_OPTIONS=UNDER_A_TRACER)
    out = run(root, env, command=["/usr/bin/strace", "-f", "-o", trace, "-e", "trace=openat", "-P",
                                  path(root, 500, ".lck"), "-e", "inject=openat:error=EACCES"])
    if "Can't Open Output Lock File" not in out or "hello" in out:
        fail("a new session that could not make its lock answered %r" % out[-300:])
    if os.path.exists(path(root, 500, ".v")):
        fail("the session that had no lock was saved")
    print("ok: a session without its lock ends with an error")


def server_lock_queue(work):
    """A start that finds the server-wide lock held waits for it in the kernel, not in steps."""
    root = os.path.join(work, "queue")
    install(root, karvis, patch, {"index.html": "<html>hello</html>"})
    run(root, start_env())
    lock_file = os.path.join(bucket(root), "server.sys0.opn")
    holder = os.open(lock_file, os.O_RDWR)
    fcntl.lockf(holder, fcntl.LOCK_EX, (1 << 32) + 1, 1 << 32)
    trace = os.path.join(work, "queue-trace.txt")
    waiter = subprocess.Popen(["/usr/bin/strace", "-f", "-o", trace, "-e", "trace=fcntl", "-P", lock_file,
                               os.path.join(root, "cgi-bin/karvis.cgi")], cwd=root, stdout=subprocess.PIPE,
                              env=dict(start_env(), ASAN_OPTIONS=UNDER_A_TRACER))
    # The waiter is let in only once it has been seen waiting for a good while.
    deadline = time.time() + 120
    while time.time() < deadline and not (os.path.exists(trace) and "F_OFD_SETLK" in open(trace).read()):
        if waiter.poll() is not None:
            break
        time.sleep(0.05)
    time.sleep(1.5)
    os.close(holder)
    out = waiter.communicate(timeout=300)[0].decode(errors="replace")
    if "hello" not in out:
        fail("the start that waited for the server-wide lock answered %r" % out[-300:])
    attempts = [line for line in open(trace) if "F_OFD_SETLK" in line]
    if len(attempts) > 6:
        fail("the start tried the server-wide lock %d times while it waited" % len(attempts))
    print("ok: a start queues for the server-wide lock")


def session_lock_queue(work):
    """A click that finds its session held by a run waits for the holder in the kernel's queue, and so does a click whose session another run holds."""
    root = os.path.join(work, "session-queue")
    install(root, karvis, patch, {"index.html": '<html><a href="slow.html">slow</a></html>',
                                  "slow.html": "<html><<x = SLEEP(2000) DISPLAY 'slept' /DISPLAY>></html>"})
    page = run(root, start_env())
    link = re.search(r'href="[^"]*/cgi-bin/karvis\.cgi(/[0-9.]+)"', page)
    if not link:
        fail("no link in %r" % page[-300:])
    n = newest_number(root)
    env = dict(BASE_ENV, SCRIPT_NAME="/cgi-bin/karvis.cgi", PATH_INFO=link.group(1), REQUEST_METHOD="GET")
    first = subprocess.Popen([os.path.join(root, "cgi-bin/karvis.cgi")], cwd=root, env=env, stdout=subprocess.PIPE)
    deadline = time.time() + 120
    while time.time() < deadline and not os.path.exists(path(root, n, ".lck")):
        time.sleep(0.02)
    trace = os.path.join(work, "session-trace.txt")
    second = run(root, dict(env, ASAN_OPTIONS=UNDER_A_TRACER),
                 command=["/usr/bin/strace", "-f", "-o", trace, "-e", "trace=rename,renameat2", "-P", path(root, n, ".opn")])
    out = first.communicate(timeout=300)[0].decode(errors="replace")
    if "slept" not in out or "slept" not in second:
        fail("the two clicks answered %r and %r" % (out[-200:], second[-200:]))
    attempts = [line for line in open(trace) if "rename" in line and ".opn" in line.split(",")[1]]
    if len(attempts) > 6:
        fail("the waiting click tried the session lock %d times" % len(attempts))
    print("ok: a click queues for its session's lock")


def failed_looks(work):
    """A look at a session's files that fails otherwise than "not there" keeps the session."""
    root = os.path.join(work, "looks")
    install(root, karvis, patch, {"index.html": "<html>hello</html>"}, "SessionSweep 1\n")
    os.makedirs(bucket(root))
    set_next_number(root, 1000)
    # 10: its variable file cannot be opened; 11: its lock file (left by a dead run) cannot;
    # 12: nothing fails, and it shows the sweep has reached them.
    unreadable_variables, unreadable_lock, control = 10, 11, 12
    for n in (unreadable_variables, unreadable_lock, control):
        expired_session(root, n)
    os.unlink(path(root, unreadable_lock, ".opn"))
    write(path(root, unreadable_lock, ".lck"), b"0", age=3600)
    failing = [path(root, unreadable_variables, ".v"), path(root, unreadable_lock, ".lck")]
    env = dict(start_env(), ASAN_OPTIONS=UNDER_A_TRACER)
    command = ["/usr/bin/strace", "-f", "-o", os.devnull, "-e", "trace=openat", "-e", "inject=openat:error=EIO"]
    for name in failing:
        command += ["-P", name]
    for starts in range(1, 60):
        if "hello" not in run(root, env, command=command):
            fail("start %d under strace failed" % starts)
        for n in (unreadable_variables, unreadable_lock):
            if ".v" not in files_of(root, n):
                fail("session %d went though a look at it failed: %s" % (n, files_of(root, n)))
        if not files_of(root, control):
            break
    else:
        fail("the sweep never reached session %d" % control)
    for starts in range(1, 60):
        run(root, start_env())
        if not files_of(root, unreadable_variables) and not files_of(root, unreadable_lock):
            break
    else:
        fail("sessions whose looks fail no more are left: %s" % files_of(root, unreadable_variables))
    print("ok: a failed look keeps the session, and the next sweep that can look removes it")


with tempfile.TemporaryDirectory() as work:
    server_lock_queue(work)
    session_lock_queue(work)
    sweep(work)
    cleancache(work)
    lock_refused(work)
    failed_looks(work)
