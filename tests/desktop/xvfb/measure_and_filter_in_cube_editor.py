#!/usr/bin/python3
"""The cube editor under Xvfb as a new user meets it, driven with xdotool: a
cube with Region on the page and no measure. Measures > Add, the field and
aggregate picked from the editor's drop-downs, OK: the sum shows; the value
column widened by its header's border; Region's drop-down, "oR" typed into
its search box, North unchecked, OK: the sum without North shows; Measures >
Edit > the measure, Maximum, OK: the largest amount shows; the Measures button
dragged to the rows, to the filter band and back to the columns.
Checks what the window reports against the facts and saves screenshots for a
person to look at.

    measure_and_filter_in_cube_editor.py CUBE_EDITOR_WINDOW SCREENSHOT_FOLDER   (on an X display: scripts/with_xvfb.sh)
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import Session, centre, use_sales_facts  # noqa: E402

program, shots = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
session = Session(shots, "new-user-failed.png", "plx-new-user-")
folder, fail, wait = session.folder, session.fail, session.wait

# The facts of use_sales_facts: every amount, those of North left out, and
# the largest of those.
TOTAL, WITHOUT_NORTH, LARGEST = "105.85", "68.10", "40.00"


def window(kind, name):
    """The modal window or open list of that name, once it is up."""
    return wait(name, lambda g: g[kind] if g[kind] and g[kind]["name"] == name else None)


def entry(kind, text, name=None):
    """The screen place of an entry of the open menu or list."""
    return wait("the entry " + text, lambda g: g[kind]["items"][text]
                if g[kind] and text in g[kind]["items"] and
                (name is None or g[kind]["name"] == name) else None)


def pick(editor, box, text):
    """Opens a drop-down of the measure editor and clicks one of its entries."""
    session.click(editor["controls"][box])
    session.click(entry("popup", text))
    wait(box + " showing " + text,
         lambda g: g["modal"] and g["modal"]["texts"].get(box) == text)


try:
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_program_folder.py"), folder,
                    "unused-Pass-1", "facts.db"], check=True)
    use_sales_facts(folder)
    session.start([program, folder, "--new-user"])
    g = wait("the cube editor", lambda g: g if g["window"] and "Region" in g["buttons"] and
             "btnEditMeasures" in g["toolbar"] else None, 60)
    if g["measures"] != {"count": 0, "region": "page"} or g["total"] is not None:
        fail("unexpected start: %s" % g)
    time.sleep(0.5)
    session.shot("new-user-start.png")

    # Measures > Add: the editor; Amount and Sum picked from its drop-downs.
    session.click(g["toolbar"]["btnEditMeasures"])
    session.click(entry("popup", "Add"))
    editor = window("modal", "plxMeasureEditor")
    pick(editor, "cmbField", "Amount")
    editor = window("modal", "plxMeasureEditor")
    session.click(editor["controls"]["cmbAggregate"])
    offered = wait("the aggregates", lambda g: g["popup"] and g["popup"]["items"])
    if "Sum" not in offered:
        fail("no Sum for Amount: %s" % sorted(offered))
    session.click(offered["Sum"])
    wait("Sum chosen", lambda g: g["modal"] and g["modal"]["texts"].get("cmbAggregate") == "Sum")
    time.sleep(0.3)
    session.shot("new-user-measure-editor.png")
    session.click(editor["controls"]["btnOK"])
    g = wait("the sum in the grid", lambda g: g if g["modal"] is None and g["total"] else None)
    if g["measures"] != {"count": 1, "region": "X"} or g["total"] != TOTAL:
        fail("the new measure does not show as %s: %s" % (TOTAL, g))
    if "Measures" not in g["buttons"]:
        fail("no Measures button: %s" % g["buttons"])
    time.sleep(0.5)
    session.shot("new-user-values.png")

    # The right border of the value column's header dragged 60 pixels to the
    # right: the column is that much wider, and the slice keeps the width.
    # The grid shows the width from the last mouse move on; the slice takes
    # it only at the release, so the wait is for the release too.
    cell = g["cell"]
    border = (cell[0] + cell[2], cell[1] - 4)
    session.drag(border, (border[0] + 60, border[1]), steps=10)
    g = wait("the wider column", lambda g: g if g["cell"][2] == cell[2] + 60 and
             g["cellSize"] != 0 else None)
    if g["cellSize"] != cell[2] + 60 or g["total"] != TOTAL:
        fail("the column width is not the slice's: %s" % g)
    time.sleep(0.5)
    session.shot("new-user-column-resized.png")

    # Region's drop-down: its members with check boxes. A click beside the
    # list closes it and changes nothing; then North unchecked.
    region = g["buttons"]["Region"]
    drop_down = [region[0] + region[2] - 8, region[1], 4, region[3]]
    session.click(drop_down)
    members = window("popup", "plxFieldPopup")
    session.click([members["rect"][0] + members["rect"][2] + 200, members["rect"][1] + 200, 4, 4])
    g = wait("the member list closed", lambda g: g if g["popup"] is None else None)
    if g["total"] != TOTAL:
        fail("a click beside the member list filtered: %s" % g)
    session.click(drop_down)
    members = window("popup", "plxFieldPopup")
    if sorted(members["items"]) != ["East", "North", "South"]:
        fail("unexpected members: %s" % members)
    # The search box has the keys: "oR" leaves North alone in the list.
    session.xdo("type", "--delay", "80", "oR")
    members = wait("North alone in the list", lambda g: g["popup"] if g["popup"] and
                   sorted(g["popup"]["items"]) == ["North"] else None)
    session.shot("new-user-member-search.png")
    session.click(members["items"]["North"])
    time.sleep(0.3)
    session.shot("new-user-member-list.png")
    session.click(members["controls"]["btnOK"])
    g = wait("the filtered sum", lambda g: g if g["popup"] is None and
             g["total"] == WITHOUT_NORTH else None)
    time.sleep(0.5)
    session.shot("new-user-filtered.png")

    # Measures > Edit > the measure: its aggregate changed in the editor.
    session.click(g["toolbar"]["btnEditMeasures"])
    session.click(entry("popup", "Edit"))
    session.click(entry("popup", "New Measure"))
    editor = window("modal", "plxMeasureEditor")
    if editor["texts"].get("cmbAggregate") != "Sum":
        fail("the editor does not show the measure: %s" % editor)
    pick(editor, "cmbAggregate", "Maximum")
    time.sleep(0.3)
    session.shot("new-user-edit-measure.png")
    session.click(editor["controls"]["btnOK"])
    g = wait("the largest amount", lambda g: g if g["modal"] is None and
             g["total"] == LARGEST else None)
    time.sleep(0.5)
    session.shot("new-user-edited.png")

    # The Measures button to the rows, to the filter band and back.
    session.drag(centre(g["buttons"]["Measures"]),
                 (g["rowArea"][0] + 20, g["rowArea"][1] + 60))
    g = wait("the measures on the rows", lambda g: g if g["measures"]["region"] == "Y" else None)
    if g["total"] != LARGEST:
        fail("the rows lost the values: %s" % g)
    time.sleep(0.5)
    session.shot("new-user-measures-on-rows.png")
    band = g["filterArea"]
    session.drag(centre(g["buttons"]["Measures"]), (band[0] + band[2] - 60, band[1] + band[3] // 2))
    g = wait("the measures in the filter band",
             lambda g: g if g["measures"]["region"] == "page" else None)
    if g["total"] is not None:
        fail("values shown with the measures on the page: %s" % g)
    time.sleep(0.5)
    session.shot("new-user-measures-in-band.png")
    session.drag(centre(g["buttons"]["Measures"]), centre(g["columnArea"]))
    g = wait("the measures back on the columns",
             lambda g: g if g["measures"]["region"] == "X" and g["total"] == LARGEST
             else None)
    print("screenshots: %s" % shots)
finally:
    session.close()
