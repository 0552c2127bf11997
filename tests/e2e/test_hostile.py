"""Hostile requests through lighttpd: each is followed by a normal request of the same session,
which must answer at once (well within the stale-lock wait) with every update kept."""

import os
import socket
import struct
import subprocess
import threading
import time
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

from karvis_site import SiteTest, curl

# The counter every case works on; the links lead to the hostile pages.
COUNT = ('<< IF HITS = "ERROR" THEN HITS = 0 /IF HITS = HITS + 1 >>\n'
         '<html><body><p id="count"><< HITS >></p>\n'
         '<a id="again" href="count.html">again</a> <a id="slow" href="slow.html">slow</a>\n'
         '<a id="runaway" href="runaway.html">runaway</a> <a id="big" href="big.html">big</a>\n'
         '<a id="rows" href="rows.html">rows</a>\n'
         '<form id="fields" method="post" action="fields.html"><input name="a"></form>\n'
         '</body></html>\n')
PAGES = {
    "count.html": COUNT,
    # Holds its session for 15 seconds, longer than a lock may be old before it counts as stale.
    "slow.html": '<< HITS = HITS + 1 x = SLEEP(15000) >><html><body><p id="count"><< HITS >></p></body></html>\n',
    "runaway.html": '<< HITS = HITS + 100 WHILE 1 DO x = 1 /WHILE >><html><body>never</body></html>\n',
    # Takes a moment, then answers a page of four megabytes.
    "big.html": ('<< HITS = HITS + 1 x = SLEEP(1500) >><html><body><p id="count"><< HITS >></p>\n'
                 + ("<p>" + "x" * 1000 + "</p>\n") * 4000 + '</body></html>\n'),
    "fields.html": ('<< HITS = HITS + 1 >><html><body><p id="count"><< HITS >></p>'
                    '<p id="rows"><< ROWS(A) >></p><p id="last"><< A[1,ROWS(A)] >></p></body></html>\n'),
    # Keeps a table of one row more than a table may hold.
    "rows.html": ('<< HITS = HITS + 1 COPY FILE=\'rows.txt\' TS=\',\' TO T /COPY >>'
                  '<html><body><p id="count"><< HITS >></p></body></html>\n'),
}
# A bound for one answer, generous for a loaded machine. A lock left behind is caught by the
# lock files themselves (assert_free), not by how long the next request takes.
AT_ONCE = 120


class HostileTest(SiteTest):
    run_limit = 60
    conf = ""  # further karvis.conf lines

    def setUp(self):
        super().setUp()
        for name, text in PAGES.items():
            with open(self.site.path("private", name), "w") as f:
                f.write(text)
        with open(self.site.path("private", "system", "conf", "access.conf"), "a") as f:
            f.write("count.html\n")
        with open(self.site.path("cgi-bin", "karvis.conf"), "a") as f:
            f.write("RunLimit %d\n" % self.run_limit + self.conf)

    def restart_server_with(self, line):
        """Starts lighttpd again with one more line of configuration."""
        self.site.stop()
        with open(self.site.path("lighttpd.conf"), "a") as f:
            f.write(line + "\n")
        self.assertTrue(self.site._start(), self.site.log("error.log"))

    def count(self, url, timeout=AT_ONCE):
        page = self.ok(url, timeout=timeout).page
        return int(page.text("count")), page

    def session(self):
        n, page = self.count(self.site.start_url("count.html"))
        self.assertEqual(n, 1)
        return page, self.session_of(page.href("again"))["number"]

    def assert_free(self, number):
        """The session holds no lock once its runs have ended."""
        files = self.site.session_files(number)
        for name in ("%d.opn" % number, "%d.c" % number):
            self.assertIn(name, files)
        for name in ("%d.lck" % number, "%d.d" % number):
            self.assertNotIn(name, files)

    def post(self, url, body):
        """A form body of any size, sent from a file."""
        path = self.site.path("body.txt")
        with open(path, "wb") as f:
            f.write(body)
        try:
            return self.ok(url, options=["--data-binary", "@" + path], timeout=AT_ONCE)
        finally:
            os.remove(path)

    def assert_refused(self, page, number, response, message):
        """A request over a bound ended at once with its message; the session keeps the run before."""
        self.assertTrue("Problem Encountered" in response.text and message in response.text, response.text[:500])
        self.assert_free(number)
        n, _ = self.count(page.href("again"))
        self.assertEqual(n, 2)
        self.assertEqual(self.site.error_log("restart.txt"), "")

    def wait_locked(self, number, seconds=120):
        """Waits until a run holds the session (its lock file is there)."""
        for _ in range(seconds * 10):
            if "%d.lck" % number in self.site.session_files(number):
                return
            time.sleep(0.1)
        self.fail("no run took session %d's lock in %d s" % (number, seconds))

    def wait_free(self, number, seconds=120):
        for _ in range(seconds * 10):
            files = self.site.session_files(number)
            if "%d.opn" % number in files and "%d.d" % number not in files:
                return
            time.sleep(0.1)
        self.fail("session %d still locked: %s" % (number, self.site.session_files(number)))


class LostClientTest(HostileTest):
    def setUp(self):
        super().setUp()
        # The server passes the page on as it comes instead of taking it whole first, so that a
        # client that has gone makes the engine's writes fail.
        self.restart_server_with("server.stream-response-body = 2")

    def test_a_client_that_goes_away_mid_page_leaves_its_session_free(self):
        page, number = self.session()
        url = urllib.parse.urlsplit(page.href("big"))
        # The client asks, reads only the start of the page and goes away with a reset while the
        # engine is still writing.
        with socket.socket() as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.connect(("127.0.0.1", self.site.port))
            s.sendall(("GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" % url.path).encode())
            self.assertIn(b"200", s.recv(100))
            time.sleep(3)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.wait_free(number)
        n, _ = self.count(page.href("again"))
        self.assertEqual(n, 3)
        self.assert_free(number)
        self.assertEqual(self.site.error_log("restart.txt"), "")


class RunawayTest(HostileTest):
    run_limit = 2

    def test_a_runaway_page_ends_at_the_limit_and_keeps_nothing(self):
        page, number = self.session()
        r = self.ok(page.href("runaway"), timeout=120)
        self.assertIn("Page run exceeded 2 seconds", r.text)
        self.assert_free(number)
        n, _ = self.count(page.href("again"))
        self.assertEqual(n, 2)
        self.assertEqual(self.site.error_log("restart.txt"), "")


class DripBodyTest(HostileTest):
    """A body sent a byte at a time, far slower than the run limit allows, ends at the limit."""
    run_limit = 2

    def setUp(self):
        super().setUp()
        # The server passes the body on as it comes, as a server that does not take it whole first.
        self.restart_server_with("server.stream-request-body = 2")

    def drip(self, path, content_type, body):
        """Sends the body a byte every 0.2 s (minutes in all) and answers the reply, which must
        come while the body is still being sent."""
        sent_all = threading.Event()
        stop = threading.Event()
        with socket.create_connection(("127.0.0.1", self.site.port)) as s:
            s.sendall(("POST %s HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: %s\r\n"
                       "Content-Length: %d\r\n\r\n" % (path, content_type, len(body))).encode())

            def send():
                try:
                    for i in range(len(body)):
                        if stop.wait(0.2):
                            return
                        s.send(body[i:i + 1])
                    sent_all.set()
                except OSError:
                    pass  # the server has closed the request

            sender = threading.Thread(target=send)
            sender.start()
            s.settimeout(AT_ONCE)
            reply = b""
            try:
                while b"</html>" not in reply and (chunk := s.recv(65536)):
                    reply += chunk
            except socket.timeout:
                pass
            finished_early = not sent_all.is_set()
            stop.set()
            sender.join()
        self.assertTrue(finished_early, "the run waited for the whole body")
        return reply.decode("latin-1")

    def test_a_dripping_body_ends_at_the_run_limit_and_keeps_nothing(self):
        page, number = self.session()
        path = urllib.parse.urlsplit(page.attr("fields", "action")).path
        multipart = (b"--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n" + b"x" * 1500 +
                     b"\r\n--xyz--\r\n")
        for content_type, body in (("application/x-www-form-urlencoded", b"a=" + b"x" * 1500),
                                   ("multipart/form-data; boundary=xyz", multipart)):
            reply = self.drip(path, content_type, body)
            self.assertIn("Page run exceeded 2 seconds", reply, content_type)
            self.wait_free(number)
        n, _ = self.count(page.href("again"))
        self.assertEqual(n, 2)
        self.assert_free(number)
        self.assertEqual(self.site.error_log("restart.txt"), "")


class HostileInputTest(HostileTest):
    def test_many_repeats_of_a_field_are_kept_in_order(self):
        page, number = self.session()
        action = page.attr("fields", "action")
        r = self.ok(action, data=[("a", str(i)) for i in range(20000)], timeout=120)
        self.assertEqual(r.page.text("rows"), "20000")
        self.assertEqual(r.page.text("last"), "19999")
        n, _ = self.count(page.href("again"))
        self.assertEqual(n, 3)
        self.assert_free(number)

    def test_a_body_shorter_than_its_length_is_taken_as_far_as_it_came(self):
        page, number = self.session()
        action = urllib.parse.urlsplit(page.attr("fields", "action"))
        body = b"a=short"
        with socket.create_connection(("127.0.0.1", self.site.port)) as s:
            s.sendall(("POST %s HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: 200000000\r\n\r\n" % action.path).encode() + body)
            s.shutdown(socket.SHUT_WR)
            s.settimeout(AT_ONCE)
            reply = b""
            try:
                while chunk := s.recv(65536):
                    reply += chunk
            except socket.timeout:
                pass
        self.wait_free(number)
        n, _ = self.count(page.href("again"))
        self.assertIn(n, (2, 3))  # the server may or may not have passed the cut body on
        self.assert_free(number)
        self.assertEqual(self.site.error_log("restart.txt"), "")


class SizeBoundsTest(HostileTest):
    def test_a_body_over_the_default_limit_is_refused_unread(self):
        page, number = self.session()
        body = b"a=" + b"x" * (16 * 1024 * 1024)
        self.assert_refused(page, number, self.post(page.attr("fields", "action"), body),
                            "Request body of %d bytes is larger than the limit of 16777216 bytes" % len(body))

    def test_a_field_over_the_default_session_value_limit_is_not_kept(self):
        page, number = self.session()
        self.assert_refused(page, number, self.post(page.attr("fields", "action"), b"a=" + b"x" * 5000000),
                            "Variable A holds 5000000 bytes, more than the 4194304 a session can keep")

    def test_a_table_over_the_row_bound_is_not_kept(self):
        with open(self.site.path("private", "rows.txt"), "w") as f:
            f.write("".join("%d\n" % i for i in range(100001)))
        page, number = self.session()
        self.assert_refused(page, number, self.ok(page.href("rows"), timeout=AT_ONCE),
                            "Variable T is a table of 1 columns and 100001 rows, more than a session can keep")


class ConfiguredSizeBoundsTest(HostileTest):
    conf = "RequestBodyLimit 3000\nSessionValueLimit 1000\n"

    def test_the_configured_limits_hold(self):
        page, number = self.session()
        action = page.attr("fields", "action")
        self.assert_refused(page, number, self.post(action, b"a=" + b"x" * 2999),
                            "Request body of 3001 bytes is larger than the limit of 3000 bytes")
        r = self.post(action, b"a=" + b"x" * 1001)
        self.assertIn("Variable A holds 1001 bytes, more than the 1000 a session can keep", r.text[:500])
        r = self.post(action, b"a=" + b"x" * 1000)
        self.assertEqual((r.page.text("count"), r.page.text("rows")), ("3", "1"))


class ConcurrentSlowTest(HostileTest):
    def test_fifty_requests_beside_a_fifteen_second_run_lose_no_update(self):
        page, number = self.session()
        again, slow = page.href("again"), page.href("slow")
        with ThreadPoolExecutor(51) as pool:
            slow_run = pool.submit(self.count, slow, 120)
            self.wait_locked(number)
            quick = list(pool.map(lambda _: self.count(again, 120)[0], range(50)))
            slow_n = slow_run.result()[0]
        # Every run saw all the runs before it: 52 distinct counts from 2 up.
        self.assertEqual(sorted(quick + [slow_n]), list(range(2, 53)))
        self.assertEqual(slow_n, 2)
        n, _ = self.count(again)
        self.assertEqual(n, 53)
        self.assert_free(number)
        self.assertEqual(self.site.error_log("restart.txt"), "")
