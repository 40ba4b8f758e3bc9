"""The service's printed forms and charts show what they exist to show,
through zeep against the real daemon: every value and label of the grid
whole in rtPDF (poppler) and in rtExcel and rtWord (lxml), the column totals
labelled, every measure of a chart drawn or named, a chart with nothing to
draw saying why, the unique names of measures of one caption, the page
title, and a long negative member's mark in the pie's legend.

    outputs_whole_test.py DAEMON LAYOUT_TOOL
"""

import sys

if len(sys.argv) < 3:
    raise SystemExit("usage: outputs_whole_test.py DAEMON LAYOUT_TOOL")
DAEMON, LAYOUT_TOOL = sys.argv.pop(1), sys.argv.pop(1)

import os  # noqa: E402
import re  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402

import lxml.html  # noqa: E402
from lxml import etree  # noqa: E402

import outputs_fixture as fx  # noqa: E402
from outputs_fixture import MD, PILLOW_CHECKS, READ_EXPORTS, run  # noqa: E402

PALETTE = ["45,110,190", "235,130,40", "60,160,75"]
ELLIPSIS = "\u2026"
# Values far wider than a column's own width, labels long enough to be cut
# before: 40 customers over three years.
CUSTOMERS = ["Customer %05d of the northern sales district" % i for i in range(1, 41)]
SALES = [(c, 2020 + y, i * 7 + y, 64449463.0559 * (i + 1) + y * 1.5)
         for i, c in enumerate(CUSTOMERS) for y in range(3)]
# Captions that differ only at their end.
MEASURES = [("Amount", "Amount mtSum"), ("Quantity", "Quantity mtMinimum=af_Min"),
            ("Quantity", "Quantity mtMaximum=af_Max"), ("Quantity", "Quantity mtAverage=af_Avg")]
LONG_LOSS = "Region " + "of the very long name " * 6 + "in the south"
# More measures than one line of a pie's foot can name.
TWELVE = ["Sales of the district %02d" % i for i in range(1, 13)]
SUMMARY = r"\s+-\s+VELM Reports"


def face():
    """The file of the face the charts label in."""
    return run(["fc-match", "-f", "%{file}", "DejaVu Sans"]).stdout.strip()


class OutputsWhole(fx.OutputsCase):
    @classmethod
    def setUpClass(cls):
        s = cls.s = fx.Service(DAEMON, LAYOUT_TOOL)
        s.execute("CREATE TABLE sales (Customer VARCHAR(60), Year INTEGER, Quantity INTEGER,"
                  " Amount DOUBLE)")
        s.execute("INSERT INTO sales VALUES (?, ?, ?, ?)", SALES)
        s.execute("CREATE TABLE blanks (Region VARCHAR(20), Amount DOUBLE)")
        s.execute("INSERT INTO blanks VALUES (?, ?)", [("North", None), ("South", None)])
        s.execute("CREATE TABLE losses (Region VARCHAR(200), Amount DOUBLE)")
        s.execute("INSERT INTO losses VALUES (?, ?)", [("North", 10), (LONG_LOSS, -4)])
        s.start()
        cls.client = fx.client(s)
        cls.filter_type = cls.client.get_type(fx.TYPES + "TCubeFilter")
        cls.filters_type = cls.client.get_type(fx.TYPES + "TCubeFilterArray")
        cls.admin("GetCubeList")
        sql = "SELECT * FROM sales"
        s.add_cube("Wide", sql, s.layout(sql, ["Customer"], ["Year"], MEASURES), "Long values")
        s.add_cube("Twice", sql, s.layout(sql, ["Year"], [], [
            ("Amount", "Amount"), ("Amount", "Amount=af_Max")]))
        s.add_cube("Two", sql, s.layout(sql, ["Year"], [], [("Amount", "Amount"),
                                                             ("Quantity", "Quantity")]))
        s.add_cube("One", sql, s.layout(sql, ["Year"], [], [("Amount", "Amount")]))
        s.add_cube("Twelve", sql, s.layout(sql, ["Year"], [], [
            ("Amount" if i % 2 else "Quantity", name) for i, name in enumerate(TWELVE)]))
        blanks = "SELECT * FROM blanks"
        s.add_cube("Blanks", blanks, s.layout(blanks, ["Region"], [], [("Amount", "Amount")]))
        s.add_cube("Nothing", "SELECT * FROM blanks WHERE Amount > 0",
                   s.layout(blanks, ["Region"], [], [("Amount", "Amount")]))
        losses = "SELECT * FROM losses"
        s.add_cube("Losses", losses, s.layout(losses, ["Region"], [], [("Amount", "Amount")]))
        # The measures below the years, as a client lays them out.
        s.add_cube("Years", sql, s.layout(sql, [], [], []))
        dimension = cls.client.get_type(fx.TYPES + "TCubeDimension")
        measure = cls.client.get_type(fx.TYPES + "TCubeMeasure")
        cls.admin("AddDimension", "Years", dimension(FieldName="Customer", DisplayText="Customer",
                                                     Width=0), "mpRow")
        for field in ("Amount", "Quantity"):
            cls.admin("AddMeasure", "Years", measure(FieldName=field, DisplayText=field,
                                                     MeasureType="mtSum", Width=0), "mpColumn")
        cls.admin("AddDimension", "Years", dimension(FieldName="Year", DisplayText="Year",
                                                     Width=0), "mpColumn")
        cls.out = os.path.join(s.dir, "out")
        os.makedirs(cls.out)

    def grid(self, cube):
        """The rtHTML table as a browser lays it out: rows of cell texts."""
        html = self.save(cube + ".html", self.admin("GetCubeReport", "rtHTML", cube))
        return [line.split("\t") for line in
                self.check_tool(READ_EXPORTS, "html-table", "--file", html).splitlines()]

    def pdf_text(self, cube):
        pdf = self.save(cube + ".pdf", self.admin("GetCubeReport", "rtPDF", cube))
        run(["pdftoppm", "-png", "-r", "72", "-f", "1", "-l", "2", pdf,
             os.path.join(self.out, cube + "-page")])
        return run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"]).stdout

    def report_objects(self, kind, cube):
        """(kind, text) of every placed object of the report's HTML (its
        class after "o": colhead, rowhead, data, ...), lines joined by
        blanks."""
        data = self.admin("GetCubeReport", kind, cube)
        self.save("%s-%s.html" % (cube, kind), data)
        doc = lxml.html.document_fromstring(data.decode("utf-8"))
        out = []
        for div in doc.xpath("//div[contains(concat(' ', @class, ' '), ' o ')]"):
            lines = [div.text or ""]
            for child in div:
                if child.tag == "br":
                    lines.append("")
                lines[-1] += child.tail or ""
            out.append((div.get("class").split()[1], " ".join(lines)))
        return data, out

    # --- values and labels ------------------------------------------------------

    def test_the_printed_forms_show_every_value_and_label_whole(self):
        table = self.grid("Wide")
        texts = {t for row in table for t in row if t}
        self.assertIn("2,577,978,525.24", texts)  # the largest, by far too wide before
        values = {t for row in table[2:] for t in row[1:] if t}
        labels = {row[0] for row in table[2:]}
        self.assertEqual(labels, set(CUSTOMERS) | {"Grand total"})
        text = self.pdf_text("Wide")
        self.assertEqual([line for line in text.splitlines() if ELLIPSIS in line][:3], [])
        words = set(text.split())
        self.assertEqual(values - words, set())
        for label in labels:
            self.assertIn(label, text)
        for caption in ("Quantity mtMinimum", "Quantity mtMaximum", "Quantity mtAverage"):
            self.assertIn(caption, text)
        self.assertRegex(text, "Wide" + SUMMARY)
        for kind in ("rtExcel", "rtWord"):
            with self.subTest(kind=kind):
                data, objects = self.report_objects(kind, "Wide")
                self.assertNotIn(ELLIPSIS.encode(), data)
                shown = {t for _, t in objects}
                self.assertEqual(values - shown, set())
                self.assertEqual(labels - shown, set())

    def test_column_totals_are_labelled_as_row_totals_are(self):
        table = self.grid("Years")
        # Year over the measures: the grand total's columns say so over
        # Amount and Quantity, as the grand total's row does.
        self.assertEqual(table[0][1:3], ["Grand total", "Grand total"])
        self.assertEqual(table[1][1:3], ["Amount", "Quantity"])
        self.assertEqual(table[2][0], "Grand total")
        text = self.pdf_text("Years")
        head = [line for line in text.splitlines() if "2020" in line][0]
        self.assertRegex(head, r"Grand total\s+2020")
        _, objects = self.report_objects("rtExcel", "Years")
        self.assertIn(("colhead", "Grand total"), objects)

    # --- charts ---------------------------------------------------------------------

    def chart(self, name, cube, kind):
        return self.save(name + ".bmp", self.admin("GetCubeChart", cube, kind))

    def test_a_chart_draws_every_measure_or_names_those_it_cannot(self):
        # Bars: a series for each measure, named in the legend; one measure
        # is named too, not "Total".
        bars = self.chart("two-bar", "Two", "ccBar")
        self.check_tool(PILLOW_CHECKS, "legend", bars, PALETTE[0], PALETTE[1])
        self.check_tool(PILLOW_CHECKS, "label", bars, PALETTE[1], "Quantity", face())
        one = self.chart("one-bar", "One", "ccBar")
        self.check_tool(PILLOW_CHECKS, "label", one, PALETTE[0], "Amount", face())
        # A pie draws the first measure and names the other on its foot.
        pie = self.chart("two-pie", "Two", "ccPie")
        with open(pie, "rb") as a, open(self.chart("one-pie", "One", "ccPie"), "rb") as b:
            self.assertNotEqual(a.read(), b.read())
        self.check_tool(PILLOW_CHECKS, "glyphs", pie, "20,615,930,642",
                        "A pie shows only its first series; not drawn: Quantity", face())
        # Eleven names more than one line holds: every one of them, wrapped.
        pie = self.chart("twelve-pie", "Twelve", "ccPie")
        self.check_tool(PILLOW_CHECKS, "wrapped", pie, "0,420,1031,656",
                        "A pie shows only its first series; not drawn: " + ", ".join(TWELVE[1:]),
                        face())

    def test_a_chart_with_nothing_to_draw_says_why(self):
        def nothing(field, text):
            return self.filters_type([self.filter_type(
                FieldName=field, FilterCondition="fcContains", FilterType="ftText",
                TextValue=text, LowValue=0, HighValue=0)])
        cases = [("blank measure", self.admin("GetCubeChart", "Blanks", "ccBar"), "No data"),
                 ("no fact row", self.admin("GetCubeChart", "Nothing", "ccPie"), "No data"),
                 ("a filter no record passes", self.admin("GetCubeChartWithFilter", "ccBar",
                                                          nothing("Region", "zzz"), "Blanks"),
                  "No record passes the filter"),
                 ("a full-text filter", self.admin("GetCubeChartWithFilter", "ccLine",
                                                   nothing("*", "zzz"), "Blanks"),
                  "No record passes the filter"),
                 ("a filter records pass", self.admin("GetCubeChartWithFilter", "ccBar",
                                                      nothing("Region", "North"), "Blanks"),
                  "No data")]
        for name, data, why in cases:
            with self.subTest(name):
                chart = self.save(name.replace(" ", "-") + ".bmp", data)
                self.check_tool(PILLOW_CHECKS, "glyphs", chart, "300,300,730,360", why, face())

    def test_a_long_negative_member_keeps_its_mark_in_the_legend(self):
        pie = self.chart("losses-pie", "Losses", "ccPie")
        self.check_tool(PILLOW_CHECKS, "label-end", pie, PALETTE[1], "(negative)", face())

    # --- rtXML and rtHTML ---------------------------------------------------------------

    def test_measures_of_one_caption_have_names_of_their_own(self):
        root = etree.fromstring(self.admin("GetCubeReport", "rtXML", "Twice"))
        members = root.findall("m:Axes/m:Axis[@name='Axis0']/m:Tuples/m:Tuple/m:Member", MD)
        self.assertEqual([m.findtext("m:UName", namespaces=MD) for m in members],
                         ["[Measures].[Amount]", "[Measures].[Amount 2]"])
        self.assertEqual([m.findtext("m:Caption", namespaces=MD) for m in members],
                         ["Amount", "Amount"])

    def test_the_page_is_titled_with_the_cube_name(self):
        for operation, args in (("GetCubeReport", ("rtHTML", "Wide")),
                                ("GetCubePreviewAsHtml", ("Wide",))):
            with self.subTest(operation):
                doc = lxml.html.document_fromstring(self.admin(operation, *args).decode("utf-8"))
                self.assertEqual(doc.findtext(".//title"), "Wide")


class OutputsMemory(fx.OutputsCase):
    """Big reports one after another hand their memory back: the daemon's
    resident memory stays near its size after the first."""

    ROWS, COLUMNS, CALLS = 2000, 25, 12
    # What a call may leave resident beyond the first (the last answer,
    # freed once it has been sent, and what the allocator keeps), and what
    # it may still hold once the trim after the last call has run (up to the
    # 16 MiB of unused memory that starts no trim, and the allocator's own
    # caches of the threads the calls ran on). A daemon that kept each
    # answer would be past it after two calls.
    MARGIN, SETTLED = 64 << 20, 32 << 20
    # The trim runs a second after the last answer; on a loaded machine its
    # thread may start later.
    SETTLE_SECONDS = 15

    @classmethod
    def setUpClass(cls):
        s = cls.s = fx.Service(DAEMON, LAYOUT_TOOL)
        s.execute("CREATE TABLE wide (RowGroup VARCHAR(20), ColumnGroup VARCHAR(20),"
                  " Amount DOUBLE)")
        s.execute("INSERT INTO wide VALUES (?, ?, ?)",
                  [("Row %05d" % r, "Column %02d" % c, r * 1000.25 + c)
                   for r in range(cls.ROWS) for c in range(cls.COLUMNS)])
        s.start()
        cls.client = fx.client(s)
        cls.admin("GetCubeList")
        sql = "SELECT * FROM wide"
        s.add_cube("Wide", sql, s.layout(sql, ["RowGroup"], ["ColumnGroup"],
                                          [("Amount", "Amount")]))

    def rss(self):
        with open("/proc/%d/status" % self.s.daemon.proc.pid) as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1)) * 1024

    def test_repeated_big_reports_hand_their_memory_back(self):
        sizes = []
        for i in range(self.CALLS):
            # A connection of its own each time, so calls land on other threads.
            data = fx.client(self.s).service.GetCubeReport("rtExcel", "Wide", "admin",
                                                           fx.ADMIN_PASSWORD)
            self.assertGreater(len(data), 10 << 20)
            sizes.append(self.rss())
        mib = ["%.0f" % (v / 2 ** 20) for v in sizes]
        self.assertLessEqual(max(sizes) - sizes[0], self.MARGIN, "RSS after each call (MiB): %s"
                             % mib)
        deadline = time.monotonic() + self.SETTLE_SECONDS
        time.sleep(2.5)
        while self.rss() - sizes[0] > self.SETTLED and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertLessEqual(self.rss() - sizes[0], self.SETTLED,
                             "RSS after each call (MiB): %s, then %.0f" % (mib, self.rss() / 2 ** 20))


if __name__ == "__main__":
    unittest.main()
