"""A page draws a bar chart and pushes it as image/gif; headless Chromium shows it, and the
screenshot holds the chart at its size with its bars where the page drew them. Labels drawn
with the sample's font show every glyph where its text file puts it."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from karvis_site import SOURCE
from webdriver import BrowserSiteTest

PIXELS = r"""
import json, sys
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
print(json.dumps([chart, red, blue]))
"""


INK = r"""
import json, sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
colours = sorted({im.getpixel((x, y)) for x in range(w) for y in range(h)})
ink = [[x, y] for y in range(h) for x in range(w) if im.getpixel((x, y)) == (0, 0, 0)]
print(json.dumps({"size": [w, h], "colours": colours, "ink": ink}))
"""

SAMPLE_FONTS = os.path.join(SOURCE, "sample", "private", "fonts")


def sample_glyphs():
    """The ink rows of the sample font's printable characters; each glyph file keeps the font's
    metrics: no offset, 7 rows above the baseline, 6 columns to the next character."""
    glyphs = {}
    for code in range(32, 127):
        with open(os.path.join(SAMPLE_FONTS, "small", "%03d.txt" % code)) as f:
            lines = f.read().splitlines()
        assert lines[0] == "0,7,6,9", (code, lines[0])
        glyphs[code] = lines[1:]
    return glyphs


class ChartTest(BrowserSiteTest):
    app = os.path.join(SOURCE, "tests", "e2e", "chart_app")

    def test_the_pushed_chart_shows_in_the_browser(self):
        pushed = self.ok(self.site.start_url("chart.html"))
        self.assertEqual(pushed.headers.get("content-type"), "image/gif", pushed)
        self.assertEqual(pushed.body[:6], b"GIF89a")
        self.browser.open(self.site.start_url("chart.html"))
        self.browser.wait_for(lambda: self.browser.find("img").prop("naturalWidth") == 200, "the chart in the page")
        folder = tempfile.mkdtemp(prefix="karvis-chart-")
        self.addCleanup(shutil.rmtree, folder, True)
        shot = os.path.join(folder, "shot.png")
        self.browser.screenshot(shot)
        out = subprocess.run(["/usr/bin/python3", "-c", PIXELS, shot], capture_output=True, text=True, check=True)
        chart, red, blue = json.loads(out.stdout)
        self.assertIsNotNone(chart, out.stdout)
        x0, y0, x1, y1 = chart
        self.assertEqual((x1 - x0 + 1, y1 - y0 + 1), (200, 100), out.stdout)
        # The bars, relative to the chart's top left corner (drawing counts from 1).
        self.assertEqual((red[0] - x0, red[1] - y0, red[2] - x0, red[3] - y0), (19, 39, 59, 99), out.stdout)
        self.assertEqual((blue[0] - x0, blue[1] - y0, blue[2] - x0, blue[3] - y0), (99, 9, 139, 99), out.stdout)

    def test_labels_in_the_sample_font_show_every_glyph(self):
        shutil.copytree(SAMPLE_FONTS, os.path.join(self.site.app, "private", "fonts"))
        # labels.html draws codes 32 to 126 in lines of 32 from column 2, baselines 9, 20 and 31.
        want = set()
        for code, rows in sample_glyphs().items():
            line, k = divmod(code - 32, 32)
            left, top = 2 + 6 * k, 9 + 11 * line - 7
            want |= {(left + x - 1, top + y - 1) for y, row in enumerate(rows) for x, c in enumerate(row) if c in "xX"}
        folder = tempfile.mkdtemp(prefix="karvis-labels-")
        self.addCleanup(shutil.rmtree, folder, True)
        for visit in ("the font made", "the font loaded"):
            with self.subTest(visit):
                pushed = self.ok(self.site.start_url("labels.html"))
                self.assertEqual(pushed.headers.get("content-type"), "image/gif", pushed.text)
                gif = os.path.join(folder, "labels.gif")
                with open(gif, "wb") as f:
                    f.write(pushed.body)
                out = subprocess.run(["/usr/bin/python3", "-c", INK, gif], capture_output=True, text=True, check=True)
                drawn = json.loads(out.stdout)
                self.assertEqual(drawn["size"], [200, 34])
                # White is the font's transparent colour: the yellow ground shows around the ink.
                self.assertEqual(drawn["colours"], [[0, 0, 0], [255, 255, 0]])
                self.assertEqual({tuple(p) for p in drawn["ink"]}, want)
        self.assertTrue(os.path.isfile(os.path.join(self.site.app, "private", "fonts", "small.fnt")))


if __name__ == "__main__":
    unittest.main()
