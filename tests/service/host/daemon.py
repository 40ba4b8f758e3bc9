"""The real daemon Pellandrix2Services for the tests: a program folder of its
own in the temporary folder (the program hard-linked into it, so that it
reads the settings beside it), a SQLite repository in server mode that the
daemon creates and seeds itself, the fixture users and cubes, and the log
lines it writes to standard error.

Nothing here reaches past this machine: the daemon listens on 127.0.0.1 and
every name look-up other than loopback is refused."""

import base64
import hashlib
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "intf", "clients"))
import harness  # noqa: E402  (also refuses traffic beyond loopback)

ADMIN_PASSWORD = "admin-secret"
# Test hashes use the smallest count the service accepts, so that logins are
# quick under the sanitizers; the stored count is what a check costs.
TEST_ITERATIONS = 10000


def password_hash(password, iterations=TEST_ITERATIONS):
    """The stored form of a password, as the service writes it."""
    salt = os.urandom(16)
    digest = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, iterations, 32)
    return "$pbkdf2-sha256$%d$%s$%s" % (iterations, base64.b64encode(salt).decode(),
                                        base64.b64encode(digest).decode())


# The connection settings' password cipher (a 16-bit key moving on with
# every cipher byte), for a server login in the settings file.
CIPHER_KEY, CIPHER_M, CIPHER_A = 8147, 40503, 23311


def encipher(text):
    key, out = CIPHER_KEY, []
    for ch in text.encode("latin-1"):
        c = ch ^ (key >> 8)
        key = ((c + key) * CIPHER_M + CIPHER_A) & 0xFFFF
        out.append("%02X" % c)
    return "".join(out)


def mariadb_login(state_file):
    """Host, port, user and password of the MariaDB test server (pymysql's
    keywords); skips the test when mariadbd is not installed."""
    import unittest
    with open(state_file) as f:
        state = dict(line.strip().split("=", 1) for line in f if "=" in line)
    if state.get("absent") == "1":
        raise unittest.SkipTest("mariadbd is not installed")
    return dict(host="127.0.0.1", port=int(state["port"]), user=state["user"],
                password=state["password"])


def mariadb_repository(state_file, prefix):
    """A database of its own on the MariaDB test server for a daemon's
    repository: an administrator's connection (autocommit), the database's
    name and the server settings that name it (Daemon's `xpn`). Skips the
    test when mariadbd is not installed."""
    import pymysql
    login = mariadb_login(state_file)
    database = "%s_%d" % (prefix, os.getpid())
    admin = pymysql.connect(autocommit=True, **login)
    admin.cursor().execute("CREATE DATABASE `%s` CHARACTER SET utf8mb4" % database)
    xpn = {"DbType": "MySql", "Server": "127.0.0.1", "Database": database,
           "Username": login["user"], "Port": str(login["port"]), "Password": login["password"]}
    return admin, database, xpn


def program_path():
    if len(sys.argv) < 2:
        raise SystemExit("usage: test.py PATH-OF-Pellandrix2Services")
    return os.path.abspath(sys.argv.pop(1))


class Daemon:
    """One daemon in its own folder. `settings` adds [Params] keys (None
    leaves a key out). `wrapper` is a command that runs the program, given
    as its last argument, in its place (a namespace of its own)."""

    def __init__(self, program, settings=None, xpn=None, start=True, wrapper=None):
        self.folder = tempfile.mkdtemp(prefix="plx-svc-")
        self.program = os.path.join(self.folder, "Pellandrix2Services")
        try:
            os.link(program, self.program)
        except OSError:
            shutil.copy2(program, self.program)
        self.repository = os.path.join(self.folder, "repository.sqlite")
        params = {"Mode": "1", "ListenerPort": "0", "BindAddress": "127.0.0.1",
                  "AdminPasswordHash": password_hash(ADMIN_PASSWORD)}
        params.update(settings or {})
        with open(os.path.join(self.folder, "Pellandrix.ini"), "w") as f:
            f.write("[Params]\n")
            for k, v in params.items():
                if v is not None:
                    f.write(f"{k}={v}\n")
        self.write_xpn(xpn or {"DbType": "SQLite", "Database": self.repository})
        self.wrapper = list(wrapper or [])
        self.proc = None
        self.lines = []
        self.port = None
        self._cond = threading.Condition()
        if start:
            self.start()

    def write_xpn(self, values):
        with open(os.path.join(self.folder, "Pellandrix.xpn"), "w") as f:
            f.write("<Config><Storvelin>")
            f.write("<Server>%s</Server>" % values.get("Server", ""))
            f.write("<Database>%s</Database>" % values.get("Database", ""))
            f.write('<Username Text="%s"/>' % values.get("Username", ""))
            f.write('<Password Text="%s"/>' % encipher(values.get("Password", "")))
            f.write("<Port>%s</Port>" % values.get("Port", "0"))
            f.write("<DbType>%s</DbType>" % values["DbType"])
            f.write("</Storvelin></Config>")

    def start(self, wait=True):
        # The reader of an earlier run reaches the end of its output first:
        # its end must not be taken for this run's.
        if getattr(self, "_reader", None):
            self._reader.join(timeout=harness.CALL_TIMEOUT)
        self._eof = False
        since = self.log_count()
        self.proc = subprocess.Popen(self.wrapper + [self.program], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True, encoding="utf-8", errors="replace")
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        if wait:
            line = self.wait_for("\tListening on http://127.0.0.1:", since=since)
            self.port = int(line.split("http://127.0.0.1:", 1)[1].split("/", 1)[0])
            self.url = f"http://127.0.0.1:{self.port}"
            self.wsdl = f"{self.url}/wsdl/IPellandrixServices"

    def _read(self):
        for line in self.proc.stderr:
            with self._cond:
                self.lines.append(line.rstrip("\n"))
                self._cond.notify_all()
        with self._cond:
            self._eof = True
            self._cond.notify_all()

    def wait_for(self, text, timeout=harness.CALL_TIMEOUT, since=0):
        """The first log line from number `since` on holding the text; fails
        at timeout or when the daemon's output ends."""
        return self._wait_until(lambda lines: next((l for l in lines if text in l), None),
                                f"no line with {text!r}", timeout, since)

    def wait_for_lines(self, text, count, timeout=harness.CALL_TIMEOUT, since=0):
        """The log lines from number `since` on once `count` of them hold the
        text; fails at timeout or when the daemon's output ends first."""
        return self._wait_until(
            lambda lines: lines if sum(1 for l in lines if text in l) >= count else None,
            f"fewer than {count} lines with {text!r}", timeout, since)

    def _wait_until(self, found, failure, timeout, since):
        """The first result other than None of found(the lines from number
        `since` on), looked for again as each line arrives."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                result = found(self.lines[since:])
                if result is not None:
                    return result
                if self._eof:
                    raise AssertionError(f"daemon ended ({self.proc.returncode}): {self.lines}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"{failure}: {self.lines}")
                self._cond.wait(min(left, 0.5))

    def log_count(self):
        with self._cond:
            return len(self.lines)

    def settled_count(self, service):
        """The length of the log once every line of the calls made so far has
        arrived: the output is read by a thread of its own, so lines of an
        earlier call can still be on their way after the call returned. A
        marker call's own line (through `service`, a zeep or suds client's
        service) comes after all of them."""
        self._markers = getattr(self, "_markers", 0) + 1
        cube = "settle%d" % self._markers
        service.CanDropCube(cube, "admin", ADMIN_PASSWORD)
        marker = "Check rights for editing cube %s for admin" % cube
        self.wait_for(marker)
        lines = self.log_since(0)
        return max(i for i, line in enumerate(lines) if marker in line) + 1

    def log_since(self, count):
        with self._cond:
            return list(self.lines[count:])

    def db(self):
        return sqlite3.connect(self.repository, timeout=harness.CALL_TIMEOUT)

    def svc_log(self):
        path = os.path.join(self.folder, "svc.log")
        if not os.path.exists(path):
            return ""
        with open(path) as f:
            return f.read()

    def stop(self, sig=signal.SIGTERM, timeout=harness.CALL_TIMEOUT):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)
            self.proc.wait(timeout=timeout)
        return self.proc.returncode

    def close(self):
        try:
            self.stop()
            if self.proc:
                self.proc.stderr.close()
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)


def fill_fixture(daemon, soap_call):
    """Users, groups and cubes of the rights tests. `soap_call` makes the
    daemon create its tables (a call as admin). Returns {user: password}."""
    soap_call()
    users = {}
    with daemon.db() as db:
        # Groups: (ID, ViewCube, DropCube, CreateCube, EditCube, IsAdmin, Name, Status)
        db.executemany("INSERT INTO PellandrixUserGroups VALUES (?,?,?,?,?,?,?,?)", [
            (10, 1, 0, 0, 0, 0, "Viewers", 0),
            (11, 0, 0, 0, 0, 0, "Blind", 0),
            (12, 1, 1, 1, 1, 0, "Creators", 0),
            (13, 1, 1, 1, 1, 0, "Retired", 1),  # a passive group
        ])
        db.executemany("INSERT INTO PellandrixFactSources (FactSourceID, Name, SqlQuery) "
                       "VALUES (?,?,?)", [(1, "Sales", "SELECT * FROM sales"),
                                          (2, "Gone", "SELECT 1")])
        db.executemany("INSERT INTO PellandrixCubeInfos (AutoID, CubeIcon, CubeID, "
                       "CubeDescription, FactSourceID) VALUES (?,?,?,?,?)", [
                           (1, 0, "Alpha", "first", 1),
                           (2, 3, "Beta", "second", 1),
                           (3, None, "Gamma", "third", 1),
                           (4, 0, "Orphan", "its source is deleted", 2),
                       ])
        db.execute("DELETE FROM PellandrixFactSources WHERE FactSourceID = 2")
        # Links: viewers hold Alpha, Orphan; blind hold Alpha; creators hold Beta (twice) and
        # Orphan; the passive group holds Alpha.
        db.executemany("INSERT INTO PellandrixUserGroupsCubes (UserGroupsId, CubeId) VALUES (?,?)",
                       [(10, 1), (10, 4), (11, 1), (12, 2), (12, 2), (12, 4), (13, 1)])
        for ident, name, group, status in [(20, "viewer", 10, 0), (21, "blind", 11, 0),
                                           (22, "creator", 12, 0), (23, "passive", 12, 1),
                                           (24, "nogroup", 99, 0), (25, "retired", 13, 0)]:
            users[name] = name + "-pw"
            db.execute("INSERT INTO PellandrixUsers (ID, UserGroupsID, Password, Username, Name, "
                       "Lastname, Status) VALUES (?,?,?,?,?,?,?)",
                       (ident, group, password_hash(users[name]), name, name, name, status))
    users["admin"] = ADMIN_PASSWORD
    return users


def copy_database(source, target):
    """A copy of a SQLite file through SQLite: the programs keep their files
    in write-ahead-log mode, where the last commits may still be in the -wal
    file beside it."""
    src, dst = sqlite3.connect(source), sqlite3.connect(target)
    try:
        src.backup(dst)
    finally:
        dst.close()
        src.close()


LOCAL_TABLES = ["CubeInfos", "FactSources", "UserGroups", "Users", "UserGroupsCubes"]


def make_local_repository(program, path):
    """A local repository file as the desktop keeps it: the tables a daemon
    creates and seeds for a server, under their local names, with the
    fixture's users and cubes. Returns {user: password}."""
    seeder = Daemon(program)
    try:
        service = zeep_client(seeder).service
        users = fill_fixture(seeder, lambda: service.GetCubeList("admin", ADMIN_PASSWORD))
    finally:
        seeder.stop()
        copy_database(seeder.repository, path)
        seeder.close()
    db = sqlite3.connect(path)
    with db:
        for t in LOCAL_TABLES:
            db.execute("ALTER TABLE Pellandrix%s RENAME TO %s" % (t, t))
    db.close()
    return users


def read_only_wrapper(folder):
    """A wrapper (Daemon's `wrapper`) that runs the program with `folder`
    read-only, in a mount namespace of its own; None where this system lets
    no such mount be made."""
    probe = subprocess.run(["unshare", "-m", "sh", "-c",
                            'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0"', folder],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        return None
    return ["unshare", "-m", "sh", "-c",
            'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$2"', "sh",
            folder]


def zeep_client(d):
    """A zeep client of the daemon that loads nothing but from loopback. It
    opens a new connection for each call: the daemon closes a connection
    idle for its keep-alive time, and a call that a loaded machine holds back
    for about that long would be sent on a connection being closed."""
    import zeep
    client = zeep.Client(d.wsdl, transport=harness.zeep_transport())
    client.transport.session.headers["Connection"] = "close"
    return client
