"""The guide's answer to the Back button after a logout, in headless Chromium: a page the browser
brings back from memory is fetched again, and the engine then answers with restart.html."""

import os
import re
import unittest

from karvis_site import SOURCE
from webdriver import BrowserSiteTest

RELOAD = re.compile(r"<script>[^<]*pageshow[^<]*</script>")


class BackAfterLogoutTest(BrowserSiteTest):
    app = os.path.join(SOURCE, "tests", "e2e", "back_app")

    def test_the_guide_shows_the_script_of_this_page(self):
        with open(os.path.join(self.app, "private", "board.html")) as f:
            script = RELOAD.search(f.read()).group(0)
        with open(os.path.join(SOURCE, "docs", "guide.md")) as f:
            self.assertIn(script, f.read())

    def test_back_after_logout_shows_the_restart_page(self):
        self.browser.open(self.site.start_url())
        self.browser.find("#in").click()
        self.shows("#who", "posts for ann")
        self.browser.find("#out").click()
        self.shows("#bye", "logged out")
        self.browser.back()
        self.browser.wait_for(lambda: self.browser.title == "Session restarted",
                              "the restart page after Back (page %s)" % self.browser.url, seconds=60)
        self.assertNotIn("posts for ann", self.browser.source)


if __name__ == "__main__":
    unittest.main()
