"""The setup program norvane served by lighttpd from a CGI directory, as an owner installs a site:
the wizard walked in headless Chromium, then the freshly installed site's first page through the
installed engine; a second install over the first needs the install password."""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
import urllib.parse

from karvis_site import BUILD, Page, Site, SiteTest, curl, free_port, start_lighttpd
from webdriver import ELEMENT, PAGE_LOAD_SECONDS, BrowserSiteTest

PASSWORD = "s3cret&more"  # a '&' in the password reaches the wizard intact


class NorvaneSite(Site):
    """An empty web site with norvane.cgi in its CGI directory, served by its own lighttpd."""

    def __init__(self):  # not Site's: the installation is norvane's to make
        self.root = self.dir = tempfile.mkdtemp(prefix="karvis-nv-")
        self.app = None
        self.address = "127.0.0.1"
        self.cgi = os.path.join(self.root, "cgi-bin")
        self.public = os.path.join(self.root, "public")
        self.logs = os.path.join(self.root, "logs")
        for d in (self.cgi, self.public, self.logs):
            os.makedirs(d)
        shutil.copy(os.path.join(BUILD, "norvane"), os.path.join(self.cgi, "norvane.cgi"))
        os.chmod(os.path.join(self.cgi, "norvane.cgi"), 0o755)
        self.server = None
        for _ in range(5):  # another test may take the chosen port first
            self.port = free_port()
            if self._start():
                return
        raise AssertionError("lighttpd did not start: %s" % self.log("error.log"))

    def _start(self):
        conf = os.path.join(self.root, "lighttpd.conf")
        with open(conf, "w") as f:
            f.write("""server.bind = "127.0.0.1"
server.port = %(port)d
server.document-root = "%(public)s"
server.errorlog = "%(logs)s/error.log"
server.breakagelog = "%(logs)s/cgi-stderr.log"
server.modules = ("mod_access", "mod_alias", "mod_cgi")
alias.url = ("/cgi-bin/" => "%(cgi)s/")
$HTTP["url"] =~ "^/cgi-bin/" {
  cgi.assign = (".cgi" => "")
  $HTTP["url"] !~ "^/cgi-bin/[a-z]+\\.cgi(/|$)" {
    url.access-deny = ("")
  }
}
mimetype.assign = (".html" => "text/html", ".css" => "text/css", ".txt" => "text/plain")
""" % {"port": self.port, "public": self.public, "logs": self.logs, "cgi": self.cgi})
        self.server = start_lighttpd(conf, self.public, "site %s\n" % self.root, self.port)
        return self.server is not None

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def form(self, password, **changes):
        """The wizard's fields as the form shows them for this site, with changes; the token is
        that of a form the wizard has just sent."""
        fields = {"FormToken": form_token(run_norvane(self, PATH_INFO="/iframe")),
            "Password": password, "DomainName": "127.0.0.1", "DocumentPath": self.public,
            "KARVISPrivate": self.path("private"), "cgidir": self.cgi, "sButton": "COMPLETE INSTALL",
            "PublicURLPrefix": "/", "InstallFile": "norvane.cgi",
            "FromMailAddress": "webmaster@localhost", "KARVISCache": "---", "KARVISExtension": "cgi",
            "RegName": "Test Site", "UseRelativePath": "Y", "BackLimit": "unlimited", "ScriptPrefix": "",
        }
        fields.update(changes)
        return list(fields.items())


def form_token(page):
    """The token a page of the wizard gives its form."""
    found = re.findall(r'<input type=hidden name=FormToken value="([^"]*)">', page)
    if len(found) != 1:
        raise AssertionError("no form token in %r" % page[:2000])
    return found[0]


def run_norvane(site, body=None, **env):
    """norvane run as the web server runs it, with these CGI variables (None leaves one out)."""
    program = site.path("cgi-bin", "norvane.cgi")
    cgi = {"GATEWAY_INTERFACE": "CGI/1.1", "REMOTE_ADDR": "127.0.0.1", "HTTP_HOST": "127.0.0.1",
           "REQUEST_METHOD": "GET",
           "SCRIPT_NAME": "/cgi-bin/norvane.cgi", "SCRIPT_FILENAME": program, "SERVER_NAME": "127.0.0.1",
           "DOCUMENT_ROOT": site.public}
    cgi.update(env)
    cgi = {k: v for k, v in cgi.items() if v is not None}
    if body is not None:
        cgi["CONTENT_LENGTH"] = str(len(body))
        cgi["REQUEST_METHOD"] = "POST"
    done = subprocess.run([program], env=cgi, capture_output=True, input=(body or "").encode())
    if done.stderr:
        raise AssertionError("norvane wrote to its standard error: %r" % done.stderr[:2000])
    return done.stdout.decode("latin-1")


def session_link(site):
    return re.compile(r"^%s/cgi-bin/karvis\.cgi/00\d+\.\d+\.\d{16,25}$" % re.escape(site.url()))


def norvane_setup(self):
    """Each test: an empty site with norvane.cgi, and at the end no engine output on stderr."""
    self.site = NorvaneSite()
    self.addCleanup(self.site.remove)
    self.addCleanup(self._check_engine_stderr)
    self.addCleanup(self.site.stop)


def wizard_url(self, path=""):
    return self.site.url("/cgi-bin/norvane.cgi" + path)


def check_staff_password(self, site):
    """The staff password is stored as its hash, readable by its owner only."""
    stored = site.read("private", "system", "password.sys").decode()
    self.assertRegex(stored, r"^\$[^$\s]+\$\S+$")
    self.assertNotIn("karvis", stored.lower())
    self.assertEqual(stat.S_IMODE(os.stat(site.path("private", "system", "password.sys")).st_mode), 0o600)


def check_installation(self, owner):
    """What a completed install leaves on disk."""
    site = self.site
    conf = site.read("cgi-bin", "karvis.conf").decode()
    self.assertRegex(conf, r"(?m)^UserPassword \$[^$\s]+\$\S+$")
    self.assertNotIn(PASSWORD, conf)
    self.assertIn("KARVISPrivate %s\n" % site.path("private"), conf)
    self.assertIn("KARVISCache %s\n" % site.path("private", "cache"), conf)
    self.assertIn("PortNum %d\n" % site.port, conf)
    for program in ("start.cgi", "karvis.cgi", "spawn.cgi"):
        self.assertTrue(os.access(site.path("cgi-bin", program), os.X_OK), program)
    engine = site.read("cgi-bin", "start.cgi")
    self.assertEqual(engine.count(b"!!!??:"), 1)
    self.assertIn(b"!!!??:" + site.cgi.encode() + b"/##", engine)
    # Only the wizard's own temporary directory was made, and it is gone again.
    self.assertEqual(os.listdir(site.path("cgi-bin", "tmp")), [])
    self.assertTrue(os.path.isfile(site.path("private", "system", "conf", "access.conf")))
    self.assertTrue(os.path.isfile(site.path("public", "system", "karvis.css")))
    with open(site.path("private", "system", "conf", "name.conf")) as f:
        self.assertEqual(f.read(), owner)
    check_staff_password(self, site)
    # Secrets are the site account's own, whatever the umask.
    for parts, mode in ((("cgi-bin", "karvis.conf"), 0o600), (("private", "system", "password.sys"), 0o600),
                        (("private", "cache"), 0o700), (("private", "upload"), 0o700)):
        self.assertEqual(stat.S_IMODE(os.stat(site.path(*parts)).st_mode), mode, parts)


class NorvaneBrowserTest(BrowserSiteTest):
    """The wizard walked in the browser, then the installed site."""

    setUp = norvane_setup
    wizard_url = wizard_url
    check_installation = check_installation

    def frame(self, name):
        """Into the named frame of the top page."""
        self.browser._call("POST", self.browser._s("/frame"), {"id": None})
        element = self.browser.find("frame[name=%s]" % name)
        element_id = element.path.rsplit("/", 1)[1]
        self.browser._call("POST", self.browser._s("/frame"), {"id": {ELEMENT: element_id}})

    def test_install_with_the_wizard_then_open_the_site(self):
        browser = self.browser
        browser.open(self.wizard_url())
        self.assertEqual(browser.title, "Velmora Karvis Setup")
        self.frame("iframe")
        self.assertEqual(browser.find("#cgidir").prop("value"), self.site.cgi)
        # lighttpd names the aliased CGI directory as the document root: the owner enters it.
        self.assertEqual(browser.find("#DocumentPath").prop("value"), "PLEASE ENTER YOUR DOCUMENT ROOT HERE!")
        browser.find("#DocumentPath").clear()
        browser.find("#DocumentPath").type(self.site.public)
        # The private tree (and the cache in it) lie outside the document root.
        self.assertEqual(browser.find("#KARVISPrivate").prop("value"), self.site.path("private"))
        self.assertEqual(browser.find("#status").text, "Defaults auto-loaded")
        browser.find("#Password").type(PASSWORD)
        browser.find("#install").click()
        self.frame("hframe")
        browser.wait_for(lambda: browser.find("#complete").text == "Install Complete", "the install to complete",
                         seconds=PAGE_LOAD_SECONDS)
        # The install's own staff password, shown this once.
        staff_password = browser.find("#staff-password").text
        self.assertRegex(staff_password, r"^[A-Z2-9]{16}$")
        instructions = browser.find("#instructions").attr("href")
        login = self.site.url("/cgi-bin/start.cgi/login.html")
        self.assertEqual(instructions, "/cgi-bin/norvane.cgi/cframe?" + login)
        browser.find("#instructions").click()
        browser._call("POST", browser._s("/frame"), {"id": None})
        browser.wait_for(lambda: browser.find("#login-address").text == login, "the access instructions")
        self.assertNotIn(staff_password, browser.source)
        self.check_installation("127.0.0.1")

        # The installed site: its first page through the installed engine, with session links.
        browser.open(self.site.url("/cgi-bin/start.cgi"))
        browser.wait_for(lambda: browser.title == "Welcome", "the first page")
        link = browser.find("#staff-login").attr("href")
        self.assertRegex(link, session_link(self.site))
        browser.find("#staff-login").click()
        browser.wait_for(lambda: browser.title == "Staff login", "the login page")
        browser.find("#password").type(staff_password.lower())
        browser.find("#login").click()
        self.shows("#message", "You are logged in.")
        # The login answered its POST with a redirect: a reload fetches the page and posts nothing.
        browser.reload()
        self.shows("#message", "You are logged in.")
        check_staff_password(self, self.site)
        browser.find("#desk").click()
        self.shows("#desk-title", "Staff desktop")

    def test_a_refused_install_shows_its_error_and_its_help(self):
        done = curl(self.wizard_url("/iframe"), data=self.site.form(PASSWORD), timeout=PAGE_LOAD_SECONDS)
        self.assertIn("Install Complete", done.text, done)
        browser = self.browser
        browser.open(self.wizard_url())
        self.frame("iframe")
        browser.wait_for(lambda: browser.find("#status").text == "Loaded from karvis.conf", "the wizard's form")
        browser.find("#Password").type("not the password")
        browser.find("#install").click()
        self.frame("hframe")
        message = "The install password does not match the existing installation"
        browser.wait_for(lambda: browser.find("#error-message").text == message, "the error in the help frame")
        self.assertEqual(browser.find("#error-number").text, "32")
        # The page stays: it sends the browser nowhere else.
        self.assertNotIn("refresh", browser.source.lower())
        browser.find("#error-help").click()
        browser.wait_for(lambda: browser.find("#help-title").text == "Error 32", "the help on error 32")
        self.assertIn("install password", browser.find("#help-text").text)
        self.assertTrue(browser.url.startswith(self.site.url("/")), browser.url)


class NorvaneReinstallTest(SiteTest):
    """Installs posted as the wizard's form posts them."""

    setUp = norvane_setup
    wizard_url = wizard_url
    check_installation = check_installation

    def install(self, password, **changes):
        return curl(self.wizard_url("/iframe"), data=self.site.form(password, **changes), timeout=PAGE_LOAD_SECONDS)

    def error_number(self, response):
        self.assertEqual(response.status, 200, response)
        return response.page.text("error-number") if "error-number" in response.page.ids else None

    def test_a_second_install_needs_the_password(self):
        first = self.install(PASSWORD)
        self.assertIn("Install Complete", first.text, first)
        self.check_installation("Test Site")
        conf = self.site.read("cgi-bin", "karvis.conf")
        for wrong in ("", "s3cret", PASSWORD.upper()):
            refused = self.install(wrong)
            self.assertEqual(self.error_number(refused), "32", refused)
        # Another CGI directory, without karvis.conf, does not bypass the check either.
        other = self.site.path("other-cgi")
        os.makedirs(other)
        refused = self.install("wrong", cgidir=other)
        self.assertEqual(self.error_number(refused), "32", refused)
        self.assertEqual(os.listdir(other), [])
        self.assertEqual(self.site.read("cgi-bin", "karvis.conf"), conf)
        # The right password installs again over what the owner changed: the earlier
        # configuration's own keys and values, its configuration files, first page and icons stay.
        with open(self.site.path("cgi-bin", "karvis.conf"), "wb") as f:
            f.write(conf.replace(b"Timeout 100\n", b"Timeout 30\nMyOwnKey kept\n"))
        private = self.site.path("private")
        own_files = {
            "system/conf/netmail.conf": '"MailServerOut","mail.example.com"\n',
            "first.html": "<html><head><title>Mine</title></head><body>mine</body></html>\n",
        }
        for name, text in own_files.items():
            with open(os.path.join(private, name), "w") as f:
                f.write(text)
        with open(os.path.join(private, "system", "icons.sys"), "a") as f:
            f.write('"mine.html","mine.gif","Mine"\n')
        again = self.install(PASSWORD)
        self.assertIn("Install Complete", again.text, again)
        conf = self.site.read("cgi-bin", "karvis.conf").decode()
        self.assertIn("Timeout 30\nMyOwnKey kept\n", conf)
        self.assertEqual(conf.count("Timeout"), 1)
        for name, text in own_files.items():
            with open(os.path.join(private, name)) as f:
                self.assertEqual(f.read(), text, name)
        with open(os.path.join(private, "system", "icons.sys")) as f:
            self.assertEqual(f.read(), '"staff.html","system/icons/desk.gif","Staff Desktop"\n'
                                       '"mine.html","mine.gif","Mine"\n')
        page = curl(self.site.url("/cgi-bin/start.cgi"))
        self.assertEqual(page.page.title, "Mine")
        # A domain entered with "www." is kept without it, and AddWWW says so.
        www = self.install(PASSWORD, DomainName="www.example.com")
        self.assertIn("cframe?http://www.example.com:%d/cgi-bin/start.cgi/login.html" % self.site.port, www.text)
        conf = self.site.read("cgi-bin", "karvis.conf").decode()
        self.assertIn("DomainName example.com\n", conf)
        self.assertIn("AddWWW Y\n", conf)

    def test_a_post_from_another_site_or_trees_the_server_serves_install_nothing(self):
        for header in ("Origin: http://evil.example", "Referer: http://evil.example/form.html", "Origin: null",
                       "Origin: http://127.0.0.1:%d.evil.example" % self.site.port):
            with self.subTest(header):
                refused = curl(self.wizard_url("/iframe"), data=self.site.form(PASSWORD), options=["-H", header])
                self.assertEqual(self.error_number(refused), "33", refused)
        for field, place, number in (("KARVISPrivate", ("public", "private"), "34"),
                                     ("KARVISCache", ("public", "cache"), "35")):
            with self.subTest(field):
                refused = self.install(PASSWORD, **{field: self.site.path(*place)})
                self.assertEqual(self.error_number(refused), number, refused)
                self.assertFalse(os.path.exists(self.site.path(*place)))
        self.assertFalse(os.path.exists(self.site.path("cgi-bin", "karvis.conf")))
        self.assertFalse(os.path.exists(self.site.path("private")))
        # The wizard's own page sends both, naming this site.
        own = "http://127.0.0.1:%d" % self.site.port
        done = curl(self.wizard_url("/iframe"), data=self.site.form(PASSWORD), timeout=PAGE_LOAD_SECONDS,
                    options=["-H", "Origin: " + own, "-H", "Referer: " + own + "/cgi-bin/norvane.cgi/iframe"])
        self.assertIn("Install Complete", done.text, done)

    def test_a_path_the_engine_cannot_serve_a_site_from_is_refused_with_what_is_wrong(self):
        for character, told in (("=", "'='"), ("+", "'+'"), ("&", "'&'"), (";", "';'"), ("'", "'''"),
                                ("?", "'?'"), (",", "','"), ("#", "'#'"), ("\u00e9", "a letter beyond ASCII")):
            with self.subTest(character=character):
                private = self.site.path("pri%svate" % character)
                refused = self.install(PASSWORD, KARVISPrivate=private)
                self.assertEqual(self.error_number(refused), "29", refused)
                self.assertIn("holds %s, which the engine cannot serve a site from" % told,
                              refused.page.text("error-message"))
                self.assertFalse(os.path.exists(private))
        # The engine program holds its CGI directory in 91 characters.
        refused = self.install(PASSWORD, cgidir="/" + "c" * 91)
        self.assertEqual(self.error_number(refused), "31", refused)
        self.assertIn("92 characters long: the engine program holds at most 91", refused.page.text("error-message"))
        self.assertFalse(os.path.exists(self.site.path("cgi-bin", "karvis.conf")))
        self.assertFalse(os.path.exists(self.site.path("private")))

    def test_a_later_install_keeps_the_system_pages_an_owner_edited(self):
        self.assertIn("Install Complete", self.install(PASSWORD).text)
        private = self.site.path("private")
        pages = ("login.html", "staff.html")
        shipped = {name: self.site.read("private", name) for name in pages}
        for name in pages:
            self.assertEqual(self.site.read("private", "system", "shipped", name), shipped[name], name)

        def write(name, content):
            with open(os.path.join(private, name), "wb") as f:
                f.write(content)

        # The owner edits the login page; the staff page is as an earlier version shipped it.
        mine = shipped["login.html"].replace(b"<body>", b"<body><!-- mine -->", 1)
        self.assertNotEqual(mine, shipped["login.html"])
        write("login.html", mine)
        older = b"<html><head><title>Staff desktop</title></head><body>older</body></html>\n"
        write("staff.html", older)
        write("system/shipped/staff.html", older)
        again = self.install(PASSWORD)
        self.assertIn("Install Complete", again.text, again)
        self.assertIn("login.html", again.page.text("kept"))
        self.assertNotIn("staff.html", again.page.text("kept"))
        self.assertEqual(self.site.read("private", "login.html"), mine)
        self.assertEqual(self.site.read("private", "staff.html"), shipped["staff.html"])
        self.assertEqual(self.site.read("private", "system", "shipped", "login.html"), shipped["login.html"])
        # The kept page still serves.
        login = curl(self.site.url("/cgi-bin/start.cgi/login.html"))
        self.assertEqual(login.page.title, "Staff login")
        self.assertIn(b"<!-- mine -->", login.body)
        # Over an installation that kept no copies, a page that is not as this version ships it stays.
        shutil.rmtree(os.path.join(private, "system", "shipped"))
        write("staff.html", older)
        again = self.install(PASSWORD)
        self.assertEqual(again.page.text("kept"), "Your own login.html, staff.html stayed as you edited them; "
                         "the pages this version ships are in system/shipped of the private tree.")
        self.assertEqual(self.site.read("private", "staff.html"), older)
        # Pages as shipped: nothing to keep, nothing said.
        for name in pages:
            write(name, shipped[name])
        again = self.install(PASSWORD)
        self.assertIn("Install Complete", again.text, again)
        self.assertNotIn("kept", again.page.ids)

    def test_an_upload_on_the_installed_site_is_stored(self):
        self.assertIn("Install Complete", self.install(PASSWORD).text)
        with open(self.site.path("private", "up.html"), "w") as f:
            f.write('<html><head><title>Up</title></head><body><form action="up.html" method="post" '
                    'enctype="multipart/form-data" id="form"><input type="file" name="upfile">'
                    '<input type="submit" value="Send"></form><p id="name"><< upfile >></p></body></html>\n')
        with open(self.site.path("private", "system", "conf", "access.conf"), "a") as f:
            f.write("up.html\n")
        page = curl(self.site.url("/cgi-bin/start.cgi/up.html")).page
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(b"the visitor's file\n")
        self.addCleanup(os.unlink, f.name)
        action = urllib.parse.urljoin(self.site.url("/cgi-bin/start.cgi/up.html"), page.attr("form", "action"))
        done = curl(action, form=[("upfile", "@%s;filename=mine.txt" % f.name)])
        self.assertEqual(done.status, 200, done)
        self.assertNotIn("Can't Open Upload File", done.text)
        self.assertEqual(done.page.text("name"), "mine.txt")

    def test_only_the_token_of_the_wizards_last_form_installs(self):
        # Posts without Origin or Referer, as a page of another site can make them.
        earlier = dict(self.site.form(PASSWORD))["FormToken"]
        for name, token in (("missing", None), ("empty", ""), ("wrong", "A" * 32), ("an earlier form's", earlier),
                            ("the digest kept", None)):
            with self.subTest(name):
                fields = [(k, v) for k, v in self.site.form(PASSWORD) if k != "FormToken"]
                if name == "the digest kept":
                    token = self.site.read("cgi-bin", "tmp", "norvane.token").decode()
                if token is not None:
                    fields.append(("FormToken", token))
                refused = curl(self.wizard_url("/iframe"), data=fields, timeout=PAGE_LOAD_SECONDS)
                self.assertEqual(self.error_number(refused), "36", refused)
        self.assertFalse(os.path.exists(self.site.path("cgi-bin", "karvis.conf")))
        self.assertFalse(os.path.exists(self.site.path("private")))
        # The wizard keeps a digest of the token, for its owner only.
        fields = self.site.form(PASSWORD)
        kept = self.site.path("cgi-bin", "tmp", "norvane.token")
        self.assertNotIn(dict(fields)["FormToken"].encode(), self.site.read(kept))
        self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o600)
        done = curl(self.wizard_url("/iframe"), data=fields, timeout=PAGE_LOAD_SECONDS)
        self.assertIn("Install Complete", done.text, done)
        # Once an install has completed, its post sent again installs nothing.
        conf = self.site.read("cgi-bin", "karvis.conf")
        again = curl(self.wizard_url("/iframe"), data=fields, timeout=PAGE_LOAD_SECONDS)
        self.assertEqual(self.error_number(again), "36", again)
        self.assertEqual(self.site.read("cgi-bin", "karvis.conf"), conf)

    def test_only_names_of_this_machine_or_setup_allow_reach_the_wizard(self):
        # A page of evil.example whose name its owner points at 127.0.0.1 sends that Host and Origin.
        port = self.site.port
        for host in ("evil.example:%d" % port, "127.0.0.1.evil.example:%d" % port, "127.evil.example",
                     "localhost.evil.example", "[::1]evil", "127.0.0.1:%d:1" % port, "0x7f.0.0.1"):
            for post in (False, True):
                with self.subTest(host=host, post=post):
                    data = self.site.form(PASSWORD) if post else None
                    refused = curl(self.wizard_url("/iframe"), data=data, timeout=PAGE_LOAD_SECONDS,
                                   options=["-H", "Host: " + host, "-H", "Origin: http://" + host])
                    # lighttpd itself refuses a Host it cannot parse; the wizard refuses the rest.
                    self.assertIn(refused.status, (400, 403), refused)
                    self.assertNotIn("FormToken", refused.text)
        self.assertFalse(os.path.exists(self.site.path("cgi-bin", "karvis.conf")))
        self.assertTrue(run_norvane(self.site, HTTP_HOST=None, PATH_INFO="/iframe").startswith("Status: 403"))
        for host in ("127.0.0.1:%d" % port, "127.1.2.3", "LocalHost:%d" % port, "[::1]:%d" % port):
            with self.subTest(host=host):
                shown = curl(self.wizard_url("/iframe"), options=["-H", "Host: " + host])
                self.assertIn("COMPLETE INSTALL", shown.text, shown)
        # A name SetupAllow lists, letter case aside.
        with open(self.site.path("cgi-bin", "karvis.conf"), "w") as f:
            f.write("SetupAllow 10.0.0.7,Wizard.Example\n")
        shown = curl(self.wizard_url("/iframe"), options=["-H", "Host: wizard.example:%d" % port])
        self.assertIn("COMPLETE INSTALL", shown.text, shown)
        self.assertEqual(curl(self.wizard_url("/iframe"), options=["-H", "Host: evil.example"]).status, 403)

    def test_the_installed_site_answers_with_session_links(self):
        self.assertIn("Install Complete", self.install(PASSWORD).text)
        page = curl(self.site.url("/cgi-bin/start.cgi"))
        self.assertEqual(page.page.title, "Welcome")
        self.assertRegex(page.page.href("staff-login"), session_link(self.site))
        # The program file holds the archive marker only where its archive begins.
        with open(self.site.path("cgi-bin", "norvane.cgi"), "rb") as f:
            program = f.read()
        self.assertEqual(program.find(b"BOFARCHIVE"), int.from_bytes(program[-4:], "little"))
        self.assertEqual(program[:program.find(b"BOFARCHIVE")].count(b"!!!??:"), 0)

    def test_the_wizard_escapes_what_it_echoes(self):
        hostile = '"><script>alert(1)</script>'
        # The access instructions echo the query as the server passes it, unencoded.
        shown = run_norvane(self.site, PATH_INFO="/cframe", QUERY_STRING="http://x/" + hostile)
        self.assertNotIn("<script>", shown)
        self.assertIn("http://x/&quot;&gt;&lt;script&gt;", shown)
        # A query that is no web address becomes no link.
        shown = run_norvane(self.site, PATH_INFO="/cframe", QUERY_STRING="javascript:alert(1)")
        self.assertIn("Error: Missing QUERY_STRING from complete frame", shown)
        self.assertNotIn("javascript:", shown)
        # A posted form shows its values again escaped, in its fields and hidden fields.
        token = form_token(curl(self.wizard_url("/iframe")).text)
        form = curl(self.wizard_url("/iframe"), data=[("FormToken", token), ("sButton", "again"),
                                                      ("cgidir", self.site.cgi), ("InstallFile", "norvane.cgi")])
        self.assertIn("Defaults auto-loaded", form.text)
        with open(self.site.path("cgi-bin", "karvis.conf"), "w") as f:
            f.write("DomainName %s\nScriptPrefix %s\nAddWWW N\n" % (hostile, hostile))
        form = curl(self.wizard_url("/iframe"))
        self.assertIn("Loaded from karvis.conf", form.text)
        self.assertNotIn("<script>", form.text)
        self.assertEqual(form.page.attr("DomainName", "value"), hostile)



class NorvaneProgramTest(SiteTest):
    """norvane run as the web server runs it: who may use it, its frames, the CGI-directory page
    and what a failed install leaves."""

    setUp = norvane_setup

    def test_only_this_machine_unless_setup_allow_lists_the_client(self):
        refused = run_norvane(self.site, REMOTE_ADDR="10.0.0.7", PATH_INFO="/iframe")
        self.assertTrue(refused.startswith("Status: 403 Forbidden\n"), refused)
        self.assertNotIn("<FORM", refused)
        self.assertTrue(run_norvane(self.site, REMOTE_ADDR=None).startswith("Status: 403"))
        with open(self.site.path("cgi-bin", "karvis.conf"), "w") as f:
            f.write("SetupAllow 10.0.0.9,10.0.0.7\n")
        allowed = run_norvane(self.site, REMOTE_ADDR="10.0.0.7", PATH_INFO="/iframe")
        self.assertIn("COMPLETE INSTALL", allowed)
        self.assertTrue(run_norvane(self.site, REMOTE_ADDR="10.0.0.70").startswith("Status: 403"))

    def test_frames_and_the_command_line_notice(self):
        notice = run_norvane(self.site, SCRIPT_NAME=None, GATEWAY_INTERFACE=None)
        self.assertIn("=\nPLEASE RUN THIS PROGRAM FROM YOUR BROWSER - SEE NOTES BELOW.\n=", notice)
        frames = run_norvane(self.site)
        self.assertIn("<TITLE>Velmora Karvis Setup</TITLE>", frames)
        self.assertIn('SRC="/cgi-bin/norvane.cgi/iframe"', frames)
        self.assertIn("Velmora Karvis Version", run_norvane(self.site, PATH_INFO="/tframe"))
        # The help of a field, of an error number, or the general help; all of it local.
        general = "Check the proposed paths"
        for path, title, text in (("/hframe/A", "Domain Name", "host name"), ("/hframe/Z", "Karvis Setup", general),
                                  ("/hframe", "Karvis Setup", general), ("/hframe/32", "Error 32", "password"),
                                  ("/hframe/27", "Error 27", "Doc Root holds a blank"),
                                  ("/hframe/0", "Error 0", "web server"), ("/hframe/23", "Karvis Setup", general),
                                  ("/hframe/032", "Karvis Setup", general)):
            page = Page(run_norvane(self.site, PATH_INFO=path).split("\n\n", 1)[1])
            self.assertEqual(page.text("help-title"), title, path)
            self.assertIn(text, page.text("help-text"), path)
            self.assertEqual([t for t, a in page.tags if t == "meta" or "http" in a.get("href", "")], [], path)
        self.assertIn("Error: Missing SCRIPT_NAME", run_norvane(self.site, SCRIPT_NAME="", PATH_INFO="/x"))

    def test_the_cgi_directory_page(self):
        pre = "CGI Directory and Install Program Pre-Setup"
        # Run under another name than the web server says: ask.
        shown = run_norvane(self.site, PATH_INFO="/iframe", SCRIPT_FILENAME=self.site.path("cgi-bin", "x.cgi"))
        self.assertIn(pre, shown)
        # CHECK in any case: the page again while the program is not in the named directory.
        # Each post carries the token of the page before it.
        check = "FormToken=%s&sButton=check&cgidir=%s&InstallFile=norvane.cgi"
        for cgidir in (self.site.path("nowhere"), "relative/cgi-bin", self.site.path("cgi-bin", "..", "cgi-bin")):
            shown = run_norvane(self.site, check % (form_token(shown), cgidir), PATH_INFO="/iframe")
            self.assertIn(pre, shown, cgidir)
        shown = run_norvane(self.site, check % (form_token(shown), self.site.cgi), PATH_INFO="/iframe")
        self.assertIn("Defaults auto-loaded", shown)
        # The document root is proposed with its "/".
        self.assertEqual(Page(shown.split("\n\n", 1)[1]).attr("DocumentPath", "value"), self.site.public + "/")
        # Only "COMPLETE INSTALL" as written installs.
        shown = run_norvane(self.site, "FormToken=%s&sButton=complete+install&cgidir=%s&InstallFile=norvane.cgi"
                            % (form_token(shown), self.site.cgi), PATH_INFO="/iframe")
        self.assertIn("Defaults auto-loaded", shown)
        self.assertFalse(os.path.exists(self.site.path("cgi-bin", "karvis.conf")))

    def test_a_failed_install_removes_only_its_own_temporary_directory(self):
        os.makedirs(self.site.path("cgi-bin", "tmp"))
        with open(self.site.path("cgi-bin", "tmp", "keep.txt"), "w") as f:
            f.write("the owner's")
        # The document root cannot be made: the install has unpacked into its temporary
        # directory by then.
        blocker = self.site.path("blocker")
        with open(blocker, "w") as f:
            f.write("a file")
        fields = dict(self.site.form(PASSWORD, DocumentPath=blocker + "/public"))
        body = "&".join("%s=%s" % (k, urllib.parse.quote(v, safe="")) for k, v in fields.items())
        shown = run_norvane(self.site, body, PATH_INFO="/iframe")
        self.assertIn("Install Not Completed", shown)
        self.assertIn('<span id="error-number">3</span>', shown)
        self.assertIn('<a href="/cgi-bin/norvane.cgi/hframe/3" id="error-help">', shown)
        self.assertNotIn("Refresh", shown)
        # The token of the form stays for the owner's next try.
        self.assertEqual(sorted(os.listdir(self.site.path("cgi-bin", "tmp"))), ["keep.txt", "norvane.token"])
        # A path that is not absolute, or climbs, is refused before anything is made.
        # The request to enter the document root, left as proposed, is named as such.
        for name, value, number, message in (
                ("DocumentPath", "public", "27", "Doc Root must be an absolute path"),
                ("KARVISPrivate", "/a/../b", "29", "Private Doc Root must be an absolute path"),
                ("cgidir", self.site.cgi + "/./x", "31", "CGI Directory must be an absolute path"),
                ("DomainName", "", "18", "Domain Name is empty"),
                ("DocumentPath", "PLEASE ENTER YOUR DOCUMENT ROOT HERE!", "27",
                 'Doc Root still holds "PLEASE ENTER YOUR DOCUMENT ROOT HERE!"'),
                ("DocumentPath", "/srv/my site", "27", "Doc Root holds a blank")):
            fields = dict(self.site.form(PASSWORD, **{name: value}))
            body = "&".join("%s=%s" % (k, urllib.parse.quote(v, safe="")) for k, v in fields.items())
            page = Page(run_norvane(self.site, body, PATH_INFO="/iframe").split("\n\n", 1)[1])
            self.assertEqual(page.text("error-number"), number, value)
            self.assertTrue(page.text("error-message").startswith(message), page.text("error-message"))
        self.assertFalse(os.path.exists(self.site.path("private")))


if __name__ == "__main__":
    unittest.main()
