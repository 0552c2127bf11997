#!/usr/bin/env python3
"""Hostile files read through the real engine: the run's peak memory beyond that of an empty
page stays within a small multiple of the file's size and a fixed allowance, and the built-in
answers (a refusal where the result would cost far more than its input).

    peak_against_input.py KARVIS"""
import os
import struct
import subprocess
import sys
import tempfile

KARVIS = os.path.abspath(sys.argv[1])
# The bound on what a run may take beyond an empty page's: this many times its input, and this
# many megabytes.
RATIO, ALLOWANCE_MB = 8, 24


# A GIF of one 1 x 1 screen with two colours, and one 1 x 1 image of it.
GIF_HEAD = b"GIF89a\x01\x00\x01\x00\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff"
GIF_FRAME = b"\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00"


def measure(folder, code):
    """(what the page displayed, its peak resident kilobytes): measured by GNU time, whose own
    small process is what the engine starts from."""
    with open(os.path.join(folder, "page.html"), "w") as f:
        f.write(code)
    report = os.path.join(folder, "peak.txt")
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, KARVIS, "page.html"], cwd=folder,
                          env={"PATH": "/usr/bin:/bin"}, capture_output=True, timeout=600)
    if done.returncode != 0 or done.stderr:
        sys.exit("karvis ended %d for %r: %s" % (done.returncode, code[:200], done.stderr[-2000:]))
    with open(report) as f:
        return done.stdout.decode("latin-1"), int(f.read().split()[-1])


def rle_bmp(width, height):
    """An 8-bit run-length BMP of two colours whose rows are all empty (all the first colour)."""
    rows = b"\x00\x00" * (height - 1) + b"\x00\x01"
    start = 14 + 40 + 8
    return (b"BM" + struct.pack("<IHHI", start + len(rows), 0, 0, start)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(rows), 0, 0, 2, 0)
            + b"\xff\xff\xff\x00\x00\x00\x00\x00" + rows)


ragged = ("," * 999 + "\n" + "x\n" * 5000).encode()
books = (8 << 20) // 40
shelf = b"<lib>" + b'<r><b year="2001" n="x y z">text</b></r>' * books + b"</lib>"
CASES = [
    # A ragged text: one line of 1000 fields among 5000 of one.
    ("CSVTOTABLE of a ragged text", {"ragged.txt": ragged},
     "COPY FILE='ragged.txt' TO x /COPY DISPLAY CSVTOTABLE(x) /DISPLAY", "ERROR"),
    ("COPY FILE= TS=',' of a ragged file", {"ragged.txt": ragged},
     "COPY FILE='ragged.txt' TS=',' TO t /COPY DISPLAY ROWS(t) + '|' + system.filestatus /DISPLAY", "1|FALSE"),
    ("NETMAILUNPACK of a million bytes of tiny parts",
     {"box/m.txt": b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                   + b"--b\r\n\r\nx\r\n" * 400000},
     "DISPLAY TABLETOCSV(NETMAILUNPACK('m.txt', 'box'), '|', '') /DISPLAY",
     "FALSE\nMail file has more than 1000 parts"),
    ("NETMAILUNPACK of empty parts", {"box/m.txt": b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                                                   b"boundary=b\r\n\r\n" + b"--b\r\n\r\n" * 600000 + b"--b--\r\n"},
     "DISPLAY TABLETOCSV(NETMAILUNPACK('m.txt', 'box'), '|', '') /DISPLAY", None),
    # The XML path built-ins over 8 MB: records, one tag of a million attributes, blanks.
    ("XMLGETVALUE of the last of many records", {"d.xml": shelf},
     "COPY FILE='d.xml' TO x /COPY DISPLAY XMLGETVALUE(x, '<lib><b year=\"2001\" [%d]>') /DISPLAY" % books, "text"),
    ("XMLGETATTRVALUE of a tag of a million attributes", {"d.xml": b"<a " + b"x=1 " * (2 << 20) + b"y=2>"},
     "COPY FILE='d.xml' TO x /COPY DISPLAY XMLGETATTRVALUE(x, '<a y=\"2\">', 'y') /DISPLAY", "2"),
    # Quoted values, empty or not: every one a stretch a search could otherwise remember.
    ("XMLGETATTRVALUE of a tag of 1.3 million quoted attributes", {"d.xml": b"<a " + b'x="1" ' * 1300000 + b"y=2>"},
     "COPY FILE='d.xml' TO x /COPY DISPLAY XMLGETATTRVALUE(x, '<a>', 'y') /DISPLAY", "2"),
    ("XMLGETATTRVALUE of a tag of 1.6 million empty attributes", {"d.xml": b"<a " + b'x="" ' * 1600000 + b"y=2>"},
     "COPY FILE='d.xml' TO x /COPY DISPLAY XMLGETATTRVALUE(x, '<a>', 'y') /DISPLAY", "2"),
    ("XMLGET of blanks", {"d.xml": b" " * (8 << 20)},
     "COPY FILE='d.xml' TO x /COPY DISPLAY XMLGET(x, '<a>') + '.' /DISPLAY", "."),
    ("GIFLOAD of a GIF of empty frames", {"frames.gif": GIF_HEAD + GIF_FRAME * 400000 + b"\x3b"},
     "DISPLAY GIFLOAD('frames.gif', 'g') /DISPLAY", "FALSE"),
    # Blocks of every other kind, each a few bytes: those kept (controls) cost memory and are
    # refused past what the file's size pays for; those dropped (the rest) cost their bytes.
    ("GIFLOAD of a GIF of a million control blocks",
     {"controls.gif": GIF_HEAD + b"\x21\xf9\x04\x00\x00\x00\x00\x00" * 1000000 + b"\x3b"},
     "DISPLAY GIFLOAD('controls.gif', 'g') /DISPLAY", "FALSE"),
    ("GIFLOAD of a GIF of a million comments", {"comments.gif": GIF_HEAD + b"\x21\xfe\x01x\x00" * 1000000 + b"\x3b"},
     "DISPLAY GIFLOAD('comments.gif', 'g') /DISPLAY", "TRUE"),
    ("GIFLOAD of a GIF of half a million application blocks",
     {"apps.gif": GIF_HEAD + b"\x21\xff\x0bNETSCAPE2.0\x00" * 500000 + b"\x3b"},
     "DISPLAY GIFLOAD('apps.gif', 'g') /DISPLAY", "TRUE"),
    # A few bytes that the GifPixelLimit lets claim 65,535 x 1,024 pixels: the raster they make
    # is due, and no more than it.
    ("GIFCONSTRUCTFONT of a run-length glyph of the largest width", {
        "font/LOG.LOG": struct.pack("<ii", 96, 96), "font/METRICS.MET": b"\0", "font/000.BMP": rle_bmp(65535, 1024)},
     "DISPLAY GIFCONSTRUCTFONT('font', 'f.fnt', 0, 0, 0, 0, '') /DISPLAY", "TRUE", 65535 * 1024),
]

with tempfile.TemporaryDirectory(prefix="karvis-peak-") as empty:
    _, base = measure(empty, "DISPLAY 'x' /DISPLAY")
failures = []
# A case may name the bytes its answer must hold besides: a raster its input may claim.
for label, files, code, want, *held in CASES:
    with tempfile.TemporaryDirectory(prefix="karvis-peak-") as folder:
        for name, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        out, peak = measure(folder, code)
    size = sum(len(c) for c in files.values())
    bound = (RATIO * size + sum(held)) // 1024 + ALLOWANCE_MB * 1024
    if want is not None and out != want:
        failures.append("%s: answered %r, not %r" % (label, out[:200], want))
    if peak - base > bound:
        failures.append("%s: %d KB beyond an empty page for %d KB of input (at most %d KB)"
                        % (label, peak - base, size // 1024, bound))
if failures:
    sys.exit("\n".join(failures))
print("ok")
