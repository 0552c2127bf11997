#!/usr/bin/env python3
"""The setup wizard reads its form's body under a deadline: a POST that announces more than it
sends, and keeps the connection open, gets the failure page once the deadline has passed and
installs nothing; the program does not wait for the rest.

    wizard_body_deadline.py NORVANE"""
import os
import shutil
import subprocess
import sys
import tempfile

norvane = os.path.abspath(sys.argv[1])

with tempfile.TemporaryDirectory() as root:
    cgidir = os.path.join(root, "cgi-bin")
    os.makedirs(cgidir)
    program = os.path.join(cgidir, "norvane.cgi")
    shutil.copy(norvane, program)
    env = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1", "REMOTE_ADDR": "127.0.0.1",
           "HTTP_HOST": "127.0.0.1", "SERVER_NAME": "127.0.0.1", "REQUEST_METHOD": "POST",
           "CONTENT_TYPE": "application/x-www-form-urlencoded", "CONTENT_LENGTH": "5000",
           "SCRIPT_NAME": "/cgi-bin/norvane.cgi", "SCRIPT_FILENAME": program, "PATH_INFO": "/iframe",
           "DOCUMENT_ROOT": os.path.join(root, "public")}
    wizard = subprocess.Popen([program], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    wizard.stdin.write(b"sButton=COMPLETE+INSTALL&cgidir=")
    wizard.stdin.flush()
    # The rest never comes while the program runs (its input stays open); a generous bound ends
    # the wait.
    try:
        wizard.wait(timeout=120)
    except subprocess.TimeoutExpired:
        wizard.kill()
        wizard.wait()
        sys.exit("the wizard still waited for its body after two minutes")
    out, err = wizard.stdout.read(), wizard.stderr.read()
    wizard.stdin.close()
    page = out.decode("latin-1")
    if "The form did not come within 10 seconds: nothing is done" not in page or "Install Not Completed" not in page:
        sys.exit("no failure page: %r %r" % (page[-1500:], err[:500]))
    if os.path.exists(os.path.join(cgidir, "karvis.conf")):
        sys.exit("the wizard installed on a body that did not come")
print("ok")
