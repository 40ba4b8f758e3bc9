#!/usr/bin/python3
"""Reads exported pivot documents back with independent readers and checks
them against a GROUP BY of the fact table they were computed from.

    read_exports.py html --db F --file F [--format excel] [--repeat] [--screenshot P]
    read_exports.py xmla --db F --file F
    read_exports.py ods  --db F --file F --header-rows N --header-cols N [--percent]
    read_exports.py html-table --file F     the browser's table, spans filled in, as lines
    read_exports.py ods-table --file F      the sheet odfpy reads, spans filled in, as lines
    read_exports.py xmla-dump --file F      hierarchies, tuples and cells, as lines
    read_exports.py xmla-names --file F     the names a client relies on (name_problems)

The pivot is the one the tests build: rows Region > Product, columns Year,
measure "Sum of Amount" (sum of Amount, shown "%2.2n": 1,234.50); with
--percent the measure shows the percentage of its row's total. HTML is
loaded in headless Chromium and the table the browser built is rebuilt from
its spans; XML for Analysis is parsed with lxml; the spreadsheet with odfpy.
Prints what differs and exits 1 when anything does.
"""

import argparse
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import zipfile

ROWS = ("Region", "Product")
COLS = ("Year",)
MEASURE = "Sum of Amount"
HOSTILE = "<img src=x onerror=alert(1)>"
CHROMIUM = "/usr/bin/chromium-headless-shell"

problems = []


def problem(text):
    problems.append(text)


# ---------------------------------------------------------------- the oracle


def oracle(db):
    """{(row key, col key): sum}: every level pair, totals as None, each
    computed by SQL (a GROUP BY per pair of prefixes)."""
    con = sqlite3.connect(db)
    cells = {}
    for i in range(len(ROWS) + 1):
        for j in range(len(COLS) + 1):
            keys = list(ROWS[:i]) + list(COLS[:j])
            select = ", ".join(keys + ["SUM(Amount)"])
            sql = "SELECT " + select + " FROM sales"
            if keys:
                sql += " GROUP BY " + ", ".join(keys)
            for rec in con.execute(sql):
                row = tuple(str(v) for v in rec[:i]) + (None,) * (len(ROWS) - i)
                col = tuple(str(v) for v in rec[i:i + j]) + (None,) * (len(COLS) - j)
                cells[(row, col)] = rec[-1]
    con.close()
    return cells


def shown(value):
    return "" if value is None else f"{value:,.2f}"


def percent_shown(value, total):
    if value is None:
        return ""
    ratio = 0 if total == 0 else value / total
    return f"{ratio * 100:,.2f}%"


def expected_texts(cells, percent):
    """{(row, col): text} as the grid shows the measure."""
    texts = {}
    for (row, col), value in cells.items():
        if percent:
            texts[(row, col)] = percent_shown(value, cells[(row, (None,) * len(COLS))])
        else:
            texts[(row, col)] = shown(value)
    return texts


def compare(found, cells, percent=False, what="cell"):
    """found: {(row, col): text}; every oracle cell present with its text,
    nothing else but empty cells."""
    texts = expected_texts(cells, percent)
    for key, text in texts.items():
        if key not in found:
            problem(f"{what} {key} missing, expected {text!r}")
        elif found[key] != text:
            problem(f"{what} {key}: {found[key]!r}, expected {text!r}")
    for key, text in found.items():
        if key not in texts and text != "":
            problem(f"{what} {key}: {text!r} where the fact table has no rows")


# ---------------------------------------------------------------- grids from spans


class Slot:
    def __init__(self, text, total, measure, element, first):
        self.text = text
        self.total = total
        self.measure = measure
        self.element = element
        self.first = first  # the slot where the cell starts


def expand(rows):
    """rows: [[(text, rowspan, colspan, total, measure, element)]] as a
    table lists its cells; returns the table of slots with every span
    filled in."""
    grid = {}
    for r, cells in enumerate(rows):
        c = 0
        for text, rowspan, colspan, total, measure, element in cells:
            while (r, c) in grid:
                c += 1
            for dr in range(rowspan):
                for dc in range(colspan):
                    if (r + dr, c + dc) in grid:
                        problem(f"cells overlap at row {r + dr}, column {c + dc}")
                    grid[(r + dr, c + dc)] = Slot(text, total, measure, element,
                                                  dr == 0 and dc == 0)
            c += colspan
    height = max((r for r, _ in grid), default=-1) + 1
    width = max((c for _, c in grid), default=-1) + 1
    table = [[grid.get((r, c)) for c in range(width)] for r in range(height)]
    for r, line in enumerate(table):
        if any(s is None for s in line):
            problem(f"row {r} has holes: the spans do not tile the table")
    return table


def key_of(slots, levels):
    """The values of a header path; a total makes this and every deeper level
    None; a measure caption is no level of its own."""
    values = []
    measure = None
    total = False
    for slot in slots:
        if slot.measure and not slot.total:
            measure = slot.text
            continue
        if slot.total:
            total = True
        values.append(None if total else slot.text)
    if len(values) != levels:
        problem(f"header path {[s.text for s in slots]} has {len(values)} levels, not {levels}")
    return tuple(values), measure


def data_keys(table, header_rows, header_cols):
    """{(row key, col key): slot} of the data area of a rebuilt table."""
    found = {}
    for r in range(header_rows, len(table)):
        row, _ = key_of(table[r][:header_cols], len(ROWS))
        for c in range(header_cols, len(table[r])):
            col, measure = key_of([table[l][c] for l in range(header_rows)], len(COLS))
            if measure != MEASURE:
                problem(f"column {c} stands under measure {measure!r}")
            if (row, col) in found:
                problem(f"two data cells for {(row, col)}")
            found[(row, col)] = table[r][c]
    return found


# ---------------------------------------------------------------- HTML in Chromium


def chromium(args, url):
    profile = tempfile.mkdtemp(prefix="plx-chromium-")
    try:
        command = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--user-data-dir=" + profile] + args + [url]
        run = subprocess.run(command, capture_output=True, timeout=90)
        if run.returncode != 0:
            problem(f"chromium failed ({run.returncode}): {run.stderr.decode()[-2000:]}")
        return run.stdout
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def check_html(opts):
    import lxml.html

    raw = open(opts.file, "rb").read().decode("utf-8")
    url = "file://" + os.path.abspath(opts.file)
    dom = chromium(["--dump-dom"], url).decode("utf-8")
    doc = lxml.html.document_fromstring(dom)

    # What the page declares and holds besides the table.
    if doc.xpath("//script") or "<script" in raw.lower():
        problem("the document holds a script")
    if doc.xpath("//img"):
        problem("a caption became an <img> element")
    if not doc.xpath("//meta[@charset='utf-8']") and not doc.xpath(
            "//meta[@http-equiv='Content-Type' and contains(@content, 'charset=utf-8')]"):
        problem("no UTF-8 declaration")
    if not doc.xpath("//meta[@http-equiv='Content-Security-Policy']"):
        problem("no content security policy")
    excel = opts.format == "excel"
    office = 'xmlns:x="urn:schemas-microsoft-com:office:excel"' in raw
    if excel != office:
        problem(f"office namespaces {'missing' if excel else 'present'}")
    if excel == raw.startswith("<!DOCTYPE html>"):
        problem("HTML5 doctype where it does not belong, or missing")

    tables = doc.xpath("//table")
    if len(tables) != 1:
        problem(f"{len(tables)} tables")
        return
    rows = []
    spans = 0
    for tr in tables[0].xpath(".//tr"):
        cells = []
        for cell in tr:
            classes = (cell.get("class") or "").split()
            rowspan = int(cell.get("rowspan", "1"))
            colspan = int(cell.get("colspan", "1"))
            if cell.tag == "th" and "caption" not in classes and (rowspan > 1 or colspan > 1):
                spans += 1
            cells.append((cell.text_content(), rowspan, colspan,
                          "total" in classes or "grand" in classes, "measure" in classes, cell))
        rows.append(cells)
    table = expand(rows)
    header_rows = len(tables[0].xpath("./thead/tr"))
    header_cols = len(tables[0].xpath("./thead/tr[last()]/th[contains(@class, 'caption')]"))
    if header_cols != len(ROWS):
        problem(f"{header_cols} row header columns")
    found = data_keys(table, header_rows, header_cols)
    cells = oracle(opts.db)
    compare({k: s.text for k, s in found.items()}, cells)

    if opts.repeat and spans:
        problem(f"{spans} header cells span although values are repeated")
    if not opts.repeat and spans == 0:
        problem("no header cell spans although values are not repeated")
    if opts.repeat:
        # Every slot of a header carries the value itself.
        for r in range(header_rows, len(table)):
            for slot in table[r][:header_cols]:
                if not slot.first:
                    problem(f"row {r}: {slot.text!r} is not repeated")

    # Data cells: numbers right-aligned, totals marked.
    for (row, col), slot in found.items():
        classes = (slot.element.get("class") or "").split()
        if "num" not in classes:
            problem(f"data cell {(row, col)} is not right-aligned")
        total = None in row or None in col
        if total != ("total" in classes or "grand" in classes):
            problem(f"data cell {(row, col)} total mark {classes}")
        if excel:
            number = slot.element.get("x:num")
            value = cells.get((row, col))
            if (number is None) != (value is None) or (
                    value is not None and abs(float(number) - value) > 1e-9 * max(1, abs(value))):
                problem(f"data cell {(row, col)} x:num {number!r}, expected {value!r}")
    if ".num{text-align:right}" not in raw:
        problem("the style sheet does not right-align numbers")

    hostile = [s for line in table for s in line if s.text == HOSTILE]
    if not hostile:
        problem("the member named like markup is not shown as text")

    if opts.screenshot:
        chromium(["--screenshot=" + opts.screenshot, "--window-size=900,500"], url)
        from PIL import Image
        image = Image.open(opts.screenshot).convert("L")
        if image.getextrema()[0] > 128:
            problem("the screenshot is blank")


# ---------------------------------------------------------------- XML for Analysis


def check_xmla(opts):
    from lxml import etree

    ns = {"m": "urn:schemas-microsoft-com:xml-analysis:mddataset",
          "xsi": "http://www.w3.org/2001/XMLSchema-instance"}
    root = etree.parse(opts.file).getroot()
    if root.tag != "{%s}root" % ns["m"]:
        problem(f"root element {root.tag}")
    hier = {a.get("name"): [h.get("name") for h in a.findall("m:HierarchyInfo", ns)]
            for a in root.findall("m:OlapInfo/m:AxesInfo/m:AxisInfo", ns)}
    if hier.get("Axis0") != ["Measures"] + list(COLS) or hier.get("Axis1") != list(ROWS):
        problem(f"hierarchies {hier}")
    if [e.get("name") for e in root.findall("m:OlapInfo/m:CellInfo/*", ns)] != [
            "VALUE", "FORMATTED_VALUE"]:
        problem("cell properties")

    def tuples(axis):
        out = []
        for t in root.findall(f"m:Axes/m:Axis[@name='{axis}']/m:Tuples/m:Tuple", ns):
            members = []
            for m in t.findall("m:Member", ns):
                all_member = m.findtext("m:LNum", namespaces=ns) == "0" and \
                    m.findtext("m:UName", namespaces=ns).endswith(".[All]")
                caption = m.findtext("m:Caption", namespaces=ns)
                members.append((m.get("Hierarchy"), None if all_member else caption,
                                m.findtext("m:UName", namespaces=ns)))
            out.append(members)
        return out

    columns = tuples("Axis0")
    rows = tuples("Axis1")
    col_keys = []
    for members in columns:
        if members[0][0] != "Measures" or members[0][1] != MEASURE:
            problem(f"column tuple {members} does not start with the measure")
        col_keys.append(tuple(m[1] for m in members[1:]))
    row_keys = [tuple(m[1] for m in members) for members in rows]

    # Tuple order: grand total first, each region's total before its
    # products, values in their order (totals come before the values).
    cells = oracle(opts.db)
    regions = sorted({r[0] for (r, _) in cells if r[0] is not None}, key=str.casefold)
    want_rows = [(None, None)]
    for region in regions:
        want_rows.append((region, None))
        products = sorted({r[1] for (r, _) in cells if r[0] == region and r[1] is not None},
                          key=str.casefold)
        want_rows += [(region, p) for p in products]
    years = sorted({c[0] for (_, c) in cells if c[0] is not None})
    want_cols = [(None,)] + [(y,) for y in years]
    if row_keys != want_rows:
        problem(f"row tuples {row_keys}, expected {want_rows}")
    if col_keys != want_cols:
        problem(f"column tuples {col_keys}, expected {want_cols}")
    unames = {m[2] for members in rows for m in members}
    if "[Product].[" + HOSTILE + "]" not in unames:
        problem("the member named like markup has no unique name of its own")

    found = {}
    values = {}
    for cell in root.findall("m:CellData/m:Cell", ns):
        ordinal = int(cell.get("CellOrdinal"))
        col, row = ordinal % len(col_keys), ordinal // len(col_keys)
        if row >= len(row_keys):
            problem(f"ordinal {ordinal} beyond the rows")
            continue
        key = (row_keys[row], col_keys[col])
        if key in found:
            problem(f"ordinal {ordinal} twice")
        value = cell.find("m:Value", ns)
        if value.get("{%s}type" % ns["xsi"]) != "xsd:double":
            problem(f"ordinal {ordinal} typed {value.get('{%s}type' % ns['xsi'])}")
        values[key] = float(value.text)
        found[key] = cell.findtext("m:FmtValue", namespaces=ns)
    compare(found, cells, what="XMLA cell")
    for key, value in values.items():
        if key in cells and abs(value - cells[key]) > 1e-9 * max(1, abs(cells[key])):
            problem(f"XMLA value {key}: {value}, expected {cells[key]}")


# ---------------------------------------------------------------- OpenDocument spreadsheet


MIME = b"application/vnd.oasis.opendocument.spreadsheet"


def elements(node):
    """The child elements of an odfpy node, without its text nodes."""
    return [e for e in node.childNodes if getattr(e, "qname", None)]


def check_ods(opts):
    from odf import opendocument, table as odftable, teletype
    from odf.namespaces import OFFICENS, TABLENS

    raw = open(opts.file, "rb").read()
    with zipfile.ZipFile(opts.file) as z:
        first = z.infolist()[0]
        if first.filename != "mimetype" or first.compress_type != zipfile.ZIP_STORED or \
                first.extra != b"" or z.read("mimetype") != MIME:
            problem("mimetype is not the first entry, stored, without extra fields")
        if z.testzip() is not None:
            problem("a damaged entry")
    if raw[30:38] != b"mimetype" or raw[38:38 + len(MIME)] != MIME:
        problem("the archive does not begin with its mimetype")

    doc = opendocument.load(opts.file)
    meta = doc.meta
    creator = [teletype.extractText(e) for e in elements(meta) if e.qname[1] == "creator"]
    initial = [teletype.extractText(e) for e in elements(meta) if e.qname[1] == "initial-creator"]
    language = [teletype.extractText(e) for e in elements(meta) if e.qname[1] == "language"]
    if creator != ["KaldrosBuilder"] or initial != ["KaldrosBuilder"] or language != ["en"]:
        problem(f"meta: creator {creator}, initial creator {initial}, language {language}")

    sheets = doc.spreadsheet.getElementsByType(odftable.Table)
    if len(sheets) != 1:
        problem(f"{len(sheets)} sheets")
        return
    rows = []
    values = {}
    for r, tr in enumerate(sheets[0].getElementsByType(odftable.TableRow)):
        cells = []
        c = 0
        for cell in elements(tr):
            if cell.qname[1] not in ("table-cell", "covered-table-cell"):
                continue
            repeat = int(cell.getAttrNS(TABLENS, "number-columns-repeated") or 1)
            for _ in range(repeat):
                if cell.qname[1] == "table-cell":
                    text = teletype.extractText(cell)
                    rowspan = int(cell.getAttrNS(TABLENS, "number-rows-spanned") or 1)
                    colspan = int(cell.getAttrNS(TABLENS, "number-columns-spanned") or 1)
                    total = text in ("Total", "Grand total")
                    cells.append((text, rowspan, colspan, total, text == MEASURE, cell))
                    values[(r, c)] = (cell.getAttrNS(OFFICENS, "value-type"),
                                      cell.getAttrNS(OFFICENS, "value"))
                c += 1
        rows.append(cells)
    # Covered cells are the places the spans fill in: leave them to expand.
    table = expand(rows)
    found = data_keys(table, opts.header_rows, opts.header_cols)
    cells = oracle(opts.db)
    compare({k: s.text for k, s in found.items()}, cells, percent=opts.percent)

    # The numbers themselves, for a spreadsheet to compute with.
    for r in range(opts.header_rows, len(table)):
        for c in range(opts.header_cols, len(table[r])):
            row, _ = key_of(table[r][:opts.header_cols], len(ROWS))
            col, _ = key_of([table[l][c] for l in range(opts.header_rows)], len(COLS))
            kind, number = values.get((r, c), (None, None))
            value = cells.get((row, col))
            if value is None:
                if kind is not None:
                    problem(f"empty cell {(row, col)} holds a {kind}")
                continue
            want = value
            if opts.percent:
                total = cells[(row, (None,) * len(COLS))]
                want = 0 if total == 0 else value / total
            if kind != ("percentage" if opts.percent else "float") or number is None or \
                    abs(float(number) - want) > 1e-9 * max(1, abs(want)):
                problem(f"cell {(row, col)} holds {kind} {number}, expected {want}")

    north = [s for line in table for s in line if s.text == "North" and s.first]
    if len(north) != 1 or sum(1 for line in table for s in line if s.text == "North") != 4:
        problem("North does not span its four rows")
    if not any(s.text == HOSTILE for line in table for s in line):
        problem("the member named like markup is not kept as text")


def line_text(text):
    """A text on one line: backslash, tab and line feed escaped; no cell: <none>."""
    if text is None:
        return "<none>"
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def html_table(opts):
    """Prints the table Chromium built, a line per row, every slot with its
    cell's text, separated by tabs."""
    import lxml.html

    dom = chromium(["--dump-dom"], "file://" + os.path.abspath(opts.file)).decode("utf-8")
    doc = lxml.html.document_fromstring(dom)
    if doc.xpath("//script") or doc.xpath("//img"):
        problem("the document holds a script or an image")
    tables = doc.xpath("//table")
    rows = []
    for tr in (tables[0].xpath(".//tr") if len(tables) == 1 else []):
        rows.append([(cell.text_content(), int(cell.get("rowspan", "1")),
                      int(cell.get("colspan", "1")), False, False, cell) for cell in tr])
    for line in expand(rows):
        print("\t".join(line_text(slot.text if slot else None) for slot in line))


def ods_table(opts):
    """Prints the sheet odfpy reads as html-table prints the browser's table."""
    from odf import opendocument, table as odftable, teletype

    doc = opendocument.load(opts.file)
    sheets = doc.spreadsheet.getElementsByType(odftable.Table)
    if len(sheets) != 1:
        problem(f"{len(sheets)} sheets")
        return
    from odf.namespaces import TABLENS
    rows = []
    for tr in sheets[0].getElementsByType(odftable.TableRow):
        cells = []
        for cell in elements(tr):
            if cell.qname[1] == "table-cell":
                cells.append((teletype.extractText(cell),
                              int(cell.getAttrNS(TABLENS, "number-rows-spanned") or 1),
                              int(cell.getAttrNS(TABLENS, "number-columns-spanned") or 1),
                              False, False, cell))
        rows.append(cells)
    for line in expand(rows):
        print("\t".join(line_text(slot.text if slot else None) for slot in line))


def xmla_dump(opts):
    """Prints per axis its hierarchies ("H Axis0 name\tname") and its tuples
    ("T Axis0 caption\tcaption"), then every cell ("C ordinal\ttext"); with
    --names, every member unique name with its caption, once ("U uname\tcaption")."""
    from lxml import etree

    ns = {"m": "urn:schemas-microsoft-com:xml-analysis:mddataset"}
    root = etree.parse(opts.file).getroot()
    for a in root.findall("m:OlapInfo/m:AxesInfo/m:AxisInfo", ns):
        names = [line_text(h.get("name")) for h in a.findall("m:HierarchyInfo", ns)]
        print("H " + a.get("name") + " " + "\t".join(names))
    for a in root.findall("m:Axes/m:Axis", ns):
        for t in a.findall("m:Tuples/m:Tuple", ns):
            captions = [line_text(m.findtext("m:Caption", namespaces=ns))
                        for m in t.findall("m:Member", ns)]
            print("T " + a.get("name") + " " + "\t".join(captions))
    for cell in root.findall("m:CellData/m:Cell", ns):
        print("C " + cell.get("CellOrdinal") + "\t" +
              line_text(cell.findtext("m:FmtValue", namespaces=ns)))
    if opts.names:
        shown = {}
        for m in root.findall("m:Axes/m:Axis/m:Tuples/m:Tuple/m:Member", ns):
            shown.setdefault(m.findtext("m:UName", namespaces=ns),
                             line_text(m.findtext("m:Caption", namespaces=ns)))
        for uname, caption in shown.items():
            print("U " + line_text(uname) + "\t" + caption)


def name_problems(root, measures="Measures"):
    """What a client could not trust in the names of an XML for Analysis
    document (an lxml root): hierarchy names that meet, letter case
    ignored; a hierarchy called as the measures that holds anything but
    them; a member unique name with more than one caption, level name or
    level number; two tuples of one axis made of the same members."""
    ns = {"m": "urn:schemas-microsoft-com:xml-analysis:mddataset"}
    out = []
    names = [h.get("name") for h in root.findall("m:OlapInfo/m:AxesInfo/m:AxisInfo/m:HierarchyInfo",
                                                 ns)]
    if len({n.casefold() for n in names}) != len(names):
        out.append(f"hierarchy names meet: {names}")
    seen = {}
    for axis in root.findall("m:Axes/m:Axis", ns):
        tuples = set()
        for t in axis.findall("m:Tuples/m:Tuple", ns):
            key = []
            for m in t.findall("m:Member", ns):
                uname = m.findtext("m:UName", namespaces=ns)
                shown = (m.get("Hierarchy"), m.findtext("m:Caption", namespaces=ns),
                         m.findtext("m:LName", namespaces=ns), m.findtext("m:LNum", namespaces=ns))
                if seen.setdefault(uname, shown) != shown:
                    out.append(f"{uname} stands as {seen[uname]} and as {shown}")
                if m.get("Hierarchy") == measures and shown[2] != f"[{measures}].[{measures}]":
                    out.append(f"{uname} in the measures' hierarchy is no measure")
                key.append(uname)
            if tuple(key) in tuples:
                out.append(f"{axis.get('name')} has the tuple {key} twice")
            tuples.add(tuple(key))
    return out


def xmla_names(opts):
    from lxml import etree

    for text in name_problems(etree.parse(opts.file).getroot()):
        problem(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["html", "xmla", "ods", "html-table", "ods-table", "xmla-dump",
                                           "xmla-names"])
    parser.add_argument("--db")
    parser.add_argument("--file", required=True)
    parser.add_argument("--format", default="html")
    parser.add_argument("--repeat", action="store_true")
    parser.add_argument("--screenshot")
    parser.add_argument("--header-rows", type=int, default=0)
    parser.add_argument("--header-cols", type=int, default=0)
    parser.add_argument("--percent", action="store_true")
    parser.add_argument("--names", action="store_true")
    opts = parser.parse_args()
    {"html": check_html, "xmla": check_xmla, "ods": check_ods, "html-table": html_table,
     "ods-table": ods_table, "xmla-dump": xmla_dump, "xmla-names": xmla_names}[opts.kind](opts)
    for text in problems[:40]:
        print("PROBLEM " + text)
    if len(problems) > 40:
        print(f"... and {len(problems) - 40} more")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
