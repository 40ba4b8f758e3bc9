#!/usr/bin/python3
"""The query designer window under Xvfb, driven with xdotool as a user drives
it: two tables dragged from the list onto the designer area, the column
Orders.CustomerID dragged onto Customers.CustomerID, the relation confirmed
in its dialog with the select field CompanyName, Generate Query, OK. Checks
the SQL text the window hands back, the relation line's $808080 pixels on
the screen, and saves screenshots for a person to look at.

    drag_in_designer.py DESIGNER_WINDOW SCREENSHOT_FOLDER   (inside xvfb-run -a)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

program, shots = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
os.makedirs(shots, exist_ok=True)
folder = tempfile.mkdtemp(prefix="plx-designer-")
proc = None


def fail(message):
    subprocess.run(["import", "-window", "root", os.path.join(shots, "designer-failed.png")])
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


def click(rect):
    xdo("mousemove", *centre(rect))
    time.sleep(0.1)
    xdo("click", 1)
    time.sleep(0.2)


def drag(start, end):
    """Button down at start, moved in small steps (the drag starts past the
    threshold and the target answers each move), released at end."""
    xdo("mousemove", *start)
    time.sleep(0.1)
    xdo("mousedown", 1)
    steps = 25
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        xdo("mousemove", x, y)
        time.sleep(0.03)
    time.sleep(0.3)
    xdo("mouseup", 1)
    time.sleep(0.3)


try:
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_program_folder.py"), folder,
                    "unused-Pass-1", "facts.db"], check=True)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([program, folder], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env, text=True)
    g = wait("the designer window", lambda g: g if g["window"] and "Orders" in g["items"] else None,
             60)
    area = g["area"]
    drag(centre(g["items"]["Orders"]), (area[0] + 40, area[1] + 40))
    wait("the Orders box", lambda g: "Orders" in g["boxes"])
    g = geometry()
    drag(centre(g["items"]["Customers"]), (area[0] + 420, area[1] + 90))
    g = wait("the Customers box", lambda g: g if "Customers" in g["boxes"] else None)
    orders, customers = g["boxes"]["Orders"], g["boxes"]["Customers"]
    if orders["box"][:2] != [area[0] + 40, area[1] + 40]:
        fail("the Orders box is at %s, not at the drop point" % orders["box"])

    drag(centre(orders["rows"]["CustomerID"]), centre(customers["rows"]["CustomerID"]))
    d = wait("the relation dialog", lambda g: g["dialog"])
    click(d["selectField"])
    xdo("type", "--delay", "50", "Co")
    xdo("key", "Return")
    time.sleep(0.2)
    click(d["add"])
    wait("the select field", lambda g: g["dialog"] and g["dialog"]["selectFields"] == 1)
    subprocess.run(["import", "-window", "root", os.path.join(shots, "designer-relation.png")],
                   check=True)
    click(geometry()["dialog"]["accept"])
    wait("the dialog to close", lambda g: g["dialog"] is None)

    g = geometry()
    click(g["boxes"]["Orders"]["title"])
    click(g["generate"])
    time.sleep(0.5)
    shot = os.path.join(shots, "designer-query.png")
    subprocess.run(["import", "-window", "root", shot], check=True)
    # The relation line, between the right edge of Orders and the left edge
    # of Customers, at the middles of the two rows.
    g = geometry()
    o, c = g["boxes"]["Orders"], g["boxes"]["Customers"]
    x1 = o["box"][0] + o["box"][2] + 5
    y1 = o["rows"]["CustomerID"][1] + 10
    x2 = c["box"][0] - 8
    y2 = c["rows"]["CustomerID"][1] + 10
    picture = Image.open(shot).convert("RGB")
    mx, my = (x1 + x2) // 2, (y1 + y2) // 2
    if not any(picture.getpixel((mx + dx, my + dy)) == (128, 128, 128)
               for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
        fail("no relation line at (%d, %d) of the screen" % (mx, my))
    click(g["ok"])
    out, err = proc.communicate(timeout=30)
    if proc.returncode != 0:
        fail("exit code %d\n%s" % (proc.returncode, err))
    expected = ['"t1"."CompanyName"',
                ' INNER JOIN  "Customers" t1 ON "Orders"."CustomerID" = t1."CustomerID"']
    if not out.startswith("result 1\n") or any(e not in out for e in expected):
        fail("unexpected result of the window:\n" + out)
    print("screenshots: %s, %s" % (os.path.join(shots, "designer-relation.png"), shot))
finally:
    if proc is not None and proc.poll() is None:
        proc.kill()
    shutil.rmtree(folder, ignore_errors=True)
