"""Load through lighttpd with wrk, kept short (bench/load.sh runs it for longer): 200 new
sessions ten at a time, and 50 requests at once on one session's counter until 100 are answered.
Both wait for their answers up to a generous bound, so a slow machine only makes them longer."""

import shutil
import unittest

import site_load
from karvis_site import SiteTest


@unittest.skipUnless(shutil.which("wrk"), "wrk is not installed")
class LoadTest(SiteTest):
    app = site_load.APP

    def test_200_new_sessions_each_resume_with_their_count(self):
        row, problems = site_load.new_sessions(self.site, 200, 10, 2)
        self.assertEqual(problems, [], row)

    def test_50_requests_at_once_on_one_session_lose_no_update(self):
        row, problems = site_load.one_session(self.site, 50, 600, answers=100)
        self.assertEqual(problems, [], row)
        self.assertEqual(self.site.error_log("restart.txt"), "")


if __name__ == "__main__":
    unittest.main()
