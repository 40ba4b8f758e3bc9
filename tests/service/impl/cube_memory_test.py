"""The memory of the cubes the real daemon loads, through zeep and suds: a
call refused because the server's memory is spent is answered as busy
(HTTP 503 with Retry-After, a fault saying so) by every output, never as
the empty answer of a cube that is not there; and large uncached reports at
once hand their memory back to the system when they end.

usage: cube_memory_test.py PATH-OF-Pellandrix2Services PATH-OF-cube_layout_tool"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()
LAYOUT_TOOL = os.path.abspath(sys.argv.pop(1))

import unittest  # noqa: E402

import http.client  # noqa: E402
import zeep.exceptions  # noqa: E402
from suds.client import Client as SudsClient  # noqa: E402

import harness  # noqa: E402
from memory_probe import (at_once, reset_peak, sanitizer_of, small_quarantine,  # noqa: E402
                          status_kib)

ADMIN = ("admin", daemon.ADMIN_PASSWORD)


def status_mib(pid, key="VmRSS"):
    return status_kib(pid, key) / 1024


class LabelsService:
    """A daemon with `rows` facts of Region (10 values), a distinct Label of
    40 characters per row and Amount, and the cube "Labels" on them (rows
    Region, the sum of Amount): a grid of ten rows over a cube whose
    dictionary of labels is as large as its facts."""

    def __init__(self, rows, settings=None):
        self.d = daemon.Daemon(PROGRAM, settings=dict({"UseCaching": "0"}, **(settings or {})))
        try:
            self.s = daemon.zeep_client(self.d).service
            self.s.GetCubeList(*ADMIN)
            with self.d.db() as db:
                db.execute("CREATE TABLE Labels (Region TEXT, Label TEXT, Amount DOUBLE)")
                db.executemany("INSERT INTO Labels VALUES (?,?,?)",
                               (("Region %d" % (i % 10), "Label %034d" % i, i % 7)
                                for i in range(rows)))
            self.s.AddCubeDataSource("Labels", "SELECT * FROM Labels", *ADMIN)
            source = [x.ID for x in self.s.GetDataSources(*ADMIN) if x.Name == "Labels"][0]
            self.s.AddCube("Labels", "", source, *ADMIN)
            self.s.AddDimension("Labels", {"FieldName": "Region", "DisplayText": "",
                                           "Width": 80}, "mpRow", *ADMIN)
            self.s.AddMeasure("Labels", {"FieldName": "Amount", "DisplayText": "",
                                         "MeasureType": "mtSum", "Width": 80}, "mpColumn", *ADMIN)
        except BaseException:
            self.d.close()
            raise

    def report(self, kind="rtHTML"):
        """The report through a client of its own (a connection of its own)."""
        return daemon.zeep_client(self.d).service.GetCubeReport(kind, "Labels", *ADMIN)

    def close(self):
        self.d.close()


# Every output operation, with its arguments for a cube name: an answer of
# bytes, empty when the cube does not open.
OUTPUTS = [
    ("GetCubeReport", lambda cube: ("rtHTML", cube)),
    ("GetCubeReport", lambda cube: ("rtXML", cube)),
    ("GetCubeReport", lambda cube: ("rtPDF", cube)),
    ("GetCubeReportWithFilter",
     lambda cube: ("rtHTML", [{"FieldName": "Region", "FilterCondition": "fcStartsWith",
                               "FilterType": "ftText", "TextValue": "Region",
                               "LowValue": 0, "HighValue": 0}], cube)),
    ("GetCubeChart", lambda cube: (cube, "ccBar")),
    ("GetCubeChartWithFilter",
     lambda cube: ("ccBar", [{"FieldName": "Region", "FilterCondition": "fcStartsWith",
                              "FilterType": "ftText", "TextValue": "Region",
                              "LowValue": 0, "HighValue": 0}], cube)),
]


class Refusals(unittest.TestCase):
    """A budget that no report of the cube fits in: every output of it is
    answered busy, in the form clients tell from the empty answer that a
    cube outside the list gets."""

    @classmethod
    def setUpClass(cls):
        cls.service = LabelsService(20000, {"MaxServiceMemoryBytes": str(1 << 20)})

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def test_every_output_of_a_cube_past_the_budget_is_answered_busy(self):
        zeep_service = daemon.zeep_client(self.service.d).service
        suds_service = SudsClient(self.service.d.wsdl, cache=None).service
        for operation, args in OUTPUTS:
            with self.subTest(operation, args=args("")[:-1]):
                # No such cube: an empty answer, as before.
                self.assertFalse(getattr(zeep_service, operation)(*args("Nothing"), *ADMIN))
                with self.assertRaises(zeep.exceptions.Fault) as refused:
                    getattr(zeep_service, operation)(*args("Labels"), *ADMIN)
                self.assertIn("The service is busy", refused.exception.message)
                # suds sees the status: no answer, and not a SOAP 500.
                with self.assertRaises(Exception) as refused:
                    getattr(suds_service, operation)(*args("Labels"), *ADMIN)
                self.assertIn("503", str(refused.exception))

    def test_a_refusal_is_a_503_with_retry_after(self):
        body = ('<?xml version="1.0" encoding="utf-8"?><e:Envelope xmlns:e="http://schemas'
                '.xmlsoap.org/soap/envelope/"><e:Body><m:GetCubeReport xmlns:m="urn:'
                'PellandrixServicesIntf-IPellandrixServices"><ReportType>rtHTML</ReportType>'
                '<CubeName>Labels</CubeName><Username>admin</Username><Password>%s</Password>'
                '</m:GetCubeReport></e:Body></e:Envelope>' % daemon.ADMIN_PASSWORD)
        c = http.client.HTTPConnection("127.0.0.1", self.service.d.port,
                                       timeout=harness.CALL_TIMEOUT)
        try:
            c.request("POST", "/soap/IPellandrixServices", body.encode(),
                      {"Content-Type": "text/xml; charset=utf-8"})
            r = c.getresponse()
            text = r.read().decode()
        finally:
            c.close()
        self.assertEqual((r.status, r.getheader("Retry-After")), (503, "1"))
        self.assertIn("<faultstring>The service is busy: ", text)
        # Nothing stays taken: the operations that fit are answered.
        self.assertIn("Labels", self.service.s.GetCubeList(*ADMIN))


class MemoryAfterLoads(unittest.TestCase):
    """Reports that each load the cube's facts (UseCaching=0), at once: their
    dictionaries are made on the threads of the load, and the daemon hands
    all of it back when the reports end, not only what its main arena held."""

    ROWS, CALLS = 100000, 8
    # What the allocator may keep once the trim after the last call has run.
    SETTLED_MIB = 32

    @classmethod
    def setUpClass(cls):
        small_quarantine()
        cls.service = LabelsService(cls.ROWS)

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def test_reports_at_once_hand_their_memory_back(self):
        whole = self.service.report()
        self.assertIn(b"Region 9", whole)
        pid = self.service.d.proc.pid
        time.sleep(2)  # the trim after the last output
        before = status_mib(pid)
        reset_peak(pid)
        answers = at_once(self.CALLS, lambda k: self.service.report())
        self.assertEqual(answers, [whole] * self.CALLS)
        settled = self.SETTLED_MIB
        kind = sanitizer_of(pid)
        if kind == "tsan":
            return  # its shadow memory stays with the heap's peak
        if kind == "asan":
            # Its shadow of the heap, an eighth of the peak, stays resident.
            settled += (status_mib(pid, "VmHWM") - before) / 8
        deadline = time.monotonic() + 15
        while status_mib(pid) - before > settled and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertLessEqual(status_mib(pid) - before, settled,
                             "%.0f MiB before the reports, %.0f at their peak"
                             % (before, status_mib(pid, "VmHWM")))


if __name__ == "__main__":
    unittest.main()
