#!/usr/bin/env python3
"""Database searches, export and purge beside sqlite3 in the same run, whole process each.

    db_bench.py BUILD-DIR [--runs N] [SIZE ...]

For each size it builds a database of that many records (a name, a city, a number, a date;
every field indexed) and the same table in sqlite3 with an index on every column, then times
each operation as one process (the median of the runs' processor time, user and system):
karvis running a page of one built-in, or of 1,000 look-ups, sqlite3 running the equivalent
statements. The last column is karvis' time over sqlite3's (below 1: karvis is faster)."""
import argparse
import datetime
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("--runs", type=int, default=5)
parser.add_argument("--keep", action="store_true", help="leave the work directories")
parser.add_argument("sizes", nargs="*", type=int, default=[10000, 100000, 1000000])
args = parser.parse_intermixed_args()
karvis = os.path.join(os.path.abspath(args.build), "karvis")
dbcheck = os.path.join(os.path.abspath(args.build), "dbcheck")
rng = random.Random(7)
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def processor_time():
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime


def timed(command, cwd, stdin=None):
    start = processor_time()
    done = subprocess.run(command, cwd=cwd, input=stdin, capture_output=True, text=True)
    elapsed = processor_time() - start
    if done.returncode != 0 or done.stderr:
        sys.exit("%s failed: %s%s" % (command[0], done.stdout[:500], done.stderr[:500]))
    return elapsed, done.stdout


def page(work, text):
    with open(os.path.join(work, "p.html"), "w") as f:
        f.write(text)
    return timed([karvis, "p.html"], work)


def sqlite(work, text):
    return timed(["sqlite3", "-batch", "t.sqlite"], work, text)


def median(run, before=None):
    times, out = [], ""
    for _ in range(args.runs):
        if before:
            before()
        t, out = run()
        times.append(t)
    return statistics.median(times), out


def side_by_side(run_karvis, run_sqlite):
    """Both medians, the two runs taking turns so that a change in the machine's load meets both."""
    times_k, times_s, out_k, out_s = [], [], "", ""
    for _ in range(args.runs):
        t, out_k = run_karvis()
        times_k.append(t)
        t, out_s = run_sqlite()
        times_s.append(t)
    return statistics.median(times_k), out_k, statistics.median(times_s), out_s


def lines(work, name):
    with open(os.path.join(work, name)) as f:
        return sum(1 for _ in f)


print("%-28s %9s %7s %10s %10s %7s" % ("operation", "records", "hits", "karvis_s", "sqlite3_s", "ratio"))
for size in args.sizes:
    work = tempfile.mkdtemp()
    try:
        names = ["".join(rng.choice(LETTERS) for _ in range(6)) for _ in range(size)]
        numbers = []
        start = datetime.date(1950, 1, 1)
        with open(os.path.join(work, "rows.csv"), "w") as k, open(os.path.join(work, "rows.sql.csv"), "w") as s:
            for i in range(size):
                who, city, num = names[i].capitalize(), "City%03d" % rng.randrange(500), rng.randrange(1000000)
                numbers.append(num)
                born = start + datetime.timedelta(days=rng.randrange(29000))
                k.write("%s,%s,%d,%d/%d/%d\n" % (who, city, num, born.month, born.day, born.year))
                s.write("%d,%s,%s,%d,%s\n" % (i + 1, who, city, num, born.isoformat()))
        with open(os.path.join(work, "b.conf"), "w") as f:
            f.write("WHO,STR,Y,12\nCITY,STR,Y,16\nNUM,INT,Y,8\nBORN,DAT,Y,10\n")
        load_k, out = page(work, """x = DBCREATE('b')
r = DBIMPORT('b', 'rows.csv', ',', 'WHO,CITY,NUM,BORN', 'N') DISPLAY r[1,1] + r[2,1] /DISPLAY
r = DBINDEX('b', %d) DISPLAY r[1,1] + r[2,1] /DISPLAY""" % size)
        if out != "TRUE%dTRUE%d" % (size, size):
            sys.exit("loading: " + out)
        if subprocess.run([dbcheck, os.path.join(work, "b")], capture_output=True).returncode != 0:
            sys.exit("dbcheck fails on the loaded database")
        load_s, _ = sqlite(work, """CREATE TABLE t (record INTEGER PRIMARY KEY, who TEXT COLLATE NOCASE, city TEXT COLLATE NOCASE, num INTEGER, born TEXT);
.import --csv rows.sql.csv t
CREATE INDEX t_who ON t (who); CREATE INDEX t_city ON t (city); CREATE INDEX t_num ON t (num); CREATE INDEX t_born ON t (born);
""")
        print("%-28s %9d %7s %10.4f %10.4f %7.2f" % ("load (import + index)", size, "", load_k, load_s, load_k / load_s))

        columns = "record, who, city, num, born"
        wide = 1000000 * 1000 // size  # a number range that holds about 1,000 records
        low = 500000
        target = names[size // 2]
        searches = [
            ("DBFIND equality", "WHO = '%s'" % target, "who = '%s'" % target, "", ""),
            ("DBFIND prefix", "WHO ~ 'AB'", "who LIKE 'ab%'", "", ""),
            ("DBFIND range", "NUM > %d" % (1000000 - wide), "num > %d" % (1000000 - wide), "", ""),
            ("DBFIND two bounds, one field", "NUM >= %d AND NUM < %d" % (low, low + wide), "num >= %d AND num < %d" % (low, low + wide), "", ""),
            ("DBSEARCHSORT 1,000 hits", "NUM > %d" % (1000000 - wide), "num > %d" % (1000000 - wide), "WHO", "who"),
        ]
        for label, query, where, sort, sqlsort in searches:
            if sort:
                text = "x = DBSEARCHSORT('b', \"%s\", 1, 1000, '%s', 'N', 'hits.txt')" % (query, sort)
                sql = "SELECT %s FROM t WHERE %s ORDER BY %s LIMIT 1000;" % (columns, where, sqlsort)
            else:
                text = "x = DBFIND('b', \"%s\", 1, 100000, 'RECORD WHO CITY NUM BORN', 'hits.txt')" % query
                sql = "SELECT %s FROM t WHERE %s;" % (columns, where)
            tk, _, ts, out = side_by_side(lambda: page(work, text + "\nDISPLAY DBRESULTS[1,1] /DISPLAY"), lambda: sqlite(work, sql))
            hits = lines(work, "hits.txt")
            if hits != len(out.splitlines()):
                sys.exit("%s: karvis found %d, sqlite3 %d" % (label, hits, len(out.splitlines())))
            print("%-28s %9d %7d %10.4f %10.4f %7.2f" % (label, size, hits, tk, ts, tk / ts))

        # 1,000 equality look-ups in one run, each of a name (or a number) the table holds.
        pick = random.Random(size)
        wanted = [pick.randrange(size) for _ in range(1000)]
        for label, field, values, quote in (("STR", "WHO", names, "'"), ("INT", "NUM", numbers, "")):
            keys = ["%s%s%s" % (quote, values[w], quote) for w in wanted]
            looks = "n = 0\n" + "".join("x = DBFIND('b', \"%s = %s\", 1, 100000, 'RECORD WHO CITY NUM BORN') n = n + DBRESULTS[5,1]\n" % (field, k)
                                        for k in keys) + "DISPLAY n /DISPLAY"
            selects = "".join("SELECT %s FROM t WHERE %s = %s;\n" % (columns, field.lower(), k) for k in keys)
            tk, out, ts, rows = side_by_side(lambda: page(work, looks), lambda: sqlite(work, selects))
            if int(out) != len(rows.splitlines()):
                sys.exit("1,000 look-ups of %s: karvis found %s, sqlite3 %d" % (field, out, len(rows.splitlines())))
            print("%-28s %9d %7s %10.4f %10.4f %7.2f" % ("1,000 DBFIND look-ups, " + label, size, out, tk, ts, tk / ts))

        tk, _ = median(lambda: page(work, "r = DBEXPORT('b', 'out.csv') DISPLAY r[1,1] /DISPLAY"))
        ts, _ = median(lambda: sqlite(work, ".mode csv\n.output out.sql.csv\nSELECT * FROM t;\n"))
        print("%-28s %9d %7d %10.4f %10.4f %7.2f" % ("DBEXPORT", size, lines(work, "out.csv"), tk, ts, tk / ts))

        # Purge: a fresh copy each run, 10% of the records deleted beforehand (not timed).
        def fresh_karvis():
            for ext in ("conf", "db", "idx"):
                shutil.copyfile(os.path.join(work, "b." + ext), os.path.join(work, "p." + ext))
            _, out = page(work, "r = DBREMOVE('p', 'NUM < 100000') DISPLAY r[1,1] /DISPLAY")
            if out != "TRUE":
                sys.exit("DBREMOVE: " + out)

        def fresh_sqlite():
            shutil.copyfile(os.path.join(work, "t.sqlite"), os.path.join(work, "p.sqlite"))
            timed(["sqlite3", "-batch", "p.sqlite"], work, "DELETE FROM t WHERE num < 100000;")

        tk, out = median(lambda: page(work, "r = DBPURGE('p') DISPLAY r[1,1] + ' ' + r[2,1] /DISPLAY"), fresh_karvis)
        ts, _ = median(lambda: timed(["sqlite3", "-batch", "p.sqlite"], work, "VACUUM;"), fresh_sqlite)
        print("%-28s %9d %7s %10.4f %10.4f %7.2f" % ("DBPURGE of 10% (VACUUM)", size, out.split()[-1], tk, ts, tk / ts))
        sys.stdout.flush()
    finally:
        if args.keep:
            print("work directory:", work)
        else:
            shutil.rmtree(work)
