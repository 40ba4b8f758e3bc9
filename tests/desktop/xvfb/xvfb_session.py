"""What the Xvfb scripts share: a program started in a folder of its own, xdotool
for the mouse and keys, screenshots of the root window, and waits for what the
program writes to geometry.json (a test window) or for a window by its title
(the real program). A failure saves a screenshot, ends the program and exits
with 1.
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time


def use_sales_facts(folder):
    """A Sales table in the folder's fact database facts.db (made by
    make_program_folder.py with FACTS), read by the data source 1."""
    facts = sqlite3.connect(os.path.join(folder, "facts.db"))
    facts.executescript("""
CREATE TABLE Sales (Year INTEGER, Region VARCHAR(20), Product VARCHAR(20), Amount DOUBLE);
INSERT INTO Sales VALUES (2022, 'North', 'Bolt', 30.5), (2022, 'South', 'Nut', 12),
  (2023, 'North', 'Nut', 7.25), (2023, 'East', 'Bolt', 40), (2024, 'South', 'Glue', 11.1),
  (2024, 'East', 'Nut', 5);
""")
    facts.commit()
    facts.close()
    repo = sqlite3.connect(os.path.join(folder, "Pellandrix.spn"))
    repo.execute("UPDATE FactSources SET SqlQuery = 'SELECT * FROM Sales' WHERE FactSourceID = 1")
    repo.commit()
    repo.close()


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


class Session:
    def __init__(self, shots, failed_shot, folder_prefix):
        self.shots = shots
        self.failed_shot = failed_shot
        os.makedirs(shots, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix=folder_prefix)
        self.proc = None

    def start(self, args, **options):
        """The program on the X display (not offscreen); text output."""
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        options.setdefault("stdout", subprocess.PIPE)
        options.setdefault("stderr", subprocess.PIPE)
        self.proc = subprocess.Popen(args, env=env, text=True, **options)
        return self.proc

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
        shutil.rmtree(self.folder, ignore_errors=True)

    def shot(self, name, check=True):
        path = os.path.join(self.shots, name)
        subprocess.run(["import", "-window", "root", path], check=check)
        return path

    def fail(self, message):
        self.shot(self.failed_shot, check=False)
        print(message, file=sys.stderr)
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
        sys.exit(1)

    @staticmethod
    def xdo(*args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True)

    def click(self, rect):
        self.xdo("mousemove", *centre(rect))
        time.sleep(0.1)
        self.xdo("click", 1)
        time.sleep(0.3)

    def drag(self, start, end, steps=20, before_release=None):
        """Button down at start, moved in small steps (the drag starts past the
        threshold and the target answers each move), released at end."""
        self.xdo("mousemove", *start)
        time.sleep(0.1)
        self.xdo("mousedown", 1)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdo("mousemove", x, y)
            time.sleep(0.03)
        time.sleep(0.3)
        if before_release is not None:
            before_release()
        self.xdo("mouseup", 1)
        time.sleep(0.3)

    def geometry(self):
        try:
            with open(os.path.join(self.folder, "geometry.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def wait(self, what, condition, seconds=20):
        """The first true result of condition over the written geometry."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.proc.poll() is not None:
                self.fail("the window ended while waiting for " + what)
            g = self.geometry()
            if g is not None:
                found = condition(g)
                if found:
                    return found
            time.sleep(0.1)
        self.fail("timed out waiting for " + what + ": " + json.dumps(self.geometry()))

    def window(self, name, seconds):
        """The id of the first visible window whose title matches name."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.proc.poll() is not None:
                self.fail("the program ended while waiting for " + name)
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return found[0]
            time.sleep(0.2)
        self.fail("no window named " + name)
