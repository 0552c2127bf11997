"""A session handed between two member hosts while answers go missing: the giver never hears that
its hand-over was taken, a hand-back's answer is lost after the host that had the session let it
go, a host asked for the session while a long run holds it is asked by a caller that gives up.
Whatever is lost, one host keeps the session whole, and the visitor's every view counts on."""

import os
import re
import time
from concurrent.futures import ThreadPoolExecutor

from karvis_site import curl
from member_sites import MemberSiteTest
from test_member_sessions import install_pages

# karvis.cgi in front of the engine: with "drop-taken" in its folder the host never hears that
# a hand-over was taken; "lose-answer" makes the next session request run whole and its answer
# go missing.
# Holds its session for six seconds.
SLOWER = ('<< HITS = HITS + 100 x = SLEEP(6000) >>\n'
          '<html><body><p id="count"><< HITS >></p><p id="host">hostb</p></body></html>\n')

WRAPPER = """#!/bin/sh
dir=%s
case "$PATH_INFO?$QUERY_STRING" in
  /req?*flag=taken*)
    if [ -f "$dir/drop-taken" ]; then printf 'Status: 500\\r\\n\\r\\n'; exit 0; fi ;;
  /req?*type=vdata*)
    if mv "$dir/lose-answer" "$dir/lose-answer.taken" 2>/dev/null; then
      "$dir/karvis.real" >/dev/null
      printf 'Status: 500\\r\\n\\r\\n'
      exit 0
    fi ;;
esac
exec "$dir/karvis.real"
"""


class HandOverLossTest(MemberSiteTest):
    wrapper = WRAPPER

    def setUp(self):
        super().setUp()
        install_pages(self.a, self.b)
        install_pages(self.b, self.a)

    def order(self, site, name):
        open(site.path("cgi-bin", name), "w").close()

    def counted(self, response, host):
        self.assertEqual(response.status, 200, response)
        self.assertIn("count", response.page.ids, "the session did not go on on %s: %r" % (host, response))
        self.assertEqual(response.page.text("host"), host)
        return int(response.page.text("count"))

    def moved_with_a_lost_hand_back(self):
        """A session of a, sent to b (a never hears it was taken) and counted on there; then an old
        link of a asks b for it, b lets it go, and the answer is lost. Answers a's first page and
        b's last one, at 13."""
        self.order(self.a, "drop-taken")
        first = self.ok(self.a.start_url("count.html")).page
        moved = curl(first.href("away"))
        self.assertIn(moved.status, (301, 302, 303), moved)
        on_b = curl(moved.headers["location"])
        self.assertEqual(self.counted(on_b, "hostb"), 12)
        on_b = curl(on_b.page.href("again"))
        self.assertEqual(self.counted(on_b, "hostb"), 13)
        self.order(self.b, "lose-answer")
        lost = curl(first.href("again"))
        self.assertEqual(lost.status, 200, lost)
        self.assertTrue(os.path.exists(self.b.path("cgi-bin", "lose-answer.taken")))
        return first, on_b.page

    def test_the_visit_goes_on_after_a_lost_hand_back_from_either_host(self):
        for label, b_first in (("b asked first", True), ("a asked first", False)):
            with self.subTest(label):
                first, last_on_b = self.moved_with_a_lost_hand_back()
                on_a = lambda: self.counted(curl(first.href("again")), "hosta")
                on_b = lambda: self.counted(curl(last_on_b.href("again")), "hostb")
                steps = (on_b, on_a) if b_first else (on_a, on_b)
                self.assertEqual([steps[0](), steps[1](), steps[0]()], [14, 15, 16])

    def test_two_hosts_asking_each_other_at_once_both_go_on(self):
        # Each host's file names the other; a request on each at once: neither waits for the
        # other's lock, and both go on, one after the other.
        for site in self.sites:
            site.set_conf("RunLimit", "10")
        first, last_on_b = self.moved_with_a_lost_hand_back()
        with ThreadPoolExecutor(2) as pool:
            on_a = pool.submit(curl, first.href("again"))
            on_b = pool.submit(curl, last_on_b.href("again"))
            counts = sorted([self.counted(on_a.result(), "hosta"), self.counted(on_b.result(), "hostb")])
        self.assertEqual(counts, [14, 15])

    def test_a_caller_that_gives_up_waiting_is_handed_nothing(self):
        first = self.ok(self.a.start_url("count.html")).page
        moved = curl(first.href("away"))
        on_b = curl(moved.headers["location"])
        self.assertEqual(self.counted(on_b, "hostb"), 12)
        number = re.search(r"/00(\d+)\.", first.href("again")).group(1)
        vfile = os.path.join(self.b.cache_dir("hosta"), number + ".v")
        # a gives its runs two seconds; a page of b holds the session for six.
        self.a.set_conf("RunLimit", "2")
        self.b.put_page("slow.html", SLOWER, entry=False)
        with ThreadPoolExecutor(1) as pool:
            slow = pool.submit(curl, on_b.page.href("slow"))
            lock = os.path.join(self.b.cache_dir("hosta"), number + ".lck")
            deadline = time.monotonic() + 60
            while not os.path.exists(lock) and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertTrue(os.path.exists(lock), "the slow page never took the session")
            gave_up = curl(first.href("again"))
            self.assertFalse(gave_up.status == 200 and "count" in gave_up.page.ids, gave_up)
            self.assertEqual(self.counted(slow.result(), "hostb"), 112)
        # b's answer, had it waited for the session, would have gone to a run that was over.
        self.wait_for_runs(number)
        with open(vfile, "rb") as f:
            self.assertNotIn(b"newhost=", f.read())
        self.assertEqual(self.counted(curl(on_b.page.href("again")), "hostb"), 113)

class ThreeHostLossTest(MemberSiteTest):
    """A session handed a -> b -> c, none of the givers hearing it was taken, then asked back by
    an old link of b whose answer is lost; then two old links of every host at once: every run
    the visitor is shown counts on from the one before, and one host holds the session whole."""

    hosts = 3
    wrapper = WRAPPER

    def setUp(self):
        super().setUp()
        install_pages(self.a, self.b)
        install_pages(self.b, self.c)
        install_pages(self.c, self.a)

    def follow(self, page, link):
        response = curl(page.href(link))
        while response.status in (301, 302, 303):
            response = curl(response.headers["location"])
        self.assertEqual(response.status, 200, response)
        return response.page

    def holders(self, number):
        """How many hosts hold the session whole."""
        whole = 0
        for site in self.sites:
            path = os.path.join(site.cache_dir("hosta"), number + ".v")
            if os.path.exists(path):
                with open(path, "rb") as f:
                    whole += f.read()[8:9] != b" "
        return whole

    def test_old_links_of_every_host_at_once_lose_no_view(self):
        for site in self.sites:
            open(site.path("cgi-bin", "drop-taken"), "w").close()
        first = self.ok(self.a.start_url("count.html")).page
        number = re.search(r"/00(\d+)\.", first.href("again")).group(1)
        on_b = self.follow(first, "away")
        on_c = self.follow(on_b, "away")
        self.assertEqual((int(on_b.text("count")), int(on_c.text("count"))), (12, 23))
        open(self.c.path("cgi-bin", "lose-answer"), "w").close()
        self.assertEqual(curl(on_b.href("again")).status, 200)
        links = [page.href("again") for page in (first, on_b, on_c) for _ in range(2)]
        with ThreadPoolExecutor(len(links)) as pool:
            responses = list(pool.map(curl, links))
        shown = sorted(int(r.page.text("count")) for r in responses if r.status == 200 and "count" in r.page.ids)
        self.assertEqual(shown, list(range(24, 24 + len(shown))), responses)
        self.wait_for_runs(number)
        self.assertEqual(self.holders(number), 1)
        last = self.follow(on_c, "again")
        self.assertEqual(int(last.text("count")), 24 + len(shown))
