"""The cube service with cubes to answer about, as the output tests need it:
the real daemon in a program folder of its own (tests/service/host/daemon.py)
whose SQLite database holds both the server repository and the fact tables,
cubes laid out by the desktop's writer (cube_layout_tool), and a zeep client.

Only loopback is reached: the outside-client harness refuses everything else."""

import os
import sqlite3
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "host"))

import daemon  # noqa: E402  (imports the loopback guard)

# The readers the outputs are read back with.
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
READ_EXPORTS = os.path.join(SOURCE, "tests", "views", "grid", "read_exports.py")
READ_REPORT = os.path.join(SOURCE, "tests", "views", "grid", "read_report.py")
PILLOW_CHECKS = os.path.join(SOURCE, "tests", "platform", "gfx", "pillow_checks.py")
PYTHON = "/usr/bin/python3"
MD = {"m": "urn:schemas-microsoft-com:xml-analysis:mddataset"}

TYPES = "{urn:PellandrixServicesIntf}"
ADMIN_PASSWORD = daemon.ADMIN_PASSWORD
VIEWER_PASSWORD = "viewer-pw"
HOSTILE = "<img src=x onerror=alert(1)>"

# The fact rows of the pivot tests' sales table (read_exports.py computes its
# oracle from the same table): Year, Region, Product, Quantity, Amount.
SALES = [
    (2022, "North", "Bolt", 3, 30.5),
    (2022, "North", "Nut", 1, 1234.5),
    (2022, "South", "Bolt", 2, 20.25),
    (2023, "North", "Bolt", 4, 40.0),
    (2023, "North", HOSTILE, 1, 7.75),
    (2023, "South", "Glue \"Extra\"", 5, 55.5),
    (2023, "South", "Nut", 2, 3.0),
    (2023, "Z\u00fcrich & Co", "Bolt", 6, 60.0),
    (2024, "North", "Nut", 2, 2.5),
    (2024, "South", "Glue \"Extra\"", 1, 11.1),
    (2024, "Z\u00fcrich & Co", "Nut", 3, 999999.99),
    (2024, "Z\u00fcrich & Co", "Bolt", 1, 0.01),
    (2022, "North", "Bolt", 1, 1.5),
    (2024, "South", "Nut", 7, 70.0),
]


class Service:
    """A program folder with the settings, the database and the daemon."""

    def __init__(self, program, layout_tool, settings=None):
        self.daemon = daemon.Daemon(program, settings=settings, start=False)
        self.layout_tool = layout_tool
        self.dir = self.daemon.folder
        self.db = self.daemon.repository

    # --- data ---------------------------------------------------------------
    def execute(self, sql, rows=()):
        con = sqlite3.connect(self.db)
        with con:
            if rows:
                con.executemany(sql, rows)
            else:
                con.execute(sql)
        con.close()

    def add_sales(self):
        """The table "sales" with the rows of SALES."""
        self.execute("CREATE TABLE sales (Year INTEGER, Region VARCHAR(40), Product VARCHAR(40),"
                     " Quantity INTEGER, Amount DOUBLE)")
        self.execute("INSERT INTO sales VALUES (?, ?, ?, ?, ?)", SALES)

    def query(self, sql, args=()):
        con = sqlite3.connect(self.db)
        try:
            return con.execute(sql, args).fetchall()
        finally:
            con.close()

    def layout(self, sql, rows=(), cols=(), measures=(), cache=None, highlights=()):
        """The CubeObject bytes of a pivot over the SQL (sums of the measures);
        highlights: (measure index, "HIGHLIGHTS" element) pairs, the rules of
        those measures."""
        out = os.path.join(self.dir, "layout.xml")
        args = [self.layout_tool, "--fact", self.db, "--sql", sql, "--out", out]
        if rows:
            args += ["--rows", ",".join(rows)]
        if cols:
            args += ["--cols", ",".join(cols)]
        for field, caption in measures:
            args += ["--measure", f"{field}={caption}"]
        for measure, element in highlights:
            rules = os.path.join(self.dir, "highlights%d.xml" % measure)
            with open(rules, "w") as f:
                f.write('<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n' + element)
            args += ["--highlights", "%d=%s" % (measure, rules)]
        if cache:
            args += ["--cache", cache]
        subprocess.run(args, check=True, timeout=300)
        with open(out, "rb") as f:
            return f.read()

    def add_cube(self, name, sql, layout, description="", icon=0, group=None):
        """A data source and a cube on it, as the desktop stores them; the
        cube's AutoID, linked to the group when one is given."""
        con = sqlite3.connect(self.db)
        with con:
            cur = con.execute("INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES (?, ?)",
                              (name + " source", sql))
            source = cur.lastrowid
            cur = con.execute(
                "INSERT INTO PellandrixCubeInfos (CubeIcon, CubeID, CubeDescription, CubeObject,"
                " FactSourceID, FilterExpression) VALUES (?, ?, ?, ?, ?, '')",
                (icon, name, description, layout, source))
            cube = cur.lastrowid
            if group is not None:
                con.execute("INSERT INTO PellandrixUserGroupsCubes (UserGroupsId, CubeId)"
                            " VALUES (?, ?)", (group, cube))
        con.close()
        return cube

    def add_viewer(self, name, password):
        """A group that may view its own cubes (none yet) and a user in it;
        the group's ID."""
        con = sqlite3.connect(self.db)
        with con:
            cur = con.execute(
                "INSERT INTO PellandrixUserGroups (ViewCube, DropCube, CreateCube, EditCube,"
                " IsAdmin, Name, Status) VALUES (1, 0, 0, 0, 0, ?, 0)", (name + " group",))
            group = cur.lastrowid
            con.execute("INSERT INTO PellandrixUsers (UserGroupsID, Password, Username, Name,"
                        " Lastname, Status) VALUES (?, ?, ?, ?, ?, 0)",
                        (group, daemon.password_hash(password), name, name, name))
        con.close()
        return group

    # --- the daemon -------------------------------------------------------------
    def start(self):
        self.daemon.start()
        self.url = self.daemon.url

    def log(self):
        """The log lines the daemon wrote so far."""
        return self.daemon.log_since(0)

    def close(self):
        if os.environ.get("PLX_KEEP_TEST_FILES"):
            self.daemon.stop()
            print("files kept in", self.dir, file=sys.stderr)
        else:
            self.daemon.close()


def client(service):
    return daemon.zeep_client(service.daemon)


def run(args, timeout=180):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout)


class OutputsCase(unittest.TestCase):
    """Calls of the outputs of one Service, as its setUpClass sets `s` (the
    Service), `client` (a zeep client of it) and `out` (the folder answers
    are saved in)."""

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    @classmethod
    def admin(cls, operation, *args):
        return getattr(cls.client.service, operation)(*args, "admin", ADMIN_PASSWORD)

    def save(self, name, data):
        self.assertTrue(data, f"{name}: empty answer")
        path = os.path.join(self.out, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def check_tool(self, *args):
        r = run([PYTHON, *args])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout
