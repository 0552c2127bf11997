#!/usr/bin/env python3
"""Each install the setup program makes gets its own initial staff password: norvane run as a
CGI program installs two sites, each final page shows a password of its own once, that password
logs in to the installed staff login and KARVIS logs in to neither; a later install keeps the
password the site has, and one over a site still holding KARVIS replaces it.

    initial_password.py NORVANE"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

norvane = os.path.abspath(sys.argv[1])
INSTALL_PASSWORD = "install-secret"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def cgi(program, env, body=None):
    full = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1", "REMOTE_ADDR": "127.0.0.1",
            "HTTP_HOST": "127.0.0.1", "SERVER_NAME": "127.0.0.1", "REQUEST_METHOD": "GET"}
    full.update(env)
    if body is not None:
        full.update(REQUEST_METHOD="POST", CONTENT_LENGTH=str(len(body)),
                    CONTENT_TYPE="application/x-www-form-urlencoded")
    done = subprocess.run([program], env=full, input=(body or "").encode(), capture_output=True, timeout=300)
    return done.stdout.decode("latin-1")


def install(root):
    """Installs a site under `root` through the wizard's form; its final page."""
    cgidir = os.path.join(root, "cgi-bin")
    program = os.path.join(cgidir, "norvane.cgi")
    if not os.path.exists(program):
        os.makedirs(cgidir)
        os.makedirs(os.path.join(root, "public"))
        shutil.copy(norvane, program)
    env = {"SCRIPT_NAME": "/cgi-bin/norvane.cgi", "SCRIPT_FILENAME": program,
           "DOCUMENT_ROOT": os.path.join(root, "public")}
    form = cgi(program, dict(env, PATH_INFO="/iframe"))
    token = re.findall(r'<input type=hidden name=FormToken value="([^"]*)">', form)
    check(len(token) == 1, "the wizard's form has one token: %r" % form[:500])
    fields = {"FormToken": token[0] if token else "", "Password": INSTALL_PASSWORD, "DomainName": "127.0.0.1",
              "DocumentPath": os.path.join(root, "public"), "KARVISPrivate": os.path.join(root, "private"),
              "cgidir": cgidir, "sButton": "COMPLETE INSTALL", "PublicURLPrefix": "/", "InstallFile": "norvane.cgi",
              "FromMailAddress": "webmaster@localhost", "KARVISCache": "---", "KARVISExtension": "cgi",
              "RegName": "Test Site", "UseRelativePath": "Y", "BackLimit": "unlimited", "ScriptPrefix": ""}
    page = cgi(program, dict(env, PATH_INFO="/iframe"), urllib.parse.urlencode(fields))
    check("Install Complete" in page, "the install completes: %r" % page[-1500:])
    return page


def shown_password(page):
    found = re.findall(r'<b id="staff-password">([^<]*)</b>', page)
    return found[0] if len(found) == 1 else None


def logs_in(root, password):
    """The installed staff login, as a browser uses it, answers "You are logged in."."""
    start = os.path.join(root, "cgi-bin", "start.cgi")
    engine = os.path.join(root, "cgi-bin", "karvis.cgi")
    page = cgi(start, {"SCRIPT_NAME": "/cgi-bin/start.cgi", "PATH_INFO": "/login.html"})
    form = re.search(r'karvis\.cgi/([0-9.]+)"? method', page)
    if not form:
        failures.append("no login form: %r" % page[:800])
        return False
    answer = cgi(engine, {"SCRIPT_NAME": "/cgi-bin/karvis.cgi", "PATH_INFO": "/" + form.group(1)},
                 "password=" + urllib.parse.quote(password))
    location = re.search(r"location: \S*karvis\.cgi/([0-9.]+)", answer)
    if not location:
        failures.append("the login answers no redirect: %r" % answer[:800])
        return False
    after = cgi(engine, {"SCRIPT_NAME": "/cgi-bin/karvis.cgi", "PATH_INFO": "/" + location.group(1)})
    return '<p id="message">You are logged in.</p>' in after


with tempfile.TemporaryDirectory() as top:
    sites = [os.path.join(top, name) for name in ("one", "two")]
    passwords = [shown_password(install(site)) for site in sites]
    for site, password in zip(sites, passwords):
        check(password is not None and re.fullmatch(r"[A-Z2-9]{16}", password), "a password is shown: %r" % password)
        stored = open(os.path.join(site, "private", "system", "password.sys")).read()
        check(stored.startswith("$") and (password or "x") not in stored, "password.sys holds a hash: %r" % stored)
        check(not logs_in(site, "KARVIS") and not logs_in(site, "karvis"), "KARVIS logs in to %s" % site)
        if password:
            check(logs_in(site, password.lower()), "the shown password logs in to %s" % site)
    check(passwords[0] != passwords[1], "two installs share the password %r" % passwords[0])

    # The instructions page, which anyone's link reaches, never shows one.
    program = os.path.join(sites[0], "cgi-bin", "norvane.cgi")
    instructions = cgi(program, {"SCRIPT_NAME": "/cgi-bin/norvane.cgi", "SCRIPT_FILENAME": program,
                                 "PATH_INFO": "/cframe", "QUERY_STRING": "http://127.0.0.1/cgi-bin/start.cgi"})
    check((passwords[0] or "-") not in instructions and "staff-password" not in instructions,
          "the access instructions show a password: %r" % instructions)

    # A later install keeps the site's password and shows none.
    again = install(sites[0])
    check(shown_password(again) is None, "a later install shows a password again")
    check(passwords[0] is not None and logs_in(sites[0], passwords[0]), "a later install keeps the password")

    # A site still holding the password earlier versions shipped gets one of its own.
    with open(os.path.join(sites[1], "private", "system", "password.sys"), "w") as f:
        f.write("karvis")
    renewed = shown_password(install(sites[1]))
    check(renewed is not None and renewed != passwords[1], "KARVIS is replaced on a later install: %r" % renewed)
    check(not logs_in(sites[1], "KARVIS"), "KARVIS logs in after a later install")
    if renewed:
        check(logs_in(sites[1], renewed), "the renewed password logs in")

if failures:
    sys.exit("\n".join(failures))
print("ok")
