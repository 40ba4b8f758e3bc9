"""The daemon keeps its repository connections open between calls and
changes no answer by it: many zeep clients at once get, call by call, what
the daemon without the pool answers (RepositoryPool=0), before and after
another program changes the repository; each call writes the same log
lines; a changed settings file and a replaced repository file show in the
very next call."""

import daemon

PROGRAM = daemon.program_path()

import os  # noqa: E402
import random  # noqa: E402
import re  # noqa: E402
import threading  # noqa: E402
import unittest  # noqa: E402

import zeep.exceptions  # noqa: E402
import zeep.helpers  # noqa: E402


def answer(service, operation, *args):
    """What the caller gets: the value, or the fault's text."""
    try:
        return ("ok", zeep.helpers.serialize_object(getattr(service, operation)(*args)))
    except zeep.exceptions.Fault as e:
        return ("fault", e.message)


def calls(users):
    """Calls of every kind of user, each as (operation, arguments)."""
    out = []
    for user, password in list(users.items()) + [("viewer", "wrong"), ("nobody", "x")]:
        out += [("GetCubeList", (user, password)),
                ("CanCreateCube", (user, password)),
                ("CanEditCube", ("Beta", user, password)),
                ("CanDropCube", ("Alpha", user, password)),
                ("GetDataSources", (user, password))]
    return out


class RepositoryPool(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.off = daemon.Daemon(PROGRAM, settings={"RepositoryPool": "0"})
        cls.on = daemon.Daemon(PROGRAM)
        cls.both = (cls.off, cls.on)
        for d in cls.both:
            service = daemon.zeep_client(d).service
            cls.users = daemon.fill_fixture(
                d, lambda: service.GetCubeList("admin", daemon.ADMIN_PASSWORD))

    @classmethod
    def tearDownClass(cls):
        for d in cls.both:
            d.close()

    def expected(self, all_calls):
        service = daemon.zeep_client(self.off).service
        return {i: answer(service, op, *args) for i, (op, args) in enumerate(all_calls)}

    def run_clients(self, all_calls, expected, clients=16, each=30):
        """`clients` threads, each with a client of its own, make `each`
        random calls on the daemon with the pool; the wrong answers."""
        wrong = []
        lock = threading.Lock()

        def client(k):
            service = daemon.zeep_client(self.on).service
            rng = random.Random(k)
            for _ in range(each):
                i = rng.randrange(len(all_calls))
                got = answer(service, all_calls[i][0], *all_calls[i][1])
                if got != expected[i]:
                    with lock:
                        wrong.append((all_calls[i], got, expected[i]))

        threads = [threading.Thread(target=client, args=(k,)) for k in range(clients)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=600)
        self.assertFalse(any(t.is_alive() for t in threads), "the clients did not end")
        return wrong

    def test_concurrent_clients_get_the_answers_of_the_daemon_without_the_pool(self):
        all_calls = calls(self.users)
        expected = self.expected(all_calls)
        self.assertEqual(self.run_clients(all_calls, expected), [])
        # Another program changes rights, rows and a password meanwhile: the
        # kept connections read what is committed now.
        for d in self.both:
            with d.db() as db:
                db.execute("INSERT INTO PellandrixUserGroupsCubes (UserGroupsId, CubeId)"
                           " VALUES (11, 2)")
                db.execute("UPDATE PellandrixUserGroups SET EditCube = 1 WHERE ID = 10")
                db.execute("INSERT INTO PellandrixFactSources (Name, SqlQuery)"
                           " VALUES ('More', 'SELECT 2')")
                db.execute("UPDATE PellandrixUsers SET Status = 1 WHERE Username = 'creator'")
            db.close()
        changed = self.expected(all_calls)
        self.assertNotEqual(changed, expected)
        self.assertEqual(self.run_clients(all_calls, changed), [])

    def test_a_call_writes_the_same_log_lines(self):
        def lines(d):
            service = daemon.zeep_client(d).service
            start = d.settled_count(service)
            service.GetCubeList("viewer", self.users["viewer"])
            end = d.settled_count(service)
            # Without the time stamps; the marker call's own lines go.
            return [re.sub(r"^[^\t]*\t", "", x) for x in d.log_since(start)[:end - start - 5]]

        first = [lines(d) for d in self.both]
        self.assertEqual(first[0], first[1])
        self.assertIn("[INFO]\tTrying to get CubeList", first[1])
        self.assertIn("[INFO]\tLoading Config", first[1])

    def lists(self, user="admin"):
        password = self.users[user]
        return [answer(daemon.zeep_client(d).service, "GetCubeList", user, password)
                for d in self.both]

    def test_a_changed_settings_file_or_repository_file_shows_in_the_next_call(self):
        before = self.lists()
        self.assertEqual(before[0], before[1])
        for d in self.both:
            # A second repository, one cube fewer, named by the settings file.
            other = os.path.join(d.folder, "other.sqlite")
            daemon.copy_database(d.repository, other)
            with daemon.sqlite3.connect(other) as db:
                db.execute("DELETE FROM PellandrixCubeInfos WHERE CubeID = 'Gamma'")
            db.close()
            d.write_xpn({"DbType": "SQLite", "Database": other})
        moved = self.lists()
        self.assertEqual(moved[0], moved[1])
        self.assertNotEqual(moved[1], before[1])
        self.assertNotIn("Gamma", str(moved[1]))
        for d in self.both:
            # The file the settings name replaced by another, one more cube gone.
            other = os.path.join(d.folder, "other.sqlite")
            fresh = other + ".new"
            daemon.copy_database(other, fresh)
            with daemon.sqlite3.connect(fresh) as db:
                db.execute("DELETE FROM PellandrixCubeInfos WHERE CubeID = 'Beta'")
            db.close()
            os.replace(fresh, other)
        replaced = self.lists()
        self.assertEqual(replaced[0], replaced[1])
        self.assertNotIn("Beta", str(replaced[1]))
        self.assertIn("Alpha", str(replaced[1]))
        for d in self.both:
            d.write_xpn({"DbType": "SQLite", "Database": d.repository})
        self.assertEqual(self.lists(), before)


if __name__ == "__main__":
    unittest.main()
