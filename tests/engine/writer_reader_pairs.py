#!/usr/bin/env python3
"""What the engine writes, its reader reads back: each writer and its reader through the real
engine, fed every byte value (1 to 255, as ASCII makes them) and sizes just under, at and over
the reader's bounds. A value the format cannot carry is refused by the writer with its reason;
no pair answers done and reads back something else.

    writer_reader_pairs.py KARVIS KARVIS-PATCH"""
import os
import re
import subprocess
import sys
import tempfile

from cgi_site import install, program, start_env, BASE_ENV

karvis, patch = (os.path.abspath(a) for a in sys.argv[1:3])
failures = []

CONF = """DocumentPath {root}
KARVISPrivate {root}
KARVISCache {root}/cache
DomainName example.com
Timeout 20
BackLimit 10
"""

# A loop over every byte b; BODY sees b (the byte) and n (its code) and adds to out what went
# wrong ("F") or was refused ("R") for n.
EVERY_BYTE = """out = ''
n = 1
WHILE n < 256 DO
  b = ASCII(n)
%s
  n = n + 1
/WHILE
DISPLAY out + ';' /DISPLAY
"""


def page_run(code, files=None):
    """The output of a command-line run of `code` in a fresh folder (with `files`)."""
    with tempfile.TemporaryDirectory(prefix="karvis-pairs-") as root:
        os.makedirs(os.path.join(root, "cache"))
        for name, content in (files or {}).items():
            with open(os.path.join(root, name), "w") as f:
                f.write(content)
        with open(os.path.join(root, "page.html"), "w") as f:
            f.write(code)
        with open(os.path.join(root, "k.conf"), "w") as f:
            f.write(CONF.format(root=root))
        done = subprocess.run([karvis, "page.html", "k.conf"], cwd=root, capture_output=True, timeout=600)
        return done.stdout.decode("latin-1") + done.stderr.decode("latin-1")


# ---------------------------------------------------------------------------------------------
# Library and database pairs, run from the command line: (name, page code, expected output).

CSV = EVERY_BYTE % """  t = FILLTABLE(2, 1, 'a' + b + 'z')
  t = PUTITEM(t, 2, 1, b)
  u = FILLTABLE(2, 1, b)
  u = PUTITEM(u, 2, 1, 'x')
  c = TABLETOCSV(t)
  IF c = 'ERROR' THEN out = out + '1t' + n + 'R ' ELSE IF ISTABLEEQX(CSVTOTABLE(c), t) <> 'TRUE' THEN out = out + '1t' + n + 'F ' /IF /IF
  c = TABLETOCSV(u)
  IF c = 'ERROR' THEN out = out + '1u' + n + 'R ' ELSE IF ISTABLEEQX(CSVTOTABLE(c), u) <> 'TRUE' THEN out = out + '1u' + n + 'F ' /IF /IF
  c = TABLETOCSV(t, ';', '^')
  IF c = 'ERROR' THEN out = out + '3t' + n + 'R ' ELSE IF ISTABLEEQX(CSVTOTABLE(c, ';', '^'), t) <> 'TRUE' THEN out = out + '3t' + n + 'F ' /IF /IF
  c = TABLETOCSV(u, ';', '^')
  IF c = 'ERROR' THEN out = out + '3u' + n + 'R ' ELSE IF ISTABLEEQX(CSVTOTABLE(c, ';', '^'), u) <> 'TRUE' THEN out = out + '3u' + n + 'F ' /IF /IF"""

def ts_pairs():
    """COPY TO FILE with TS= and COPY FILE with the same TS=, for three specifications."""
    body = ["  t = FILLTABLE(2, 2, 'a' + b + 'z')", "  t = PUTITEM(t, 2, 1, b)", "  t = PUTITEM(t, 2, 2, b + 'y' + b)"]
    for tag, spec in (("c", ","), ("s", ";"), ("q", '|"\\\\')):
        body.append("  COPY t TO FILE='o.txt' TS='%s' /COPY" % spec)
        body.append("  IF system.filestatus = 'FALSE' THEN out = out + '%s' + n + 'R ' ELSE" % tag)
        body.append("    COPY FILE='o.txt' TS='%s' TO r /COPY" % spec)
        body.append("    IF ISTABLEEQX(r, t) <> 'TRUE' THEN out = out + '%s' + n + 'F ' /IF" % tag)
        body.append("  /IF")
    return EVERY_BYTE % "\n".join(body)


def db_pairs():
    """DBEXPORT of a record for every byte (but 26) and DBIMPORT of that file into an empty copy
    of the database: every field comes back as the first database gives it. Then byte 26, which
    an import file cannot hold, and a carriage return and line feed inside a field."""
    return """x = DBCREATE('one') x = DBCREATE('two')
n = 1
WHILE n < 256 DO
  IF n <> 26 THEN a = 'p' + ASCII(n) + 'q' b = 'r' + ASCII(n) x = DBADD('one', 'a b') /IF
  n = n + 1
/WHILE
a = 'p' + ASCII(13) + ASCII(10) + 'q' b = ASCII(13) + ASCII(10) x = DBADD('one', 'a b')
r = DBEXPORT('one', 'o.csv') DISPLAY r[1,1] + r[2,1] + ';' /DISPLAY
r = DBIMPORT('two', 'o.csv', ',', ',A,B', 'N') DISPLAY r[1,1] + r[2,1] + ';' /DISPLAY
out = '' n = 1
WHILE n < 256 DO
  x = DBGETREC('one', n, 'CURR') a1 = A b1 = B
  x = DBGETREC('two', n, 'CURR')
  IF ISTABLEEQX(a1, A) <> 'TRUE' OR ISTABLEEQX(b1, B) <> 'TRUE' THEN out = out + n + 'F ' /IF
  n = n + 1
/WHILE
DISPLAY out + ';' /DISPLAY
x = DBCREATE('one')
a = 'p' + ASCII(26) + 'q' x = DBADD('one', 'a')
r = DBEXPORT('one', 'o26.csv') DISPLAY r[1,1] + '|' + r[1,2] + '|' + ISFILE('o26.csv') + ';' /DISPLAY
"""


SCHEMA = "A,STR,N,4\nB,STR,N,4\n"
WIDE = "A,STR,N,20\nB,STR,N,200\n"


def import_sizes():
    """Short lines into wide fields: each line is a whole record of 222 bytes, so an import may
    take some 130,000 lines of "a,b" (the allowance) and no more; what it refuses leaves the
    database as it was."""
    lines = []
    for count in (100000, 160000):
        lines.append("COPY REPEAT('a,b' + nl, %d) TO FILE='in%d.csv' /COPY" % (count, count))
        lines.append("r = DBIMPORT('wide', 'in%d.csv', ',', 'A,B', 'N') DISPLAY r[1,1] + r[2,1] + '|' + r[1,2] + ';' /DISPLAY"
                     % count)
    return "nl = '\n'\nx = DBCREATE('wide')\n" + "\n".join(lines) + "\nDISPLAY DBSTATUS('wide') /DISPLAY\n"


def xml_pairs():
    """XMLEDITATTR of a value holding each byte (and of an empty value followed by another
    attribute), XMLGETATTRVALUE back."""
    return EVERY_BYTE % """  v = 'a' + b + 'z'
  x = XMLEDITATTR('<e y="1"/>', '<e>', 'k', v)
  IF x = 'ERROR' THEN out = out + n + 'R ' ELSE IF ISTABLEEQX(XMLGETATTRVALUE(x, '<e>', 'k'), v) <> 'TRUE' THEN out = out + n + 'F ' /IF /IF
  x = XMLEDITATTR(XMLEDITATTR('<e>', '<e>', 'k', ''), '<e>', 'm', v)
  IF x <> 'ERROR' AND XMLGETATTRVALUE(x, '<e>', 'k') <> '' THEN out = out + 'e' + n + 'F ' /IF"""


def csv_sizes():
    """The CSV readers' bound: 85,000 rows of ten one-digit cells (27 MB of cells for 1.7 MB of
    text) are read; tables of empty cells at and over what their text allows are read and
    refused."""
    return """nl = '
'
digits = REPEAT(REPEAT('1,', 9) + '1' + nl, 85000)
COPY digits TO FILE='digits.csv' /COPY
COPY FILE='digits.csv' TS=',' TO d /COPY
t = CSVTOTABLE(digits)
DISPLAY ROWS(t) + 'x' + COLS(t) + '|' + ROWS(d) + system.filestatus + ';' /DISPLAY
empty = REPEAT(REPEAT(';', 999) + nl, 599) + REPEAT(';', 999)
t = CSVTOTABLE(empty, ';', '') DISPLAY ROWS(t) + ':' + t[1,1] + ';' /DISPLAY
empty = REPEAT(REPEAT(';', 999) + nl, 699) + REPEAT(';', 999)
t = CSVTOTABLE(empty, ';', '') DISPLAY ROWS(t) + ':' + t[1,1] + ';' /DISPLAY
"""


LIBRARY = [
    ("TABLETOCSV and CSVTOTABLE", CSV, "1t10R 1u10R 3t10R 3u10R 1t94R 1u94R 3u94R ;"),
    ("COPY TO FILE TS= and COPY FILE TS=", ts_pairs(), "s13R c26R s26R q26R ;"),
    ("DBEXPORT and DBIMPORT", db_pairs(),
     "TRUE255;TRUE255;;FALSE|Field A of record 0 holds the byte 26, which ends the file for its reader|FALSE;"),
    ("XMLEDITATTR and XMLGETATTRVALUE", xml_pairs(), "34R ;"),
    ("CSV of one-digit cells, and tables of empty cells at and over the bound", csv_sizes(),
     "85001x10|85000TRUE;600:;1:ERROR;"),
]


def library_pairs():
    for name, code, want in LIBRARY:
        files = {"one.conf": SCHEMA, "two.conf": SCHEMA, "wide.conf": WIDE}
        got = page_run(code, files)
        if got != want:
            failures.append("%s: got %r, want %r" % (name, got[-600:], want))


def import_pair():
    got = page_run(import_sizes(), {"wide.conf": WIDE})
    first, second = got.split(";")[:2]
    if first != "TRUE100000|OK":
        failures.append("DBIMPORT of 100,000 short lines into wide fields: got %r" % got[-400:])
    if not second.startswith("FALSE0|Import of 160000 lines would write 36960000 bytes of records"):
        failures.append("DBIMPORT of 160,000 short lines into wide fields is not refused: got %r" % got[-400:])


# ---------------------------------------------------------------------------------------------
# Session pairs: the save of a page view and the next request's load, through CGI runs.

ALL_BYTES = "+".join("ASCII(%d)" % n for n in range(1, 256) if chr(n) not in '"<>&')


def cgi(root, env, body=b""):
    r = subprocess.run([program(root)], cwd=root, env=env, input=body, capture_output=True, timeout=600)
    return r.stdout.decode("latin-1"), r.returncode


def click(root, page, pattern):
    """The request of the first link in `page` that matches `pattern` (its PATH_INFO)."""
    m = re.search(pattern, page)
    if not m:
        return None
    env = dict(BASE_ENV, SCRIPT_NAME="/cgi-bin/karvis.cgi", PATH_INFO=m.group(1), REQUEST_METHOD="GET")
    return cgi(root, env)


def session_pairs():
    links = "".join('<a href="n.html">%d</a>\n' % i for i in range(10001))
    pages = {
        # A link argument of every byte but those that end the attribute or the tag.
        "index.html": "<< x = %s >>\n<a href=\"r.html\" name=\"v\" value=\"<< DISPLAY x /DISPLAY >>\">r</a>\n"
                      "<a href=\"area.html\">area</a> <a href=\"many.html\">many</a>"
                      " <a href=\"cells.html\">cells</a>\n" % ALL_BYTES,
        "r.html": "<< x = %s >><p>same=<< ISTABLEEQX(v, x) >>.</p>\n" % ALL_BYTES,
        # A text area filled with a value that begins with a line end.
        "area.html": "<< t = ASCII(10) + 'x' + ASCII(13) + ASCII(10) + 'y' >><form action=\"r.html\">"
                     "<textarea name=\"t\">old</textarea></form>\n",
        # More links than the old bound of 10,000 records a page view.
        "many.html": links,
        "n.html": "<p>next</p>\n",
        # A table whose cells would cost its next load more than its file allows.
        "cells.html": "<< big = FILLTABLE(1000, 4000, '') >><p>cells</p>\n",
        "kept.html": "<< t = FILLTABLE(1000, 500, '') >><a href=\"back.html\">back</a>\n",
        "back.html": "<p>rows=<< ROWS(t) >>.</p>\n",
        "restart.html": "<p>restarted</p>\n",
    }
    with tempfile.TemporaryDirectory(prefix="karvis-pairs-") as root:
        install(root, karvis, patch, pages)
        with open(os.path.join(root, "private/system/conf/access.conf"), "a") as f:
            f.write("kept.html\nrestart.html\n")
        first, _ = cgi(root, start_env())

        out = (click(root, first, r'karvis\.cgi(/[0-9.]+)"[^>]*>r<') or ("", 0))[0]
        if "same=TRUE." not in out:
            failures.append("a link argument of every byte does not come back: %r" % out[-300:])

        out = (click(root, first, r'karvis\.cgi(/[0-9.]+)"[^>]*>area<') or ("", 0))[0]
        if '<textarea name="t">\n\nx\r\ny</textarea>' not in out:
            failures.append("a text area's value that begins with a line feed loses it: %r" % out[-300:])

        many = (click(root, first, r'karvis\.cgi(/[0-9.]+)"[^>]*>many<') or ("", 0))[0]
        out = click(root, many, r'karvis\.cgi(/[0-9.]+)"[^>]*>10000<')
        if not out or "next" not in out[0]:
            failures.append("the last of 10,001 links does not lead on: %r" % ((out or ("",))[0][-300:]))

        out = (click(root, first, r'karvis\.cgi(/[0-9.]+)"[^>]*>cells<') or ("", 0))[0]
        if "would take more memory to load than their file" not in out:
            failures.append("a table of four million empty cells is saved: %r" % out[-300:])
        # The refused save left the session as it was: its links lead on.
        out = (click(root, first, r'karvis\.cgi(/[0-9.]+)"[^>]*>area<') or ("", 0))[0]
        if "<textarea" not in out:
            failures.append("the session does not go on after a refused save: %r" % out[-300:])

        kept, _ = cgi(root, dict(start_env(), PATH_INFO="/kept.html"))
        out = (click(root, kept, r'karvis\.cgi(/[0-9.]+)"[^>]*>back<') or ("", 0))[0]
        if "rows=500." not in out:
            failures.append("a table of half a million empty cells does not come back: %r" % out[-300:])


library_pairs()
import_pair()
session_pairs()
if failures:
    sys.exit("\n".join(failures))
print("ok")
