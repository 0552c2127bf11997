"""Load on three member hosts: 20 clients at once, 200 requests in all, each client's session
handed from host to host by GOTOs and resumed in between. Every session keeps every update,
and afterwards each session lives whole on exactly one host, the others holding its stub."""

import os
import re
from concurrent.futures import ThreadPoolExecutor

from karvis_site import curl
from member_sites import MemberSiteTest

CLIENTS = 20
ROUNDS = 3  # each: a GOTO to the next host (two requests), then a link on that host

COUNT = ('<< IF HITS = "ERROR" THEN HITS = 0 TRAIL = "" /IF HITS = HITS + 1 TRAIL = CONCAT(TRAIL, "%s") >>\n'
         '<html><body><p id="count"><< HITS >></p><p id="host">%s</p><p id="trail"><< TRAIL >></p>\n'
         '<a id="again" href="count.html">again</a> <a id="away" href="away.html">away</a>\n'
         '</body></html>\n')
AWAY = "<< HITS = HITS + 1 GOTO '%s:count.html' >>\n"
LETTER = {"hosta": "a", "hostb": "b", "hostc": "c"}


class MemberLoadTest(MemberSiteTest):
    hosts = 3

    def setUp(self):
        super().setUp()
        for i, site in enumerate(self.sites):
            following = self.sites[(i + 1) % len(self.sites)]
            site.put_page("count.html", COUNT % (LETTER[site.name], site.name))
            site.put_page("away.html", AWAY % following.name, entry=False)

    def client(self, n):
        """One visitor: its own session, started on host n % 3, moved on ROUNDS times. Answers the
        requests it made, what it expected and what it saw."""
        start = self.sites[n % len(self.sites)]
        requests = 1
        response = curl(start.start_url("count.html"))
        hits, trail = 1, LETTER[start.name]
        seen = []
        for _ in range(ROUNDS):
            page = response.page
            seen.append((hits, trail, int(page.text("count")), page.text("trail")))
            response = curl(page.href("away"))
            requests += 1
            if response.status in (301, 302, 303):
                host = re.match(r"http://([\d.]+):", response.headers["location"]).group(1)
                response = curl(response.headers["location"])
                requests += 1
                site = next(s for s in self.sites if s.address == host)
                hits, trail = hits + 2, trail + LETTER[site.name]
            page = response.page
            seen.append((hits, trail, int(page.text("count")), page.text("trail")))
            response = curl(page.href("again"))
            requests += 1
            hits, trail = hits + 1, trail + trail[-1]
        page = response.page
        seen.append((hits, trail, int(page.text("count")), page.text("trail")))
        number = re.search(r"/(?:[a-z]+:)?00(\d+)\.", page.href("again")).group(1)
        return requests, start.name, number, seen

    def test_sessions_moving_between_hosts_keep_every_update(self):
        with ThreadPoolExecutor(CLIENTS) as pool:
            results = list(pool.map(self.client, range(CLIENTS)))
        self.assertEqual(sum(r[0] for r in results), 200)
        for requests, home, number, seen in results:
            for expected_hits, expected_trail, hits, trail in seen:
                self.assertEqual((hits, trail), (expected_hits, expected_trail), "session %s of %s" % (number, home))
            self.assertEqual(self.holders(home, number), 1, "session %s of %s" % (number, home))
        for site in self.sites:
            for top, _, names in os.walk(site.path("cache")):
                self.assertEqual([n for n in names if n.endswith((".lck", ".d", ".trx"))], [], top)

    def holders(self, home, number):
        """How many hosts hold the session whole; every other copy must be a stub."""
        whole = 0
        for site in self.sites:
            path = os.path.join(site.cache_dir(home), number + ".v")
            if not os.path.exists(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            self.assertGreaterEqual(len(data), 9, path)
            if data[8:9] == b" ":
                # A stub names the host and the count of the hand-over, and keeps nothing.
                self.assertRegex(data[9:].decode("latin-1"), r"^newhost=host[abc]/\x01(?:[ -}]|~[ -}]{5})$", path)
            else:
                whole += 1
                self.assertIn(b"HITS", data, path)
        return whole
