#!/usr/bin/env python3
"""A request that restarts its session, at each kind of place a restart comes from, leaves
nothing of the old session open in the new session's run and reads each configuration file
once: the request runs under strace, which logs every open and close with its file.

    restart_descriptors.py KARVIS KARVIS-PATCH"""
import os
import re
import subprocess
import sys
import tempfile

import cgi_site

karvis, patch = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

SHOP = '<a kud="/apps/shop/shop">Shop</a>'
PAGES = {
    "index.html": "<html><body><<CUSTOMER = 'ann'>>%s <a href='next.html'>Next</a></body></html>" % SHOP,
    "in_function.html": ("<html><body><< s = '%s'\nFUNCTION offer(t) DO DISPLAY t /DISPLAY /FUNCTION\nx = offer(s) >>"
                         "</body></html>" % SHOP),
    "in_loop.html": ("<html><body><< FOR NAME=i VALUE=1 TO 2 DO DISPLAY '%s' /DISPLAY /FOR >></body></html>"
                     % SHOP),
    "included.html": "<html><body><< EXPAND FILE='/lib/shop.txt' /EXPAND >></body></html>",
    "lib/shop.txt": "DISPLAY '%s' /DISPLAY" % SHOP,
    "next.html": "<html><body>Next</body></html>",
    "restart.html": "<html><body>Restart page</body></html>",
    "apps/shop/shop.kud": "STARTFILE,/apps/shop/start.html\nRD1,apps/shop/\nVELMORA.S1,CUSTOMER\nRETURNFILE,/next.html\n",
    "apps/shop/start.html": "<html><body>Hello <<DISPLAY VELMORA.S1 /DISPLAY>></body></html>",
}
ACCESS = "index.html\nin_function.html\nin_loop.html\nincluded.html\nrestart.html\n"
CONFIGURATION = ("karvis.conf", "access.conf", "exts.conf", "restart.conf")
LINK = r'karvis\.cgi(/[0-9.]+)["\']?>%s'


def change_digit(text, at):
    return text[:at] + str((int(text[at]) + 1) % 10) + text[at + 1:]


def link_mismatch(link, cache):
    # The link code is the digits between the page view's number and the key of eight digits.
    return change_digit(link, len(link) - 9)


def wrong_key(link, cache):
    return change_digit(link, len(link) - 1)


def expired(link, cache):
    path = os.path.join(cache, "00", "1.v")
    with open(path, "rb") as f:
        data = f.read()
    data = re.sub(rb"\d\d/\d\d/\d{4} \d\d:\d\d", b"01/01/2001 00:00", data, count=1)
    with open(path, "wb") as f:
        f.write(data)
    return link


def as_is(link, cache):
    return link


# The kind of restart, the page the session starts on, the link taken from it, what is done to
# the link (or to the session) before it is followed, and what the new session shows.
KINDS = [
    ("link mismatch", "index.html", "Next", link_mismatch, "Restart page"),
    ("expired session", "index.html", "Next", expired, "Restart page"),
    ("wrong key", "index.html", "Next", wrong_key, "Restart page"),
    ("sub-application start", "index.html", "Shop", as_is, "Hello ann"),
    ("sub-application start inside a function", "in_function.html", "Shop", as_is, "Hello ERROR"),
    ("sub-application start inside a loop", "in_loop.html", "Shop", as_is, "Hello ERROR"),
    ("sub-application start on an included page", "included.html", "Shop", as_is, "Hello ERROR"),
]


def request(root, path_info, program, under=()):
    env = dict(cgi_site.BASE_ENV, SCRIPT_NAME="/cgi-bin/" + program, REQUEST_METHOD="GET", PATH_INFO=path_info)
    if under:
        env["ASAN_OPTIONS"] = cgi_site.UNDER_A_TRACER
    r = subprocess.run(list(under) + [cgi_site.program(root)], cwd=root, env=env, capture_output=True,
                       stdin=subprocess.DEVNULL, timeout=900)
    return r.stdout.decode("latin-1")


OPEN = re.compile(r'^\d+ +(?:openat|open)\(.*\) = (\d+)<([^>]*)>')
CLOSE = re.compile(r'^\d+ +close\((\d+)<')


def old_session_left_open(log, old, new):
    """The old session's files open when the new session's first file is opened, and at the end."""
    held, left = {}, set()
    seen_new = False
    for line in log.splitlines():
        opened = OPEN.match(line)
        if opened:
            fd, path = opened.groups()
            if not seen_new and os.path.basename(path).startswith(new):
                seen_new = True
                left |= {p for p in held.values() if os.path.basename(p).startswith(old)}
            held[fd] = path
            continue
        closed = CLOSE.match(line)
        if closed:
            held.pop(closed.group(1), None)
    left |= {p for p in held.values() if os.path.basename(p).startswith(old)}
    return seen_new, sorted(left)


def configuration_reads(log):
    counts = {name: 0 for name in CONFIGURATION}
    for line in log.splitlines():
        m = re.match(r'^\d+ +(?:openat|open)\((?:AT_FDCWD[^,]*, )?"([^"]*)"', line)
        if m and os.path.basename(m.group(1)) in counts:
            counts[os.path.basename(m.group(1))] += 1
    return counts


failures = []
with tempfile.TemporaryDirectory() as work:
    for number, (kind, start, label, change, shown) in enumerate(KINDS):
        root = os.path.join(work, "site%d" % number)
        cgi_site.install(root, karvis, patch, {})
        files = dict(PAGES, **{"system/conf/access.conf": ACCESS, "system/conf/exts.conf": "txt\n",
                               "system/conf/restart.conf": "none\n"})
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, "private", name)), exist_ok=True)
            with open(os.path.join(root, "private", name), "w") as f:
                f.write(text)
        page = request(root, "/" + start, "start.cgi")
        found = re.search(LINK % label, page)
        if not found:
            failures.append("%s: no %s link on %r" % (kind, label, page[-400:]))
            continue
        path_info = change(found.group(1), os.path.join(root, "cache"))
        trace = os.path.join(work, "trace%d" % number)
        out = request(root, path_info, "karvis.cgi",
                      ["strace", "-f", "-y", "-o", trace, "-e", "trace=open,openat,close"])
        with open(trace) as f:
            log = f.read()
        if shown not in out:
            failures.append("%s: the new session shows %r" % (kind, out[-400:]))
        seen_new, left = old_session_left_open(log, "1.", "2.")
        if not seen_new:
            failures.append("%s: no new session's file was opened" % kind)
        if left:
            failures.append("%s: the old session's %s stay open in the new session's run" % (kind, ", ".join(left)))
        # The name resolver looks a file up before it is read: a request that starts one session
        # opens each configuration file as often as a read once takes.
        starting = os.path.join(work, "start%d" % number)
        request(root, "/" + start, "start.cgi", ["strace", "-f", "-y", "-o", starting, "-e", "trace=open,openat"])
        with open(starting) as f:
            once = configuration_reads(f.read())
        reads = configuration_reads(log)
        more = {name: n for name, n in reads.items() if n > once[name] or once[name] == 0}
        if more:
            failures.append("%s: configuration files opened %s, a read once opens them %s" % (kind, more, once))

if failures:
    sys.exit("\n".join(failures))
