#!/usr/bin/env python3
"""DBADD beside sqlite3 in the same run: one page of N adds against sqlite3 inserting the same
rows (transactions of 1,000, or with --commit-each one commit for each insert, unsynced as the
engine's writes are), each a whole process, processor time (user + system), medians.

    db_add_bench.py BUILD-DIR [--runs N] [--records N] [--commit-each]

Prints karvis' time over sqlite3's (below 1: karvis is faster)."""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("--runs", type=int, default=5)
parser.add_argument("--records", type=int, default=100000)
parser.add_argument("--commit-each", action="store_true")
args = parser.parse_args()
karvis = os.path.join(os.path.abspath(args.build), "karvis")
dbcheck = os.path.join(os.path.abspath(args.build), "dbcheck")


def processor_time(command, cwd, stdin=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(command, cwd=cwd, stdin=stdin, capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0 or done.stderr:
        sys.exit("%s failed: %s%s" % (command[0], done.stdout[:500], done.stderr[:500]))
    return after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime, done.stdout


work = tempfile.mkdtemp()
try:
    n = args.records
    with open(os.path.join(work, "shop.conf"), "w") as f:
        f.write("WHO,STR,Y,20\nCITY,STR,Y,20\nQTY,INT,Y,8\nBORN,DAT,N,16\n")
    with open(os.path.join(work, "create.html"), "w") as f:
        f.write("r = DBCREATE('shop') DISPLAY r[1,1] /DISPLAY")
    with open(os.path.join(work, "adds.html"), "w") as f:
        f.write("FOR NAME=i VALUE=1 TO %d DO who = 'name' + i city = 'city' + MOD(i, 97) qty = i born = '1/1/2000'\n"
                "r = DBADD('shop') IF r[1,1] <> 'TRUE' THEN DISPLAY r[1,2] /DISPLAY /IF /FOR\n" % n)
    with open(os.path.join(work, "rows.sql"), "w") as f:
        f.write("CREATE TABLE shop (record INTEGER PRIMARY KEY, who TEXT, city TEXT, qty INTEGER, born TEXT);\n")
        if args.commit_each:
            f.write("PRAGMA synchronous=OFF;\n")
        for i in range(1, n + 1):
            if (i - 1) % 1000 == 0 and not args.commit_each:
                f.write("BEGIN;\n")
            f.write("INSERT INTO shop (who, city, qty, born) VALUES ('name%d', 'city%d', %d, '1/1/2000');\n" % (i, i % 97, i))
            if (i % 1000 == 0 or i == n) and not args.commit_each:
                f.write("COMMIT;\n")
    karvis_times, sqlite_times = [], []
    for _ in range(args.runs):
        if processor_time([karvis, "create.html"], work)[1] != "TRUE":
            sys.exit("DBCREATE failed")
        t, out = processor_time([karvis, "adds.html"], work)
        if out:
            sys.exit("DBADD failed: " + out[:500])
        karvis_times.append(t)
        if os.path.exists(os.path.join(work, "rows.db")):
            os.remove(os.path.join(work, "rows.db"))
        with open(os.path.join(work, "rows.sql")) as rows:
            sqlite_times.append(processor_time(["sqlite3", "rows.db"], work, rows)[0])
    if subprocess.run([dbcheck, os.path.join(work, "shop")], capture_output=True).returncode != 0:
        sys.exit("dbcheck fails on the database the adds made")
    count = subprocess.run(["sqlite3", os.path.join(work, "rows.db"), "SELECT COUNT(*) FROM shop;"], capture_output=True, text=True).stdout
    if count.strip() != str(n):
        sys.exit("sqlite3 holds %s rows" % count.strip())
    tk, ts = statistics.median(karvis_times), statistics.median(sqlite_times)
    print("%-28s %9s %7s %10s %10s %7s" % ("operation", "records", "", "karvis_s", "sqlite3_s", "ratio"))
    label = "DBADD, each committed (cpu)" if args.commit_each else "DBADD, one page (cpu)"
    print("%-28s %9d %7s %10.4f %10.4f %7.2f" % (label, n, "", tk, ts, tk / ts))
finally:
    shutil.rmtree(work)
