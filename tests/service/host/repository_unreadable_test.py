"""A repository the daemon cannot read is told as that, never as a failed
login or an empty repository: its MariaDB server stopped, a full disk under
its SQLite file, a damaged page of its users table, its file moved away
while the daemon runs. Every call then faults with the service's message and
the log has the cause; nothing is created in the moved file's place, and
once the repository reads again the calls are answered again.

usage: repository_unreadable_test.py PATH-OF-Pellandrix2Services [MARIADB-STATE-FILE]"""

import daemon

PROGRAM = daemon.program_path()

import os  # noqa: E402
import shutil  # noqa: E402
import socket  # noqa: E402
import sqlite3  # noqa: E402
import sys  # noqa: E402
import threading  # noqa: E402
import unittest  # noqa: E402

import zeep.exceptions  # noqa: E402

MARIADB_STATE = sys.argv.pop(1) if len(sys.argv) > 1 else None
ADMIN = ("admin", daemon.ADMIN_PASSWORD)
UNREADABLE = "The service cannot read its repository: its log says why"


class Forwarder:
    """A TCP forwarder on a loopback port to a server: what the daemon
    reaches its MariaDB server through, so that the test can take the server
    away (every connection cut, nothing listening) and bring it back."""

    def __init__(self, target_port):
        self.target = ("127.0.0.1", target_port)
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        self.links = []
        self.listener = None

    def start(self):
        self.listener = socket.create_server(("127.0.0.1", self.port))
        threading.Thread(target=self._accept, args=(self.listener,), daemon=True).start()

    def stop(self):
        # Shut first: a close alone leaves the socket listening while the
        # thread that accepts on it waits.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        for s in self.links:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()
        self.links = []

    def _accept(self, listener):
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            server = socket.create_connection(self.target)
            self.links += [client, server]
            for a, b in ((client, server), (server, client)):
                threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    @staticmethod
    def _pump(a, b):
        try:
            while True:
                data = a.recv(65536)
                if not data:
                    break
                b.sendall(data)
        except OSError:
            pass
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class UnreadableRepository(unittest.TestCase):
    def calls(self, d):
        """The answer of one call of each kind: a list, a rights question
        (caught by its operation), a report (caught) and a wrong password."""
        service = daemon.zeep_client(d).service
        out = []
        for call in (lambda: service.GetCubeList(*ADMIN), lambda: service.CanCreateCube(*ADMIN),
                     lambda: service.GetCubeReport("rtHTML", "Alpha", *ADMIN),
                     lambda: service.GetCubeList("admin", "wrong")):
            try:
                out.append(("ok", call()))
            except zeep.exceptions.Fault as e:
                out.append(("fault", e.message))
        return out

    def assert_unreadable(self, d, cause, start=None):
        """Every call faults with the service's message; the log's error
        lines give the cause, one for each call. `start` is the log's
        settled count (Daemon.settled_count) taken while the repository was
        still readable; without it the daemon has answered no call since it
        started listening."""
        if start is None:
            start = d.log_count()
        self.assertEqual(self.calls(d), [("fault", UNREADABLE)] * 4)
        # The output is read by a thread of its own: the lines of the last
        # calls may still be on their way. A refused call writes its one
        # error line last, so the fourth is the end of what the calls wrote.
        lines = d.wait_for_lines("\t[ERROR]\t", 4, since=start)
        errors = [l.split("\t[ERROR]\t", 1)[1] for l in lines if "\t[ERROR]\t" in l]
        self.assertEqual(len(errors), 4, lines)
        for line in errors:
            self.assertTrue(line.startswith("The repository cannot be read ("), line)
            self.assertIn(cause, line)
            self.assertNotIn(daemon.ADMIN_PASSWORD, line)

    def assert_readable(self, d):
        answers = self.calls(d)
        self.assertEqual(answers[0][0], "ok", answers)
        self.assertEqual(answers[3], ("fault", "Invalid login"))

    def sqlite_daemon(self, **kwargs):
        d = daemon.Daemon(PROGRAM, **kwargs)
        self.addCleanup(d.close)
        return d

    def test_a_stopped_mariadb_server_is_a_fault_until_it_is_back(self):
        if MARIADB_STATE is None:
            self.skipTest("no MariaDB state file given")
        admin, database, xpn = daemon.mariadb_repository(MARIADB_STATE, "plx_unreadable")
        self.addCleanup(admin.close)
        self.addCleanup(admin.cursor().execute, "DROP DATABASE `%s`" % database)
        forwarder = Forwarder(int(xpn["Port"]))
        forwarder.start()
        self.addCleanup(lambda: forwarder.listener.close())
        d = daemon.Daemon(PROGRAM, xpn=dict(xpn, Port=str(forwarder.port)))
        self.addCleanup(d.close)
        self.assert_readable(d)
        start = d.settled_count(daemon.zeep_client(d).service)
        forwarder.stop()
        # In the server's own words ("Can't connect", "Lost connection", "gone away").
        self.assert_unreadable(d, "", start)
        errors = "\n".join(l for l in d.lines if "The repository cannot be read (" in l)
        self.assertRegex(errors, "(?i)connect|gone away|lost")
        forwarder.start()
        self.assert_readable(d)

    def test_a_full_disk_under_the_sqlite_file_is_a_fault(self):
        # A repository with its tables, copied onto a small file system of
        # the daemon's own that is then filled: its first connection cannot
        # make the files beside it.
        seeder = self.sqlite_daemon()
        daemon.fill_fixture(seeder, lambda: daemon.zeep_client(seeder).service.GetCubeList(*ADMIN))
        seeder.stop()
        disk = os.path.join(seeder.folder, "disk")
        os.mkdir(disk)
        prepared = os.path.join(seeder.folder, "prepared.sqlite")
        daemon.copy_database(seeder.repository, prepared)
        with sqlite3.connect(prepared) as db:
            db.execute("PRAGMA journal_mode = WAL")
        db.close()
        mount = ('mount -t tmpfs -o size=1m tmpfs "$1" 2>/dev/null || exit 97; '
                 'cp "$2" "$1/r.sqlite" && (dd if=/dev/zero of="$1/fill" bs=4k 2>/dev/null; '
                 'true) && exec "$3"')
        d = self.sqlite_daemon(start=False,
                               xpn={"DbType": "SQLite", "Database": os.path.join(disk, "r.sqlite")},
                               wrapper=["unshare", "-m", "sh", "-c", mount, "sh", disk, prepared])
        try:
            d.start()
        except AssertionError:
            if d.proc.wait(timeout=30) == 97:
                self.skipTest("no file system of its own can be mounted here")
            raise
        self.assert_unreadable(d, os.path.join(disk, "r.sqlite"))
        errors = "\n".join(l for l in d.lines if "The repository cannot be read (" in l)
        self.assertRegex(errors, "disk is full|disk I/O error")
        # Room again: the same daemon reads it.
        os.remove("/proc/%d/root%s" % (d.proc.pid, os.path.join(disk, "fill")))
        self.assert_readable(d)

    def test_a_damaged_page_of_the_users_table_is_a_fault(self):
        d = self.sqlite_daemon()
        daemon.fill_fixture(d, lambda: daemon.zeep_client(d).service.GetCubeList(*ADMIN))
        d.stop()
        with sqlite3.connect(d.repository) as db:
            # Every commit into the file itself, the -wal file emptied.
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            page_size = db.execute("PRAGMA page_size").fetchone()[0]
            root = db.execute("SELECT rootpage FROM sqlite_master WHERE name = "
                              "'PellandrixUsers'").fetchone()[0]
        db.close()
        with open(d.repository, "r+b") as f:
            whole = bytearray(f.read())
            kept = bytes(whole)
            offset = (root - 1) * page_size
            whole[offset:offset + page_size] = b"\xa5" * page_size
            f.seek(0)
            f.write(whole)
        d.start()
        self.assert_unreadable(d, "malformed")
        d.stop()
        with open(d.repository, "wb") as f:
            f.write(kept)
        d.start()
        self.assert_readable(d)

    def test_a_repository_moved_away_is_a_fault_and_nothing_is_made_in_its_place(self):
        d = self.sqlite_daemon()
        daemon.fill_fixture(d, lambda: daemon.zeep_client(d).service.GetCubeList(*ADMIN))
        self.assert_readable(d)
        start = d.settled_count(daemon.zeep_client(d).service)
        moved = d.repository + ".moved"
        os.rename(d.repository, moved)
        self.assert_unreadable(d, "The database file %s does not exist" % d.repository, start)
        self.assertFalse(os.path.exists(d.repository))
        # Back in its place, with every cube: the calls are answered again.
        os.rename(moved, d.repository)
        self.assertEqual(sorted(daemon.zeep_client(d).service.GetCubeList(*ADMIN)),
                         ["Alpha", "Beta", "Gamma"])
        # A start without it makes a new one: that is the first start's job.
        d.stop()
        os.rename(d.repository, moved)
        for leftover in ("-wal", "-shm"):
            if os.path.exists(d.repository + leftover):
                os.remove(d.repository + leftover)
        d.start()
        d.wait_for("\t[INFO]\tCreated the repository file %s" % d.repository)
        self.assertEqual(daemon.zeep_client(d).service.GetCubeList(*ADMIN), [])

    def test_a_repository_whose_folder_does_not_exist_is_a_fault(self):
        missing = "/nonexistent/x/y.db"
        d = self.sqlite_daemon(xpn={"DbType": "SQLite", "Database": missing})
        d.wait_for("\t[ERROR]\tThe repository file %s cannot be created: " % missing)
        self.assert_unreadable(d, "The database file %s does not exist" % missing)


if __name__ == "__main__":
    unittest.main()
