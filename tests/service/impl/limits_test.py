"""What one call of the real daemon may build, through zeep: a grid, chart
or report past MaxGridCells, a report past MaxReportPages, a document past
MaxResponseBytes and a call past MaxCallMemoryBytes end in the operation's
error form (reports: an error line naming the limit and an empty answer;
charts: a fault), before the work is done; and SIGTERM stops the daemon
within seconds while a long call runs. The limits are set low in each
daemon's settings, so the data stays small.

usage: limits_test.py PATH-OF-Pellandrix2Services"""

import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()

import unittest  # noqa: E402

import zeep.exceptions  # noqa: E402

import harness  # noqa: E402
import sales_fixture  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)
REPORTS = ["rtHTML", "rtXML", "rtPDF", "rtExcel"]


class Service(sales_fixture.SalesService):
    """A daemon with the given limits and the cubes of the tests: "Small"
    (rows Region, 3 regions), "Wide" (rows Customer by columns Product, 200
    by 12) and "Long" (rows Customer, 200 rows), all the sum of Amount, from
    their fact query."""

    def __init__(self, settings):
        super().__init__(PROGRAM, settings)
        self.cube("Small", "Region")
        self.cube("Wide", "Customer", "Product")
        self.cube("Long", "Customer")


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
        finally:
            service.close()

    def test_every_answer_is_within_the_answer_limit_and_charts_within_the_memory_budget(self):
        # A chart's bitmap is 2,031,030 bytes (2,708,040 as base64): past
        # either limit it is refused, as a fault, before it is drawn.
        for settings, limit in [({"MaxResponseBytes": "900000"}, "MaxResponseBytes"),
                                ({"MaxCallMemoryBytes": "400000"}, "MaxCallMemoryBytes")]:
            service = Service(settings)
            try:
                s = service.s
                for call, args in [(s.GetCubeChart, ("Small", "ccBar")),
                                   (s.GetCubeChartWithFilter, ("ccPie", [], "Small"))]:
                    with self.subTest(limit=limit, chart=args[1]):
                        with self.assertRaises(zeep.exceptions.Fault) as caught:
                            call(*args, *ADMIN)
                        self.assertIn(limit, caught.exception.message)
                # What fits is still answered.
                self.assertTrue(s.GetCubeReport("rtHTML", "Small", *ADMIN))
                self.assertTrue(s.GetCubeIcon("Small", *ADMIN))
            finally:
                service.close()

        # Lists past the limit: the caught list an error line and nothing,
        # the others a fault; a report's HTML document is refused while its
        # pages are laid out, before the document is written.
        service = Service({"MaxResponseBytes": "100000", "MaxReportPages": "100000"})
        try:
            s = service.s
            with service.d.db() as db:
                db.executemany("INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES (?,?)",
                               [("Source %03d" % i, "SELECT * FROM Sales -- " + "x" * 1000)
                                for i in range(300)])
                source = db.execute("SELECT MIN(FactSourceID) FROM PellandrixFactSources"
                                    ).fetchone()[0]
                db.executemany("INSERT INTO PellandrixCubeInfos (CubeIcon, CubeID, "
                               "CubeDescription, FactSourceID) VALUES (0,?,'',?)",
                               [("Cube %04d " % i + "c" * 90, source) for i in range(1200)])
            self.refused(service, "MaxResponseBytes", s.GetDataSources, *ADMIN)
            with self.assertRaises(zeep.exceptions.Fault) as caught:
                s.GetCubeList(*ADMIN)
            self.assertEqual(caught.exception.message,
                             "The answer would be larger than MaxResponseBytes (100000 bytes)")
            answer, errors = service.errors(s.GetCubeReport, "rtExcel", "Long", *ADMIN)
            self.assertFalse(answer)
            self.assertEqual(errors, ["The report could not be prepared: The document would be "
                                      "larger than MaxResponseBytes allows"])
            # Within the limit every answer is whole.
            with service.d.db() as db:
                db.execute("DELETE FROM PellandrixCubeInfos WHERE CubeID LIKE 'Cube %'")
                db.execute("DELETE FROM PellandrixFactSources WHERE Name LIKE 'Source %'")
            self.assertEqual(sorted(s.GetCubeList(*ADMIN)), ["Long", "Small", "Wide"])
            self.assertEqual([x.Name for x in s.GetDataSources(*ADMIN)], ["Sales"])
            self.assertTrue(s.GetCubeReport("rtExcel", "Small", *ADMIN))
        finally:
            service.close()

    def test_filters_past_the_condition_limit_are_refused_and_the_others_pass_their_rows(self):
        service = Service({})
        try:
            s = service.s
            source = [x.ID for x in s.GetDataSources(*ADMIN) if x.Name == "Sales"][0]
            # The rows the filters below pass, selected by the fact query.
            s.AddCubeDataSource("Passed", "SELECT * FROM Sales WHERE Amount IN (2, 4, 5, 6) AND "
                                "(Customer LIKE '%7' OR Customer LIKE 'customer 01%')",
                                *ADMIN)
            passed = [x.ID for x in s.GetDataSources(*ADMIN) if x.Name == "Passed"][0]
            self.assertNotEqual(source, passed)
            s.AddCube("Oracle", "", passed, *ADMIN)
            s.AddDimension("Oracle", {"FieldName": "Region", "DisplayText": "", "Width": 80},
                           "mpRow", *ADMIN)
            s.AddMeasure("Oracle", {"FieldName": "Amount", "DisplayText": "", "MeasureType":
                                    "mtSum", "Width": 80}, "mpColumn", *ADMIN)

            def value(condition, low, high=0):
                return {"FieldName": "Amount", "FilterCondition": condition,
                        "FilterType": "ftValue", "TextValue": "", "LowValue": low,
                        "HighValue": high}

            def text(condition, what):
                return {"FieldName": "Customer", "FilterCondition": condition,
                        "FilterType": "ftText", "TextValue": what, "LowValue": 0,
                        "HighValue": 0}

            # Amount in {2, 4, 5, 6}, through each kind of value condition,
            # and the customers ending in 7 or starting "customer 01".
            amounts = [value("fcEqual", 2), value("fcBetween", 4, 5), value("fcGreater", 5.5),
                       value("fcLower", -100), value("fcLowerOrEqual", -1)]
            customers = [text("fcEndsWith", "7"), text("fcStartsWith", "customer 01")]
            # The page is titled with its cube's name: the oracle's as the other's.
            oracle = s.GetCubeReport("rtHTML", "Oracle", *ADMIN)
            self.assertIn(b"<title>Oracle</title>", oracle)
            oracle = oracle.replace(b"<title>Oracle</title>", b"<title>Small</title>")
            at_limit = amounts + customers + [value("fcEqual", 6)] * (1000 - 7)
            item = service.client.get_type("{urn:PellandrixServicesIntf}TCubeFilter")
            array = service.client.get_type("{urn:PellandrixServicesIntf}TCubeFilterArray")

            def wire(filters):
                return array([item(**f) for f in filters])

            self.assertNotEqual(oracle, s.GetCubeReport("rtHTML", "Small", *ADMIN))
            for filters in (amounts + customers, customers + amounts, at_limit):
                with self.subTest(filters=len(filters)):
                    self.assertEqual(s.GetCubeReportWithFilter("rtHTML", wire(filters), "Small",
                                                               *ADMIN), oracle)
            # Past the limit: an error line and nothing, before the cube opens;
            # the chart a fault.
            many = [value("fcEqual", k) for k in range(10000)]
            self.refused(service, "more than the limit MaxFilterConditions of 1000",
                         s.GetCubeReportWithFilter, "rtHTML", wire(many), "Small", *ADMIN)
            with self.assertRaises(zeep.exceptions.Fault) as caught:
                s.GetCubeChartWithFilter("ccBar", wire(many[:1001]), "Small", *ADMIN)
            self.assertEqual(caught.exception.message, "The filter has 1001 conditions, more "
                             "than the limit MaxFilterConditions of 1000")
        finally:
            service.close()


class Stop(unittest.TestCase):
    @staticmethod
    def customer_daemon(cube, rows, customers):
        """A daemon and its zeep service with the cube (rows Customer, the sum
        of Amount) of a fact table of `rows` rows over `customers` customers,
        from its fact query."""
        d = daemon.Daemon(PROGRAM, settings={"UseCaching": "0"})
        try:
            s = daemon.zeep_client(d).service
            s.GetCubeList(*ADMIN)
            with d.db() as db:
                db.execute("CREATE TABLE Facts AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < %d) SELECT 'C' || (i %% %d) AS "
                           "Customer, i %% 13 AS Amount FROM n" % (rows - 1, customers))
            s.AddCubeDataSource("Facts", "SELECT * FROM Facts", *ADMIN)
            source = [x.ID for x in s.GetDataSources(*ADMIN) if x.Name == "Facts"][0]
            s.AddCube(cube, "", source, *ADMIN)
            s.AddDimension(cube, {"FieldName": "Customer", "DisplayText": "", "Width": 80},
                           "mpRow", *ADMIN)
            s.AddMeasure(cube, {"FieldName": "Amount", "DisplayText": "", "MeasureType":
                                "mtSum", "Width": 80}, "mpColumn", *ADMIN)
        except BaseException:
            d.close()
            raise
        return d, s

    def test_sigterm_ends_a_long_call_and_the_daemon_within_seconds(self):
        # Three million rows and a report of 100,000 rows (about 2,200 pages):
        # loading and printing them takes the call far longer than the stop may.
        d, s = self.customer_daemon("Slow", 3000000, 100000)
        try:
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
            # The client is told that the call was cut short, not sent an
            # empty report.
            self.assertIsInstance(answers[0], zeep.exceptions.Fault, answers)
            self.assertEqual(answers[0].message, "The call was cancelled: the service is stopping")
        finally:
            d.close()

    def test_sigterm_lets_an_answer_being_sent_finish_and_takes_no_new_call(self):
        import socket
        # An XML for Analysis document of 60,000 rows, over 20 MB as it travels.
        d, s = self.customer_daemon("Big", 60000, 60000)
        try:
            body = ('<?xml version="1.0" encoding="utf-8"?><e:Envelope xmlns:e="http://schemas'
                    '.xmlsoap.org/soap/envelope/"><e:Body><m:GetCubeReport xmlns:m="urn:'
                    'PellandrixServicesIntf-IPellandrixServices"><ReportType>rtXML</ReportType>'
                    '<CubeName>Big</CubeName><Username>admin</Username><Password>%s</Password>'
                    '</m:GetCubeReport></e:Body></e:Envelope>' % daemon.ADMIN_PASSWORD).encode()
            client = socket.socket()
            # A small window, so that the answer stays on its way until read.
            client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
            client.settimeout(harness.CALL_TIMEOUT)
            client.connect(("127.0.0.1", d.port))
            client.sendall(b"POST /soap/IPellandrixServices HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           b"Content-Type: text/xml\r\nContent-Length: %d\r\n\r\n" % len(body)
                           + body)
            answer = client.recv(65536)
            while b"\r\n\r\n" not in answer:
                answer += client.recv(65536)
            head, rest = answer.split(b"\r\n\r\n", 1)
            length = int(head.lower().split(b"content-length: ", 1)[1].split(b"\r\n")[0])
            self.assertGreater(length, 4 * 1024 * 1024)
            # The answer is on its way, and held up by this client: stop now.
            d.proc.send_signal(signal.SIGTERM)
            time.sleep(1)
            with self.assertRaises(OSError):
                socket.create_connection(("127.0.0.1", d.port), timeout=2).close()
            while len(rest) < length:
                data = client.recv(1 << 20)
                if not data:
                    break
                rest += data
            client.close()
            self.assertEqual(len(rest), length, "the answer was cut")
            self.assertTrue(rest.endswith(b"</SOAP-ENV:Envelope>"))
            self.assertEqual(d.proc.wait(timeout=harness.CALL_TIMEOUT), 0)
            self.assertIn("Disposing service", d.svc_log())
        finally:
            d.close()


if __name__ == "__main__":
    unittest.main()
