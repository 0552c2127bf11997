"""A page draws a bar chart and pushes it as image/gif; headless Chromium shows it, and the
screenshot holds the chart at its size with its bars where the page drew them."""

import os
import subprocess
import tempfile
import unittest

from karvis_site import SOURCE
from webdriver import BrowserSiteTest

PIXELS = r"""
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
def box(test):
    xs = [x for x in range(w) for y in range(0, h, 2) if test(im.getpixel((x, y)))]
    ys = [y for y in range(h) for x in range(0, w, 2) if test(im.getpixel((x, y)))]
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None
chart = box(lambda p: p in ((255, 255, 255), (255, 0, 0), (0, 0, 255)))
red = box(lambda p: p == (255, 0, 0))
blue = box(lambda p: p == (0, 0, 255))
print(chart, red, blue)
"""


class ChartTest(BrowserSiteTest):
    app = os.path.join(SOURCE, "tests", "e2e", "chart_app")

    def test_the_pushed_chart_shows_in_the_browser(self):
        pushed = self.ok(self.site.start_url("chart.html"))
        self.assertEqual(pushed.headers.get("content-type"), "image/gif", pushed)
        self.assertEqual(pushed.body[:6], b"GIF89a")
        self.browser.open(self.site.start_url("chart.html"))
        self.browser.wait_for(lambda: self.browser.find("img").prop("naturalWidth") == 200, "the chart in the page")
        shot = os.path.join(tempfile.mkdtemp(prefix="karvis-chart-"), "shot.png")
        self.browser.screenshot(shot)
        out = subprocess.run(["/usr/bin/python3", "-c", PIXELS, shot], capture_output=True, text=True, check=True)
        chart, red, blue = [eval(part) for part in out.stdout.strip().replace(") (", ")|(").replace("None", "None").split("|")]
        self.assertIsNotNone(chart, out.stdout)
        x0, y0, x1, y1 = chart
        self.assertEqual((x1 - x0 + 1, y1 - y0 + 1), (200, 100), out.stdout)
        # The bars, relative to the chart's top left corner (drawing counts from 1).
        self.assertEqual((red[0] - x0, red[1] - y0, red[2] - x0, red[3] - y0), (19, 39, 59, 99), out.stdout)
        self.assertEqual((blue[0] - x0, blue[1] - y0, blue[2] - x0, blue[3] - y0), (99, 9, 139, 99), out.stdout)


if __name__ == "__main__":
    unittest.main()
