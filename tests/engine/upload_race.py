#!/usr/bin/env python3
"""Visitors uploading through one file field at the same moment, through the real engine as a
CGI program: every page must find exactly its own visitor's upload under upload/FIELD, and no
upload may be left in the upload folder once the runs have ended.

    upload_race.py KARVIS KARVIS-PATCH"""
import concurrent.futures
import os
import re
import secrets
import sys
import tempfile

from cgi_site import install, post_env, run, start_env

karvis, patch = (os.path.abspath(a) for a in sys.argv[1:3])
VISITORS = 8
UPLOADS = 20
BOUNDARY = "----RaceBoundary7d01"

FORM = ('<form method="post" enctype="multipart/form-data" action="show.html">'
        '<input type="file" name="upfile"><input type="submit" value="Send"></form>')
# The loop gives another visitor's upload time to land between this request's and its page.
PAGES = {"index.html": "<html><body>" + FORM + "</body></html>\n",
         "show.html": "<< FOR NAME = I VALUE = 1 TO 2000 DO x = I /FOR COPY FILE='/upload/upfile' TO got /COPY >>"
                      "<html><body><p>got=<< got >>=end</p>" + FORM + "</body></html>\n"}


def visitor(root, n):
    """One visitor's uploads, one after another; the wrong pages it was shown."""
    page = run(root, start_env())
    wrong = []
    for k in range(UPLOADS):
        mine = "visitor-%d-upload-%d-%s" % (n, k, secrets.token_hex(8))
        body = ("--%s\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"a.txt\"\r\n"
                "Content-Type: text/plain\r\n\r\n%s\r\n--%s--\r\n" % (BOUNDARY, mine, BOUNDARY)).encode()
        page = run(root, post_env(page, "multipart/form-data; boundary=" + BOUNDARY, len(body)), body)
        got = re.search(r"got=(.*?)=end", page, re.S)
        if not got or got.group(1) != mine:
            wrong.append("%s shown %r" % (mine, got.group(1) if got else page[:300]))
    return wrong


with tempfile.TemporaryDirectory() as root:
    install(root, karvis, patch, PAGES)
    with concurrent.futures.ThreadPoolExecutor(VISITORS) as pool:
        wrong = [w for ws in pool.map(lambda n: visitor(root, n), range(VISITORS)) for w in ws]
    left = os.listdir(os.path.join(root, "private/upload"))
    if wrong or left:
        sys.exit("%d of %d pages were shown another upload or none:\n%s\nleft in upload/: %s"
                 % (len(wrong), VISITORS * UPLOADS, "\n".join(wrong[:10]), left))
print("ok")
