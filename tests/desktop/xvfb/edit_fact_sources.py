#!/usr/bin/python3
"""The fact-source editor under Xvfb, driven with xdotool as an administrator
drives it: "sal" typed into the search box selects "Sales 2019" (not
"Resale"); Insert and Post with no name paints the name box (255, 128, 128)
on the screen; a name and a query typed in, "Validate" checked (the query
runs on the fact database) and posted are stored once OK closes the window. Saves screenshots for a person to look at.

    edit_fact_sources.py EDITOR_WINDOW SCREENSHOT_FOLDER   (inside xvfb-run -a)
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
folder = tempfile.mkdtemp(prefix="plx-editor-")
proc = None


def fail(message):
    subprocess.run(["import", "-window", "root", os.path.join(shots, "query-editor-failed.png")])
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
        if g is not None and condition(g):
            return g
        time.sleep(0.1)
    fail("timed out waiting for " + what + ": " + json.dumps(geometry()))


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


def click(rect):
    xdo("mousemove", *centre(rect))
    time.sleep(0.1)
    xdo("click", 1)
    time.sleep(0.3)


def shot(name):
    path = os.path.join(shots, name)
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


try:
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_program_folder.py"), folder,
                    "unused-Pass-1", "facts.db"], check=True)
    repository = sqlite3.connect(os.path.join(folder, "Pellandrix.spn"))
    repository.execute("INSERT INTO FactSources VALUES (2, 'Resale', 'SELECT 2'),"
                       " (3, 'Sales 2019', 'SELECT 3')")
    repository.commit()
    repository.close()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([program, folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env, text=True)
    g = wait("the editor", lambda g: g["window"] and g["items"] == 3, 60)
    if g["selected"] != "Orders":
        fail("the first row is not selected: " + g["selected"])

    click(g["search"])
    xdo("type", "--delay", "80", "sal")
    wait("the search to select Sales 2019",
         lambda g: g["selected"] == "Sales 2019" and g["nameText"] == "Sales 2019")

    click(g["insert"])
    wait("editing", lambda g: g["editing"])
    click(g["post"])
    time.sleep(0.5)
    picture = Image.open(shot("query-editor-refused.png")).convert("RGB")
    name = g["name"]
    probes = [(name[0] + dx, name[1] + name[3] // 2) for dx in range(4, 40, 4)]
    if not any(picture.getpixel(p) == (255, 128, 128) for p in probes):
        fail("the name box is not SalmonColor: %s" % [picture.getpixel(p) for p in probes])

    click(g["name"])
    xdo("type", "--delay", "40", "Freight by order")
    click(g["query"])
    xdo("type", "--delay", "20", "SELECT OrderID, Freight FROM Orders")
    box = g["validate"]
    xdo("mousemove", box[0] + 8, box[1] + box[3] // 2)  # the check box's square
    xdo("click", 1)
    time.sleep(0.3)
    click(g["post"])
    wait("the posted row", lambda g: g["items"] == 4 and not g["editing"])
    shot("query-editor.png")
    click(g["ok"])
    out, err = proc.communicate(timeout=30)
    if proc.returncode != 0:
        fail("exit code %d\n%s" % (proc.returncode, err))
    if not out.startswith("result 1\n") or \
            "\n4|Freight by order|SELECT OrderID, Freight FROM Orders\n" not in out:
        fail("unexpected result of the window:\n" + out)
    print("screenshots: %s, %s" % (os.path.join(shots, "query-editor-refused.png"),
                                   os.path.join(shots, "query-editor.png")))
finally:
    if proc is not None and proc.poll() is None:
        proc.kill()
    shutil.rmtree(folder, ignore_errors=True)
