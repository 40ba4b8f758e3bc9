#!/usr/bin/python3
"""The fact-source editor under Xvfb, driven with xdotool as an administrator
drives it: "sal" typed into the search box selects "Sales 2019" (not
"Resale"); Insert and Post with no name paints the name box (255, 128, 128)
on the screen; a name and a query typed in, "Validate" checked (the query
runs on the fact database) and posted are stored once OK closes the window. Saves screenshots for a person to look at.

    edit_fact_sources.py EDITOR_WINDOW SCREENSHOT_FOLDER   (on an X display: scripts/with_xvfb.sh)
"""
import os
import sqlite3
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import Session  # noqa: E402

program, shots = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
session = Session(shots, "query-editor-failed.png", "plx-editor-")
folder, fail, xdo, click, shot, wait = (session.folder, session.fail, session.xdo, session.click,
                                        session.shot, session.wait)


try:
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_program_folder.py"), folder,
                    "unused-Pass-1", "facts.db"], check=True)
    repository = sqlite3.connect(os.path.join(folder, "Pellandrix.spn"))
    repository.execute("INSERT INTO FactSources VALUES (2, 'Resale', 'SELECT 2'),"
                       " (3, 'Sales 2019', 'SELECT 3')")
    repository.commit()
    repository.close()
    proc = session.start([program, folder])
    g = wait("the editor", lambda g: g if g["window"] and g["items"] == 3 else None, 60)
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
    session.close()
