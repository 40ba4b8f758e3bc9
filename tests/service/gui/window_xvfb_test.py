"""The program's window mode under Xvfb, as a user meets it: the window of
Pellandrix2Services -GUI appears with nothing started, "Start" clicked with
xdotool starts the server (a zeep client is answered and its call's lines
show in the log view), "Config" opens the settings dialog; a screenshot of
each goes to the folder given (look at them). SIGTERM ends the program.

usage: window_xvfb_test.py PATH-OF-Pellandrix2Services SCREENSHOT-FOLDER"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()
SHOTS = os.path.abspath(sys.argv.pop(1))

import re  # noqa: E402
import signal  # noqa: E402
import subprocess  # noqa: E402
import time  # noqa: E402
import unittest  # noqa: E402

from PIL import Image  # noqa: E402


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=60,
                          check=True).stdout.strip()


def window_of(name, timeout=60):
    out = subprocess.run(["timeout", str(timeout), "xdotool", "search", "--sync", "--onlyvisible",
                          "--name", "^%s$" % name], capture_output=True, text=True)
    if out.returncode != 0:
        raise AssertionError("no window %r" % name)
    return out.stdout.split()[0]


def geometry(window):
    text = xdotool("getwindowgeometry", window)
    x, y = map(int, re.search(r"Position: (\d+),(\d+)", text).groups())
    w, h = map(int, re.search(r"Geometry: (\d+)x(\d+)", text).groups())
    return x, y, w, h


def screenshot(name, box):
    os.makedirs(SHOTS, exist_ok=True)
    path = os.path.join(SHOTS, name)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (box[2], box[3],
                    box[0], box[1]), "+repage", path], check=True, timeout=60)
    return Image.open(path).convert("RGB")


def wait(predicate, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.2)
    return False


class WindowMode(unittest.TestCase):
    def test_the_window_starts_the_server_and_shows_its_log(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("no X display (run under scripts/with_xvfb.sh)")
        d = daemon.Daemon(PROGRAM, start=False)
        d.proc = subprocess.Popen([d.program, "-GUI"], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            window = window_of("Pellandrix WebServer")
            time.sleep(1)
            box = geometry(window)
            self.assertEqual(box[2:], (606, 390))
            # Nothing listens until the user asks.
            self.assertEqual(d.svc_log(), "")
            # "Start", the first button of the left panel.
            xdotool("mousemove", "--window", window, "70", "24", "click", "1")
            self.assertTrue(wait(lambda: "Listening on http://127.0.0.1:" in d.svc_log()),
                            d.svc_log())
            d.port = int(re.search(r"127\.0\.0\.1:(\d+)/", d.svc_log()).group(1))
            d.url = "http://127.0.0.1:%d" % d.port
            d.wsdl = d.url + "/wsdl/IPellandrixServices"
            service = daemon.zeep_client(d).service
            self.assertEqual(service.GetCubeList("admin", daemon.ADMIN_PASSWORD) or [], [])
            time.sleep(1)
            shot = screenshot("service-window.png", box)
            # The log view (right of the buttons) holds green lines.
            greens = sum(1 for x in range(160, 590, 2) for y in range(30, 360, 2)
                         if shot.getpixel((x, y)) == (0, 128, 0))
            self.assertGreater(greens, 50)

            xdotool("mousemove", "--window", window, "70", "76", "click", "1")
            dialog = window_of("ConfigForm")
            time.sleep(1)
            screenshot("service-config.png", geometry(dialog))
            # SIGTERM ends the dialog's modal loop and the program.
        finally:
            if d.proc.poll() is None:
                d.proc.send_signal(signal.SIGTERM)
            code = d.proc.wait(timeout=60)
            err = d.proc.stderr.read()
            log = d.svc_log()
            d.close()
        self.assertEqual(code, 0, err)
        self.assertIn("\t[INFO]\tDisposing service", log)


if __name__ == "__main__":
    unittest.main()
