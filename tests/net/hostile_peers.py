#!/usr/bin/env python3
"""NETWEB and the POP3 built-ins against scripted peers on 127.0.0.1 that frame their replies
wrongly, cut them short and announce sizes they never mean to send: every such answer is a
failure with its reason, and no announced size costs the run more than what arrives.

    hostile_peers.py KARVIS"""
import os
import sys
import unittest

KARVIS = os.path.abspath(sys.argv.pop(1))
os.environ["KARVIS_BUILD_DIR"] = os.path.dirname(KARVIS)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))

from mail_servers import loopback_address110  # noqa: E402
from net_peer import ScriptedPeer, run_page  # noqa: E402

# A run that may hold this many MB: a reply of a few tens of MB shows what the run holds of it.
CONF = (b"DocumentPath ${ROOT}\nKARVISPrivate ${ROOT}\nKARVISCache ${ROOT}/cache\nDomainName example.com\n"
        b"Timeout 20\nBackLimit 10\nRunMemoryLimit %d\n")


def page(code, files=None, megabytes=64):
    files = dict(files or {})
    files["run.conf"] = CONF % megabytes
    out, left = run_page(code, files, args=["run.conf"])
    return out.decode("latin-1"), left


def csv(expr):
    return "DISPLAY TABLETOCSV(%s, '|', '') + '#' /DISPLAY\n" % expr


class HostilePeerTest(unittest.TestCase):
    def peer(self, *connections, **where):
        peer = ScriptedPeer(*connections, **where)
        self.addCleanup(peer.close)
        return peer


class WebFramingTest(HostilePeerTest):
    def test_replies_are_read_by_their_framing(self):
        chunked = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        cut = "Reply body cut short of its chunked framing"
        cases = [
            # A size far beyond what arrives, or none at all, then the close.
            (chunked + b"7fffffffffffffff\r\n0123456789", "FALSE|" + cut, None),
            (chunked + b"-10\r\n0123456789", "FALSE|Bad chunked framing in reply", None),
            (chunked + b"5\r\nabcde\r\n", "FALSE|" + cut, None),
            (chunked + b"5\r\nabcde\r\n6;x=1\r\nfghijk\r\n0\r\n\r\n",
             "TRUE|HTTP/1.1 200 OK|11\nTransfer-Encoding|chunked|", b"abcdefghijk"),
            # Interim heads go by; the reply's own status and rows are kept.
            (b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nA: b\r\n\r\nmade",
             "TRUE|HTTP/1.1 201 Created|4\nA|b|", b"made"),
            (b"HTTP/1.1 100 Continue\r\n\r\n", "FALSE|No reply received", None),
        ]
        for reply, table, body in cases:
            with self.subTest(reply=reply[:60]):
                steps = [("request",), ("send", reply), ("close",)]
                peer = self.peer(steps, steps)
                out, left = page("b = NETWEB('%s', '', '30', 'GET', '', '')\n" % peer.url("/r")
                                 + "DISPLAY '[' + b + ']' /DISPLAY\n"
                                 + csv("NETWEB('%s', '', '30', 'GET', '', '', 'got.txt')" % peer.url("/r")),
                                 {"got.txt": b"the old file"})
                self.assertEqual(out, "[%s]%s#" % ((body or b"").decode(), table))
                self.assertEqual(left["got.txt"], body or b"the old file")

    def test_a_maximum_size_accepted_is_one_the_run_holds(self):
        # A run of 52 MB asked to take up to 21 MB: the reply is held once while it arrives (the
        # buffer grows to the bound, not past it) and its header line once beside its row. With
        # no maximum given, a run too small for the built-in bound fails instead of ending.
        size = 21000000
        cases = [
            ("a body", size, 52, b"HTTP/1.0 200 OK\r\n\r\n" + b"b" * (size - 100),
             "TRUE|HTTP/1.0 200 OK|%d" % (size - 100)),
            ("a header line", size, 52, b"HTTP/1.0 200 OK\r\nLong: " + b"h" * (size - 100) + b"\r\n\r\nend",
             "TRUE|HTTP/1.0 200 OK|3|%d" % (size - 100)),
            ("one byte more than the bound", size, 52, b"HTTP/1.0 200 OK\r\n\r\n" + b"b" * (size - 18),
             "FALSE|Page size > Maximum Specified (/big)"),
            ("the built-in bound in a small run", "", 16, b"HTTP/1.0 200 OK\r\n\r\n" + b"b" * 9900000,
             "FALSE|Reply larger than the page run can hold (/big)"),
        ]
        for label, maxsize, megabytes, reply, want in cases:
            with self.subTest(label):
                peer = self.peer([("request",), ("send", reply), ("close",)])
                out, left = page("t = NETWEB('%s', '%s', '60', 'GET', '', '', 'got.txt')\n" % (peer.url("/big"), maxsize)
                                 + "IF GETITEM(t, 1, 1) = 'TRUE' THEN\n"
                                 + "DISPLAY 'TRUE|' + GETITEM(t, 2, 1) + '|' + GETITEM(t, 3, 1) /DISPLAY\n"
                                 + "IF ROWS(t) > 1 THEN DISPLAY '|' + LENGTH(GETITEM(t, 2, 2)) /DISPLAY /IF\n"
                                 + "ELSE DISPLAY TABLETOLIST(t, '|') /DISPLAY /IF\n", megabytes=megabytes)
                self.assertEqual(out, want)
                if want.startswith("TRUE"):
                    self.assertEqual(len(left["got.txt"]), int(want.split("|")[2]))


class Pop3SizesTest(HostilePeerTest):
    def server(self, listed, then):
        """A POP3 peer that lists one message of `listed` bytes and answers what comes next
        with `then`."""
        address = loopback_address110()
        self.peer([("send", b"+OK ready\r\n"), ("line",), ("send", b"+OK\r\n"), ("line",), ("send", b"+OK\r\n"),
                   ("line",), ("send", b"+OK 1 %d\r\n" % listed), ("line",),
                   ("send", b"+OK\r\n1 %d\r\n.\r\n" % listed), ("line",), ("send", then), ("close",)],
                  address=address, port=110)
        return address

    def test_a_listed_size_is_a_claim(self):
        endless = b"+OK\r\n" + b"x" * (80 << 20)
        cases = [
            # More than the run may hold, its bytes sent without end.
            ("NETMAILGETMSG('1', '1', 'box', '', '')", 2000000000, "FALSE\nMessage larger than the page run can hold"),
            ("NETMAILGETALL('1', 'N', 'box', '', '')", 2000000000, "FALSE\nMessage larger than the page run can hold"),
            # A size whose sum with the mailbox's bytes would wrap.
            ("NETMAILGETMSG('1', '1', 'box', '1000000', '')", 9223372036854775807, "FALSE\nMailbox Is Full (size)"),
            ("NETMAILGETALL('1', 'N', 'box', '1000000', '')", 9223372036854775807, "FALSE\nMailbox Is Full (size)"),
        ]
        for call, listed, want in cases:
            with self.subTest(call=call, listed=listed):
                address = self.server(listed, endless)
                out, left = page(csv("NETMAILOPEN('1', '%s', 'u', 'p', '30')" % address) + csv(call),
                                 {"box/old.txt": b"an older message\r\n"})
                self.assertEqual(out.split("#")[:2], ["TRUE\nOK", want])
                self.assertEqual(sorted(left), ["box/old.txt", "page.html", "run.conf"])


if __name__ == "__main__":
    unittest.main()
