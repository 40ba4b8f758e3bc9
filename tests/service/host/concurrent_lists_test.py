"""32 npm soap clients at once against the daemon, 50 GetCubeList calls
each, for four users in turn: every answer is that user's list."""

import daemon

PROGRAM = daemon.program_path()

import json  # noqa: E402
import os  # noqa: E402
import subprocess  # noqa: E402
import sys  # noqa: E402
import unittest  # noqa: E402


HERE = os.path.dirname(os.path.abspath(__file__))
GUARD = os.path.join(HERE, "..", "intf", "clients", "node_guard.js")


class ConcurrentLists(unittest.TestCase):
    def test_every_answer_is_the_callers_list(self):
        d = daemon.Daemon(PROGRAM)
        try:
            service = daemon.zeep_client(d).service
            users = daemon.fill_fixture(
                d, lambda: service.GetCubeList("admin", daemon.ADMIN_PASSWORD))
            cases = [["admin", users["admin"], ["Alpha", "Beta", "Gamma"]],
                     ["viewer", users["viewer"], ["Alpha"]],
                     ["blind", users["blind"], []],
                     ["creator", users["creator"], ["Beta"]]]
            clients = int(os.environ.get("PLX_CLIENTS", "32"))
            calls = int(os.environ.get("PLX_CALLS", "50"))
            # Within the test's CTest limit, so that a run that does not end
            # fails here with what it printed.
            try:
                out = subprocess.run(["node", "--require", GUARD, os.path.join(HERE,
                                      "concurrent_lists.js"), d.wsdl, json.dumps(cases),
                                      str(clients), str(calls)],
                                     capture_output=True, text=True, timeout=480)
            except subprocess.TimeoutExpired as e:
                self.fail(f"the clients did not end: {e.stdout!r} {e.stderr!r}")
            sys.stderr.write(out.stdout + out.stderr)
            self.assertEqual(out.returncode, 0, out.stderr[-4000:])
            self.assertIn(f"{clients * calls} calls, 0 wrong", out.stdout)
        finally:
            d.close()


if __name__ == "__main__":
    unittest.main()
