"""The real daemon (tests/service/host/daemon.py) with a small sales fact
table in its repository file and a data source "Sales" over it, driven by
zeep: the fixture of the tests of the service's limits. Cubes are added
from the fact query, or from a cache file that the desktop's cube writer
(tests/service/container/support/cube_layout_tool) makes, as the cube pool
keeps them."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)
import harness  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)


class SalesService:
    """A daemon with the settings (UseCaching off unless given) and `rows`
    facts: Region R0-R2 (row % 3), Customer of `customers` (row % customers,
    numbered with as many digits as the largest needs), Product P00-P11
    (row % 12) and Amount (row % 7)."""

    def __init__(self, program, settings=None, rows=2400, customers=200):
        self.d = daemon.Daemon(program, settings=dict({"UseCaching": "0"}, **(settings or {})))
        self.client = daemon.zeep_client(self.d)
        self.s = self.client.service
        self.s.GetCubeList(*ADMIN)
        customer = "Customer %%0%dd" % len(str(customers - 1))
        with self.d.db() as db:
            db.execute("CREATE TABLE Sales (Region TEXT, Customer TEXT, Product TEXT, "
                       "Amount DOUBLE)")
            db.executemany("INSERT INTO Sales VALUES (?,?,?,?)", (
                ("R%d" % (i % 3), customer % (i % customers), "P%02d" % (i % 12), i % 7)
                for i in range(rows)))
        self.s.AddCubeDataSource("Sales", "SELECT * FROM Sales", *ADMIN)
        self.source = [x.ID for x in self.s.GetDataSources(*ADMIN) if x.Name == "Sales"][0]

    def cube(self, name, rows, columns=None):
        """A cube of the facts: the rows field, the columns field if any, the
        sum of Amount."""
        self.s.AddCube(name, "", self.source, *ADMIN)
        self.s.AddDimension(name, {"FieldName": rows, "DisplayText": "", "Width": 80}, "mpRow",
                            *ADMIN)
        if columns:
            self.s.AddDimension(name, {"FieldName": columns, "DisplayText": "", "Width": 80},
                                "mpColumn", *ADMIN)
        self.s.AddMeasure(name, {"FieldName": "Amount", "DisplayText": "", "MeasureType": "mtSum",
                                 "Width": 80}, "mpColumn", *ADMIN)

    def cached_cube(self, tool, name, rows, columns):
        """The same cube with its cache file and layout written by the
        desktop's cube writer `tool`."""
        cache = os.path.join(self.d.folder, "Cache")
        os.makedirs(cache, exist_ok=True)
        layout = os.path.join(self.d.folder, name + ".layout")
        subprocess.run([tool, "--fact", self.d.repository, "--sql", "SELECT * FROM Sales",
                        "--out", layout, "--cache", os.path.join(cache, name + ".cube"),
                        "--rows", rows, "--cols", columns, "--measure", "Amount=Sum of Amount"],
                       check=True, timeout=harness.CALL_TIMEOUT)
        with self.d.db() as db, open(layout, "rb") as f:
            db.execute("INSERT INTO PellandrixCubeInfos (CubeIcon, CubeID, CubeDescription, "
                       "CubeObject, FactSourceID, FilterExpression) VALUES (0, ?, '', ?, ?, '')",
                       (name, f.read(), self.source))

    def errors(self, call, *args):
        """The call's answer and the error lines it wrote."""
        start = self.d.settled_count(self.s)
        answer = call(*args)
        end = self.d.settled_count(self.s)
        return answer, [line.split("\t[ERROR]\t", 1)[1] for line in
                        self.d.log_since(start)[:end - start] if "\t[ERROR]\t" in line]

    def close(self):
        self.d.close()
