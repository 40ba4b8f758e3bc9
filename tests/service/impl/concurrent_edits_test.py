"""Layout edits of one cube made at once through zeep: 32 clients of one
daemon, and two daemons behind one repository file. Every call that was
answered without a fault left its edit in the stored layout.

usage: concurrent_edits_test.py PATH-OF-Pellandrix2Services [sqlite]
       concurrent_edits_test.py PATH-OF-Pellandrix2Services mariadb MARIADB-STATE-FILE"""

import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()
KIND = sys.argv.pop(1) if len(sys.argv) > 1 else "sqlite"
MARIADB_STATE = sys.argv.pop(1) if KIND == "mariadb" else None

import unittest  # noqa: E402

import harness  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)
FIELDS = 16


def storm(daemons, cube, calls):
    """Runs the calls (daemon index, operation, arguments) each on a client of
    its own, all released at once; returns the faults."""
    clients = [daemon.zeep_client(daemons[i % len(daemons)]) for i in range(len(calls))]
    start = threading.Barrier(len(calls))
    faults = []

    def run(n, which, operation, args):
        service = clients[n].service
        start.wait(timeout=harness.CALL_TIMEOUT)
        try:
            getattr(service, operation)(cube, *args, *ADMIN)
        except Exception as e:  # noqa: BLE001  (every failure is reported)
            faults.append("%s %s: %s" % (operation, args[0], e))

    threads = [threading.Thread(target=run, args=(n,) + call) for n, call in enumerate(calls)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=harness.CALL_TIMEOUT * 4)
        assert not t.is_alive(), "a call did not end"
    return faults


def edits(daemons):
    """Sixteen measures and sixteen dimensions, every one on a field of its own."""
    calls = []
    for i in range(FIELDS):
        calls.append((i % len(daemons), "AddMeasure",
                      ({"FieldName": "m%d" % i, "DisplayText": "", "MeasureType": "mtSum",
                        "Width": 80}, "mpColumn")))
        calls.append((i % len(daemons), "AddDimension",
                      ({"FieldName": "d%d" % i, "DisplayText": "", "Width": 80},
                       "mpRow" if i % 2 else "mpColumn")))
    return calls


class ConcurrentEdits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xpn = None
        if KIND == "mariadb":
            import pymysql
            login = daemon.mariadb_login(MARIADB_STATE)
            cls.database = "plx_edits_%d" % os.getpid()
            cls.admin = pymysql.connect(autocommit=True, **login)
            cls.admin.cursor().execute("CREATE DATABASE `%s` CHARACTER SET utf8mb4" %
                                       cls.database)
            cls.xpn = {"DbType": "MySql", "Server": "127.0.0.1", "Database": cls.database,
                       "Username": login["user"], "Port": str(login["port"]),
                       "Password": login["password"]}
        cls.d = daemon.Daemon(PROGRAM, xpn=cls.xpn)
        cls.service = daemon.zeep_client(cls.d).service
        cls.service.GetCubeList(*ADMIN)  # the daemon makes its tables
        columns = ", ".join(["m%d DOUBLE" % i for i in range(FIELDS)] +
                            ["d%d VARCHAR(10)" % i for i in range(FIELDS)])
        rows = ", ".join(["%d" % i for i in range(FIELDS)] + ["'v%d'" % i for i in range(FIELDS)])
        if KIND == "mariadb":
            cur = cls.admin.cursor()
            cur.execute("CREATE TABLE `%s`.Wide (%s)" % (cls.database, columns))
            cur.execute("INSERT INTO `%s`.Wide VALUES (%s)" % (cls.database, rows))
        else:
            with cls.d.db() as db:
                db.execute("CREATE TABLE Wide (%s)" % columns)
                db.execute("INSERT INTO Wide VALUES (%s)" % rows)
        cls.service.AddCubeDataSource("Wide", "SELECT * FROM Wide", *ADMIN)
        cls.source = [s.ID for s in cls.service.GetDataSources(*ADMIN) if s.Name == "Wide"][0]

    @classmethod
    def tearDownClass(cls):
        cls.d.close()
        if KIND == "mariadb":
            cls.admin.cursor().execute("DROP DATABASE `%s`" % cls.database)
            cls.admin.close()

    def assert_every_edit_kept(self, cube, faults):
        self.assertEqual(faults, [])
        s = self.service
        measures = list(s.GetCubeMeasures(cube, *ADMIN) or [])
        dims = (list(s.GetCubeDimensions(cube, "mpColumn", *ADMIN) or []) +
                list(s.GetCubeDimensions(cube, "mpRow", *ADMIN) or []))
        self.assertEqual(sorted(measures), sorted("m%dMeasure" % i for i in range(FIELDS)))
        self.assertEqual(sorted(dims), sorted("d%dDim" % i for i in range(FIELDS)))
        columns = list(s.GetCubeDimensions(cube, "mpColumn", *ADMIN) or [])
        self.assertEqual(sorted(columns), sorted("d%dDim" % i for i in range(0, FIELDS, 2)))

    def test_thirty_two_edits_of_one_cube_at_once_are_all_kept(self):
        self.service.AddCube("Storm", "", self.source, *ADMIN)
        start = self.d.log_count()
        self.assert_every_edit_kept("Storm", storm([self.d], "Storm", edits([self.d])))
        self.assertFalse([line for line in self.d.log_since(start) if "[ERROR]" in line])

    def test_two_daemons_behind_one_repository_keep_every_edit(self):
        other = daemon.Daemon(PROGRAM, xpn=self.xpn or {"DbType": "SQLite",
                                                        "Database": self.d.repository})
        try:
            self.service.AddCube("Shared", "", self.source, *ADMIN)
            both = [self.d, other]
            self.assert_every_edit_kept("Shared", storm(both, "Shared", edits(both)))
        finally:
            other.close()


if __name__ == "__main__":
    unittest.main()
