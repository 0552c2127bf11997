"""A fresh installation of the engine behind its own lighttpd on 127.0.0.1, one per test,
an HTTP client (curl) and a reader for the pages the engine sends."""

import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from html.parser import HTMLParser

SOURCE = os.environ.get("KARVIS_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
BUILD = os.environ.get("KARVIS_BUILD_DIR") or os.path.join(SOURCE, "build", "test")
LIGHTTPD = shutil.which("lighttpd") or "/usr/sbin/lighttpd"
KEEP = os.environ.get("KARVIS_E2E_KEEP") == "1"  # keep the installations for a look afterwards


def free_port(address="127.0.0.1"):
    with socket.socket() as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def port_open(port, address="127.0.0.1"):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex((address, port)) == 0


def stop_process(process):
    """Ends a process this driver started, and waits for it."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_lighttpd(conf, docroot, marker, port, address="127.0.0.1"):
    """Starts lighttpd with `conf` and waits until it serves the text `marker` from a file it
    writes into `docroot`, which only this server serves; None when it does not come up."""
    with open(os.path.join(docroot, "e2e-site.txt"), "w") as f:
        f.write(marker)
    server = subprocess.Popen([LIGHTTPD, "-D", "-f", conf], stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 60  # a loaded machine only makes the start slower
    while time.monotonic() < deadline:
        if server.poll() is not None:
            return None
        if port_open(port, address):
            try:
                with urllib.request.urlopen("http://%s:%d/e2e-site.txt" % (address, port), timeout=30) as r:
                    if r.read().decode() == marker and server.poll() is None:
                        return server
            except (urllib.error.URLError, OSError):
                pass
        time.sleep(0.02)
    stop_process(server)
    return None


class Response:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # lower-cased names
        self.body = body
        self.text = body.decode("latin-1")
        self._page = None

    @property
    def page(self):
        if self._page is None:
            self._page = Page(self.text)
        return self._page

    def __repr__(self):
        return "<%d %s>" % (self.status, self.text[:2000])


class Page(HTMLParser):
    """The elements of a page: by id, with their attributes and text; all links."""

    VOID = {"input", "img", "br", "link", "meta", "hr", "area", "base", "frame", "col"}

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.ids = {}
        self.tags = []  # (tag, attrs) in page order
        self._open = []  # [tag, attrs, text parts]
        self.title = ""
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = {k.lower(): (v if v is not None else "") for k, v in attrs}
        self.tags.append((tag, attrs))
        if "id" in attrs:
            self.ids[attrs["id"]] = {"tag": tag, "attrs": attrs, "text": ""}
        if tag not in self.VOID:
            self._open.append([tag, attrs, []])

    def handle_endtag(self, tag):
        for i in range(len(self._open) - 1, -1, -1):
            if self._open[i][0] == tag:
                name, attrs, parts = self._open[i]
                text = "".join(parts)
                if name == "title":
                    self.title = text
                if "id" in attrs:
                    self.ids[attrs["id"]]["text"] = text
                del self._open[i:]
                return

    def handle_data(self, data):
        for entry in self._open:
            entry[2].append(data)

    def attr(self, element_id, name):
        return self.element(element_id)["attrs"].get(name)

    def element(self, element_id):
        if element_id not in self.ids:
            raise AssertionError("no element with id %r in the page" % element_id)
        return self.ids[element_id]

    def text(self, element_id):
        return self.element(element_id)["text"].strip()

    def href(self, element_id):
        return self.attr(element_id, "href")

    def hrefs(self):
        return [a["href"] for t, a in self.tags if t == "a" and "href" in a]

    def options(self, select_id):
        """(text, selected) of the options after the SELECT of that id, up to its end."""
        result, inside = [], False
        for tag, attrs in self.tags:
            if tag == "select":
                inside = attrs.get("id") == select_id
            elif tag == "option" and inside:
                result.append(attrs)
        return result


def curl(url, data=None, form=None, timeout=60, options=()):
    """One request with curl. data: (name, value) pairs, URL-encoded POST; form: (name, value)
    pairs for curl -F (multipart POST; a value "@path;filename=x" uploads a file); options:
    further curl arguments."""
    with tempfile.TemporaryDirectory() as tmp:
        head, body = os.path.join(tmp, "head"), os.path.join(tmp, "body")
        cmd = ["curl", "-s", "-S", "--max-time", str(timeout), "-D", head, "-o", body,
               "-w", "%{http_code}"] + list(options)
        for name, value in data or []:
            cmd += ["--data-urlencode", "%s=%s" % (name, value)]
        for name, value in form or []:
            cmd += ["-F", "%s=%s" % (name, value)]
        cmd.append(url)
        done = subprocess.run(cmd, capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("curl %s failed: %s" % (url, done.stderr.strip()))
        headers = {}
        with open(head, encoding="latin-1") as f:
            for line in f.read().splitlines()[1:]:
                if ":" in line:
                    name, value = line.split(":", 1)
                    headers[name.strip().lower()] = value.strip()
        with open(body, "rb") as f:
            return Response(int(done.stdout), headers, f.read())


class Site:
    """An installation of the sample in its own folder, served by its own lighttpd. With `app`
    (a folder holding private/), a copy of that application is served in place instead, as
    scripts/serve.sh --app does; `self.app` is the copy. `address`: the loopback address it is
    served on (and the domain of the links it mints)."""

    def __init__(self, app=None, address="127.0.0.1"):
        self.address = address
        self.root = tempfile.mkdtemp(prefix="karvis-e2e-")
        self.dir = os.path.join(self.root, "site")
        self.server = None
        extra = []
        self.app = None
        if app:
            self.app = os.path.join(self.root, "app")
            shutil.copytree(app, self.app)
            extra = ["--app", self.app]
        for _ in range(5):  # another test may take the chosen port first
            self.port = free_port(address)
            subprocess.run(["bash", os.path.join(SOURCE, "scripts", "install-site.sh"), self.dir,
                            str(self.port), BUILD] + extra, check=True)
            if address != "127.0.0.1":
                self._move_to(address)
            if self._start():
                return
        raise AssertionError("lighttpd did not start: %s" % self.log("error.log"))

    def _move_to(self, address):
        for name, old, new in (("lighttpd.conf", 'server.bind = "127.0.0.1"', 'server.bind = "%s"' % address),
                               (os.path.join("cgi-bin", "karvis.conf"), "DomainName 127.0.0.1",
                                "DomainName %s" % address)):
            with open(self.path(name)) as f:
                text = f.read()
            assert old in text, "%s holds no %r" % (name, old)
            with open(self.path(name), "w") as f:
                f.write(text.replace(old, new))

    def _start(self):
        # A file only this installation serves tells its server from one that took the port.
        marker = "site %s\n" % self.dir
        docroot = self.path("public")
        if self.app and os.path.isdir(os.path.join(self.app, "public")):
            docroot = os.path.join(self.app, "public")
        self.server = start_lighttpd(os.path.join(self.dir, "lighttpd.conf"), docroot, marker, self.port,
                                     self.address)
        return self.server is not None

    def stop(self):
        if self.server:
            stop_process(self.server)
        self.server = None

    def remove(self):
        if not KEEP:
            shutil.rmtree(self.root, ignore_errors=True)

    def url(self, path=""):
        return "http://%s:%d%s" % (self.address, self.port, path)

    def start_url(self, page=""):
        return self.url("/cgi-bin/start.cgi" + ("/" + page if page else ""))

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def log(self, name):
        try:
            with open(self.path("logs", name), encoding="latin-1") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def error_log(self, name):
        """A log the engine keeps in /system/error of the private tree."""
        try:
            with open(self.path("private", "system", "error", name), encoding="latin-1") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def session_files(self, number):
        folder = self.path("cache", "00")
        return sorted(n for n in os.listdir(folder) if n.split(".")[0] == str(number))


# A minted session link: the prefix, cache subdirectory and session number, the page view, and
# the link number, link code and key written together (the key is the last eight digits).
def link_pattern(site):
    return re.compile(r"^%s/cgi-bin/karvis\.cgi/00(\d+)\.(\d+)\.(\d{8,17})(\d{8})$" % re.escape(site.url()))


class SiteTest(unittest.TestCase):
    """Each test gets its own installation, port and lighttpd, and one visitor whose cookies
    `get` and `ok` keep. At the end the engine must have written nothing to its standard error (a
    sanitizer report in the test build)."""

    app = None  # a folder holding private/: serve that application instead of the sample

    def setUp(self):
        self.site = Site(self.app)
        self.addCleanup(self.site.remove)
        self.addCleanup(self._check_engine_stderr)
        self.addCleanup(self.site.stop)

    def _check_engine_stderr(self):
        stderr = self.site.log("cgi-stderr.log")
        self.assertEqual(stderr, "", "the engine wrote to its standard error")

    def browser_curl(self, url, options=(), **kwargs):
        """curl that keeps the cookies the site sets, as the visitor's browser does."""
        jar = os.path.join(self.site.root, "cookies.txt")
        return curl(url, options=["-b", jar, "-c", jar] + list(options), **kwargs)

    def get(self, url, **kwargs):
        return self.browser_curl(url, **kwargs)

    def ok(self, url, **kwargs):
        response = self.browser_curl(url, **kwargs)
        self.assertEqual(response.status, 200, response)
        return response

    def session_of(self, url):
        m = link_pattern(self.site).match(url or "")
        self.assertIsNotNone(m, "not a minted session link: %r" % url)
        return {"number": int(m.group(1)), "view": int(m.group(2)), "key": m.group(4)}
