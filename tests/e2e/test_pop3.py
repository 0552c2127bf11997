"""The POP3 built-ins against Dovecot on loopback, and a scripted POP3 server that misbehaves."""

import email.message
import email.policy
import os
import resource

from karvis_site import SiteTest
from mail_servers import Pop3Server, loopback_address110
from net_peer import ScriptedPeer, run_page


def page(code, files=None):
    out, left = run_page(code, files)
    return out.decode("latin-1"), left


def csv(expr):
    return "DISPLAY TABLETOCSV(%s, '|', '') + '#' /DISPLAY\n" % expr


def message(subject, body, sender="a@karvis.test", to="reader@karvis.test"):
    m = email.message.EmailMessage(policy=email.policy.SMTP)
    m["From"], m["To"], m["Subject"], m["Date"] = sender, to, subject, "Fri, 05 Mar 2004 14:05:00 +0100"
    m.set_content(body)
    return m.as_bytes()


class Pop3Test(SiteTest):
    def server(self, messages):
        server = Pop3Server(messages)
        self.addCleanup(server.close)
        return server

    def open_call(self, server, password="secret"):
        return "NETMAILOPEN('4', '%s', 'reader', '%s', '10')" % (server.address, password)

    def test_list_fetch_and_delete(self):
        first = message("First", "Hello.\n.hidden dot line\n")
        second = message("Second", "Two.\n")
        server = self.server([first, second])
        out, left = page(
            csv(self.open_call(server))
            + csv("NETMAILGETLIST('4')")
            + csv("NETMAILGETMSG('4', '1', 'box', '', '')")
            + csv("NETMAILGETMSG('4', '7', 'box', '', '')")
            + csv("NETMAILDELMSG('4', '2')")
            + csv("NETMAILCLOSE('4')")
            + csv("NETMAILGETLIST('4')"),
            {"box/old.txt": b"x"})
        parts = out.split("#")
        self.assertEqual(parts[0], "TRUE\nOK")
        self.assertEqual(parts[1], "TRUE|2|%d\n1|%d|\n2|%d|" % (len(first) + len(second), len(first), len(second)))
        flag, name, size, sender, subject, date, to = parts[2].split("|")
        self.assertEqual((flag, sender, subject, date, to), ("TRUE", "a@karvis.test", "First",
                                                            "Fri, 05 Mar 2004 14:05:00 +0100", "reader@karvis.test"))
        stored = left["box/" + name]
        self.assertEqual(stored, first + b"\r\n")  # the ".." of the dot line is one dot again
        self.assertEqual(size, str(len(stored)))
        self.assertEqual(parts[3], "FALSE\nRequested message not found")
        self.assertEqual(parts[4:6], ["TRUE", "TRUE\nOK"])
        self.assertEqual(parts[6], "FALSE\nSocket Not Open")
        self.assertEqual(server.left(), 1)  # the deletion took effect at QUIT

    def test_getall_with_deletion_and_limits(self):
        server = self.server([message("M%d" % i, "body %d\n" % i) for i in range(3)])
        out, left = page(
            csv(self.open_call(server))
            + csv("NETMAILGETMSG('4', '1', 'box', '', '1')")  # one file is already there
            + csv("NETMAILGETMSG('4', '1', 'box', '10', '')")
            + "t = NETMAILGETALL('4', 'y', 'box', '', '')\n"
            + csv("t") + csv("NETMAILCLOSE('4')"),
            {"box/old.txt": b"x"})
        parts = out.split("#")
        self.assertEqual(parts[1:3], ["FALSE\nMailbox Is Full (files)", "FALSE\nMailbox Is Full (size)"])
        rows = [r.split("|") for r in parts[3].split("\n")]
        self.assertEqual(rows[0][:2] + rows[0][3:], ["TRUE", "3", "3", "0", "", ""])
        self.assertEqual([r[3] for r in rows[1:]], ["M0", "M1", "M2"])
        names = [r[0] for r in rows[1:]]
        self.assertEqual(len(set(names)), 3)  # fetched in one second: consecutive numbers
        numbers = sorted(int(n.split(".")[0]) for n in names)
        self.assertEqual(numbers, list(range(numbers[0], numbers[0] + 3)))
        self.assertEqual(sum(len(left["box/" + n]) for n in names), int(rows[0][2]))
        self.assertEqual(server.left(), 0)

    def test_a_mailbox_folder_of_the_private_tree_with_or_without_its_closing_slash(self):
        server = self.server([message("Private", "body\n")])
        os.makedirs(self.site.path("private", "privonly"))
        calls = "".join("DISPLAY TABLETOCSV(NETMAILGETMSG('4', '1', '%s', '', ''), '|', '') + '#' /DISPLAY\n" % folder
                        for folder in ("/privonly", "/privonly/"))
        with open(self.site.path("private", "pop.html"), "w") as f:
            f.write("<html><body><p id=\"got\"><< o = %s\n%s >></p></body></html>\n" % (self.open_call(server), calls))
        with open(self.site.path("private", "system", "conf", "access.conf"), "a") as f:
            f.write("pop.html\n")
        got = self.ok(self.site.start_url("pop.html")).page.text("got").split("#")
        names = [part.split("|")[1] for part in got[:2]]
        for part in got[:2]:
            self.assertTrue(part.startswith("TRUE|"), part)
        self.assertEqual(sorted(os.listdir(self.site.path("private", "privonly"))), sorted(names))
        self.assertFalse(os.path.exists(self.site.path("public", "privonly")))

    def test_login_refusals(self):
        server = self.server([])
        out, _ = page(csv(self.open_call(server, "wrong"))
                      + csv("NETMAILOPEN('4', '%s', '', 'x', '5')" % server.address)
                      + csv("NETMAILOPEN('4', '%s', 'reader', 'a\rb', '5')" % server.address)
                      + csv(self.open_call(server)) + csv("NETMAILGETLIST('4')"))
        parts = out.split("#")
        self.assertTrue(parts[0].startswith("FALSE\n-ERR"), parts[0])
        self.assertEqual(parts[1:3], ["FALSE\nlogin name missing", "FALSE\nBad character in password"])
        self.assertEqual(parts[4], "TRUE|0|0")  # an empty mailbox: no LIST


POP3_OPEN = [("send", b"+OK hi\r\n"), ("line",), ("send", b"+OK\r\n"), ("line",), ("send", b"+OK\r\n")]


class Pop3PeerTest(SiteTest):
    def test_a_message_costs_about_what_the_same_bytes_cost_by_netweb(self):
        # The processor time of a run that stores a 4 MB message against one that fetches the
        # same bytes by NETWEB: the message is read in blocks, not a byte a receive.
        body = b"".join(b"line %06d of the message, long enough to be a line of mail text\r\n" % i
                        for i in range(60000))
        address = loopback_address110()
        listed = [("line",), ("send", b"+OK 1 %d\r\n" % len(body)), ("line",),
                  ("send", b"+OK\r\n1 %d\r\n.\r\n" % len(body))]
        pop3 = ScriptedPeer(POP3_OPEN + listed + [("line",), ("send", b"+OK\r\n" + body + b".\r\n"), ("hold",)],
                            address=address, port=110)
        web = ScriptedPeer([("request",), ("send", b"HTTP/1.0 200 OK\r\n\r\n" + body), ("close",)])
        for peer in (pop3, web):
            self.addCleanup(peer.close)

        def cpu(code):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            out, _ = page(code, {"box/x": b""})
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            return out, (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)

        mail_out, mail_cpu = cpu("o = NETMAILOPEN('1', '%s', 'u', 'p', '60')\n" % address
                                 + csv("NETMAILGETMSG('1', '1', 'box', '', '')"))
        web_out, web_cpu = cpu("b = NETWEB('%s', '', '60', 'GET', '', '')\n" % web.url("/m")
                               + "DISPLAY LENGTH(b) + '#' /DISPLAY\n")
        self.assertTrue(mail_out.startswith("TRUE|"), mail_out[:200])
        self.assertEqual(web_out, "%d#" % len(body))
        self.assertLess(mail_cpu, 2 * web_cpu + 0.5, (mail_cpu, web_cpu))

    def test_a_message_of_another_size_than_listed_is_a_failure_and_stores_nothing(self):
        # Dot-stuffed lines count as the message has them, one dot; the listed size is exact.
        exact = b"Subject: s\r\n\r\n..dot\r\nend\r\n"
        size = len(exact) - 1
        cases = [
            ("the size listed", exact, size, None),
            ("far longer than listed", b"Subject: s\r\n\r\n" + b"a line of the message\r\n" * 21000, 100,
             "Message larger than its listed size"),
            ("a line longer than the message", b"Subject: s\r\n\r\n" + b"x" * 500000 + b"\r\n", 100,
             "Message Too Long"),
            ("one byte longer", exact + b"x\r\n", size + 2, "Message larger than its listed size"),
            ("shorter than listed", exact, size + 1, "Message shorter than its listed size"),
            ("nothing but the end", b"", 100, "Message shorter than its listed size"),
        ]
        for label, body, listed, message in cases:
            with self.subTest(label):
                address = loopback_address110()
                steps = POP3_OPEN + [("line",), ("send", b"+OK 1 %d\r\n" % listed), ("line",),
                                     ("send", b"+OK\r\n1 %d\r\n.\r\n" % listed), ("line",),
                                     ("send", b"+OK\r\n" + body + b".\r\n"), ("hold",)]
                peer = ScriptedPeer(steps, address=address, port=110)
                self.addCleanup(peer.close)
                out, left = page(csv("NETMAILOPEN('1', '%s', 'u', 'p', '30')" % address)
                                 + csv("NETMAILGETMSG('1', '1', 'box', '', '')"), {"box/x": b""})
                parts = out.split("#")
                self.assertEqual(parts[0], "TRUE\nOK")
                stored = sorted(name for name in left if name.startswith("box/") and name != "box/x")
                if message:
                    self.assertEqual(parts[1], "FALSE\n" + message)
                    self.assertEqual(stored, [])
                else:
                    self.assertTrue(parts[1].startswith("TRUE|"), parts[1])
                    self.assertEqual(left[stored[0]], exact.replace(b"..", b".") + b"\r\n")

    def test_hostile_servers_end_in_bounded_time(self):
        huge = b"+OK " + b"x" * 10000000 + b"\r\n"
        cases = [
            ([("hold",)], "FALSE\nTimed Out"),
            ([("send", huge), ("hold",)], "FALSE\nMessage Too Long"),
            ([("send", b"+OK hi"), ("close",)], "FALSE\nRead Failed"),
            ([("send", b"+OK hi\r\n"), ("line",), ("send", b"+OK\r\n"), ("line",), ("send", b"+OK\r\n"),
              ("line",), ("send", b"+OK 1 10\r\n"), ("line",), ("send", b"+OK\r\n1 10\r\n.\r\n"), ("line",),
              ("send", b"+OK\r\n" + b"line\r\n" * 300000), ("hold",)], None),
        ]
        for steps, want in cases:
            with self.subTest(want=want):
                address = loopback_address110()
                peer = ScriptedPeer(steps, address=address, port=110)
                self.addCleanup(peer.close)
                out, _ = page(csv("NETMAILOPEN('1', '%s', 'u', 'p', '2')" % address)
                              + csv("NETMAILGETMSG('1', '1', 'box', '', '')"), {"box/x": b""})
                parts = out.split("#")
                if want:
                    self.assertEqual(parts[0], want)
                else:
                    self.assertEqual(parts[:2], ["TRUE\nOK", "FALSE\nMessage larger than its listed size"])
