"""Two daemons behind HAProxy on loopback, sharing one MariaDB repository and
one cache folder, each with its cube pool: a layout saved through one is read
through the other, a cache file replaced by the cube writer shows on both in
their next call, and calls through the proxy answer as each daemon does.

    scale_out_test.py DAEMON LAYOUT_TOOL MARIADB-STATE-FILE
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()
LAYOUT_TOOL, STATE = sys.argv.pop(1), sys.argv.pop(1)

import shutil  # noqa: E402
import socket  # noqa: E402
import sqlite3  # noqa: E402
import subprocess  # noqa: E402
import tempfile  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402
import urllib.request  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)
TYPES = "{urn:PellandrixServicesIntf}"
SQL = "SELECT * FROM sales"
SALES = [("North", "Bolt", 3, 30.5), ("North", "Nut", 1, 1234.5), ("South", "Bolt", 2, 20.25),
         ("South", "Glue", 5, 55.5), ("East", "Nut", 2, 3.0), ("East", "Bolt", 6, 60.0)]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ScaleOut(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.login = daemon.mariadb_login(STATE)
        if cls.login is None:
            raise unittest.SkipTest("mariadbd is not installed")
        if not shutil.which("haproxy"):
            raise unittest.SkipTest("haproxy is not installed")
        import pymysql
        cls.pymysql = pymysql
        cls.name = "plx_scale_%d" % os.getpid()
        with pymysql.connect(**cls.login) as admin:
            admin.cursor().execute("CREATE DATABASE `%s` CHARACTER SET utf8mb4" % cls.name)
        cls.folder = tempfile.mkdtemp(prefix="plx-scale-")
        cls.cache = os.path.join(cls.folder, "Cache")
        os.makedirs(cls.cache)
        xpn = {"DbType": "MySql", "Server": "127.0.0.1", "Database": cls.name,
               "Username": cls.login["user"], "Port": str(cls.login["port"]),
               "Password": cls.login["password"]}
        cls.daemons = []
        cls.proxy = None
        try:
            for _ in range(2):
                cls.daemons.append(daemon.Daemon(PROGRAM, settings={"CachePath": cls.cache},
                                                 xpn=xpn))
            # A new connection per call (daemon.zeep_client): an idle one
            # could reach its keep-alive limit while the other daemon works.
            cls.clients = [daemon.zeep_client(d) for d in cls.daemons]
            for c in cls.clients:
                c.service.GetCubeList(*ADMIN)  # the first makes the server tables
            cls.run_sql("CREATE TABLE sales (Region VARCHAR(40), Product VARCHAR(40),"
                        " Quantity INTEGER, Amount DOUBLE)")
            for row in SALES:
                cls.run_sql("INSERT INTO sales VALUES (%s, %s, %s, %s)", row)
            # The desktop's side: the same rows in a file of its own, its
            # layout and cache file, the cube row in the shared repository.
            cls.facts = os.path.join(cls.folder, "facts.sqlite")
            with sqlite3.connect(cls.facts) as db:
                db.execute("CREATE TABLE sales (Region VARCHAR(40), Product VARCHAR(40),"
                           " Quantity INTEGER, Amount DOUBLE)")
                db.executemany("INSERT INTO sales VALUES (?, ?, ?, ?)", SALES)
            layout = cls.write_cache(SQL)
            cls.run_sql("INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES (%s, %s)",
                        ("Sales", SQL))
            cls.run_sql("INSERT INTO PellandrixCubeInfos (CubeIcon, CubeID, CubeDescription,"
                        " CubeObject, FactSourceID, FilterExpression) SELECT 0, 'Sales', '', %s,"
                        " MAX(FactSourceID), '' FROM PellandrixFactSources", (layout,))
            cls.start_proxy()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.proxy:
            cls.proxy.terminate()
            cls.proxy.wait(timeout=30)
        for d in cls.daemons:
            try:
                d.stop(timeout=600)  # a loaded machine ends it slowly
            finally:
                d.close()
        with cls.pymysql.connect(**cls.login) as admin:
            admin.cursor().execute("DROP DATABASE IF EXISTS `%s`" % cls.name)
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def run_sql(cls, sql, args=()):
        with cls.pymysql.connect(database=cls.name, autocommit=True, **cls.login) as db:
            db.cursor().execute(sql, args)

    @classmethod
    def write_cache(cls, sql):
        """The cube file of the SQL's rows in the shared cache folder, written
        by the cube's writer (renamed into place); the layout's bytes."""
        out = os.path.join(cls.folder, "layout.xml")
        subprocess.run([LAYOUT_TOOL, "--fact", cls.facts, "--sql", sql, "--out", out, "--rows",
                        "Region", "--measure", "Amount=Sum of Amount", "--cache",
                        os.path.join(cls.cache, "Sales.cube")], check=True, timeout=300)
        with open(out, "rb") as f:
            return f.read()

    @classmethod
    def start_proxy(cls):
        port = free_port()
        config = os.path.join(cls.folder, "haproxy.cfg")
        with open(config, "w") as f:
            f.write("global\n  maxconn 64\n"
                    "defaults\n  mode http\n  timeout connect 5s\n  timeout client 120s\n"
                    "  timeout server 120s\n"
                    f"frontend service\n  bind 127.0.0.1:{port}\n  default_backend daemons\n"
                    "backend daemons\n  balance roundrobin\n")
            for i, d in enumerate(cls.daemons):
                f.write(f"  server d{i} 127.0.0.1:{d.port}\n")
        cls.proxy = subprocess.Popen(["haproxy", "-db", "-f", config], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        cls.proxy_url = f"http://127.0.0.1:{port}"
        deadline = time.monotonic() + 30
        while True:
            try:
                urllib.request.urlopen(cls.proxy_url + "/wsdl/IPellandrixServices", timeout=5)
                break
            except OSError:
                if time.monotonic() > deadline or cls.proxy.poll() is not None:
                    raise
                time.sleep(0.2)
        # The first daemon's client, sent through the proxy.
        binding = next(iter(cls.clients[0].wsdl.bindings))
        cls.through_proxy = cls.clients[0].create_service(
            binding, cls.proxy_url + "/soap/IPellandrixServices")

    def report(self, service):
        return service.GetCubeReport("rtHTML", "Sales", *ADMIN)

    def test_layouts_and_cache_files_are_shared(self):
        a, b = (c.service for c in self.clients)
        first = self.report(a)
        self.assertIn(b"North", first)
        self.assertEqual(self.report(b), first)

        # A layout saved through one daemon is read through the other.
        dim = self.clients[0].get_type(TYPES + "TCubeDimension")(FieldName="Product",
                                                                 DisplayText="Product", Width=0)
        a.AddDimension("Sales", dim, "mpRow", *ADMIN)
        self.assertEqual(list(b.GetCubeDimensions("Sales", "mpRow", *ADMIN) or []),
                         ["Region", "ProductDim"])
        edited = self.report(b)
        self.assertNotEqual(edited, first)
        self.assertEqual(self.report(a), edited)

        # A replaced cache file shows on both in their next call.
        self.write_cache(SQL + " WHERE Region <> 'North'")
        fewer = self.report(a)
        self.assertNotIn(b"North", fewer)
        self.assertEqual(self.report(b), fewer)

        # Through the proxy, each call on one daemon or the other, the same answer.
        for _ in range(6):
            self.assertEqual(self.report(self.through_proxy), fewer)
        self.assertEqual(list(self.through_proxy.GetCubeList(*ADMIN) or []), ["Sales"])


if __name__ == "__main__":
    unittest.main()
