"""The setup program installed behind nginx (CGI through fcgiwrap, with Debian's fastcgi_params)
and behind Apache 2 (mod_cgid and ScriptAlias), configured as the README shows, on a port other
than 80: the install through an HTTP client as a browser sends it, then the staff login with the
hashed password, and the installed spawn refusing a request."""

import os
import pwd
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.parse

from karvis_site import BUILD, KEEP, curl, free_port, port_open, stop_process
from test_norvane import PASSWORD, check_staff_password, form_token

NGINX = "/usr/sbin/nginx"
FCGIWRAP = "/usr/sbin/fcgiwrap"
APACHE = "/usr/sbin/apache2"
APACHE_MODULES = "/usr/lib/apache2/modules"
# A server run by root hands its CGI programs to this account, as Debian's packages do.
CGI_USER = "www-data"
START_SECONDS = 60  # a loaded machine only makes a start slower
# The install copies the sanitizer build's programs: on a loaded machine it takes minutes, so the
# servers wait for a CGI program as long as the client does.
REQUEST_SECONDS = 600


def as_cgi_user():
    """The account the server runs CGI programs as, when this test runs as root; else None
    (everything runs as the current account)."""
    return pwd.getpwnam(CGI_USER) if os.geteuid() == 0 else None


class ServedInstall(unittest.TestCase):
    """A site of a CGI directory (norvane.cgi in it) and a document root in a folder of their
    own, served by the server a subclass starts. The CGI user owns the folder, since the private
    tree is made beside the CGI directory."""

    def setUp(self):
        for program in self.programs:
            if not os.access(program, os.X_OK):
                self.fail("%s is missing: scripts/test.sh installs it" % program)
        self.root = tempfile.mkdtemp(prefix="karvis-srv-")
        self.addCleanup(self.remove)
        self.cgi, self.public = self.path("cgi-bin"), self.path("public")
        for d in (self.cgi, self.public, self.path("logs"), self.path("run")):
            os.makedirs(d)
        shutil.copy(os.path.join(BUILD, "norvane"), os.path.join(self.cgi, "norvane.cgi"))
        os.chmod(os.path.join(self.cgi, "norvane.cgi"), 0o755)
        with open(self.path("public", "e2e-site.txt"), "w") as f:
            f.write(self.root)
        os.chmod(self.root, 0o755)
        self.user = as_cgi_user()
        if self.user:
            for folder, dirs, files in os.walk(self.root):
                for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                    os.chown(name, self.user.pw_uid, self.user.pw_gid)
        self.processes = []
        self.port = None
        for _ in range(5):  # another test may take the chosen port first
            self.port = free_port()
            if self.start():
                return
            self.stop()
        self.fail("the server did not start: %s" % self.error_log())

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def spawn(self, args, as_user=False):
        user = self.user if as_user else None
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, cwd=self.root,
                                   user=user.pw_uid if user else None, group=user.pw_gid if user else None,
                                   extra_groups=[] if user else None)
        self.processes.append(process)
        return process

    def wait_until_serving(self):
        """The server answers with this site's marker file, within a generous bound."""
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if any(p.poll() is not None for p in self.processes):
                return False
            if port_open(self.port):
                try:
                    got = curl(self.url("/e2e-site.txt"), timeout=30)
                    if got.status == 200 and got.text == self.root:
                        return True
                except AssertionError:
                    pass
            time.sleep(0.05)
        return False

    def stop(self):
        for process in reversed(self.processes):
            stop_process(process)
        self.processes = []

    def remove(self):
        self.stop()
        if not KEEP:
            shutil.rmtree(self.root, ignore_errors=True)

    def error_log(self):
        try:
            with open(self.path("logs", "error.log"), encoding="latin-1") as f:
                return f.read()
        except OSError:
            return ""

    def check_served_install(self):
        origin = self.url("")
        page = curl(self.url("/cgi-bin/norvane.cgi/iframe"), timeout=REQUEST_SECONDS)
        self.assertEqual(page.status, 200, page)
        # The wizard proposes the host the browser asked for, whatever name the server has.
        self.assertIn('name=DomainName id=DomainName size=30 value="127.0.0.1"', page.text)
        fields = [("FormToken", form_token(page.text)), ("Password", PASSWORD), ("DomainName", "127.0.0.1"),
                  ("DocumentPath", self.public), ("KARVISPrivate", self.path("private")), ("cgidir", self.cgi),
                  ("sButton", "COMPLETE INSTALL"), ("PublicURLPrefix", "/"), ("InstallFile", "norvane.cgi"),
                  ("FromMailAddress", "webmaster@localhost"), ("KARVISCache", "---"),
                  ("KARVISExtension", "cgi"), ("RegName", "Test Site"), ("UseRelativePath", "Y"),
                  ("BackLimit", "unlimited"), ("ScriptPrefix", "")]
        # As a browser posts the wizard's form: Origin and Referer name the site with its port.
        done = curl(self.url("/cgi-bin/norvane.cgi/iframe"), data=fields, timeout=REQUEST_SECONDS,
                    options=["-H", "Origin: " + origin, "-H", "Referer: " + origin + "/cgi-bin/norvane.cgi/iframe"])
        self.assertIn('id="complete">Install Complete<', done.text, done)
        login = "%s/cgi-bin/start.cgi/login.html" % origin
        self.assertIn("cframe?" + login, done.text)
        check_staff_password(self, self)
        conf = self.read("cgi-bin", "karvis.conf").decode()
        self.assertIn("PortNum %d\n" % self.port, conf)
        # Only a server that reads .htaccess files is given them.
        for parts in (("private",), ("private", "cache")):
            self.assertEqual(os.path.exists(self.path(*parts, ".htaccess")), self.reads_htaccess, parts)
        staff_password = re.search(r'<b id="staff-password">([A-Z2-9]{16})</b>', done.text).group(1)

        # The staff login with the install's own initial password, stored as its hash: the POST
        # answers with a redirect, and the page it leads to says so.
        page = curl(login, timeout=REQUEST_SECONDS)
        self.assertEqual(page.page.title, "Staff login", page)
        action = re.search(r'<form action="([^"]+)" method="post"', page.text).group(1)
        posted = curl(action, data=[("password", staff_password)], timeout=REQUEST_SECONDS)
        self.assertIn(posted.status, (302, 303), posted)
        shown = curl(urllib.parse.urljoin(action, posted.headers["location"]), timeout=REQUEST_SECONDS)
        self.assertEqual(shown.page.text("message"), "You are logged in.", shown)
        check_staff_password(self, self)

        # The installed spawn is no page: a plain refusal, and nothing in the server's log.
        refused = curl(self.url("/cgi-bin/spawn.cgi"), timeout=REQUEST_SECONDS)
        self.assertEqual(refused.status, 403, refused)
        self.assertIn("spawn runs commands for the engine only.", refused.text)
        self.assertNotIn("spawn", self.error_log())

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()


class NginxInstallTest(ServedInstall):
    """nginx with Debian's fastcgi_params, which pass HTTP_HOST as $host (no port), and fcgiwrap."""

    programs = (NGINX, FCGIWRAP)
    reads_htaccess = False

    def start(self):
        root = self.root
        sock = self.path("run", "fcgiwrap.sock")
        if os.path.exists(sock):
            os.remove(sock)
        with open(self.path("nginx.conf"), "w") as f:
            f.write("""daemon off;
worker_processes 1;
pid %(root)s/run/nginx.pid;
error_log %(root)s/logs/error.log;
%(user)s
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path %(root)s/run/body;
  fastcgi_temp_path %(root)s/run/fastcgi;
  proxy_temp_path %(root)s/run/proxy;
  uwsgi_temp_path %(root)s/run/uwsgi;
  scgi_temp_path %(root)s/run/scgi;
  fastcgi_read_timeout %(wait)ds;
  fastcgi_send_timeout %(wait)ds;
  server {
    listen 127.0.0.1:%(port)d;
    root %(root)s/public;
    location ~ ^/cgi-bin/[a-z]+\\.cgi(/|$) {
      fastcgi_split_path_info ^(/cgi-bin/[a-z]+\\.cgi)(/.*)?$;
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME %(root)s$fastcgi_script_name;
      fastcgi_param PATH_INFO $fastcgi_path_info if_not_empty;
      fastcgi_pass unix:%(sock)s;
    }
    location /cgi-bin/ { deny all; }
  }
}
""" % {"root": root, "port": self.port, "sock": sock, "wait": REQUEST_SECONDS,
       "user": "user %s;" % CGI_USER if self.user else ""})
        self.spawn([FCGIWRAP, "-f", "-s", "unix:" + sock], as_user=True)
        deadline = time.monotonic() + START_SECONDS
        while not os.path.exists(sock) and time.monotonic() < deadline and self.processes[-1].poll() is None:
            time.sleep(0.05)
        self.spawn([NGINX, "-e", self.path("logs", "error.log"), "-c", self.path("nginx.conf"), "-p", root])
        return self.wait_until_serving()

    def test_install_and_staff_login_behind_nginx(self):
        self.check_served_install()


class ApacheInstallTest(ServedInstall):
    """Apache 2 with mod_cgid and a ScriptAlias for the CGI directory."""

    programs = (APACHE,)
    reads_htaccess = True

    def start(self):
        root = self.root
        modules = "".join("LoadModule %s_module %s/mod_%s.so\n" % (name, APACHE_MODULES, name)
                          for name in ("mpm_event", "authz_core", "alias", "cgid"))
        with open(self.path("apache.conf"), "w") as f:
            f.write("""ServerRoot "%(root)s"
ServerName 127.0.0.1
Timeout %(wait)d
Listen 127.0.0.1:%(port)d
PidFile %(root)s/run/apache.pid
DefaultRuntimeDir %(root)s/run
Mutex file:%(root)s/run default
ErrorLog %(root)s/logs/error.log
%(modules)s%(user)s
ScriptSock %(root)s/run/cgid.sock
DocumentRoot "%(root)s/public"
<Directory />
  Require all denied
</Directory>
<Directory "%(root)s/public">
  Require all granted
</Directory>
ScriptAlias /cgi-bin/ "%(root)s/cgi-bin/"
<Directory "%(root)s/cgi-bin">
  Require all denied
  <FilesMatch "^[a-z]+\\.cgi$">
    Require all granted
  </FilesMatch>
</Directory>
""" % {"root": root, "port": self.port, "modules": modules, "wait": REQUEST_SECONDS,
       "user": "User %s\nGroup %s\n" % (CGI_USER, CGI_USER) if self.user else ""})
        self.spawn([APACHE, "-f", self.path("apache.conf"), "-DFOREGROUND"])
        return self.wait_until_serving()

    def test_install_and_staff_login_behind_apache(self):
        self.check_served_install()


if __name__ == "__main__":
    unittest.main()
