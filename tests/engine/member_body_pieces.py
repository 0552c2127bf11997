#!/usr/bin/env python3
"""A member-host request through the real engine as a CGI program, its POST body sent in one
piece and in several: each next piece goes only once the engine has taken the one before, so
every way of cutting the body reaches the engine as separate reads. Each must get the same reply.

    member_body_pieces.py KARVIS KARVIS-PATCH"""
import array
import fcntl
import os
import subprocess
import sys
import tempfile
import termios
import time

karvis, patch = (os.path.abspath(a) for a in sys.argv[1:3])
body = "type=getfile&path=/data/a.txt&host=hostb&ioffset=0&ilength=5"
cuts = {
    "one piece": [body],
    "the caller's name in the second piece": ["type=getfile&", body[len("type=getfile&"):]],
    "the caller's name cut in three": [body[:32], body[32:38], body[38:]],
}
want = "Content-type: Unknown/cgi\n\nvdataOK5-11-hello"


def taken(pipe):
    """Waits until the reader has taken everything written to `pipe`; false after a minute."""
    waiting = array.array("i", [0])
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        fcntl.ioctl(pipe, termios.FIONREAD, waiting)
        if waiting[0] == 0:
            return True
        time.sleep(0.01)
    return False


with tempfile.TemporaryDirectory() as root:
    cgi = os.path.join(root, "cgi-bin")
    os.makedirs(cgi)
    os.makedirs(os.path.join(root, "private/system/conf"))
    os.makedirs(os.path.join(root, "private/data"))
    os.makedirs(os.path.join(root, "public"))
    os.makedirs(os.path.join(root, "cache"))
    program = os.path.join(cgi, "karvis.cgi")
    subprocess.run([patch, karvis, program, cgi], check=True)
    with open(os.path.join(cgi, "karvis.conf"), "w") as f:
        f.write("DocumentPath %s/public\nKARVISPrivate %s/private\nKARVISCache %s/cache\n"
                "DomainName example.com\nMemberName hosta\nTimeout 20\nBackLimit 10\n" % (root, root, root))
    with open(os.path.join(root, "private/system/conf/hostb.mbr"), "w") as f:
        f.write("http://127.0.0.2/cgi-bin/karvis.cgi,127.0.0.2,Y,w\n")
    with open(os.path.join(root, "private/data/a.txt"), "w") as f:
        f.write("hello world")
    env = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1", "SCRIPT_NAME": "/cgi-bin/start.cgi",
           "PATH_INFO": "/req", "REQUEST_METHOD": "POST", "CONTENT_TYPE": "application/x-www-form-urlencoded",
           "CONTENT_LENGTH": str(len(body)), "REMOTE_ADDR": "127.0.0.2"}
    failed = []
    for what, pieces in cuts.items():
        server = subprocess.Popen([program], cwd=root, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        for piece in pieces:
            if server.poll() is not None or not taken(server.stdin.fileno()):
                break
            try:
                server.stdin.write(piece.encode())
                server.stdin.flush()
            except BrokenPipeError:
                break
        try:
            out, err = server.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            server.kill()
            out, err = server.communicate()
        if out.decode(errors="replace") != want:
            failed.append("%s: got %r (exit %s) %s" % (what, out[:200], server.returncode, err[:300]))
    if failed:
        sys.exit("\n".join(failed))
print("ok")
