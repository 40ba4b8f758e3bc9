#!/usr/bin/python3
"""The cube editor under Xvfb with many customers on its rows (Region >
Customer, some 100,000 rows): the customers' column is as wide as their
names, drawn whole. Its long spreadsheet export is driven with xdotool
as a user drives it: Export > Excel over a file that exists, its question
answered Yes; the progress window comes up once the save dialog has gone and
the window under the dialog is painted again ($808080 grid lines where the
dialog stood); Cancel there leaves the old file and no temporary file. Run
again to its end, the export writes a spreadsheet. Screenshots for a person
to look at.

    customers_in_cube_editor.py CUBE_EDITOR_WINDOW SCREENSHOT_FOLDER   (on an X display: scripts/with_xvfb.sh)
"""
import os
import random
import sqlite3
import subprocess
import sys
import time
import zipfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import Session, read_sales_facts  # noqa: E402

program, shots = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
session = Session(shots, "customers-failed.png", "plx-customers-")
folder, fail, wait, xdo = session.folder, session.fail, session.wait, session.xdo
GREY = (0x80, 0x80, 0x80)


def customer_facts(rows):
    """A Sales table of `rows` facts over 10 regions and 20,000 customers,
    read by the data source 1."""
    regions = ["North", "South", "East", "West", "Central", "Coast", "Mountain", "Lakes",
               "Plains", "Islands"]
    rnd = random.Random(20240601)
    facts = sqlite3.connect(os.path.join(folder, "facts.db"))
    facts.execute("CREATE TABLE Sales (Year INTEGER, Region VARCHAR(20), Customer VARCHAR(40),"
                  " Amount DOUBLE)")
    facts.executemany("INSERT INTO Sales VALUES (?, ?, ?, ?)",
                      ((2020 + i % 5, regions[rnd.randrange(10)],
                        "Customer %06d" % rnd.randrange(20000), round(rnd.uniform(1, 500), 2))
                       for i in range(rows)))
    facts.commit()
    facts.close()
    read_sales_facts(folder)


def modal(name):
    """The geometry once the window the user works in is the one named."""
    return wait(name, lambda g: g if g["modal"] and g["modal"]["name"] == name else None, 60)


def export_to(path):
    """Export > Excel, the name typed into the save dialog; the dialog's
    rectangle."""
    g = wait("the tool bar", lambda g: g if "btnExport" in g["toolbar"] else None)
    session.click(g["toolbar"]["btnExport"])
    menu = wait("the export menu", lambda g: g["popup"] if g["popup"] else None)
    session.click(menu["items"]["Excel"])
    dialog = modal("SaveFile")["modal"]["rect"]
    xdo("type", "--delay", 10, path)
    xdo("key", "Return")
    return dialog


def grey_pixels(path, rect):
    picture = Image.open(path).convert("RGB")
    x0, y0, w, h = rect
    return sum(1 for y in range(y0, y0 + h, 2) for x in range(x0, x0 + w, 2)
               if picture.getpixel((x, y)) == GREY)


try:
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_program_folder.py"), folder,
                    "unused-Pass-1", "facts.db"], check=True)
    customer_facts(150000)
    proc = session.start([program, folder, "--customers"])
    g = wait("the customers on the rows",
             lambda g: g if g["window"] and g["rows"] == ["Region", "Customer"]
             and g["rowHeader"] else None, 120)
    time.sleep(0.5)
    shot = session.shot("customers-grid.png")
    g = wait("the geometry of the grid shot", lambda g: g)
    # The customers' column is as wide as their names: the first one in view
    # drawn whole, its last dark pixel where the whole text ends and clear of
    # the cell's right edge.
    header = g["rowHeader"]
    x0, y0, w, h = header["rect"]
    if w < header["width"]:
        fail("the customers' column is narrower than %r: %s" % (header["text"], header))
    picture = Image.open(shot).convert("RGB")
    dark = [x for x in range(x0, x0 + w) for y in range(y0 + 1, y0 + h - 1)
            if max(picture.getpixel((x, y))) < 0x60]
    if not dark or max(dark) < x0 + header["width"] - 2 or max(dark) > x0 + w - 3:
        fail("%r is not drawn whole in %s (dark up to %s)"
             % (header["text"], header["rect"], max(dark) if dark else None))

    # Over an existing file, cancelled.
    target = os.path.join(folder, "customers.ods")
    with open(target, "w") as f:
        f.write("the old export")
    dialog = export_to(target)
    modal("MessageBox")
    xdo("key", "Return")  # Yes: replace it
    g = modal("ProgressForm")
    shot = session.shot("customers-progress.png")
    progress = g["modal"]
    if "btnCancel" not in progress["controls"]:
        fail("the progress window shows no Cancel: %s" % progress)
    # Where the dialog stood, the grid is painted again (the progress window
    # aside).
    if grey_pixels(shot, dialog) < 50:
        fail("the window under the closed dialog was not painted again: %s" % dialog)
    session.click(progress["controls"]["btnCancel"])
    wait("the export cancelled", lambda g: g if g["modal"] is None else None, 60)
    with open(target) as f:
        if f.read() != "the old export":
            fail("the cancelled export changed the existing file")
    left = sorted(n for n in os.listdir(folder) if n.endswith(".tmp"))
    if left:
        fail("the cancelled export left temporary files: %s" % left)

    # Run to its end.
    whole = os.path.join(folder, "whole.ods")
    export_to(whole)
    modal("ProgressForm")
    wait("the export done", lambda g: g if g["modal"] is None else None, 120)
    with zipfile.ZipFile(whole) as ods:
        if ods.read("mimetype") != b"application/vnd.oasis.opendocument.spreadsheet":
            fail("the export wrote no spreadsheet")
        if ods.read("content.xml").count(b"Customer 0") < 10000:
            fail("the spreadsheet lacks the customers")
    session.shot("customers-done.png")
    print("screenshots: %s" % shot)
finally:
    session.close()
