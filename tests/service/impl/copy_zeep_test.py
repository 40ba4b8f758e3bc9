"""CommitChanges and GetLatestChanges through zeep, against the MariaDB test
server: the daemon runs in local mode on its repository file, which is
copied whole into the server's config table and back while other clients go
on reading it.

usage: copy_zeep_test.py PATH-OF-Pellandrix2Services MARIADB-STATE-FILE"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()
MARIADB_STATE = sys.argv.pop(1)

import socket  # noqa: E402
import sqlite3  # noqa: E402
import subprocess  # noqa: E402
import threading  # noqa: E402
import unittest  # noqa: E402

import zeep.exceptions  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)
INSUFFICIENT = "Insufficient privileges to complete the operation"


def dump(path):
    return subprocess.run(["sqlite3", path, ".dump"], capture_output=True, text=True,
                          check=True).stdout


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class RepositoryCopy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        import pymysql
        cls.login = daemon.mariadb_login(MARIADB_STATE)
        cls.name = "plx_copy_%d" % os.getpid()
        with pymysql.connect(**cls.login) as admin:
            admin.cursor().execute("CREATE DATABASE `%s`" % cls.name)
        xpn = {"DbType": "MySql", "Server": "127.0.0.1", "Database": cls.name,
               "Username": cls.login["user"], "Port": str(cls.login["port"]),
               "Password": cls.login["password"]}
        cls.d = daemon.Daemon(PROGRAM, settings={"Mode": "0"}, xpn=xpn, start=False)
        cls.local = os.path.join(cls.d.folder, "Pellandrix.spn")
        cls.users = daemon.make_local_repository(PROGRAM, cls.local)
        cls.d.start()
        cls.service = daemon.zeep_client(cls.d).service

    @classmethod
    def tearDownClass(cls):
        cls.d.close()
        import pymysql
        with pymysql.connect(**cls.login) as admin:
            admin.cursor().execute("DROP DATABASE `%s`" % cls.name)

    def server(self, sql, params=()):
        import pymysql
        db = pymysql.connect(database=self.name, autocommit=True, **self.login)
        try:
            cur = db.cursor()
            cur.execute(sql, params)
            return cur.fetchall() if cur.description else []
        finally:
            db.close()

    def stored(self):
        return [bytes(r[0]) if r[0] is not None else None
                for r in self.server("SELECT Config FROM Pellandrix")]

    def local_sql(self, sql):
        db = sqlite3.connect(self.local, timeout=30)
        try:
            with db:
                rows = db.execute(sql).fetchall()
            # The daemon keeps its connections to the file open, so closing
            # this one does not move the commits from the -wal file into the
            # file: a checkpoint does, for the tests that read its bytes.
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            return rows
        finally:
            db.close()

    def local_bytes(self):
        with open(self.local, "rb") as f:
            return f.read()

    def errors_since(self, start, text):
        # A marker call after the one under test shows its lines have arrived.
        self.service.CanEditCube("marker%d" % start, *ADMIN)
        self.d.wait_for("Check rights for editing cube marker%d" % start, since=start)
        return [l for l in self.d.log_since(start) if "\t[ERROR]\t" in l and text in l]

    def test_1_upload_creates_then_updates_and_download_gives_the_same_dump(self):
        self.assertEqual(self.server("SHOW TABLES LIKE 'Pellandrix'"), ())
        self.service.CommitChanges(*ADMIN)
        self.assertEqual(self.server(
            "SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
            "AND TABLE_NAME = 'Pellandrix' AND COLUMN_NAME = 'Config'"), (("longblob",),))
        rows = self.stored()
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0][:16], b"SQLite format 3\0")

        # A repository of more than 2 MiB (a BLOB column would hold 64 KiB);
        # the second upload updates the one row.
        self.local_sql("CREATE TABLE Big (Data BLOB)")
        self.local_sql("INSERT INTO Big VALUES (randomblob(2097152))")
        before = dump(self.local)
        size = len(self.local_bytes())
        self.assertGreater(size, 2 * 1024 * 1024)
        self.service.CommitChanges(*ADMIN)
        rows = self.stored()
        self.assertEqual(len(rows), 1)
        self.assertEqual(len(rows[0]), size)

        self.local_sql("DROP TABLE Big")
        self.local_sql("DELETE FROM CubeInfos WHERE CubeID = 'Beta'")
        self.assertEqual(self.service.GetCubeList(*ADMIN), ["Alpha", "Gamma"])
        start = self.d.settled_count(self.service)
        self.service.GetLatestChanges(*ADMIN)
        self.assertEqual(dump(self.local), before)
        self.assertEqual(self.errors_since(start, ""), [])
        # The next calls read the downloaded file.
        self.assertEqual(self.service.GetCubeList(*ADMIN), ["Alpha", "Beta", "Gamma"])

    def test_2_an_empty_stored_copy_keeps_the_file(self):
        self.service.CommitChanges(*ADMIN)
        self.server("UPDATE Pellandrix SET Config = ''")
        self.local_sql("INSERT INTO CubeInfos (CubeID, FactSourceID) VALUES ('Kept', 1)")
        content = self.local_bytes()
        start = self.d.settled_count(self.service)
        self.service.GetLatestChanges(*ADMIN)
        self.assertEqual(self.local_bytes(), content)
        self.assertEqual(self.errors_since(start, ""), [])
        self.local_sql("DELETE FROM CubeInfos WHERE CubeID = 'Kept'")

    def test_3_only_administrators_copy(self):
        self.service.CommitChanges(*ADMIN)
        stored = self.stored()
        self.local_sql("INSERT INTO CubeInfos (CubeID, FactSourceID) VALUES ('Mine', 1)")
        content = self.local_bytes()
        for op in ("CommitChanges", "GetLatestChanges"):
            with self.subTest(op=op):
                with self.assertRaises(zeep.exceptions.Fault) as caught:
                    getattr(self.service, op)("creator", self.users["creator"])
                self.assertEqual(caught.exception.message, INSUFFICIENT)
        self.assertEqual(self.stored(), stored)
        self.assertEqual(self.local_bytes(), content)
        self.local_sql("DELETE FROM CubeInfos WHERE CubeID = 'Mine'")

    def test_4_clients_reading_during_downloads_are_answered(self):
        # The stored copy lists three cubes; the local file a fourth as well.
        self.local_sql("CREATE TABLE IF NOT EXISTS Big (Data BLOB)")
        self.local_sql("INSERT INTO Big VALUES (randomblob(2097152))")
        self.service.CommitChanges(*ADMIN)
        three = ["Alpha", "Beta", "Gamma"]
        four = three + ["Delta"]
        stop = threading.Event()
        failures, answers = [], []
        lock = threading.Lock()

        def reader():
            service = daemon.zeep_client(self.d).service
            while not stop.is_set():
                try:
                    got = service.GetCubeList(*ADMIN)
                    with lock:
                        answers.append(got)
                        if got not in (three, four):
                            failures.append(got)
                except Exception as e:  # noqa: BLE001 (every failure counts)
                    with lock:
                        failures.append(repr(e))

        threads = [threading.Thread(target=reader) for _ in range(16)]
        for t in threads:
            t.start()
        try:
            for _ in range(3):
                self.local_sql("INSERT INTO CubeInfos (CubeID, FactSourceID) VALUES ('Delta', 1)")
                start = self.d.settled_count(self.service)
                self.service.GetLatestChanges(*ADMIN)
                self.assertEqual(self.errors_since(start, ""), [])
                self.assertEqual(self.service.GetCubeList(*ADMIN), three)
        finally:
            stop.set()
            for t in threads:
                t.join()
        self.assertEqual(failures, [])
        self.assertGreater(len(answers), 16)

    def test_5_an_unreachable_server(self):
        """Both fault (the connection is not made) without the password; the
        download writes an error line and leaves the local file as it was."""
        other = daemon.Daemon(PROGRAM, settings={"Mode": "0"}, start=False,
                              xpn={"DbType": "MySql", "Server": "127.0.0.1",
                                   "Database": self.name, "Username": "nobody",
                                   "Port": str(closed_port()), "Password": "not-this-one"})
        try:
            local = os.path.join(other.folder, "Pellandrix.spn")
            daemon.copy_database(self.local, local)
            other.start()
            service = daemon.zeep_client(other).service
            with open(local, "rb") as f:
                content = f.read()
            with self.assertRaises(zeep.exceptions.Fault) as caught:
                service.CommitChanges(*ADMIN)
            self.assertNotIn("not-this-one", caught.exception.message)
            start = other.log_count()
            with self.assertRaises(zeep.exceptions.Fault) as caught:
                service.GetLatestChanges(*ADMIN)
            self.assertTrue(caught.exception.message.startswith(
                "Error retrieving latest changes from server: "), caught.exception.message)
            self.assertNotIn("not-this-one", caught.exception.message)
            other.wait_for("\t[ERROR]\tError retrieving latest changes from server", since=start)
            with open(local, "rb") as f:
                self.assertEqual(f.read(), content)
            self.assertEqual(service.GetCubeList(*ADMIN), ["Alpha", "Beta", "Gamma"])
            self.assertNotIn("not-this-one", "\n".join(other.log_since(0)))
        finally:
            other.close()


if __name__ == "__main__":
    unittest.main()
