"""The sample application through lighttpd, driven with curl."""

import os
import re
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from karvis_site import SiteTest

NAV = ["nav-home", "nav-counter", "nav-form", "nav-upload", "nav-logout"]


class EntryTest(SiteTest):
    def test_home_page_mints_links_of_one_session(self):
        home = self.ok(self.site.start_url())
        self.assertTrue(home.headers["content-type"].startswith("text/html"), home.headers)
        self.assertEqual(home.page.title, "karvis sample")
        sessions = [self.session_of(home.page.href(i)) for i in NAV]
        self.assertEqual(len({(s["number"], s["key"], s["view"]) for s in sessions}), 1, sessions)
        self.assertEqual(sessions[0]["view"], 1)
        # The session holds no lock between requests; its variables and history are on disk.
        files = self.site.session_files(sessions[0]["number"])
        for ext in ("a", "b", "c", "opn", "v"):
            self.assertIn("%d.%s" % (sessions[0]["number"], ext), files)
        # Images lead to the public tree, which the server serves itself.
        images = [a for t, a in home.page.tags if t == "img"]
        self.assertEqual(images[0]["src"], "/logo.gif")
        gif = self.ok(self.site.url("/logo.gif"))
        with open(self.site.path("public", "logo.gif"), "rb") as f:
            self.assertEqual(gif.body, f.read())

    def test_public_root_leads_to_the_engine(self):
        root = self.ok(self.site.url("/"))
        self.assertIn("/cgi-bin/start.cgi", root.text)

    def test_a_directory_path_and_slashes_start_on_the_home_page(self):
        for path in ("/", "//", "/index.html"):
            with self.subTest(path=path):
                page = self.ok(self.site.url("/cgi-bin/start.cgi" + path))
                self.assertEqual(page.page.title, "karvis sample", page)

    def test_each_entry_is_a_new_session(self):
        numbers = {self.session_of(self.ok(self.site.start_url()).page.href("nav-home"))["number"]
                   for _ in range(3)}
        self.assertEqual(len(numbers), 3)

    def test_concurrent_entries_get_distinct_sessions(self):
        with ThreadPoolExecutor(8) as pool:
            pages = list(pool.map(lambda _: self.ok(self.site.start_url()), range(8)))
        numbers = {self.session_of(p.page.href("nav-home"))["number"] for p in pages}
        self.assertEqual(len(numbers), 8)

    def test_engine_configuration_is_not_served(self):
        for path in ("/cgi-bin/karvis.conf", "/cgi-bin/", "/cgi-bin/start.cgx"):
            with self.subTest(path=path):
                self.assertEqual(self.get(self.site.url(path)).status, 403)


class CounterTest(SiteTest):
    def counter(self, url):
        page = self.ok(url).page
        return int(page.text("count")), page

    def test_counter_lives_in_the_session(self):
        home = self.ok(self.site.start_url()).page
        n, first = self.counter(home.href("nav-counter"))
        self.assertEqual(n, 1)
        n, second = self.counter(first.href("again"))
        self.assertEqual(n, 2)
        # A link that carries an argument sets INCREMENT for one visit.
        n, third = self.counter(second.href("add10"))
        self.assertEqual(n, 12)
        n, _ = self.counter(third.href("again"))
        self.assertEqual(n, 13)
        # Links of an earlier page view still resume the session.
        n, _ = self.counter(first.href("again"))
        self.assertEqual(n, 14)
        n, _ = self.counter(home.href("nav-counter"))
        self.assertEqual(n, 15)
        # Another visitor has a counter of its own.
        n, _ = self.counter(self.ok(self.site.start_url()).page.href("nav-counter"))
        self.assertEqual(n, 1)

    def test_page_views_are_numbered(self):
        page = self.ok(self.site.start_url()).page
        views = []
        for _ in range(3):
            page = self.ok(page.href("nav-counter")).page
            views.append(self.session_of(page.href("again"))["view"])
        self.assertEqual(views, [2, 3, 4])

    def test_concurrent_requests_of_one_session_are_serialised(self):
        _, page = self.counter(self.ok(self.site.start_url()).page.href("nav-counter"))
        again = page.href("again")
        with ThreadPoolExecutor(4) as pool:
            counts = sorted(pool.map(lambda _: self.counter(again)[0], range(4)))
        self.assertEqual(counts, [2, 3, 4, 5])
        self.assertEqual(self.counter(again)[0], 6)
        self.assertEqual(self.site.error_log("restart.txt"), "")


class SessionLifetimeTest(SiteTest):
    """Under Timeout 1 a session lives a whole minute after its last page view, though its
    variable file keeps the save time only to the minute."""

    def setUp(self):
        super().setUp()
        conf = self.site.path("cgi-bin", "karvis.conf")
        with open(conf) as f:
            text = f.read()
        self.assertIn("Timeout 60\n", text)
        with open(conf, "w") as f:
            f.write(text.replace("Timeout 60\n", "Timeout 1\n"))

    def test_a_session_saved_in_the_minute_before_lives_on(self):
        # The view is made to look as if it came at the end of the minute before: its file says
        # that minute. Only an answer given within the same minute as the change counts, so a
        # loaded machine that crosses into the next minute tries again.
        for _ in range(10):
            first = self.ok(self.ok(self.site.start_url()).page.href("nav-counter")).page
            self.assertEqual(first.text("count"), "1")
            number = self.session_of(first.href("again"))["number"]
            while time.localtime().tm_sec < 2 or time.localtime().tm_sec > 50:
                time.sleep(0.5)
            minute = time.localtime().tm_min
            before = time.localtime(time.time() - 60)
            path = self.site.path("cache", "00", "%d.v" % number)
            with open(path, "rb") as f:
                data = f.read()
            found = re.search(rb"(\d\d)/(\d\d)/(\d{2,4}) (\d\d):(\d\d)", data[:64])
            self.assertIsNotNone(found, data[:64])
            year = time.strftime("%Y" if len(found.group(3)) == 4 else "%y", before).encode()
            saved = time.strftime("%m/%d/", before).encode() + year + time.strftime(" %H:%M", before).encode()
            with open(path, "wb") as f:
                f.write(data[:found.start()] + saved + data[found.end():])
            again = self.ok(first.href("again")).page
            if time.localtime().tm_min != minute:
                continue
            self.assertEqual(again.text("count"), "2")
            return
        self.fail("no answer came within the minute it was asked in")


class FormTest(SiteTest):
    def form_page(self):
        return self.ok(self.ok(self.site.start_url()).page.href("nav-form")).page

    def fields(self, page):
        options = page.options("colour")
        return {
            "visitor": page.attr("visitor", "value"),
            "colour": [i for i, o in enumerate(options) if "selected" in o],
            "news": "checked" in page.element("news")["attrs"],
            "note": page.element("note")["text"],
        }

    def test_fields_refill_from_their_variables(self):
        empty = self.form_page()
        self.assertEqual(self.fields(empty), {"visitor": None, "colour": [], "news": False, "note": ""})
        self.assertNotIn("saved", empty.ids)
        action = empty.attr("form", "action")
        self.session_of(action)
        saved = self.ok(action, data=[("visitor", 'Ann "the" <b>'), ("colour", "green"),
                                      ("news", "yes"), ("note", "a<b&c\r\nline 2"),
                                      ("VELMORACVNLIST", "colour,news")]).page
        self.assertIn("saved", saved.ids)
        expected = {"visitor": 'Ann "the" <b>', "colour": [1], "news": True, "note": "a<b&c\nline 2"}
        self.assertEqual(self.fields(saved), expected)
        # The values stay in the session: another page, then the form again.
        again = self.ok(self.ok(saved.href("nav-home")).page.href("nav-form")).page
        self.assertEqual(self.fields(again), expected)
        # A checkbox that the browser leaves out is cleared; the others change.
        cleared = self.ok(again.attr("form", "action"),
                          data=[("visitor", "Bo"), ("colour", "blue"), ("note", ""),
                                ("VELMORACVNLIST", "colour,news")]).page
        self.assertEqual(self.fields(cleared), {"visitor": "Bo", "colour": [2], "news": False, "note": ""})

    def test_values_are_escaped_into_the_page(self):
        page = self.form_page()
        saved = self.ok(page.attr("form", "action"),
                        data=[("visitor", '"><script>x</script>'), ("note", "</textarea><i>")])
        self.assertNotIn("<script>", saved.text)
        self.assertNotIn("<i>", saved.text)
        self.assertEqual(saved.page.attr("visitor", "value"), '"><script>x</script>')

    def test_fields_not_on_the_form_are_ignored(self):
        page = self.form_page()
        self.ok(page.attr("form", "action"), data=[("visitor", "Ann"), ("counter", "1000"),
                                                   ("increment", "500")])
        counter = self.ok(page.href("nav-counter")).page
        self.assertEqual(counter.text("count"), "1")


class UploadTest(SiteTest):
    def test_multipart_upload_stores_the_file(self):
        page = self.ok(self.ok(self.site.start_url()).page.href("nav-upload")).page
        content = bytes(range(256)) + b"\r\n--\r\nend\n" * 100
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(content)
        self.addCleanup(os.unlink, f.name)
        done = self.ok(page.attr("form", "action"),
                       form=[("upfile", "@%s;filename=report 1.bin" % f.name), ("counter", "1000")]).page
        self.assertIn("received", done.ids)
        self.assertEqual(done.attr("lastfile", "value"), "report 1.bin")
        # The page moved the upload to a name of the session's own; nothing else is left.
        kept = os.listdir(self.site.path("private", "upload"))
        self.assertEqual(len(kept), 1, kept)
        self.assertTrue(kept[0].endswith(".upl"), kept)
        with open(self.site.path("private", "upload", kept[0]), "rb") as saved:
            self.assertEqual(saved.read(), content)
        # Multipart input is held to the form's names too.
        self.assertEqual(self.ok(done.href("nav-counter")).page.text("count"), "1")


class SessionEndTest(SiteTest):
    def test_logout_removes_the_session(self):
        home = self.ok(self.site.start_url()).page
        counter = self.ok(home.href("nav-counter")).page
        number = self.session_of(counter.href("again"))["number"]
        bye = self.ok(counter.href("nav-logout")).page
        self.assertIn("bye", bye.ids)
        self.assertEqual(bye.href("start"), "/cgi-bin/start.cgi")
        files = self.site.session_files(number)
        for ext in ("a", "b", "v"):
            self.assertNotIn("%d.%s" % (number, ext), files)
        # A link of the ended session starts a new one on the restart page.
        restarted = self.ok(counter.href("again")).page
        self.assertIn("restarted", restarted.ids)
        self.assertNotEqual(self.session_of(restarted.href("nav-home"))["number"], number)
        self.assertIn("Error opening session variable table", self.site.error_log("restart.txt"))
        self.assertEqual(self.ok(restarted.href("nav-counter")).page.text("count"), "1")

    def test_tampered_links_restart(self):
        cases = [
            ("key", lambda url: url[:-8] + ("87654321" if url[-8:] != "87654321" else "12345678"),
             "Variable table key mismatch"),
            ("link code", lambda url: url[:-9] + str((int(url[-9]) + 1) % 10) + url[-8:],
             "Link mismatch in session history file"),
        ]
        for what, tamper, message in cases:
            with self.subTest(tampered=what):
                counter = self.ok(self.ok(self.site.start_url()).page.href("nav-counter")).page
                again = counter.href("again")
                number = self.session_of(again)["number"]
                restarted = self.ok(tamper(again)).page
                self.assertIn("restarted", restarted.ids, restarted)
                self.assertNotEqual(self.session_of(restarted.href("nav-home"))["number"], number)
                self.assertIn(message, self.site.error_log("restart.txt"))
                # The visitor's own session is untouched.
                self.assertEqual(self.ok(again).page.text("count"), "2")


class ProblemReportTest(SiteTest):
    def test_unlisted_entry_page_gets_a_problem_report(self):
        for page, shown in (("form.html", "form.html"),
                            ("%3Cb%3Ex.html", "&lt;b&gt;x.html")):
            with self.subTest(page=page):
                report = self.ok(self.site.start_url(page))
                self.assertEqual(report.page.title, "Problem Report", report)
                self.assertIn("Problem Encountered", report.text)
                self.assertIn("Unauthorized Entry File - " + shown, report.text)
                self.assertNotIn("<b>x", report.text)


if __name__ == "__main__":
    unittest.main()
