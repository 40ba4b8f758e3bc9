"""The daemon with its repository and its fact table in one SQLite file, as
the demo set-up has them: a fact read longer than any lock wait beside
clients that list, report and edit; a writer of another program holding the
file; a repository table that cannot be read; a date filter on a column the
facts do not have."""

import daemon

PROGRAM = daemon.program_path()

import base64  # noqa: E402
import sqlite3  # noqa: E402
import threading  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402

import zeep.exceptions  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)
LISTED = ["Alpha", "Beta", "Gamma", "Slow"]
EDITORS = 6
# How long the long fact read takes: longer than the lock wait SQLite
# connections had before it was a setting.
LONG_READ_SECONDS = 7


def counting_sql(n):
    return ("SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
            "SELECT x + 1 FROM c WHERE x < %d) SELECT x FROM c)" % n)


def slow_fact_sql(seconds):
    """Fact SQL whose first row takes about `seconds`: its read transaction
    is open all that time, as a long fact read's is. Timed here with the
    same SQLite library the daemon reads it with."""
    probe = sqlite3.connect(":memory:")
    n = 200000
    while True:
        started = time.monotonic()
        probe.execute(counting_sql(n)).fetchone()
        took = time.monotonic() - started
        if took > 0.3:
            break
        n *= 4
    probe.close()
    return ("SELECT Region, Amount FROM sales WHERE (%s) > 0"
            % counting_sql(int(n * seconds / took)))


def report_bytes(answer):
    return base64.b64decode(answer) if isinstance(answer, str) else (answer or b"")


class OneFileUnderLoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = daemon.Daemon(PROGRAM)
        cls.client = daemon.zeep_client(cls.d)
        cls.service = cls.client.service
        daemon.fill_fixture(cls.d, lambda: cls.service.GetCubeList(*ADMIN))
        with cls.d.db() as db:
            db.execute("CREATE TABLE sales (Region VARCHAR(20), Product VARCHAR(20), "
                       "OrderDate DATE, Amount DOUBLE)")
            db.executemany("INSERT INTO sales VALUES (?,?,?,?)",
                           [("North", "Tea", "2019-06-01", 10.5),
                            ("South", "Coffee", "2019-06-02", 20.0),
                            ("North", "Coffee", "2019-07-01", 7.25)])
            db.execute("INSERT INTO PellandrixFactSources (FactSourceID, Name, SqlQuery) "
                       "VALUES (3, 'Slow', ?)", (slow_fact_sql(LONG_READ_SECONDS),))
            db.execute("INSERT INTO PellandrixCubeInfos (AutoID, CubeIcon, CubeID, "
                       "CubeDescription, FactSourceID) VALUES (5, 0, 'Slow', 'long read', 3)")
            db.executemany("INSERT INTO PellandrixCubeInfos (CubeIcon, CubeID, CubeDescription,"
                           " FactSourceID) VALUES (0, ?, 'edited', 1)",
                           [("Edit%d" % i,) for i in range(EDITORS)])
        cls.listed = sorted(LISTED + ["Edit%d" % i for i in range(EDITORS)])
        # Regions on the rows: a report that holds them has its rows.
        cls.service.AddDimension("Alpha", {"FieldName": "Region", "DisplayText": "Region",
                                           "Width": 80}, "mpRow", *ADMIN)
        with cls.d.db() as db:
            db.execute("UPDATE PellandrixCubeInfos SET CubeObject = (SELECT CubeObject FROM "
                       "PellandrixCubeInfos WHERE CubeID = 'Alpha') WHERE CubeID IN "
                       "('Gamma', 'Slow')")

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def dimension(self, field):
        return {"FieldName": field, "DisplayText": field, "Width": 80}

    def errors_since(self, start):
        """The error lines from `start` on, once a marker call shows that
        the lines of every call before it have arrived."""
        marker = "marker%d" % start
        self.service.CanEditCube(marker, *ADMIN)
        self.d.wait_for("Check rights for editing cube %s for admin" % marker, since=start)
        return [l for l in self.d.log_since(start) if "\t[ERROR]\t" in l]

    def test_a_long_fact_read_blocks_no_reader_and_no_writer(self):
        start = self.d.settled_count(self.service)
        slow = {}

        def long_read():
            service = daemon.zeep_client(self.d).service
            slow["answer"] = report_bytes(service.GetCubeReport("rtHTML", "Slow", *ADMIN))
            slow["done"] = time.monotonic()

        reader = threading.Thread(target=long_read)
        reader.start()
        self.d.wait_for("Getting cube Slow", since=start)
        time.sleep(0.5)  # the fact query has begun
        problems, calls = [], []
        lock = threading.Lock()

        def client(n):
            service = daemon.zeep_client(self.d).service
            cube = "Edit%d" % n
            while reader.is_alive():
                try:
                    listed = sorted(service.GetCubeList(*ADMIN) or [])
                    report = report_bytes(service.GetCubeReport("rtHTML", "Alpha", *ADMIN))
                    service.AddDimension(cube, self.dimension("Region"), "mpRow", *ADMIN)
                    service.DropDimension(cube, 0, "mpRow", *ADMIN)
                    with lock:
                        calls.append(time.monotonic())
                        if listed != self.listed:
                            problems.append("cube list %r" % listed)
                        if b"North" not in report:
                            problems.append("empty report")
                except Exception as e:  # noqa: BLE001 (every fault counts)
                    with lock:
                        problems.append(repr(e))

        clients = [threading.Thread(target=client, args=(n,)) for n in range(EDITORS)]
        for t in clients:
            t.start()
        for t in clients:
            t.join()
        reader.join()
        self.assertEqual(problems, [])
        self.assertIn(b"North", slow["answer"])
        # The clients' rounds ran while the fact read went on.
        self.assertTrue(any(t < slow["done"] for t in calls), calls)
        errors = self.errors_since(start)
        self.assertEqual([l for l in errors if "locked" in l], [])
        self.assertEqual(errors, [])

    def test_a_writer_of_another_program_is_waited_for(self):
        # Longer than the lock wait connections had before it was a setting;
        # this daemon waits up to the default of the setting.
        holder = sqlite3.connect(self.d.repository, timeout=30, isolation_level=None,
                                 check_same_thread=False)
        holder.execute("BEGIN IMMEDIATE")
        holder.execute("UPDATE sales SET Amount = Amount")
        released = threading.Timer(6, holder.execute, ("COMMIT",))
        released.start()
        try:
            # Readers go on meanwhile; the edit waits for the writer.
            self.assertEqual(sorted(self.service.GetCubeList(*ADMIN)), self.listed)
            self.service.AddDimension("Beta", self.dimension("Product"), "mpColumn", *ADMIN)
            self.assertEqual(self.service.GetCubeDimensions("Beta", "mpColumn", *ADMIN),
                             ["ProductDim"])
        finally:
            released.join()
            holder.close()
        self.service.DropDimension("Beta", 0, "mpColumn", *ADMIN)

    def test_a_repository_table_that_cannot_be_read_is_an_error_not_an_empty_list(self):
        with self.d.db() as db:
            db.execute("ALTER TABLE PellandrixCubeInfos RENAME COLUMN FilterExpression TO Gone")
        try:
            start = self.d.settled_count(self.service)
            with self.assertRaises(zeep.exceptions.Fault) as caught:
                self.service.GetCubeList(*ADMIN)
            self.assertIn("The repository table PellandrixCubeInfos cannot be read",
                          caught.exception.message)
            # A report keeps its empty answer, with the reason as its line.
            self.assertEqual(report_bytes(self.service.GetCubeReport("rtHTML", "Alpha", *ADMIN)),
                             b"")
            errors = self.errors_since(start)
            self.assertTrue(any("The repository table PellandrixCubeInfos cannot be read" in l
                                for l in errors), errors)
            self.assertFalse(any("doesn't exist" in l for l in errors), errors)
        finally:
            with self.d.db() as db:
                db.execute("ALTER TABLE PellandrixCubeInfos RENAME COLUMN Gone TO FilterExpression")

    def test_a_date_filter_on_a_missing_column_is_an_error_line(self):
        with self.d.db() as db:
            db.execute("UPDATE PellandrixCubeInfos SET FilterExpression = "
                       "'01/01/2019 > NoSuchDate < 31/12/2019' WHERE CubeID = 'Gamma'")
        try:
            start = self.d.settled_count(self.service)
            self.assertEqual(report_bytes(self.service.GetCubeReport("rtHTML", "Gamma", *ADMIN)),
                             b"")
            errors = self.errors_since(start)
            self.assertTrue(any("no such column" in l and "NoSuchDate" in l for l in errors),
                            errors)
            # The same filter on a column the facts have narrows the rows.
            with self.d.db() as db:
                db.execute("UPDATE PellandrixCubeInfos SET FilterExpression = "
                           "'01/06/2019 > OrderDate < 30/06/2019' WHERE CubeID = 'Gamma'")
            report = report_bytes(self.service.GetCubeReport("rtHTML", "Gamma", *ADMIN))
            self.assertIn(b"South", report)
        finally:
            with self.d.db() as db:
                db.execute("UPDATE PellandrixCubeInfos SET FilterExpression = NULL "
                           "WHERE CubeID = 'Gamma'")


if __name__ == "__main__":
    unittest.main()
