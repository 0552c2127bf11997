"""NETMAILUNPACK on messages made by Python's email package, and on hostile message files."""

import email
import email.message
import email.policy
import unittest

from net_peer import run_page


def unpack(raw, name="msg.txt", extra=""):
    out, left = run_page("DISPLAY TABLETOCSV(NETMAILUNPACK('%s', 'box'), '|', '') /DISPLAY\n%s" % (name, extra),
                         {"box/" + name: raw})
    rows = [r.split("|") for r in out.decode("latin-1").split("\n")]
    return rows, left


def new_message(subject="Report", **headers):
    m = email.message.EmailMessage(policy=email.policy.SMTP)
    m["From"], m["To"], m["Subject"] = "Åsa <asa@karvis.test>", "<reader@karvis.test>", subject
    m["Date"] = "Fri, 05 Mar 2004 14:05:00 +0100"
    for key, value in headers.items():
        m[key] = value
    return m


def crlf(text):
    return text.replace("\n", "\r\n").encode()


PNG = bytes(range(256)) * 3 + b"\x00end"


class UnpackTest(unittest.TestCase):
    def test_header_values_and_mixed_parts(self):
        m = new_message("Grüße; from the hut")
        m.set_content("Hello.\nSecond line.\n")
        m.add_attachment(PNG, maintype="image", subtype="png", filename="pic.png", cid="<pic@karvis>")
        m.add_attachment(b"a,b\n1,2\n", maintype="text", subtype="csv", filename="t.csv")  # base64 text
        raw = m.as_bytes()
        rows, left = unpack(raw)
        sender, subject = rows[0][2:4]
        self.assertEqual(rows[0][:2], ["TRUE", str(len(raw))])
        parsed = email.message_from_string("From: %s\nSubject: %s\n\n" % (sender, subject), policy=email.policy.default)
        self.assertEqual((parsed["From"], parsed["Subject"]), ("Åsa <asa@karvis.test>", "Grüße; from the hut"))
        self.assertEqual(rows[0][4:7], ["Fri, 05 Mar 2004 14:05:00 +0100", "reader@karvis.test", ""])
        self.assertEqual([r[0] for r in rows[1:]], ["msg-1.txt", "msg-2.txt", "msg-3.txt"])
        self.assertTrue(rows[1][1].startswith("text/plain"))
        self.assertEqual(rows[2][1:4], ['image/png', 'attachment; filename="pic.png"', "<pic@karvis>"])
        self.assertEqual(rows[3][1:3], ["text/csv", 'attachment; filename="t.csv"'])
        # A part not encoded keeps the CR LF in front of the boundary line.
        self.assertEqual(left["box/msg-1.txt"], b"Hello.\r\nSecond line.\r\n\r\n")
        self.assertEqual(left["box/msg-2.txt"], PNG)
        self.assertEqual(left["box/msg-3.txt"], b"a,b\n1,2\n")

    def test_alternatives_top_level_and_nested(self):
        bodies = [("plain", "Plain words.\n"), ("html", "<p>Html words.</p>\n"), ("enriched", "<b>Rich</b>\n")]
        top = new_message()
        for subtype, text in bodies:
            part = email.message.EmailMessage(policy=email.policy.SMTP)
            part.set_content(text, subtype=subtype)
            if subtype == "plain":
                top.set_content(text)
            else:
                top.add_alternative(text, subtype=subtype)
        raw = top.as_bytes()
        rows, left = unpack(raw)
        body = raw[raw.index(b"\r\n\r\n") + 4:]
        self.assertTrue(rows[1][1].startswith("multipart/alternative"))
        self.assertEqual(left["box/msg-1.txt"], body)  # the set as a whole
        self.assertEqual([t.split(";")[0] for t in rows[1][3].split("^")], ["text/plain", "text/html", "text/enriched"])
        self.assertEqual([left["box/msg-%d.txt" % n] for n in (2, 3, 4)], [crlf(t) + b"\r\n" for _, t in bodies])

        # The same set inside a mixed message, and an attachment behind it.
        top.add_attachment(PNG, maintype="image", subtype="png", filename="pic.png")
        raw = top.as_bytes()
        rows, left = unpack(raw, "msg.1.txt")
        self.assertEqual([r[0] for r in rows[1:]], ["msg.1-%d.txt" % n for n in range(1, 6)])
        self.assertTrue(rows[1][1].startswith("multipart/alternative"))
        self.assertEqual(len(rows[1][3].split("^")), 3)
        self.assertIn(b"Html words.", left["box/msg.1-1.txt"])
        self.assertEqual([left["box/msg.1-%d.txt" % n] for n in (2, 3, 4)], [crlf(t) + b"\r\n" for _, t in bodies])
        self.assertEqual(rows[5][1:3], ["image/png", 'attachment; filename="pic.png"'])
        self.assertEqual(left["box/msg.1-5.txt"], PNG)

    def test_quoted_printable_and_base64_text(self):
        text = "Große Straße " * 12 + "\nx = 1, =G1 stays, 100% sure\n"
        m = new_message()
        m.set_content(text, cte="quoted-printable")
        m.add_attachment(text, subtype="plain", cte="base64", filename="b.txt")
        raw = m.as_bytes()
        self.assertIn(b"=\r\n", raw)  # Python broke the long line softly
        rows, left = unpack(raw.replace(b"=3DG1", b"=G1").replace(b"1,", b"=1,"))  # stray '=' signs
        self.assertEqual(left["box/msg-1.txt"].decode(), text.replace("x = 1", "x = =1") + "\n")
        self.assertEqual(left["box/msg-2.txt"].decode(), text.replace("\n", "\r\n"))

    def test_plain_message_without_parts(self):
        m = new_message("Plain")
        m.set_content("Just text.\n", disposition="inline")
        raw = m.as_bytes()
        rows, left = unpack(raw)
        self.assertEqual(rows[0][0], "TRUE")
        self.assertEqual(rows[0][7], "none")
        self.assertEqual(rows[1][:3], ["msg-1.txt", 'text/plain; charset="utf-8"', "inline"])
        self.assertEqual(left["box/msg-1.txt"], b"Just text.\r\n")
        # Multipart without MIME-Version 1.0 is one body.
        raw = b"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n"
        rows, left = unpack(raw)
        self.assertEqual((rows[0][7], rows[1][1], left["box/msg-1.txt"]),
                         ("none", "multipart/mixed; boundary=b", b"--b\r\n\r\nx\r\n--b--\r\n"))
        raw = b"no header end at all"
        rows, left = unpack(raw)
        self.assertEqual((rows[1][:2], left["box/msg-1.txt"]), (["msg-1.txt", "text/plain"], raw))

    def test_hand_made_encodings(self):
        head = b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"zz\"\r\n\r\npreamble\r\n"
        cases = [  # (part encoding, part body, part file)
            ("base64", b"QUJD\r\nREU", b"ABCDE"),     # a short last group keeps its bytes
            ("base64", b"QQ==QkM=", b"ABC"),          # pads inside
            ("BASE64", b"\x80Q\xffUJD", b"ABC"),       # foreign bytes dropped
            ("quoted-printable", b"a=3Db=3dc=\r\nd=", b"a=b=cd"),
            ("quoted-printable", b"end =  \r\nx=4", b"end x=4"),
        ]
        for encoding, body, expected in cases:
            with self.subTest(body=body):
                raw = head + b"--zz\r\nContent-Transfer-Encoding: %s\r\n\r\n%s\r\n--zz--\r\n" % (encoding.encode(), body)
                rows, left = unpack(raw)
                self.assertEqual(rows[0][0], "TRUE")
                self.assertEqual(left["box/msg-1.txt"].rstrip(b"\n"), expected)

    def test_hostile_files_end_cleanly(self):
        m = new_message()
        m.set_content("First.\n")
        m.add_attachment(PNG, maintype="image", subtype="png", filename="pic.png")
        raw = m.as_bytes()
        cut = raw[:raw.rindex(b"--")]  # no closing delimiter
        rows, left = unpack(cut[:-200])
        self.assertEqual(len(rows), 3)
        self.assertEqual(left["box/msg-1.txt"], b"First.\r\n\r\n")
        self.assertTrue(PNG.startswith(left["box/msg-2.txt"]))
        boundary = m.get_boundary().encode()
        for raw in [
            raw[:raw.index(b"--" + boundary) + 10],                          # cut inside the first boundary line
            raw.replace(b"\r\n\r\n", b"\r\n", 2)[:raw.index(b"Content-Disposition")],  # part header never ends
            b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n--q",
            b"MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=q\r\n\r\n--q\r\n"
            b"Content-Type: multipart/alternative; boundary=r\r\n\r\n--r\r\n\r\nin\r\n--r",
            b"X-Huge: " + b"y" * 3000000 + b"\r\n" + b"\t" + b"z" * 1000000 + b"\r\nMIME-Version: 1.0\r\n\r\n",
            b"Subject: =\r\n\r\n" + b"\r\n" * 100000,
            b"\r\n",
        ]:
            with self.subTest(raw=raw[:80]):
                rows, _ = unpack(raw)
                self.assertEqual(rows[0][0], "TRUE")

    def test_a_message_beyond_the_bounds_is_refused_before_any_part_is_written(self):
        def parts(n):
            return (b"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n"
                    + b"--q\r\n\r\nx\r\n" * n + b"--q--\r\n")
        rows, left = unpack(parts(1000))
        self.assertEqual((rows[0][0], rows[-1][0], len(left)), ("TRUE", "msg-1000.txt", 1002))
        # A set written whole beside its nested set and that set's part: three copies of its text.
        big = b"x" * (45 * 1024 * 1024)
        nested = (b"MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=o\r\n\r\n"
                  b"--o\r\nContent-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\n\r\n"
                  + big + b"\r\n--i--\r\n--o--\r\n")
        for raw, message in [(parts(1001), "Mail file has more than 1000 parts"),
                             (nested, "Mail file parts take more than 134217728 bytes")]:
            with self.subTest(message=message):
                rows, left = unpack(raw)
                self.assertEqual(rows[:2], [["FALSE"], [message]])
                self.assertEqual(sorted(left), ["box/msg.txt", "page.html"])

    def test_failures(self):
        cases = [("NETMAILUNPACK('', 'box')", "Missing Filename"),
                 ("NETMAILUNPACK('m.txt', '')", "Missing Mailbox Directory"),
                 ("NETMAILUNPACK('gone.txt', 'box')", "Cannot open input mail file"),
                 ("NETMAILUNPACK('m.txt', 'box/%s')" % ("d" * 240), "Cannot open input mail file")]
        code = "".join("DISPLAY TABLETOCSV(%s, '|', '') + '#' /DISPLAY\n" % call for call, _ in cases)
        out, _ = run_page(code, {"box/m.txt": b"x"})
        self.assertEqual(out.decode().split("#")[:-1], ["FALSE\n" + message for _, message in cases])


if __name__ == "__main__":
    unittest.main()
