"""Peers that drip, go silent or reset, against the network built-ins of a command-line page: each
call ends FALSE with its reason within the time the page gave it, whatever the peer sends."""

import os
import socket
import tempfile
import time
import unittest

from mail_servers import loopback_address, loopback_address110, netmail_conf
from net_peer import ScriptedPeer, run_page

OK = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
# A byte each half second for a minute: every call below is given 2 seconds.
DRIP_BYTES, DRIP_PAUSE = 120, 0.5
# Well before the drip would have ended, and generous for a loaded machine.
CUT_OFF = 30


def drip(data):
    return ("drip", data.ljust(DRIP_BYTES, b"x"), DRIP_PAUSE)


def csv(expr):
    return "DISPLAY TABLETOCSV(%s, '|', '') + '#' /DISPLAY\n" % expr


POP3_LOGIN = [("send", b"+OK hi\r\n"), ("line",), ("send", b"+OK\r\n"), ("line",), ("send", b"+OK\r\n"), ("line",)]


class PeerTimeTest(unittest.TestCase):
    def peer(self, steps, address="127.0.0.1", port=0):
        peer = ScriptedPeer(steps, address=address, port=port)
        self.addCleanup(peer.close)
        return peer

    def timed_page(self, code, files=None):
        started = time.monotonic()
        out, left = run_page(code, files)
        return out.decode("latin-1"), left, time.monotonic() - started

    def test_a_dripping_peer_is_cut_off_by_maxtime(self):
        smtp = loopback_address()
        pop3 = loopback_address110()
        conf = {"system/conf/netmail.conf": netmail_conf(smtp)}
        cases = [
            ("NETWEB", "127.0.0.1", 0, [("request",), drip(OK)],
             lambda p: "b = NETWEB('%s', '', '2', 'GET', '', '')\n" % p.url("/drip") + csv("netresults"),
             "FALSE|Page timed out.#"),
            ("NETWEB to a file", "127.0.0.1", 0, [("request",), drip(OK)],
             lambda p: csv("NETWEB('%s', '', '2', 'GET', '', '', 'got.txt')" % p.url("/drip")),
             "FALSE|Page timed out.#"),
            ("NETSOCKREAD", "127.0.0.1", 0, [drip(b"")],
             lambda p: "o = NETSOCKOPEN('0', '127.0.0.1', '%d', '2')\n" % p.port + csv("NETSOCKREAD('0', '1000')"),
             "FALSE\nTimed Out#"),
            ("NETMAILGETMSG", pop3, 110,
             POP3_LOGIN + [("send", b"+OK 1 500\r\n"), ("line",), ("send", b"+OK\r\n1 500\r\n.\r\n"), ("line",),
                           ("send", b"+OK\r\n"), drip(b"line\r\n" * 20)],
             lambda p: "o = NETMAILOPEN('1', '%s', 'u', 'p', '2')\n" % pop3
             + csv("NETMAILGETMSG('1', '1', 'box', '', '')"), "FALSE\nTimed Out#"),
            ("NETMAILSEND", smtp, 25, [drip(b"220-" + b"x" * 100 + b"\r\n")],
             lambda p: "t = NETMAILSEND('me@karvis.test', 'you@b.test', 's', 'body', '2', '', '', '')\n"
             "DISPLAY GETITEM(t, 1, 1) + '|' + GETITEM(t, 1, 2) + '#' /DISPLAY\n", "ERROR:Timed Out#"),
            ("NETMAIL", smtp, 25, [drip(b"220-" + b"x" * 100 + b"\r\n")],
             lambda p: "t = NETMAIL('me@karvis.test', 'you@b.test', 's', 'body', '2')\n"
             "DISPLAY GETITEM(t, 1, 1) + '|' + GETITEM(t, 1, 2) + '#' /DISPLAY\n", "Timed Out.\n#"),
        ]
        for label, address, port, steps, code, want in cases:
            with self.subTest(label):
                peer = self.peer(steps, address, port)
                out, left, took = self.timed_page(code(peer), dict(conf, **{"box/x": b""}))
                self.assertTrue(out.startswith("FALSE"), out[:300])
                self.assertTrue(out.endswith(want), out[-300:])
                self.assertLess(took, CUT_OFF)
                self.assertNotIn("got.txt", left)
                peer.close()

    def test_a_name_server_that_never_answers_is_cut_off_by_maxtime(self):
        # The run sees a resolver configuration of its own (a mount namespace) naming a server
        # that takes every query and answers none; left alone, the resolver would wait minutes.
        server = loopback_address()
        silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        silent.bind((server, 53))
        self.addCleanup(silent.close)
        resolver = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
        resolver.write("nameserver %s\noptions timeout:30 attempts:5\n" % server)
        resolver.close()
        self.addCleanup(os.unlink, resolver.name)
        prefix = ["unshare", "--mount", "sh", "-c", 'mount --bind "$0" /etc/resolv.conf && exec "$@"', resolver.name]
        host = "nowhere.karvis.test"
        conf = {"system/conf/netmail.conf": netmail_conf(host)}
        cases = [
            ("NETWEB", "b = NETWEB('http://%s/', '', '2', 'GET', '', '')\n" % host + csv("netresults"),
             "FALSE|Connect Timed Out#"),
            ("NETSOCKOPEN", csv("NETSOCKOPEN('0', '%s', '80', '2')" % host), "FALSE\nConnect Timed Out#"),
            ("NETMAIL", "t = NETMAIL('me@karvis.test', 'you@b.test', 's', 'body', '2')\n"
             "DISPLAY GETITEM(t, 1, 1) + '|' + GETITEM(t, 1, 2) + '#' /DISPLAY\n", "FALSE|Connect Timed Out#"),
        ]
        for label, code, want in cases:
            with self.subTest(label):
                started = time.monotonic()
                out, _ = run_page(code, conf, prefix=prefix)
                out = out.decode("latin-1")
                self.assertLess(time.monotonic() - started, CUT_OFF)
                self.assertTrue(out.endswith(want), out[-300:])

    def test_a_reset_mid_answer_is_a_failure_and_writes_no_file(self):
        cut = [("request",), ("send", b"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"x" * 10), ("reset",)]
        for into_file in (False, True):
            with self.subTest(into_file=into_file):
                peer = self.peer(cut)
                if into_file:
                    code = csv("NETWEB('%s', '', '30', 'GET', '', '', 'got.txt')" % peer.url("/cut"))
                else:
                    code = ("b = NETWEB('%s', '', '30', 'GET', '', '')\n" % peer.url("/cut")
                            + "DISPLAY '[' + b + ']' /DISPLAY\n" + csv("netresults"))
                out, left, _ = self.timed_page(code)
                self.assertEqual(out, ("" if into_file else "[]") + "FALSE|Error reading from socket#")
                self.assertNotIn("got.txt", left)
