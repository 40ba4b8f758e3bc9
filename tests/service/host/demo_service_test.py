"""The demo service as scripts/serve-demo.sh starts it (scripts/demo_service.py
on the demo fact table of scripts/make_demo_data.py), with the daemon of this
build: the cube "Demo" is laid out through the service and processed into
its cache file, and the service answers its reports from that file.

    demo_service_test.py DAEMON LAYOUT_TOOL
"""

import sys

if len(sys.argv) < 3:
    raise SystemExit("usage: demo_service_test.py DAEMON LAYOUT_TOOL")
DAEMON, LAYOUT_TOOL = sys.argv.pop(1), sys.argv.pop(1)

import os  # noqa: E402
import re  # noqa: E402
import shutil  # noqa: E402
import signal  # noqa: E402
import sqlite3  # noqa: E402
import subprocess  # noqa: E402
import tempfile  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402

import daemon  # noqa: E402  (refuses traffic beyond loopback)

from lxml import etree  # noqa: E402

SCRIPTS = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", "scripts"))
PYTHON = "/usr/bin/python3"
MD = {"m": "urn:schemas-microsoft-com:xml-analysis:mddataset"}
ROWS = 3000


class DemoService(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="plx-demo-")
        cls.facts = os.path.join(cls.folder, "demo.sqlite")
        shutil.copy2(DAEMON, os.path.join(cls.folder, "Pellandrix2Services"))
        subprocess.run([PYTHON, os.path.join(SCRIPTS, "make_demo_data.py"), cls.facts,
                        str(ROWS)], check=True, timeout=300)
        password = os.path.join(cls.folder, ".password")
        r = subprocess.run([PYTHON, os.path.join(SCRIPTS, "demo_service.py"), cls.folder,
                            cls.facts, "--port", "0", "--password-file", password,
                            "--cube-tool", LAYOUT_TOOL],
                           capture_output=True, text=True, timeout=daemon.harness.CALL_TIMEOUT)
        cls.started = r
        port = re.search(r"^Port (\d+)$", r.stdout, re.M)
        cls.url = "http://127.0.0.1:%s" % (port.group(1) if port else "0")
        cls.password = open(password).read().strip() if os.path.exists(password) else ""

    @classmethod
    def tearDownClass(cls):
        pid_file = os.path.join(cls.folder, "daemon.pid")
        if os.path.exists(pid_file):
            pid = int(open(pid_file).read())
            os.kill(pid, signal.SIGTERM)
            deadline = time.monotonic() + daemon.harness.CALL_TIMEOUT
            while time.monotonic() < deadline:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    break
                time.sleep(0.1)
        log = os.path.join(cls.folder, "daemon.log")
        if os.path.exists(log):
            sys.stderr.write(open(log).read())
        shutil.rmtree(cls.folder, ignore_errors=True)

    def report(self):
        """The rtXML pivot of "Demo": {region caption: sum}."""
        import zeep
        client = zeep.Client(self.url + "/wsdl/IPellandrixServices",
                             transport=daemon.harness.zeep_transport())
        data = client.service.GetCubeReport("rtXML", "Demo", "admin", self.password)
        self.assertTrue(data)
        root = etree.fromstring(data)
        rows = [t.findtext("m:Member/m:Caption", namespaces=MD)
                for t in root.findall("m:Axes/m:Axis[@name='Axis1']/m:Tuples/m:Tuple", MD)]
        return {rows[int(c.get("CellOrdinal"))]: float(c.findtext("m:Value", namespaces=MD))
                for c in root.findall("m:CellData/m:Cell", MD)}

    def test_the_settings_holding_secrets_are_the_owners_alone(self):
        self.assertEqual(self.started.returncode, 0, self.started.stdout + self.started.stderr)
        for name in ("Pellandrix.ini", "Pellandrix.xpn"):
            path = os.path.join(self.folder, name)
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600, name)
        self.assertIn("AdminPasswordHash=$pbkdf2-sha256$",
                      open(os.path.join(self.folder, "Pellandrix.ini")).read())

    def test_the_client_calls_shown_work_with_a_password_that_begins_with_a_dash(self):
        """What serve-demo.sh runs and prints once the service is up
        (demo_calls.sh), with admin's password "-PhX..." for the call: the
        calls and the printed commands, typed again, answer."""
        self.assertEqual(self.started.returncode, 0, self.started.stdout + self.started.stderr)
        sys.path.insert(0, SCRIPTS)
        import demo_service
        password = "-PhX_'quoted' pass"
        table = "PellandrixUsers"
        with sqlite3.connect(self.facts) as db:
            kept = db.execute("SELECT Password FROM %s WHERE Username = 'admin'" % table).fetchone()
            db.execute("UPDATE %s SET Password = ? WHERE Username = 'admin'" % table,
                       (demo_service.password_hash(password),))
        try:
            page = os.path.join(self.folder, "demo.html")
            r = subprocess.run(["bash", os.path.join(SCRIPTS, "demo_calls.sh"), self.folder,
                                self.url, password], capture_output=True, text=True,
                               timeout=daemon.harness.CALL_TIMEOUT)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertRegex(r.stdout, r"-> .*Demo")
            self.assertIn("<table", open(page, encoding="utf-8", errors="replace").read())
            self.assertRegex(r.stdout, r"-> answered in \d+ ms")
            # Each printed command, typed into a shell elsewhere.
            commands = [line.strip() for line in r.stdout.splitlines()
                        if line.strip().startswith(PYTHON + " ")]
            self.assertEqual(len(commands), 2, r.stdout)
            with tempfile.TemporaryDirectory() as elsewhere:
                for command in commands:
                    typed = subprocess.run(["bash", "-c", command], cwd=elsewhere,
                                           capture_output=True, timeout=daemon.harness.CALL_TIMEOUT)
                    self.assertEqual(typed.returncode, 0, command + "\n" + typed.stderr.decode())
                self.assertIn(b"<table", open(os.path.join(elsewhere, "demo.html"), "rb").read())
        finally:
            with sqlite3.connect(self.facts) as db:
                db.execute("UPDATE %s SET Password = ? WHERE Username = 'admin'" % table, kept)

    def test_the_demo_cube_is_answered_from_its_cache_file(self):
        self.assertEqual(self.started.returncode, 0, self.started.stdout + self.started.stderr)
        self.assertTrue(os.path.getsize(os.path.join(self.folder, "Cache", "Demo.cube")) > 0)
        with sqlite3.connect(self.facts) as db:
            want = dict(db.execute("SELECT COALESCE(Region, 'Null'), SUM(Amount) FROM sales"
                                   " GROUP BY Region"))
        first = self.report()
        self.assertEqual({k: round(v, 2) for k, v in first.items() if k != "Grand total"},
                         {k: round(v, 2) for k, v in want.items()})
        # Rows taken from the table afterwards: the answer still holds them,
        # as the file does.
        with sqlite3.connect(self.facts) as db:
            db.execute("DELETE FROM sales WHERE Region = 'North'")
        self.assertEqual(self.report(), first)


if __name__ == "__main__":
    unittest.main()
