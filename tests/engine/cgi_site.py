"""A small installation of the real engine as a CGI program, for the tests of this folder that
run it request by request: karvis.cgi in cgi-bin, private and public trees, a cache, and pages."""
import os
import re
import subprocess

BASE_ENV = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1", "REMOTE_ADDR": "10.0.0.7",
            "ASAN_OPTIONS": "detect_leaks=0"}


def install(root, karvis, patch, pages, conf=""):
    """Installs karvis under `root` with `pages` (name: text) in the private tree; index.html
    is the first page of a session. `conf` adds lines to karvis.conf."""
    for d in ("cgi-bin", "private/system/conf", "private/upload", "public", "cache"):
        os.makedirs(os.path.join(root, d))
    subprocess.run([patch, karvis, program(root), os.path.join(root, "cgi-bin")], check=True)
    with open(os.path.join(root, "cgi-bin/karvis.conf"), "w") as f:
        f.write("DocumentPath %s/public\nKARVISPrivate %s/private\nKARVISCache %s/cache\nDomainName example.com\n"
                "ENCHost cgitest\nTimeout 20\nBackLimit 10\nKARVISExtension cgi\n%s" % (root, root, root, conf))
    with open(os.path.join(root, "private/system/conf/access.conf"), "w") as f:
        f.write("index.html\n")
    for name, text in pages.items():
        with open(os.path.join(root, "private", name), "w") as f:
            f.write(text)


def program(root):
    return os.path.join(root, "cgi-bin/karvis.cgi")


def start_env():
    return dict(BASE_ENV, SCRIPT_NAME="/cgi-bin/start.cgi", REQUEST_METHOD="GET")


def post_env(page, content_type, length):
    """The environment of a POST to the form of `page`, the engine's answer before."""
    m = re.search(r'action="[^"]*?/karvis\.cgi(/[^"]+)"', page)
    if not m:
        raise SystemExit("no form link in %r" % page[:400])
    return dict(BASE_ENV, SCRIPT_NAME="/cgi-bin/karvis.cgi", PATH_INFO=m.group(1), REQUEST_METHOD="POST",
                CONTENT_TYPE=content_type, CONTENT_LENGTH=str(length))


def run(root, env, body=b"", command=()):
    """The engine's answer to one request (run under `command`, e.g. a measuring tool)."""
    r = subprocess.run(list(command) + [program(root)], cwd=root, env=env, input=body, capture_output=True,
                       timeout=900)
    return r.stdout.decode(errors="replace")
