#!/usr/bin/env python3
"""Random queries over a random database through the real engine, checked against sqlite3 loaded
with the same rows: every query must select the same records (sqlite3 decides which records
match; the order is not compared).

    cross_check.py KARVIS DBCHECK [--records N] [--queries N] [--seed S]"""
import argparse
import datetime
import os
import random
import re
import subprocess
import sys
import tempfile

parser = argparse.ArgumentParser()
parser.add_argument("karvis")
parser.add_argument("dbcheck")
parser.add_argument("--records", type=int, default=20000)
parser.add_argument("--queries", type=int, default=2000)
parser.add_argument("--seed", type=int, default=20261215)
parser.add_argument("--keep", help="work in this new directory and leave it")
args = parser.parse_args()
args.karvis, args.dbcheck = os.path.abspath(args.karvis), os.path.abspath(args.dbcheck)
rng = random.Random(args.seed)

SCHEMA = """WHO,STR,Y,10
CITY,STR,Y,12
NUM,INT,Y,6
AMT,DOL,Y,10
BORN,DAT,Y,10
RATE,FLT,Y,8
NOTE,STR,N,14
KEYS,GRP,WHO CITY NOTE
"""
WIDTH = {"WHO": 10, "CITY": 12, "NOTE": 14}
FIELDS = ["RECORD", "WHO", "CITY", "NUM", "AMT", "BORN", "RATE", "NOTE", "KEYS"]
KEYWORDS = {"OR", "EQ", "AND", "BEG", "SUB", "NOT"}
SYLLABLES = ["an", "bo", "ca", "del", "el", "fi", "gu", "ha", "ix", "jo", "ka", "lu", "mi", "ny", "ox", "pe"]
CITIES = ["Paris", "Rome", "Oslo", "New York", "San Jose", "Lima", "Quito", "Bern", "Cairo", "Delhi", "Perth", "Porto",
          "Riga", "Sofia", "Turin", "Ulm", "Vaduz", "Wells", "Xi'an", "York", "Zug", "Accra", "Baku", "Cork"]
NOTE_WORDS = ["red", "car", "blue", "o'neil", "big*deal", "internationally", "international", "redo", "cart", "x9",
              "2024", "rough", "ready", "a", "of", "sea", "seal", "seals"]


def who():
    w = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 5)))  # at times wider than the field
    return w.capitalize() if rng.random() < 0.5 else w


def note():
    return " ".join(rng.choice(NOTE_WORDS) for _ in range(rng.randint(0, 3)))


def date_of(days):
    return datetime.date(1950, 1, 1) + datetime.timedelta(days=days)


def record(_):
    return {
        "WHO": who(), "CITY": rng.choice(CITIES), "NUM": rng.randint(-500, 5000),
        "AMT": rng.randint(0, 100000), "BORN": date_of(rng.randint(0, 29000)),
        "RATE": rng.randint(0, 400) / 4, "NOTE": note(),
    }


def csv_line(r):
    cells = [r["WHO"], r["CITY"], str(r["NUM"]), "%d.%02d" % divmod(r["AMT"], 100),
             "%d/%d/%d" % (r["BORN"].month, r["BORN"].day, r["BORN"].year), repr(r["RATE"]), r["NOTE"]]
    return ",".join('"' + c.replace("^", "^^").replace('"', '^"') + '"' for c in cells) + "\n"


def words(text):
    return {w.upper()[:8] for w in re.findall(r"[A-Za-z0-9][A-Za-z0-9'*]*", text)}


def sql_text(v):
    return "'" + v.replace("'", "''") + "'"


def quoted(v):
    q = rng.choice("'\"")
    return q + v.replace(q, "\\" + q) + q


def text_value(v):
    """A value as a query writes it: bare when it can be, else quoted."""
    bare = re.fullmatch(r"[A-Za-z0-9]+", v) and v.upper() not in KEYWORDS and v.upper() not in FIELDS
    return v if bare and rng.random() < 0.5 else quoted(v)


NUMERIC = ["NUM", "AMT", "BORN", "RATE", "RECORD"]


def term(rows, low, high, field=None, near=None):
    """One term of the query language and the same condition in SQL; `low` and `high` hold, per
    field, rows whose values lie near its ends, for ranges that select few records. With `field`
    and `near`: a range term on that numeric field with a value near that row's."""
    if field is None:
        field = rng.choice(["WHO", "WHO", "CITY", "NUM", "NUM", "AMT", "BORN", "RATE", "RECORD", "KEYS", "KEYS"])
    r = near or rng.choice(rows)
    if field in ("WHO", "CITY"):
        stored = r[field][:WIDTH[field]].upper()
        op = rng.choice(["=", "==", "EQ", "=", "~", "BEG", "~", "~~", "SUB"])
        col = "upper(%s)" % field.lower()
        if op in ("=", "==", "EQ"):
            value = stored if rng.random() < 0.8 else stored + "x"
            sql = "%s = %s" % (col, sql_text(value.upper()))
        elif op in ("~", "BEG"):
            value = stored[:rng.randint(1, 3)]
            sql = "substr(%s, 1, %d) = %s" % (col, len(value), sql_text(value.upper()))
        else:
            start = rng.randint(0, max(0, len(stored) - 2))
            value = stored[start:start + rng.randint(1, 3)].strip() or "A"
            sql = "instr(%s, %s) > 0" % (col, sql_text(value.upper()))
        text = "%s %s %s" % (rng.choice([field, field.lower()]), op, text_value(value.lower() if rng.random() < 0.3 else value))
        return text, sql
    if field == "KEYS":
        op = rng.choice(["=", "~", "=|", "~|", "=&", "~&"])
        pool = sorted(words(r["WHO"][:10] + " " + r["CITY"] + " " + r["NOTE"][:14])) or ["RED"]
        picked = [rng.choice(pool) for _ in range(rng.randint(1, 2))]
        if op.startswith("~"):
            picked = [w[:rng.randint(1, len(w))] for w in picked]
        value = " ".join(picked)
        search = sorted(words(value))
        if op.startswith("="):
            tests = ["record IN (SELECT record FROM words WHERE word = %s)" % sql_text(s) for s in search]
        else:
            # Words that begin with s: from s up to s with its last character raised.
            tests = ["record IN (SELECT record FROM words WHERE word >= %s AND word < %s)" % (sql_text(s), sql_text(s[:-1] + chr(ord(s[-1]) + 1)))
                     for s in search]
        sql = "(" + (" AND " if op.endswith("&") else " OR ").join(tests) + ")" if tests else "0"
        return "KEYS %s %s" % (op, quoted(value)), sql
    op = rng.choice(["=", "=", "=", "<>", "!=", "<", ">", "<=", ">=", "<", ">"] if near is None else ["<", ">", "<=", ">="])
    sqlop = "<>" if op == "!=" else op
    # Ranges mostly near the ends, so that a query selects a share of the records, not most.
    if near is None and op in ("<", "<=") and rng.random() < 0.7:
        r = rng.choice(low[field])
    elif near is None and op in (">", ">=") and rng.random() < 0.7:
        r = rng.choice(high[field])
    if field in ("NUM", "RECORD"):
        n = r["NUM"] if field == "NUM" else r["RECORD"]
        if rng.random() < 0.3:
            n += rng.randint(-50, 50)
        return "%s %s %d" % (field, op, n), "%s %s %d" % (field.lower(), sqlop, n)
    if field == "AMT":
        cents = r["AMT"]
        value = ("$" if rng.random() < 0.3 else "") + "%d.%02d" % divmod(cents, 100)
        return "AMT %s %s" % (op, value), "amt %s %d" % (sqlop, cents)
    if field == "BORN":
        d = r["BORN"] + datetime.timedelta(days=rng.choice([0, 0, -400, 400, 3000]))
        return "BORN %s %d/%d/%d" % (op, d.month, d.day, d.year), "born %s '%s'" % (sqlop, d.isoformat())
    value = r["RATE"]
    return "RATE %s %s" % (op, repr(value)), "rate %s %r" % (sqlop, value)


def bounds(rows, low, high):
    """Two or three range terms on one numeric field around one row's value, as pages write
    `N >= a AND N < b`: members of the chain they stand in."""
    field, near = rng.choice(NUMERIC), rng.choice(rows)
    return [term(rows, low, high, field, near) for _ in range(rng.choice([2, 2, 2, 3]))]


def expression(rows, low, high, depth=0):
    """AND and OR chains, left to right at equal precedence, with NOT and parentheses; now and
    then a run of bounds on one field, mostly joined by AND, in any place of the chain."""
    members = []
    for _ in range(rng.randint(1, 4 if depth < 2 else 2)):
        if depth < 2 and rng.random() < 0.2:
            t, s = expression(rows, low, high, depth + 1)
            members.append(("(" + t + ")", "(" + s + ")", None))
        elif rng.random() < 0.2:
            members.extend((t, s, rng.choice(["AND", "and", "AND", "AND", "OR"])) for t, s in bounds(rows, low, high))
        else:
            t, s = term(rows, low, high)
            members.append((t, s, None))
    text, sql = "", ""
    for i, (t, s, join) in enumerate(members):
        for _ in range(rng.choice([0] * 16 + [1, 1, 2])):
            t, s = rng.choice(["NOT ", "not "]) + t, "(NOT " + s + ")"
        if i == 0:
            text, sql = t, s
        else:
            op = join or rng.choice(["AND", "and", "AND", "OR", "or"])
            text, sql = text + " " + op + " " + t, "(" + sql + " " + op.upper() + " " + s + ")"
    return text, sql


def run(work, page, text):
    with open(os.path.join(work, page), "w") as f:
        f.write(text)
    done = subprocess.run([args.karvis, page], cwd=work, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s: exit %d\n%s%s" % (page, done.returncode, done.stdout[:2000], done.stderr[:2000]))
    return done.stdout


with (tempfile.TemporaryDirectory() if not args.keep else open(os.devnull)) as work:
    if args.keep:
        work = os.path.abspath(args.keep)
        os.makedirs(work)
    rows = [record(i) for i in range(args.records)]
    for number, r in enumerate(rows, 1):
        r["RECORD"] = number
    split = args.records * 19 // 20
    with open(os.path.join(work, "xc.conf"), "w") as f:
        f.write(SCHEMA)
    with open(os.path.join(work, "first.csv"), "w") as f:
        f.writelines(csv_line(r) for r in rows[:split])
    with open(os.path.join(work, "second.csv"), "w") as f:
        f.writelines(csv_line(r) for r in rows[split:])
    # Most records indexed, the rest added after the index build, a few deleted from both kinds.
    spec = "'WHO,CITY,NUM,AMT,BORN,RATE,NOTE'"
    out = run(work, "build.html", """x = DBCREATE('xc')
r = DBIMPORT('xc', 'first.csv', ',"^', %s, 'Y') DISPLAY r[1,1] + r[2,1] + ' ' /DISPLAY
r = DBINDEX('xc', 1000000) DISPLAY r[1,1] + ' ' /DISPLAY
r = DBIMPORT('xc', 'second.csv', ',"^', %s, 'Y') DISPLAY r[1,1] + r[2,1] + ' ' /DISPLAY
r = DBREMOVE('xc', 'NUM < -450') DISPLAY r[1,1] + ' ' + r[1,2] /DISPLAY
""" % (spec, spec))
    if not out.startswith("TRUE%d TRUE TRUE%d TRUE OK" % (split, args.records - split)):
        sys.exit("building the database: " + out)
    check = subprocess.run([args.dbcheck, os.path.join(work, "xc")], capture_output=True, text=True)
    if check.returncode != 0:
        sys.exit("dbcheck: " + check.stdout + check.stderr)
    live = [r for r in rows if r["NUM"] >= -450]

    # Per field, the rows whose values lie near its low and its high end.
    ranked = {f: sorted(live, key=lambda r: r[f]) for f in ("NUM", "AMT", "BORN", "RATE", "RECORD")}
    tail = max(1, len(live) // 25)
    low = {f: ranked[f][:tail] for f in ranked}
    high = {f: ranked[f][-tail:] for f in ranked}
    def query():
        text, sql = expression(live, low, high)
        # Most queries are narrowed by one more term in front, as pages narrow theirs: the
        # hits stay a share of the records, and the chains behind it keep their order.
        # At times that term is a pair of bounds on one field.
        if rng.random() < 0.6:
            front = bounds(live, low, high) if rng.random() < 0.3 else [term(live, low, high)]
            t, s = " AND ".join(t for t, _ in front), " AND ".join(s for _, s in front)
            text, sql = t + " AND (" + text + ")", "(" + s + " AND (" + sql + "))"
        return text, sql

    queries = [query() for _ in range(args.queries)]
    os.mkdir(os.path.join(work, "o"))
    with open(os.path.join(work, "q.txt"), "w") as f:
        f.writelines(q + "\n" for q, _ in queries)
    out = run(work, "queries.html", """COPY FILE='q.txt' TS='`' TO qs /COPY
FOR NAME=qs ROWNUM=n DO
h = DBFIND('xc', qs[1, n], 0, 0, 'RECORD', 'o/' + n + '.txt')
DISPLAY n + ' ' + DBRESULTS[1,1] + ' ' + DBRESULTS[5,1] + ' ' + DBRESULTS[1,2] + LF /DISPLAY
/FOR
""")
    status = out.splitlines()

    sql = ["CREATE TABLE t (record INTEGER PRIMARY KEY, who TEXT, city TEXT, num INTEGER, amt INTEGER, born TEXT, rate REAL, note TEXT);",
           "CREATE TABLE words (record INTEGER, word TEXT);", "BEGIN;"]
    for r in live:
        sql.append("INSERT INTO t VALUES (%d, %s, %s, %d, %d, '%s', %r, %s);" % (
            r["RECORD"], sql_text(r["WHO"][:10]), sql_text(r["CITY"][:12]), r["NUM"], r["AMT"], r["BORN"].isoformat(),
            r["RATE"], sql_text(r["NOTE"][:14])))
        for w in words(r["WHO"][:10] + " " + r["CITY"][:12] + " " + r["NOTE"][:14]):
            sql.append("INSERT INTO words VALUES (%d, %s);" % (r["RECORD"], sql_text(w)))
    sql.append("COMMIT;")
    sql.append("CREATE INDEX words_word ON words (word, record);")
    for i, (_, cond) in enumerate(queries, 1):
        sql.append("SELECT %d, (SELECT group_concat(record, ' ') FROM t WHERE %s);" % (i, cond))
    if args.keep:
        open(os.path.join(work, "ref.sql"), "w").write("\n".join(sql) + "\n")
    ref = subprocess.run(["sqlite3", "-batch", ":memory:"], input="\n".join(sql) + "\n", capture_output=True, text=True)
    if ref.returncode != 0 or ref.stderr:
        sys.exit("sqlite3: " + ref.stderr[:2000])
    expected = {}
    for line in ref.stdout.splitlines():
        n, _, hits = line.partition("|")
        expected[int(n)] = sorted(int(x) for x in hits.split()) if hits else []

    failures = []
    for i, (q, cond) in enumerate(queries, 1):
        line = status[i - 1] if i - 1 < len(status) else ""
        parts = line.split(" ", 3)
        path = os.path.join(work, "o", "%d.txt" % i)
        got = []
        if os.path.exists(path):
            with open(path) as f:
                got = sorted(int(x.strip().strip('"')) for x in f if x.strip())
        if len(parts) < 3 or parts[0] != str(i) or parts[1] != "TRUE" or int(parts[2]) != len(expected[i]) or got != expected[i]:
            missing = sorted(set(expected[i]) - set(got))[:10]
            extra = sorted(set(got) - set(expected[i]))[:10]
            failures.append("query %d: %s\n  sql: %s\n  engine: %s\n  missing %s extra %s" % (i, q, cond, line, missing, extra))
    if failures:
        sys.exit("%d of %d queries differ:\n%s" % (len(failures), len(queries), "\n".join(failures[:10])))
    print("%d queries over %d records agree with sqlite3" % (len(queries), len(live)))
