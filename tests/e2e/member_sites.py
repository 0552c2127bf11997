"""Two or three installations of the engine serving one site as member hosts: each behind its own
lighttpd on a loopback address of its own (hosta on 127.0.0.1, hostb on 127.0.0.2, hostc on
127.0.0.3), with its own trees and cache, its own MemberName, and a member-host file
/system/conf/<name>.mbr naming each of the others.

The engine does not choose the source address of its calls, and on loopback the kernel sends
from 127.0.0.1 whatever the destination: every member's calls arrive from 127.0.0.1, so that is
the IP cell of every member-host file here. A caller that is no member sends from OUTSIDER
(curl --interface)."""

import os
import re
import time
import unittest
import urllib.parse

from karvis_site import Site, curl

NAMES = ("hosta", "hostb", "hostc")
ADDRESSES = ("127.0.0.1", "127.0.0.2", "127.0.0.3")
MEMBER_CALLER = "127.0.0.1"  # where every member's calls come from
OUTSIDER = "127.0.0.9"


class MemberSite(Site):
    """One member host: an installation of the sample (or of `app`) named `name` on `address`."""

    def __init__(self, name, address, app=None):
        super().__init__(app, address=address)
        self.name = name
        self.set_conf("MemberName", name)

    def engine_url(self, path=""):
        """The base URL other members call (a member-host file's first cell)."""
        return self.url("/cgi-bin/karvis.cgi" + path)

    def set_conf(self, key, value):
        """Sets one key of karvis.conf (read afresh by every request)."""
        name = self.path("cgi-bin", "karvis.conf")
        with open(name) as f:
            lines = [line for line in f.read().splitlines() if line.split(" ", 1)[0] != key]
        lines.append("%s %s" % (key, value))
        with open(name, "w") as f:
            f.write("\n".join(lines) + "\n")

    def private(self, *parts):
        """A path in this member's private tree (the app's own, when it serves one in place)."""
        root = os.path.join(self.app, "private") if self.app else self.path("private")
        return os.path.join(root, *parts)

    def write_mbr(self, other, ip=MEMBER_CALLER, write="Y", db="w", rows=()):
        """This member's file for `other` (a MemberSite or a name): base URL, the IP address its
        calls come from, its write permission, its database fallback; then further rows (lists of
        cells, e.g. ["JUMP", "page.html"])."""
        name = other if isinstance(other, str) else other.name
        url = "http://127.0.0.1:1/cgi-bin/karvis.cgi" if isinstance(other, str) else other.engine_url()
        text = ",".join([url, ip, write, db]) + "\n"
        text += "".join(",".join(row) + "\n" for row in rows)
        with open(self.private("system", "conf", name + ".mbr"), "w") as f:
            f.write(text)

    def put_page(self, name, text, entry=True):
        """Writes a page of the private tree; `entry`: a visitor may start a session on it."""
        path = self.private(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        if entry:
            with open(self.private("system", "conf", "access.conf"), "a") as f:
                f.write(name + "\n")

    def wrap_engine(self, wrapper):
        """Puts the shell script `wrapper` in front of the engine as karvis.cgi; "%s" in it stands
        for the CGI folder, where the engine itself is karvis.real."""
        cgi = self.path("cgi-bin")
        os.rename(os.path.join(cgi, "karvis.cgi"), os.path.join(cgi, "karvis.real"))
        with open(os.path.join(cgi, "karvis.cgi"), "w") as f:
            f.write(wrapper % cgi)
        os.chmod(os.path.join(cgi, "karvis.cgi"), 0o755)

    def req(self, fields=None, query=None, post=False, interface=MEMBER_CALLER, timeout=60):
        """A /req call from `interface`. fields: (name, value) pairs, URL-encoded into the query
        (or the body with `post`); query: a raw query string, sent as it stands."""
        url = self.engine_url("/req")
        if query is None:
            query = urllib.parse.urlencode(fields or [])
        options = ["--interface", interface, "-g"]
        if post:
            options += ["-H", "Content-Type: application/x-www-form-urlencoded", "--data-binary", "@-"]
            return curl_with_body(url, query, options, timeout)
        return curl(url + ("?" + query if query else ""), timeout=timeout, options=options)

    def cache_dir(self, home=None, subdir="00"):
        """The cache folder of sessions whose home is `home` (a guest's live under its home's name)."""
        if home and home != self.name:
            return self.path("cache", home, subdir)
        return self.path("cache", subdir)


def curl_with_body(url, body, options, timeout):
    """A POST whose body comes from a file (large bodies do not fit on a command line)."""
    import tempfile
    with tempfile.NamedTemporaryFile("w", delete=False) as f:
        f.write(body)
    try:
        options = [o if o != "@-" else "@" + f.name for o in options]
        return curl(url, timeout=timeout, options=options)
    finally:
        os.unlink(f.name)


class MemberSiteTest(unittest.TestCase):
    """Each test gets `hosts` member installations (self.sites, and self.a, self.b, self.c), each
    with a member-host file for every other. At the end no engine may have written to its
    standard error."""

    hosts = 2
    app = None
    wrapper = None  # a shell script put in front of every member's engine (MemberSite.wrap_engine)

    def setUp(self):
        self.sites = []
        for i in range(self.hosts):
            site = MemberSite(NAMES[i], ADDRESSES[i], self.app)
            self.sites.append(site)
            self.addCleanup(site.remove)
            self.addCleanup(self._check_engine_stderr, site)
            self.addCleanup(site.stop)
        for site in self.sites:
            for other in self.sites:
                if other is not site:
                    site.write_mbr(other)
            if self.wrapper:
                site.wrap_engine(self.wrapper)
        self.a = self.sites[0]
        self.b = self.sites[1]
        self.c = self.sites[2] if self.hosts > 2 else None

    def _check_engine_stderr(self, site):
        self.assertEqual(site.log("cgi-stderr.log"), "", "the engine of %s wrote to its standard error" % site.name)

    def wait_for_runs(self, number):
        """Waits until no engine run of the session is left (a member's request may outlive the
        run that asked it)."""
        token = re.compile(rb"[/:]00%s[.&]" % number.encode())
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if not any(token.search(environ) for environ in self.engine_environs()):
                return
            time.sleep(0.05)
        self.fail("a run of session %s did not end" % number)

    def engine_environs(self):
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                # The engine, or strace running it.
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    command = f.read()
                if not any(site.dir.encode() in command for site in self.sites):
                    continue
                with open("/proc/%s/environ" % pid, "rb") as f:
                    yield f.read()
            except OSError:
                continue

    def ok(self, url, **kwargs):
        response = curl(url, **kwargs)
        self.assertEqual(response.status, 200, response)
        return response
