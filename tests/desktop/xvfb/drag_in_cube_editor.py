#!/usr/bin/python3
"""The cube editor under Xvfb, driven with xdotool as a user drives it: the
field Region dragged from the page (filter area) of the pivot grid to its
rows. Checks the slice's fields the window reports, a $808080 grid line on
the screen, and saves screenshots for a person to look at.

    drag_in_cube_editor.py CUBE_EDITOR_WINDOW SCREENSHOT_FOLDER   (on an X display: scripts/with_xvfb.sh)
"""
import os
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import Session, centre, use_sales_facts  # noqa: E402

program, shots = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
session = Session(shots, "cube-editor-failed.png", "plx-cube-editor-")
folder, fail, wait = session.folder, session.fail, session.wait


def drag(start, end):
    session.drag(start, end, before_release=lambda: session.shot("cube-editor-dragging.png",
                                                                 check=False))


try:
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_program_folder.py"), folder,
                    "unused-Pass-1", "facts.db"], check=True)
    use_sales_facts(folder)
    proc = session.start([program, folder])
    g = wait("the cube editor", lambda g: g if g["window"] and "Region" in g["buttons"] else None,
             60)
    if g["page"] != ["Region"] or g["rows"] != []:
        fail("unexpected layout before the drag: %s" % g)
    time.sleep(0.5)
    session.shot("cube-editor-before.png")
    rows = g["rowArea"]
    drag(centre(g["buttons"]["Region"]), (rows[0] + 20, rows[1] + 60))
    g = wait("Region on the rows", lambda g: g if g["rows"] == ["Region"] else None)
    if g["page"] != []:
        fail("Region is still on the page: %s" % g)
    time.sleep(0.5)
    shot = session.shot("cube-editor-rows.png")
    # The right edge of the first data cell is a $808080 grid line.
    cell = g["cell"]
    picture = Image.open(shot).convert("RGB")
    x, y = cell[0] + cell[2] - 1, cell[1] + cell[3] // 2
    if picture.getpixel((x, y)) != (128, 128, 128):
        fail("no grid line at (%d, %d): %s" % (x, y, picture.getpixel((x, y))))
    print("screenshots: %s" % shot)
finally:
    session.close()
