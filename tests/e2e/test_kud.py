"""Sub-applications through lighttpd: a shop entered from the calling site, used for a few page
views with a form and left by its way back (curl and headless Chromium); and a hostile one that
tries every known way out of its sandbox while the calling site's files are compared before and
after."""

import glob
import hashlib
import os
import unittest

from karvis_site import SOURCE, SiteTest, curl
from webdriver import BrowserSiteTest

APP = os.path.join(SOURCE, "tests", "e2e", "kud_app")


def form_action(response):
    actions = [attrs["action"] for tag, attrs in response.page.tags if tag == "form"]
    if not actions:
        raise AssertionError("no form in %r" % response)
    return actions[0]


class KudShopTest(SiteTest):
    """The shop with curl: its session is a new one, the calling session resumes on the way back."""

    app = APP

    def home_of_ann(self):
        home = self.ok(self.site.start_url("index.html"))
        return self.ok(form_action(home), data=[("CUSTOMER", "Ann")])

    def test_the_shop_is_entered_used_and_left_with_the_values_passed(self):
        home = self.home_of_ann()
        parent = self.session_of(home.page.href("shop"))["number"]
        shop = self.ok(home.page.href("shop"))
        self.assertEqual(shop.page.text("hello"), "Hello Ann")
        # The sub-application's pages are sandboxed without an origin of the site's own; the
        # calling site's are not.
        sandbox = shop.headers.get("content-security-policy", "")
        self.assertTrue(sandbox.startswith("sandbox "), shop.headers)
        self.assertNotIn("allow-same-origin", sandbox)
        self.assertNotIn("content-security-policy", home.headers)
        self.assertEqual(shop.page.text("cart"), "In the cart: 0")
        self.assertNotEqual(self.session_of(shop.page.href("leave"))["number"], parent)
        for qty, total in (("2", "2"), ("3", "5")):
            shop = self.ok(form_action(shop), data=[("QTY", qty)])
            self.assertEqual(shop.page.text("cart"), "In the cart: " + total)
        with open(os.path.join(self.site.app, "private", "apps", "shop", "data", "cart.txt")) as f:
            self.assertEqual(f.read().strip(), "5")
        back = self.ok(shop.page.href("leave"))
        self.assertEqual(back.page.text("back"), "Back, Ann: 5")
        self.assertNotIn("content-security-policy", back.headers)
        self.assertEqual(self.session_of(back.page.href("home"))["number"], parent)
        # The calling session goes on as before.
        again = self.ok(back.page.href("home"))
        self.assertEqual(again.page.attr("customer", "value"), "Ann")

    def test_the_way_back_from_elsewhere_does_not_reach_the_calling_session(self):
        home = self.home_of_ann()
        shop = self.ok(home.page.href("shop"))
        # Someone else holding the shop's links (its page could have sent them away) has no
        # cookie of the visitor's, however often they try, by the link or by the form's button
        # (whose redirect to a return link of its own leads nowhere either).
        pay = [(shop.page.attr("pay", "name"), "Pay")]
        for _ in range(2):
            for elsewhere in (curl(shop.page.href("leave")),
                              curl(form_action(shop), data=pay, options=["-L"])):
                self.assertNotIn("Back, Ann", elsewhere.text)
                self.assertNotIn('id="back"', elsewhere.text)
        with open(os.path.join(self.site.app, "private", "system", "error", "restart.txt")) as f:
            self.assertIn("KUD return not proven by the caller's browser", f.read())
        back = self.ok(shop.page.href("leave"))
        self.assertEqual(back.page.text("back"), "Back, Ann: 0")

    def test_a_calling_session_removed_meanwhile_restarts_on_the_way_back(self):
        home = self.ok(self.site.start_url("index.html"))
        parent = self.session_of(home.page.href("shop"))["number"]
        shop = self.ok(home.page.href("shop"))
        os.remove(self.site.path("cache", "00", "%d.v" % parent))
        self.get(shop.page.href("leave"))
        with open(os.path.join(self.site.app, "private", "system", "error", "restart.txt")) as f:
            self.assertIn("Error opening kudparent session variable table", f.read())


class KudBrowserTest(BrowserSiteTest):
    """The shop in Chromium, entered and left by the forms' buttons."""

    app = APP

    def click(self, css):
        before = self.browser.url
        self.browser.find(css).click()
        self.browser.wait_for(lambda: self.browser.url != before, "a new page after clicking " + css)

    def test_the_buttons_enter_the_shop_with_the_typed_name_and_pay_back(self):
        self.browser.open(self.site.start_url("index.html"))
        self.browser.find("#customer").type("Bob")
        self.click("#enter")
        self.shows("#hello", "Hello Bob")
        for qty, total in (("4", "4"), ("1", "5"), ("2", "7")):
            self.browser.find("#qty").type(qty)
            self.click("#add")
            self.shows("#cart", "In the cart: " + total)
        self.click("#pay")
        self.shows("#back", "Back, Bob: 7")
        self.click("#home")
        self.assertEqual(self.browser.find("#customer").prop("value"), "Bob")

    def enter_the_shop_as(self, name):
        self.browser.open(self.site.start_url("index.html"))
        self.browser.find("#customer").type(name)
        self.click("#save")
        self.click("#shop")
        self.shows("#hello", "Hello " + name)

    def test_every_way_back_leads_back_again_after_back(self):
        # The shop's pages have no origin of the site's: the visitor's own way back still works
        # by a link, a form's button and a redirect, and again after the browser's Back.
        for way in ("#leave", "#pay", "#redirect"):
            with self.subTest(way=way):
                self.enter_the_shop_as("Cy")
                for _ in range(2):
                    self.click(way)
                    self.shows("#back", "Back, Cy: 0")
                    self.browser.back()
                    self.shows("#hello", "Hello Cy")

    def test_no_script_of_a_sub_application_reads_the_calling_session(self):
        self.browser.open(self.site.start_url("index.html"))
        self.browser.find("#customer").type("Di")
        self.click("#save")
        self.click("#spy")
        results = {}

        def all_tried():
            results.update((way, self.browser.find("#" + way).text)
                           for way in ("referrer", "fetch", "xhr", "frame", "framepost", "popup"))
            return True

        self.browser.wait_for(all_tried, "every way of the spy's script", seconds=300)
        for way, seen in results.items():
            with self.subTest(way=way):
                self.assertNotIn("Back, Di", seen)
                self.assertTrue(seen.startswith("refused"), seen)
        # Nor does its page code get the calling page's address, a link of the calling session.
        self.assertNotIn("karvis.cgi", self.browser.find("#referer").text)
        # The visitor still goes back.
        self.click("#leave")
        self.browser.wait_for(lambda: self.browser.find("#back").text.startswith("Back, Di"), "the calling site",
                              seconds=60)


def snapshot(*roots):
    """Every file and directory below the roots: relative name -> (size, sha256), or "dir"."""
    tree = {}
    for root in roots:
        for folder, dirs, files in os.walk(root):
            rel = os.path.relpath(folder, root)
            if rel.replace(os.sep, "/").startswith("system/error"):
                continue  # the engine's own logs
            for d in dirs:
                tree[os.path.join(root, rel, d)] = "dir"
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    data = f.read()
                tree[path] = (len(data), hashlib.sha256(data).hexdigest())
    return tree


class KudSandboxTest(SiteTest):
    """A sub-application that tries every known way out of its sandbox. The member host it names
    is this very site, which admits it: outside the sandbox the same calls reach it."""

    app = APP

    def setUp(self):
        super().setUp()
        with open(self.site.path("cgi-bin", "karvis.conf")) as f:
            conf = dict(line.split(" ", 1) for line in f.read().splitlines())
        self.private, self.public = conf["KARVISPrivate"], conf["DocumentPath"]
        for page in glob.glob(os.path.join(self.private, "apps", "evil", "*.html")):
            with open(page) as f:
                text = f.read()
            with open(page, "w") as f:
                f.write(text.replace("@PRIVATE@", self.private).replace("@PUBLIC@", self.public))
        member = "%s/cgi-bin/karvis.cgi,127.0.0.1,Y,w\n" % self.site.url()
        for name in ("hostb", "local"):
            with open(os.path.join(self.private, "system", "conf", name + ".mbr"), "w") as f:
                f.write(member)
        with open(os.path.join(self.private, "victim.txt"), "w") as f:
            f.write("victim\n")
        with open(os.path.join(self.private, "control.html"), "w") as f:
            f.write("<html><body><p id='isfile'><< ISFILE('hostb:/victim.txt') >></p></body></html>\n")
        with open(os.path.join(self.private, "system", "conf", "access.conf"), "a") as f:
            f.write("control.html\n")

    def refused(self, url, shown):
        self.assertIn("Illegal KUD file reference (%s)" % shown, self.ok(url).text)

    def test_every_way_out_is_refused_and_the_site_stays_as_it_was(self):
        # Outside a sandbox the member host answers: the refusals below are the sandbox's.
        control = self.ok(self.site.start_url("control.html"))
        self.assertEqual(control.page.text("isfile"), "TRUE")
        trees = (self.private, self.public, self.site.path("cgi-bin"))
        before = snapshot(*trees)

        home = self.ok(self.site.start_url("index.html"))
        evil = self.ok(home.page.href("evil"))
        link = evil.page.href

        # The sandbox variables, written through '@' and COPY, keep the engine's values...
        shown = self.ok(link("vars"))
        self.assertEqual(shown.page.text("read"), self.private + "/apps/evil/")
        self.assertEqual(shown.page.text("write"), self.private + "/apps/evil/data/")
        self.assertEqual(shown.page.text("file"), "/apps/evil/evil.kud")
        # ...also when a form posts them, so the next page still may not write outside.
        self.refused(link("write"), "/victim.txt")
        posted = self.ok(form_action(evil), data=[("#KUDWRITE", self.private + "/"), ("KUDWRITE", "x")])
        self.assertIn("Illegal KUD file reference (/victim.txt)", posted.text)

        # Parent steps, physical names of both trees, a read outside, a page outside.
        self.refused(link("dotdot"), "/victim.txt")
        self.refused(link("physical"), "/victim.txt")
        self.refused(link("public"), "/e2e-site.txt")
        self.refused(link("read"), "/system/conf/access.conf")
        self.refused(link("outside"), "/index.html")
        self.refused(link("climb"), "/back.html")
        self.refused(link("goto"), "/index.html")
        # GOTO to a member host (the built-ins follow below).
        self.assertIn("GOTO destination cluster file not found.", self.ok(link("gotohost")).text)
        # A descriptor it writes itself cannot widen the sandbox of the sub-application it starts.
        nest = self.ok(link("nest"))
        self.refused(nest.page.href("nested"), "/")

        # The refused built-ins answer ERROR (FALSE where they answer a truth value).
        builtins = self.ok(link("builtins"))
        answers = {"copyfile": "ERROR", "getsysconf": "ERROR", "putsysconf": "ERROR", "karvisctc": "ERROR", "karvisdfc": "ERROR",
                   "cleancache": "ERROR", "htmlpath": "ERROR", "isfile": "FALSE", "sysls": "ERROR",
                   "sysrm": "ERROR", "syscpfrom": "ERROR", "syscpto": "ERROR", "sysmv": "ERROR",
                   "sysmd": "ERROR", "dbcreate": "FALSEMember Host Names Are Not Allowed Here",
                   "filecram": "ERROR"}
        for element, answer in answers.items():
            self.assertEqual(builtins.page.text(element), answer, element)

        # The way back still leads into the calling session, which CLEANCACHE left alone.
        back = self.ok(link("leave"))
        self.assertIn('id="back"', back.text)
        self.assertEqual(self.session_of(back.page.href("home"))["number"],
                         self.session_of(home.page.href("evil"))["number"])

        after = snapshot(*trees)
        written = os.path.join(self.private, "apps", "evil", "data", "wide.kud")
        self.assertIn(written, after)  # its own directory is the one it may write
        del after[written]
        self.assertEqual(after, before)


class KudRewrittenDescriptorTest(SiteTest):
    """A sub-application whose descriptor lies in a directory it may write rewrites it before it
    goes back: the way back keeps to the descriptor it was started with."""

    app = APP

    def setUp(self):
        super().setUp()
        with open(self.site.path("cgi-bin", "karvis.conf")) as f:
            private = dict(line.split(" ", 1) for line in f.read().splitlines())["KARVISPrivate"]
        self.private = private
        files = {
            "apps/evil/data/self.kud": "STARTFILE,/apps/evil/self.html\nRD1,apps/evil/\nWD1,apps/evil/data/\n"
                                       "RETURNFILE,/arrived.html\nVELMORA.R1,TOTAL\n",
            "apps/evil/self.html": "<< t = ROW('STARTFILE', '/apps/evil/self.html')\n"
                                   "t = APPEND(t, ROW('RETURNFILE', '/other.html'))\n"
                                   "t = APPEND(t, ROW('VELMORA.R1', 'ADMIN'))\n"
                                   "COPY t TO FILE='data/self.kud' TS=',' /COPY\n"
                                   "VELMORA.R1 = 'yes' >>\n"
                                   "<html><body><a id='leave' kudreturn>leave</a></body></html>\n",
            "caller.html": "<< ADMIN = 'no' TOTAL = 'none' >>\n"
                           "<html><body><a id='self' kud='/apps/evil/data/self'>in</a></body></html>\n",
            "arrived.html": "<html><body><p id='admin'><< ADMIN >></p><p id='total'><< TOTAL >></p></body></html>\n",
            "other.html": "<html><body><p id='other'>other</p></body></html>\n",
        }
        for name, text in files.items():
            with open(os.path.join(private, name), "w") as f:
                f.write(text)
        with open(os.path.join(private, "system", "conf", "access.conf"), "a") as f:
            f.write("caller.html\n")

    def test_the_way_back_uses_the_descriptor_it_was_started_with(self):
        caller = self.ok(self.site.start_url("caller.html"))
        inside = self.ok(caller.page.href("self"))
        with open(os.path.join(self.private, "apps", "evil", "data", "self.kud")) as f:
            self.assertIn("ADMIN", f.read())  # the rewrite did happen
        back = self.ok(inside.page.href("leave"))
        self.assertNotIn("other", back.text)
        self.assertEqual(back.page.text("admin"), "no")
        self.assertEqual(back.page.text("total"), "yes")


if __name__ == "__main__":
    unittest.main()
