"""What one call of the real daemon may build, through zeep: a grid, chart
or report past MaxGridCells, a report past MaxReportPages, a document past
MaxResponseBytes and a call past MaxCallMemoryBytes end in the operation's
error form (reports: an error line naming the limit and an empty answer;
charts: a fault), before the work is done; and SIGTERM stops the daemon
within seconds while a long call runs. The limits are set low in each
daemon's settings, so the data stays small.

usage: limits_test.py PATH-OF-Pellandrix2Services"""

import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()

import unittest  # noqa: E402

import zeep.exceptions  # noqa: E402

import harness  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)
REPORTS = ["rtHTML", "rtXML", "rtPDF", "rtExcel"]


class Service:
    """A daemon with the given limits and the cubes of the tests: "Small"
    (rows Region, 3 regions), "Wide" (rows Customer by columns Product, 200
    by 12) and "Long" (rows Customer, 200 rows), all the sum of Amount, from
    their fact query."""

    def __init__(self, settings):
        self.d = daemon.Daemon(PROGRAM, settings=dict(settings, UseCaching="0"))
        self.client = daemon.zeep_client(self.d)
        self.s = self.client.service
        self.s.GetCubeList(*ADMIN)
        with self.d.db() as db:
            db.execute("CREATE TABLE Sales (Region TEXT, Customer TEXT, Product TEXT, "
                       "Amount DOUBLE)")
            db.executemany("INSERT INTO Sales VALUES (?,?,?,?)", [
                ("R%d" % (i % 3), "Customer %03d" % (i % 200), "P%02d" % (i % 12), i % 7)
                for i in range(2400)])
        self.s.AddCubeDataSource("Sales", "SELECT * FROM Sales", *ADMIN)
        source = [x.ID for x in self.s.GetDataSources(*ADMIN) if x.Name == "Sales"][0]
        for cube, rows, columns in [("Small", "Region", None), ("Wide", "Customer", "Product"),
                                    ("Long", "Customer", None)]:
            self.s.AddCube(cube, "", source, *ADMIN)
            self.s.AddDimension(cube, {"FieldName": rows, "DisplayText": "", "Width": 80},
                                "mpRow", *ADMIN)
            if columns:
                self.s.AddDimension(cube, {"FieldName": columns, "DisplayText": "", "Width": 80},
                                    "mpColumn", *ADMIN)
            self.s.AddMeasure(cube, {"FieldName": "Amount", "DisplayText": "", "MeasureType":
                                     "mtSum", "Width": 80}, "mpColumn", *ADMIN)

    def errors(self, call, *args):
        """The call's answer and the error lines it wrote."""
        start = self.d.settled_count(self.s)
        answer = call(*args)
        end = self.d.settled_count(self.s)
        return answer, [line.split("\t[ERROR]\t", 1)[1] for line in
                        self.d.log_since(start)[:end - start] if "\t[ERROR]\t" in line]

    def close(self):
        self.d.close()


class Limits(unittest.TestCase):
    def refused(self, service, limit, call, *args):
        answer, errors = service.errors(call, *args)
        self.assertEqual(len(answer or b""), 0, "an answer was sent")
        self.assertEqual(len(errors), 1, errors)
        self.assertIn(limit, errors[0])

    def test_a_grid_past_the_cell_limit_is_refused_before_it_is_laid_out(self):
        service = Service({"MaxGridCells": "1000"})
        try:
            s = service.s
            for kind in REPORTS:
                with self.subTest(report=kind):
                    self.refused(service, "MaxGridCells", s.GetCubeReport, kind, "Wide", *ADMIN)
                    self.assertTrue(s.GetCubeReport(kind, "Small", *ADMIN))
            self.refused(service, "MaxGridCells", s.GetCubeReportWithFilter, "rtHTML", [],
                         "Wide", *ADMIN)
            with self.assertRaises(zeep.exceptions.Fault) as caught:
                s.GetCubeChart("Wide", "ccBar", *ADMIN)
            self.assertIn("more than the limit MaxGridCells of 1000", caught.exception.message)
            self.assertTrue(s.GetCubeChart("Small", "ccBar", *ADMIN))
        finally:
            service.close()

    def test_a_report_past_the_page_limit_and_a_document_past_the_answer_limit(self):
        service = Service({"MaxReportPages": "2", "MaxResponseBytes": "30000"})
        try:
            s = service.s
            self.refused(service, "MaxReportPages", s.GetCubeReport, "rtPDF", "Long", *ADMIN)
            self.refused(service, "MaxReportPages", s.GetCubeReport, "rtExcel", "Long", *ADMIN)
            self.assertTrue(s.GetCubeReport("rtPDF", "Small", *ADMIN))
            # The XML for Analysis of 200 rows is larger than the answer may be.
            self.refused(service, "MaxResponseBytes", s.GetCubeReport, "rtXML", "Long", *ADMIN)
            self.assertTrue(s.GetCubeReport("rtXML", "Small", *ADMIN))
        finally:
            service.close()

    def test_an_allocation_failure_is_caught_where_the_operation_catches_errors(self):
        # The call's memory budget fails its allocations as the allocator
        # would: the caught operations answer with an error line and nothing.
        service = Service({"MaxCallMemoryBytes": "1000"})
        try:
            s = service.s
            for kind in REPORTS:
                with self.subTest(report=kind):
                    self.refused(service, "MaxCallMemoryBytes", s.GetCubeReport, kind, "Long",
                                 *ADMIN)
            self.refused(service, "MaxCallMemoryBytes", s.GetCubeReportWithFilter, "rtHTML", [],
                         "Long", *ADMIN)
            self.refused(service, "MaxCallMemoryBytes", s.GetCubePreviewAsHtml, "Long", *ADMIN)
            self.assertTrue(s.GetCubeChart("Long", "ccBar", *ADMIN))
        finally:
            service.close()


class Stop(unittest.TestCase):
    def test_sigterm_ends_a_long_call_and_the_daemon_within_seconds(self):
        d = daemon.Daemon(PROGRAM, settings={"UseCaching": "0"})
        try:
            s = daemon.zeep_client(d).service
            s.GetCubeList(*ADMIN)
            with d.db() as db:
                # Three million rows and a report of 100,000 rows (about 2,200
                # pages): loading and printing them takes the call far longer
                # than the stop may.
                db.execute("CREATE TABLE Big AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < 2999999) SELECT 'C' || (i % 100000) "
                           "AS Customer, i % 13 AS Amount FROM n")
            s.AddCubeDataSource("Big", "SELECT * FROM Big", *ADMIN)
            source = [x.ID for x in s.GetDataSources(*ADMIN) if x.Name == "Big"][0]
            s.AddCube("Slow", "", source, *ADMIN)
            s.AddDimension("Slow", {"FieldName": "Customer", "DisplayText": "", "Width": 80},
                           "mpRow", *ADMIN)
            s.AddMeasure("Slow", {"FieldName": "Amount", "DisplayText": "", "MeasureType":
                                  "mtSum", "Width": 80}, "mpColumn", *ADMIN)
            answers = []

            def report():
                try:
                    answers.append(daemon.zeep_client(d).service.GetCubeReport(
                        "rtPDF", "Slow", *ADMIN))
                except Exception as e:  # noqa: BLE001  (a connection cut by the stop)
                    answers.append(e)

            call = threading.Thread(target=report)
            call.start()
            d.wait_for("CubeReport [Slow] requested as [rtPDF]")
            time.sleep(1)
            started = time.monotonic()
            self.assertEqual(d.stop(timeout=harness.CALL_TIMEOUT * 4), 0)
            stopped = time.monotonic() - started
            call.join(timeout=harness.CALL_TIMEOUT)
            self.assertFalse(call.is_alive())
            self.assertLess(stopped, 10, "the stop waited for the call")
            self.assertIn("Disposing service", d.svc_log())
            d.wait_for("The call was cancelled: the service is stopping")
        finally:
            d.close()


if __name__ == "__main__":
    unittest.main()
