"""The network built-ins of pages against real peers on 127.0.0.1: lighttpd serving real pages
(static files and pages of the engine itself), and a scripted peer that records the exact
request bytes and plays odd replies."""

import os
import re

from karvis_site import SiteTest
from net_peer import ScriptedPeer, free_port, run_page

OK = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"


# A command-line run's configuration that lets the run hold 64 MB.
SMALL_RUN_CONF = (b"DocumentPath ${ROOT}\nKARVISPrivate ${ROOT}\nKARVISCache ${ROOT}/cache\nDomainName example.com\n"
                  b"Timeout 20\nBackLimit 10\nRunMemoryLimit 64\n")


def csv(table_expr):
    """Page code that displays a table one row per line, cells joined by '|'."""
    return "DISPLAY TABLETOCSV(%s, '|', '') + '#' /DISPLAY\n" % table_expr


def start_peer(test, *connections):
    peer = ScriptedPeer(*connections)
    test.addCleanup(peer.close)
    return peer


def page(code, files=None, **options):
    """(what the command-line page displayed, the files of its directory)"""
    out, left = run_page(code, files, **options)
    return out.decode("latin-1"), left


class WebTest(SiteTest):
    """NETWEB against lighttpd."""

    def write_public(self, name, content):
        with open(self.site.path("public", name), "wb") as f:
            f.write(content)

    def test_get_of_a_static_page_returns_body_and_results(self):
        body = b"".join(b"line %d of the page\r\n" % i for i in range(400))
        self.write_public("page.txt", body)
        out, _ = page("b = NETWEB('%s', '', '10', 'get', '', '')\n"
                           "DISPLAY b + '#' + GETITEM(netresults, 1, 1) + '|' + GETITEM(netresults, 2, 1)"
                           " + '|' + GETITEM(netresults, 3, 1) + '#' /DISPLAY\n"
                           "FOR NAME = R VALUE = 2 TO ROWS(netresults) DO\n"
                           "DISPLAY GETITEM(netresults, 1, R) + '=' + GETITEM(netresults, 2, R) + ';' /DISPLAY\n"
                           "/FOR\n" % self.site.url("/page.txt"))
        got_body, status, headers = out.split("#", 2)
        self.assertEqual(got_body.encode("latin-1"), body)
        flag, line, length = status.split("|")
        self.assertEqual((flag, length), ("TRUE", str(len(body))))
        self.assertRegex(line, r"^HTTP/1\.[01] 200 OK$")
        rows = dict(h.split("=", 1) for h in headers.split(";") if h)
        self.assertEqual(rows["Content-Length"], str(len(body)))
        self.assertEqual(rows["Content-Type"], "text/plain")

    def test_get_and_post_reach_a_page_of_the_engine(self):
        # An entry page of the served engine shows what its request brought.
        with open(self.site.path("private", "echo.html"), "w") as f:
            f.write("<html><body><p id=\"seen\"><< DISPLAY GETENV('REQUEST_METHOD') + '|' + GETENV('QUERY_STRING')"
                    " + '|' + GETENV('CONTENT_TYPE') + '|' + GETENV('CONTENT_LENGTH') /DISPLAY >></p></body></html>\n")
        with open(self.site.path("private", "system", "conf", "access.conf"), "a") as f:
            f.write("echo.html\n")
        url = self.site.start_url("echo.html")
        out, _ = page(
            "g = NETWEB('%s', '', '30', 'GET', 'FIELD=two words&x=1', '')\n"
            "p = NETWEB('%s', '', '30', 'POST', 'FIELD=posted+value', 'Content-Type: application/x-www-form-urlencoded')\n"
            "d = NETWEB('%s', '', '30', 'post', REPEAT('z', 5000), '')\n"
            "DISPLAY g + '#' + p + '#' + d /DISPLAY\n" % (url, url, url))
        seen = [re.search(r'<p id="seen">(.*?)</p>', part).group(1) for part in out.split("#")]
        self.assertEqual(seen, ["GET|FIELD=two%20words&x=1|ERROR|0",
                                "POST||application/x-www-form-urlencoded|18",
                                "POST||text/html|5000"])

    def test_body_into_a_file_keeps_every_byte_and_the_cell_has_blanks(self):
        data = bytes(range(256)) * 4
        self.write_public("bytes.gif", data)
        url = self.site.url("/bytes.gif")
        out, left = page(
            "t = NETWEB('%s', '', '', 'GET', '', '', 'got.bin')\n"
            "DISPLAY GETITEM(t, 1, 1) + '|' + GETITEM(t, 3, 1) + '|' /DISPLAY\n"
            "b = NETWEB('%s', '', '', 'GET', '', '')\n"
            "DISPLAY LENGTH(b) + '|' + LENGTH(REPLACEALL(b, ' ', '')) /DISPLAY\n" % (url, url))
        self.assertEqual(left["got.bin"], data)
        # 4 x (NUL and 128 high bytes) became blanks, besides the 4 blanks of the data itself.
        self.assertEqual(out, "TRUE|1024|1024|%d" % (1024 - 4 * 130))

    def test_head_sends_no_data_and_gets_no_body(self):
        self.write_public("head.txt", b"x" * 100)
        out, _ = page("b = NETWEB('%s', '', '', 'HEAD', 'ignored', '')\n"
                           "DISPLAY '[' + b + ']' + GETITEM(netresults, 3, 1) /DISPLAY\n"
                           % self.site.url("/head.txt"))
        self.assertEqual(out, "[]0")

    def test_failures_leave_false_and_the_message(self):
        refused = "http://127.0.0.1:%d/" % free_port()
        cases = [
            ("'%s', '', '', '', '', ''" % refused, "Missing Method"),
            ("'%s', '', '', 'PUT', '', ''" % refused, "Unknown Method Type"),
            ("'', '', '', 'GET', '', ''", "Missing Page Name"),
            ("'ftp://h/x', '', '', 'GET', '', ''", "Service is not http"),
            ("'http://no-such-host.invalid/', '', '', 'GET', '', ''", "Host name no-such-host.invalid not found"),
            ("'%s', '', '', 'GET', REPEAT('a', 257), ''" % refused, "GET does not work for > 256 chars"),
            ("'%s', '', '', 'GET', 'a\rb', ''" % refused, "Bad character in GET data"),
            ("'%s', '', '', 'GET', 'a\nb', ''" % refused, "Bad character in GET data"),
        ]
        code = "".join("b = NETWEB(%s)\nDISPLAY '[' + b + ']' + TABLETOCSV(netresults, '|', '') + '#' /DISPLAY\n"
                       % args for args, _ in cases)
        code += "b = NETWEB('%s', '', '', 'GET', '', '')\nDISPLAY TABLETOCSV(netresults, '|', '') /DISPLAY\n" % refused
        out, _ = page(code)
        parts = out.split("#")
        for (args, message), got in zip(cases, parts):
            self.assertEqual(got, "[]FALSE|" + message, args)
        self.assertRegex(parts[-1], r"^FALSE\|Connect failed [12]$")


class WebPeerTest(SiteTest):
    """NETWEB against the scripted peer: the exact request bytes, and odd replies."""

    def test_request_bytes(self):
        peer = start_peer(self, [("request",), ("send", OK + b"fine"), ("close",)])
        cases = [
            ("'%s', '', '', 'GET', 'a=1 2&b=\xe9', ''" % peer.url("/p/q"),
             b"GET /p/q?a=1%202&b=%E9 HTTP/1.0\r\nHOST: 127.0.0.1\r\n\r\n"),
            ("'%s', '', '', 'GET', '', '\r\nA: 1\r\n\nB: 2'" % peer.url(""),
             b"GET / HTTP/1.0\r\nHOST: 127.0.0.1\r\nA: 1\r\nB: 2\r\n\r\n"),
            ("'%s', '', '', 'POST', 'x=1', ''" % peer.url("/post"),
             b"POST /post HTTP/1.0\r\nHOST: 127.0.0.1\r\nContent-Type: text/html\r\nContent-Length: 3\r\n\r\nx=1"),
            ("'%s', '', '', 'post', 'x', 'Content-Type: a/b'" % peer.url("/post"),
             b"POST /post HTTP/1.0\r\nHOST: 127.0.0.1\r\nContent-Type: a/b\r\nContent-Length: 1\r\n\r\nx"),
            ("'%s', '', '', 'POST', '', 'content-type: a/b\n'" % peer.url("/post"),
             b"POST /post HTTP/1.0\r\nHOST: 127.0.0.1\r\ncontent-type: a/b\r\nContent-Type: text/html\r\n"
             b"Content-Length: 0\r\n\r\n"),
            ("'%s', '', '', 'GET', REPEAT('d', 256), ''" % peer.url("/g"),
             b"GET /g?" + b"d" * 256 + b" HTTP/1.0\r\nHOST: 127.0.0.1\r\n\r\n"),
        ]
        code = "".join("DISPLAY NETWEB(%s) + '#' /DISPLAY\n" % args for args, _ in cases)
        out, _ = page(code)
        self.assertEqual(out, "fine#" * len(cases))
        self.assertEqual(peer.received, [want for _, want in cases])

    def test_a_long_post_body_arrives_whole(self):
        peer = start_peer(self, [("request",), ("send", OK + b"ok"), ("close",)])
        out, _ = page("DISPLAY NETWEB('%s', '', '', 'POST', REPEAT('0123456789', 30000), '') /DISPLAY\n"
                           % peer.url("/big"))
        self.assertEqual(out, "ok")
        head, _, body = peer.received[0].partition(b"\r\n\r\n")
        self.assertIn(b"Content-Length: 300000", head)
        self.assertEqual(body, b"0123456789" * 30000)

    def test_odd_replies_end_with_the_answers(self):
        many = b"HTTP/1.0 200 OK\r\n" + b"".join(b"H%d: v\r\n" % i for i in range(1, 151)) + b"\r\nend"
        cases = [
            # No empty line: the head was cut short.
            ([("request",), ("send", b"HTTP/1.0 200 OK\r\nA: 1"), ("close",)], "'', '30'",
             "|FALSE|Reply header incomplete||1"),
            ([("request",), ("send", many), ("close",)], "'', '30'", "end|TRUE|HTTP/1.0 200 OK|3|100"),
            ([("request",), ("send", OK + b"x" * 5000), ("close",)], "'1000', '30'",
             "|FALSE|Page size > Maximum Specified (/odd)||1"),
            # A peer that never closes, or never answers, runs out of time.
            ([("request",), ("send", OK + b"partial"), ("hold",)], "'', '1'", "|FALSE|Page timed out.||1"),
            ([("hold",)], "'', '1'", "|FALSE|Page timed out.||1"),
            ([("request",), ("close",)], "'', '30'", "|FALSE|No reply received||1"),
        ]
        for steps, limits, want in cases:
            with self.subTest(want=want):
                peer = start_peer(self, steps)
                out, _ = page("b = NETWEB('%s', %s, 'GET', '', '')\n"
                                   "DISPLAY b + '|' + GETITEM(netresults, 1, 1) + '|' + GETITEM(netresults, 2, 1)"
                                   " + '|' + GETITEM(netresults, 3, 1) + '|' + ROWS(netresults) /DISPLAY\n"
                                   % (peer.url("/odd"), limits))
                self.assertEqual(out, want)

    def test_a_short_or_missing_answer_is_a_failure_and_keeps_the_old_file(self):
        head = b"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n"
        cases = [
            ("ten bytes of 100,000", [("request",), ("send", head + b"0123456789"), ("close",)],
             "Reply body length differs from its Content-Length"),
            ("more than the length told", [("request",), ("send", head.replace(b"100000", b"5") + b"0123456789"),
                                           ("close",)], "Reply body length differs from its Content-Length"),
            ("nothing at all", [("request",), ("close",)], "No reply received"),
            ("no status line", [("request",), ("send", b"hello\r\n\r\nbody"), ("close",)],
             "Reply has no HTTP status line"),
        ]
        for label, steps, message in cases:
            with self.subTest(label):
                peer = start_peer(self, steps, steps)
                out, left = page("b = NETWEB('%s', '', '30', 'GET', '', '')\n" % peer.url("/cut")
                                 + "DISPLAY '[' + b + ']' /DISPLAY\n" + csv("netresults")
                                 + csv("NETWEB('%s', '', '30', 'GET', '', '', 'got.txt')" % peer.url("/cut")),
                                 {"got.txt": b"the old file"})
                self.assertEqual(out, "[]FALSE|%s#FALSE|%s#" % (message, message))
                self.assertEqual(left["got.txt"], b"the old file")
                self.assertEqual(sorted(left), ["got.txt", "page.html"])

    def test_a_maximum_size_the_run_cannot_hold_is_refused(self):
        # A run of 64 MB asked to take a reply of up to 200 MB: refused before a byte is read,
        # where the reply would have ended the run.
        peer = start_peer(self, [("request",), ("send", OK + b"z" * (48 << 20)), ("close",)])
        out, _ = page("b = NETWEB('%s', '200000000', '120', 'GET', '', '')\n" % peer.url("/big")
                      + "DISPLAY LENGTH(b) + '|' /DISPLAY\n" + csv("netresults")
                      + "DISPLAY NETWEB('%s', '1000000', '120', 'GET', '', '') /DISPLAY\n" % peer.url("/small"),
                      {"small.conf": SMALL_RUN_CONF}, args=["small.conf"])
        self.assertEqual(out, "0|FALSE|Maximum size 200000000 is more than the page run can hold#")

    def test_a_body_beyond_the_built_in_bound_is_refused(self):
        chunk = b"y" * 1000000
        peer = start_peer(self, [("request",), ("send", OK + chunk * 11), ("close",)])
        out, _ = page("b = NETWEB('%s', '', '60', 'GET', '', '')\n"
                           "DISPLAY LENGTH(b) + '|' + TABLETOCSV(netresults, '|', '') /DISPLAY\n" % peer.url("/huge"))
        self.assertEqual(out, "0|FALSE|Page size > Maximum Specified (/huge)")


class SocketTest(SiteTest):
    """NETSOCKOPEN, NETSOCKREAD, NETSOCKWRITE and NETSOCKCLOSE against the scripted peer."""

    def test_a_dialogue_line_by_line(self):
        peer = start_peer(self, [("send", b"abc\r\nabcd\r\nnul\x00rest\r\nlone\nfeed\r\n"), ("line",),
                          ("send", b"late\r\n"), ("close",)])
        line = "DISPLAY NETSOCKREAD('3', '100') + '#' /DISPLAY\n"
        out, _ = page(
            csv("NETSOCKOPEN('3', '127.0.0.1', '%d', '10')" % peer.port)
            + "DISPLAY NETSOCKREAD('3', '5') + '#' /DISPLAY\n"
            + csv("NETSOCKREAD('3', '4')")
            + line * 3
            + csv("NETSOCKWRITE('3', 'HELLO\r\n')")
            + line * 2
            + csv("NETSOCKREAD('3', '100')")
            + csv("NETSOCKCLOSE('3')")
            + csv("NETSOCKREAD('3', '100')"))
        self.assertEqual(out.split("#"), [
            "TRUE\nOK", "abc",
            "FALSE\nMessage Too Long",  # "abcd" filled the four bytes
            "",                         # the rest of that line
            "nul",                      # a NUL ends a line
            "rest", "TRUE\nOK",
            "lone\nfeed",               # a lone line feed stays
            "late", "FALSE\nRead Failed", "TRUE", "FALSE\nSocket Not Open", ""])
        self.assertEqual(peer.received, [b"HELLO\r\n"])

    def test_slots_and_arguments(self):
        code = "".join(csv(expr) for expr in [
            "NETSOCKCLOSE('10')", "NETSOCKCLOSE('-1')", "NETSOCKCLOSE('100')", "NETSOCKCLOSE('7')",
            "NETSOCKREAD('', '10')", "NETSOCKREAD('99', '10')", "NETSOCKWRITE('9', 'x')",
            "NETSOCKOPEN('1', '127.0.0.1', '', '')", "NETSOCKOPEN('1', '', '25', '')",
            "NETSOCKOPEN('1', 'no-such-host.invalid', '25', '')",
            "NETSOCKOPEN('1', '127.0.0.1', '%d', '')" % free_port(),
        ])
        out, _ = page(code)
        parts = out.split("#")
        self.assertEqual(parts[:10], [
            "FALSE\nSocket Index Out of Bounds", "FALSE\nSocket Index Out of Bounds",
            "FALSE\nSocket Index Out of Bounds", "TRUE",
            "FALSE\nSocket Not Open", "FALSE\nSocket Not Open", "FALSE\nSocket Not Open",
            "FALSE\nOutgoing server port is empty", "FALSE\nOutgoing server name is empty",
            "FALSE\nOutgoing server no-such-host.invalid not found"])
        self.assertRegex(parts[10], r"^FALSE\nConnect Failed \((1|2\)\(111)\)$")

    def test_reads_and_writes_are_bounded(self):
        # A peer that says nothing: the read runs out of its one second; a peer that has gone:
        # writes fail without ending the run.
        quiet = start_peer(self, [("hold",)])
        gone = start_peer(self, [("close",)])
        out, _ = page(
            csv("NETSOCKOPEN('0', '127.0.0.1', '%d', '1')" % quiet.port)
            + csv("NETSOCKREAD('0', '100')")
            + csv("NETSOCKOPEN('99', '127.0.0.1', '%d', '5')" % gone.port)
            + "z = SLEEP(300)\n"
            + "FOR NAME = I VALUE = 1 TO 20 DO r = NETSOCKWRITE('99', REPEAT('x', 10000)) /FOR\n"
            + csv("r") + csv("NETSOCKREAD('99', '10')"))
        self.assertEqual(out.split("#")[:5], ["TRUE\nOK", "FALSE\nTimed Out", "TRUE\nOK",
                                              "FALSE\nError Writing To Socket", "FALSE\nRead Failed"])

    def test_opening_an_open_slot_again_closes_its_connection(self):
        # The second connection speaks only once the first has been closed.
        peer = start_peer(self, [("hold",)], [("after", 0), ("send", b"second\r\n"), ("hold",)])
        out, _ = page(
            csv("NETSOCKOPEN('2', '127.0.0.1', '%d', '3')" % peer.port)
            + csv("NETSOCKWRITE('2', 'one')")
            + csv("NETSOCKOPEN('2', '127.0.0.1', '%d', '3')" % peer.port)
            + "DISPLAY NETSOCKREAD('2', '100') + '#' /DISPLAY\n")
        self.assertEqual(out.split("#")[:4], ["TRUE\nOK", "TRUE\nOK", "TRUE\nOK", "second"])
        self.assertEqual(peer.received[0], b"one")


class LookupTest(SiteTest):
    def test_iplookup(self):
        out, _ = page(csv("IPLOOKUP('localhost')") + csv("IPLOOKUP('10.1.2.3')")
                           + csv("IPLOOKUP('no-such-host.invalid')") + csv("IPLOOKUP('')"))
        self.assertEqual(out.split("#")[:4], ["127.0.0.1", "10.1.2.3",
                                              "FALSE\nServer no-such-host.invalid not found",
                                              "FALSE\nLookup hostname is empty"])
