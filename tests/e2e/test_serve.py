"""scripts/serve.sh --app as an author runs it: the engine build it reuses, the access.conf it
makes and keeps up to date while serving, the restart page it adds; and the rule that an
access.conf the author wrote is never touched."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from karvis_site import BUILD, SOURCE, curl, free_port

INDEX = """<html><head><title>Home</title></head><body>
<p><a href="index.html" id="again">Again</a> <a href="logout.html" id="out">Log out</a></p>
</body></html>
"""
LOGOUT = """<< KARVIS.LOGOUT = "YES" >>
<html><head><title>Bye</title></head><body><p id="bye">Logged out.</p></body></html>
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def read(path):
    with open(path) as f:
        return f.read()


def wait_until(test, what, seconds=120):
    """Until test() answers something true, which it returns; a generous bound, not a timing."""
    end = time.time() + seconds
    while True:
        answer = test()
        if answer:
            return answer
        if time.time() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


class Serve:
    """scripts/serve.sh --app APP on a free port, its site in a folder of its own; with `checkout`
    (a folder whose scripts/ is the real one), that checkout's serve.sh and the site it chooses."""

    def __init__(self, root, app, checkout=None):
        env = dict(os.environ, KARVIS_BUILD_DIR=BUILD)
        if checkout is None:
            self.site = env["KARVIS_SITE_DIR"] = os.path.join(root, "site")
        else:
            env.pop("KARVIS_SITE_DIR", None)
        script = os.path.join(checkout or SOURCE, "scripts", "serve.sh")
        for _ in range(5):  # another test may take the chosen port first
            self.port = free_port()
            self.out = os.path.join(root, "serve-%d.out" % self.port)
            self.err = os.path.join(root, "serve-%d.err" % self.port)
            with open(self.out, "w") as out, open(self.err, "w") as err:
                self.process = subprocess.Popen(
                    ["bash", script, "--app", app, "--port", str(self.port)],
                    stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env)
            if wait_until(lambda: "Ctrl-C" in read(self.out) or self.process.poll() is not None,
                          "serve.sh to serve", seconds=240) and self.process.poll() is None:
                if checkout is not None:
                    self.site = os.path.join(checkout, "site", "%s-%d" % (os.path.basename(app), self.port))
                return
            if "in use" not in read(self.err):
                raise AssertionError("serve.sh ended: %s" % read(self.err))
        raise AssertionError("serve.sh found no free port")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(60)

    def start_url(self, page=""):
        return "http://127.0.0.1:%d/cgi-bin/start.cgi%s" % (self.port, "/" + page if page else "")


class ServeAppTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="karvis-serve-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.app = os.path.join(self.root, "app")
        self.private = os.path.join(self.app, "private")
        write(os.path.join(self.private, "index.html"), INDEX)
        write(os.path.join(self.private, "logout.html"), LOGOUT)
        self.conf = os.path.join(self.private, "system", "conf", "access.conf")

    def serve(self):
        serve = Serve(self.root, self.app)
        self.addCleanup(serve.stop)
        return serve

    def title(self, url):
        return curl(url).page.title

    def test_pages_added_while_serving_can_be_entered_and_an_ended_session_restarts(self):
        serve = self.serve()
        self.assertIn("created %s/restart.html" % self.private, read(serve.err))
        self.assertEqual(read(self.conf), "index.html\nlogout.html\nrestart.html\n")
        home = curl(serve.start_url()).page
        self.assertEqual(home.title, "Home")
        # A page added while serving is listed, so a visitor may enter it.
        write(os.path.join(self.private, "added.html"), "<html><head><title>Added</title></head></html>\n")
        wait_until(lambda: self.title(serve.start_url("added.html")) == "Added", "added.html to be entered")
        self.assertEqual(read(self.conf), "added.html\nindex.html\nlogout.html\nrestart.html\n")
        os.remove(os.path.join(self.private, "added.html"))
        wait_until(lambda: "added.html" not in read(self.conf), "added.html to leave access.conf")
        # After a logout an old link starts a new session on the restart page, which leads home.
        self.assertEqual(self.title(home.href("out")), "Bye")
        restarted = curl(home.href("again")).page
        self.assertIn("restarted", restarted.ids)
        self.assertEqual(self.title(restarted.href("home")), "Home")

        # A second start builds nothing, and the access.conf made before follows the pages still.
        serve.stop()
        write(os.path.join(self.private, "later.html"), "<html><head><title>Later</title></head></html>\n")
        again = self.serve()
        self.assertIn("no work to do", read(again.err))
        self.assertEqual(self.title(again.start_url("later.html")), "Later")
        self.assertEqual(read(os.path.join(again.site, "logs", "cgi-stderr.log")), "")


class TwoAppsTest(unittest.TestCase):
    """Two serve commands at once from one checkout, without KARVIS_SITE_DIR: each application
    gets an installation of its own, and a third command on a port in use leaves the one serving
    there alone."""

    def test_two_applications_serve_side_by_side(self):
        root = tempfile.mkdtemp(prefix="karvis-two-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        # A checkout of its own, so the sites it lays out stay out of the real one.
        checkout = os.path.join(root, "checkout")
        os.makedirs(checkout)
        os.symlink(os.path.join(SOURCE, "scripts"), os.path.join(checkout, "scripts"))
        serves = {}
        for name in ("shop", "blog"):
            app = os.path.join(root, name)
            write(os.path.join(app, "private", "index.html"),
                  '<< IF n = \'ERROR\' DO n = 0 /IF n = n + 1 >>\n<html><head><title>%s</title></head><body>'
                  '<p id="n"><< n >></p><a href="index.html" id="again">again</a></body></html>\n' % name)
            serves[name] = Serve(root, app, checkout)
            self.addCleanup(serves[name].stop)
        shop, blog = serves["shop"], serves["blog"]
        self.assertNotEqual(shop.site, blog.site)
        pages = {}
        for name, serve in serves.items():
            page = curl(serve.start_url()).page
            self.assertEqual(page.title, name)
            self.assertTrue(page.href("again").startswith("http://127.0.0.1:%d/" % serve.port), page.href("again"))
            pages[name] = page
        pages["shop"] = curl(pages["shop"].href("again")).page
        self.assertEqual(pages["shop"].text("n"), "2")

        # The same application on the shop's port again: refused, before it lays anything out.
        again = subprocess.run(["bash", os.path.join(checkout, "scripts", "serve.sh"), "--app",
                                os.path.join(root, "shop"), "--port", str(shop.port)],
                               stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240,
                               env=dict(os.environ, KARVIS_BUILD_DIR=BUILD))
        self.assertNotEqual(again.returncode, 0)
        self.assertIn("port %d on 127.0.0.1 is in use" % shop.port, again.stderr)
        for name, count in (("shop", "3"), ("blog", "2")):
            self.assertEqual(curl(pages[name].href("again")).page.text("n"), count, name)
        for serve in serves.values():
            self.assertEqual(read(os.path.join(serve.site, "logs", "cgi-stderr.log")), "")


class AccessConfTest(unittest.TestCase):
    """app_access_conf (scripts/site-lib.sh), run once at a time."""

    def setUp(self):
        self.private = tempfile.mkdtemp(prefix="karvis-access-")
        self.addCleanup(shutil.rmtree, self.private, ignore_errors=True)
        self.conf = os.path.join(self.private, "system", "conf", "access.conf")
        os.makedirs(os.path.dirname(self.conf))

    def refresh(self):
        done = subprocess.run(["bash", "-c", '. "$0/scripts/site-lib.sh" && app_access_conf "$1"', SOURCE,
                               self.private], capture_output=True, text=True, check=True)
        return done.stderr

    def page(self, name):
        write(os.path.join(self.private, name), "<html></html>\n")

    def test_only_the_access_conf_it_made_follows_the_pages(self):
        self.page("b.html")
        self.page("a.htm")
        self.page("notes.txt")
        write(os.path.join(self.private, "sub", "deep.html"), "")
        self.assertIn("created", self.refresh())
        self.assertEqual(read(self.conf), "a.htm\nb.html\n")
        self.assertEqual(self.refresh(), "")
        self.page("c.html")
        self.assertIn("now lists", self.refresh())
        self.assertEqual(read(self.conf), "a.htm\nb.html\nc.html\n")
        # Edited by the author: never touched again.
        write(self.conf, "b.html\n")
        self.page("d.html")
        self.assertEqual(self.refresh(), "")
        self.assertEqual(read(self.conf), "b.html\n")
        # An access.conf the author wrote from the start is not touched either.
        os.remove(os.path.join(self.private, "system", "conf", ".access.conf.made"))
        write(self.conf, "a.htm\nb.html\nc.html\n")
        self.refresh()
        self.assertEqual(read(self.conf), "a.htm\nb.html\nc.html\n")


if __name__ == "__main__":
    unittest.main()
