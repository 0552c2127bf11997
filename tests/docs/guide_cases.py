#!/usr/bin/env python3
"""Turns the examples of the page author's guide into page cases, so the guide cannot drift
from the engine.

    guide_cases.py docs/guide.md out.case

A fenced block marked `karvis` is a command-line run of its text; one marked `page` is a page
served through a CGI request as the entry page of a fresh installation. The fenced block marked
`output` that follows it holds what the run must print: all of it for a command-line run,
lines the response must contain for a page; one marked `fails` holds lines the output of a
command-line run that ends with exit code 1 must contain. A `page` block may be preceded by `files` blocks
whose first line is "--- file NAME" (more files of the installation), and its `output` block
followed by one marked `lacks`: lines the response must not contain. After those, a block marked
`post` holds a form body (its one line, form-encoded) that the visitor then posts to the first
form of the page; its own `output` and `lacks` blocks follow it. A block marked `follow` after
them is the visitor's next click: with a line of text, the link of the answer before whose text
that is; empty, the redirect the answer before sent. Its own `output` and `lacks` blocks follow
it too."""
import re
import sys
from urllib.parse import parse_qsl

SETUP = """=== setup
--- patched-karvis cgi-bin
--- file cgi-bin/karvis.conf subst
DocumentPath ${ROOT}/public
KARVISPrivate ${ROOT}/private
KARVISCache ${ROOT}/cache
DomainName example.com
Timeout 20
BackLimit 10
KARVISExtension cgi
--- file private/system/conf/access.conf
page.html
--- file private/system/conf/home.conf
page.html
--- file private/system/conf/exts.conf
html htm
--- file public/robots.txt
none
"""


def blocks(text):
    """(kind, body, line) for every fenced block."""
    out = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```(\w*)\s*$", lines[i])
        if m:
            start = i + 1
            j = start
            while j < len(lines) and lines[j] != "```":
                j += 1
            if j == len(lines):
                sys.exit("guide line %d: a fenced block has no end" % (i + 1))
            out.append((m.group(1), "\n".join(lines[start:j]), i + 1))
            i = j + 1
        else:
            i += 1
    return out


def expectations(items, n):
    """The case lines of the output block at n and of a lacks block after it; the index after them."""
    lines = []
    for want in items[n][1].split("\n"):
        if want.strip():
            lines += ["--- stdout-contains noeol", want]
    n += 1
    if n < len(items) and items[n][0] == "lacks":
        for unwanted in items[n][1].split("\n"):
            if unwanted.strip():
                lines += ["--- stdout-lacks noeol", unwanted]
        n += 1
    return lines, n


def post_step(body, line):
    """The case lines of a request that posts the body to the first form of the answer before."""
    body = body.strip()
    if not parse_qsl(body):
        sys.exit("guide line %d: a post block needs a form body such as name=value" % line)
    return ["--- capture FORM <form [^>]*karvis\\.cgi(/[^\"]+)\"", "--- step",
            "--- env GATEWAY_INTERFACE=CGI/1.1", "--- env SCRIPT_NAME=/cgi-bin/karvis.cgi",
            "--- env PATH_INFO=${FORM}", "--- env REQUEST_METHOD=POST",
            "--- env CONTENT_TYPE=application/x-www-form-urlencoded",
            "--- env CONTENT_LENGTH=%d" % len(body.encode("utf-8")), "--- env REMOTE_ADDR=127.0.0.1",
            "--- stdin noeol", body]


def follow_step(body, line):
    """The case lines of a request that follows a link of the answer before (by its text) or, for
    an empty body, the redirect it sent."""
    text = body.strip()
    if "\n" in text:
        sys.exit("guide line %d: a follow block holds one link text, or nothing for a redirect" % line)
    if text:
        capture = "--- capture NEXT karvis\\.cgi(/[0-9.]+)\"[^>]*>%s<" % re.sub(r"([.^$|?*+()\[\]{}\\])", r"\\\1", text)
    else:
        capture = "--- capture NEXT location: [^\\n]*karvis\\.cgi(/[0-9.]+)"
    return [capture, "--- step", "--- env GATEWAY_INTERFACE=CGI/1.1", "--- env SCRIPT_NAME=/cgi-bin/karvis.cgi",
            "--- env PATH_INFO=${NEXT}", "--- env REQUEST_METHOD=GET", "--- env REMOTE_ADDR=127.0.0.1"]


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    cases = []
    pending_files = []
    items = blocks(text)
    for n, (kind, body, line) in enumerate(items):
        if kind == "files":
            pending_files.append(body)
            continue
        if kind not in ("karvis", "page"):
            continue
        nxt = items[n + 1] if n + 1 < len(items) else None
        if not nxt or nxt[0] not in ("output", "fails"):
            sys.exit("guide line %d: a %s example needs an output block after it" % (line, kind))
        expected = nxt[1]
        case = ["=== case guide line %d" % line]
        for extra in pending_files:
            case.append(extra)
        pending_files = []
        if kind == "karvis" and nxt[0] == "fails":
            case += ["--- file p.html", body, "--- args p.html", "--- exit 1"]
            for want in expected.split("\n"):
                if want.strip():
                    case += ["--- stdout-contains noeol", want]
        elif kind == "karvis":
            case += ["--- file p.html", body, "--- args p.html", "--- stdout noeol", expected]
        else:
            case += ["--- file private/page.html", body,
                     "--- env GATEWAY_INTERFACE=CGI/1.1", "--- env SCRIPT_NAME=/cgi-bin/start.cgi",
                     "--- env REQUEST_METHOD=GET", "--- env REMOTE_ADDR=127.0.0.1"]
            checks, k = expectations(items, n + 1)
            case += checks
            while k < len(items) and items[k][0] in ("post", "follow"):
                if k + 1 == len(items) or items[k + 1][0] != "output":
                    sys.exit("guide line %d: a %s needs an output block after it" % (items[k][2], items[k][0]))
                step = post_step if items[k][0] == "post" else follow_step
                case += step(items[k][1], items[k][2])
                checks, k = expectations(items, k + 1)
                case += checks
        cases.append("\n".join(case))
    if not cases:
        sys.exit("the guide has no examples")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("# Made from the page author's guide by tests/docs/guide_cases.py.\n")
        f.write(SETUP)
        f.write("\n".join(cases) + "\n")


main()
