"""The service's outputs as a reader sees them, through zeep against the real
daemon: pies of negative and zero values, the unique names of rtXML members,
texts in Chinese and Japanese in the PDF and the chart, a long row header in
the browser, and a filter that no record passes; read back with Chromium,
lxml, poppler and Pillow.

    outputs_read_test.py DAEMON LAYOUT_TOOL
"""

import sys

if len(sys.argv) < 3:
    raise SystemExit("usage: outputs_read_test.py DAEMON LAYOUT_TOOL")
DAEMON, LAYOUT_TOOL = sys.argv.pop(1), sys.argv.pop(1)

import os  # noqa: E402
import re  # noqa: E402
import unittest  # noqa: E402

from lxml import etree  # noqa: E402
from PIL import Image  # noqa: E402

import outputs_fixture as fx  # noqa: E402
from outputs_fixture import MD, PILLOW_CHECKS, READ_EXPORTS, run  # noqa: E402

# The charts' palette (13), in category order.
PALETTE = ["45,110,190", "235,130,40", "60,160,75", "210,55,60", "130,90,180", "140,95,80",
           "220,110,170", "120,120,120", "185,185,40", "40,170,190"]
# Four regions gain, six lose.
REGIONS = [("R%d" % i, v) for i, v in enumerate([10, 20, 30, 40, -5, -6, -7, -8, -9, -10])]
CJK = "\u65e5\u672c\u8a9e"  # 日本語
LONG_NAME = " ".join(["Region"] + ["of the long name %02d" % i for i in range(17)])[:312]
NO_RECORD = "No record passes the filter"


def cjk_font():
    """The file of the face fontconfig gives Japanese text."""
    return run(["fc-match", "-f", "%{file}", ":lang=ja"]).stdout.strip()


class OutputsRead(fx.OutputsCase):
    @classmethod
    def setUpClass(cls):
        s = cls.s = fx.Service(DAEMON, LAYOUT_TOOL)
        s.execute("CREATE TABLE regions (Region VARCHAR(40), Amount DOUBLE)")
        s.execute("INSERT INTO regions VALUES (?, ?)", REGIONS)
        s.execute("CREATE TABLE names (Region VARCHAR(400), Amount DOUBLE)")
        s.execute("INSERT INTO names VALUES (?, ?)",
                  [(None, 1), ("Null", 2), ("All", 4), ("North", 8), (CJK, 16),
                   ("\u4e2d\u6587", 32), (LONG_NAME, 64)])
        s.start()
        cls.client = fx.client(s)
        cls.filter_type = cls.client.get_type(fx.TYPES + "TCubeFilter")
        cls.filters_type = cls.client.get_type(fx.TYPES + "TCubeFilterArray")
        cls.admin("GetCubeList")  # makes the server tables
        regions = s.layout("SELECT * FROM regions", ["Region"], [], [("Amount", "Sum of Amount")])
        s.add_cube("Regions", "SELECT * FROM regions", regions)
        s.add_cube("Losses", "SELECT * FROM regions WHERE Amount < 0", regions)
        s.add_cube("Zeros", "SELECT Region, 0 * Amount AS Amount FROM regions", regions)
        names = s.layout("SELECT * FROM names", ["Region"], [], [("Amount", "Sum of Amount")])
        s.add_cube("Names", "SELECT * FROM names", names)
        s.add_cube(CJK, "SELECT * FROM names WHERE Region <> 'Null'", names,
                   "\u8aac\u660e \u2014 " + CJK)
        cls.out = os.path.join(s.dir, "out")
        os.makedirs(cls.out)

    def text_filter(self, field, text):
        return self.filters_type([self.filter_type(
            FieldName=field, FilterCondition="fcContains", FilterType="ftText", TextValue=text,
            LowValue=0, HighValue=0)])

    # --- pies -----------------------------------------------------------------------

    def test_a_pie_names_the_values_it_has_no_slice_for(self):
        pie = self.save("regions-pie.bmp", self.admin("GetCubeChart", "Regions", "ccPie"))
        # The gains as shares of their sum; every region in the legend, the
        # losses framed only; the line at the foot of the plot counts them.
        self.check_tool(PILLOW_CHECKS, "pie", pie,
                        *[f"{PALETTE[i]}:{v}" for i, (_, v) in enumerate(REGIONS[:4])])
        self.check_tool(PILLOW_CHECKS, "legend", pie, *PALETTE[:4],
                        *[c + ":framed" for c in PALETTE[4:]])
        self.check_tool(PILLOW_CHECKS, "ink", pie, "200,612,600,640", "100")

    def test_a_pie_without_a_positive_value_says_so_on_its_plot(self):
        for cube in ("Losses", "Zeros"):
            with self.subTest(cube=cube):
                pie = self.save(cube + "-pie.bmp", self.admin("GetCubeChart", cube, "ccPie"))
                self.check_tool(PILLOW_CHECKS, "ink", pie, "200,280,700,360", "200")
                framed = PALETTE[:6] if cube == "Losses" else PALETTE
                self.check_tool(PILLOW_CHECKS, "legend", pie, *[c + ":framed" for c in framed])

    # --- rtXML ------------------------------------------------------------------------

    def test_member_unique_names_are_unique_on_their_level(self):
        root = etree.fromstring(self.admin("GetCubeReport", "rtXML", "Names"))
        members = root.findall("m:Axes/m:Axis[@name='Axis1']/m:Tuples/m:Tuple/m:Member", MD)
        names = [(m.findtext("m:UName", namespaces=MD), m.findtext("m:Caption", namespaces=MD))
                 for m in members]
        unames = [u for u, _ in names]
        # The grand total, the NULL member, and six texts, "Null" and "All"
        # among them: eight members, eight names.
        self.assertEqual(len(names), 8, names)
        self.assertEqual(len(set(unames)), len(unames), names)
        self.assertEqual([u for u in unames if u.endswith(".[All]")], ["[Region].[All]"])
        self.assertIn(("[Region].[Null]", "Null"), names)
        self.assertEqual(sum(1 for _, c in names if c == "Null"), 2, names)

    # --- Chinese and Japanese ---------------------------------------------------------

    def test_chinese_and_japanese_print_in_their_glyphs(self):
        pdf = self.save("cjk.pdf", self.admin("GetCubeReport", "rtPDF", CJK))
        text = run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"]).stdout
        self.assertIn(CJK, text)
        self.assertIn("\u4e2d\u6587", text)
        self.assertRegex(text, re.escape(CJK) + r"\s+-\s+VELM Reports")
        fonts = run(["pdffonts", pdf]).stdout
        family = run(["fc-match", "-f", "%{family[0]}", ":lang=ja"]).stdout
        embedded = [line for line in fonts.splitlines()
                    if family.replace(" ", "") in line and " yes " in line]
        self.assertTrue(embedded, fonts)
        r = run(["pdftoppm", "-png", "-r", "96", "-f", "1", "-l", "1", pdf,
                 os.path.join(self.out, "cjk-page")])
        self.assertEqual(r.returncode, 0, r.stderr)

        pie = self.save("cjk-pie.bmp", self.admin("GetCubeChart", CJK, "ccPie"))
        # All, North, the long name, then the two in Chinese characters.
        self.check_tool(PILLOW_CHECKS, "label", pie, PALETTE[3], "\u4e2d\u6587", cjk_font())
        self.check_tool(PILLOW_CHECKS, "label", pie, PALETTE[4], CJK, cjk_font())

    # --- the grid in the browser -------------------------------------------------------

    def test_a_long_row_header_wraps_and_the_values_stay_on_screen(self):
        html = self.save("names.html", self.admin("GetCubeReport", "rtHTML", "Names"))
        shot = os.path.join(self.out, "names.png")
        self.assertNotIn(NO_RECORD, self.check_tool(READ_EXPORTS, "html-table", "--file", html))
        sys.path.insert(0, os.path.dirname(READ_EXPORTS))
        from read_exports import chromium  # noqa: E402
        chromium(["--screenshot=" + shot, "--window-size=1600,900", "--hide-scrollbars"],
                 "file://" + html)
        with Image.open(shot) as f:
            im = f.convert("RGB")
        px = im.load()
        # Row headers are filled in the header colour, values are on white.
        # The long header's row: the tallest run of header colour down the
        # first column.
        header, border = (238, 241, 245), (176, 176, 176)
        runs, top = [], None
        for y in range(im.height):
            if px[12, y] == header and top is None:
                top = y
            elif px[12, y] != header and top is not None:
                runs.append((y - top, top, y))
                top = None
        height, y0, y1 = max(runs)
        self.assertGreater(height, 40, "the long header does not wrap")
        middle = (y0 + y1) // 2
        # Along its middle: the header's width, then the value cell up to
        # the table's right edge, all on the screen.
        x_header = next(x for x in range(12, im.width) if px[x, middle] == border)
        self.assertLess(x_header, 500)
        x_right = next((x for x in range(x_header + 1, im.width) if px[x, middle] == border), None)
        self.assertIsNotNone(x_right, "the value column is off the screen")
        ink = [y for y in range(y0, y1) for x in range(x_header + 1, x_right)
               if max(px[x, y]) < 100]
        self.assertTrue(ink, "no value beside the long header")
        self.assertLess(max(ink) - min(ink), 16, "the value does not stand on one line")

    # --- a filter no record passes -----------------------------------------------------

    def test_a_filter_no_record_passes_keeps_the_headers_and_says_so(self):
        for form, filters in (("field", self.text_filter("Region", "zzz")),
                              ("full text", self.text_filter("*", "zzz"))):
            with self.subTest(form=form):
                html = self.save("empty.html", self.admin("GetCubeReportWithFilter", "rtHTML",
                                                          filters, "Regions"))
                rows = self.check_tool(READ_EXPORTS, "html-table", "--file", html).splitlines()
                self.assertEqual(rows, ["Region", NO_RECORD])
                pdf = self.save("empty.pdf", self.admin("GetCubeReportWithFilter", "rtPDF",
                                                        filters, "Regions"))
                text = run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"]).stdout
                self.assertRegex(text, r"Regions\s+Region\s+" + NO_RECORD + r"\s+Regions\s+-")
                run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", pdf,
                     os.path.join(self.out, "empty-page")])
        # A filter some records pass shows no such line.
        html = self.admin("GetCubeReportWithFilter", "rtHTML", self.text_filter("Region", "R1"),
                          "Regions")
        self.assertNotIn(NO_RECORD.encode(), html)


if __name__ == "__main__":
    unittest.main()
