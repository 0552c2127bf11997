#!/usr/bin/env python3
"""DBCOPY and DBMOVE onto an existing database through the real engine: the target holds the
source's files alone afterwards (no schema or word index of its own that the source lacks), and
a look at a source file that fails (EIO, EACCES, EMFILE, injected with strace at each call that
looks at the source's schema) refuses the copy or move, leaving the target as it was, instead of
taking the file for absent. A copy or move killed at each call that changes a name leaves the
target as it was or the source's files alone, once the next locks are through. A move killed
part way never deletes a database made again under the source's name, nor acts on another
folder's files.

    whole_db_looks.py KARVIS      (karvis-patch beside it)"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine"))
from cgi_site import UNDER_A_TRACER, Site  # noqa: E402

karvis = os.path.abspath(sys.argv[1])
ANSWER = " answer=<< r[1,1] >>:<< r[1,2] >>.\n"
failures = []


def stock(name, count):
    text = "r = DBCREATE('%s') " % name
    for k in range(count):
        text += "who = 'W%d' note = 'n%d' r = DBADD('%s') " % (k, k, name)
    return text + "r = DBINDEX('%s', 100) " % name


PAGES = {
    "src.conf": "WHO,STR,Y,10\nNOTE,STR,N,10\n",
    "dst.conf": "WHO,STR,Y,10\nNOTE,STR,N,10\nKEYS,GRP,WHO NOTE\n",
    "grp.conf": "WHO,STR,Y,10\nNOTE,STR,N,10\nKEYS,GRP,WHO NOTE\n",
    # The target with a schema and a word index; sources without (a DBSORT output has no schema).
    "make.html": "<< %s %s %s r = DBSORT('src', 'sorted', '', 'WHO', 'N') >>made << r[1,1] >>\n"
                 % (stock("src", 4), stock("dst", 2), stock("grp", 5)),
    "fresh.html": "<< %s >>made\n" % stock("dst", 2),
    "copy.html": "<< r = DBCOPY('sorted', 'dst') >>" + ANSWER,
    "move.html": "<< r = DBMOVE('src', 'dst') >>" + ANSWER,
    "copygrp.html": "<< r = DBCOPY('grp', 'dst') >>" + ANSWER,
    "movegrp.html": "<< r = DBMOVE('grp', 'dst') >>" + ANSWER,
    "movesorted.html": "<< r = DBMOVE('sorted', 'dst') >>" + ANSWER,
    "statboth.html": "<< r = DBSTATUS('dst') r = DBSTATUS('sorted') >>" + ANSWER,
    "killprep.html": "<< %s %s r = DBSORT('src', 'sorted', '', 'WHO', 'N') >>made << r[1,1] >>\n"
                     % (stock("src", 3), stock("dst", 2)),
    "freshgrp.html": "<< %s %s >>made\n" % (stock("grp", 5), stock("dst", 2)),
    "again.html": "<< r = DBKILL('dst') %s r = DBCOPY('src', 'bak') >>made << r[1,1] >>\n" % stock("src", 4),
    "restore.html": "<< r = DBCOPY('bak', 'src') >>" + ANSWER,
    "statdst.html": "<< r = DBSTATUS('dst') >>" + ANSWER,
    "statsrc.html": "<< r = DBSTATUS('src') >> << r[2,1] >> records" + ANSWER,
    "count.html": "<< r = DBSEARCH('dst', 'who = w1', 1, 10) r = DBRESULTS >>" + ANSWER,
}
PAGES["system/conf/access.conf"] = "".join(p + "\n" for p in PAGES if p.endswith(".html"))


def main():
    work = tempfile.mkdtemp(prefix="whole_db_looks.")
    try:
        site = Site(work, karvis, PAGES)
        out, _ = site.request("start.cgi", "/make.html")
        if "made TRUE" not in out:
            raise SystemExit("setup: %r" % out[-400:])
        found = glob.glob(os.path.join(os.path.dirname(site.cgi), "**", "dst.db"), recursive=True)
        folder = os.path.dirname(found[0])

        def there(name):
            return os.path.exists(os.path.join(folder, name))

        def page(name, under=()):
            if under:
                under = ("strace", "-f", "-qq", "-o", "/dev/null") + under
            return site.request("start.cgi", "/" + name, under)[0]

        # The source's files alone: its schema absent, its word index absent.
        for name, source in (("copy.html", "sorted"), ("move.html", "src")):
            page("fresh.html")
            out = page(name)
            if "answer=TRUE:OK." not in out:
                failures.append("%s: %r" % (name, out[-300:]))
            kept = [f for f in ("dst.conf", "dst-KEYS.idx") if there(f) and not there(source + f[3:])]
            if kept:
                failures.append("%s: the target kept %s, which %s lacks" % (name, kept, source))
            if name == "copy.html" and "answer=TRUE:OK." not in page("count.html"):
                failures.append("copy.html: the copy is not searchable")

        # A failed look at each of the source's files refuses the copy; the target stays whole.
        for source_file in ("grp.idx", "grp-KEYS.idx"):
            for error in ("EIO", "EACCES"):
                page("fresh.html")
                before = {f: open(os.path.join(folder, f), "rb").read() for f in os.listdir(folder)
                          if f.startswith("dst") and not f.endswith(".lck")}
                out = page("copygrp.html", ("-P", os.path.join(folder, source_file), "-e",
                                            "inject=newfstatat,statx:error=%s:when=2+" % error))
                what = "DBCOPY with %s on the look at %s" % (error, source_file)
                if "answer=FALSE:File Copy Failed." not in out:
                    failures.append("%s: %r" % (what, out[-300:]))
                after = {f: open(os.path.join(folder, f), "rb").read() for f in os.listdir(folder)
                         if f.startswith("dst") and not f.endswith(".lck")}
                if after != before:
                    failures.append("%s: the target changed: %s" % (what, sorted(set(after) ^ set(before)) or
                                                                    [f for f in after if after[f] != before.get(f)]))
                temporaries = [f for f in os.listdir(folder) if ".tmp" in f or f.startswith("dst.") and
                               f.split(".")[-1] in ("db2", "id2", "cf2", "jnl")]
                if temporaries:
                    failures.append("%s: left %s" % (what, temporaries))

        # A failed look at the source's schema, at each call that looks at it: DBCOPY and DBMOVE
        # are refused and the target stays as it was, or the target is given the source's schema;
        # never a target that lost its schema.
        schema = os.path.join(os.path.dirname(site.cgi), "private", "grp.conf")

        def targets():
            return {f: open(os.path.join(d, f), "rb").read() for d in (folder, os.path.dirname(schema))
                    for f in os.listdir(d) if f.startswith("dst") and not f.endswith(".lck")}

        def fresh():
            with open(schema, "w") as f:
                f.write(PAGES["grp.conf"])
            if "made" not in page("freshgrp.html"):
                failures.append("setup of a look at the schema failed")

        for name, failure in (("copygrp.html", "File Copy Failed"), ("movegrp.html", "File Rename Failed")):
            refused = set()
            for calls, error in (("newfstatat,statx", "EIO"), ("newfstatat,statx", "EACCES"), ("openat", "EMFILE")):
                fresh()
                log = os.path.join(work, "looks")
                site.request("start.cgi", "/" + name, ("strace", "-f", "-qq", "-o", log, "-P", schema, "-e",
                                                       "trace=" + calls))
                count = sum(1 for _ in open(log))
                for when in range(1, count + 1):
                    fresh()
                    before = targets()
                    out = page(name, ("-P", schema, "-e", "inject=%s:error=%s:when=%d" % (calls, error, when)))
                    what = "%s with %s on look %d of %d at the schema" % (name, error, when, count)
                    after = targets()
                    if "answer=TRUE:OK." in out:
                        if after.get("dst.conf") != PAGES["grp.conf"].encode():
                            failures.append("%s: answered TRUE, the target's schema %s" % (
                                what, "gone" if "dst.conf" not in after else "not the source's"))
                        continue
                    if ("answer=FALSE:%s." % failure) in out:
                        refused.add(error)
                    if after != before:
                        failures.append("%s: refused, but the target changed: %s" % (
                            what, sorted(set(after) ^ set(before)) or [f for f in after if after[f] != before.get(f)]))
            if refused != {"EIO", "EACCES", "EMFILE"}:
                failures.append("%s: no failed look at the schema refused it with %s" %
                                (name, sorted({"EIO", "EACCES", "EMFILE"} - refused)))

        # DBCOPY and DBMOVE of a database without a schema or word index onto one with both,
        # killed at each call that changes a name: once the next locks of both names are through,
        # the target is as it was or the source's files alone, and no work file is left.
        private = os.path.dirname(schema)
        kinds = ("db", "idx", "db2", "id2", "tdb", "tdx", "jnl", "cf2", "conf", "-KEYS.idx", "-KEYS.id2")
        watched = []
        for stem in ("dst", "sorted"):
            for kind in kinds:
                name = stem + (kind if kind.startswith("-") else "." + kind)
                for d in (folder, private):
                    watched += ["-P", os.path.join(d, name)]
        changes = "unlink,unlinkat,rename,renameat,renameat2,link,linkat"

        def files(stem):
            return {f: open(os.path.join(d, f), "rb").read() for d in (folder, private) for f in os.listdir(d)
                    if f.startswith(stem) and not f.endswith((".lck", ".wuk", ".ulk", ".wlk"))}

        def prepare():
            for stem in ("src", "dst"):
                with open(os.path.join(private, stem + ".conf"), "w") as f:
                    f.write(PAGES[stem + ".conf"])
            if "made TRUE" not in page("killprep.html"):
                failures.append("setup of a killed copy failed")
            return files("dst"), files("sorted")

        for name in ("copy.html", "movesorted.html"):
            old_target, source = prepare()
            log = os.path.join(work, "changes")
            site.request("start.cgi", "/" + name, ("strace", "-f", "-qq", "-o", log, "-e", "trace=" + changes)
                         + tuple(watched))
            count = sum(1 for _ in open(log))
            new_target = {"dst" + f[len("sorted"):]: data for f, data in source.items()}
            new_source = source if name == "copy.html" else {}
            for when in range(1, count + 1):
                old_target, source = prepare()
                page(name, tuple(watched) + ("-e", "inject=%s:signal=SIGKILL:when=%d" % (changes, when)))
                page("statboth.html")
                target, left = files("dst"), files("sorted")
                what = "%s killed at change %d of %d" % (name, when, count)
                if (target, left) not in ((old_target, source), (new_target, new_source)):
                    failures.append("%s: neither the old state nor the new: the target has %s, the source %s" %
                                    (what, sorted(target), sorted(left)))
            if count < 4:
                failures.append("%s: only %d changes of names seen" % (name, count))

        # A move killed as it removes the source's files leaves both marks; the source is made
        # again (restored from a copy, byte for byte the moved data); the target's next lock
        # finishes the move without deleting the database made again.
        with open(os.path.join(folder, "src.conf"), "w") as f:
            f.write(PAGES["src.conf"])
        if "made TRUE" not in page("again.html"):
            failures.append("setup of the killed move failed")
        page("move.html", ("-P", os.path.join(folder, "src.idx"), "-e", "inject=unlink,unlinkat:signal=SIGKILL"))
        if not there("dst.jnl") or there("src.db"):
            failures.append("the killed move left no pending mark: %s" % sorted(os.listdir(folder)))
        if "answer=TRUE:OK." not in page("restore.html"):
            failures.append("the restore of the source failed")
        page("statdst.html")
        out = page("statsrc.html")
        if "4 records answer=TRUE:OK." not in out:
            failures.append("the source made again after a killed move: %r" % out[-300:])

        # A copy of the folder made while such a move's marks are pending: the next lock there
        # finishes the move on the copy's files, and leaves the original's as they are.
        with open(os.path.join(folder, "src.conf"), "w") as f:
            f.write(PAGES["src.conf"])
        page("again.html")
        page("move.html", ("-P", os.path.join(folder, "src.idx"), "-e", "inject=unlink,unlinkat:signal=SIGKILL"))
        copy = Site(work, karvis, PAGES)
        copied = os.path.join(os.path.dirname(copy.cgi), "public")
        for name in os.listdir(folder):
            if name.startswith(("src", "dst")):
                shutil.copy(os.path.join(folder, name), copied)
        before = {f: open(os.path.join(folder, f), "rb").read() for f in os.listdir(folder)}
        copy.request("start.cgi", "/statdst.html")
        after = {f: open(os.path.join(folder, f), "rb").read() for f in os.listdir(folder)}
        if after != before:
            failures.append("the copy's recovery changed the original folder: %s" % sorted(set(before) ^ set(after)))
        if os.path.exists(os.path.join(copied, "src.jnl")) or os.path.exists(os.path.join(copied, "src.db")):
            failures.append("the copy's recovery left the copy's source: %s" % sorted(os.listdir(copied)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for message in failures:
        print(message)
    if failures:
        sys.exit("%d failures" % len(failures))
    print("whole-database looks: held")


main()
