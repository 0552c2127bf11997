"""The mail built-ins against real servers on loopback: an SMTP sink (aiosmtpd) whose messages
Python's email package parses back, and scripted SMTP servers that misbehave."""

import email.header
import email.policy
import email.utils
import os
import re

from karvis_site import SOURCE, SiteTest
from mail_servers import SmtpSink, loopback_address, netmail_conf
from net_peer import ScriptedPeer, run_page

CONF = "system/conf/netmail.conf"


def page(code, files=None):
    out, left = run_page(code, files)
    return out.decode("latin-1"), left


def csv(expr):
    return "DISPLAY TABLETOCSV(%s, '|', '') + '#' /DISPLAY\n" % expr


class SmtpTest(SiteTest):
    def sink(self):
        sink = SmtpSink()
        self.addCleanup(sink.close)
        return sink

    def test_netmailsend_to_three_recipients(self):
        sink = self.sink()
        conf = netmail_conf(sink.address, FromName="robot@karvis.test", AddFromLine="Y", AddDateLine="Y",
                            AddToLine="Y")
        long_line = "".join(chr(ord("a") + i % 26) for i in range(600))
        body = "first line\n.\n..two dots\r\n" + long_line + "\rlast\n"
        out, _ = page("b = '%s'\n" % body
                      + "t = NETMAILSEND('me@karvis.test', 'one@a.test, two@b.test,, three@c.test ', 'Greetings',"
                        " b, '30', 'X-One: 1\nX-Two: 2', '', '')\n"
                      + "DISPLAY GETITEM(t, 1, 1) + '|' + GETITEM(t, 2, 1) + '#' + GETITEM(t, 1, 2) /DISPLAY\n",
                      {CONF: conf})
        flag, transcript = out.split("#", 1)
        self.assertEqual(flag, "TRUE|", out)
        for command in ("HELO karvis.test", "MAIL From:<me@karvis.test>", "RCPT To:<one@a.test>",
                        "RCPT To:<two@b.test>", "RCPT To:<three@c.test>", "DATA", "QUIT"):
            self.assertIn("--%s\r\n-->" % command, transcript)
        (envelope, message), = sink.messages()
        self.assertEqual(envelope["helo"], "karvis.test")
        self.assertEqual(envelope["from"], "me@karvis.test")
        self.assertEqual(envelope["to"], ["one@a.test", "two@b.test", "three@c.test"])
        self.assertEqual(message["Subject"], "Greetings")
        self.assertEqual(message["From"], "me@karvis.test")
        self.assertIsNone(message["To"])  # only for a single recipient
        self.assertEqual((message["X-One"], message["X-Two"]), ("1", "2"))
        self.assertEqual(message.get_content_type(), "text/plain")
        date = email.utils.parsedate_to_datetime(message["Date"])
        self.assertIsNotNone(date.utcoffset())
        self.assertEqual(message.get_payload().split("\r\n"), [
            "first line", ".", "..two dots", long_line[:254], long_line[254:508], long_line[508:], "last", "", ""])

    def test_netmailsend_refusals_before_connecting(self):
        many = ",".join("r%d@a.test" % i for i in range(101))
        cases = [
            ("'me@a.test', '', 's', 'b'", {}, "FALSE||Missing \"To\" field"),
            ("'me@a.test', ' , ,', 's', 'b'", {}, "FALSE||Missing \"To\" field"),
            ("'me@a.test', '%s', 's', 'b'" % many, {}, "FALSE||Too many addresses in \"To\" field"),
            ("'', 'x@a.test', 's', 'b'", {}, "FALSE||Unknown \"From\" name"),
            ("'me', 'x@a.test', 's', 'b'", {}, "FALSE|a|Local server name is empty"),
            ("'me@a.test', 'x@a.test', 'two\nlines', 'b'", {}, "FALSE||Bad character in subject"),
            ("'me@a.test', 'x@a.test', 's', 'b'", None, "FALSE||MX Server Not Availible on NT"),
            ("'me@a.test', 'x', 's', 'b'", None, "FALSE||Outgoing server name is empty"),
        ]
        for args, settings, want in cases:
            with self.subTest(want=want, args=args[:40]):
                conf = netmail_conf("127.0.0.1", **settings) if settings is not None else b'"FromName","x@a.test"\r\n'
                out, _ = page("t = NETMAILSEND(%s, '5', '', '', '')\n" % args
                              + "DISPLAY GETITEM(t, 1, 1) + '|' + GETITEM(t, 2, 1) + '|' + GETITEM(t, 1, 2) /DISPLAY\n",
                              {CONF: conf})
                self.assertEqual(out, want)

    def test_netmail_with_attachments_parses_back(self):
        sink = self.sink()
        gif = bytes(range(256)) * 3
        notes = b"plain notes\r\nsecond line\r\n"
        out, _ = page(
            "a = FILLTABLE(2, 2, '')\n"
            "a = PUTITEM(a, 1, 1, 'pics/logo.gif')\na = PUTITEM(a, 2, 1, 'image/gif')\n"
            "a = PUTITEM(a, 1, 2, 'notes.txt')\n"
            "t = NETMAIL('me@karvis.test', 'you@b.test', 'With files', 'See the files.\n.', '30', a)\n"
            # The dialogue holds line feeds, which TABLETOCSV refuses: its cells are shown as they are.
            "DISPLAY GETITEM(t, 1, 1) + '\n' + GETITEM(t, 1, 2) + '#' /DISPLAY\n"
            + "t = NETMAIL('me@karvis.test', 'you@b.test', 'x', 'y', '30', 'missing.bin')\n"
            + "DISPLAY GETITEM(t, 1, 1) + '|' + GETITEM(t, 1, 2) /DISPLAY\n",
            {CONF: netmail_conf(sink.address, AddToLine="Y"), "pics/logo.gif": gif, "notes.txt": notes})
        first, second = out.split("#", 1)
        self.assertTrue(first.startswith("TRUE\n\nReading from Mail server...\n220 "), first)
        self.assertRegex(second, r"^FALSE\|[\s\S]*error opening input file: missing.bin\n$")
        (envelope, message), = sink.messages()
        self.assertEqual((envelope["from"], envelope["to"]), ("me@karvis.test", ["you@b.test"]))
        self.assertEqual((message["Subject"], message["To"]), ("With files", "you@b.test"))
        self.assertTrue(message.is_multipart())
        text, picture, other = message.get_payload()
        self.assertEqual(text.get_content_type(), "text/plain")
        self.assertEqual(text.get_payload(), "See the files.\r\n.\r\n")
        self.assertEqual(picture.get_content_type(), "image/gif")
        self.assertEqual(picture.get_filename(), "logo.gif")
        self.assertEqual(picture.get_payload(decode=True), gif)
        self.assertEqual(other.get_content_type(), "application/octet-stream")
        self.assertEqual(other.get_filename(), "notes.txt")
        self.assertEqual(other.get_payload(decode=True), notes)

    def test_mail_statement(self):
        sink = self.sink()
        out, _ = page(
            "MAIL 'Inline body' TO ADDRESS = 'you@b.test' SUBJECT = 'Inline' /MAIL\n"
            "DISPLAY ismail + '|' + GETITEM(karvis.errormessage, 1, 1) + '#' /DISPLAY\n"
            "MAIL FILE = 'letter.txt' TO SUBJECT = 'From a file' ADDRESS = 'you@b.test' /MAIL\n"
            "DISPLAY ismail + '#' /DISPLAY\n"
            "MAIL 'No subject' TO ADDRESS = 'you@b.test' /MAIL\n"
            "MAIL FILE = 'missing.txt' TO ADDRESS = 'you@b.test' /MAIL\n"
            "DISPLAY ismail + '|' + karvis.errormessage + '#' /DISPLAY\n"
            "DISPLAY SYSMAIL('a', 'b') + '|' + MAILFILELIST('a', 'b', 'c', 'd') /DISPLAY\n",
            {CONF: netmail_conf(sink.address, FromName="site@karvis.test"), "letter.txt": b"Dear you,\nhello.\n"})
        self.assertEqual(out, "TRUE|TRUE#TRUE#ERROR|File Not Found. Mail Not Sent.#DISABLED|ERROR")
        messages = sink.messages()
        self.assertEqual([m["Subject"] for _, m in messages], ["Inline", "From a file", None])
        self.assertEqual([e["from"] for e, _ in messages], ["site@karvis.test"] * 3)
        # The body's line ends become CR LF and two more follow it.
        self.assertEqual(messages[1][1].get_payload(), "Dear you,\r\nhello.\r\n\r\n\r\n\r\n")

    def test_the_guides_mail_examples_arrive_as_the_guide_says(self):
        # Each ```sends block of the guide is a page that sends one message; the ```received block
        # after it holds header lines the message must carry (decoded) and, after an empty line,
        # its decoded text.
        with open(os.path.join(SOURCE, "docs", "guide.md"), encoding="utf-8") as f:
            guide = f.read()
        examples = re.findall(r"^```sends\n(.*?)\n```\n\n```received\n(.*?)\n```$", guide, re.S | re.M)
        self.assertTrue(examples, "the guide has no mail example")
        for code, received in examples:
            with self.subTest(code=code[:60]):
                sink = self.sink()
                out, _ = page(code.encode("utf-8").decode("latin-1"), {CONF: netmail_conf(sink.address)})
                self.assertEqual(out, "TRUE")
                (record, message), = sink.messages()
                parsed = email.message_from_bytes(record["raw"], policy=email.policy.default)
                headers, text = received.split("\n\n", 1)
                for line in headers.splitlines():
                    name, value = line.split(": ", 1)
                    self.assertEqual(str(email.header.make_header(email.header.decode_header(message[name]))), value)
                self.assertEqual(parsed.get_content().rstrip("\r\n"), text)


SMTP_OK = [("send", b"220 ready\r\n"), ("line",), ("send", b"250 hello\r\n"), ("line",), ("send", b"250 ok\r\n"),
           ("line",)]


class SmtpPeerTest(SiteTest):
    """Scripted SMTP servers on port 25 of a loopback address of their own."""

    def run_send(self, steps, maxtime="30", netmail=False):
        address = loopback_address()
        peer = ScriptedPeer(steps, address=address, port=25)
        self.addCleanup(peer.close)
        call = ("NETMAIL('me@karvis.test', 'you@b.test', 's', 'body', '%s')" % maxtime if netmail else
                "NETMAILSEND('me@karvis.test', 'you@b.test', 's', 'body', '%s', '', '', '')" % maxtime)
        out, _ = page("t = %s\n" % call
                      + "DISPLAY GETITEM(t, 1, 1) + '|' + GETITEM(t, 2, 1) + '|' + GETITEM(t, 1, 2) /DISPLAY\n",
                      {CONF: netmail_conf(address)})
        return out, peer

    def test_replies_and_their_classes(self):
        multi = [("send", b"220-first\r\n220-second\r\n220 third\r\n")] + SMTP_OK[1:]
        out, _ = self.run_send(multi + [("send", b"550 mailbox unknown here\r\n"), ("line",), ("close",)])
        self.assertTrue(out.startswith("FALSE|550unk|"), out)
        self.assertIn("<--220 third--", out)
        self.assertTrue(out.endswith("ERROR:Bad response code."), out)
        out, _ = self.run_send(SMTP_OK + [("send", b"550 no such box\r\n"), ("line",), ("close",)])
        self.assertTrue(out.startswith("FALSE|550|"), out)
        # Accepted data counts as sent, whatever QUIT answers.
        out, peer = self.run_send(SMTP_OK + [("send", b"250 ok\r\n"), ("line",), ("send", b"354 go\r\n"),
                                             ("until", b"\r\n.\r\n"), ("send", b"250 queued\r\n"), ("line",),
                                             ("send", b"500 what\r\n"), ("close",)])
        self.assertTrue(out.startswith("TRUE||"), out)
        self.assertIn(b"\r\n\r\nbody\r\n.\r\n", peer.received[0])

    def test_a_multi_line_reply_counts_by_its_last_line(self):
        # The sender is refused by the line that ends the reply, whatever the lines before it say.
        refused = SMTP_OK[:4] + [("send", b"250-looks fine\r\n550 but no\r\n"), ("line",), ("close",)]
        for netmail, head, tail in ((True, "FALSE||", "Command Failed\n"), (False, "FALSE|550|", "Bad response code.")):
            with self.subTest(netmail=netmail):
                out, peer = self.run_send(refused, netmail=netmail)
                self.assertTrue(out.startswith(head) and out.endswith(tail), out)
                self.assertNotIn(b"RCPT", peer.received[0])

    def test_hostile_servers_end_in_bounded_time(self):
        huge = b"220 " + b"x" * 10000000 + b"\r\n"
        cases = [
            ([("hold",)], "2", False, "Timed Out"),
            ([("send", huge), ("hold",)], "30", False, "Message Too Long"),
            ([("send", b"220-first\r\n"), ("close",)], "30", False, "Read Failed"),
            ([("hold",)], "2", True, "Timed Out."),
            ([("send", huge), ("hold",)], "30", True, "read failed 1"),
            ([("send", b"220-first\r\n"), ("close",)], "30", True, "read failed 1"),
        ]
        for steps, maxtime, netmail, message in cases:
            with self.subTest(message=message, netmail=netmail):
                out, _ = self.run_send(steps, maxtime, netmail)
                self.assertTrue(out.startswith("FALSE|"), out[:200])
                self.assertTrue(re.search(re.escape(message) + r"\n?$", out), out[-200:])


class PackTest(SiteTest):
    def test_packed_body_sent_with_netmailsend_parses_back(self):
        sink = SmtpSink()
        self.addCleanup(sink.close)
        gif = bytes(range(256)) * 2
        table = ("a = FILLTABLE(6, 2, '')\n"
                 "a = PUTITEM(a, 1, 1, 'note.txt')\na = PUTITEM(a, 2, 1, 'text/plain')\n"
                 "a = PUTITEM(a, 1, 2, 'logo.gif')\na = PUTITEM(a, 2, 2, 'image/gif')\n"
                 "a = PUTITEM(a, 3, 2, 'logo.gif')\na = PUTITEM(a, 4, 2, 'attachment')\n"
                 "a = PUTITEM(a, 5, 2, 'picture.gif')\na = PUTITEM(a, 6, 2, '<logo@karvis>')\n")
        out, left = page(
            table
            + "p = NETMAILPACK(a, 'body.txt')\nq = NETMAILPACK(a, 'again.txt')\n"
            + "COPY FILE = 'body.txt' TO b /COPY\n"
            + "t = NETMAILSEND('me@karvis.test', 'you@b.test', 'Packed', b, '30', '', 'multipart/mixed',"
              " GETITEM(p, 1, 2))\n"
            + "DISPLAY GETITEM(p, 1, 1) + '|' + GETITEM(t, 1, 1) + '|' + ISTEXTEQ(GETITEM(p, 1, 2), GETITEM(q, 1, 2))"
              " + '#' /DISPLAY\n"
            + csv("NETMAILPACK(FILLTABLE(5, 1, 'x'), 'x.txt')")
            + csv("NETMAILPACK(FILLTABLE(6, 1, 'missing.txt'), 'x.txt')"),
            {CONF: netmail_conf(sink.address), "note.txt": b"Plain words\nsecond line\n", "logo.gif": gif})
        parts = out.split("#")
        self.assertEqual(parts[0], "TRUE|TRUE|FALSE")
        self.assertEqual(parts[1], "FALSE\nBad Attachment List - Not Enough Columns")
        self.assertEqual(parts[2], "FALSE\nerror opening input file: missing.txt")
        boundary = re.match(rb"--(-{12}[0-9A-F]{24})\r", left["body.txt"]).group(1)
        self.assertTrue(left["body.txt"].endswith(b"--" + boundary + b"--\r\r"))
        (_, message), = sink.messages()
        self.assertEqual(message.get_content_type(), "multipart/mixed")
        note, picture = message.get_payload()
        self.assertEqual(note.get_content_type(), "text/plain")
        self.assertEqual(note.get_payload(), "Plain words\r\nsecond line\r\n")
        self.assertEqual(picture.get_content_type(), "image/gif")
        self.assertEqual(picture.get_param("name"), "logo.gif")
        self.assertEqual(picture.get_filename(), "picture.gif")
        self.assertEqual(picture["Content-ID"], "<logo@karvis>")
        self.assertEqual(picture.get_payload(decode=True), gif)
