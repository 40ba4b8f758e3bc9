"""Grids larger than a page print whole, through zeep against the real
daemon: row headers that would take the page's width (two row fields a
client gives 400 pixels each, eight row fields at their own widths) and a
column header block taller than the page (eight column fields of
300-character members). Every text of the grid's rtHTML stands whole on a
page of rtPDF (poppler: its words, and every word inside the page) and as
an object inside a page of rtExcel and rtWord (their boxes); nothing is cut
with "…". And a member of 40,000 characters without a blank still prints:
its start, cut with "…" where its page ends, the rest of the grid whole.

    outputs_pages_test.py DAEMON LAYOUT_TOOL
"""

import sys

if len(sys.argv) < 3:
    raise SystemExit("usage: outputs_pages_test.py DAEMON LAYOUT_TOOL")
DAEMON, LAYOUT_TOOL = sys.argv.pop(1), sys.argv.pop(1)

import os  # noqa: E402
import re  # noqa: E402
import unittest  # noqa: E402

import lxml.html  # noqa: E402

import outputs_fixture as fx  # noqa: E402
from outputs_fixture import run  # noqa: E402

ELLIPSIS = "\u2026"
# The PDF's page in points, and the report's page in pixels.
PDF_PAGE = (612, 792)

CUSTOMERS = ["Customer %02d" % i for i in range(1, 7)]
REGIONS = ["North", "South"]
# Amounts with cents, some negative, as wide as a column of them gets.
ORDERS = [(c, REGIONS[i % 2], 2022 + y, round((-1) ** (i + y) * (477.63 + 1013.37 * i + 91.5 * y), 2))
          for i, c in enumerate(CUSTOMERS) for y in range(3)]
LEVELS = 8
# Eight fields on the rows, each member a short label of its level.
DEEP = [tuple("L%d member %d" % (level + 1, (r + level) % 3) for level in range(LEVELS))
        + (r * 111.25 - 200,) for r in range(6)]


def long_member(level, n):
    """A member of 300 characters: its level and number, then Chinese
    characters (which wrap between any two)."""
    head = "Level %d member %d " % (level + 1, n)
    return (head + "\u6f22\u5b57\u8868\u793a" * 75)[:300]


TALL = [tuple(long_member(level, r) for level in range(LEVELS)) + (REGIONS[r], 1500.5 * (r + 1))
        for r in range(2)]
# A member of 40,000 characters without a blank.
LONG_MEMBER = "Longmember" * 4000


def squeezed(text):
    """The text without blanks: wrapped lines drop the blanks they break at."""
    return "".join(text.split())


class OutputsOnPages(fx.OutputsCase):
    @classmethod
    def setUpClass(cls):
        s = cls.s = fx.Service(DAEMON, LAYOUT_TOOL)
        s.execute("CREATE TABLE orders (Customer VARCHAR(40), Region VARCHAR(20), Year INTEGER,"
                  " Amount DOUBLE)")
        s.execute("INSERT INTO orders VALUES (?, ?, ?, ?)", ORDERS)
        fields = ", ".join("L%d VARCHAR(20)" % (k + 1) for k in range(LEVELS))
        s.execute("CREATE TABLE deep (%s, Amount DOUBLE)" % fields)
        s.execute("INSERT INTO deep VALUES (%s)" % ", ".join("?" * (LEVELS + 1)), DEEP)
        fields = ", ".join("C%d VARCHAR(300)" % (k + 1) for k in range(LEVELS))
        s.execute("CREATE TABLE tall (%s, Region VARCHAR(20), Amount DOUBLE)" % fields)
        s.execute("INSERT INTO tall VALUES (%s)" % ", ".join("?" * (LEVELS + 2)), TALL)
        s.execute("CREATE TABLE longs (Region TEXT, Year INTEGER, Amount DOUBLE)")
        s.execute("INSERT INTO longs VALUES (?, ?, ?)",
                  [(region, 2022 + y, 100.25 * (i + 1) + y)
                   for i, region in enumerate(["North", LONG_MEMBER, "South"]) for y in range(2)])
        s.start()
        cls.client = fx.client(s)
        cls.admin("GetCubeList")
        dimension = cls.client.get_type(fx.TYPES + "TCubeDimension")
        measure = cls.client.get_type(fx.TYPES + "TCubeMeasure")
        # Two row fields a client gives 400 pixels each: more than the page.
        orders = "SELECT * FROM orders"
        s.add_cube("Broad", orders, s.layout(orders, [], [], []))
        for field in ("Customer", "Region"):
            cls.admin("AddDimension", "Broad", dimension(FieldName=field, DisplayText=field,
                                                         Width=400), "mpRow")
        cls.admin("AddMeasure", "Broad", measure(FieldName="Amount", DisplayText="Amount mtSum",
                                                 MeasureType="mtSum", Width=0), "mpColumn")
        cls.admin("AddDimension", "Broad", dimension(FieldName="Year", DisplayText="Year",
                                                     Width=0), "mpColumn")
        deep = "SELECT * FROM deep"
        s.add_cube("Deep", deep, s.layout(deep, ["L%d" % (k + 1) for k in range(LEVELS)], [],
                                          [("Amount", "Amount mtSum")]))
        tall = "SELECT * FROM tall"
        s.add_cube("Tall", tall, s.layout(tall, ["Region"], ["C%d" % (k + 1) for k in range(LEVELS)],
                                          [("Amount", "Amount mtSum")]))
        longs = "SELECT * FROM longs"
        s.add_cube("Long", longs, s.layout(longs, ["Region"], ["Year"], [("Amount", "Amount")]))
        cls.out = os.path.join(s.dir, "out")
        os.makedirs(cls.out)

    # --- readers ------------------------------------------------------------------

    def grid_texts(self, cube):
        """Every text of the grid's rtHTML table."""
        data = self.admin("GetCubeReport", "rtHTML", cube)
        self.save(cube + ".html", data)
        doc = lxml.html.document_fromstring(data.decode("utf-8"))
        texts = {cell.text_content().strip() for cell in doc.xpath("//td | //th")}
        return texts - {""}

    def pdf(self, cube):
        """rtPDF's words, and those that stand past a page's edge; its first
        pages as pictures to look at."""
        pdf = self.save(cube + ".pdf", self.admin("GetCubeReport", "rtPDF", cube))
        run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "4", pdf,
             os.path.join(self.out, cube + "-page")])
        text = run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"]).stdout
        boxes = run(["pdftotext", "-bbox", "-enc", "UTF-8", pdf, "-"]).stdout
        outside = []
        for m in re.finditer(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" '
                             r'yMax="([-\d.]+)">([^<]*)</word>', boxes):
            x0, y0, x1, y1 = (float(v) for v in m.groups()[:4])
            if x0 < 0 or y0 < 0 or x1 > PDF_PAGE[0] + 0.5 or y1 > PDF_PAGE[1] + 0.5:
                outside.append(m.group(5))
        return text, outside

    def report_objects(self, kind, cube):
        """(kind, text, inside its page) of every object of the report's
        HTML: its class after "o", its lines joined."""
        data = self.admin("GetCubeReport", kind, cube)
        self.save("%s-%s.html" % (cube, kind), data)
        doc = lxml.html.document_fromstring(data.decode("utf-8"))

        def box(element):
            style = dict(part.split(":", 1) for part in element.get("style").split(";")
                         if ":" in part)
            return {k: float(style[k][:-2]) for k in ("left", "top", "width", "height")
                    if k in style}

        out = []
        for page in doc.xpath("//div[@class='page']"):
            size = box(page)
            for div in page.xpath("./div[contains(concat(' ', @class, ' '), ' o ')]"):
                b = box(div)
                inside = (b["left"] >= 0 and b["top"] >= 0 and
                          b["left"] + b["width"] <= size["width"] + 0.5 and
                          b["top"] + b["height"] <= size["height"] + 0.5)
                lines = [div.text or ""] + [child.tail or "" for child in div if child.tag == "br"]
                out.append((div.get("class").split()[1], "\n".join(lines), inside))
        return data, out

    # --- the layouts --------------------------------------------------------------------

    def check_whole(self, cube, wrapped_headers=False):
        """Every text of rtHTML whole in rtPDF and in rtExcel and rtWord."""
        texts = self.grid_texts(cube)
        numbers = {t for t in texts if re.fullmatch(r"-?[\d,]+(\.\d+)?", t)}
        self.assertTrue(numbers)
        text, outside = self.pdf(cube)
        self.assertEqual(outside, [], "words past the page's edge")
        self.assertNotIn(ELLIPSIS, text)
        self.assertEqual(numbers - set(text.split()), set(), "values not whole in rtPDF")
        if not wrapped_headers:
            for t in texts - numbers:
                self.assertIn(t, text)
        for kind in ("rtExcel", "rtWord"):
            with self.subTest(cube=cube, kind=kind):
                data, objects = self.report_objects(kind, cube)
                self.assertNotIn(ELLIPSIS.encode(), data)
                self.assertEqual([(k, t) for k, t, inside in objects if not inside], [],
                                 "objects past the page's edge")
                shown = {squeezed(t) for _, t, _ in objects}
                self.assertEqual({t for t in texts if squeezed(t) not in shown}, set())
        return texts, text

    def test_row_headers_a_client_made_wider_than_the_page_leave_room_for_the_data(self):
        texts, text = self.check_whole("Broad")
        self.assertIn("-569.13", texts)
        self.assertIn("Amount mtSum", text)
        # The row headers and the first values stand on the first page.
        first = text.split("\f")[0]
        self.assertRegex(first, r"Customer 01 +North +569\.13")

    def test_eight_row_fields_leave_room_for_the_data(self):
        texts, text = self.check_whole("Deep")
        first = text.split("\f")[0]
        self.assertIn("Amount mtSum", first)
        self.assertRegex(first, r"L8 member 1 +-66\.25")

    def test_a_column_header_block_taller_than_the_page_leaves_room_for_the_data(self):
        texts, text = self.check_whole("Tall", wrapped_headers=True)
        self.assertIn("Grand total", text)
        for r in range(2):
            self.assertIn(long_member(0, r)[:20], text)
        # The header block and the rows under it on the first page.
        first = text.split("\f")[0]
        self.assertIn("North", first)
        self.assertIn("1,500.50", first)

    def test_a_member_of_forty_thousand_characters_still_prints(self):
        text, outside = self.pdf("Long")
        self.assertEqual(outside, [])
        # Its start, cut where the page ends, the other members and every
        # value whole.
        self.assertIn("LongmemberLongmember", text)
        self.assertIn(ELLIPSIS, text)
        for label in ("North", "South", "Grand total", "2022", "2023"):
            self.assertIn(label, text)
        values = {"%.2f" % (100.25 * (i + 1) + y) for i in range(3) for y in range(2)}
        self.assertEqual(values - set(w.replace(",", "") for w in text.split()), set())
        _, objects = self.report_objects("rtExcel", "Long")
        self.assertEqual([(k, t[:40]) for k, t, inside in objects if not inside], [])
        cut = [t for k, t, _ in objects if t.startswith("LongmemberLongmember")]
        self.assertEqual(len(cut), 1)
        self.assertTrue(cut[0].endswith(ELLIPSIS))
        self.assertLess(len(cut[0]), 20000)


if __name__ == "__main__":
    unittest.main()
