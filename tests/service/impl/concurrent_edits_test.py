"""Layout edits of one cube made at once through zeep: 32 clients of one
daemon, two daemons behind one repository file, and (given the desktop's
cube editor test program) the desktop program's Save racing the daemon's
edits on the same repository. Every call that was answered without a fault
left its edit in the stored layout; a desktop save that would replace an
edit made after the cube was opened there is refused with its message.

usage: concurrent_edits_test.py PATH-OF-Pellandrix2Services [sqlite [PATH-OF-cube_editor_window]]
       concurrent_edits_test.py PATH-OF-Pellandrix2Services mariadb MARIADB-STATE-FILE"""

import os
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()
KIND = sys.argv.pop(1) if len(sys.argv) > 1 else "sqlite"
MARIADB_STATE = sys.argv.pop(1) if KIND == "mariadb" else None
EDITOR_WINDOW = sys.argv.pop(1) if KIND == "sqlite" and len(sys.argv) > 1 else None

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
            cls.admin, cls.database, cls.xpn = daemon.mariadb_repository(MARIADB_STATE,
                                                                        "plx_edits")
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


class Desktop:
    """The desktop's cube editor in server mode on the daemon's repository
    file: it opens the cube "Sales", lays it out (Year on the columns, the
    sum of Amount) and saves when `go` is called; `saved` waits for its end
    and returns whether the save was made, and the messages it showed."""

    def __init__(self, d):
        self.folder = tempfile.mkdtemp(prefix="plx-desk-")
        with open(os.path.join(self.folder, "Pellandrix.ini"), "w") as f:
            f.write("[Params]\nMode=1\nUseCaching=0\n")
        with open(os.path.join(self.folder, "Pellandrix.xpn"), "w") as f:
            f.write("<Config><Storvelin><Server></Server><Database>%s</Database>"
                    '<Username Text=""/><Password Text=""/><Port>0</Port><DbType>SQLite</DbType>'
                    "</Storvelin></Config>" % d.repository)
        self.signal = os.path.join(self.folder, "go")
        self.proc = subprocess.Popen(
            [EDITOR_WINDOW, self.folder, "--save-layout-after", self.signal],
            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if line.strip() != "opened":
            self.proc.kill()
            raise AssertionError("the editor did not open the cube: %r %s" %
                                 (line, self.proc.stderr.read()))

    def go(self):
        open(self.signal, "w").close()

    def saved(self):
        out, err = self.proc.communicate(timeout=harness.CALL_TIMEOUT * 4)
        self.assertion = err
        if self.proc.returncode not in (0, 3):
            raise AssertionError("the editor ended with %d: %s%s" % (self.proc.returncode, out, err))
        return self.proc.returncode == 0, [line for line in out.splitlines() if line]


@unittest.skipIf(EDITOR_WINDOW is None, "no desktop editor program given")
class DesktopRace(unittest.TestCase):
    ROWS = 8

    @classmethod
    def setUpClass(cls):
        cls.d = daemon.Daemon(PROGRAM)
        cls.service = daemon.zeep_client(cls.d).service
        cls.service.GetCubeList(*ADMIN)
        with cls.d.db() as db:
            db.execute("CREATE TABLE Race (Region TEXT, Year INTEGER, Amount DOUBLE, %s)" %
                       ", ".join("r%d TEXT" % i for i in range(cls.ROWS)))
            db.execute("INSERT INTO Race VALUES ('North', 2024, 5, %s)" %
                       ", ".join("'x%d'" % i for i in range(cls.ROWS)))
        cls.service.AddCubeDataSource("Race", "SELECT * FROM Race", *ADMIN)
        cls.source = [s.ID for s in cls.service.GetDataSources(*ADMIN) if s.Name == "Race"][0]

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def fresh_cube(self):
        if "Sales" in list(self.service.GetCubeList(*ADMIN) or []):
            self.service.DropCube("Sales", *ADMIN)
        self.service.AddCube("Sales", "", self.source, *ADMIN)

    def layout(self):
        s = self.service
        measures = list(s.GetCubeMeasures("Sales", *ADMIN) or [])
        rows = list(s.GetCubeDimensions("Sales", "mpRow", *ADMIN) or [])
        return measures, rows

    def test_a_desktop_save_after_the_service_edited_is_refused_and_loses_nothing(self):
        self.fresh_cube()
        desktop = Desktop(self.d)
        self.service.AddDimension("Sales", {"FieldName": "r0", "DisplayText": "", "Width": 80},
                                  "mpRow", *ADMIN)
        desktop.go()
        saved, messages = desktop.saved()
        self.assertFalse(saved)
        self.assertEqual(len(messages), 1, messages)
        self.assertIn("Another user or program saved a layout of cube Sales", messages[0])
        self.assertEqual(self.layout(), ([], ["r0Dim"]))

    def test_desktop_saves_racing_the_service_lose_no_edit(self):
        for round in range(3):
            with self.subTest(round=round):
                self.fresh_cube()
                desktop = Desktop(self.d)
                calls = [(0, "AddDimension", ({"FieldName": "r%d" % i, "DisplayText": "",
                                               "Width": 80}, "mpRow"))
                         for i in range(self.ROWS)]
                racer = threading.Thread(target=desktop.go)
                racer.start()
                faults = storm([self.d], "Sales", calls)
                racer.join()
                saved, messages = desktop.saved()
                self.assertEqual(faults, [])
                measures, rows = self.layout()
                # Every answered edit is kept, and the desktop's layout is
                # there exactly when it was told it was saved.
                self.assertEqual(sorted(r for r in rows if r.startswith("r")),
                                 sorted("r%dDim" % i for i in range(self.ROWS)))
                self.assertEqual(len(measures), 1 if saved else 0, (saved, messages, measures))
                self.assertEqual(messages == [], saved, messages)


if __name__ == "__main__":
    unittest.main()
