"""The first application of the README, served in place as scripts/serve.sh --app serves it,
used in headless Chromium: a form, a table walked by a loop and a user function."""

import os
import unittest

from karvis_site import SOURCE
from webdriver import BrowserSiteTest


class FirstAppTest(BrowserSiteTest):
    app = os.path.join(SOURCE, "tests", "e2e", "first_app")

    def vote(self, option):
        before = self.browser.url
        self.browser.find("#choice option:nth-child(%d)" % option).click()
        self.browser.find("#vote").click()
        self.browser.wait_for(lambda: self.browser.url != before, "the page after voting")

    def test_the_readme_shows_this_application(self):
        with open(os.path.join(self.app, "private", "index.html")) as f:
            page = f.read()
        with open(os.path.join(SOURCE, "README.md")) as f:
            self.assertIn("```html\n" + page + "```", f.read())

    def test_a_reload_counts_no_vote_again(self):
        self.browser.open(self.site.start_url())
        self.vote(2)
        self.shows("#coffee", "coffee: *")
        for _ in range(2):
            self.browser.reload()
            self.shows("#coffee", "coffee: *")
        self.browser.open(self.browser.url)  # the address asked for again
        self.shows("#coffee", "coffee: *")
        self.vote(2)
        self.shows("#coffee", "coffee: **")
        self.shows("#tea", "tea:")

    def test_votes_count_in_the_session_and_edits_show_at_once(self):
        conf = os.path.join(self.site.app, "private", "system", "conf", "access.conf")
        with open(conf) as f:
            self.assertEqual(f.read(), "index.html\nrestart.html\n")
        self.browser.open(self.site.start_url())
        self.assertEqual(self.browser.title, "Votes")
        self.shows("#coffee", "coffee:")
        self.vote(2)
        self.shows("#coffee", "coffee: *")
        self.vote(2)
        self.vote(1)
        self.shows("#coffee", "coffee: **")
        self.shows("#tea", "tea: *")
        page = os.path.join(self.site.app, "private", "index.html")
        with open(page) as f:
            text = f.read()
        with open(page, "w") as f:
            f.write(text.replace("Tea or coffee?", "Coffee or tea?"))
        self.vote(1)
        self.shows("h1", "Coffee or tea?")
        self.shows("#tea", "tea: **")


if __name__ == "__main__":
    unittest.main()
