#!/usr/bin/python3
"""The default bounds of one call against a large cube that they must let
through: the 1,000,000-row demo facts laid out as 5,000 rows by 50 columns
(250,000 data cells, each the sum of Amount over 4 fact rows), cached as the
demo cube is, served by the real daemon of a release build with no Max* key
in its settings. One call each of GetCubeReport rtHTML, rtPDF,
rtXML and rtExcel and of GetCubeChart (ccBar), one after another; prints for
each its wall time, the size of the document it answered (a PDF's pages by
poppler's pdfinfo), the daemon's peak RSS during the call (from the RSS at
its start, which keeps what the allocator holds from earlier calls), and any
error line it wrote. Every call must answer a document and write no error
line.

Manual, bounded (a few minutes at most; each call times out after 300 s):
    python3 bench/service/default_limits_bench.py [BUILD-DIR]   (default build/)
The demo file is made once by scripts/make_demo_data.py (PLX_DEMO_DB names
an existing one).
"""

import base64
import os
import re
import subprocess
import sys
import time
import urllib.error

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import outputs_bench as ob  # noqa: E402  (envelope, post, the daemon, the demo data)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ob.SOURCE, "build"))
ROWS, COLUMNS = 5000, 50
# Every row and column member meets every other: row n % 5,000, column
# (n / 5,000) % 50 of fact row n.
CUBE = {"name": "Wide1M", "description": "One million sales, 5,000 by 50",
        "sql": "SELECT *, printf('Row %%04d', rowid %% %d) AS RowGroup, printf('Column %%02d',"
               " (rowid / %d) %% %d) AS ColumnGroup FROM sales" % (ROWS, ROWS, COLUMNS),
        "rows": "RowGroup", "cols": "ColumnGroup"}
CALLS = [("rtHTML", "GetCubeReport", [("ReportType", "rtHTML"), ("CubeName", CUBE["name"])]),
         ("rtPDF", "GetCubeReport", [("ReportType", "rtPDF"), ("CubeName", CUBE["name"])]),
         ("rtXML", "GetCubeReport", [("ReportType", "rtXML"), ("CubeName", CUBE["name"])]),
         ("rtExcel", "GetCubeReport", [("ReportType", "rtExcel"), ("CubeName", CUBE["name"])]),
         ("chart ccBar", "GetCubeChart", [("Cubename", CUBE["name"]), ("ChartType", "ccBar")])]


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1))


def reset_peak_rss(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def settled_log(d, start, marker):
    """The daemon's log lines from `start` on, once every line of the calls
    made so far has arrived (the line of a marker call comes after them)."""
    cube = "settle-%s" % marker
    ob.post(d.url, "CanDropCube", [("CubeName", cube)])
    line = "Check rights for editing cube %s for admin" % cube
    d.wait_for(line, since=start)
    lines = d.log_since(start)
    return lines[:max(i for i, text in enumerate(lines) if line in text)]


def main():
    print("load average before: %.1f %.1f %.1f" % os.getloadavg(), flush=True)
    d, _, _ = ob.demo_daemon(BUILD, cube=CUBE)
    failed = []
    try:
        pid = d.proc.pid
        print("daemon started, before any call: peak RSS %.0f MiB" % (peak_rss_kib(pid) / 1024),
              flush=True)
        # The first call opens the cube from its cache file.
        began = time.monotonic()
        ob.post(d.url, "GetCubeReport", CALLS[0][2])
        print("  warm-up rtHTML (opens the cube) %.2f s, peak RSS %.0f MiB"
              % (time.monotonic() - began, peak_rss_kib(pid) / 1024), flush=True)
        highest = 0
        for n, (label, operation, parts) in enumerate(CALLS):
            ob.wait_idle(pid)
            reset_peak_rss(pid)
            start = d.log_count()
            began = time.monotonic()
            fault = None
            try:
                body = ob.post(d.url, operation, parts)
            except urllib.error.HTTPError as e:
                body = b""
                found = re.search(rb"<faultstring>(.*?)</faultstring>", e.read(), re.S)
                fault = found.group(1).decode(errors="replace") if found else "HTTP %d" % e.code
            took = time.monotonic() - began
            peak = peak_rss_kib(pid)
            highest = max(highest, peak)
            found = re.search(rb"<return[^>]*>(.*?)</return>", body, re.S)
            document = base64.b64decode(found.group(1)) if found else b""
            errors = [line.split("\t[ERROR]\t", 1)[1] for line in settled_log(d, start, n)
                      if "\t[ERROR]\t" in line]
            ok = fault is None and not errors and len(document) > 0
            pages = ""
            if ok and label == "rtPDF":
                pdf = os.path.join(d.folder, "answer.pdf")
                with open(pdf, "wb") as f:
                    f.write(document)
                info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
                found = re.search(r"^Pages:\s+(\d+)", info, re.M)
                pages = ", %s pages" % (found.group(1) if found else "? (pdfinfo read no page)")
            if ok and label in ("rtHTML", "rtXML") and not all(
                    name in document for name in (b"Row %04d" % (ROWS - 1),
                                                  b"Column %02d" % (COLUMNS - 1))):
                errors = ["the last row or column is missing from the document"]
                ok = False
            if not ok:
                failed.append(label)
            print("  %-12s %7.2f s  answer %9.2f MiB (%.2f MiB as sent%s)  peak RSS %6.0f MiB  %s"
                  % (label, took, len(document) / 2**20, len(body) / 2**20, pages, peak / 1024,
                     "answers" if ok else "FAILED: " + (fault or "; ".join(errors) or
                                                       "an empty answer")), flush=True)
        print("highest peak RSS of a call: %.0f MiB" % (highest / 1024))
    finally:
        d.close()
    print("load average after: %.1f %.1f %.1f" % os.getloadavg())
    print("%d of %d calls answer %dx%d cells with the default limits%s"
          % (len(CALLS) - len(failed), len(CALLS), ROWS, COLUMNS,
             "" if not failed else ": " + ", ".join(failed) + " did not"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
