"""A member host that answers a session fetch with damaged or hostile replies (a scripted peer
in its place): each ends in a restart with its message in restart.txt, the session's own file
stays as it was, and no lock is left held."""

import os
import time

from karvis_site import curl, link_pattern
from member_sites import MemberSiteTest
from net_peer import ScriptedPeer

COUNT = ('<< IF HITS = "ERROR" THEN HITS = 0 /IF HITS = HITS + 1 >>\n'
         '<html><body><p id="count"><< HITS >></p><a id="again" href="count.html">again</a></body></html>\n')


def http(body):
    return ("send", b"HTTP/1.0 200 OK\r\nContent-Type: Unknown/cgi\r\n\r\n" + body)


class FetchReplyTest(MemberSiteTest):
    def setUp(self):
        super().setUp()
        self.a.put_page("count.html", COUNT)

    def fake_member(self, *connections):
        """A member "fake" of a, played by a scripted peer: one list of steps per connection."""
        peer = ScriptedPeer(*[[("request",)] + list(c) + [("close",)] for c in connections])
        self.addCleanup(peer.close)
        with open(self.a.private("system", "conf", "fake.mbr"), "w") as f:
            f.write("%s,127.0.0.1,Y,w\n" % peer.url("/cgi-bin/karvis.cgi"))
        return peer

    def test_damaged_and_hostile_replies_restart_and_keep_the_session(self):
        page = curl(self.a.start_url("count.html")).page
        m = link_pattern(self.a).match(page.href("again"))
        number, view, code, key = m.groups()
        link = self.a.url("/cgi-bin/karvis.cgi/fake:hosta:00%s.%s.%s%s" % (number, view, code, key))
        vfile = os.path.join(self.a.cache_dir(), number + ".v")
        cases = [
            ("no reply at all", [[]], "Cluster netweb (1) returned no data"),
            ("an error reply", [[http(b"vdataERR:nope")]], "Cluster call (1) returned vdataERR:nope"),
            ("a record longer than the reply", [[http(b"vdataOK999Xabc")]], "Cluster netweb (1) data length mismatch"),
            ("a record without its length", [[http(b"vdataOKabcXdefgh")]], "Cluster netweb (1) data length mismatch"),
            ("a next host that climbs", [[http(b"vdataOK3Xabcnewhost=../../upload/x/")]],
             "Cluster hostname not in variable table"),
            ("a next host of 100 characters", [[http(b"vdataOK3Xabcnewhost=" + b"h" * 100 + b"/")]],
             "Cluster hostname too long in variable table"),
            ("a next host without a member file", [[http(b"vdataOK3Xabcnewhost=nosuch/")]],
             "Missing fields in cluster host file for nosuch"),
            ("a next host that refuses", [[http(b"vdataOK3Xabcnewhost=fake/")], [http(b"vdataERR:gone")]],
             "Cluster call (2) returned vdataERR:gone"),
            ("a session that moves on and on", [[http(b"vdataOK3Xabcnewhost=fake/")], [http(b"vdataOKnewhost=fake/")]],
             "Cluster session moved too many times"),
        ]
        with open(vfile, "rb") as f:
            saved = f.read()
        for label, connections, message in cases:
            with self.subTest(label):
                self.fake_member(*connections)
                response = curl(link)
                self.assertEqual(response.status, 200, response)
                self.assertIn(message, self.a.error_log("restart.txt").splitlines()[-1])
                with open(vfile, "rb") as f:
                    self.assertEqual(f.read(), saved)
                self.assertNotIn(number + ".lck", os.listdir(self.a.cache_dir()))
        # A session whose file here is the stub of its move: the host it names is asked.
        stub = key.encode() + b" newhost=fake/"
        moved = [
            ("no reply at all", [[]], "Cluster netweb (3) returned no data"),
            ("a reply too short", [[http(b"vdataOK")]], "Cluster netweb (3) returned no data"),
            ("an error reply", [[http(b"vdataERR:no such session")]], "Cluster call (3) returned vdataERR:no such"),
            ("a stub that names this host", [[http(b"vdataOKnewhost=hosta/")]],
             "Cluster hostname not in variable table"),
            ("a session that moves on and on", [[http(b"vdataOKnewhost=fake/")]], "Cluster session moved too many times"),
        ]
        for label, connections, message in moved:
            with self.subTest("moved: " + label):
                with open(vfile, "wb") as f:
                    f.write(stub)
                self.fake_member(*connections)
                response = curl(page.href("again"))
                self.assertEqual(response.status, 200, response)
                self.assertIn(message, self.a.error_log("restart.txt").splitlines()[-1])
                with open(vfile, "rb") as f:
                    self.assertEqual(f.read(), stub)
                self.assertNotIn(number + ".lck", os.listdir(self.a.cache_dir()))
        # Scopes that do not read as a session are stored, and then restart the session; a
        # session held here is never replaced by what a member hands.
        with open(vfile, "wb") as f:
            f.write(stub)
        self.fake_member([http(b"vdataOK3XabcGARBAGE")])
        curl(link)
        self.assertIn("Damaged session variable table", self.a.error_log("restart.txt").splitlines()[-1])
        self.assertNotIn(number + ".lck", os.listdir(self.a.cache_dir()))

    def test_a_member_that_drips_or_stays_silent_is_cut_off_by_the_run_limit(self):
        # The fetch runs under the run limit: the visitor gets the run's Problem Report within
        # the limit (and a little), not when the member's minute is over.
        self.a.set_conf("RunLimit", "3")
        page = curl(self.a.start_url("count.html")).page
        m = link_pattern(self.a).match(page.href("again"))
        number, view, code, key = m.groups()
        link = self.a.url("/cgi-bin/karvis.cgi/fake:hosta:00%s.%s.%s%s" % (number, view, code, key))
        vfile = os.path.join(self.a.cache_dir(), number + ".v")
        with open(vfile, "rb") as f:
            saved = f.read()
        head = b"HTTP/1.0 200 OK\r\nContent-Type: Unknown/cgi\r\n\r\nvdataOK"
        cases = [
            ("a member that drips", link, [("drip", head + b"x" * 120, 0.5)]),
            ("a member that says nothing", link, [("hold",)]),
            ("a moved session's member that drips", page.href("again"), [("drip", head + b"x" * 120, 0.5)]),
        ]
        for label, url, steps in cases:
            with self.subTest(label):
                if url != link:
                    with open(vfile, "wb") as f:
                        f.write(key.encode() + b" newhost=fake/")
                self.fake_member(steps)
                started = time.monotonic()
                response = curl(url, timeout=120)
                self.assertLess(time.monotonic() - started, 30)
                self.assertIn("Page run exceeded 3 seconds", response.text)
                self.assertNotIn(number + ".lck", os.listdir(self.a.cache_dir()))
                with open(vfile, "wb") as f:
                    f.write(saved)
