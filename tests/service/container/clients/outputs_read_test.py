"""The service's outputs as a reader sees them, through zeep against the real
daemon: pies of negative and zero values, the names of rtXML hierarchies and
members, the corner of a layout without row fields, texts in Chinese and
Japanese in the PDF and the chart, a long row header in the browser, and a
filter that no record passes; read back with Chromium, lxml, poppler and
Pillow.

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

sys.path.insert(0, os.path.dirname(READ_EXPORTS))
from read_exports import chromium  # noqa: E402

# The charts' palette (13), in category order.
PALETTE = ["45,110,190", "235,130,40", "60,160,75", "210,55,60", "130,90,180", "140,95,80",
           "220,110,170", "120,120,120", "185,185,40", "40,170,190"]
# Four regions gain, six lose.
REGIONS = [("R%d" % i, v) for i, v in enumerate([10, 20, 30, 40, -5, -6, -7, -8, -9, -10])]
CJK = "\u65e5\u672c\u8a9e"  # 日本語
# The highlight rules of the cube "Marked", as the layout stores them: a
# loss in red on pink; a data bar from 0 to 40; an arrow down below 0, to
# the right from 0, up from 25.
NONE = 536870911  # no colour
FONT = ('<FONT Charset="1" Color="0" Height="-11" Name="DejaVu Sans" Pitch="0" Size="8"'
        ' Style="0"/>')
EMPTY_STYLE = (f'<STYLE TextColor="{NONE}" FillColor="{NONE}" GradientColor="{NONE}"'
               f' GradientDirection="0">{FONT}</STYLE>')
LOSS_RULE = (
    '<HIGHLIGHTS><TplxRangeHighlight ApplyTo="1" CompareObject="rcoValue" LowRange="0"'
    ' HighRange="0" ValueCondition="rvcLess" TextCondition="rtcContains" Text="">'
    f'<STYLE TextColor="255" FillColor="13353215" GradientColor="{NONE}" GradientDirection="0">'
    f'{FONT}</STYLE></TplxRangeHighlight></HIGHLIGHTS>')
BAR_COLOUR = (0, 128, 255)
BAR_RULE = (
    '<HIGHLIGHTS><TplxContinuousHighlight ApplyTo="1" Kind="chkBarChart" MinValue="0"'
    ' MaxValue="40" MidValue="50" MinValueType="chvNumber" MaxValueType="chvNumber"'
    ' MidValueType="chvNumber" MinValueColor="16744448" MaxValueColor="65280"'
    f' MidValueColor="65535" GradientDraw="0" FrameColor="{NONE}" ShowCellValue="-1">'
    f'{EMPTY_STYLE}<ICONSET Value="0"/></TplxContinuousHighlight></HIGHLIGHTS>')
ARROWS = {"down": 1, "right": 2, "up": 0}  # images of the rules' image list


def icon(image, value):
    return (f'<ICON ImageIndex="{image}" ImageValue="{value}" ImageValueType="chvNumber"'
            ' ImageValueGE="-1"/>')


ICON_RULE = (
    '<HIGHLIGHTS><TplxContinuousHighlight ApplyTo="1" Kind="chkIconSet" MinValue="0"'
    ' MaxValue="0" MidValue="50" MinValueType="chvNumber" MaxValueType="chvNumber"'
    ' MidValueType="chvNumber" MinValueColor="255" MaxValueColor="65280" MidValueColor="65535"'
    f' GradientDraw="0" FrameColor="{NONE}" ShowCellValue="-1">{EMPTY_STYLE}<ICONSET Value="0">'
    f'{icon(ARROWS["down"], 0)}{icon(ARROWS["right"], 0)}{icon(ARROWS["up"], 25)}'
    '</ICONSET></TplxContinuousHighlight></HIGHLIGHTS>')
POLICY = "default-src 'none'; style-src 'unsafe-inline'"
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
        # The losses first: the preview shows the first fact row.
        s.execute("INSERT INTO regions VALUES (?, ?)", REGIONS[4:] + REGIONS[:4])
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
        s.add_cube("Marked", "SELECT * FROM regions", s.layout(
            "SELECT * FROM regions", ["Region"], [],
            [("Amount", "Sum of Amount"), ("Amount", "Bar"), ("Amount", "Trend")],
            highlights=[(0, LOSS_RULE), (1, BAR_RULE), (2, ICON_RULE)]))
        names = s.layout("SELECT * FROM names", ["Region"], [], [("Amount", "Sum of Amount")])
        s.add_cube("Names", "SELECT * FROM names", names)
        s.add_cube(CJK, "SELECT * FROM names WHERE Region <> 'Null'", names,
                   "\u8aac\u660e \u2014 " + CJK)
        s.add_sales()
        sales = "SELECT * FROM sales"
        s.add_cube("Two rows", sales, s.layout(sales, ["Region", "Product"], ["Year"],
                                               [("Amount", "Amount")]))
        s.add_cube("Columns only", sales, s.layout(sales, [], ["Year"], [("Amount", "Amount")]))
        # A field captioned as the measures, as a client lays it out: above
        # the measures on the columns, and on the rows.
        s.add_cube("Measures above", sales, s.layout(sales, ["Product"], [], []))
        s.add_cube("Measures beside", sales, s.layout(sales, [], ["Year"], [("Amount", "Amount")]))
        dimension = cls.client.get_type(fx.TYPES + "TCubeDimension")
        measure = cls.client.get_type(fx.TYPES + "TCubeMeasure")
        cls.admin("AddMeasure", "Measures above", measure(
            FieldName="Amount", DisplayText="Amount", MeasureType="mtSum", Width=0), "mpColumn")
        for cube, where in (("Measures above", "mpColumn"), ("Measures beside", "mpRow")):
            cls.admin("AddDimension", cube, dimension(FieldName="Region", DisplayText="Measures",
                                                      Width=0), where)
        cls.out = os.path.join(s.dir, "out")
        os.makedirs(cls.out)

    def screenshot(self, page, size):
        """The page as Chromium shows it in a window of that size, kept
        beside it."""
        shot = os.path.splitext(page)[0] + ".png"
        chromium(["--screenshot=" + shot, "--window-size=%d,%d" % size, "--hide-scrollbars"],
                 "file://" + page)
        with Image.open(shot) as f:
            return f.convert("RGB")

    def text_filter(self, field, text):
        return self.filters_type([self.filter_type(
            FieldName=field, FilterCondition="fcContains", FilterType="ftText", TextValue=text,
            LowValue=0, HighValue=0)])

    # --- highlight rules in the grid ------------------------------------------------

    def grid_cells(self, data):
        """{row header: [(style, image classes, text) per data cell]} of the
        grid's body as Chromium builds it; the page's content policy."""
        import lxml.html
        path = self.save("grid.html", data)
        doc = lxml.html.document_fromstring(chromium(["--dump-dom"], "file://" + path))
        self.assertFalse(doc.xpath("//script|//img|//iframe|//object"))
        policy = doc.xpath("//meta[@http-equiv='Content-Security-Policy']/@content")
        rows = {}
        for tr in doc.xpath("//table/tbody/tr"):
            head = tr.xpath("./th")
            rows[head[-1].text_content() if head else ""] = [
                (td.get("style", ""), [c for c in td.xpath("./span/@class")], td.text_content())
                for td in tr.xpath("./td")]
        return rows, policy

    def test_the_grid_and_the_preview_apply_the_highlight_rules(self):
        rows, policy = self.grid_cells(self.admin("GetCubeReport", "rtHTML", "Marked"))
        self.assertEqual(policy, [POLICY])
        values = dict(REGIONS)
        self.assertEqual(set(rows), set(values) | {"Grand total"})
        for region, cells in rows.items():
            with self.subTest(region=region):
                (loss, _, text), (bar, _, bar_text), (_, images, trend_text) = cells
                self.assertEqual(text, bar_text)
                self.assertEqual(text, trend_text)
                if region == "Grand total":  # the rules apply to ordinary cells
                    self.assertEqual((loss, bar, images), ("", "", []))
                    continue
                v = values[region]
                # Exactly the losses in red on pink.
                self.assertEqual(loss, "background:#ffc0cb;color:#ff0000;" if v < 0 else "")
                # The bar of the report: a tenth at the lower bound, the rest
                # in proportion up to the upper one.
                share = 10 + 90 * min(max(v, 0), 40) / 40
                self.assertIn("linear-gradient(#0080ff,#0080ff) 0 0/%.3f%% 100%% no-repeat" % share,
                              bar)
                arrow = "down" if v < 0 else ("up" if v >= 25 else "right")
                self.assertEqual(images, ["image%d" % ARROWS[arrow]])
        preview, policy = self.grid_cells(self.admin("GetCubePreviewAsHtml", "Marked"))
        self.assertEqual(policy, [POLICY])
        first = [cells for region, cells in preview.items() if region in values]
        self.assertEqual(len(first), 1, preview)
        self.assertEqual(first[0][0][0], "background:#ffc0cb;color:#ff0000;")
        self.assertEqual(first[0][2][1], ["image%d" % ARROWS["down"]])

    def test_the_highlighted_grid_looks_as_the_report_draws_it(self):
        """In the browser's picture: pink behind the losses, bars as long as
        their share of the cell, the arrows' pixels."""
        im = self.screenshot(self.save("marked.html", self.admin("GetCubeReport", "rtHTML",
                                                                 "Marked")), (800, 400))
        px = im.load()
        border = (176, 176, 176)
        # The table's grid: columns and rows where the border colour runs.
        xs = [x for x in range(im.width) if sum(px[x, y] == border for y in range(im.height)) > 100]
        ys = [y for y in range(im.height) if sum(px[x, y] == border for x in range(im.width)) > 100]
        xs = [x for i, x in enumerate(xs) if i == 0 or x != xs[i - 1] + 1]
        ys = [y for i, y in enumerate(ys) if i == 0 or y != ys[i - 1] + 1]
        self.assertEqual(len(xs), 5, xs)  # header, three measures, the right edge
        # Rows: the captions, the grand total, then R0 .. R9 in order.
        self.assertEqual(len(ys), 3 + len(REGIONS), ys)
        with Image.open(os.path.join(fx.SOURCE, "assets", "highlight_images.png")) as f:
            strip = f.convert("RGBA")
        for i, (region, v) in enumerate(sorted(REGIONS)):
            top, bottom = ys[2 + i] + 1, ys[3 + i]
            with self.subTest(region=region):
                cell = [px[x, y] for x in range(xs[1] + 1, xs[2]) for y in range(top, bottom)]
                pink = sum(p == (255, 192, 203) for p in cell)
                self.assertEqual(pink > len(cell) // 2, v < 0)
                # Along the cell's padding above its text.
                bar = [x for x in range(xs[2] + 1, xs[3]) if px[x, top + 1] == BAR_COLOUR]
                want = (10 + 90 * min(max(v, 0), 40) / 40) / 100 * (xs[3] - xs[2] - 1)
                self.assertLess(abs(len(bar) - want), 2.5, (len(bar), want))
                arrow = ARROWS["down" if v < 0 else ("up" if v >= 25 else "right")]
                image = Image.new("RGBA", (16, 16), "white")
                image.alpha_composite(strip.crop((arrow * 16, 0, arrow * 16 + 16, 16)))
                image = image.convert("RGB").load()
                # Somewhere at the cell's left, the arrow's pixels as they are.
                found = any(all(max(abs(a - b) for a, b in zip(px[x0 + x, y0 + y], image[x, y]))
                                    <= 3 for x in range(16) for y in range(16))
                            for x0 in range(xs[3] + 1, xs[3] + 10)
                            for y0 in range(top, max(top + 1, bottom - 15)))
                self.assertTrue(found)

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

    def test_every_name_stands_for_one_thing(self):
        """The measures keep their hierarchy's name beside a field of that
        caption, which is numbered; each unique name has one caption, the
        All member's under its parents and in the grand total alike."""
        from read_exports import name_problems
        for cube, axis, hierarchies in (
                ("Two rows", "Axis1", ["Region", "Product"]),
                ("Measures above", "Axis0", ["Measures 2", "Measures"]),
                ("Measures beside", "Axis1", ["Measures 2"])):
            with self.subTest(cube=cube):
                root = etree.fromstring(self.admin("GetCubeReport", "rtXML", cube))
                self.assertEqual(name_problems(root), [])
                names = root.xpath(f"m:OlapInfo/m:AxesInfo/m:AxisInfo[@name='{axis}']"
                                   "/m:HierarchyInfo/@name", namespaces=MD)
                self.assertEqual(names, hierarchies)
                members = {(m.get("Hierarchy"), m.findtext("m:UName", namespaces=MD),
                            m.findtext("m:Caption", namespaces=MD))
                           for m in root.iterfind(".//m:Member", MD)}
                if cube == "Two rows":
                    self.assertIn(("Product", "[Product].[All]", "Total"), members)
                    self.assertIn(("Region", "[Region].[All]", "Grand total"), members)
                    continue
                self.assertEqual({u for h, u, _ in members if h == "Measures"},
                                 {"[Measures].[Amount]"})
                self.assertIn(("Measures 2", "[Measures 2].[North]", "North"), members)

    def test_a_layout_of_column_fields_only_names_them_in_its_corner(self):
        html = self.save("corner.html", self.admin("GetCubeReport", "rtHTML", "Columns only"))
        rows = self.check_tool(READ_EXPORTS, "html-table", "--file", html).splitlines()
        self.assertEqual(rows[:3], ["Measures\tAmount\tAmount\tAmount\tAmount",
                                    "Year\tGrand total\t2022\t2023\t2024",
                                    "\t1,001,536.60\t1,286.75\t166.25\t1,000,083.60"])
        pdf = self.save("corner.pdf", self.admin("GetCubeReport", "rtPDF", "Columns only"))
        text = run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"]).stdout
        self.assertRegex(text, r"Measures\s+Amount\s+Year\s+Grand total\s+2022")
        run(["pdftoppm", "-png", "-r", "72", "-f", "1", "-l", "1", pdf,
             os.path.join(self.out, "corner-page")])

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
        self.assertNotIn(NO_RECORD, self.check_tool(READ_EXPORTS, "html-table", "--file", html))
        im = self.screenshot(html, (1600, 900))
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
                # The layout stays: the grand total row under the measure's
                # column, empty, and the line that says why.
                self.assertEqual(rows, ["Region\tSum of Amount", "Grand total\t",
                                        NO_RECORD + "\t" + NO_RECORD])
                pdf = self.save("empty.pdf", self.admin("GetCubeReportWithFilter", "rtPDF",
                                                        filters, "Regions"))
                text = run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"]).stdout
                self.assertRegex(text, r"Regions\s+Region\s+Sum of Amount\s+Grand total\s+" +
                                 NO_RECORD + r"\s+Regions\s+-")
                run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", pdf,
                     os.path.join(self.out, "empty-page")])
        # A filter some records pass shows no such line.
        html = self.admin("GetCubeReportWithFilter", "rtHTML", self.text_filter("Region", "R1"),
                          "Regions")
        self.assertNotIn(NO_RECORD.encode(), html)


if __name__ == "__main__":
    unittest.main()
