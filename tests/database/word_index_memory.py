#!/usr/bin/env python3
"""DBINDEX of a word-indexed field holds memory that does not grow with the records: the peak
of a build of 80,000 records of 30 words each stays within three times that of 10,000.

    word_index_memory.py KARVIS"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

karvis = sys.argv[1]
WORDS = 30


def build(records):
    work = tempfile.mkdtemp()
    try:
        rng = random.Random(records)
        with open(os.path.join(work, "m.conf"), "w") as f:
            f.write("MEMO,STR,N,250\nKEYS,GRP,MEMO\n")
        with open(os.path.join(work, "rows.csv"), "w") as f:
            for _ in range(records):
                f.write(" ".join("w%x" % rng.randrange(1 << 20) for _ in range(WORDS)) + "\n")
        with open(os.path.join(work, "load.html"), "w") as f:
            f.write("x = DBCREATE('m') r = DBIMPORT('m', 'rows.csv', ',', 'MEMO', 'N') DISPLAY r[1,1] /DISPLAY")
        done = subprocess.run([karvis, "load.html"], cwd=work, capture_output=True, text=True)
        if done.stdout != "TRUE":
            sys.exit("loading %d records: %s%s" % (records, done.stdout, done.stderr))
        with open(os.path.join(work, "index.html"), "w") as f:
            f.write("r = DBINDEX('m', %d) DISPLAY r[1,1] + ' ' + r[2,1] /DISPLAY" % records)
        child = subprocess.Popen([karvis, "index.html"], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        out, err = child.stdout.read().decode(), child.stderr.read().decode()
        if status != 0 or out != "TRUE %d" % records:
            sys.exit("DBINDEX of %d records: %r %s" % (records, out, err[:500]))
        return usage.ru_maxrss
    finally:
        shutil.rmtree(work)


small, large = build(10000), build(80000)
print("peak KiB: %d at 10,000 records, %d at 80,000" % (small, large))
if large > 3 * small:
    sys.exit("the peak grows with the records: %.1f times for 8 times the records" % (large / small))
