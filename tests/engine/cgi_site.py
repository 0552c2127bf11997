"""Installations of the real engine as a CGI program, for the tests of this folder that run it
request by request: a small one made by hand (install: karvis.cgi in cgi-bin, private and public
trees, a cache, and pages), or one laid out by scripts/install-site.sh (Site)."""
import os
import re
import subprocess
import tempfile

BASE_ENV = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1", "REMOTE_ADDR": "10.0.0.7"}

# The leak check stops the process's threads with ptrace, which a run under strace already has
# taken: such a run is checked for leaks by the same request run without it.
UNDER_A_TRACER = "detect_leaks=0"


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


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Site:
    def __init__(self, work, karvis, pages, conf=""):
        """Installs `karvis` (karvis-patch beside it) in `work`/site with the private pages
        `pages` (name: text); `conf` adds lines to karvis.conf."""
        tools = tempfile.mkdtemp(dir=work)
        directory = os.path.dirname(os.path.abspath(karvis))
        os.symlink(os.path.abspath(karvis), os.path.join(tools, "karvis"))
        os.symlink(os.path.join(directory, "karvis-patch"), os.path.join(tools, "karvis-patch"))
        tree = os.path.join(tools, "pages", "private")
        for name, text in pages.items():
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            with open(os.path.join(tree, name), "w") as f:
                f.write(text)
        site = os.path.join(tempfile.mkdtemp(dir=work), "site")
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "install-site.sh"), site, "18080", tools,
                        os.path.join(tools, "pages")], check=True, stdout=subprocess.DEVNULL)
        self.cgi = os.path.join(site, "cgi-bin")
        with open(os.path.join(self.cgi, "karvis.conf"), "a") as f:
            f.write(conf)
        self.cache = os.path.join(site, "cache")

    def request(self, program, path_info, under=()):
        """A GET request of `program` (start.cgi or karvis.cgi), run under the command `under`:
        its output and exit status."""
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.1", "REQUEST_METHOD": "GET",
               "QUERY_STRING": "", "REMOTE_ADDR": "127.0.0.1", "SERVER_NAME": "127.0.0.1", "SERVER_PORT": "80",
               "SCRIPT_NAME": "/cgi-bin/" + program, "PATH_INFO": path_info}
        if under:
            env["ASAN_OPTIONS"] = UNDER_A_TRACER
        run = subprocess.run(list(under) + [os.path.join(self.cgi, program)], cwd=self.cgi, env=env,
                             capture_output=True, stdin=subprocess.DEVNULL)
        return run.stdout.decode("latin-1"), run.returncode
