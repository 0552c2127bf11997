#!/usr/bin/env python3
"""A long session through the real engine: its link-record file passes the bound a page view's
records must start within, and the session goes on, keeping its variables; only the links of
long-past page views restart. The click that compacts the history, killed at each of its writes,
renames and removals, leaves the old history or the new one: the next click goes on.

    long_session.py KARVIS      (karvis-patch beside it)"""
import glob
import os
import re
import shutil
import sys
import tempfile

from cgi_site import Site

karvis = os.path.abspath(sys.argv[1])
BOUND = 1000000
LINKS = 2000
PAGE = ('<< IF N = "ERROR" THEN N = 0 /IF N = N + 1 >>\n<p>n=<< N >>.</p>\n'
        + "".join('<a href="p.html">%d</a>\n' % i for i in range(LINKS)))


def fail(message):
    sys.exit(message)


class Session(Site):
    def __init__(self, work):
        os.makedirs(work, exist_ok=True)
        super().__init__(work, karvis, {"p.html": PAGE, "restart.html": "<p>restarted</p>\n",
                                        "system/conf/access.conf": "p.html\nrestart.html\n"})

    def click(self, link):
        """The page's count and its first link; a restart has no count."""
        out, code = self.request("karvis.cgi", link) if link else self.request("start.cgi", "/p.html")
        # A restart ends with exit status 1.
        if code != (1 if "restarted" in out else 0):
            fail("exit %d for %s: %r" % (code, link, out[-300:]))
        count = re.search(r"n=(\d+)\.", out)
        first = re.search(r'karvis\.cgi(/[0-9.]+)"', out)
        return (int(count.group(1)) if count else None), (first.group(1) if first else None), out

    def history(self, ext):
        names = glob.glob(os.path.join(self.cache, "**", "*" + ext), recursive=True)
        names = [n for n in names if re.fullmatch(r"\d+" + re.escape(ext), os.path.basename(n))]
        return names[0] if names else None


def counted_click(session, link, want):
    count, first, out = session.click(link)
    if count != want:
        fail("click %d: got count %s, want %d: %r" % (want, count, want, out[-300:]))
    return first


def grow(session, links, until):
    """Clicks the newest link while `until` is false; returns the links of every page view."""
    while not until():
        if len(links) > 60:
            fail("the history never reached the bound")
        links.append(counted_click(session, links[-1], len(links) + 1))
    return links


def release_locks(session):
    """What a killed run held: the session's lock and the history lock, let go as a later run
    that finds their holder dead does."""
    for held, free in ((".lck", ".opn"), (".d", ".c")):
        name = session.history(held)
        if name and not os.path.exists(name[: -len(held)] + free):
            os.rename(name, name[: -len(held)] + free)


with tempfile.TemporaryDirectory() as work:
    session = Session(work)
    # The session goes on past the bound: every click counts on, the records file stays within it.
    links = [counted_click(session, None, 1)]
    records = lambda: os.path.getsize(session.history(".b"))
    grow(session, links, lambda: records() > BOUND)
    before = len(links)
    grow(session, links, lambda: len(links) >= before + 3)
    if records() > BOUND:
        fail("the records file is %d bytes, past the bound" % records())
    # The latest page views' links go on; a long-past one restarts.
    counted_click(session, links[-3], len(links) + 1)
    count, _, out = session.click(links[0])
    if count is not None or "restarted" not in out:
        fail("a link of the first page view did not restart: %r" % out[-300:])
    counted_click(session, links[-1], len(links) + 2)

    # The compacting click killed at each call that changes the history's files.
    session = Session(os.path.join(work, "kill"))
    links = [counted_click(session, None, 1)]
    grow(session, links, lambda: records() > BOUND)
    base = len(links)
    snapshot = os.path.join(work, "snapshot")
    shutil.copytree(session.cache, snapshot)
    stem = session.history(".a")[:-2]
    points = 0
    for call in ("write", "rename", "unlink"):
        for when in range(1, 20):
            shutil.rmtree(session.cache)
            shutil.copytree(snapshot, session.cache)
            trace = os.path.join(work, "trace.txt")
            strace = ["/usr/bin/strace", "-f", "-o", trace, "-e", "trace=" + call, "-P", stem + ".an", "-P",
                      stem + ".bn", "-e", "inject=%s:signal=KILL:when=%d" % (call, when)]
            session.request("karvis.cgi", links[-1], strace)
            with open(trace) as f:
                if "killed by SIGKILL" not in f.read():
                    break
            points += 1
            release_locks(session)
            # Old or new: the click done again counts on from the saved count, and the page view
            # before it still has its links.
            counted_click(session, links[-1], base + 1)
            counted_click(session, links[-2], base + 2)
            for ext in (".an", ".bn"):
                if os.path.exists(stem + ext):
                    fail("%s is left after a kill at %s %d" % (ext, call, when))
            if records() > BOUND:
                fail("a kill at %s %d left the records file past the bound" % (call, when))
    if points < 4:
        fail("only %d kill points were reached" % points)
    print("ok: %d kill points" % points)
