"""A session moves between member hosts: a GOTO to another member hands it over (the other host
fetches it from the one that minted the link), and an old link of a host the session has left
fetches it back. Its variables go along, and no lock stays behind."""

import os
import re
import time
from concurrent.futures import ThreadPoolExecutor

from karvis_site import curl
from member_sites import MemberSiteTest

COUNT = ('<< IF HITS = "ERROR" THEN HITS = 0 /IF HITS = HITS + 1 >>\n'
         '<html><body><p id="count"><< HITS >></p><p id="host">%s</p>\n'
         '<a id="again" href="count.html">again</a> <a id="away" href="away.html">away</a>\n'
         '<a id="slow" href="slow.html">slow</a>\n'
         '</body></html>\n')
AWAY = "<< HITS = HITS + 10 GOTO '%s:count.html' >>\n"
# Holds its session for three seconds.
SLOW = ('<< HITS = HITS + 100 x = SLEEP(3000) >>\n'
        '<html><body><p id="count"><< HITS >></p><p id="host">%s</p></body></html>\n')


def install_pages(site, other):
    site.put_page("count.html", COUNT % site.name)
    site.put_page("away.html", AWAY % other.name, entry=False)
    site.put_page("slow.html", SLOW % site.name, entry=False)


class SessionMoveTest(MemberSiteTest):
    def setUp(self):
        super().setUp()
        install_pages(self.a, self.b)
        install_pages(self.b, self.a)

    def follow(self, page, link):
        """The page a link leads to, through a GOTO's redirect to another member."""
        response = curl(page.href(link))
        while response.status in (301, 302, 303):
            response = curl(response.headers["location"])
        self.assertEqual(response.status, 200, response)
        return response.page

    def counted(self, page):
        return int(page.text("count")), page.text("host")

    def assert_no_held_locks(self):
        for site in self.sites:
            for top, _, names in os.walk(site.path("cache")):
                held = [n for n in names if n.endswith(".lck") or n.endswith(".d")]
                self.assertEqual(held, [], "%s holds locks in %s" % (site.name, top))

    def test_the_session_goes_from_host_to_host_with_its_variables(self):
        first = self.ok(self.a.start_url("count.html")).page
        self.assertEqual(self.counted(first), (1, "hosta"))
        number = re.search(r"/00(\d+)\.", first.href("again")).group(1)
        on_b = self.follow(first, "away")
        self.assertEqual(self.counted(on_b), (12, "hostb"))
        # The home keeps a stub naming where the session went; the guest copy lives under the home's name.
        with open(self.a.path("cache", "00", number + ".v"), "rb") as f:
            self.assertIn(b"newhost=hostb/", f.read())
        self.assertTrue(os.path.exists(os.path.join(self.b.cache_dir("hosta"), number + ".v")))
        again = self.follow(on_b, "again")
        self.assertEqual(self.counted(again), (13, "hostb"))
        self.assertIn("hosta:00" + number, again.href("again"))
        back = self.follow(again, "away")
        self.assertEqual(self.counted(back), (24, "hosta"))
        self.assertEqual(self.counted(self.follow(back, "again")), (25, "hosta"))
        self.assert_no_held_locks()

    def test_an_old_link_fetches_the_session_back_from_where_it_went(self):
        first = self.ok(self.a.start_url("count.html")).page
        on_b = self.follow(first, "away")
        self.assertEqual(self.counted(on_b), (12, "hostb"))
        # The first page's link on a: a finds the stub and asks b, which hands the session back.
        back = self.follow(first, "again")
        self.assertEqual(self.counted(back), (13, "hosta"))
        number = re.search(r"/00(\d+)\.", first.href("again")).group(1)
        with open(os.path.join(self.b.cache_dir("hosta"), number + ".v"), "rb") as f:
            self.assertIn(b"newhost=hosta/", f.read())
        # And b's link leads back to b, which fetches it from a once more.
        self.assertEqual(self.counted(self.follow(on_b, "again")), (14, "hostb"))
        self.assert_no_held_locks()

    def test_the_link_that_brought_the_session_serves_again_and_waits_for_its_lock(self):
        first = self.ok(self.a.start_url("count.html")).page
        moved = curl(first.href("away"))
        self.assertIn(moved.status, (301, 302, 303), moved)
        arrival = moved.headers["location"]
        on_b = curl(arrival).page
        self.assertEqual(self.counted(on_b), (12, "hostb"))
        # Asked again (a reload), the link finds the session already here and takes it up.
        self.assertEqual(self.counted(curl(arrival).page), (13, "hostb"))
        # While a slow page holds the session, the same link waits for it, and neither update is lost.
        with ThreadPoolExecutor(2) as pool:
            slow = pool.submit(curl, on_b.href("slow"))
            time.sleep(1)
            again = pool.submit(curl, arrival)
            counts = sorted([int(slow.result().page.text("count")), int(again.result().page.text("count"))])
        self.assertEqual(counts[1], 114)
        self.assertIn(counts[0], (14, 113))
        self.assert_no_held_locks()

    def test_a_member_that_may_not_write_lets_a_session_enter_only_its_jump_pages(self):
        cases = [
            ("no jump rows", [], "Unauthorized Entry File"),
            ("the page is a jump page", [["JUMP", "count.html"]], None),
        ]
        for label, rows, problem in cases:
            with self.subTest(label):
                self.b.write_mbr(self.a, write="N", db="r", rows=rows)
                first = self.ok(self.a.start_url("count.html")).page
                response = curl(first.href("away"))
                self.assertIn(response.status, (301, 302, 303), response)
                response = curl(response.headers["location"])
                if problem:
                    self.assertIn(problem, response.text)
                else:
                    self.assertEqual(self.counted(response.page), (12, "hostb"))
        self.assert_no_held_locks()
