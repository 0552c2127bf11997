"""Pushes, push links, minted links and a server-side image map through lighttpd: with curl,
and the image map clicked in headless Chromium."""

import os
import unittest

from karvis_site import SOURCE, SiteTest
from webdriver import BrowserSiteTest

APP = os.path.join(SOURCE, "tests", "e2e", "system_app")


class SystemAppTest(SiteTest):
    app = APP

    def home(self):
        page = self.get(self.site.start_url())
        self.assertEqual(page.status, 200, page)
        self.assertEqual(page.page.title, "System values", page)
        return page.page

    def test_a_push_link_answers_with_the_file_bytes_and_its_type(self):
        blob = bytes(range(256)) * 20 + b"\r\n\x00end"
        os.makedirs(os.path.join(self.site.app, "private", "data"), exist_ok=True)
        with open(os.path.join(self.site.app, "private", "data", "blob.bin"), "wb") as f:
            f.write(blob)
        home = self.home()
        link = home.text("pushfile")
        self.assertTrue(link.endswith("/push/blob.bin"), link)
        pushed = self.get(link)
        self.assertEqual(pushed.status, 200)
        self.assertEqual(pushed.headers["content-type"], "application/octet-stream")
        self.assertEqual(pushed.body, blob)
        # The push ended the request: the page's later statements never ran or were saved.
        shown = self.get(home.text("minted"))
        self.assertEqual(shown.page.text("colour"), "teal green", shown)
        self.assertEqual(shown.page.text("pushed"), "ERROR", shown)

    def test_a_web_push_writes_the_cells_and_ends_the_request(self):
        home = self.home()
        link = home.text("pushtable")
        self.assertTrue(link.endswith("/push.csv"), link)
        pushed = self.get(link)
        self.assertEqual(pushed.headers["content-type"], "text/csv")
        self.assertEqual(pushed.body, b"xyx")

    def test_image_map_with_coordinates(self):
        href = self.home().href("map")
        for query, where in (("10,10", "corner in /maps/"), ("100,50", "middle in /maps/"),
                             ("188,91", "round in /maps/"), ("30,40", "corner in /maps/")):
            with self.subTest(query=query):
                page = self.get(href + "?" + query)
                self.assertEqual(page.page.text("where"), where, page)
        far = self.get(href + "?5000,5000")
        self.assertIn("Ismap File Error", far.text)


class SystemAppBrowserTest(BrowserSiteTest):
    app = APP

    def test_clicking_the_image_map_runs_the_page_of_the_area(self):
        self.browser.open(self.site.start_url())
        self.assertEqual(self.browser.title, "System values")
        before = self.browser.url
        self.browser.find("#mapimg").click()
        self.browser.wait_for(lambda: self.browser.url != before, "the page after the click")
        self.shows("#where", "middle in /maps/")
        self.assertRegex(self.browser.url, r"\?\d+,\d+$")


if __name__ == "__main__":
    unittest.main()
