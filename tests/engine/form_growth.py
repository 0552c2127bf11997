#!/usr/bin/env python3
"""A form of many fields costs in proportion to its fields: the instructions (callgrind) of the
request that posts a form of 800 fields and gets it back filled are at most a small multiple of
eight times those of a form of 100 (a cost that grows with the square would be 64 times).

    form_growth.py KARVIS KARVIS-PATCH      (a karvis without the sanitizers)"""
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

from cgi_site import install, post_env, program, start_env

karvis, patch = (os.path.abspath(a) for a in sys.argv[1:3])


def instructions(fields):
    form = "".join('<input name="f%d">' % i for i in range(fields))
    pages = {"index.html": '<html><body><form method="post" action="index.html">' + form + "</form>"
                           "<p>last=<< f%d >>.</p></body></html>\n" % (fields - 1)}
    with tempfile.TemporaryDirectory() as root:
        # Under callgrind on a busy machine the page runs many times slower: the run limit must not end it.
        install(root, karvis, patch, pages, "RunLimit 86400\n")
        first = subprocess.run([program(root)], cwd=root, env=start_env(), capture_output=True, text=True).stdout
        body = urllib.parse.urlencode([("f%d" % i, "v%d" % i) for i in range(fields)]).encode()
        env = post_env(first, "application/x-www-form-urlencoded", len(body))
        r = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program(root)],
                           cwd=root, env=env, input=body, capture_output=True)
        if ("last=v%d." % (fields - 1)).encode() not in r.stdout:
            sys.exit("%d fields: got %r" % (fields, r.stdout[:400]))
        m = re.search(rb"Collected : (\d+)", r.stderr)
        if not m:
            sys.exit("no instruction count from callgrind: %r" % r.stderr[-400:])
        return int(m.group(1))


small, large = instructions(100), instructions(800)
if large > 12 * small:
    sys.exit("%d instructions for 800 fields against %d for 100: more than linear" % (large, small))
print("ok: %d instructions for 100 fields, %d for 800" % (small, large))
