"""GIFCONSTRUCTFONT: a font built from a directory of BMP glyphs with its METRICS.MET and LOG.LOG
(written here with Python's struct), loaded and drawn with; it draws as the same glyphs built
from text glyphs do, its transparent colour lets the picture behind show, and its failures end
the run."""

import struct
import unittest

from net_peer import run_page

# Two glyphs, as rows of ink ('x') and white ('.'), with offsetx, offsety, cellincx, cellincy.
GLYPHS = {65: (["x.x", ".x.", "x.x"], (1, 3, 4, 4)), 66: (["xx", ".x"], (0, 2, 3, 4))}


def bmp(rows):
    """A 24-bit BMP of the rows: ink black, the rest white; stored bottom row first."""
    width, height = len(rows[0]), len(rows)
    pad = b"\x00" * ((4 - width * 3 % 4) % 4)
    pixels = b"".join(b"".join(b"\x00\x00\x00" if c == "x" else b"\xff\xff\xff" for c in row) + pad
                      for row in reversed(rows))
    info = struct.pack("<iiiHHiiiiii", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return b"BM" + struct.pack("<iHHi", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def font_files():
    files = {"bmp/LOG.LOG": struct.pack("<ii", 96, 96), "txt/log.log": b"96,96\n"}
    metrics = b""
    for code in range(256):
        rows, m = GLYPHS.get(code, (None, (0, 0, 0, 0)))
        metrics += struct.pack("<dddd", *m)
        if rows:
            files["bmp/%03d.BMP" % code] = bmp(rows)
            files["txt/%03d.txt" % code] = ("%d,%d,%d,%d\n" % m + "\n".join(rows) + "\n").encode()
    files["bmp/METRICS.MET"] = metrics
    return files


PAGE = """nl = '
'
FUNCTION picture(pw, ph) LOCALS out, c, x, y, ok, here DO
  out = ''
  ok = GIFCURRENT('here')
  FOR NAME=y VALUE=1 TO ph DO
    FOR NAME=x VALUE=1 TO pw DO
      ok = GIFCUT(x, y, x + 1, y + 1, 'pix', 1) + GIFSETCURRENT('pix') + GIFGETCOLORS('c') + GIFSETCURRENT(here)
      IF c = '#FFFFFF' DO out = out + '.' ELIF c = '#FF0000' DO out = out + 'r' ELIF c = '#0000FF' DO out = out + 'b' ELSE out = out + '#' /IF
    /FOR
    out = out + nl
  /FOR
  RETURN out /RETURN
/FUNCTION
FUNCTION drawn(fontvar) LOCALS ok DO
  ok = GIFNEW('g') + GIFSETCURRENT('g') + GIFEDIT('WIDTH', 9) + GIFEDIT('HEIGHT', 5) + GIFFRAMENEW(2, 'image')
  ok = ok + GIFSETFRAME(2) + GIFFRAMEEDIT('WIDTH', 9) + GIFFRAMEEDIT('HEIGHT', 5) + GIFSETCOLOR('#0000FF')
  ok = ok + GIFDRAWFILLRECT(1, 1, 9, 5) + GIFSETFONT(fontvar) + GIFSETCOLOR('#FF0000') + GIFDRAWTEXT('AB', 1, 4, '')
  IF ok = REPEAT('TRUE', 13) DO RETURN picture(9, 5) /RETURN /IF
  RETURN 'not drawn' /RETURN
/FUNCTION
"""


class BmpFontTest(unittest.TestCase):
    def run_code(self, code):
        out, _ = run_page(PAGE + code, font_files())
        return out.decode("latin-1")

    def test_a_bmp_font_draws_as_the_same_text_glyphs_do(self):
        out = self.run_code("""
DISPLAY GIFCONSTRUCTFONT('bmp', 'b.fnt', 0, 0, 0, 0, '') + GIFLOADFONT('b.fnt', 'bfont') + GIFMAKEFONT('txt', 't.fnt', 0, 0, 0, 0, '') + GIFLOADFONT('t.fnt', 'tfont') + nl /DISPLAY
t = drawn('tfont')
b = drawn('bfont')
DISPLAY GIFSTRINGWIDTH('AB', 'w') + w + GIFFONTRES('r') + r + GIFFONTHEIGHT('h') + h + nl /DISPLAY
DISPLAY b + ISEQ(b, t) /DISPLAY
""")
        # A at column 2 (offset 1), its top 3 above the baseline (row 4); B 4 columns on, 2 above it.
        self.assertEqual(out, "TRUETRUETRUETRUE\nTRUE7TRUE96TRUE3\n"
                              "br.rbbbbb\n"
                              "b.r.rrbbb\n"
                              "br.r.rbbb\n"
                              "bbbbbbbbb\n"
                              "bbbbbbbbb\n"
                              "TRUE")

    def test_the_transparent_colour_lets_the_picture_behind_show(self):
        out = self.run_code("""
DISPLAY GIFCONSTRUCTFONT('bmp', 'b.fnt', 0, 0, 0, 0, '#FFFFFF') + GIFLOADFONT('b.fnt', 'bfont') + nl /DISPLAY
DISPLAY drawn('bfont') /DISPLAY
""")
        self.assertEqual(out, "TRUETRUE\n"
                              "brbrbbbbb\n"
                              "bbrbrrbbb\n"
                              "brbrbrbbb\n"
                              "bbbbbbbbb\n"
                              "bbbbbbbbb\n")

    def test_a_directory_without_its_files_ends_the_run(self):
        files = font_files()
        for missing, message in (("bmp/nothing", "a"), ("bmp/METRICS.MET", "b"), ("bmp/LOG.LOG", "DataCreateFalse3")):
            with self.subTest(missing=missing):
                source = "nodir" if missing == "bmp/nothing" else "bmp"
                kept = {name: data for name, data in files.items() if name != missing}
                with self.assertRaises(AssertionError) as failed:
                    run_page("ok = GIFCONSTRUCTFONT('%s', 'b.fnt', 0, 0, 0, 0, '')\n" % source, kept)
                self.assertIn("ended 1: b'\\nProblem Encountered:\\n\\n%s (/page.html, line 1)\\n\\n'" % message,
                              str(failed.exception))


if __name__ == "__main__":
    unittest.main()
