"""SIGTERM while a call waits on its database, through zeep: a call inside one
long SQLite statement, or waiting for a SQLite file another program holds,
ends at once as cancelled (told to its client as that, HTTP 503) and leaves
the repository as it was; a call that waits inside the MariaDB client (a
table another session locked) cannot be reached there, and the daemon ends
without it ten seconds after the stop, saying so.

usage: stop_test.py PATH-OF-Pellandrix2Services [sqlite]
       stop_test.py PATH-OF-Pellandrix2Services mariadb MARIADB-STATE-FILE"""

import os
import sqlite3
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()
KIND = sys.argv.pop(1) if len(sys.argv) > 1 else "sqlite"
MARIADB_STATE = sys.argv.pop(1) if KIND == "mariadb" else None

import unittest  # noqa: E402

import zeep.exceptions  # noqa: E402

import harness  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)
CANCELLED = "The call was cancelled: the service is stopping"
ABANDONED = "Calls still running 10 s after the stop was asked for"
# Counting to this in one recursive statement takes SQLite minutes.
LONG_QUERY = ("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
              "WHERE i < 2000000000) SELECT 'R' AS Region, COUNT(*) AS Amount FROM n")


def in_background(call):
    """Runs the call on a thread of its own; returns the thread and the list
    that gets its answer or its exception."""
    out = []

    def run():
        try:
            out.append(call())
        except Exception as e:  # noqa: BLE001  (a connection cut by the stop)
            out.append(e)

    t = threading.Thread(target=run, daemon=True)
    t.start()
    return t, out


def lay_out(s, cube, source):
    s.AddCube(cube, "", source, *ADMIN)
    s.AddDimension(cube, {"FieldName": "Region", "DisplayText": "", "Width": 80}, "mpRow", *ADMIN)
    s.AddMeasure(cube, {"FieldName": "Amount", "DisplayText": "", "MeasureType": "mtSum",
                        "Width": 80}, "mpColumn", *ADMIN)


def timed_stop(d):
    started = time.monotonic()
    code = d.stop(timeout=harness.CALL_TIMEOUT * 4)
    return code, time.monotonic() - started


@unittest.skipIf(KIND != "sqlite", "SQLite only")
class SqliteStop(unittest.TestCase):
    def daemon(self, settings=None):
        d = daemon.Daemon(PROGRAM, settings=dict(settings or {}, UseCaching="0"))
        self.addCleanup(d.close)
        s = daemon.zeep_client(d).service
        s.GetCubeList(*ADMIN)
        with d.db() as db:
            db.execute("CREATE TABLE Sales (Region TEXT, Amount DOUBLE)")
            db.execute("INSERT INTO Sales VALUES ('North', 1)")
        s.AddCubeDataSource("Sales", "SELECT * FROM Sales", *ADMIN)
        source = [x.ID for x in s.GetDataSources(*ADMIN) if x.Name == "Sales"][0]
        lay_out(s, "Sales", source)
        return d, s, source

    def test_a_call_inside_one_long_statement_ends_as_cancelled(self):
        d, s, source = self.daemon()
        with d.db() as db:
            db.execute("UPDATE PellandrixFactSources SET SqlQuery = ? WHERE FactSourceID = ?",
                       (LONG_QUERY, source))
        t, out = in_background(lambda: daemon.zeep_client(d).service.GetCubeReport(
            "rtHTML", "Sales", *ADMIN))
        d.wait_for("CubeReport [Sales] requested as [rtHTML]")
        time.sleep(1)
        code, took = timed_stop(d)
        t.join(timeout=harness.CALL_TIMEOUT)
        self.assertEqual(code, 0)
        self.assertLess(took, 8, "the stop waited for the statement")
        self.assertFalse(t.is_alive())
        d.wait_for(CANCELLED)
        self.assertFalse([line for line in d.log_since(0) if ABANDONED in line])
        # Told as what it is, not as an empty report.
        self.assertIsInstance(out[0], zeep.exceptions.Fault, out)
        self.assertEqual(out[0].message, CANCELLED)

    def test_a_call_waiting_for_a_locked_file_gives_up_and_changes_nothing(self):
        # A long busy wait: without the stop the call would wait ten minutes.
        d, s, _ = self.daemon({"SqliteBusyTimeoutMs": "600000"})
        with d.db() as db:
            before = db.execute("SELECT CubeObject FROM PellandrixCubeInfos "
                                "WHERE CubeID = 'Sales'").fetchone()[0]
        holder = sqlite3.connect(d.repository, isolation_level=None)
        try:
            holder.execute("BEGIN IMMEDIATE")
            t, out = in_background(lambda: daemon.zeep_client(d).service.AddMeasure(
                "Sales", {"FieldName": "Amount", "DisplayText": "Count", "MeasureType":
                          "mtCount", "Width": 80}, "mpColumn", *ADMIN))
            time.sleep(2)
            self.assertTrue(t.is_alive(), out)
            code, took = timed_stop(d)
            t.join(timeout=harness.CALL_TIMEOUT)
            self.assertEqual(code, 0)
            self.assertLess(took, 8, "the stop waited for the lock")
            self.assertFalse(t.is_alive())
        finally:
            holder.execute("ROLLBACK")
            holder.close()
        with d.db() as db:
            after = db.execute("SELECT CubeObject FROM PellandrixCubeInfos "
                               "WHERE CubeID = 'Sales'").fetchone()[0]
        self.assertEqual(after, before)
        self.assertFalse([line for line in d.log_since(0) if ABANDONED in line])
        # An operation whose errors are caught tells the stop all the same.
        self.assertIsInstance(out[0], zeep.exceptions.Fault, out)
        self.assertEqual(out[0].message, CANCELLED)


@unittest.skipIf(KIND != "mariadb", "MariaDB only")
class MariadbStop(unittest.TestCase):
    def test_a_call_held_by_a_locked_table_is_left_after_ten_seconds(self):
        import pymysql
        login = daemon.mariadb_login(MARIADB_STATE)
        database = "plx_stop_%d" % os.getpid()
        admin = pymysql.connect(autocommit=True, **login)
        self.addCleanup(admin.close)
        admin.cursor().execute("CREATE DATABASE `%s` CHARACTER SET utf8mb4" % database)
        self.addCleanup(lambda: admin.cursor().execute("DROP DATABASE `%s`" % database))
        xpn = {"DbType": "MySql", "Server": "127.0.0.1", "Database": database,
               "Username": login["user"], "Port": str(login["port"]), "Password": login["password"]}
        d = daemon.Daemon(PROGRAM, settings={"UseCaching": "0"}, xpn=xpn)
        self.addCleanup(d.close)
        s = daemon.zeep_client(d).service
        s.GetCubeList(*ADMIN)
        cur = admin.cursor()
        cur.execute("CREATE TABLE `%s`.Sales (Region VARCHAR(10), Amount DOUBLE)" % database)
        cur.execute("INSERT INTO `%s`.Sales VALUES ('North', 1)" % database)
        s.AddCubeDataSource("Sales", "SELECT * FROM Sales", *ADMIN)
        source = [x.ID for x in s.GetDataSources(*ADMIN) if x.Name == "Sales"][0]
        lay_out(s, "Sales", source)
        locker = pymysql.connect(database=database, **login)
        self.addCleanup(locker.close)
        locker.cursor().execute("LOCK TABLES Sales WRITE")
        try:
            t, out = in_background(lambda: daemon.zeep_client(d).service.GetCubeReport(
                "rtHTML", "Sales", *ADMIN))
            d.wait_for("CubeReport [Sales] requested as [rtHTML]")
            time.sleep(1)
            code, took = timed_stop(d)
            self.assertEqual(code, 0)
            self.assertGreaterEqual(took, 9)
            self.assertLess(took, 25)
            d.wait_for(ABANDONED)
            self.assertIn(ABANDONED, d.svc_log())
        finally:
            locker.cursor().execute("UNLOCK TABLES")


if __name__ == "__main__":
    unittest.main()
