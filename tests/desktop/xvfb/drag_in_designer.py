#!/usr/bin/python3
"""The query designer window under Xvfb, driven with xdotool as a user drives
it: two tables dragged from the list onto the designer area, the column
Orders.CustomerID dragged onto Customers.CustomerID, the relation confirmed
in its dialog with the select field CompanyName, Generate Query, OK. Checks
the SQL text the window hands back, the relation line's $808080 pixels on
the screen, and saves screenshots for a person to look at.

    drag_in_designer.py DESIGNER_WINDOW SCREENSHOT_FOLDER   (on an X display: scripts/with_xvfb.sh)
"""
import os
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import Session, centre  # noqa: E402

program, shots = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
session = Session(shots, "designer-failed.png", "plx-designer-")
folder, fail, xdo, click, geometry, wait = (session.folder, session.fail, session.xdo,
                                            session.click, session.geometry, session.wait)


def drag(start, end):
    session.drag(start, end, steps=25)


try:
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_program_folder.py"), folder,
                    "unused-Pass-1", "facts.db"], check=True)
    proc = session.start([program, folder])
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
    session.shot("designer-relation.png")
    click(geometry()["dialog"]["accept"])
    wait("the dialog to close", lambda g: g["dialog"] is None)

    g = geometry()
    click(g["boxes"]["Orders"]["title"])
    click(g["generate"])
    time.sleep(0.5)
    shot = session.shot("designer-query.png")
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
    session.close()
