"""Pages on one member host that name files on another as host:path: COPY, APPEND, DISPLAY and
MAIL FILE= read and write them through the other host's /req, a copy between two names on one host is made
by that host, and GOTO leads to a page on another member host."""

import os
import re
import time
import unittest

from karvis_site import curl
from mail_servers import SmtpSink, netmail_conf
from member_sites import MemberSiteTest
from net_peer import ScriptedPeer, run_page


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode("latin-1") if isinstance(data, str) else data)


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def req_count(site, at_least=0):
    """The /req calls in the site's access log; lighttpd may write a line just after its answer,
    so this waits (up to a minute) for at least `at_least` of them."""
    deadline = time.time() + 60
    while True:
        count = len(re.findall(r'"[A-Z]+ /cgi-bin/karvis\.cgi/req', site.log("access.log")))
        if count >= at_least or time.time() > deadline:
            return count
        time.sleep(0.05)


RESULT_PAGE = """<html><body>%s</body></html>"""


def shown(*names):
    """Paragraphs that show the variables, each under its own id."""
    return "".join('<p id="%s"><< DISPLAY %s /DISPLAY >></p>\n' % (n, n) for n in names)


class MemberFilesTest(MemberSiteTest):
    def setUp(self):
        super().setUp()
        write(self.b.private("data", "in.txt"), "one,two\nthree,four\n")
        # Characters that mean something in a query survive the request's URL.
        write(self.b.private("data", "odd name&+%=.txt"), "odd")
        write(self.b.private("data", "code.txt"), "ex = CONCAT('ex', 'panded')")

    def page(self, site, name, code, *names, extra=""):
        site.put_page(name, "<< " + code + " >>\n" + RESULT_PAGE % (shown(*names) + extra))
        return self.ok(site.start_url(name)).page

    def test_a_page_reads_and_writes_files_on_another_member_host(self):
        page = self.page(self.a, "files.html", """
COPY FILE = 'hostb:/data/in.txt' TO whole /COPY
COPY FILE = 'hostb:/data/in.txt' TS = ',' TO table /COPY
got = TAGRESULTS[2] + ' ' + TAGRESULTS[3] + ' ' + TAGRESULTS[4]
cell = table[2, 2]
COPY FILE = 'hostb:/data/odd name&+%=.txt' TO odd /COPY
t = ROW('x', 'y,z')
COPY t TO FILE = 'hostb:/data/out.csv' /COPY
w1 = system.filestatus
APPEND 'more' TO FILE = 'hostb:/data/log.txt' /APPEND
APPEND 'more' TO FILE = 'hostb:/data/log.txt' TS = '|' /APPEND
w2 = TAGRESULTS[2] + ' ' + TAGRESULTS[3]
COPY FILE = 'hostb:/data/missing.txt' TO missing /COPY
s = system.filestatus
m = TAGRESULTS[1, 2]
EXPAND FILE = 'hostb:/data/code.txt' /EXPAND
""", "whole", "got", "cell", "odd", "w1", "w2", "missing", "s", "m", "ex",
                         extra='<p id="shown"><< DISPLAY FILE = \'hostb:/data/in.txt\' /DISPLAY >></p>')
        self.assertEqual(page.text("whole").split(), ["one,two", "three,four"])
        self.assertEqual(page.text("got"), "COMPLETE 19 19")
        self.assertEqual(page.text("cell"), "four")
        self.assertEqual(page.text("odd"), "odd")
        self.assertEqual(page.text("ex"), "expanded")
        self.assertEqual(page.text("shown").split(), ["one,two", "three,four"])
        self.assertEqual(page.text("w1"), "TRUE")
        self.assertEqual(page.text("w2"), "COMPLETE 9")  # the second with its line end
        self.assertEqual(read(self.b.private("data", "out.csv")), '"x","y,z"\n')
        self.assertEqual(read(self.b.private("data", "log.txt")), "moremore\n")
        self.assertEqual(page.text("missing"), "ERROR")
        self.assertEqual(page.text("s"), "FALSE")
        self.assertRegex(page.text("m"), r"^Remote host http://127\.0\.0\.2:\d+/cgi-bin/karvis\.cgi/req\?host=hosta"
                         r"&type=getfile&path=\S+ returned vdataERR:error opening file \(.*missing\.txt\) in getfile "
                         r"request from host hosta$")
        # The log entry names the page and line of the statement that made it.
        self.assertRegex(self.a.error_log("cluster.txt"),
                         r"returned vdataERR:error opening file .* \(/files\.html, line 13\)")
        # Nothing of b's files was written on a.
        self.assertFalse(os.path.exists(self.a.private("data")))

    def test_mail_file_sends_a_letter_kept_on_another_member_host(self):
        sink = SmtpSink()
        self.addCleanup(sink.close)
        write(self.a.private("system", "conf", "netmail.conf"), netmail_conf(sink.address, FromName="site@karvis.test"))
        write(self.b.private("data", "letter.txt"), "Dear you,\nfrom b.\n")
        page = self.page(self.a, "mail.html", """
MAIL FILE = 'hostb:/data/letter.txt' TO SUBJECT = 'From b' ADDRESS = 'you@b.test' /MAIL
sent = ismail
MAIL FILE = 'hostb:/data/missing.txt' TO ADDRESS = 'you@b.test' /MAIL
lost = ismail + '|' + karvis.errormessage
""", "sent", "lost")
        self.assertEqual(page.text("sent"), "TRUE")
        self.assertEqual(page.text("lost"), "ERROR|File Not Found. Mail Not Sent.")
        messages = sink.messages()
        self.assertEqual([m["Subject"] for _, m in messages], ["From b"])
        self.assertEqual(messages[0][1].get_payload(), "Dear you,\r\nfrom b.\r\n\r\n\r\n\r\n")

    def test_a_host_that_may_not_write_refuses_and_nothing_is_written(self):
        self.b.write_mbr(self.a, write="N")
        page = self.page(self.a, "refused.html", """
COPY 'x' TO FILE = 'hostb:/data/out.txt' /COPY
s = system.filestatus
m = TAGRESULTS[1, 2]
COPY FILE = 'hostb:/data/in.txt' TO r /COPY
""", "s", "m", "r")
        self.assertEqual(page.text("s"), "FALSE")
        self.assertRegex(page.text("m"), r"^Remote host http://127\.0\.0\.2:\d+/cgi-bin/karvis\.cgi/req returned "
                         r"vdataERR:putfile access denied to host hosta$")
        self.assertEqual(page.text("r"), "ERROR")
        self.assertFalse(os.path.exists(self.b.private("data", "out.txt")))

    def test_goto_leads_to_a_page_on_another_member_host(self):
        self.a.put_page("jump.html", "<< seen = 'on a' GOTO 'hostb:/shop/page.html' >>\n<html><body>here</body></html>")
        self.b.put_page("shop/page.html", '<html><body><p id="seen"><< DISPLAY seen /DISPLAY >></p></body></html>',
                        entry=False)
        reply = curl(self.a.start_url("jump.html"))
        self.assertEqual(reply.status, 302, reply)
        # b's engine, the sender, the session's home, its cache subdirectory and number, the page
        # view, and the link number, code and key of the link recorded for the jump.
        m = re.match(r"^%s/hosta:hosta:00(\d+)\.1\.(\d+)(\d{8})$" % re.escape(self.b.engine_url()),
                     reply.headers.get("location", ""))
        self.assertIsNotNone(m, reply.headers)
        # The session stays on a, saved under the key the link carries.
        self.assertEqual(read(self.a.path("cache", "00", m.group(1) + ".v"))[:8], m.group(3))
        # b fetches the session from a and runs the page with its variables.
        page = self.ok(reply.headers["location"]).page
        self.assertEqual(page.text("seen"), "on a")


class MemberCopyTest(MemberSiteTest):
    hosts = 3

    def setUp(self):
        super().setUp()
        write(self.b.private("data", "in.txt"), "from b\n")
        write(self.a.private("data", "local.txt"), "from a\n")
        os.makedirs(self.c.private("data"))

    def run_page(self, code):
        self.a.put_page("copy.html", "<< " + code + " >>\n" + RESULT_PAGE % shown("s"))
        return self.ok(self.a.start_url("copy.html")).page.text("s")

    def test_a_copy_between_two_names_on_one_host_is_made_there(self):
        before = req_count(self.b)
        self.assertEqual(self.run_page("""
COPY FILE = 'hostb:/data/in.txt' TO FILE = 'hostb:/data/copy.txt' /COPY
s = system.filestatus"""), "TRUE")
        self.assertEqual(read(self.b.private("data", "copy.txt")), "from b\n")
        self.assertEqual(req_count(self.b, before + 1) - before, 1)  # one syscp, no read and write through a
        self.assertEqual(self.a.error_log("cluster.txt"), "")
        # A copy that fails there is reported here.
        self.assertEqual(self.run_page("""
COPY FILE = 'hostb:/data/none.txt' TO FILE = 'hostb:/data/copy2.txt' /COPY
s = system.filestatus"""), "FALSE")
        self.assertFalse(os.path.exists(self.b.private("data", "copy2.txt")))

    def test_copies_between_hosts_and_this_one(self):
        self.assertEqual(self.run_page("""
COPY FILE = 'hostb:/data/in.txt' TO FILE = 'hostc:/data/c.txt' /COPY
COPY FILE = 'hostb:/data/in.txt' TO FILE = '/data/fetched.txt' /COPY
COPY FILE = '/data/local.txt' TO FILE = 'hostb:/data/sent.txt' /COPY
APPEND FILE = '/data/local.txt' TO FILE = 'hostb:/data/sent.txt' /APPEND
s = system.filestatus"""), "TRUE")
        self.assertEqual(read(self.c.private("data", "c.txt")), "from b\n")
        self.assertEqual(read(self.a.private("data", "fetched.txt")), "from b\n")
        self.assertEqual(read(self.b.private("data", "sent.txt")), "from a\nfrom a\n")


class CutShortFileTest(unittest.TestCase):
    """A member host (a scripted peer in its place) that answers every block request with 5 bytes
    of a file it says holds 100,000: every read of the whole file fails, shows none of it and
    leaves a copy's target as it was."""

    def test_a_file_cut_short_is_a_failure(self):
        reply = b"HTTP/1.0 200 OK\r\nContent-Type: Unknown/cgi\r\n\r\nvdataOK5-100000-abcde"
        peer = ScriptedPeer([("request",), ("send", reply), ("close",)])
        self.addCleanup(peer.close)
        files = {"system/conf/fake.mbr": b"%s,127.0.0.1,Y,w\n" % peer.url("/cgi-bin/karvis.cgi").encode(),
                 "local.txt": b"the old file"}
        status = ("DISPLAY '|' + GETITEM(TAGRESULTS, 1, 1) + '|' + GETITEM(TAGRESULTS, 1, 2) + '|' + system.filestatus"
                  " + '#' /DISPLAY\n")
        cases = [
            ("COPY to a variable", "COPY FILE = 'fake:/big.txt' TO v /COPY\nDISPLAY v /DISPLAY\n"),
            ("COPY to a file", "COPY FILE = 'fake:/big.txt' TO FILE = 'local.txt' /COPY\n"),
            ("APPEND to a file", "APPEND FILE = 'fake:/big.txt' TO FILE = 'local.txt' /APPEND\n"),
            ("DISPLAY FILE=", "DISPLAY FILE = 'fake:/big.txt' /DISPLAY\n"),
        ]
        for label, code in cases:
            with self.subTest(label):
                out, left = run_page(code + status, files)
                out = out.decode("latin-1")
                self.assertNotIn("abcde", out)
                self.assertTrue(out.endswith("|FALSE|Complete Remote File Was Not Recieved|FALSE#"), out)
                self.assertEqual(left["local.txt"], b"the old file")
        # Of a file that could not be read nothing runs: a command-line run ends on the error.
        with self.assertRaisesRegex(AssertionError, r"karvis ended 1: .*File <b>fake:/big.txt</b> Not Found") as raised:
            run_page("EXPAND FILE = 'fake:/big.txt' /EXPAND\n", files)
        self.assertNotIn("abcde", str(raised.exception))


def int_string(value):
    """A number in the member hosts' IntString form."""
    if value < 94:
        return bytes([value + 32])
    digits = []
    for _ in range(5):
        digits.append(value % 94 + 32)
        value //= 94
    return b"~" + bytes(reversed(digits))


def empty_cells(cols, rows):
    """A table of empty cells as a member sends it: one byte each."""
    return int_string(cols) + int_string(rows) + b" " * (cols * rows)


class HostileReplyTest(unittest.TestCase):
    """A member host (a scripted peer in its place) that answers a write of 100 bytes with less
    than "kept it all", or an operation with tables that cost far more than they took to send or
    with bytes after them: each is a failure, with its message in TAGRESULTS."""

    def answered(self, reply, code):
        head = b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
        peer = ScriptedPeer([("request",), ("send", head + reply), ("close",)])
        self.addCleanup(peer.close)
        files = {"system/conf/fake.mbr": b"%s,127.0.0.1,Y,w\n" % peer.url("/cgi-bin/karvis.cgi").encode(),
                 "hundred.txt": b"x" * 100}
        out, _ = run_page(code + "\nDISPLAY '|' + GETITEM(TAGRESULTS, 1, 1) + '|' + GETITEM(TAGRESULTS, 1, 2) + '#'"
                          " /DISPLAY\n", files)
        return out.decode("latin-1")

    def test_a_write_is_done_only_when_the_member_kept_all_of_it(self):
        writes = [
            ("SYSCP", "DISPLAY '<' + SYSCP('hundred.txt', 'fake:/f.txt') + '>' /DISPLAY"),
            ("COPY TO FILE=", "COPY FILE = 'hundred.txt' TO v /COPY\nCOPY v TO FILE = 'fake:/f.txt' /COPY\n"
                              "DISPLAY '<' + system.filestatus + '>' /DISPLAY"),
        ]
        replies = [
            (b"vdataOKCOMPLETE 100 100", True),
            (b"vdataOK", False),
            (b"vdataOKINCOMPLETE 0 100", False),
            (b"vdataOKCOMPLETE 5 5", False),
        ]
        for label, code in writes:
            for reply, kept in replies:
                with self.subTest(label, reply=reply):
                    out = self.answered(reply, code)
                    if kept:
                        self.assertIn("|TRUE|", out)
                        self.assertNotIn("<FALSE>", out)
                    else:
                        self.assertNotIn("<TRUE>", out)
                        self.assertIn("|FALSE|Remote host ", out)
                        self.assertTrue(out.endswith(" returned %s#" % reply.decode()), out)

    def test_reply_tables_are_bound_each_by_its_own_bytes_and_nothing_may_follow_them(self):
        table = int_string(1) + int_string(1) + int_string(4) + b"TRUE"
        cases = [
            # Each table alone fits; the two would hold some 64 MB for 2 MB sent.
            ("two tables of a million empty cells", b"vdataOKvar1" + empty_cells(1000, 1000) + b"var2" +
             empty_cells(1000, 1000), "returned a damaged table"),
            ("bytes after the table", b"vdataOKvar1" + table + b"junk", "returned more than its tables"),
            ("bytes and no table", b"vdataOKjunk", "returned more than its tables"),
        ]
        for label, reply, message in cases:
            with self.subTest(label):
                out = self.answered(reply, "DISPLAY '<' + ISFILE('fake:/f.txt') + '>' /DISPLAY")
                self.assertNotIn("<TRUE>", out)
                self.assertIn("|FALSE|Remote host ", out)
                self.assertTrue(out.endswith(message + "#"), out[-300:])
        # The same table and nothing after it is the host's answer.
        self.assertIn("<TRUE>", self.answered(b"vdataOKvar1" + table, "DISPLAY '<' + ISFILE('fake:/f.txt') + '>' /DISPLAY"))
