#!/usr/bin/env python3
"""Instruction counts of a base build beside the work tree's, case by case, then the side-by-side
time ratios of each build against sqlite3.

    compare_bench.py BASE-BUILD WORK-BUILD [--smoke] [--no-times]

Each case runs once per build under valgrind's callgrind (instruction counts do not move with
the machine's load); a case's answer is checked on both builds. The last column is the work
tree's count over the base's (above 1.02: the case grew by more than 2%). With --smoke the cases
are tiny and run without valgrind (a sanitized build cannot run under it): the answers alone are
checked."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

parser = argparse.ArgumentParser()
parser.add_argument("base")
parser.add_argument("work")
parser.add_argument("--smoke", action="store_true")
parser.add_argument("--no-times", action="store_true", help="leave out the time ratios against sqlite3")
args = parser.parse_args()
here = os.path.dirname(os.path.abspath(__file__))
scale = 100 if args.smoke else 1

SHOP = "WHO,STR,Y,20\nCITY,STR,Y,20\nQTY,INT,Y,8\nBORN,DAT,N,16\n"
ADDS = ("FOR NAME=i VALUE=1 TO {n} DO who = 'name' + i city = 'city' + MOD(i, 97) qty = i born = '1/1/2000'\n"
        "r = DBADD('shop') IF r[1,1] <> 'TRUE' THEN DISPLAY r[1,2] /DISPLAY /IF /FOR DISPLAY 'done' /DISPLAY")


def run(karvis, work, page, counted):
    """The page's output, and its instruction count when `counted`."""
    command = [karvis, page]
    out_file = os.path.join(work, "callgrind.out")
    if counted:
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file] + command
    done = subprocess.run(command, cwd=work, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s %s failed: %s%s" % (karvis, page, done.stdout[:500], done.stderr[-2000:]))
    if not counted:
        return done.stdout, 0
    os.remove(out_file)
    found = re.search(r"Collected : (\d+)", done.stderr)
    if not found:
        sys.exit("no instruction count from callgrind: " + done.stderr[-2000:])
    return done.stdout, int(found.group(1))


def write(work, name, text):
    with open(os.path.join(work, name), "w") as f:
        f.write(text)


def adds(karvis, work, n):
    write(work, "shop.conf", SHOP)
    write(work, "create.html", "r = DBCREATE('shop') DISPLAY r[1,1] /DISPLAY")
    write(work, "adds.html", ADDS.format(n=n))
    if run(karvis, work, "create.html", False)[0] != "TRUE":
        sys.exit("DBCREATE failed")
    return "adds.html", "done"


def lookups(field):
    def setup(karvis, work, n):
        records = 100000 // scale
        with open(os.path.join(work, "rows.csv"), "w") as f:
            for i in range(records):
                f.write("Name%d,City%03d,%d,1/%d/2000\n" % (i, i % 500, (i * 7919) % 1000003, 1 + i % 28))
        write(work, "b.conf", "WHO,STR,Y,12\nCITY,STR,Y,16\nNUM,INT,Y,8\nBORN,DAT,Y,10\n")
        write(work, "load.html", "x = DBCREATE('b')\nr = DBIMPORT('b', 'rows.csv', ',', 'WHO,CITY,NUM,BORN', 'N') "
              "DISPLAY r[1,1] /DISPLAY\nr = DBINDEX('b', %d) DISPLAY r[1,1] /DISPLAY" % records)
        if run(karvis, work, "load.html", False)[0] != "TRUETRUE":
            sys.exit("loading the look-ups' database failed")
        step = max(1, records // n)
        keys = ["'Name%d'" % (k * step) if field == "WHO" else str((k * step * 7919) % 1000003) for k in range(n)]
        write(work, "looks.html", "n = 0\n" + "".join(
            "x = DBFIND('b', \"%s = %s\", 1, 100000, 'RECORD WHO CITY NUM BORN') n = n + DBRESULTS[5,1]\n" % (field, k)
            for k in keys) + "DISPLAY n /DISPLAY")
        return "looks.html", str(n)
    return setup


def hello(karvis, work, n):
    write(work, "hello.html", "DISPLAY 'Hello' /DISPLAY")
    return "hello.html", "Hello"


# Label, size, set-up (karvis, work directory, size) -> (page, expected output).
CASES = [
    ("{:,} DBADDs in one page", 2000, adds),
    ("{:,} DBFINDs of a STR in {:,} records", 1000, lookups("WHO")),
    ("{:,} DBFINDs of an INT in {:,} records", 1000, lookups("NUM")),
    ("a page of one DISPLAY", 1, hello),
]

builds = [("base", os.path.join(os.path.abspath(args.base), "karvis")),
          ("work", os.path.join(os.path.abspath(args.work), "karvis"))]
print("%-44s %14s %14s %7s" % ("case", "base_Ir", "work_Ir", "ratio"))
for label, size, setup in CASES:
    n = max(1, size // scale)
    counts = []
    for name, karvis in builds:
        work = tempfile.mkdtemp()
        try:
            page, expected = setup(karvis, work, n)
            out, count = run(karvis, work, page, not args.smoke)
            if out.strip() != expected:
                sys.exit("%s, %s build: %r, not %r" % (label.format(n, 100000 // scale), name, out[:200], expected))
            counts.append(count)
        finally:
            shutil.rmtree(work)
    ratio = "%.3f" % (counts[1] / counts[0]) if counts[0] else "-"
    print("%-44s %14d %14d %7s" % (label.format(n, 100000 // scale), counts[0], counts[1], ratio))
    sys.stdout.flush()

if args.no_times:
    sys.exit(0)
# Time ratios against sqlite3, each build side by side with it in the same run (a build compared
# with itself runs once).
if os.path.samefile(builds[0][1], builds[1][1]):
    builds = builds[1:]
for name, karvis in builds:
    build = os.path.dirname(karvis)
    print("\n%s build against sqlite3 (processor time):" % name)
    sys.stdout.flush()
    small = ["--runs", "1", "--records", "300"] if args.smoke else ["--runs", "3", "--records", "20000"]
    for command in (["db_add_bench.py", build] + small + ["--commit-each"],
                    ["db_bench.py", build, "--runs", "1" if args.smoke else "3", "300" if args.smoke else "100000"]):
        done = subprocess.run([sys.executable, os.path.join(here, command[0])] + command[1:])
        if done.returncode != 0:
            sys.exit("%s failed on the %s build" % (command[0], name))
