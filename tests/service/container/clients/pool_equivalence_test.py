"""The pools (cubes, repository connections) and the login cache change no
answer: two daemons on the same data, one with the pools, the login cache
and the trim policy off, one with all of them on, get the same 200 scripted
calls through zeep (reports with and without filters, charts, lists, layout
edits, a cache file replaced by the cube writer, the file deleted, a right
revoked, a password changed, a user disabled), and every answer is the
same, byte for byte, call by call.
A replaced cache file shows in the very next call.

    pool_equivalence_test.py DAEMON LAYOUT_TOOL
"""

import sys

if len(sys.argv) < 3:
    raise SystemExit("usage: pool_equivalence_test.py DAEMON LAYOUT_TOOL")
DAEMON, LAYOUT_TOOL = sys.argv.pop(1), sys.argv.pop(1)

import os  # noqa: E402
import random  # noqa: E402
import shutil  # noqa: E402
import unittest  # noqa: E402

import zeep.exceptions  # noqa: E402

import outputs_fixture as fx  # noqa: E402

SQL = "SELECT * FROM sales"
OFF = {"UseCaching": "1", "CubePool": "0", "RepositoryPool": "0", "CredentialCache": "0",
       "TrimPolicy": "0"}
ON = {"UseCaching": "1", "CubePoolCopiesPerCube": "2"}


class Pair:
    """The two services, fed the same rows and files."""

    def __init__(self):
        self.off = fx.Service(DAEMON, LAYOUT_TOOL, settings=OFF)
        self.on = fx.Service(DAEMON, LAYOUT_TOOL, settings=ON)
        self.both = (self.off, self.on)
        for s in self.both:
            s.add_sales()
            s.start()
        # Each client opens a new connection per call (daemon.zeep_client).
        self.clients = [fx.client(s) for s in self.both]

        for c in self.clients:
            c.service.GetCubeList("admin", fx.ADMIN_PASSWORD)  # makes the server tables
        # One layout for both, so that both hold the very same bytes.
        sales = self.off.layout(SQL, ["Region"], ["Year"], [("Amount", "Sum of Amount")])
        products = self.off.layout(SQL, ["Product"], [], [("Quantity", "Quantity")])
        for s in self.both:
            self.viewer_group = s.add_viewer("viewer", "viewer-pw")
            s.add_cube("Sales", SQL, sales, "Sales by region", group=self.viewer_group)
            s.add_cube("Products", SQL, products, "Products")
        self.write_cache("Sales", SQL)
        self.write_cache("Products", SQL)

    def cache_file(self, service, cube):
        return os.path.join(service.dir, "Cache", cube + ".cube")

    def write_cache(self, cube, sql):
        """The cube file of the SQL's rows, written by the cube's own writer
        (a temporary file renamed into place), the same file for both."""
        first = self.cache_file(self.off, cube)
        os.makedirs(os.path.dirname(first), exist_ok=True)
        self.off.layout(sql, ["Region"], [], [("Amount", "x")], cache=first)
        second = self.cache_file(self.on, cube)
        os.makedirs(os.path.dirname(second), exist_ok=True)
        shutil.copyfile(first, second + ".tmp")
        os.replace(second + ".tmp", second)

    def delete_cache(self, cube):
        for s in self.both:
            os.remove(self.cache_file(s, cube))

    def execute(self, sql, args=()):
        for s in self.both:
            s.execute(sql, [args] if args else ())

    def close(self):
        for s in self.both:
            try:
                s.daemon.stop(timeout=600)  # a loaded machine ends it slowly
            finally:
                s.close()


def answer(client, operation, *args):
    """What the caller gets: the value, or the fault's text."""
    try:
        return ("ok", getattr(client.service, operation)(*args))
    except zeep.exceptions.Fault as e:
        return ("fault", e.message)


class PoolEquivalence(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pair = Pair()

    @classmethod
    def tearDownClass(cls):
        cls.pair.close()

    def filters(self, client, *items):
        t = client.get_type(fx.TYPES + "TCubeFilter")
        made = [t(FieldName=f, FilterCondition=c, FilterType="ftText", TextValue=v, LowValue=0,
                  HighValue=0) for f, c, v in items]
        return client.get_type(fx.TYPES + "TCubeFilterArray")(made)

    def dimension(self, client, field):
        return client.get_type(fx.TYPES + "TCubeDimension")(FieldName=field, DisplayText=field,
                                                           Width=0)

    def test_a_cache_file_is_reported_whatever_date_filter_is_stored(self):
        pair = self.pair
        admin = ("admin", fx.ADMIN_PASSWORD)
        layout = pair.off.layout(SQL, ["Region"], [], [("Amount", "Sum of Amount")])
        for s in pair.both:
            s.add_cube("Dated", SQL, layout)
        # A date filter that does not read: the rows of the cache file never
        # use it.
        pair.execute("UPDATE PellandrixCubeInfos SET FilterExpression = 'not > a date < filter'"
                     " WHERE CubeID = 'Dated'")
        pair.write_cache("Dated", SQL + " WHERE Year = 2022")
        reports = [answer(c, "GetCubeReport", "rtHTML", "Dated", *admin) for c in pair.clients]
        self.assertEqual(reports[0], reports[1])
        self.assertEqual(reports[0][0], "ok")
        self.assertIn(b"North", reports[0][1])
        self.assertNotIn(b"rich", reports[0][1])  # the file's rows: 2022 only, no Zurich
        charts = [answer(c, "GetCubeChart", "Dated", "ccBar", *admin) for c in pair.clients]
        self.assertTrue(charts[0][1] and charts[0] == charts[1])
        # Without the file the query runs, and the filter that does not read
        # keeps it from running: an empty report and an error line.
        pair.delete_cache("Dated")
        for side, client in zip(pair.both, pair.clients):
            start = side.daemon.settled_count(client.service)
            status, document = answer(client, "GetCubeReport", "rtHTML", "Dated", *admin)
            self.assertEqual(status, "ok")
            self.assertFalse(document)
            side.daemon.settled_count(client.service)
            self.assertTrue([line for line in side.daemon.log_since(start) if "[ERROR]" in line])
        for s in pair.both:
            s.execute("DELETE FROM PellandrixCubeInfos WHERE CubeID = 'Dated'")

    def test_two_hundred_mixed_calls_answer_the_same(self):
        pair = self.pair
        viewer = {"password": "viewer-pw"}
        admin = ("admin", fx.ADMIN_PASSWORD)

        def calls():
            """The calls one can make at any time, each as a function of a client."""
            return [
                ("report", lambda c: answer(c, "GetCubeReport", "rtHTML", "Sales", *admin)),
                ("report", lambda c: answer(c, "GetCubeReport", "rtHTML", "Products", *admin)),
                ("xml", lambda c: answer(c, "GetCubeReport", "rtXML", "Sales", *admin)),
                ("filtered", lambda c: answer(
                    c, "GetCubeReportWithFilter", "rtHTML",
                    self.filters(c, ("Region", "fcStartsWith", "No")), "Sales", *admin)),
                ("filtered", lambda c: answer(
                    c, "GetCubeReportWithFilter", "rtHTML",
                    self.filters(c, ("Product", "fcContains", "u"), ("Product", "fcEqual", "Bolt")),
                    "Products", *admin)),
                ("chart", lambda c: answer(c, "GetCubeChart", "Sales", "ccBar", *admin)),
                ("viewer", lambda c: answer(c, "GetCubeReport", "rtHTML", "Sales", "viewer",
                                            viewer["password"])),
                ("list", lambda c: answer(c, "GetCubeList", "viewer", viewer["password"])),
                ("dimensions", lambda c: answer(c, "GetCubeDimensions", "Sales", "mpRow", *admin)),
            ]

        def add_product(c):
            return answer(c, "AddDimension", "Sales", self.dimension(c, "Product"), "mpRow", *admin)

        def drop_first(c):
            return answer(c, "DropDimension", "Sales", 0, "mpRow", *admin)

        def change_password():
            viewer["old"] = viewer["password"]
            viewer["password"] = "new-viewer-pw"
            pair.execute("UPDATE PellandrixUsers SET Password = ? WHERE Username = 'viewer'",
                         (fx.daemon.password_hash("new-viewer-pw"),))

        # Events between the calls, by step.
        events = {
            25: ("edit", add_product),
            45: ("file", lambda: pair.write_cache("Sales", SQL + " WHERE Year >= 2023")),
            70: ("edit", drop_first),
            95: ("file", lambda: pair.delete_cache("Sales")),
            115: ("file", lambda: pair.write_cache("Sales", SQL + " WHERE Region <> 'South'")),
            135: ("rights", lambda: pair.execute(
                "DELETE FROM PellandrixUserGroupsCubes WHERE UserGroupsId = ?",
                (pair.viewer_group,))),
            150: ("password", change_password),
            160: ("rights", lambda: pair.execute(
                "INSERT INTO PellandrixUserGroupsCubes (UserGroupsId, CubeId) SELECT ?, AutoID"
                " FROM PellandrixCubeInfos WHERE CubeID = 'Sales'", (pair.viewer_group,))),
            180: ("disabled", lambda: pair.execute(
                "UPDATE PellandrixUsers SET Status = 1 WHERE Username = 'viewer'")),
        }
        every = calls()
        sales_report, viewer_report = every[0], every[6]
        rng = random.Random(53)
        kinds = set()
        documents = 0
        last_sales = None
        for step in range(200):
            replaced = False
            if step in events:
                kind, event = events[step]
                if kind == "edit":
                    got = [event(c) for c in pair.clients]
                    self.assertEqual(got[0], got[1], f"step {step}: the edit")
                    self.assertEqual(got[0][0], "ok", got[0])
                else:
                    event()
                    replaced = kind == "file"
                kinds.add(kind)
            name, call = rng.choice(every)
            if replaced or step == 151:
                # Right after a new file or password: the very next call shows it.
                name, call = sales_report if replaced else viewer_report
            if step == 152 and "old" in viewer:
                old = ("viewer", viewer["old"])
                got = [answer(c, "GetCubeList", *old) for c in pair.clients]
                self.assertEqual(got[0], ("fault", "Invalid login"))
                self.assertEqual(got[0], got[1])
            got = [call(c) for c in pair.clients]
            self.assertEqual(got[0], got[1], f"step {step}: {name}")
            kinds.add(name)
            if got[1][0] == "ok" and isinstance(got[1][1], bytes) and got[1][1]:
                documents += 1
            if call is sales_report[1]:
                if replaced:
                    self.assertNotEqual(got[1], last_sales, f"step {step}: the new file")
                last_sales = got[1]
        # Most calls answered with a document (not an empty one on either side).
        self.assertGreater(documents, 120)
        self.assertTrue({"report", "filtered", "chart", "viewer", "edit", "file", "rights",
                         "password", "disabled"} <= kinds, kinds)
        # The same error lines in the same order (a cube the viewer may no
        # longer see, for one).
        # A marker call on each side first: the last call's lines may still be
        # on their way from the daemon's output reader.
        for side, client in zip(pair.both, pair.clients):
            side.daemon.settled_count(client.service)
        errors = [[line.split("[ERROR]", 1)[1] for line in s.log() if "[ERROR]" in line]
                  for s in pair.both]
        self.assertEqual(errors[0], errors[1])


if __name__ == "__main__":
    unittest.main()
