#!/usr/bin/env python3
"""The guide's booking function (its `lib/book.txt`) run by two pages at once, through the real
engine as a CGI program: in each of the rounds two visitors book at the same moment, and in the
end every slot is booked exactly once, by the visitor it was given to.

    booking_race.py KARVIS KARVIS-PATCH GUIDE"""
import os
import re
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "engine"))
from cgi_site import install, run, start_env  # noqa: E402

karvis, patch, guide = (os.path.abspath(a) for a in sys.argv[1:4])
ROUNDS = 20
SLOTS = 2 * ROUNDS


def guide_files():
    """The files of the guide's `files` block that holds lib/book.txt: name -> text."""
    for block in re.findall(r"^```files\n(.*?)^```$", open(guide, encoding="utf-8").read(), re.M | re.S):
        parts = re.split(r"^--- file (\S+)\n", block, flags=re.M)
        files = dict(zip(parts[1::2], parts[2::2]))
        if "lib/book.txt" in files:
            return files
    sys.exit("the guide has no lib/book.txt")


PAGES = dict(guide_files())
PAGES["setup.html"] = ("<< r = DBCREATE('/data/slots') who = 'free'\n"
                       "FOR NAME=i VALUE=1 TO %d DO slot = i r = DBADD('/data/slots') /FOR >>"
                       "<html><body>made=<< r[1, 1] >>=end</body></html>\n" % SLOTS)
# Each visitor is told apart by the host name its request comes from.
PAGES["index.html"] = ("<< EXPAND FILE='/lib/book.txt' /EXPAND got = book(USERNAME) >>"
                       "<html><body>got=<< got >>=end</body></html>\n")
PAGES["check.html"] = ("<< t = DBSEARCH('/data/slots', '', 0, 0) >><html><body>"
                       "<< FOR NAME=t ROWNUM=r DO DISPLAY 'slot ' + t[2, r] + ' ' + t[3, r] + ';' /DISPLAY /FOR >>"
                       "</body></html>\n")


def page(root, name, host="nobody"):
    return run(root, dict(start_env(), PATH_INFO="/" + name, REMOTE_HOST=host))


def answer(text, what):
    m = re.search(what + r"=(.*?)=end", text, re.S)
    if not m:
        sys.exit("no %s in the answer: %r" % (what, text[:600]))
    return m.group(1)


with tempfile.TemporaryDirectory() as root:
    for folder in ("data", "lib"):
        os.makedirs(os.path.join(root, "private", folder))
    install(root, karvis, patch, PAGES)
    with open(os.path.join(root, "private/system/conf/access.conf"), "w") as f:
        f.write("index.html\nsetup.html\ncheck.html\n")
    if answer(page(root, "setup.html"), "made") != "TRUE":
        sys.exit("the slots were not made")
    given = {}
    for round_ in range(ROUNDS):
        start = threading.Barrier(2)
        got = {}

        def visitor(name):
            start.wait()
            got[name] = answer(page(root, "index.html", name), "got")

        names = ["r%da" % round_, "r%db" % round_]
        threads = [threading.Thread(target=visitor, args=(n,)) for n in names]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for name in names:
            slot = got.get(name)
            if slot in given.values() or not (slot or "").isdigit():
                sys.exit("round %d: %s was given %r; given before: %s" % (round_, name, slot, given))
            given[name] = slot
    booked = re.findall(r"slot (\d+) (\w+);", page(root, "check.html"))
    want = sorted((slot, name) for name, slot in given.items())
    if sorted(booked) != want or len(booked) != SLOTS:
        sys.exit("the database holds %s\nthe visitors were given %s" % (sorted(booked), want))
print("ok")
