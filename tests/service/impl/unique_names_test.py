"""A name stays one cube, and one data source: sixteen zeep clients add the
same name at once, each in letters of its own (every variant of its letter
case), to one daemon with the repository pool on, to one with it off, and
to two daemons behind one repository (a SQLite file, a MariaDB database).
Exactly one row is stored and listed; every other caller gets the fault
that names its own spelling; dropping the cube leaves none.

usage: unique_names_test.py PATH-OF-Pellandrix2Services sqlite
       unique_names_test.py PATH-OF-Pellandrix2Services mariadb MARIADB-STATE-FILE"""

import itertools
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


def spellings(word):
    """Every spelling of the word in upper and lower case letters (16 of a
    word of four letters)."""
    return ["".join(p) for p in itertools.product(*[(c.upper(), c.lower()) for c in word])]


def at_once(daemons, operation, calls):
    """Each call's arguments on a zeep client of its own (the daemons taken in
    turn), all released at once; the answers in call order: None, or the
    fault's text."""
    clients = [daemon.zeep_client(daemons[n % len(daemons)]) for n in range(len(calls))]
    start = threading.Barrier(len(calls))
    answers = [None] * len(calls)

    def run(n, args):
        start.wait(timeout=harness.CALL_TIMEOUT)
        try:
            getattr(clients[n].service, operation)(*args, *ADMIN)
        except Exception as e:  # noqa: BLE001  (every failure is reported)
            answers[n] = getattr(e, "message", str(e))

    threads = [threading.Thread(target=run, args=(n, args)) for n, args in enumerate(calls)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=harness.CALL_TIMEOUT * 4)
        assert not t.is_alive(), "a call did not end"
    return answers


class UniqueNames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xpn = None
        if KIND == "mariadb":
            cls.admin, cls.database, cls.xpn = daemon.mariadb_repository(MARIADB_STATE,
                                                                        "plx_names")
        cls.d = daemon.Daemon(PROGRAM, xpn=cls.xpn)
        shared = cls.xpn or {"DbType": "SQLite", "Database": cls.d.repository}
        # The same repository through a daemon that opens a connection per call.
        cls.unpooled = daemon.Daemon(PROGRAM, settings={"RepositoryPool": "0"}, xpn=shared)
        cls.service = daemon.zeep_client(cls.d).service
        cls.service.GetCubeList(*ADMIN)  # the daemon makes its tables
        cls.run_sql("CREATE TABLE Facts (Region VARCHAR(10), Amount DOUBLE)")
        cls.run_sql("INSERT INTO Facts VALUES ('North', 1)")
        cls.service.AddCubeDataSource("Facts", "SELECT * FROM Facts", *ADMIN)
        cls.source = [s.ID for s in cls.service.GetDataSources(*ADMIN) if s.Name == "Facts"][0]

    @classmethod
    def tearDownClass(cls):
        cls.unpooled.close()
        cls.d.close()
        if KIND == "mariadb":
            cls.admin.cursor().execute("DROP DATABASE `%s`" % cls.database)
            cls.admin.close()

    @classmethod
    def run_sql(cls, sql, args=()):
        if KIND == "mariadb":
            cur = cls.admin.cursor()
            cur.execute("USE `%s`" % cls.database)
            cur.execute(sql.replace("?", "%s"), args)
            return cur.fetchall()
        with cls.d.db() as db:
            return db.execute(sql, args).fetchall()

    def rows(self, table, column, word):
        return [r[0] for r in self.run_sql("SELECT %s FROM %s" % (column, table))
                if r[0].lower() == word.lower()]

    def assert_one_took_the_name(self, answers, names, message):
        taken = [name for name, answer in zip(names, answers) if answer is None]
        self.assertEqual(len(taken), 1, answers)
        for name, answer in zip(names, answers):
            if answer is not None:
                self.assertEqual(answer, message % name)
        return taken[0]

    def test_sixteen_adds_of_one_cube_name_store_one_row(self):
        rounds = [("Team", [self.d]), ("Crew", [self.unpooled]),
                  ("Club", [self.d, self.unpooled])]
        for word, daemons in rounds:
            with self.subTest(daemons=len(daemons), word=word):
                names = spellings(word)
                answers = at_once(daemons, "AddCube",
                                  [(name, "one of many", self.source) for name in names])
                stored = self.assert_one_took_the_name(
                    answers, names, "The cube with name [%s] already exists")
                self.assertEqual(self.rows("PellandrixCubeInfos", "CubeID", word), [stored])
                for d in daemons:
                    listed = list(daemon.zeep_client(d).service.GetCubeList(*ADMIN) or [])
                    self.assertEqual([c for c in listed if c.lower() == word.lower()], [stored])
                # Dropped, the name is gone from the table and the list.
                self.service.DropCube(stored, *ADMIN)
                self.assertEqual(self.rows("PellandrixCubeInfos", "CubeID", word), [])
                listed = list(self.service.GetCubeList(*ADMIN) or [])
                self.assertFalse([c for c in listed if c.lower() == word.lower()])

    def test_sixteen_adds_of_one_data_source_name_store_one_row(self):
        for word, daemons in [("Sums", [self.d]), ("Rows", [self.d, self.unpooled])]:
            with self.subTest(daemons=len(daemons), word=word):
                names = spellings(word)
                answers = at_once(daemons, "AddCubeDataSource",
                                  [(name, "SELECT * FROM Facts") for name in names])
                stored = self.assert_one_took_the_name(
                    answers, names, "DataSource with name [%s] already exists")
                self.assertEqual(self.rows("PellandrixFactSources", "Name", word), [stored])
                listed = [s.Name for s in self.service.GetDataSources(*ADMIN)]
                self.assertEqual([n for n in listed if n.lower() == word.lower()], [stored])


if __name__ == "__main__":
    unittest.main()
