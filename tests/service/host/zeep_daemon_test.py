"""The daemon through zeep: every operation logs the caller in first, the
cube lists and rights of each kind of user, and the life of the program
(SIGTERM, a port in use)."""

import daemon

PROGRAM = daemon.program_path()

import os  # noqa: E402
import signal  # noqa: E402
import socket  # noqa: E402
import sqlite3  # noqa: E402
import threading  # noqa: E402
import unittest  # noqa: E402

import zeep.exceptions  # noqa: E402

import harness  # noqa: E402

TYPES = "{urn:PellandrixServicesIntf}"
client_for = daemon.zeep_client


def arguments(client, names, user, password):
    """Plausible values for every parameter of an operation."""
    dimension = {"FieldName": "Region", "DisplayText": "Region", "Width": 80}
    measure = {"FieldName": "Amount", "DisplayText": "Amount", "MeasureType": "mtSum",
               "Width": 80}
    filters = client.get_type(TYPES + "TCubeFilterArray")([])
    values = {"CubeName": "Alpha", "Cubename": "Alpha", "DataSourceName": "ds",
              "SqlQuery": "SELECT 1", "CubeDescription": "d", "DataSourceId": 1,
              "Dimension": dimension, "NewDimension": dimension, "Measure": measure,
              "NewMeasure": measure, "DimensionPosition": "mpRow", "MeasurePosition": "mpRow",
              "DimensionIndex": 0, "MeasureIndex": 0, "DimIndex": 0, "ChartType": "ccBar",
              "ReportType": "rtHTML", "CubeFilter": filters, "Username": user,
              "UserName": user, "Password": password}
    return [values[n] for n in names]


class Daemon(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.d = daemon.Daemon(PROGRAM)
        cls.client = client_for(cls.d)
        cls.service = cls.client.service
        cls.users = daemon.fill_fixture(
            cls.d, lambda: cls.service.GetCubeList("admin", daemon.ADMIN_PASSWORD))

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def assert_fault(self, message, call, *args):
        with self.assertRaises(zeep.exceptions.Fault) as caught:
            call(*args)
        self.assertEqual(caught.exception.message, message)

    def lines_of(self, call, *args):
        """The log lines that one call writes: a marker call after it shows
        that every line of the call has arrived."""
        start = self.d.settled_count(self.service)
        result = call(*args)
        cube = "marker%d" % start
        marker = "Check rights for editing cube %s for admin" % cube
        self.service.CanDropCube(cube, "admin", daemon.ADMIN_PASSWORD)
        self.d.wait_for(marker)
        lines = self.d.log_since(start)
        cut = next(i for i, line in enumerate(lines) if marker in line)
        # The marker call's creation lines come just before its own line.
        return result, lines[:cut - 4]

    def test_failed_logins_are_invalid_login_without_a_log_line(self):
        failures = [("viewer", "wrong"), ("nobody", "viewer-pw"), ("passive", "passive-pw"),
                    ("nogroup", "nogroup-pw"), ("retired", "retired-pw"), ("admin", ""), ("", "")]
        start = self.d.settled_count(self.service)
        for name, params in harness.OPERATIONS:
            call = getattr(self.service, name)
            for user, password in failures:
                with self.subTest(op=name, user=user):
                    self.assert_fault("Invalid login", call,
                                      *arguments(self.client, params, user, password))
        marker = "Check rights for editing cube marker for admin"
        self.service.CanEditCube("marker", "admin", daemon.ADMIN_PASSWORD)
        self.d.wait_for(marker)
        lines = self.d.log_since(start)
        self.assertEqual(lines[:4], [l for l in lines[:4] if "\t[INFO]\t" in l])
        self.assertIn(marker, lines[4], lines)
        self.assertEqual(len([l for l in lines if marker not in l]), 4, lines)

    def test_a_refused_login_costs_a_whole_password_check_whatever_its_cause(self):
        """The daemon's processor time for logins of users whose hashes take
        the service's full count: a right password refused for the user's or
        the group's state costs what a wrong password does, the second time
        too (nothing of a refused login is remembered); only a login that
        passed is answered from the login cache."""
        users = [(40, "slowok", 10, 0), (41, "slowpassive", 10, 1), (42, "slownogroup", 98, 0),
                 (43, "slowretired", 13, 0)]
        with self.d.db() as db:
            for ident, name, group, status in users:
                db.execute("INSERT INTO PellandrixUsers (ID, UserGroupsID, Password, Username, "
                           "Name, Lastname, Status) VALUES (?,?,?,?,?,?,?)",
                           (ident, group, daemon.password_hash(name + "-pw", 100000), name, name,
                            name, status))

        def cpu(user, password, times=4):
            with open("/proc/%d/stat" % self.d.proc.pid) as f:
                before = f.read().rsplit(")", 1)[1].split()
            for _ in range(times):
                try:
                    self.service.CanCreateCube(user, password)
                except zeep.exceptions.Fault as e:
                    self.assertEqual(e.message, "Invalid login")
            with open("/proc/%d/stat" % self.d.proc.pid) as f:
                after = f.read().rsplit(")", 1)[1].split()
            # utime and stime, fields 14 and 15 of the line
            return sum(int(after[i]) - int(before[i]) for i in (11, 12))

        def against_wrong(user, password):
            """The processor time of the logins over that of as many wrong
            passwords, measured in turns (a loaded machine makes the same
            work cost more or less): about 1 for a whole check, near 0 for
            a login answered from the cache."""
            mine = wrong = 0
            for _ in range(3):
                wrong += cpu("slowok", "wrong", 2)
                mine += cpu(user, password, 2)
            self.assertGreater(wrong, 0)
            return mine / wrong

        self.assertTrue(self.service.CanCreateCube("slowok", "slowok-pw") is False)
        self.assertLess(against_wrong("slowok", "slowok-pw"), 0.3)  # remembered: it passed
        for name in ("slowpassive", "slownogroup", "slowretired"):
            with self.subTest(user=name):
                cpu(name, name + "-pw", 1)
                self.assertGreater(against_wrong(name, name + "-pw"), 0.4)

    def test_a_login_ignores_the_letter_case_of_the_name_only(self):
        self.assertEqual(self.service.GetCubeList("VIEWER", "viewer-pw"), ["Alpha"])
        self.assert_fault("Invalid login", self.service.GetCubeList, "viewer", "VIEWER-PW")

    def test_cube_lists_and_rights_of_each_kind_of_user(self):
        # user: (cube list, can create, can edit Alpha/Beta, can drop Alpha/Beta)
        expected = {
            "admin": (["Alpha", "Beta", "Gamma"], True, (True, True), (True, True)),
            "viewer": (["Alpha"], False, (False, False), (False, False)),
            "blind": ([], False, (False, False), (False, False)),
            "creator": (["Beta"], True, (False, True), (False, True)),
        }
        s = self.service
        for user, (cubes, create, edit, drop) in expected.items():
            pw = self.users[user]
            with self.subTest(user=user):
                self.assertEqual(s.GetCubeList(user, pw) or [], cubes)
                self.assertIs(s.CanCreateCube(user, pw), create)
                self.assertEqual((s.CanEditCube("Alpha", user, pw),
                                  s.CanEditCube("beta", user, pw)), edit)
                self.assertEqual((s.CanDropCube("Alpha", user, pw),
                                  s.CanDropCube("beta", user, pw)), drop)
        # Gamma has no link: nobody but the administrator holds it.
        self.assertFalse(s.CanEditCube("Gamma", "creator", "creator-pw"))
        self.assertTrue(s.CanDropCube("no such cube", "admin", daemon.ADMIN_PASSWORD))

    def test_each_operation_writes_its_line(self):
        cases = [
            (self.service.GetCubeList, ("viewer", "viewer-pw"), "Trying to get CubeList"),
            (self.service.CanCreateCube, ("viewer", "viewer-pw"),
             "Check rights for cube creation viewer"),
            (self.service.CanEditCube, ("Beta", "creator", "creator-pw"),
             "Check rights for editing cube Beta for creator"),
            (self.service.CanDropCube, ("Alpha", "VIEWER", "viewer-pw"),
             "Check rights for editing cube Alpha for VIEWER"),
        ]
        for call, args, text in cases:
            with self.subTest(line=text):
                _, lines = self.lines_of(call, *args)
                self.assertEqual([l.split("\t", 2)[1:] for l in lines],
                                 [["[INFO]", "Trying to create FGrid"],
                                  ["[INFO]", "Creating cubelist"],
                                  ["[INFO]", "Loading Config"],
                                  ["[INFO]", "Filling CubeList"],
                                  ["[INFO]", text]])

    def test_no_password_in_the_log(self):
        text = "\n".join(self.d.log_since(0)) + self.d.svc_log()
        for pw in self.users.values():
            self.assertNotIn(pw, text)


class Seeding(unittest.TestCase):
    def test_without_an_initial_password_the_admin_cannot_log_in(self):
        d = daemon.Daemon(PROGRAM, settings={"AdminPasswordHash": None})
        try:
            service = client_for(d).service
            with self.assertRaises(zeep.exceptions.Fault) as caught:
                service.GetCubeList("admin", "")
            self.assertEqual(caught.exception.message, "Invalid login")
            d.wait_for("\t[WARNING]\tNo initial password for the user admin")
            with d.db() as db:
                self.assertEqual(db.execute("SELECT Password FROM PellandrixUsers").fetchall(),
                                 [("!",)])
        finally:
            d.close()


class RepositoryCopy(unittest.TestCase):
    """CommitChanges and GetLatestChanges: the local repository file (here
    beside the program) to the server's config table and back."""

    @classmethod
    def setUpClass(cls):
        cls.d = daemon.Daemon(PROGRAM)
        cls.service = client_for(cls.d).service
        cls.users = daemon.fill_fixture(
            cls.d, lambda: cls.service.GetCubeList("admin", daemon.ADMIN_PASSWORD))
        cls.local = os.path.join(cls.d.folder, "Pellandrix.spn")

    @classmethod
    def tearDownClass(cls):
        cls.d.close()

    def write_local(self, rows):
        with sqlite3.connect(self.local) as db:
            db.execute("CREATE TABLE IF NOT EXISTS CubeInfos (AutoID INTEGER PRIMARY KEY, CubeID TEXT)")
            db.execute("DELETE FROM CubeInfos")
            db.executemany("INSERT INTO CubeInfos (CubeID) VALUES (?)", [(r,) for r in rows])
        db.close()

    def local_rows(self):
        db = sqlite3.connect(self.local)
        try:
            return [r[0] for r in db.execute("SELECT CubeID FROM CubeInfos ORDER BY AutoID")]
        finally:
            db.close()

    def stored(self):
        with self.d.db() as db:
            return db.execute("SELECT Config FROM Pellandrix").fetchall()

    def test_upload_then_download_gives_the_uploaded_file_back(self):
        admin = ("admin", daemon.ADMIN_PASSWORD)
        self.write_local(["one", "two"])
        start = self.d.settled_count(self.service)
        self.service.CommitChanges(*admin)
        rows = self.stored()
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0][0][:16], b"SQLite format 3\0")
        self.write_local(["changed"])
        self.service.CommitChanges(*admin)  # the second upload updates the row
        self.assertEqual(len(self.stored()), 1)
        self.write_local(["local edit"])
        os.chmod(self.local, 0o644)
        self.service.GetLatestChanges(*admin)
        self.assertEqual(self.local_rows(), ["changed"])
        # It holds the users' password hashes: its owner's only.
        self.assertEqual(os.stat(self.local).st_mode & 0o777, 0o600)
        # No line of their own: only the creation lines of the three calls.
        self.service.CanEditCube("marker", *admin)
        self.d.wait_for("Check rights for editing cube marker for admin")
        lines = self.d.log_since(start)
        self.assertEqual(len(lines), 4 * 4 + 1, lines)

        # Made anew, it is its owner's only too.
        os.remove(self.local)
        self.service.GetLatestChanges(*admin)
        self.assertEqual(self.local_rows(), ["changed"])
        self.assertEqual(os.stat(self.local).st_mode & 0o777, 0o600)

        # An empty stored copy keeps the file.
        with self.d.db() as db:
            db.execute("UPDATE Pellandrix SET Config = x''")
        self.service.GetLatestChanges(*admin)
        self.assertEqual(self.local_rows(), ["changed"])

    def test_only_administrators_copy(self):
        self.write_local(["admin's"])
        self.service.CommitChanges("admin", daemon.ADMIN_PASSWORD)
        before = self.stored()
        self.write_local(["creator's"])
        for op in (self.service.CommitChanges, self.service.GetLatestChanges):
            with self.subTest(op=op.__name__ if hasattr(op, "__name__") else str(op)):
                with self.assertRaises(zeep.exceptions.Fault) as caught:
                    op("creator", "creator-pw")
                self.assertEqual(caught.exception.message,
                                 "Insufficient privileges to complete the operation")
        self.assertEqual(self.stored(), before)
        self.assertEqual(self.local_rows(), ["creator's"])

    def copy_fault(self, call):
        """The fault of a copy that did nothing, and the error line it wrote."""
        start = self.d.settled_count(self.service)
        with self.assertRaises(zeep.exceptions.Fault) as caught:
            call("admin", daemon.ADMIN_PASSWORD)
        what = caught.exception.message.split(":", 1)[0]
        self.d.wait_for("\t[ERROR]\t" + what, since=start)
        return caught.exception.message

    def test_a_copy_that_did_nothing_is_a_fault_with_its_reason(self):
        self.write_local(["kept"])
        self.service.CommitChanges("admin", daemon.ADMIN_PASSWORD)
        stored = self.stored()
        os.remove(self.local)
        message = self.copy_fault(self.service.CommitChanges)
        self.assertTrue(message.startswith("Error committing changes to server: "), message)
        self.assertIn("Pellandrix.spn", message)
        self.assertEqual(self.stored(), stored)

        self.write_local(["local"])
        with self.d.db() as db:
            db.execute("UPDATE Pellandrix SET Config = ?", (b"not a database " * 20,))
        message = self.copy_fault(self.service.GetLatestChanges)
        self.assertEqual(message, "Error retrieving latest changes from server: "
                                  "The stored repository copy is not a SQLite database")
        self.assertEqual(self.local_rows(), ["local"])

    def test_a_download_killed_part_way_leaves_the_old_file_and_commits_go_on(self):
        d = daemon.Daemon(PROGRAM)
        self.addCleanup(d.close)
        service = client_for(d).service
        admin = ("admin", daemon.ADMIN_PASSWORD)
        service.GetCubeList(*admin)
        local = os.path.join(d.folder, "Pellandrix.spn")
        journal = local + "-journal"

        def rows(path):
            db = sqlite3.connect(path)
            try:
                return [r[0] for r in db.execute("SELECT CubeID FROM CubeInfos")]
            finally:
                db.close()

        def make(path, cube, filler_mb):
            with sqlite3.connect(path) as db:
                db.execute("CREATE TABLE CubeInfos (AutoID INTEGER PRIMARY KEY, CubeID TEXT)")
                db.execute("INSERT INTO CubeInfos (CubeID) VALUES (?)", (cube,))
                db.execute("CREATE TABLE filler (x BLOB)")
                db.executemany("INSERT INTO filler VALUES (randomblob(65536))",
                               [()] * (filler_mb * 16))
            db.close()

        make(local, "the user's local work", 1)
        # A large stored copy, so that the download's write into the file
        # takes long enough to be killed in.
        stored = os.path.join(d.folder, "stored.sqlite")
        make(stored, "the server's copy", 48)
        with open(stored, "rb") as f, d.db() as db:
            db.execute("CREATE TABLE Pellandrix (Config BLOB)")
            db.execute("INSERT INTO Pellandrix VALUES (?)", (f.read(),))
        os.remove(stored)

        call = threading.Thread(target=lambda: self.assertRaises(
            Exception, service.GetLatestChanges, *admin))
        # Killed once new pages reach the file: its journal is then complete.
        grown = os.path.getsize(local) + (8 << 20)
        call.start()
        while os.path.getsize(local) < grown:
            self.assertTrue(call.is_alive(), "the download ended before it was killed")
        os.kill(d.proc.pid, signal.SIGKILL)
        d.proc.wait()
        call.join()
        # The write was cut off: the journal of its old pages is beside the file.
        self.assertTrue(os.path.exists(journal))

        # The next start rolls it back: the file as it was, no journal left.
        d.start()
        d.wait_for("\t[INFO]\tRolled back an unfinished write of the local repository " + local)
        self.assertFalse(os.path.exists(journal))
        self.assertEqual(rows(local), ["the user's local work"])
        with sqlite3.connect(local) as db:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone(), ("ok",))
        db.close()
        # And the user's work is committed: the upload reads the file whole.
        client_for(d).service.CommitChanges(*admin)
        copy = os.path.join(d.folder, "committed.sqlite")
        with d.db() as db, open(copy, "wb") as f:
            f.write(db.execute("SELECT Config FROM Pellandrix").fetchone()[0])
        db.close()
        self.assertEqual(rows(copy), ["the user's local work"])

    def test_a_read_only_local_folder_is_a_fault_and_stays_readable(self):
        folder = os.path.join(self.d.folder, "local")
        os.makedirs(folder)
        local = os.path.join(folder, "Pellandrix.spn")
        daemon.make_local_repository(PROGRAM, local)
        with sqlite3.connect(local) as db:  # as the programs leave it
            self.assertEqual(db.execute("PRAGMA journal_mode = WAL").fetchone(), ("wal",))
        db.close()
        wrapper = daemon.read_only_wrapper(folder)
        if wrapper is None:
            self.skipTest("no read-only bind mount can be made here")
        with open(local, "rb") as f:
            content = f.read()
        other = daemon.Daemon(PROGRAM, settings={"Mode": "0", "LocalDataPath": folder},
                              xpn={"DbType": "SQLite", "Database": self.d.repository},
                              wrapper=wrapper)
        try:
            service = client_for(other).service
            admin = ("admin", daemon.ADMIN_PASSWORD)
            self.assertEqual(service.GetCubeList(*admin), ["Alpha", "Beta", "Gamma"])
            service.CommitChanges(*admin)  # reading it is all an upload needs
            with self.assertRaises(zeep.exceptions.Fault) as caught:
                service.GetLatestChanges(*admin)
            self.assertTrue(caught.exception.message.startswith(
                "Error retrieving latest changes from server: "), caught.exception.message)
            self.assertRegex(caught.exception.message, "(?i)read-?only")
            self.assertEqual(service.GetCubeList(*admin), ["Alpha", "Beta", "Gamma"])
        finally:
            other.close()
        with open(local, "rb") as f:
            self.assertEqual(f.read(), content)


class Lifecycle(unittest.TestCase):
    def test_sigterm_stops_the_daemon_and_writes_disposing_service(self):
        d = daemon.Daemon(PROGRAM)
        try:
            self.assertIn("Pellandrix WebServer started", d.svc_log())
            self.assertEqual(d.stop(signal.SIGTERM), 0)
            d.wait_for("\t[INFO]\tDisposing service")
            log = d.svc_log().splitlines()
            self.assertEqual([l.split("\t", 2)[1:] for l in log],
                             [["[INFO]", "Pellandrix WebServer started"],
                              ["[INFO]", "Listening on http://127.0.0.1:%d/ (BindAddress in "
                                         "Pellandrix.ini)" % d.port],
                              ["[INFO]", "Disposing service"]])
            with self.assertRaises(OSError):
                socket.create_connection(("127.0.0.1", d.port), timeout=2).close()
        finally:
            d.close()

    def test_a_port_in_use_writes_its_info_line_and_exits_1(self):
        busy = socket.socket()
        busy.bind(("127.0.0.1", 0))
        busy.listen(1)
        port = busy.getsockname()[1]
        d = daemon.Daemon(PROGRAM, settings={"ListenerPort": str(port)}, start=False)
        try:
            d.start(wait=False)
            self.assertEqual(d.proc.wait(timeout=harness.CALL_TIMEOUT), 1)
            log = d.svc_log().splitlines()
            self.assertEqual(len(log), 2, log)
            self.assertEqual(log[0].split("\t")[1], "[INFO]")
            self.assertNotIn("started", log[0])
            self.assertEqual(log[1].split("\t", 2)[1:], ["[INFO]", "Disposing service"])
        finally:
            busy.close()
            d.close()

    def test_svc_log_keeps_its_earlier_lines(self):
        d = daemon.Daemon(PROGRAM)
        try:
            d.stop()
            d.start()
            d.stop()
            lines = d.svc_log().splitlines()
            self.assertEqual([l.split("\t", 2)[2].split(" http")[0] for l in lines],
                             ["Pellandrix WebServer started", "Listening on",
                              "Disposing service"] * 2)
        finally:
            d.close()


    def test_the_wsdl_names_a_host_header_only_when_it_names_this_server(self):
        import http.client
        import re
        d = daemon.Daemon(PROGRAM, settings={"PublicAddress": "reports.example.org:443"})
        try:
            own = "http://127.0.0.1:%d" % d.port
            machine = socket.gethostname()
            # A name of this machine keeps the port the daemon listens on,
            # whatever port the header names; the public address is given
            # as the settings write it.
            for host, endpoint in [
                    ("evil.example:9999", own),
                    ("127.0.0.2:%d" % d.port, own),
                    ("localhost:%d" % d.port, "http://localhost:%d" % d.port),
                    ("LOCALHOST", "http://LOCALHOST:%d" % d.port),
                    ("localhost:1", "http://localhost:%d" % d.port),
                    ("127.0.0.1:%d" % d.port, own),
                    ("127.0.0.1:1", own),
                    ("%s:%d" % (machine, d.port), "http://%s:%d" % (machine, d.port)),
                    ("%s:1" % machine, "http://%s:%d" % (machine, d.port)),
                    ("Reports.Example.org:8443", "http://reports.example.org:443"),
                    ("reports.example.org", "http://reports.example.org:443"),
                    ("example.org", own),
                    ("not a host", own)]:
                with self.subTest(host=host):
                    c = http.client.HTTPConnection("127.0.0.1", d.port,
                                                   timeout=harness.CALL_TIMEOUT)
                    c.putrequest("GET", "/wsdl/IPellandrixServices", skip_host=True)
                    c.putheader("Host", host)
                    c.endheaders()
                    wsdl = c.getresponse().read().decode()
                    c.close()
                    self.assertEqual(re.findall(r'soap:address location="([^"]*)"', wsdl),
                                     [endpoint + "/soap/IPellandrixServices"])
        finally:
            d.close()


if __name__ == "__main__":
    unittest.main()
