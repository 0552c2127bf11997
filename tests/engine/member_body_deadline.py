#!/usr/bin/env python3
"""A member-host request through the real engine as a CGI program whose POST body announces far
more than its peer sends: the engine reads no more than the caller's name before it admits the
caller, and every read of the body keeps to the run's bound (RunLimit), so neither an unadmitted
caller nor an admitted one that stops sending holds the process.

    member_body_deadline.py KARVIS KARVIS-PATCH"""
import os
import subprocess
import sys
import tempfile

import cgi_site

karvis, patch = (os.path.abspath(a) for a in sys.argv[1:3])
REFUSED = "Content-type: Unknown/cgi\n\nvdataERR:caller not admitted"
OVERLONG = "Content-type: Unknown/cgi\n\nvdataERR:Page run exceeded 2 seconds"
# What is sent of a body of 100,000 bytes, from which address, and the reply it must get.
cases = [
    ("a caller with no name in its first bytes", "10.0.0.9", "type=getfile&path=" + "a" * 4000, REFUSED),
    ("a caller whose name never ends", "10.0.0.9", "host=hos", OVERLONG),
    ("an admitted caller that stops sending", "127.0.0.2", "host=hostb&type=getfile&path=/data/a.txt", OVERLONG),
]

with tempfile.TemporaryDirectory() as root:
    member_file = {"system/conf/hostb.mbr": "http://127.0.0.2/cgi-bin/karvis.cgi,127.0.0.2,Y,w\n"}
    cgi_site.install(root, karvis, patch, member_file, conf="MemberName hosta\nRunLimit 2\n")
    failed = []
    for what, address, sent, want in cases:
        env = dict(cgi_site.BASE_ENV, SCRIPT_NAME="/cgi-bin/start.cgi", PATH_INFO="/req", REQUEST_METHOD="POST",
                   CONTENT_TYPE="application/x-www-form-urlencoded", CONTENT_LENGTH="100000", REMOTE_ADDR=address)
        server = subprocess.Popen([cgi_site.program(root)], cwd=root, env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            server.stdin.write(sent.encode())
            server.stdin.flush()
        except BrokenPipeError:
            pass
        # The rest of the body never comes while the engine runs: its input stays open. A generous
        # bound ends the wait.
        try:
            server.wait(timeout=120)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
            failed.append("%s: still reading after two minutes" % what)
            continue
        finally:
            out, err = server.stdout.read(), server.stderr.read()
            try:
                server.stdin.close()
            except BrokenPipeError:
                pass
        if out.decode(errors="replace") != want:
            failed.append("%s: got %r (exit %s) %s" % (what, out[:300], server.returncode, err[:300]))
    if failed:
        sys.exit("\n".join(failed))
print("ok")
