"""The cube service's outputs through zeep against the real daemon: reports
(grid HTML, XML for Analysis, the cube report as PDF and HTML), the preview,
both filter forms, charts and icons, each read back with the tools a user
has (headless Chromium, lxml, poppler, Pillow) and checked against SQL over
the fact rows.

    outputs_test.py DAEMON LAYOUT_TOOL
"""

import sys

if len(sys.argv) < 3:
    raise SystemExit("usage: outputs_test.py DAEMON LAYOUT_TOOL")
DAEMON, LAYOUT_TOOL = sys.argv.pop(1), sys.argv.pop(1)

import os  # noqa: E402
import re  # noqa: E402
import shutil  # noqa: E402
import subprocess  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402
import urllib.request  # noqa: E402

import zeep.exceptions  # noqa: E402
from lxml import etree  # noqa: E402

import outputs_fixture as fx  # noqa: E402
from outputs_fixture import MD, PILLOW_CHECKS, READ_EXPORTS, READ_REPORT, run  # noqa: E402

ICONS = os.path.join(fx.SOURCE, "assets", "cube_icons.png")

# The first colours of the charts' palette (13).
PALETTE = ["45,110,190", "235,130,40", "60,160,75"]

# The fact rows of the filter cube: Name, Category, "Shop Name", Amount.
ITEMS = [
    ("Bolt", "Metal", "North Shop", 1),
    ("Bolt cutter", "Tools", "North Shop", 2),
    ("Nut", "Metal", "South Shop", 4),
    ("Nutmeg", "Food", "South Shop", 8),
    ("Walnut", "Food", "East Shop", 16),
    ("O'Brien's glue", "Glue", "East Shop", 32),
    ("100% pure", "Food", "West Shop", 64),
    ("1005 pure", "Food", "West Shop", 128),
    ("a_b", "Misc", "West Shop", 256),
    ("axb", "Misc", "West Shop", 512),
]

SALES_SQL = "SELECT * FROM sales"
PDF_CUBE = "Ums\u00e4tze Z\u00fcrich"
PDF_DESCRIPTION = "O'Brien's data"


class Outputs(fx.OutputsCase):
    @classmethod
    def setUpClass(cls):
        s = cls.s = fx.Service(DAEMON, LAYOUT_TOOL)
        s.add_sales()
        s.execute('CREATE TABLE items (Name VARCHAR(40), Category VARCHAR(20),'
                  ' "Shop Name" VARCHAR(20), Amount DOUBLE)')
        s.execute("INSERT INTO items VALUES (?, ?, ?, ?)", ITEMS)
        s.execute("CREATE TABLE bars (Name VARCHAR(10), Value DOUBLE)")
        s.execute("INSERT INTO bars VALUES (?, ?)", [("A", 10), ("B", 20), ("C", 30)])
        s.execute("CREATE TABLE customers (Customer VARCHAR(20), Year INTEGER, Amount DOUBLE)")
        s.execute("INSERT INTO customers VALUES (?, ?, ?)",
                  [("Customer %03d" % i, 1990 + y, i + y) for i in range(1, 301) for y in range(3)])
        s.start()
        cls.client = fx.client(s)
        cls.service = cls.client.service
        cls.filter_type = cls.client.get_type(fx.TYPES + "TCubeFilter")
        cls.filters_type = cls.client.get_type(fx.TYPES + "TCubeFilterArray")
        # The first call made the server tables; now the desktop's rows.
        cls.admin("GetCubeList")
        viewer = s.add_viewer("viewer", fx.VIEWER_PASSWORD)
        sales = s.layout(SALES_SQL, ["Region", "Product"], ["Year"], [("Amount", "Sum of Amount")])
        s.add_cube("Sales", SALES_SQL, sales, "Sales by region", icon=7, group=viewer)
        s.add_cube(PDF_CUBE, SALES_SQL, sales, PDF_DESCRIPTION, icon=54)
        s.add_cube("Items", "SELECT * FROM items",
                   s.layout("SELECT * FROM items", ["Name"], [], [("Amount", "Sum of Amount")]))
        bars = s.layout("SELECT * FROM bars", ["Name"], [], [("Value", "Value")])
        s.add_cube("Bars", "SELECT * FROM bars", bars, icon=55, group=viewer)
        s.add_cube("NoRows", "SELECT * FROM bars WHERE Value > 1000", bars)
        s.add_cube("Bare", SALES_SQL, None)  # never laid out
        s.add_cube("Long", "SELECT * FROM customers",
                   s.layout("SELECT * FROM customers", ["Customer"], ["Year"],
                            [("Amount", "Sum of Amount")]))
        cls.out = os.path.join(s.dir, "out")
        os.makedirs(cls.out)

    def wait_line(self, before, holds):
        """The first log line from number `before` on that `holds`: the daemon's
        output is read on a thread of its own, so a call's line can arrive a
        moment after the call returned."""
        deadline = time.monotonic() + 120
        while True:
            lines = self.s.log()[before:]
            found = [line for line in lines if holds(line)]
            if found:
                return found[0]
            if time.monotonic() > deadline:
                self.fail("no such log line: %s" % lines)
            time.sleep(0.05)

    def viewer(self, operation, *args):
        return getattr(self.service, operation)(*args, "viewer", fx.VIEWER_PASSWORD)

    def filters(self, *items):
        made = []
        for field, condition, value in items:
            if isinstance(value, tuple):
                made.append(self.filter_type(FieldName=field, FilterCondition=condition,
                                             FilterType="ftValue", TextValue="",
                                             LowValue=value[0], HighValue=value[1]))
            else:
                made.append(self.filter_type(FieldName=field, FilterCondition=condition,
                                             FilterType="ftText", TextValue=value,
                                             LowValue=0, HighValue=0))
        return self.filters_type(made)

    # --- grid HTML and XML for Analysis ---------------------------------------

    def test_html_grid_in_chromium_equals_the_group_by(self):
        path = self.save("sales.html", self.admin("GetCubeReport", "rtHTML", "Sales"))
        # Spans rebuilt from the DOM Chromium built, cell by cell against SQL;
        # the member named like markup is text, no script, UTF-8 declared.
        self.check_tool(READ_EXPORTS, "html", "--db", self.s.db, "--file", path,
                        "--screenshot", os.path.join(self.out, "sales.png"))

    def test_xml_for_analysis_tuples_ordinals_and_values(self):
        data = self.admin("GetCubeReport", "rtXML", "Sales")
        path = self.save("sales.xml", data)
        self.check_tool(READ_EXPORTS, "xmla", "--db", self.s.db, "--file", path)
        root = etree.fromstring(data)
        self.assertEqual(root.findtext("m:OlapInfo/m:CubeInfo/m:Cube/m:CubeName",
                                       namespaces=MD), "Sales")

    def test_a_report_type_outside_the_enumeration_is_empty(self):
        body = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap='
                '"http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><m:GetCubeReport xmlns:m='
                '"urn:PellandrixServicesIntf-IPellandrixServices"><ReportType>7</ReportType>'
                '<CubeName>Sales</CubeName><Username>admin</Username><Password>'
                + fx.ADMIN_PASSWORD.replace("'", "&apos;") + '</Password></m:GetCubeReport>'
                '</soap:Body></soap:Envelope>').encode()
        request = urllib.request.Request(self.s.url + "/soap/IPellandrixServices", data=body,
                                         headers={"Content-Type": "text/xml; charset=utf-8"})
        with urllib.request.urlopen(request, timeout=60) as answer:
            doc = etree.fromstring(answer.read())
        self.assertEqual([e.text for e in doc.iter("return")], [None])

    def test_preview_holds_one_fact_row(self):
        data = self.admin("GetCubePreviewAsHtml", "Sales")
        path = self.save("preview.html", data)
        dump = self.check_tool(READ_EXPORTS, "html-table", "--file", path)
        lines = [line.split("\t") for line in dump.splitlines()]
        first = self.s.query("SELECT Region, Product, Year, Amount FROM sales LIMIT 1")[0]
        texts = {t for line in lines for t in line}
        # One region, one product, one year: the first fact row's.
        self.assertTrue({first[0], first[1], str(first[2]), f"{first[3]:,.2f}"} <= texts, lines)
        others = {r[1] for r in fx.SALES} | {r[2] for r in fx.SALES}
        self.assertEqual(texts & others, {first[0], first[1]}, lines)

    def test_a_cube_never_laid_out_answers_empty_documents(self):
        html = self.save("bare.html", self.admin("GetCubeReport", "rtHTML", "Bare"))
        dump = self.check_tool(READ_EXPORTS, "html-table", "--file", html)
        self.assertNotIn("North", dump)
        etree.fromstring(self.admin("GetCubeReport", "rtXML", "Bare"))
        pdf = self.save("bare.pdf", self.admin("GetCubeReport", "rtPDF", "Bare"))
        self.assertEqual(self.pdf_info(pdf)["Pages"], "1")
        chart = self.save("bare.bmp", self.admin("GetCubeChart", "Bare", "ccBar"))
        self.check_tool(PILLOW_CHECKS, "absent", chart, *PALETTE)

    # --- filters --------------------------------------------------------------

    def filtered_rows(self, filters, cube="Items"):
        """{row member: value} of the filtered report's XML, without the total."""
        data = self.admin("GetCubeReportWithFilter", "rtXML", filters, cube)
        if not data:
            return None
        root = etree.fromstring(data)
        rows = []
        for t in root.findall("m:Axes/m:Axis[@name='Axis1']/m:Tuples/m:Tuple", MD):
            m = t.find("m:Member", MD)
            rows.append(None if m.findtext("m:UName", namespaces=MD).endswith(".[All]")
                        else m.findtext("m:Caption", namespaces=MD))
        columns = len(root.findall("m:Axes/m:Axis[@name='Axis0']/m:Tuples/m:Tuple", MD))
        values = {}
        for cell in root.findall("m:CellData/m:Cell", MD):
            ordinal = int(cell.get("CellOrdinal"))
            if ordinal % columns == 0:
                values[rows[ordinal // columns]] = float(cell.findtext("m:Value", namespaces=MD))
        return values

    def expect_rows(self, values, where, args=()):
        """values equal SUM(Amount) GROUP BY Name over the rows WHERE holds,
        and their grand total (which the slice leaves out over a single row)."""
        want = dict(self.s.query(f'SELECT Name, SUM(Amount) FROM items WHERE {where}'
                                 ' GROUP BY Name', args))
        self.assertIsNotNone(values, f"empty report for {where}")
        total = values.pop(None, None)
        self.assertEqual(values, want, where)
        if len(want) > 1 or total is not None:
            self.assertEqual(total, sum(want.values()), where)

    def test_field_filters(self):
        cases = [
            # contains + starts-with on one field: either matches
            ([("Name", "fcContains", "ol"), ("Name", "fcStartsWith", "Nu")],
             "Name LIKE '%ol%' OR Name LIKE 'Nu%'"),
            # a filter on a second field narrows that
            ([("Name", "fcContains", "ol"), ("Category", "fcContains", "Metal"),
              ("Name", "fcStartsWith", "Nu")],
             "(Name LIKE '%ol%' OR Name LIKE 'Nu%') AND Category = 'Metal'"),
            # names differing in case: only the first spelling's filters count
            ([("Name", "fcStartsWith", "Bolt"), ("NAME", "fcStartsWith", "Nut")],
             "Name LIKE 'Bolt%'"),
            ([("Name", "fcContains", "O'Br")], "Name = 'O''Brien''s glue'"),
            ([("Name", "fcContains", "100%")], "Name = '100% pure'"),
            ([("Name", "fcEndsWith", "pure"), ("Name", "fcNotContains", "u")],
             "Name LIKE '%pure' OR Name NOT LIKE '%u%'"),
            ([("Amount", "fcBetween", (4, 16))], "Amount BETWEEN 4 AND 16"),
            ([("Amount", "fcGreater", (100, 0))], "Amount > 100"),
            # a text condition on a value filter keeps "between"
            ([("Amount", "fcContains", (1, 2))], "Amount BETWEEN 1 AND 2"),
        ]
        for filters, where in cases:
            with self.subTest(where=where):
                self.expect_rows(self.filtered_rows(self.filters(*filters)), where)

    def test_full_text_filter_matches_literally_over_every_field(self):
        cases = [
            ("nut", "Name LIKE '%nut%'"),
            ("O'Br", "Name = 'O''Brien''s glue'"),
            ("100%", "Name = '100% pure'"),
            ("a_b", "Name = 'a_b'"),
            # "Shop Name" holds a blank: it is searched all the same
            ("East", '"Shop Name" = \'East Shop\''),
            ("Tools", "Category = 'Tools'"),
        ]
        for text, where in cases:
            with self.subTest(text=text):
                self.expect_rows(self.filtered_rows(self.filters(("*", "fcEqual", text))), where)

    def test_unknown_filter_field_gives_an_empty_report_and_an_error_line(self):
        before = len(self.s.log())
        data = self.admin("GetCubeReportWithFilter", "rtHTML",
                          self.filters(("Colour", "fcContains", "x")), "Items")
        self.assertIn(data, (None, b""))
        self.wait_line(before, lambda line: "[ERROR]" in line and "Colour" in line)

    # --- the cube report: PDF, Excel, Word ------------------------------------

    def pdf_info(self, path):
        r = run(["pdfinfo", "-enc", "UTF-8", path])
        self.assertEqual(r.returncode, 0, r.stderr)
        return dict(re.findall(r"^([^:\n]+):\s*(.*)$", r.stdout, re.M))

    def pdf_pages(self, path):
        r = run(["pdftotext", "-layout", "-enc", "UTF-8", path, "-"])
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.split("\f")[:-1] if r.stdout.endswith("\f") else r.stdout.split("\f")

    def test_pdf_properties_header_and_closing_line(self):
        path = self.save("report.pdf", self.admin("GetCubeReport", "rtPDF", PDF_CUBE))
        info = self.pdf_info(path)
        self.assertEqual(info["Author"], "KaldrosBuilder")
        self.assertEqual(info["Title"], PDF_CUBE)
        self.assertEqual(info["Subject"], PDF_DESCRIPTION)
        self.assertEqual(info["Page size"], "612 x 792 pts (letter)")
        self.assertEqual(info["Encrypted"], "no")
        pages = self.pdf_pages(path)
        self.assertIn(PDF_CUBE, pages[0])
        self.assertIn(PDF_DESCRIPTION, pages[0])
        self.assertIn("Sum of Amount", pages[0])
        self.assertIn("1,001,536.60", pages[0])  # the grand total
        self.assertRegex(pages[-1], re.escape(PDF_CUBE) + r"\s+-\s+VELM Reports")
        r = run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", path,
                 os.path.join(self.out, "report-page")])
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_a_long_pivot_runs_over_several_pages(self):
        path = self.save("long.pdf", self.admin("GetCubeReport", "rtPDF", "Long"))
        pages = self.pdf_pages(path)
        self.assertGreater(len(pages), 3)
        text = "\f".join(pages)
        labels = re.findall(r"Customer \d{3}", text)
        self.assertEqual(labels, ["Customer %03d" % i for i in range(1, 301)])
        self.assertEqual(text.count("Sum of Amount"), 1)  # headers not repeated
        self.assertRegex(pages[-1], r"Long\s+-\s+VELM Reports")
        self.assertNotRegex("\f".join(pages[:-1]), r"VELM Reports")

    def test_excel_and_word_are_the_reports_html(self):
        excel = self.admin("GetCubeReport", "rtExcel", PDF_CUBE)
        word = self.admin("GetCubeReport", "rtWord", PDF_CUBE)
        self.assertEqual(excel, word)
        self.assertTrue(excel.startswith(b"<!DOCTYPE html>"), excel[:80])
        self.assertNotIn(b"PK\x03\x04", excel[:4])
        text = excel.decode("utf-8")
        # The closing line with its blanks as they stand.
        self.assertIn(PDF_CUBE + "  -  VELM Reports", text)
        path = self.save("report.html", excel)
        dump = self.check_tool(READ_REPORT, "html", "--file", path)
        self.assertIn(PDF_DESCRIPTION, dump)
        # The member named like markup stays text (cut to the column's width).
        self.assertIn(fx.HOSTILE[:13], dump)

    # --- charts -----------------------------------------------------------------

    def test_chart_bitmap_bars_and_pie(self):
        bars = self.save("bars.bmp", self.admin("GetCubeChart", "Bars", "ccBar"))
        self.assertEqual(os.path.getsize(bars), 54 + 3096 * 656)
        self.check_tool(PILLOW_CHECKS, "bmp", bars, "1031", "656", "--back", "240,240,240")
        self.check_tool(PILLOW_CHECKS, "extents", bars, "bar", PALETTE[0], "10", "20", "30")
        self.check_tool(PILLOW_CHECKS, "extents",
                        self.save("hbars.bmp", self.admin("GetCubeChart", "Bars", "ccHorBar")),
                        "horizbar", PALETTE[0], "10", "20", "30")
        pie = self.save("pie.bmp", self.admin("GetCubeChart", "Bars", "ccPie"))
        self.check_tool(PILLOW_CHECKS, "pie", pie, PALETTE[0] + ":10", PALETTE[1] + ":20",
                        PALETTE[2] + ":30")
        for kind in ("ccArea", "ccLine", "ccPoint"):
            path = self.save(kind + ".bmp", self.admin("GetCubeChart", "Bars", kind))
            self.check_tool(PILLOW_CHECKS, "bmp", path, "1031", "656", "--back", "240,240,240")

    def test_filtered_chart(self):
        path = self.save("filtered.bmp", self.admin(
            "GetCubeChartWithFilter", "ccBar",
            self.filters(("Name", "fcStartsWith", "A"), ("Name", "fcEqual", "C")), "Bars"))
        self.check_tool(PILLOW_CHECKS, "extents", path, "bar", PALETTE[0], "10", "30")

    def test_filtered_chart_on_an_unknown_field_faults(self):
        with self.assertRaises(zeep.exceptions.Fault):
            self.admin("GetCubeChartWithFilter", "ccBar",
                       self.filters(("Colour", "fcContains", "x")), "Bars")

    def test_a_cube_without_rows_draws_an_empty_chart(self):
        path = self.save("norows.bmp", self.admin("GetCubeChart", "NoRows", "ccBar"))
        self.check_tool(PILLOW_CHECKS, "bmp", path, "1031", "656", "--back", "240,240,240")
        self.check_tool(PILLOW_CHECKS, "absent", path, *PALETTE)

    # --- icons ----------------------------------------------------------------------

    def test_icon_is_a_baseline_jpeg_of_the_asset(self):
        path = self.save("icon.jpg", self.admin("GetCubeIcon", "Sales"))
        self.check_tool(PILLOW_CHECKS, "jpeg", path, "48", "48", "90", "--like", ICONS,
                        "--index", "7")
        last = self.save("icon54.jpg", self.admin("GetCubeIcon", PDF_CUBE))
        self.check_tool(PILLOW_CHECKS, "jpeg", last, "48", "48", "90", "--like", ICONS,
                        "--index", "54")

    def test_icon_index_outside_the_set_is_empty_with_a_warning(self):
        before = len(self.s.log())
        self.assertIn(self.admin("GetCubeIcon", "Bars"), (None, b""))
        self.wait_line(before, lambda line: "[WARNING]" in line and "Bars" in line)

    # --- many calls at once ------------------------------------------------------

    def test_concurrent_outputs_answer_as_one_call_alone(self):
        """Each call owns its cube, slice, report and chart: 8 clients at once
        get what one call alone gets (the PDF as its text: it carries its
        creation time)."""
        import concurrent.futures

        def pdf_text(data):
            return subprocess.run(["pdftotext", "-layout", "-", "-"], input=data,
                                  capture_output=True, timeout=60).stdout

        calls = [("GetCubeReport", ("rtHTML", "Sales")), ("GetCubeChart", ("Bars", "ccPie")),
                 ("GetCubeReport", ("rtPDF", "Long")), ("GetCubeIcon", ("Sales",))]
        alone = {}
        for op, args in calls:
            data = self.admin(op, *args)
            alone[(op, args)] = pdf_text(data) if args[0] == "rtPDF" else data
        work = calls * 4
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            clients = [fx.client(self.s) for _ in range(8)]
            futures = [pool.submit(lambda i, c: (c, getattr(clients[i % 8].service, c[0])(
                *c[1], "admin", fx.ADMIN_PASSWORD)), i, c) for i, c in enumerate(work)]
            for f in futures:
                (op, args), data = f.result(timeout=600)
                got = pdf_text(data) if args[0] == "rtPDF" else data
                self.assertEqual(got, alone[(op, args)], (op, args))

    # --- another user's cube ----------------------------------------------------

    def test_another_users_cube_answers_nothing(self):
        # The viewer's group holds Sales and Bars, not Items or the PDF cube.
        self.assertTrue(self.viewer("GetCubeReport", "rtHTML", "Sales"))
        self.assertTrue(self.viewer("GetCubeChart", "Bars", "ccBar"))
        before = len(self.s.log())
        for operation, args in [("GetCubeReport", ("rtHTML", "Items")),
                                ("GetCubeReport", ("rtPDF", PDF_CUBE)),
                                ("GetCubePreviewAsHtml", ("Items",)),
                                ("GetCubeChart", ("Items", "ccPie")),
                                ("GetCubeIcon", (PDF_CUBE,)),
                                ("GetCubeReportWithFilter",
                                 ("rtHTML", self.filters(("Name", "fcContains", "o")), "Items")),
                                ("GetCubeChartWithFilter",
                                 ("ccBar", self.filters(("*", "fcContains", "o")), "Items"))]:
            with self.subTest(operation=operation, args=args[:1]):
                self.assertIn(self.viewer(operation, *args), (None, b""))
        self.wait_line(before, lambda line: "[ERROR]" in line)


if __name__ == "__main__":
    unittest.main()
