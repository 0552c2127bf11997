"""The sample application in headless Chromium: what a visitor clicks, types and sees."""

import os
import unittest

from karvis_site import link_pattern
from webdriver import BrowserSiteTest


class BrowserTest(BrowserSiteTest):
    """The sample application, clicked through."""

    def click(self, css):
        before = self.browser.url
        self.browser.find(css).click()
        self.browser.wait_for(lambda: self.browser.url != before, "a new page after clicking " + css)

    def test_public_root_opens_the_application(self):
        self.browser.open(self.site.url("/"))
        self.browser.wait_for(lambda: self.browser.title == "karvis sample", "the home page")
        self.assertTrue(self.browser.url.startswith(self.site.start_url()), self.browser.url)

    def test_clicking_rewritten_links_keeps_the_session(self):
        self.browser.open(self.site.start_url())
        self.assertEqual(self.browser.title, "karvis sample")
        link = self.browser.find("#nav-counter").attr("href")
        self.assertRegex(link, link_pattern(self.site))
        self.click("#nav-counter")
        self.shows("#count", "1")
        self.assertEqual(self.browser.url, link)
        self.click("#again")
        self.shows("#count", "2")
        self.click("#add10")
        self.shows("#count", "12")
        self.click("#nav-home")
        self.click("#nav-counter")
        self.shows("#count", "13")
        if os.environ.get("KARVIS_E2E_SCREENSHOT"):
            self.browser.screenshot(os.environ["KARVIS_E2E_SCREENSHOT"])

    def test_submitted_form_shows_its_values_again(self):
        self.browser.open(self.site.start_url())
        self.click("#nav-form")
        self.browser.find("#visitor").type("Zoë <Ann>")
        self.browser.find("#colour option:nth-child(2)").click()
        self.browser.find("#news").click()
        self.browser.find("#note").type("first & second")
        self.click("#save")
        self.shows("#saved", "Saved in this session.")
        self.check_fields("Zoë <Ann>", "green", True, "first & second")
        # Back to the form from another page: the session still holds the values.
        self.click("#nav-home")
        self.click("#nav-form")
        self.check_fields("Zoë <Ann>", "green", True, "first & second")
        # Unchecking the box and clearing a field are kept as well.
        self.browser.find("#news").click()
        self.browser.find("#note").clear()
        self.click("#save")
        self.shows("#saved", "Saved in this session.")
        self.check_fields("Zoë <Ann>", "green", False, "")

    def check_fields(self, visitor, colour, news, note):
        find = self.browser.find
        self.assertEqual(find("#visitor").prop("value"), visitor)
        self.assertEqual(find("#colour").prop("value"), colour)
        self.assertEqual(find("#news").prop("checked"), news)
        self.assertEqual(find("#note").prop("value"), note)


if __name__ == "__main__":
    unittest.main()
