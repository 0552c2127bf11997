#!/usr/bin/env python3
"""Every reader of language/reader_builtins.tbl, run through the real engine on generated inputs
of several shapes at two sizes: the run holds at most 8 times its input and 24 MB (the engine's
own count, as RunMemoryLimit bounds it), leaves at most as much on the disk, and its processor
time grows with the input, not faster. The table itself is checked against the registry: a row
that reaches files, the database or the network must be listed there.

    reader_costs.py KARVIS SOURCE_DIR"""
import os
import re
import resource
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from mail_servers import loopback_address110  # noqa: E402
from net_peer import ScriptedPeer  # noqa: E402

KARVIS = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
RATIO, ALLOWANCE_MB = 8, 24
# The larger input is this many times the smaller; a reader linear in its input takes about as
# many times the processor time, one quadratic in it the square.
GROWTH = 8
# How much more than its share of the growth the larger run may take: the noise of a busy
# machine and an n log n. A run past it is measured once more, and the faster run counts.
SLACK = 4

failures = []


def registry_rows():
    """(keyword, parameters) of every call form of the registry."""
    with open(os.path.join(SOURCE, "language/registry.tbl")) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#") or words[0] in ("include", "context"):
                continue
            if len(words) > 2 and words[1] != "keyword":
                yield words[0], words[2]


def reader_table():
    """{keyword: (kind, unreached reason or None)} from the readers' table."""
    table = {}
    with open(os.path.join(SOURCE, "language/reader_builtins.tbl")) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            keyword, kind, *rest = line.split(None, 2)
            note = rest[0] if rest else ""
            if kind not in ("text", "file", "peer", "none") or (note and not note.startswith("unreached: ")):
                failures.append("readers' table: bad line %r" % line)
            if keyword in table:
                failures.append("readers' table: %s listed twice" % keyword)
            table[keyword] = (kind, note[len("unreached: "):] if note else None)
    return table


# ---------------------------------------------------------------------------------------------
# Inputs. Each shape gives the files of a run for a size in bytes.

def text_file(make):
    return lambda size: {"in.txt": make(size)}


def repeat_to(unit, size, head=b"", tail=b""):
    return head + unit * max(1, (size - len(head) - len(tail)) // len(unit)) + tail


GRID = text_file(lambda size: repeat_to(b"x," * 999 + b"x\n", size))
SHORT_ROWS = text_file(lambda size: repeat_to(b"x\n", size))
QUOTED = text_file(lambda size: repeat_to(b'"a b",' * 99 + b'"c"\n', size))
TABS = text_file(lambda size: repeat_to(b"x\t" * 99 + b"x\n", size))
EMPTY_CELLS = text_file(lambda size: repeat_to(b";" * 999 + b"\n", size))
ONE_DIGIT = text_file(lambda size: repeat_to(b"1," * 9 + b"1\n", size))
LIST = text_file(lambda size: repeat_to(b"a,", size))
RECORDS = text_file(lambda size: repeat_to(b'<r><b year="2001" n="x y z">text</b></r>', size, b"<a>", b"</a>"))
UNCLOSED = text_file(lambda size: repeat_to(b"<a><b>", size))  # a same-named tag would close the last
ATTRIBUTES = text_file(lambda size: repeat_to(b"x=1 ", size, b"<a ", b"y=2>"))
QUOTED_ATTRIBUTES = text_file(lambda size: repeat_to(b'x="1" ', size, b"<a ", b"y=2>"))
EMPTY_ATTRIBUTES = text_file(lambda size: repeat_to(b'x="" ', size, b"<a ", b"y=2>"))
SIBLINGS = text_file(lambda size: repeat_to(b"<b/>", size, b"<a>", b"</a>"))
SAME_START = text_file(lambda size: b"".join(b"same%07d " % i for i in range(size // 12)))
WORDS = text_file(lambda size: repeat_to(b"the quick brown fox jumps over a lazy dog\n", size))
HTML = text_file(lambda size: repeat_to(b"<p class=x>fish &amp; chips <b>caf&eacute;</b></p>\n", size,
                                        b"<html><head><title>t</title></head><body>", b"</body></html>"))
ONE_LINE = text_file(lambda size: b"x" * size)
# Far more text than the input it packs into: what ENCRYPT and FILECRAM make of it is the input.
FAR_MORE = text_file(lambda size: b"x" * (size * 16))
ONE_LETTER_WORDS = text_file(lambda size: repeat_to(b"a ", size))


def zqr(codes):
    """A ZQR stream of the codes: the header, then two 12-bit codes in three bytes."""
    codes = list(codes) + [256]
    out = bytearray(b"ZQR22")
    for i in range(0, len(codes) - 1, 2):
        a, b = codes[i], codes[i + 1]
        out += bytes([a >> 4, ((a & 15) << 4) | (b >> 8), b & 255])
    if len(codes) % 2:
        out += bytes([codes[-1] >> 4, (codes[-1] & 15) << 4])
    return bytes(out)


# ZQR data no writer of the engine makes: runs of one letter, each code one letter longer than the
# last up to 1,500 letters, then a fresh dictionary: about 500 times its size.
def ramps(size):
    ramp = [ord("x")] + list(range(258, 258 + 1500)) + [257]
    return zqr(ramp * max(1, int(size / 1.5) // len(ramp)))


RAMPS = lambda size: {"in.zqr": ramps(size)}

# A peer's answer: the key PEER of a shape's files holds what a scripted peer on 127.0.0.1 plays
# (its steps), and the page code's {url} or {address} names it. What the peer sends counts as
# the run's input.
PEER = "peer"


def web_reply(reply):
    return lambda size: {PEER: ("web", [("request",), ("send", reply(size)), ("close",)])}


ANNOUNCED_LENGTH = web_reply(lambda size: b"HTTP/1.0 200 OK\r\nContent-Length: 2000000000\r\n\r\n" + b"x" * size)
ANNOUNCED_CHUNK = web_reply(lambda size: b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\n"
                            + b"x" * size)
TINY_CHUNKS = web_reply(lambda size: b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                        + b"1\r\nx\r\n" * (size // 6) + b"0\r\n\r\n")
LONG_HEADER = web_reply(lambda size: b"HTTP/1.0 200 OK\r\nLong: " + b"h" * size + b"\r\n\r\nend")
HEADER_LINES = web_reply(lambda size: b"HTTP/1.0 200 OK\r\n" + b"H: v\r\n" * (size // 6) + b"\r\nend")
INTERIM_HEADS = web_reply(lambda size: b"HTTP/1.1 100 Continue\r\n\r\n" * (size // 25) + b"HTTP/1.1 200 OK\r\n\r\nend")


def pop3_message(listed, message):
    """A POP3 peer that lists one message of `listed` bytes and sends `message` for it."""
    def shape(size):
        body = message(size)
        size_of = listed if listed is not None else len(body)
        return {"box/old.txt": b"x\r\n", PEER: ("pop3", [
            ("send", b"+OK ready\r\n"), ("line",), ("send", b"+OK\r\n"), ("line",), ("send", b"+OK\r\n"),
            ("line",), ("send", b"+OK 1 %d\r\n" % size_of), ("line",), ("send", b"+OK\r\n1 %d\r\n.\r\n" % size_of),
            ("line",), ("send", b"+OK\r\n" + body + b".\r\n"), ("line",), ("send", b"+OK\r\n"), ("close",)])}
    return shape


LISTED_FAR_MORE = pop3_message(2000000000, lambda size: b"x" * size)
LISTED_WRAPPING = pop3_message(9223372036854775807, lambda size: b"x" * size)
SHORT_MAIL_LINES = pop3_message(None, lambda size: b"x\r\n" * (size // 3))


# A font directory: its log.log and glyph files of a few shapes.
def font(glyphs):
    return lambda size: dict({"font/log.log": b"96,96\n"}, **glyphs(size))


WIDE_GLYPH = font(lambda size: {"font/065.txt": b"0,5,4,5\n" + (b"x" * 999 + b"\n") * (size // 1000)})
TALL_GLYPH = font(lambda size: {"font/065.txt": b"0,5,4,5\n" + b"x\n" * (size // 2)})
# One long row over many short ones.
WIDE_THEN_TALL = font(lambda size: {"font/065.txt": b"0,5,4,5\n" + b"x" * (size // 2) + b"\n" + b"x\n" * (size // 4)})
MANY_GLYPHS = font(lambda size: {"font/%03d.txt" % c: b"0,5,4,5\n" + (b"x" * 99 + b"\n") * (size // 25600 + 1)
                                 for c in range(256)})


def pack(entries):
    return (b"\x01\xff\x01\xffKARVISPACKFILE:1.4\x03DEFAULTDIRNAME:\x03ICONFILE:\x03ICONNAME:\x03HREFNAME:\x03"
            + entries)


DIR_ENTRIES = lambda size: {"in.pak": pack(b"".join(b"d%06d;DIR;0;" % i for i in range(size // 13)))}
FILE_ENTRIES = lambda size: {"in.pak": pack(b"".join(b"f%06d;PRIVATE;1;x" % i for i in range(size // 18)))}
# One name of many steps: each entry of it would make a directory of each step.
DEEP_NAMES = lambda size: {"in.pak": pack(b"".join(
    (b"/".join(b"s%d" % k for k in range(60)) + b"/f%06d;PRIVATE;0;" % i) for i in range(size // 260)))}

# Short lines into a wide schema: each line becomes a record of some 230 bytes.
SHORT_LINES = lambda size: {"in.csv": repeat_to(b"a,b\n", size), "wide.conf": b"A,STR,N,20\nB,STR,N,200\n"}

# A GIF of one 1 x 1 screen with two colours, and its empty frames.
GIF_HEAD = b"GIF89a\x01\x00\x01\x00\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff"
GIF_FRAME = b"\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00"
GIF_FRAMES = lambda size: {"in.gif": GIF_HEAD + GIF_FRAME * (size // len(GIF_FRAME)) + b"\x3b"}

MAIL_HEAD = b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
TINY_PARTS = lambda size: {"box/in.txt": repeat_to(b"--b\r\n\r\nx\r\n", size, MAIL_HEAD)}
EMPTY_PARTS = lambda size: {"box/in.txt": repeat_to(b"--b\r\n\r\n", size, MAIL_HEAD, b"--b--\r\n")}

# Pages that make a reader's input from a plain file before the measured run: the engine's own
# formats, which only the engine writes.
ENCRYPT_ONE = "COPY FILE='in.txt' TO x /COPY COPY ENCRYPT(x, 'k') TO FILE='enc.txt' /COPY ok = FILEREMOVE('in.txt')"
ENCRYPT_MANY = ("COPY FILE='in.txt' TO x /COPY COPY TABLETOLIST(ENCRYPT(LISTTOCOL(x, ','), 'k'), ',') "
                "TO FILE='enc.txt' /COPY ok = FILEREMOVE('in.txt')")
CRAM = "ok = FILECRAM('in.txt', 'in.zqr') ok = FILEREMOVE('in.txt')"
SCRAMBLE = "ok = FILESCRAMBLE('in.txt', 'p', 'm')"

READ_TEXT = "COPY FILE='in.txt' TO x /COPY "
XML_PATH = "'<a>'"  # every shape's first element


def xml_call(keyword, arity):
    """A call of an XML form on x, its arguments by its arity."""
    record = "REC" in keyword
    args = ["x", "2" if record else XML_PATH] + ["'y'", "'z'"][:arity - 2]
    return "%s(%s)" % (keyword, ", ".join(args))


def recipes():
    """{keyword: [(shape label, files of a size, page code, preparing page or None)]}."""
    r = {}
    shown = lambda call: READ_TEXT + "DISPLAY LENGTH(TABLETOCSV(%s)) /DISPLAY" % call
    r["CSVTOTABLE"] = [("grid", GRID, shown("CSVTOTABLE(x)"), None),
                       ("short rows", SHORT_ROWS, shown("CSVTOTABLE(x)"), None),
                       ("quoted", QUOTED, shown("CSVTOTABLE(x)"), None),
                       ("empty cells", EMPTY_CELLS, shown("CSVTOTABLE(x, ';', '')"), None),
                       ("one-digit cells", ONE_DIGIT, shown("CSVTOTABLE(x)"), None)]
    copy = lambda ts: ("COPY FILE='in.txt' TS=%s TO t /COPY DISPLAY ROWS(t) + system.filestatus /DISPLAY" % ts)
    r["COPY"] = [("grid", GRID, copy("','"), None), ("short rows", SHORT_ROWS, copy("','"), None),
                 ("quoted", QUOTED, copy("','"), None), ("tabs", TABS, copy("'\t'"), None),
                 ("empty cells", EMPTY_CELLS, copy("';'"), None), ("one-digit cells", ONE_DIGIT, copy("','"), None)]
    r["LISTTOCOL"] = [("list", LIST, shown("LISTTOCOL(x, ',')"), None)]
    r["LISTTOROW"] = [("list", LIST, shown("LISTTOROW(x, ',')"), None)]
    unencrypt = "COPY FILE='enc.txt' TO x /COPY DISPLAY LENGTH(TABLETOCSV(UNENCRYPT(LISTTOCOL(x, ','), 'k'))) /DISPLAY"
    r["UNENCRYPT"] = [("one cell of one letter", FAR_MORE, unencrypt, ENCRYPT_ONE),
                      ("many cells", LIST, unencrypt, ENCRYPT_MANY)]
    arity = {k: int(s.strip("()")) for k, s in ((k, p) for k, p in registry_shapes()) if k.startswith("XML")}
    for keyword, n in arity.items():
        r[keyword] = [(label, shape, shown(xml_call(keyword, n)), None)
                      for label, shape in (("records", RECORDS), ("unclosed nesting", UNCLOSED),
                                           ("attributes", ATTRIBUTES), ("siblings", SIBLINGS))]
    for keyword in ("XMLGETATTRVALUE", "XMLGETATTRVALUEX"):
        r[keyword] += [(label, shape, shown("%s(x, '<a>', 'y')" % keyword), None)
                       for label, shape in (("quoted attributes", QUOTED_ATTRIBUTES),
                                            ("empty attributes", EMPTY_ATTRIBUTES))]
    r["DBIMPORT"] = [("short lines into wide fields", SHORT_LINES,
                      "x = DBCREATE('wide') DISPLAY TABLETOLIST(DBIMPORT('wide', 'in.csv', ',', 'A,B', 'N'), '|') "
                      "/DISPLAY", None)]
    fileread = "ok = FILEOPEN('in.txt') n = 0 WHILE n < 3 DO n = n + 1 DISPLAY LENGTH(FILEREAD('in.txt')) /DISPLAY /WHILE"
    r["FILEREAD"] = [("one line", ONE_LINE, fileread, None), ("short lines", SHORT_ROWS, fileread, None)]
    index = lambda mode, out: ("DISPLAY TABLETOLIST(FILEINDEX('in.txt', 'out.txt', 'tag', '%s', '%s'), '|') /DISPLAY"
                               % (mode, out))
    r["FILEINDEX"] = [("words sharing their first letters", SAME_START, index("TEXT", "UNIQUE"), None),
                      ("words", WORDS, index("TEXT", ""), None), ("html", HTML, index("HTML", "UNIQUE"), None),
                      ("one-letter words", ONE_LETTER_WORDS, index("TEXT", ""), None),
                      ("one-letter words, unique", ONE_LETTER_WORDS, index("TEXT", "UNIQUE"), None)]
    r["FILECRAM"] = [("words", WORDS, "ok = FILECRAM('in.txt', 'out.zqr') DISPLAY TABLETOLIST(TAGRESULTS, '|') /DISPLAY", None)]
    uncram = "ok = FILEUNCRAM('in.zqr', 'out.txt') DISPLAY TABLETOLIST(TAGRESULTS, '|') /DISPLAY"
    r["FILEUNCRAM"] = [("one letter", FAR_MORE, uncram, CRAM), ("words", WORDS, uncram, CRAM),
                       ("ramps of one letter", RAMPS, uncram, None)]
    r["FILESCRAMBLE"] = [("words", WORDS, "DISPLAY FILESCRAMBLE('in.txt', 'p', 'm') /DISPLAY", None)]
    r["FILEUNSCRAMBLE"] = [("words", WORDS, "DISPLAY LENGTH(FILEUNSCRAMBLE('in.txt')) /DISPLAY", SCRAMBLE)]
    r["ISSCRAMBLE"] = [("words", WORDS, "DISPLAY ISSCRAMBLE('in.txt') /DISPLAY", SCRAMBLE)]
    packs = (("directories", DIR_ENTRIES), ("files", FILE_ENTRIES), ("deep names", DEEP_NAMES))
    on_pack = lambda call: [(label, shape, "DISPLAY LENGTH(TABLETOCSV(%s)) /DISPLAY" % call, None)
                            for label, shape in packs]
    r["SYSPACKLIST"] = on_pack("SYSPACKLIST('in.pak')")
    r["SYSPACKSTAT"] = on_pack("SYSPACKSTAT('in.pak')")
    r["ISPACKFILE"] = on_pack("ISPACKFILE('in.pak')")
    r["ISINPACKFILE"] = on_pack("ISINPACKFILE('in.pak', 'none')")
    r["SYSUNPACK"] = on_pack("SYSUNPACK('in.pak', 'out')")
    r["SYSUNPACKFILE"] = on_pack("SYSUNPACKFILE('in.pak', 'none', 'out.txt')")
    r["GIFLOAD"] = [("empty frames", GIF_FRAMES, "DISPLAY GIFLOAD('in.gif', 'g') /DISPLAY", None)]
    r["GIFLOADFONT"] = [("empty frames", GIF_FRAMES, "DISPLAY GIFLOADFONT('in.gif', 'g') /DISPLAY", None)]
    r["ISGIFFILE"] = [("empty frames", GIF_FRAMES, "DISPLAY ISGIFFILE('in.gif') /DISPLAY", None)]
    web = "DISPLAY LENGTH(NETWEB('{url}', '', '60', 'GET', '', '')) + TABLETOLIST(netresults, '|') /DISPLAY"
    web_file = "DISPLAY LENGTH(TABLETOCSV(NETWEB('{url}', '', '60', 'GET', '', '', 'out.txt'))) /DISPLAY"
    r["NETWEB"] = [("an announced length", ANNOUNCED_LENGTH, web, None),
                   ("an announced chunk", ANNOUNCED_CHUNK, web, None),
                   ("tiny chunks", TINY_CHUNKS, web_file, None), ("one long header line", LONG_HEADER, web_file, None),
                   ("many header lines", HEADER_LINES, web, None), ("interim heads", INTERIM_HEADS, web, None)]
    pop = lambda call: ("DISPLAY TABLETOLIST(NETMAILOPEN('1', '{address}', 'u', 'p', '60'), '|') /DISPLAY "
                        "DISPLAY TABLETOLIST(%s, '|') /DISPLAY" % call)
    for keyword, call in (("NETMAILGETMSG", "NETMAILGETMSG('1', '1', 'box', '', '')"),
                          ("NETMAILGETALL", "NETMAILGETALL('1', 'N', 'box', '', '')")):
        r[keyword] = [("a listed size far beyond what comes", LISTED_FAR_MORE, pop(call), None),
                      ("a listed size that wraps a sum", LISTED_WRAPPING, pop(call.replace("''", "'1000000'", 1)), None),
                      ("short lines", SHORT_MAIL_LINES, pop(call), None)]
    make_font = "DISPLAY GIFMAKEFONT('font', 'f.fnt', 0, 0, 0, 0, '') /DISPLAY"
    r["GIFMAKEFONT"] = [("a wide glyph", WIDE_GLYPH, make_font, None), ("a tall glyph", TALL_GLYPH, make_font, None),
                        ("a wide row over tall rows", WIDE_THEN_TALL, make_font, None),
                        ("many glyphs", MANY_GLYPHS, make_font, None)]
    unpack = "DISPLAY LENGTH(TABLETOCSV(NETMAILUNPACK('in.txt', 'box'))) /DISPLAY"
    r["NETMAILUNPACK"] = [("tiny parts", TINY_PARTS, unpack, None), ("empty parts", EMPTY_PARTS, unpack, None)]
    return r


def registry_shapes():
    with open(os.path.join(SOURCE, "language/registry.tbl")) as f:
        for line in f:
            words = line.split()
            if len(words) > 1 and re.fullmatch(r"\(\d+\)", words[1]):
                yield words[0], words[1]


# ---------------------------------------------------------------------------------------------
# Runs.

CONF = """DocumentPath {root}
KARVISPrivate {root}
KARVISCache {root}/cache
DomainName example.com
Timeout 20
BackLimit 10
RunMemoryLimit {megabytes}
"""


def disk_bytes(folder):
    total = 0
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            total += os.lstat(os.path.join(top, name)).st_blocks * 512
    return total


def run(folder, code, megabytes):
    """(output, processor seconds) of one page run."""
    with open(os.path.join(folder, "page.html"), "w") as f:
        f.write(code)
    with open(os.path.join(folder, "k.conf"), "w") as f:
        f.write(CONF.format(root=folder, megabytes=megabytes))
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run([KARVIS, "page.html", "k.conf"], cwd=folder, env={"PATH": "/usr/bin:/bin"},
                          capture_output=True, timeout=900)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    out = done.stdout.decode("latin-1")
    if done.returncode not in (0, 1) or done.stderr:
        out += "[ended %d: %s]" % (done.returncode, done.stderr.decode("latin-1")[-500:])
    return out, cpu


def start_peer(kind, steps):
    """The peer of a shape: (the peer, the page code's names for it)."""
    if kind == "pop3":
        address = loopback_address110()
        return ScriptedPeer(steps, address=address, port=110), {"address": address}
    peer = ScriptedPeer(steps, steps)
    return peer, {"url": peer.url("/in")}


def measure(files, code, prepare):
    """(what went wrong or None, processor seconds, input bytes)."""
    files = dict(files)
    peer = None
    sent = 0
    if PEER in files:
        kind, steps = files.pop(PEER)
        sent = sum(len(step[1]) for step in steps if step[0] == "send")
        peer, names = start_peer(kind, steps)
        code = code.format(**names)
    try:
        return measure_files(files, code, prepare, sent)
    finally:
        if peer:
            peer.close()


def measure_files(files, code, prepare, sent):
    with tempfile.TemporaryDirectory(prefix="karvis-reader-") as folder:
        os.makedirs(os.path.join(folder, "cache"))
        for name, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        if prepare:
            out, _ = run(folder, prepare, 4096)
            if "Problem Encountered" in out or "Karvis Error" in out or "[ended" in out:
                return "its input was not made: " + out[-300:], 0, 0
        size = sent + sum(os.path.getsize(os.path.join(top, n)) for top, _, names in os.walk(folder) for n in names
                          if n not in ("page.html", "k.conf"))
        disk = disk_bytes(folder)
        megabytes = (RATIO * size + (1 << 20) - 1) // (1 << 20) + ALLOWANCE_MB
        out, cpu = run(folder, code, megabytes)
        made = disk_bytes(folder) - disk
        if "Page run exceeded" in out or "Cannot malloc" in out or "[ended" in out or "Karvis Error" in out:
            return "ran out of %d MB for %d KB: %s" % (megabytes, size >> 10, out[-300:]), cpu, size
        if made > RATIO * size + (ALLOWANCE_MB << 20):
            return "left %d KB on the disk for %d KB" % (made >> 10, size >> 10), cpu, size
        return None, cpu, size


def main():
    table = reader_table()
    rows = list(registry_rows())
    keywords = {k for k, _ in rows} | {"COPY"}
    reaching = re.compile(r"C:FileContext|C:DbContext|C:NetContext|S:files\b|S:db\b|S:net\b")
    for keyword, params in rows:
        if reaching.search(params) and keyword not in table:
            failures.append("%s reaches files or peers but is not in the readers' table" % keyword)
    for keyword in table:
        if keyword not in keywords:
            failures.append("readers' table: %s is no built-in" % keyword)
    r = recipes()
    for keyword, (kind, unreached) in sorted(table.items()):
        if kind != "none" and not unreached and keyword not in r:
            failures.append("%s is a reader without inputs to check it on" % keyword)
    for keyword in r:
        if table.get(keyword, ("none", None))[0] == "none":
            failures.append("%s is checked but not listed as a reader" % keyword)
        elif table[keyword][1]:
            failures.append("%s is checked but listed as unreached" % keyword)
    only = sys.argv[3:]
    with tempfile.TemporaryDirectory(prefix="karvis-reader-") as folder:
        os.makedirs(os.path.join(folder, "cache"))
        base = min(run(folder, "DISPLAY 'x' /DISPLAY", 64)[1] for _ in range(3))
    small = 256 << 10
    for keyword, cases in sorted(r.items()):
        if only and keyword not in only:
            continue
        for label, shape, code, prepare in cases:
            problem, cpu_small, _ = measure(shape(small), code, prepare)
            if problem is None:
                allowed = SLACK * GROWTH * max(cpu_small - base, base)
                problem, cpu_large, _ = measure(shape(small * GROWTH), code, prepare)
                if problem is None and cpu_large - base > allowed:
                    problem, again, _ = measure(shape(small * GROWTH), code, prepare)
                    cpu_large = min(cpu_large, again)
                if problem is None and cpu_large - base > allowed:
                    problem = "took %.2f s of processor time for %d times the input that took %.2f s" % (
                        cpu_large, GROWTH, cpu_small)
            if problem:
                failures.append("%s of %s: %s" % (keyword, label, problem))
    if failures:
        sys.exit("\n".join(failures))
    print("ok")


main()
