#!/usr/bin/env python3
"""spawn through its exchange file: output caught exactly, the failure text, the CGI refusal.

    spawn_cases.py SPAWN"""
import os
import subprocess
import sys
import tempfile

SPAWN = os.path.abspath(sys.argv[1])
failures = []


def run(first_line, program=None, env=None):
    with tempfile.TemporaryDirectory() as work:
        exchange = os.path.join(work, "x.temp")
        with open(exchange, "wb") as f:
            f.write(first_line)
        args = [SPAWN, exchange] + ([program] if program is not None else [])
        done = subprocess.run(args, env=env if env is not None else {"PATH": "/usr/bin:/bin"},
                              capture_output=True, timeout=120)
        with open(exchange, "rb") as f:
            return done.returncode, f.read()


def check(name, got, want):
    if got != want:
        failures.append("%s: got %r, want %r" % (name, got, want))


check("output and its 0 byte, program named", run(b"echo a   b", "echo"), (0, b"a b\n\0"))
check("the program from the first word", run(b"echo hello  world\nsecond line ignored"), (0, b"hello world\n\0"))
check("no output: one 0 byte", run(b"true"), (0, b"\0"))
check("output beyond one block", run(b"head -c 10000 /dev/zero"), (0, b"\0" * 10000 + b"\0"))
check("standard input is at its end", run(b"cat"), (0, b"\0"))
check("a program that cannot start", run(b"no-such-program-here x"), (0, b"ERROR"))
long_line = b"echo " + b"y" * 1200
code, out = run(long_line)
check("the command line cut to 998 characters", (code, len(out)), (0, 998 - 5 + 2))
code, out = run(b"echo x", env={"GATEWAY_INTERFACE": "CGI/1.1", "PATH": "/usr/bin:/bin"})
check("refused under a web server: nothing run", (code, out), (0, b"echo x"))
# A request (no arguments, as a web server starts it) answers a complete 403 page, and leaves
# nothing in the server's error log.
asked = subprocess.run([SPAWN], env={"GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET"},
                       capture_output=True, timeout=120)
check("a request answered with 403", (asked.returncode, asked.stdout.split(b"\n")[0], asked.stderr),
      (0, b"Status: 403 Forbidden", b""))
check("the 403 page ends its header", b"\n\n" in asked.stdout, True)
missing = subprocess.run([SPAWN], capture_output=True)
check("a missing argument", (missing.returncode, b"usage" in missing.stderr), (2, True))

if failures:
    sys.exit("\n".join(failures))
print("ok")
