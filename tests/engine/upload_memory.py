#!/usr/bin/env python3
"""An upload goes to its file as it arrives: the engine's peak memory for an upload of 64 MB is
about what it is for one of 8 MB (a body held whole would take eight times as much), and the
page finds the whole upload, byte for byte, where it moves it.

    upload_memory.py KARVIS KARVIS-PATCH      (a karvis without the sanitizers)"""
import hashlib
import os
import sys
import tempfile

from cgi_site import install, post_env, run, start_env

karvis, patch = (os.path.abspath(a) for a in sys.argv[1:3])
BOUNDARY = "----MemoryBoundary0b1c"
FORM = ('<form method="post" enctype="multipart/form-data" action="keep.html">'
        '<input type="text" name="note"><input type="file" name="upfile"></form>')
PAGES = {"index.html": "<html><body>" + FORM + "</body></html>\n",
         "keep.html": "<< ok = SYSMV('/upload/upfile', '/upload/kept.html') >><html><body>moved=<< ok >> "
                      "note=<< note >></body></html>\n"}


def upload(root, megabytes):
    """The peak resident memory in KiB of the request that uploads `megabytes`."""
    block = bytes(range(256)) * 4096
    content = block * (megabytes * 1024 * 1024 // len(block))
    body = (("--%s\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nsmall\r\n"
             "--%s\r\nContent-Disposition: form-data; name=\"upfile\"; filename=\"big.bin\"\r\n"
             "Content-Type: application/octet-stream\r\n\r\n" % (BOUNDARY, BOUNDARY)).encode()
            + content + ("\r\n--%s--\r\n" % BOUNDARY).encode())
    env = post_env(run(root, start_env()), "multipart/form-data; boundary=" + BOUNDARY, len(body))
    # Measured by time(1), whose child starts small: a child forked from this process would
    # count the body this process holds as its own peak.
    peak = os.path.join(root, "peak.txt")
    page = run(root, env, body, ["/usr/bin/time", "-f", "%M", "-o", peak])
    kept = os.path.join(root, "private/upload/kept.html")
    if "moved= note=small" not in page or not os.path.exists(kept):
        sys.exit("%d MB: got %r" % (megabytes, page[:400]))
    with open(kept, "rb") as f:
        if hashlib.sha256(f.read()).digest() != hashlib.sha256(content).digest():
            sys.exit("%d MB: the kept file is not the upload" % megabytes)
    os.remove(kept)
    with open(peak) as f:
        return int(f.read().split()[-1])


with tempfile.TemporaryDirectory() as root:
    install(root, karvis, patch, PAGES, "RequestBodyLimit 100000000\n")
    small, large = upload(root, 8), upload(root, 64)
    if large > small * 1.5:
        sys.exit("peak memory %d KiB for 64 MB against %d KiB for 8 MB: the upload is held in memory"
                 % (large, small))
print("ok: peak %d KiB for 8 MB, %d KiB for 64 MB" % (small, large))
