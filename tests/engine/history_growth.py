#!/usr/bin/env python3
"""Saving a page's link records costs in proportion to its links plus its forms: the instructions
the save takes (callgrind, counted inside SaveHistoryAndDataFiles only) for a page of 3 times the
links and forms are about 3 times those of the smaller page, not 9 times.

    history_growth.py KARVIS      (karvis-patch beside it)

KARVIS must be a build without the sanitizers: valgrind cannot run them."""
import os
import re
import sys
import tempfile

from cgi_site import Site

karvis = os.path.abspath(sys.argv[1])


def page(links, forms):
    """`links` plain links, then `forms` forms of one field each: no form belongs to a plain link."""
    text = "".join('<a href="p%d.html">%d</a>\n' % (i, i) for i in range(links))
    text += "".join('<form action="f%d.html"><input name="v%d"></form>\n' % (i, i) for i in range(forms))
    return "<html><body>\n" + text + "</body></html>\n"


# Under callgrind on a busy machine a page runs many times slower: the run limit must not end it.
UNHURRIED = "RunLimit 86400\n"


def save_instructions(work, links, forms):
    site = Site(work, karvis, {"page.html": page(links, forms), "system/conf/access.conf": "page.html\n"},
                UNHURRIED)
    out = os.path.join(work, "save-%d.out" % links)
    callgrind = ["valgrind", "--tool=callgrind", "--toggle-collect=SaveHistoryAndDataFiles*",
                 "--callgrind-out-file=" + out]
    text, code = site.request("start.cgi", "/page.html", callgrind)
    if code != 0 or 'name="v%d"' % (forms - 1) not in text:
        sys.exit("the page of %d links did not run (exit %d): %r" % (links, code, text[-500:]))
    with open(out) as f:
        total = re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M)
    if not total:
        sys.exit("no instruction count in " + out)
    return int(total.group(1))


with tempfile.TemporaryDirectory() as work:
    small = save_instructions(work, 1000, 400)
    large = save_instructions(work, 3000, 1200)
ratio = large / small
print("save: %d instructions for 1,000 links and 400 forms, %d for 3 times as many (ratio %.2f)" % (small, large, ratio))
if ratio > 4:
    sys.exit("saving the history grows faster than its links and forms")
print("ok")
