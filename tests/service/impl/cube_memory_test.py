"""The memory of the cubes the real daemon loads, through zeep: large
uncached reports at once hand their memory back to the system when they
end.

usage: cube_memory_test.py PATH-OF-Pellandrix2Services PATH-OF-cube_layout_tool"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()
LAYOUT_TOOL = os.path.abspath(sys.argv.pop(1))

import unittest  # noqa: E402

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
