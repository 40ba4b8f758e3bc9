"""The cube, data-source, dimension and measure operations of the daemon
through suds, on a repository and fact table in SQLite or in MariaDB:
sequences of edits read back after each step, refused edits that leave the
stored layout byte for byte as it was, the stored layout's form, the tests a
new data source passes, and what dropping a cube takes with it.

usage: cubes_suds_test.py PATH-OF-Pellandrix2Services sqlite
       cubes_suds_test.py PATH-OF-Pellandrix2Services mariadb MARIADB-STATE-FILE"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()
KIND = sys.argv.pop(1) if len(sys.argv) > 1 else "sqlite"
MARIADB_STATE = sys.argv.pop(1) if KIND == "mariadb" else None

import base64  # noqa: E402
import shutil  # noqa: E402
import sqlite3  # noqa: E402
import unittest  # noqa: E402

from lxml import etree  # noqa: E402
from suds import WebFault  # noqa: E402
from suds.client import Client  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)
INSUFFICIENT = "Insufficient privileges to complete the operation"

class Database:
    """The repository and fact database the daemon uses, read and written
    from the test with '?' placeholders on either kind."""

    def __init__(self, kind, folder):
        self.kind = kind
        if kind == "sqlite":
            self.path = os.path.join(folder, "repository.sqlite")
            self.xpn = {"DbType": "SQLite", "Database": self.path}
            return
        import pymysql
        self.login = daemon.mariadb_login(MARIADB_STATE)
        state = self.login
        self.name = "plx_cubes_%d" % os.getpid()
        with pymysql.connect(**self.login) as admin:
            admin.cursor().execute("CREATE DATABASE `%s` CHARACTER SET utf8mb4" % self.name)
        self.xpn = {"DbType": "MySql", "Server": "127.0.0.1", "Database": self.name,
                    "Username": state["user"], "Port": str(state["port"]),
                    "Password": state["password"]}

    def connect(self):
        if self.kind == "sqlite":
            return sqlite3.connect(self.path, timeout=30)
        import pymysql
        return pymysql.connect(database=self.name, autocommit=True, **self.login)

    def quote(self, name):
        return ('"%s"' if self.kind == "sqlite" else "`%s`") % name

    def run(self, sql, params=()):
        db = self.connect()
        try:
            cur = db.cursor()
            cur.execute(sql if self.kind == "sqlite" else sql.replace("?", "%s"), params)
            rows = cur.fetchall() if cur.description else []
            db.commit()
            return [tuple(bytes(v) if isinstance(v, (bytes, bytearray, memoryview)) else v
                          for v in row) for row in rows]
        finally:
            db.close()

    def drop(self):
        if self.kind == "mariadb":
            import pymysql
            with pymysql.connect(**self.login) as admin:
                admin.cursor().execute("DROP DATABASE `%s`" % self.name)


class CubeOperations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = daemon.tempfile.mkdtemp(prefix="plx-cubes-")
        cls.folder = folder
        cls.db = Database(KIND, folder)
        # The cache folder two levels down, so that "../../x" would land in
        # the test's own folder if a name ever left it.
        cls.cache = os.path.join(folder, "a", "b", "Cache") + "/"
        cls.outside = folder
        # A short busy wait: a test holds the SQLite file's write lock past it.
        cls.d = daemon.Daemon(PROGRAM, settings={"CachePath": cls.cache[:-1],
                                                 "SqliteBusyTimeoutMs": "1000"}, xpn=cls.db.xpn)
        cls.client = Client(cls.d.wsdl, cache=None)
        cls.service = cls.client.service
        cls.service.GetCubeList(*ADMIN)  # the daemon makes its tables
        q = cls.db.quote
        code = ", Code TINYINT UNSIGNED" if KIND == "mariadb" else ""
        cls.db.run("CREATE TABLE Orders (ID INTEGER, Region VARCHAR(40), Product VARCHAR(40), "
                   "Customer VARCHAR(40), %s DATE, Quantity INTEGER, Amount DOUBLE%s)"
                   % (q("Order Date"), code))
        rows = [(1, "North", "Tea", "Ann", "2019-06-01", 3, 10.5),
                (2, "South", "Coffee", "Bob", "2019-06-02", 1, 20.0),
                (3, "North", "Coffee", "O'Brien", "2019-07-01", 2, 7.25)]
        for r in rows:
            cls.db.run("INSERT INTO Orders (ID, Region, Product, Customer, %s, Quantity, Amount)"
                       " VALUES (?,?,?,?,?,?,?)" % q("Order Date"), r)
        # A group that creates and edits its own cubes, and one that only views.
        cls.db.run("INSERT INTO PellandrixUserGroups (ID, ViewCube, DropCube, CreateCube, "
                   "EditCube, IsAdmin, Name, Status) VALUES (12,1,1,1,1,0,'Creators',0),"
                   "(10,1,0,0,0,0,'Viewers',0)")
        cls.creator = ("creator", "creator-pw")
        cls.viewer = ("viewer", "viewer-pw")
        for ident, (name, password), group in [(22, cls.creator, 12), (20, cls.viewer, 10)]:
            cls.db.run("INSERT INTO PellandrixUsers (ID, UserGroupsID, Password, Username, Name, "
                       "Lastname, Status) VALUES (?,?,?,?,?,?,0)",
                       (ident, group, daemon.password_hash(password), name, name, name))
        cls.service.AddCubeDataSource("Orders", "SELECT * FROM Orders", *ADMIN)
        cls.source = cls.source_id("Orders")

    @classmethod
    def tearDownClass(cls):
        cls.d.close()
        cls.db.drop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def source_id(cls, name):
        return [s.ID for s in cls.data_sources() if s.Name == name][0]

    @classmethod
    def data_sources(cls):
        return list(cls.service.GetDataSources(*ADMIN) or [])

    # ------------------------------------------------------------- helpers

    def fault(self, message, call, *args):
        with self.assertRaises(WebFault) as caught:
            call(*args)
        self.assertEqual(caught.exception.fault.faultstring, message)

    def refused(self, call, *args):
        """The fault's text of a call that must fail."""
        with self.assertRaises(WebFault) as caught:
            call(*args)
        return caught.exception.fault.faultstring

    def names(self, answer):
        return ["" if v is None else v for v in (answer or [])]

    def dims(self, cube, axis, who=ADMIN):
        return self.names(self.service.GetCubeDimensions(cube, axis, *who))

    def measures(self, cube, who=ADMIN):
        return self.names(self.service.GetCubeMeasures(cube, *who))

    def layout(self, cube):
        rows = self.db.run("SELECT CubeObject FROM PellandrixCubeInfos WHERE CubeID = ?", (cube,))
        return rows[0][0] if rows else None

    def dimension(self, field, caption="", width=80):
        d = self.client.factory.create("ns1:TCubeDimension")
        d.FieldName, d.DisplayText, d.Width = field, caption, width
        return d

    def measure(self, field, kind="mtSum", caption="", width=80):
        m = self.client.factory.create("ns1:TCubeMeasure")
        m.FieldName, m.DisplayText, m.MeasureType, m.Width = field, caption, kind, width
        return m

    def new_cube(self, name, who=ADMIN):
        self.service.AddCube(name, "for " + self.id(), self.source, *who)
        self.assertIn(name, self.names(self.service.GetCubeList(*who)))

    def errors_of(self, call, *args):
        """The fault's text of a call that must fail, and the error lines it
        writes (a marker call after it shows that every line has arrived)."""
        start = self.d.settled_count(self.service)
        fault = self.refused(call, *args)
        marker = "Check rights for editing cube marker%d for admin" % start
        self.service.CanEditCube("marker%d" % start, *ADMIN)
        self.d.wait_for(marker)
        lines = self.d.log_since(start)
        lines = lines[:next(i for i, l in enumerate(lines) if marker in l)]
        return fault, [l.split("\t[ERROR]\t", 1)[1] for l in lines if "\t[ERROR]\t" in l]

    # --------------------------------------------------------------- tests

    def test_edit_sequences_read_back_after_each_step(self):
        self.new_cube("Sales")
        s = self.service
        self.assertEqual((self.dims("Sales", "mpColumn"), self.dims("Sales", "mpRow"),
                          self.measures("Sales")), ([], [], []))
        self.assertIsNone(self.layout("Sales"))
        steps = [
            (lambda: s.AddDimension("Sales", self.dimension("Region", "The region", 120), "mpRow",
                                    *ADMIN), [], ["RegionDim"], []),
            (lambda: s.AddDimension("Sales", self.dimension("Product"), "mpColumn", *ADMIN),
             ["ProductDim"], ["RegionDim"], []),
            (lambda: s.AddDimension("Sales", self.dimension("Order Date"), "mpRow", *ADMIN),
             ["ProductDim"], ["RegionDim", "Order DateDim"], []),
            (lambda: s.AddMeasure("Sales", self.measure("Amount", "mtSum", "Total"), "mpColumn",
                                  *ADMIN), ["ProductDim"], ["RegionDim", "Order DateDim"],
             ["AmountMeasure"]),
            (lambda: s.AddMeasure("Sales", self.measure("ID", "mtCount"), "mpColumn", *ADMIN),
             ["ProductDim"], ["RegionDim", "Order DateDim"], ["AmountMeasure", "IDMeasure"]),
            # The edited dimension ends up last on its axis.
            (lambda: s.EditDimension("Sales", 0, self.dimension("Customer"), "mpRow", *ADMIN),
             ["ProductDim"], ["Order DateDim", "CustomerDim"], ["AmountMeasure", "IDMeasure"]),
            (lambda: s.EditMeasure("Sales", 0, self.measure("Quantity", "mtMaximum"), "mpRow",
                                   *ADMIN),
             ["ProductDim"], ["Order DateDim", "CustomerDim"], ["IDMeasure", "QuantityMeasure"]),
            (lambda: s.DropDimension("Sales", 0, "mpRow", *ADMIN), ["ProductDim"],
             ["CustomerDim"], ["IDMeasure", "QuantityMeasure"]),
            (lambda: s.DropMeasure("Sales", 1, *ADMIN), ["ProductDim"], ["CustomerDim"],
             ["IDMeasure"]),
            (lambda: s.DropDimension("Sales", 0, "mpColumn", *ADMIN), [], ["CustomerDim"],
             ["IDMeasure"]),
        ]
        for n, (step, columns, rows, measures) in enumerate(steps):
            with self.subTest(step=n):
                step()
                self.assertEqual(self.dims("Sales", "mpColumn"), columns)
                self.assertEqual(self.dims("Sales", "mpRow"), rows)
                self.assertEqual(self.measures("Sales"), measures)

        fields = self.names(s.GetCubeFields("Sales", *ADMIN))
        for entry in ["ID|Number", "Region|Text", "Order Date|DateTime", "Amount|Number",
                      "Quantity|Number"]:
            self.assertIn(entry, fields)
        if KIND == "mariadb":
            self.assertIn("Code|Text", fields)  # a byte field reads as text
        # Every entry is a field and one of the four words, in the slice's order.
        self.assertTrue(all(e.rsplit("|", 1)[1] in ("Number", "DateTime", "Boolean", "Text")
                            for e in fields))

        # A viewer of no cube sees no dimensions; a cube nobody has, neither.
        self.assertEqual(self.dims("Sales", "mpRow", self.viewer), [])
        self.assertEqual(self.dims("NoSuchCube", "mpRow"), [])

    def test_refused_edits_leave_the_stored_layout_byte_identical(self):
        self.new_cube("Fixed")
        s = self.service
        s.AddDimension("Fixed", self.dimension("Region"), "mpRow", *ADMIN)
        s.AddDimension("Fixed", self.dimension("Product"), "mpRow", *ADMIN)
        s.AddMeasure("Fixed", self.measure("Amount"), "mpColumn", *ADMIN)
        s.AddMeasure("Fixed", self.measure("Quantity"), "mpColumn", *ADMIN)
        before = self.layout("Fixed")
        self.assertTrue(before)
        state = (self.dims("Fixed", "mpRow"), self.measures("Fixed"))
        self.assertEqual(state, (["RegionDim", "ProductDim"], ["AmountMeasure", "QuantityMeasure"]))

        refused = [
            # Indexes outside the list, 65536 among them (a 16-bit index would
            # make it 0, the first one).
            ("DropDimension", lambda i: s.DropDimension("Fixed", i, "mpRow", *ADMIN),
             [-1, 2, 65536, 2147483647, -2147483648]),
            ("DropMeasure", lambda i: s.DropMeasure("Fixed", i, *ADMIN), [-1, 2, 65536, 65537]),
            ("EditDimension", lambda i: s.EditDimension("Fixed", i, self.dimension("Customer"),
                                                        "mpRow", *ADMIN), [2, 65536]),
            ("EditMeasure", lambda i: s.EditMeasure("Fixed", i, self.measure("ID"), "mpColumn",
                                                    *ADMIN), [-1, 65536]),
        ]
        for name, call, indexes in refused:
            for i in indexes:
                with self.subTest(op=name, index=i):
                    self.assertIn("index", self.refused(call, i))
                    self.assertEqual(self.layout("Fixed"), before)

        unknown = [
            lambda: s.AddDimension("Fixed", self.dimension("NoSuchField"), "mpRow", *ADMIN),
            lambda: s.EditDimension("Fixed", 0, self.dimension("NoSuchField"), "mpRow", *ADMIN),
            lambda: s.EditMeasure("Fixed", 0, self.measure("NoSuchField"), "mpColumn", *ADMIN),
            lambda: s.AddDimension("Fixed", self.dimension("Region", width=70000), "mpRow",
                                   *ADMIN),
            lambda: s.EditMeasure("Fixed", 1, self.measure("ID", width=-40000), "mpColumn",
                                  *ADMIN),
        ]
        for n, call in enumerate(unknown):
            with self.subTest(unknown=n):
                self.refused(call)
                self.assertEqual(self.layout("Fixed"), before)
        self.fault("Cube [fixed] doesn't exist", s.DropMeasure, "fixed", 0, *ADMIN)
        # A viewer of the cube may not change it.
        self.db.run("INSERT INTO PellandrixUserGroupsCubes (UserGroupsId, CubeId) SELECT 10, "
                    "AutoID FROM PellandrixCubeInfos WHERE CubeID = 'Fixed'")
        self.assertEqual(self.dims("Fixed", "mpRow", self.viewer), ["RegionDim", "ProductDim"])
        self.fault(INSUFFICIENT, s.DropMeasure, "Fixed", 0, *self.viewer)
        self.fault(INSUFFICIENT, s.AddDimension, "Fixed", self.dimension("ID"), "mpRow",
                   *self.viewer)


    def test_captions_longer_than_a_caption_holds_are_refused_by_every_edit(self):
        self.new_cube("Captions")
        s = self.service
        at_most = "\u00e9" * 255  # 255 characters, 510 bytes: held
        s.AddDimension("Captions", self.dimension("Region", at_most), "mpRow", *ADMIN)
        s.AddMeasure("Captions", self.measure("Amount", caption=at_most), "mpColumn", *ADMIN)
        before = self.layout("Captions")
        message = "DisplayText is longer than the 255 characters a caption holds"
        over = "c" * 256
        refused = [
            ("AddDimension", s.AddDimension, ("Captions", self.dimension("Product", over),
                                              "mpRow")),
            ("AddMeasure", s.AddMeasure, ("Captions", self.measure("Quantity", caption=over),
                                          "mpColumn")),
            ("EditDimension", s.EditDimension, ("Captions", 0, self.dimension("Product", over),
                                                "mpRow")),
            ("EditMeasure", s.EditMeasure, ("Captions", 0, self.measure("Quantity", caption=over),
                                            "mpColumn")),
            # As long as a caption a client once had stored.
            ("AddDimension", s.AddDimension, ("Captions", self.dimension("Product",
                                                                         "x" * 5000000),
                                              "mpRow")),
        ]
        for name, call, args in refused:
            with self.subTest(op=name, length=len(args[-2].DisplayText)):
                self.fault(message, call, *args, *ADMIN)
                self.assertEqual(self.layout("Captions"), before)
        self.assertEqual(self.dims("Captions", "mpRow"), ["RegionDim"])
        self.assertEqual(self.measures("Captions"), ["AmountMeasure"])

    def test_a_measure_that_is_not_added_faults_with_its_reason(self):
        self.new_cube("Kept")
        s = self.service
        s.AddMeasure("Kept", self.measure("Amount"), "mpColumn", *ADMIN)
        before = self.layout("Kept")
        # As every other edit: a fault with the reason, which the log has too.
        for measure, reason in [(self.measure("NoSuchField"), "NoSuchField"),
                                (self.measure("Amount", "9"), "Unknown measure type 9")]:
            with self.subTest(reason=reason):
                fault, errors = self.errors_of(s.AddMeasure, "Kept", measure, "mpRow", *ADMIN)
                self.assertIn(reason, fault)
                self.assertEqual(len(errors), 1, errors)
                self.assertIn(reason, errors[0])
                self.assertEqual(self.layout("Kept"), before)
        self.assertEqual(self.measures("Kept"), ["AmountMeasure"])

    @unittest.skipUnless(KIND == "sqlite", "a write lock another program holds on the file")
    def test_edits_that_cannot_be_saved_fault_and_change_nothing(self):
        self.new_cube("Locked")
        s = self.service
        s.AddMeasure("Locked", self.measure("Amount"), "mpColumn", *ADMIN)
        before = self.layout("Locked")
        locker = sqlite3.connect(self.db.path, isolation_level=None, timeout=30)
        locker.execute("BEGIN IMMEDIATE")
        try:
            edits = [
                ("AddMeasure", lambda: s.AddMeasure("Locked", self.measure("Quantity"),
                                                    "mpColumn", *ADMIN)),
                ("AddDimension", lambda: s.AddDimension("Locked", self.dimension("Region"),
                                                        "mpRow", *ADMIN)),
                ("EditMeasure", lambda: s.EditMeasure("Locked", 0, self.measure("ID"),
                                                      "mpColumn", *ADMIN)),
                ("DropMeasure", lambda: s.DropMeasure("Locked", 0, *ADMIN)),
            ]
            for name, call in edits:
                with self.subTest(op=name):
                    self.assertEqual(self.refused(call),
                                     "Error saving cube Locked : database is locked")
        finally:
            locker.execute("ROLLBACK")
            locker.close()
        self.assertEqual(self.layout("Locked"), before)
        self.assertEqual(self.measures("Locked"), ["AmountMeasure"])

    def test_a_layout_the_reader_refuses_faults_every_edit_and_is_kept(self):
        self.new_cube("Damaged")
        s = self.service
        s.AddDimension("Damaged", self.dimension("Region"), "mpRow", *ADMIN)
        s.AddMeasure("Damaged", self.measure("Amount"), "mpColumn", *ADMIN)
        good = self.layout("Damaged")

        def flipped(at, bit):
            b = bytearray(good)
            b[at] ^= 1 << bit
            return bytes(b)

        noise = bytearray(__import__("random").Random(93).randbytes(8192))
        noise[0] = 0xA7  # neither "<" nor the low byte of a legacy version
        damaged = [("first byte", flipped(0, 0)), ("second byte", flipped(1, 6)),
                   ("random bytes", bytes(noise)),
                   ("inside the document", good.replace(b"<xaxis_fields", b"<xaxis_fields <"))]
        edits = [
            lambda: s.AddDimension("Damaged", self.dimension("Product"), "mpColumn", *ADMIN),
            lambda: s.AddMeasure("Damaged", self.measure("Quantity"), "mpColumn", *ADMIN),
            lambda: s.DropDimension("Damaged", 0, "mpRow", *ADMIN),
            lambda: s.EditMeasure("Damaged", 0, self.measure("ID"), "mpColumn", *ADMIN),
        ]
        for name, stored in damaged:
            with self.subTest(damage=name):
                self.db.run("UPDATE PellandrixCubeInfos SET CubeObject = ? WHERE CubeID = ?",
                            (stored, "Damaged"))
                # Read as what it is: a layout that cannot be read, not an empty one.
                self.fault("Invalid file format", s.GetCubeDimensions, "Damaged", "mpRow", *ADMIN)
                self.fault("Invalid file format", s.GetCubeMeasures, "Damaged", *ADMIN)
                for n, edit in enumerate(edits):
                    self.assertEqual(self.refused(edit), "Invalid file format", n)
                    self.assertEqual(self.layout("Damaged"), stored)
                # A report of it is empty, as for any cube that does not open.
                self.assertFalse(s.GetCubeReport("rtHTML", "Damaged", *ADMIN))
        # A filter document in it of more values than one may hold is refused
        # before its values are read, with the bound in the message.
        values = "".join('<value value="r%d"/>' % i for i in range(100001))
        filters = ('<filters version="2"><filter name="#UVFilter"><field name="Region" '
                   'type="uvfield" plxVarType="plvtString"><values>%s</values></field>'
                   '</filter></filters></slice>' % values).encode()
        stored = good.rstrip(b"\0").replace(b"</slice>", filters)
        self.db.run("UPDATE PellandrixCubeInfos SET CubeObject = ? WHERE CubeID = ?",
                    (stored, "Damaged"))
        bound = ("The filter document lists more than 100000 values, the most one may hold: "
                 "it is not read")
        self.fault(bound, s.GetCubeDimensions, "Damaged", "mpRow", *ADMIN)
        self.assertEqual(self.refused(edits[0]), bound)
        self.assertEqual(self.layout("Damaged"), stored)
        # No layout stored is a cube without one yet: the next edit makes one.
        self.db.run("UPDATE PellandrixCubeInfos SET CubeObject = NULL WHERE CubeID = 'Damaged'")
        self.assertEqual(self.dims("Damaged", "mpRow"), [])
        s.AddDimension("Damaged", self.dimension("Product"), "mpRow", *ADMIN)
        self.assertEqual(self.dims("Damaged", "mpRow"), ["ProductDim"])

    def test_the_stored_layout_fills_8192_byte_blocks_and_reloads(self):
        self.new_cube("Blocks")
        s = self.service
        s.AddDimension("Blocks", self.dimension("Region", "Régión <&>"), "mpRow", *ADMIN)
        sizes = []
        expected = []
        for n in range(40):
            field = ["Amount", "Quantity", "ID"][n % 3]
            s.AddMeasure("Blocks", self.measure(field, "mtSum", "caption %d" % n), "mpColumn",
                         *ADMIN)
            expected.append(field + "Measure")
            if n in (0, 39):
                stored = self.layout("Blocks")
                sizes.append(len(stored))
                self.assertEqual(len(stored) % 8192, 0)
                end = len(stored.rstrip(b"\0"))
                self.assertGreater(len(stored), end)  # a zero tail
                root = etree.fromstring(stored[:end])
                self.assertEqual(root.tag, "slice")
        self.assertEqual(sizes[0], 8192)
        self.assertGreater(sizes[1], 8192)  # the layout outgrew one block
        self.assertEqual(self.measures("Blocks"), expected)
        self.assertEqual(self.dims("Blocks", "mpRow"), ["RegionDim"])

    def test_a_new_data_source_is_named_once_and_its_sql_tested(self):
        s = self.service
        before = [(x.ID, x.Name, x.SqlQuery) for x in self.data_sources()]
        refused = [
            ("", "SELECT * FROM Orders", "DataSourceName is empty or null"),
            ("orders", "SELECT * FROM Orders", "DataSource with name [orders] already exists"),
            ("ORDERS", "SELECT 1", "DataSource with name [ORDERS] already exists"),
            ("Missing", "SELECT * FROM NoSuchTable", "Invalid SQL Query"),
            ("Nonsense", "SELEC * FORM Orders", "Invalid SQL Query"),
            ("Empty", "", "Invalid SQL Query"),
        ]
        for name, sql, message in refused:
            with self.subTest(name=name):
                start = self.d.log_count()
                self.fault(message, s.AddCubeDataSource, name, sql, *ADMIN)
                if message == "Invalid SQL Query":
                    # The database's own words are in the log, and only there.
                    self.d.wait_for("DataSource [%s] failed its test query: " % name)
                    line = [l for l in self.d.log_since(start) if "failed its test" in l][0]
                    self.assertIn("\t[ERROR]\t", line)
                    self.assertGreater(len(line.split("test query: ", 1)[1]), 0)
        self.assertEqual([(x.ID, x.Name, x.SqlQuery) for x in self.data_sources()], before)
        self.fault(INSUFFICIENT, s.AddCubeDataSource, "ByCreator", "SELECT * FROM Orders",
                   *self.creator)

        # SQL that limits its rows itself is stored without a test, even when
        # the word is only part of a column's name.
        s.AddCubeDataSource("Limits", "SELECT ID AS CreditLimit FROM NoSuchTable", *ADMIN)
        s.AddCubeDataSource("Top", "SELECT TOP 5 * FROM NoSuchTable", *ADMIN)
        s.AddCubeDataSource("Regions", "select Region, Amount from Orders where Amount > 1",
                            *ADMIN)
        after = [(x.Name, x.SqlQuery) for x in self.data_sources()]
        self.assertEqual(after[-3:], [
            ("Limits", "SELECT ID AS CreditLimit FROM NoSuchTable"),
            ("Top", "SELECT TOP 5 * FROM NoSuchTable"),
            ("Regions", "select Region, Amount from Orders where Amount > 1")])

    def test_cubes_are_added_once_and_dropped_with_what_belongs_to_them(self):
        s = self.service
        self.fault("CubeName is empty or null", s.AddCube, "", "d", self.source, *ADMIN)
        self.fault("DataSource with ID [987654] doesn't exist", s.AddCube, "NoSource", "d",
                   987654, *ADMIN)
        self.fault(INSUFFICIENT, s.AddCube, "ByViewer", "d", self.source, *self.viewer)
        self.assertEqual(self.db.run("SELECT COUNT(*) FROM PellandrixCubeInfos WHERE CubeID IN "
                                     "('', 'NoSource', 'ByViewer')"), [(0,)])

        # A creator's group gets a link to its new cube, an administrator's none.
        self.new_cube("Mine", self.creator)
        self.new_cube("Admins")
        self.fault("The cube with name [mine] already exists", s.AddCube, "mine", "d",
                   self.source, *ADMIN)
        links = "SELECT g.UserGroupsId FROM PellandrixUserGroupsCubes g JOIN " \
                "PellandrixCubeInfos c ON c.AutoID = g.CubeId WHERE c.CubeID = ?"
        self.assertEqual(self.db.run(links, ("Mine",)), [(12,)])
        self.assertEqual(self.db.run(links, ("Admins",)), [])
        s.AddDimension("Mine", self.dimension("Region"), "mpRow", *self.creator)
        auto_id = self.db.run("SELECT AutoID FROM PellandrixCubeInfos WHERE CubeID = 'Mine'")[0][0]

        # Its cache and filter files go with it; the name in another case
        # drops nothing; a viewer may not drop.
        os.makedirs(self.cache, exist_ok=True)
        for ext in (".cube", ".flt"):
            open(self.cache + "Mine" + ext, "w").close()
        self.fault(INSUFFICIENT, s.DropCube, "Mine", *self.viewer)
        s.DropCube("mine", *self.creator)
        self.assertIn("Mine", self.names(s.GetCubeList(*self.creator)))
        s.DropCube("Mine", *self.creator)
        self.assertNotIn("Mine", self.names(s.GetCubeList(*self.creator)))
        self.assertFalse(os.path.exists(self.cache + "Mine.cube"))
        self.assertFalse(os.path.exists(self.cache + "Mine.flt"))
        self.assertEqual(self.db.run("SELECT COUNT(*) FROM PellandrixUserGroupsCubes WHERE "
                                     "CubeId = ?", (auto_id,)), [(0,)])
        # A new cube of the same name starts empty, without the old links.
        self.new_cube("Mine")
        self.assertEqual(self.dims("Mine", "mpRow"), [])
        self.assertEqual(self.db.run(links, ("Mine",)), [])

        # A name that looks like a path stays a file name in the cache folder.
        self.new_cube("../../x")
        inside = self.cache + "%2E.%2F..%2Fx.cube"
        outside = os.path.join(self.outside, "a", "x.cube")
        for path in (inside, outside):
            open(path, "w").close()
        s.DropCube("../../x", *ADMIN)
        self.assertFalse(os.path.exists(inside))
        self.assertTrue(os.path.exists(outside))

    def test_one_bad_row_leaves_every_other_cube_listed_served_and_droppable(self):
        s = self.service
        self.new_cube("Good")
        s.AddDimension("Good", self.dimension("Region"), "mpRow", *ADMIN)
        s.AddMeasure("Good", self.measure("Amount"), "mpColumn", *ADMIN)
        if KIND == "mariadb":
            # A cube table whose columns hold what the repository's own do not.
            self.db.run("ALTER TABLE PellandrixCubeInfos MODIFY FactSourceID VARCHAR(20), "
                        "MODIFY CubeIcon VARCHAR(20), MODIFY CubeID VARBINARY(400)")
        big = 1 << 40
        bad = [("SourceText", "'x'", "0"), ("SourceBlob", "X'0102'", "0"),
               ("SourceBig", str(big), "0"), ("IconText", str(self.source), "'x'"),
               ("IconBlob", str(self.source), "X'0102'"), ("IconBig", str(self.source), str(big))]
        names = tuple(b[0] for b in bad)
        left = "WHERE CubeID IN (%s) OR HEX(CubeID) = '426164FF'" % ", ".join("?" * len(names))
        try:
            for name, source, icon in bad:
                self.db.run("INSERT INTO PellandrixCubeInfos (CubeID, FactSourceID, CubeIcon) "
                            "VALUES ('%s', %s, %s)" % (name, source, icon))
            self.db.run("INSERT INTO PellandrixCubeInfos (CubeID, FactSourceID, CubeIcon) "
                        "VALUES (X'426164FF', ?, 3)", (self.source,))
            start = self.d.settled_count(s)
            listed = self.names(s.GetCubeList(*ADMIN))
            for name in ("Good", "IconText", "IconBlob", "IconBig", "Bad\ufffd"):
                self.assertIn(name, listed)
            for name in ("SourceText", "SourceBlob", "SourceBig"):
                self.assertNotIn(name, listed)
            # Each bad value is named in the log with its row.
            warnings = [l for l in self.d.log_since(start) if "\t[WARNING]\t" in l]
            for name, column in [("SourceText", "FactSourceID"), ("SourceBlob", "FactSourceID"),
                                 ("SourceBig", "FactSourceID"), ("IconText", "CubeIcon"),
                                 ("IconBlob", "CubeIcon"), ("IconBig", "CubeIcon")]:
                self.assertTrue(any("The cube %s (AutoID " % name in l and column in l
                                    for l in warnings), (name, warnings))
            # The other cubes are served.
            report = base64.b64decode(s.GetCubeReport("rtHTML", "Good", *ADMIN) or "")
            self.assertIn(b"North", report)
            self.assertTrue(s.GetCubeIcon("IconBig", *ADMIN))
            self.assertEqual(self.dims("Bad\ufffd", "mpRow"), [])
            # And the bad rows can be dropped, the one with the byte by the
            # name the list gave.
            for name in [b[0] for b in bad] + ["Bad\ufffd"]:
                s.DropCube(name, *ADMIN)
            self.assertEqual(self.db.run("SELECT COUNT(*) FROM PellandrixCubeInfos " + left,
                                         names), [(0,)])
            self.assertIn("Good", self.names(s.GetCubeList(*ADMIN)))
        finally:
            self.db.run("DELETE FROM PellandrixCubeInfos " + left, names)
            if KIND == "mariadb":
                self.db.run("ALTER TABLE PellandrixCubeInfos MODIFY FactSourceID int, "
                            "MODIFY CubeIcon int, MODIFY CubeID VARCHAR(100)")

    def test_names_longer_than_their_columns_are_refused_on_every_kind(self):
        s = self.service
        long_name = "\u00e9" * 100  # 100 characters, 200 bytes: the column holds them
        refused = [
            (s.AddCube, ("N" * 101, "d", self.source), "CubeName is longer than the 100"),
            (s.AddCube, ("x" * (6 << 20), "d", self.source), "CubeName is longer than the 100"),
            (s.AddCube, ("Described", "d" * 256, self.source),
             "CubeDescription is longer than the 255"),
            (s.AddCubeDataSource, ("S" * 101, "SELECT * FROM Orders"),
             "DataSourceName is longer than the 100"),
        ]
        for call, args, message in refused:
            with self.subTest(message=message, length=len(args[0])):
                with self.assertRaises(WebFault) as caught:
                    call(*args, *ADMIN)
                self.assertEqual(caught.exception.fault.faultstring,
                                 message + " characters the repository holds")
        self.assertEqual(self.db.run("SELECT COUNT(*) FROM PellandrixCubeInfos WHERE CubeID "
                                     "LIKE ? OR CubeID LIKE ? OR CubeID = ?",
                                     ("NNN%", "xxx%", "Described")),
                         [(0,)])
        self.assertNotIn("S" * 101, [x.Name for x in self.data_sources()])
        # At the lengths of the columns they are stored.
        s.AddCube(long_name, "d" * 255, self.source, *ADMIN)
        s.AddCubeDataSource(long_name, "SELECT * FROM Orders", *ADMIN)
        self.assertIn(long_name, self.names(s.GetCubeList(*ADMIN)))
        self.assertIn(long_name, [x.Name for x in self.data_sources()])

    def test_a_new_cube_is_held_by_its_creators_group_and_no_other(self):
        # Two groups whose names differ only in letter case, a user in each.
        self.db.run("INSERT INTO PellandrixUserGroups (ID, ViewCube, DropCube, CreateCube, "
                    "EditCube, IsAdmin, Name, Status) VALUES (30,1,1,1,1,0,'Team',0),"
                    "(31,1,1,1,1,0,'TEAM',0)")
        low, up = ("teamlow", "low-pw"), ("teamup", "up-pw")
        for ident, (name, password), group in [(30, low, 30), (31, up, 31)]:
            self.db.run("INSERT INTO PellandrixUsers (ID, UserGroupsID, Password, Username, "
                        "Name, Lastname, Status) VALUES (?,?,?,?,?,?,0)",
                        (ident, group, daemon.password_hash(password), name, name, name))
        # Links an older program left: the next AutoIDs the cube table gives
        # are named for the viewers' group already.
        self.db.run("INSERT INTO PellandrixCubeInfos (CubeID, FactSourceID) VALUES ('probe', ?)",
                    (self.source,))
        probe = self.db.run("SELECT AutoID FROM PellandrixCubeInfos WHERE CubeID = 'probe'")[0][0]
        self.db.run("DELETE FROM PellandrixCubeInfos WHERE AutoID = ?", (probe,))
        for stale in range(probe + 1, probe + 4):
            self.db.run("INSERT INTO PellandrixUserGroupsCubes (UserGroupsId, CubeId) "
                        "VALUES (10, ?)", (stale,))

        self.new_cube("Upper", up)
        self.new_cube("Fresh")
        links = "SELECT g.UserGroupsId FROM PellandrixUserGroupsCubes g JOIN " \
                "PellandrixCubeInfos c ON c.AutoID = g.CubeId WHERE c.CubeID = ?"
        self.assertEqual(self.db.run(links, ("Upper",)), [(31,)])
        self.assertEqual(self.db.run(links, ("Fresh",)), [])
        self.assertNotIn("Upper", self.names(self.service.GetCubeList(*low)))
        self.fault(INSUFFICIENT, self.service.DropCube, "Upper", *low)
        self.assertTrue(self.service.CanDropCube("Upper", *up))
        viewed = self.names(self.service.GetCubeList(*self.viewer))
        self.assertNotIn("Upper", viewed)
        self.assertNotIn("Fresh", viewed)


if __name__ == "__main__":
    unittest.main()
