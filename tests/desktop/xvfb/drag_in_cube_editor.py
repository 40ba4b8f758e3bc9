#!/usr/bin/python3
"""The cube editor under Xvfb, driven with xdotool as a user drives it: the
field Region dragged from the page (filter area) of the pivot grid to its
rows. Checks the slice's fields the window reports, a $808080 grid line on
the screen, and saves screenshots for a person to look at.

    drag_in_cube_editor.py CUBE_EDITOR_WINDOW SCREENSHOT_FOLDER   (inside xvfb-run -a)
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from PIL import Image

program, shots = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
os.makedirs(shots, exist_ok=True)
folder = tempfile.mkdtemp(prefix="plx-cube-editor-")
proc = None


def fail(message):
    subprocess.run(["import", "-window", "root", os.path.join(shots, "cube-editor-failed.png")])
    print(message, file=sys.stderr)
    if proc is not None and proc.poll() is None:
        proc.kill()
    sys.exit(1)


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


def geometry():
    try:
        with open(os.path.join(folder, "geometry.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def wait(what, condition, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if proc.poll() is not None:
            fail("the window ended while waiting for " + what)
        g = geometry()
        if g is not None:
            found = condition(g)
            if found:
                return found
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


def drag(start, end):
    xdo("mousemove", *start)
    time.sleep(0.1)
    xdo("mousedown", 1)
    steps = 20
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        xdo("mousemove", x, y)
        time.sleep(0.03)
    time.sleep(0.2)
    subprocess.run(["import", "-window", "root", os.path.join(shots, "cube-editor-dragging.png")])
    xdo("mouseup", 1)
    time.sleep(0.3)


try:
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_program_folder.py"), folder,
                    "unused-Pass-1", "facts.db"], check=True)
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
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([program, folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env, text=True)
    g = wait("the cube editor", lambda g: g if g["window"] and "Region" in g["buttons"] else None,
             60)
    if g["page"] != ["Region"] or g["rows"] != []:
        fail("unexpected layout before the drag: %s" % g)
    time.sleep(0.5)
    subprocess.run(["import", "-window", "root", os.path.join(shots, "cube-editor-before.png")],
                   check=True)
    rows = g["rowArea"]
    drag(centre(g["buttons"]["Region"]), (rows[0] + 20, rows[1] + 60))
    g = wait("Region on the rows", lambda g: g if g["rows"] == ["Region"] else None)
    if g["page"] != []:
        fail("Region is still on the page: %s" % g)
    time.sleep(0.5)
    shot = os.path.join(shots, "cube-editor-rows.png")
    subprocess.run(["import", "-window", "root", shot], check=True)
    # The right edge of the first data cell is a $808080 grid line.
    cell = g["cell"]
    picture = Image.open(shot).convert("RGB")
    x, y = cell[0] + cell[2] - 1, cell[1] + cell[3] // 2
    if picture.getpixel((x, y)) != (128, 128, 128):
        fail("no grid line at (%d, %d): %s" % (x, y, picture.getpixel((x, y))))
    print("screenshots: %s" % shot)
finally:
    if proc is not None and proc.poll() is None:
        proc.kill()
    shutil.rmtree(folder, ignore_errors=True)
