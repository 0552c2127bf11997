"""Crafted /req calls to a member host through lighttpd: from an address that is no member, and
from a member with fields missing or hostile. Each answers the error reply, logs it, and
leaves every file as it was."""

import base64
import hashlib
import os
import re

from karvis_site import curl, link_pattern
from member_sites import MemberSiteTest, OUTSIDER


def b64(text):
    """The member-host field encoding: URL-safe base64 with '.' as its pad."""
    return base64.urlsafe_b64encode(text.encode("latin-1")).decode().replace("=", ".")


ERROR_HEAD = "vdataERR:"


def files(site):
    """Every file of an installation with a digest of its bytes, logs and the time a free session
    lock holds aside."""
    found = {}
    for top, _, names in os.walk(site.dir):
        for name in names:
            path = os.path.join(top, name)
            if "/logs/" in path or "/system/error/" in path or name.endswith(".opn"):
                continue
            with open(path, "rb") as f:
                found[os.path.relpath(path, site.dir)] = hashlib.sha256(f.read()).hexdigest()[:16]
    return found


def assert_refused(test, reply, message):
    """The error reply with `message`; None: any message; a tuple: a message holding its text."""
    test.assertEqual(reply.status, 200, reply)
    test.assertEqual(reply.headers.get("content-type"), "Unknown/cgi", reply)
    test.assertTrue(reply.text.startswith(ERROR_HEAD), reply)
    if isinstance(message, tuple):
        test.assertIn(message[0], reply.text[len(ERROR_HEAD):])
    elif message is not None:
        test.assertEqual(reply.text[len(ERROR_HEAD):], message)


# The one reply every caller the server does not admit gets: it names no member and no address.
NOT_ADMITTED = "caller not admitted"


class MemberRequestTest(MemberSiteTest):
    def setUp(self):
        super().setUp()
        os.makedirs(self.b.private("data"), exist_ok=True)
        with open(self.b.private("data", "a.txt"), "w") as f:
            f.write("hello world")
        # A member-host file where an upload lands: it names the outsider as a writing member.
        with open(self.b.private("upload", "x.mbr"), "w") as f:
            f.write("http://127.0.0.9/cgi-bin/karvis.cgi,%s,Y,w\n" % OUTSIDER)

    def test_a_caller_that_is_no_member_is_refused_whatever_it_asks(self):
        mismatch = "host IP mismatch for hosta, %s/127.0.0.1" % OUTSIDER
        big = "x" * 3000000
        cases = [
            ("no fields at all", "", False, NOT_ADMITTED),
            ("a type but no host", "type=getfile&path=/data/a.txt&ioffset=0&ilength=0", False, NOT_ADMITTED),
            ("a host that has no member-host file", "host=nosuch&type=isfile&p1=" + b64("/data/a.txt"), False, NOT_ADMITTED),
            ("an empty host", "host=&type=isfile", False, NOT_ADMITTED),
            ("a host that climbs to an uploaded file", "host=../../upload/x&type=getfile&path=/data/a.txt"
             "&ioffset=0&ilength=0", False, NOT_ADMITTED),
            ("the same, escaped", "host=..%2F..%2Fupload%2Fx&type=sysrm&p1=" + b64("/data/a.txt"), False, NOT_ADMITTED),
            ("a host with an escape that is no hex", "host=hosta%zz&type=isfile", False, NOT_ADMITTED),  # lighttpd passes the bad % as %25
            ("a hidden host name", "host=.hosta&type=isfile", False, NOT_ADMITTED),
            ("a host of 5000 characters", "host=" + "h" * 5000 + "&type=isfile", False, NOT_ADMITTED),
            ("a member's name: getfile", "host=hosta&type=getfile&path=/data/a.txt&ioffset=0&ilength=0", False, NOT_ADMITTED),
            ("a member's name: putfile", "host=hosta&type=putfile&p1=%s&p2=%s&p3=MA..&p4=%s&p5=%s" % (
                b64("/data/a.txt"), b64("owned"), b64("5"), b64("5")), False, NOT_ADMITTED),
            ("a member's name: sysrm", "host=hosta&type=sysrm&p1=" + b64("/data/a.txt"), False, NOT_ADMITTED),
            ("a member's name: vdata", "host=hosta&type=vdata&session=hostb:001&key=00000000&flag=nohistory",
             False, NOT_ADMITTED),
            ("a member's name: no type", "host=hosta", False, NOT_ADMITTED),
            ("a member's name, posted, with three megabytes of data",
             "host=hosta&type=appfile&p1=%s&p2=%s&p3=MA..&p4=MA..&p5=MA.." % (b64("/data/a.txt"), big), True, NOT_ADMITTED),
        ]
        before = files(self.b)
        for label, query, post, message in cases:
            with self.subTest(label):
                assert_refused(self, self.b.req(query=query, post=post, interface=OUTSIDER), message)
        self.assertEqual(files(self.b), before)
        log = self.b.error_log("cluster.txt")
        self.assertIn(mismatch, log)

    def test_a_member_with_hostile_fields_gets_the_error_reply(self):
        # hosta may read but not write on b from here on.
        ro = ("host=hosta&type=putfile&p1=%s&p2=%s&p3=MA..&p4=%s&p5=%s" %
              (b64("/data/a.txt"), b64("owned"), b64("5"), b64("5")))
        cases = [
            ("no type", "host=hosta", "missing request type in request from host hosta"),
            ("an unknown type", "host=hosta&type=bogus", "unknown request type bogus from host hosta"),
            ("an operation without its field", "host=hosta&type=isfile", "missing first parameter in isfile "
             "request from host hosta"),
            ("a copy without its destination", "host=hosta&type=syscp&p1=" + b64("/data/a.txt"),
             "missing second parameter in syscp request from host hosta"),
            ("getfile without a length", "host=hosta&type=getfile&path=/data/a.txt&ioffset=0",
             "missing length in getfile request from host hosta"),
            ("getfile of a file outside both trees",
             "host=hosta&type=getfile&path=/../../cgi-bin/karvis.conf&ioffset=0&ilength=0",
             ("outside of Karvis file structure",)),
            ("getfile from a negative offset", "host=hosta&type=getfile&path=/data/a.txt&ioffset=-5&ilength=0",
             ("Offset -5 outside input file",)),
            ("putfile outside both trees", "host=hosta&type=putfile&p1=%s&p2=%s&p3=MA..&p4=%s&p5=%s" % (
                b64("/../../cgi-bin/karvis.cgi"), b64("owned"), b64("5"), b64("5")),
             ("outside of Karvis file structure",)),
            ("putfile whose length is not its data's", "host=hosta&type=putfile&p1=%s&p2=%s&p3=MA..&p4=%s&p5=%s" % (
                b64("/data/a.txt"), b64("owned"), b64("500"), b64("500")),
             "buffer length mismatch in file request for /data/a.txt from host hosta"),
            ("putfile with a length that is no number", "host=hosta&type=putfile&p1=%s&p2=%s&p3=%s&p4=%s&p5=%s" % (
                b64("/data/a.txt"), b64("owned"), b64("x"), b64("-1"), b64("5")),
             "buffer length mismatch in file request for /data/a.txt from host hosta"),
            ("putfile at an offset whose block would end past the largest number",
             "host=hosta&type=putfile&p1=%s&p2=%s&p3=%s&p4=%s&p5=%s" % (
                 b64("/data/a.txt"), b64("owned"), b64("9223372036854775805"), b64("5"), b64("9223372036854775807")),
             "offset out of range in file request for /data/a.txt from host hosta"),
        ]
        before = files(self.b)
        for label, query, message in cases:
            with self.subTest(label):
                reply = self.b.req(query=query)
                assert_refused(self, reply, message)
                self.assertNotIn("KARVISPrivate", reply.text)
        with self.subTest("a type of 20000 characters, posted"):
            assert_refused(self, self.b.req(query="host=hosta&type=" + "t" * 20000, post=True),
                                "unknown request type %s from host hosta" % ("t" * 20000))
        self.assertEqual(files(self.b), before)
        self.b.write_mbr(self.a, write="N", db="r")
        before = files(self.b)
        with self.subTest("a write by a member without write permission"):
            assert_refused(self, self.b.req(query=ro), "putfile access denied to host hosta")
        self.assertEqual(files(self.b), before)

    def test_the_request_must_be_a_form_get_or_post(self):
        cases = [
            (["-X", "PUT", "--data-binary", "host=hosta&type=isfile"], "unknown REQUEST_METHOD"),
            (["-H", "Content-Type: text/plain", "--data-binary", "host=hosta&type=isfile"],
             "Method POST, but CONTENT_TYPE not encoded"),
        ]
        for options, message in cases:
            with self.subTest(message):
                reply = curl(self.b.engine_url("/req"), options=["--interface", "127.0.0.1"] + options)
                assert_refused(self, reply, message)

    def test_a_member_reads_and_writes_files(self):
        # The ordinary paths the hostile ones stand beside: a whole file in and out again.
        reply = self.b.req([("host", "hosta"), ("type", "putfile"), ("p1", b64("/data/new.txt")),
                            ("p2", b64("fresh")), ("p3", b64("0")), ("p4", b64("5")), ("p5", b64("5"))])
        self.assertEqual(reply.text, "vdataOKCOMPLETE 5 5")
        reply = self.b.req([("host", "hosta"), ("type", "getfile"), ("path", "/data/new.txt"),
                            ("ioffset", "1"), ("ilength", "0")])
        self.assertEqual(reply.text, "vdataOK4-5-resh")


class SessionHandOverTest(MemberSiteTest):
    """The vdata request: a session of b handed to the member that asks for it."""

    def setUp(self):
        super().setUp()
        self.b.put_page("count.html", '<< HITS = 7 >><html><body><a id="again" href="count.html">again</a>'
                                      '</body></html>\n')
        page = curl(self.b.start_url("count.html")).page
        m = link_pattern(self.b).match(page.href("again"))
        self.number, self.view, self.key = m.group(1), m.group(2), m.group(4)
        self.code = m.group(3)
        self.session = "hostb:00" + self.number

    def test_bad_names_numbers_and_keys_are_refused_and_leave_the_session_alone(self):
        s, k = self.session, self.key
        link = "%s.%s" % (self.view, self.code)
        cases = [
            ("no key", "session=%s&flag=nohistory" % s, "missing key in vdata request from host hosta"),
            ("no session", "key=%s&flag=nohistory" % k, "missing session in vdata request from host hosta"),
            ("an empty session", "session=&key=%s" % k, "session too short in vdata request from host hosta"),
            ("a session without its home", "session=00%s&key=%s" % (self.number, k),
             "missing cachesubdir in link (00%s) of vdata request from host hosta" % self.number),
            ("a home that climbs", "session=../../upload:00%s&key=%s&flag=nohistory" % (self.number, k),
             "missing cachesubdir in link (../../upload:00%s) of vdata request from host hosta" % self.number),
            ("a number that climbs", "session=hostb:00/../../x&key=%s&flag=nohistory" % k,
             "missing cachesubdir in link (hostb:00/../../x) of vdata request from host hosta"),
            ("a number of letters", "session=hostb:00abc&key=%s&flag=nohistory" % k,
             "missing cachesubdir in link (hostb:00abc) of vdata request from host hosta"),
            ("a number of forty digits", "session=hostb:00%s&key=%s&flag=nohistory" % ("9" * 40, k),
             "missing cachesubdir in link (hostb:00%s) of vdata request from host hosta" % ("9" * 40)),
            ("a session that is not here", "session=hostb:00987654&key=%s&flag=nohistory" % k,
             ("error opening session data file (",)),
            ("a guest session of a member that has none here", "session=hostc:00%s&key=%s&flag=nohistory" % (
                self.number, k), ("error opening session data file (",)),
            ("no link", "session=%s&key=%s" % (s, k), "missing link var in vdata request from host hosta"),
            ("a link without its page view", "session=%s&key=%s&link=5" % (s, k),
             "missing link session number (5) in vdata request from host hosta"),
            ("a page view of letters", "session=%s&key=%s&link=x.5" % (s, k),
             "missing link session number (x.5) in vdata request from host hosta"),
            ("a link that is not in the history", "session=%s&key=%s&link=%s.999" % (s, k, self.view),
             "get_ifileln retuned 12 for vdata request from host hosta"),
            ("a wrong key", "session=%s&key=00000000&link=%s" % (s, link),
             "session key mismatch for vdata request from host hosta"),
        ]
        before = files(self.b)
        for label, query, message in cases:
            with self.subTest(label):
                assert_refused(self, self.b.req(query="host=hosta&type=vdata&" + query), message)
        self.assertEqual(files(self.b), before)
        names = os.listdir(self.b.cache_dir())
        self.assertIn(self.number + ".opn", names)
        self.assertNotIn(self.number + ".lck", names)
        self.assertFalse(os.path.exists(self.b.path("cache", "hostc")))

    def test_the_session_goes_with_its_link_and_leaves_a_stub(self):
        reply = self.b.req(query="host=hosta&type=vdata&session=%s&key=%s&link=%s.%s" % (
            self.session, self.key, self.view, self.code))
        self.assertTrue(reply.text.startswith("vdataOK"), reply)
        length, rest = re.match(r"vdataOK(\d+)X(.*)", reply.text, re.S).groups()
        record = rest[:int(length)]
        self.assertIn("count.html", record)
        self.assertIn("HITS", rest[int(length):])
        stub_file = os.path.join(self.b.cache_dir(), self.number + ".v")
        with open(stub_file, "rb") as f:
            stub = f.read()
        # The stub keeps the session until the member says it took it.
        self.assertTrue(stub.startswith(self.key.encode() + b" newhost=hosta/"), stub)
        self.assertIn(b"HITS", stub)
        ask = "host=hosta&type=vdata&session=%s&key=%s&flag=" % (self.session, self.key)
        # Asked again, the stub tells where the session went, and only that.
        self.assertEqual(self.b.req(query=ask + "nohistory").text, "vdataOKnewhost=hosta/")
        # The member it went to, asking with a lower count than the hand-over's (its answer was
        # lost), gets the same copy again; counted, the stub's answer states its count.
        again = self.b.req(query=ask + "nohistory&from=hosta&count=0").text
        self.assertTrue(again.startswith("vdataOK") and "HITS" in again and "newhost" not in again, again)
        # Once it says it took the session, the stub lets go of the copy, and keeps the count.
        self.assertEqual(self.b.req(query=ask + "taken&count=1").text, "vdataOK")
        with open(stub_file, "rb") as f:
            self.assertEqual(f.read(), self.key.encode() + b" newhost=hosta/\x01!")
        self.assertEqual(self.b.req(query=ask + "nohistory&count=0").text, "vdataOKnewhost=hosta/\x01!")
        # A session said to have come here with a hand-over that never came: this host refuses
        # that hand-over for good, and names the host whose stub sent the caller.
        never = "host=hosta&type=vdata&session=hostb:00987654&key=%s&flag=nohistory" % self.key
        self.assertEqual(self.b.req(query=never + "&from=hostc&count=3").text, "vdataOKnewhost=hostc/\x01#")
        with open(os.path.join(self.b.cache_dir(), "987654.v"), "rb") as f:
            self.assertEqual(f.read(), self.key.encode() + b" newhost=hostc/\x01#")
        self.assertNotIn(self.number + ".lck", os.listdir(self.b.cache_dir()))
