"""INSTALL and UNINSTALL of the program as the system service: the unit file
it writes into the unit folder of its settings and the systemctl commands it
runs (here a script that records its arguments), with the outcome on
standard output unless SILENT."""

import daemon

PROGRAM = daemon.program_path()

import os  # noqa: E402
import shutil  # noqa: E402
import stat  # noqa: E402
import subprocess  # noqa: E402
import tempfile  # noqa: E402
import unittest  # noqa: E402

# The service runs with no display at all.
for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
    os.environ.pop(name, None)

SYSTEMCTL = """#!/bin/sh
echo "$*" >> "$(dirname "$0")/calls"
if [ -f "$(dirname "$0")/fail-$1" ]; then echo "Failed to $1 unit: no such thing" >&2; exit 3; fi
exit 0
"""


class Install(unittest.TestCase):
    def setUp(self):
        # A blank, a quote, '%' and '$' in the folder: none of them may change
        # what the unit runs.
        self.root = tempfile.mkdtemp(prefix="plx-install-")
        self.folder = os.path.join(self.root, "Pellandrix 2 %h $HOME \"q\"")
        os.mkdir(self.folder)
        self.program = os.path.join(self.folder, "Pellandrix2Services")
        try:
            os.link(PROGRAM, self.program)
        except OSError:
            shutil.copy2(PROGRAM, self.program)
        self.units = os.path.join(self.root, "units")
        os.mkdir(self.units)
        self.systemctl = os.path.join(self.root, "bin", "systemctl")
        os.mkdir(os.path.dirname(self.systemctl))
        with open(self.systemctl, "w") as f:
            f.write(SYSTEMCTL)
        os.chmod(self.systemctl, 0o755)
        with open(os.path.join(self.folder, "Pellandrix.ini"), "w") as f:
            f.write("[Params]\nServiceUnitFolder=%s\nSystemctlProgram=%s\n"
                    % (self.units, self.systemctl))
        self.unit = os.path.join(self.units, "PellandrixSvc.service")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def run_program(self, *args):
        return subprocess.run([self.program, *args], capture_output=True, text=True,
                              timeout=120, stdin=subprocess.DEVNULL)

    def calls(self):
        path = os.path.join(os.path.dirname(self.systemctl), "calls")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            lines = f.read().splitlines()
        os.remove(path)
        return lines

    def fail(self, command):
        open(os.path.join(os.path.dirname(self.systemctl), "fail-" + command), "w").close()

    def test_install_then_uninstall(self):
        out = self.run_program("-INSTALL")
        self.assertEqual((out.returncode, out.stdout, out.stderr),
                         (0, "Service installed successfully\n", ""))
        self.assertEqual(self.calls(), ["daemon-reload", "enable PellandrixSvc.service"])
        with open(self.unit) as f:
            text = f.read()
        self.assertEqual(stat.S_IMODE(os.stat(self.unit).st_mode), 0o644)
        self.assertIn("Description=PellandrixService\n", text)
        quoted = '"' + self.program.replace('"', '\\"').replace("%", "%%").replace("$", "$$") + '"'
        self.assertIn("\nExecStart=%s\n" % quoted, text)
        self.assertIn("\nWantedBy=multi-user.target\n", text)
        # systemd itself reads the quoted path back as the program's.
        if shutil.which("systemd-analyze"):
            shown = subprocess.run(["systemd-analyze", "verify", self.unit],
                                   capture_output=True, text=True)
            self.assertNotIn("Invalid", shown.stderr)

        out = self.run_program("/uninstall")
        self.assertEqual((out.returncode, out.stdout, out.stderr),
                         (0, "Service uninstalled successfully\n", ""))
        self.assertEqual(self.calls(), ["disable --now PellandrixSvc.service", "daemon-reload"])
        self.assertFalse(os.path.exists(self.unit))

    def test_silent_writes_nothing(self):
        for args, exists in [(("--install", "-Silent"), True), (("-UNINSTALL", "-SILENT"), False)]:
            with self.subTest(args=args):
                out = self.run_program(*args)
                self.assertEqual((out.returncode, out.stdout, out.stderr), (0, "", ""))
                self.assertEqual(os.path.exists(self.unit), exists)

    def test_failures_give_their_reason_and_exit_1(self):
        # Not installed: nothing to remove, systemctl not asked.
        out = self.run_program("-UNINSTALL", "-SILENT")
        self.assertEqual(out.returncode, 1)
        self.assertEqual(out.stdout, "")
        self.assertIn("Service could not be uninstalled: The service PellandrixSvc is not "
                      "installed", out.stderr)
        self.assertEqual(self.calls(), [])

        # systemctl refuses to enable it: the new unit file goes again.
        self.fail("enable")
        out = self.run_program("-INSTALL")
        self.assertEqual(out.returncode, 1)
        self.assertEqual(out.stdout, "")
        self.assertIn("Service could not be installed: ", out.stderr)
        self.assertIn("enable PellandrixSvc.service failed (exit code 3): Failed to enable unit",
                      out.stderr)
        self.assertFalse(os.path.exists(self.unit))

        # A unit folder that cannot be written.
        with open(os.path.join(self.folder, "Pellandrix.ini"), "w") as f:
            f.write("[Params]\nServiceUnitFolder=%s/missing\nSystemctlProgram=%s\n"
                    % (self.units, self.systemctl))
        out = self.run_program("-INSTALL")
        self.assertEqual(out.returncode, 1)
        self.assertIn("Service could not be installed: ", out.stderr)

    def test_without_a_switch_it_serves_with_no_display(self):
        d = daemon.Daemon(PROGRAM)
        try:
            self.assertIn("Pellandrix WebServer started", d.svc_log())
        finally:
            d.close()


if __name__ == "__main__":
    unittest.main()
