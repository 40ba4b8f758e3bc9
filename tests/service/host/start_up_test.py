"""What the daemon reads at start, as an operator meets it: folder settings
with and without a trailing '/', ports outside the port range, the address
line, connection settings and language files that cannot be read, and the
temporary files a killed cache writer left."""

import daemon

PROGRAM = daemon.program_path()

import fcntl  # noqa: E402
import os  # noqa: E402
import shutil  # noqa: E402
import subprocess  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402

import harness  # noqa: E402
import zeep  # noqa: E402

ADMIN = ("admin", daemon.ADMIN_PASSWORD)
UNUSABLE = ("The service cannot use its repository settings (Pellandrix.xpn): "
            "its log says why")


def svc_lines(d):
    return [l.split("\t", 2)[1:] for l in d.svc_log().splitlines()]


class FolderSettings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.template = os.path.join(daemon.tempfile.mkdtemp(prefix="plx-local-"),
                                    "Pellandrix.spn")
        daemon.make_local_repository(PROGRAM, cls.template)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(os.path.dirname(cls.template), ignore_errors=True)

    def test_a_folder_without_a_trailing_separator_holds_the_repository(self):
        for suffix in ("", "/", "//"):
            with self.subTest(setting="data" + suffix):
                d = daemon.Daemon(PROGRAM, start=False)
                try:
                    data = os.path.join(d.folder, "data")
                    os.makedirs(data)
                    daemon.copy_database(self.template, os.path.join(data, "Pellandrix.spn"))
                    with open(os.path.join(d.folder, "Pellandrix.ini"), "a") as f:
                        f.write("LocalDataPath=%s%s\nCachePath=%s/cache%s\n"
                                % (data, suffix, d.folder, suffix))
                    with open(os.path.join(d.folder, "Pellandrix.ini")) as f:
                        ini = f.read().replace("Mode=1", "Mode=0")
                    with open(os.path.join(d.folder, "Pellandrix.ini"), "w") as f:
                        f.write(ini)
                    d.start()
                    service = daemon.zeep_client(d).service
                    self.assertEqual(service.GetCubeList(*ADMIN), ["Alpha", "Beta", "Gamma"])
                    self.assertFalse(os.path.exists(data + "Pellandrix.spn"))
                finally:
                    d.close()


def with_ini_line(d, line):
    """The daemon's Pellandrix.ini with one more line, as bytes."""
    with open(os.path.join(d.folder, "Pellandrix.ini"), "ab") as f:
        f.write(line + b"\n")


def own_network():
    """A wrapper that runs the daemon in a network namespace of its own, where
    every port is free; None where no such namespace can be made."""
    if subprocess.run(["unshare", "-n", "true"]).returncode != 0:
        return None
    return ["unshare", "-n"]


class Ports(unittest.TestCase):
    def test_a_port_outside_the_range_is_refused_with_its_line(self):
        # A text that is no number is shown as written, in quotes; a long one
        # is cut, in both logs.
        long_port = "9" * 100000
        for port, shown in ((b"-1", "-1"), (b"65536", "65536"), (b"70000", "70000"),
                            (b"88x8", "'88x8'"), (b"x", "'x'"), (b"", "''"),
                            (b"\x01\xfe\xff\x7f", "'\x01\u00fe\u00ff\x7f'"),
                            (long_port.encode(), "'%s...'" % long_port[:100])):
            with self.subTest(port=port[:10]):
                d = daemon.Daemon(PROGRAM, settings={"ListenerPort": None}, start=False)
                try:
                    with_ini_line(d, b"ListenerPort=" + port)
                    d.start(wait=False)
                    self.assertEqual(d.proc.wait(timeout=harness.CALL_TIMEOUT), 1)
                    d._reader.join(timeout=harness.CALL_TIMEOUT)
                    log = svc_lines(d)
                    self.assertEqual(log[0][0], "[INFO]")
                    self.assertIn("Cannot listen on port %s: ListenerPort" % shown, log[0][1])
                    self.assertEqual(log[-1], ["[INFO]", "Disposing service"])
                    self.assertFalse(any("started" in l[1] for l in log), log)
                    for line in d.svc_log().splitlines() + d.log_since(0):
                        self.assertLess(len(line), 400, line[:200])
                finally:
                    d.close()

    def test_a_missing_port_is_the_default_and_every_port_in_the_range_is_taken(self):
        wrapper = own_network()
        if wrapper is None:
            self.skipTest("no network namespace can be made here")
        for port, listens in ((None, 8888), ("8888", 8888), ("65535", 65535), ("1", 1),
                              (" 8888 ", 8888)):
            with self.subTest(port=port):
                d = daemon.Daemon(PROGRAM, settings={"ListenerPort": port, "BindAddress": None},
                                  start=False, wrapper=wrapper)
                try:
                    d.start(wait=False)
                    line = d.wait_for("\tListening on http://")
                    self.assertIn("Listening on http://0.0.0.0:%d/ " % listens, line)
                finally:
                    d.close()

    def test_an_ipv6_address_is_written_in_brackets(self):
        d = daemon.Daemon(PROGRAM, settings={"BindAddress": "::1"}, start=False)
        try:
            d.start(wait=False)
            line = d.wait_for("\tListening on http://")
            self.assertRegex(line, r"\tListening on http://\[::1\]:\d+/ \(BindAddress in "
                                   r"Pellandrix\.ini\)$")
        finally:
            d.close()
        # One that cannot be listened on is written the same way.
        d = daemon.Daemon(PROGRAM, settings={"BindAddress": "fe80::1:2:3:4", "ListenerPort": "0"},
                          start=False)
        try:
            d.start(wait=False)
            self.assertEqual(d.proc.wait(timeout=harness.CALL_TIMEOUT), 1)
            self.assertIn("Cannot listen on [fe80::1:2:3:4]:0: ", d.svc_log())
        finally:
            d.close()

    def test_the_address_line_says_why(self):
        d = daemon.Daemon(PROGRAM)
        try:
            self.assertIn(["[INFO]", "Listening on http://127.0.0.1:%d/ (BindAddress in "
                                     "Pellandrix.ini)" % d.port], svc_lines(d))
        finally:
            d.close()
        # Every local address, in a network namespace of its own where that
        # is this namespace's loopback alone.
        if subprocess.run(["unshare", "-n", "true"]).returncode != 0:
            self.skipTest("no network namespace can be made here")
        for value, why in ((None, "Pellandrix.ini names no BindAddress"),
                           ("", "BindAddress in Pellandrix.ini is empty")):
            with self.subTest(BindAddress=value):
                d = daemon.Daemon(PROGRAM, settings={"BindAddress": value}, start=False,
                                  wrapper=["unshare", "-n"])
                try:
                    d.start(wait=False)
                    line = d.wait_for("\tListening on http://")
                    self.assertRegex(line, r"\tListening on http://0\.0\.0\.0:\d+/ \(every local "
                                           r"address: %s\)$" % why.replace(".", r"\."))
                finally:
                    d.close()


class BrokenFiles(unittest.TestCase):
    def test_connection_settings_that_cannot_be_read_are_one_error_line_at_start(self):
        cases = [
            ("truncated", '<Config><Storvelin><Server></Server><Database>x</Datab'),
            ("not XML", "DbType=sqlite\n"),
            ("unknown kind", '<Config><Storvelin><Database>x</Database><Port>0</Port>'
                             '<DbType>postgres</DbType></Storvelin></Config>'),
            ("nested 20,000 deep", '<Config><Storvelin><DbType>sqlite</DbType></Storvelin>'
                                   + "<a>" * 20000 + "</a>" * 20000 + "</Config>"),
        ]
        for name, text in cases:
            with self.subTest(name):
                d = daemon.Daemon(PROGRAM, start=False)
                try:
                    xpn = os.path.join(d.folder, "Pellandrix.xpn")
                    with open(xpn, "w") as f:
                        f.write(text)
                    d.start()
                    errors = [l[1] for l in svc_lines(d) if l[0] == "[ERROR]"]
                    self.assertEqual(len(errors), 1, errors)
                    self.assertTrue(errors[0].startswith(
                        "The connection settings %s cannot be used: " % xpn), errors)
                    if name == "unknown kind":
                        self.assertIn("postgres", errors[0])
                    if name.startswith("nested"):
                        self.assertTrue(errors[0].endswith(
                            'The document nests elements deeper than 64 levels in "%s"' % xpn),
                            errors)
                        # The file stays as it was: nothing writes it back.
                        self.assertEqual(os.path.getsize(xpn), len(text))
                    self.assertIn("Listening on", d.svc_log())  # it serves all the same
                    # Every call says what is wrong, not that the password is.
                    service = daemon.zeep_client(d).service
                    for call in (lambda: service.GetCubeList(*ADMIN),
                                 lambda: service.GetCubeList("nobody", "x")):
                        with self.assertRaises(zeep.exceptions.Fault) as caught:
                            call()
                        self.assertEqual(caught.exception.message, UNUSABLE)
                finally:
                    d.close()

    def test_a_broken_language_file_stops_the_start_naming_the_file(self):
        for name, text in (
                ("truncated", '<MultiLanguage><Controls><Control ControlID="a" ControlText="b'),
                ("nested 20,000 deep", "<MultiLanguage><Controls>" + "<a>" * 20000
                 + "</a>" * 20000 + "</Controls></MultiLanguage>")):
            with self.subTest(name):
                d = daemon.Daemon(PROGRAM, start=False)
                try:
                    language = os.path.join(d.folder, "Language.xml")
                    with open(language, "w") as f:
                        f.write(text)
                    d.start(wait=False)
                    self.assertEqual(d.proc.wait(timeout=harness.CALL_TIMEOUT), 1)
                    d.stop()
                    d._reader.join(timeout=harness.CALL_TIMEOUT)
                    self.assertTrue(any(language in l for l in d.log_since(0)), d.log_since(0))
                    log = svc_lines(d)
                    self.assertEqual(len(log), 1, log)
                    self.assertEqual(log[0][0], "[ERROR]")
                    self.assertIn("The language file %s cannot be read: " % language, log[0][1])
                    if name.startswith("nested"):
                        self.assertIn("deeper than 64 levels", log[0][1])
                finally:
                    d.close()


class CacheLeftovers(unittest.TestCase):
    def test_temporary_files_of_killed_writers_go_at_start(self):
        d = daemon.Daemon(PROGRAM, start=False)
        try:
            cache = os.path.join(d.folder, "Cache")
            os.makedirs(cache)
            killed = os.path.join(cache, ".Demo.cube.Ab3dE5gH9k.tmp")
            held = os.path.join(cache, ".Demo.cube.Zz9Yy8Xx7W.tmp")
            others = [os.path.join(cache, n) for n in
                      ("Demo.cube", ".Demo.cube.tmp", "notes.tmp", ".Demo.cube.short.tmp")]
            for path in [killed, held] + others:
                with open(path, "wb") as f:
                    f.write(b"\0" * 4096)
                old = time.time() - 3600
                os.utime(path, (old, old))
            # A writer that is still alive holds the lock on its file.
            writer = open(held, "rb")
            fcntl.flock(writer, fcntl.LOCK_EX)
            try:
                d.start()
            finally:
                writer.close()
            self.assertFalse(os.path.exists(killed))
            self.assertTrue(os.path.exists(held))
            for path in others:
                self.assertTrue(os.path.exists(path), path)
            self.assertIn(["[INFO]", "Removed 1 abandoned temporary file(s) from %s/" % cache],
                          svc_lines(d))
        finally:
            d.close()


if __name__ == "__main__":
    unittest.main()
