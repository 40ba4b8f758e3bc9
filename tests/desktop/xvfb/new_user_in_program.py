#!/usr/bin/python3
"""The real program under Xvfb as a new user meets a cube, every step
clicked or typed with xdotool and found on the screen (the words of a bar,
the colour of a field button, the windows' titles):
- logged in, the cube Sales (no layout yet) opened from the list and
  processed with "Process";
- Measures > Add, the measure editor's Field and Aggregate chosen with the
  keys (Amount, Sum), OK: the sum of every amount shows;
- Fields, Region put into the filter band with "→ Filter", Close; Region's
  drop-down in the band, North unchecked, OK: the sum without North shows;
- Measures > Edit > the measure, Maximum, OK: the largest amount shows;
- the editor's Close asks the "Slice Changed" question; Yes saves the
  layout (the measure, Region on the page, the filter) and the list comes
  back; the cube opened again shows the largest amount without North;
- Region's member list, "Select all", OK; File > Exit asks the question
  before the program ends, and Yes saves the filter again.
The values are read from what the program's own Export > HTML writes (the
grid's cells), the layout from the cube's row. Screenshots for a person to
look at.

    new_user_in_program.py PROGRAM SCREENSHOT_FOLDER   (on an X display: scripts/with_xvfb.sh)
"""
import os
import re
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import (Session, caption_row, field_buttons, first_icon,  # noqa: E402
                          make_sales_program, stored_layout, text_lines, toolbar_row,
                          visible_windows, white_box, window_rect, words)

program, shots = sys.argv[1], sys.argv[2]
session = Session(shots, "new-user-program-failed.png", "plx-new-user-program-")
folder, fail, xdo, shot, window = (session.folder, session.fail, session.xdo, session.shot,
                                   session.window)
password = "Xvfb-new-user-1"
filter_file = os.path.join(folder, "Cache", "Sales.flt")
# The facts of use_sales_facts: every amount, those of North left out, and
# the largest of those.
TOTAL, WITHOUT_NORTH, LARGEST_WITHOUT_NORTH = "105.85", "68.10", "40.00"


def image(name):
    return Image.open(shot(name)).convert("RGB")


def toolbar(name):
    """The editor's tool-bar buttons on the screen (their words, left to
    right) and the row they stand on: Save, Print, Show Chart, Export,
    Fields, Measures, Process; before processing only Process is dark."""
    picture = image(name)
    bar = toolbar_row(picture, rect, caption_row(picture, rect))
    return words(picture, bar, rect[0], rect[0] + rect[2]), bar


def click_run(run, y):
    session.click_at((run[0] + run[1]) // 2, y)


def press(button, name, count=7):
    """A button of the editor's tool bar, counted from the right."""
    buttons, bar = toolbar(name)
    if len(buttons) < count:
        fail("the editor's tool bar shows %d buttons: %s" % (len(buttons), buttons))
    click_run(buttons[-button], bar)


def new_window(before, seconds=10):
    """The id of a window that was not on the screen before (the largest,
    should a tool tip have come up too)."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        time.sleep(0.3)
        added = visible_windows() - before
        if added:
            return max(added, key=lambda w: window_rect(w)[2] * window_rect(w)[3])
    fail("no new window on the screen")


def exported_cells(name):
    """Export > HTML into the folder: the texts of the grid's value cells."""
    path = os.path.join(folder, name)
    press(4, "new-user-program-export.png")  # Export
    xdo("key", "Down", "Down", "Down")  # Excel, Word, HTML
    xdo("key", "Return")
    dialog = window("^Save As$", 20)
    xdo("windowfocus", "--sync", dialog)
    xdo("type", "--delay", 10, path)
    xdo("key", "Return")
    deadline = time.time() + 20
    while not os.path.exists(path) and time.time() < deadline:
        time.sleep(0.2)
    if not os.path.exists(path):
        fail("Export > HTML wrote no file")
    time.sleep(0.5)
    with open(path, encoding="utf-8") as f:
        return re.findall(r"<td[^>]*>([^<]*)</td>", f.read())


def member_list(name):
    """Region's drop-down in the filter band, clicked: the lines of text of
    the member list that opens (top to bottom: the field's name, "Select
    all" and "Select none", the members, OK and Cancel) and its white list."""
    buttons = field_buttons(image(name), (rect[0], rect[1] + 80, rect[2], 60))
    if not buttons:
        fail("no field button in the filter band")
    region = buttons[0]  # the top one: the band stands above the axes
    before = visible_windows()
    session.click_at(region[0] + region[2] - 6, region[1] + region[3] // 2)
    popup = window_rect(new_window(before))
    picture = image(name)
    inner = (popup[0] + 3, popup[1] + 3, popup[2] - 6, popup[3] - 6)
    box = white_box(picture, popup)
    if box is None:
        fail("no member list under the field button")
    return text_lines(picture, inner), box


def measure_editor(steps, picture):
    """The measure editor has come up: the keys of `steps` (xdotool
    commands; a typed text picks a drop-down's entry by its first letters),
    then a click on its OK."""
    editor = window("^Measure$", 20)
    xdo("windowfocus", "--sync", editor)
    for step in steps:
        xdo(*step)
        if step[0] == "type":
            time.sleep(0.6)
    lines = text_lines(image(picture), window_rect(editor))
    ok = lines[-1][1]
    if len(ok) != 2:
        fail("no OK and Cancel at the bottom of the measure editor: %s" % lines[-1])
    click_run(ok[0], lines[-1][0])
    time.sleep(1)


def answer_question(before, what, picture):
    """The "Slice Changed" question has come up after `what` (a message box:
    the window that was not there before); Yes, its default button."""
    question = new_window(before, 20)
    time.sleep(0.5)
    shot(picture)
    if session.proc.poll() is not None:
        fail(what + " ended the program without asking")
    xdo("windowfocus", "--sync", question)
    xdo("key", "Return")


try:
    make_sales_program(session, program, password)
    session.start([os.path.join(folder, "Pellandrix2")], stderr=subprocess.STDOUT)
    main = session.log_in(password)
    rect = window_rect(main)
    session.open_first_cube("new-user-program-list.png", "new-user-program-opened.png")
    press(1, "new-user-program-opened.png", count=1)  # Process
    time.sleep(1.5)

    # Measures > Add; Field and Aggregate chosen with the keys.
    press(2, "new-user-program-processed.png")
    time.sleep(0.5)
    xdo("key", "Down")
    xdo("key", "Return")
    measure_editor([("key", "Tab", "Tab"),  # Name, Caption, Field
                    ("type", "--delay", 30, "Am"), ("key", "Tab"),  # Amount, Aggregate
                    ("type", "--delay", 30, "Su")],  # Sum
                   "new-user-program-measure-editor.png")
    shot("new-user-program-values.png")
    cells = exported_cells("added.html")
    if cells != [TOTAL]:
        fail("the grid does not show the sum %s: %s" % (TOTAL, cells))

    # Fields: Region (the third in the list) to the filter band.
    press(3, "new-user-program-before-fields.png")
    fields = window("^Fields$", 20)
    xdo("windowfocus", "--sync", fields)
    fields_rect = window_rect(fields)
    xdo("key", "Down", "Down")
    lines = text_lines(image("new-user-program-fields.png"), fields_rect)
    labels, moves, close = lines[0][1], lines[-2], lines[-1]
    if len(labels) != 4 or len(close[1]) != 1:
        fail("not the field editor's lists and buttons: %s" % lines)
    # "→ Filter" stands under the Filter list.
    session.click_at((labels[1][0] + labels[2][0]) // 2 - 3, moves[0])
    click_run(close[1][0], close[0])
    time.sleep(1)

    # Region's member list: North unchecked, OK.
    lines, box = member_list("new-user-program-member-list.png")
    items = [line for line in lines if box[1] < line[0] < box[1] + box[3]]
    if len(items) != 3:
        fail("the member list does not show East, North and South: %s" % lines)
    # The text of North (right of its check box) turns its check.
    click_run(items[1][1][-1], items[1][0])
    shot("new-user-program-north-unchecked.png")
    below = [line for line in lines if line[0] > box[1] + box[3]]
    click_run(below[-1][1][0], below[-1][0])  # OK
    time.sleep(1)
    shot("new-user-program-filtered.png")
    cells = exported_cells("filtered.html")
    if cells != [WITHOUT_NORTH]:
        fail("the grid does not show the sum without North %s: %s" % (WITHOUT_NORTH, cells))

    # Measures > Edit > the measure: its aggregate changed to the maximum.
    press(2, "new-user-program-before-edit.png")
    time.sleep(0.5)
    xdo("key", "Down", "Down", "Right")  # Add, Edit, its first measure
    time.sleep(0.5)
    xdo("key", "Return")
    measure_editor([("key", "Tab", "Tab", "Tab"),  # Name, Caption, Field, Aggregate
                    ("type", "--delay", 30, "Ma")],  # Maximum
                   "new-user-program-edit-measure.png")
    shot("new-user-program-edited.png")
    cells = exported_cells("edited.html")
    if cells != [LARGEST_WITHOUT_NORTH]:
        fail("the grid does not show the largest amount without North %s: %s"
             % (LARGEST_WITHOUT_NORTH, cells))

    # Close: the last word right of the caption on the title bar.
    picture = image("new-user-program-before-close.png")
    y = caption_row(picture, rect)
    close = words(picture, y, rect[0] + rect[2] // 2 + 60, rect[0] + rect[2])
    if not close:
        fail("nothing right of the caption on the title bar")
    before = visible_windows()
    click_run(close[-1], y)
    answer_question(before, "Close", "new-user-program-close-question.png")
    time.sleep(1)
    if first_icon(shot("new-user-program-closed.png")) is None:
        fail("the cube list did not come back after Close")
    layout = (stored_layout(folder) or b"").decode("utf-8", "replace")
    for part in ('field_name="Amount"', 'AgrFunc="af_Max"', "<page_fields"):
        if part not in layout:
            fail("the saved layout has no %s: %s" % (part, layout))
    if not re.search(r'<page_fields[^>]*>\s*<fields>\s*<field name="Region"', layout):
        fail("Region is not on the page of the saved layout: %s" % layout)
    if not os.path.exists(filter_file):
        fail("Yes did not save the filter")
    with open(filter_file, "rb") as f:
        filtered = f.read()

    # Opened again: the saved layout, processed, with its filter.
    session.open_first_cube("new-user-program-list-again.png",
                            "new-user-program-opened-again.png")
    time.sleep(1)
    cells = exported_cells("reopened.html")
    if cells != [LARGEST_WITHOUT_NORTH]:
        fail("the reopened cube does not show %s: %s" % (LARGEST_WITHOUT_NORTH, cells))

    # Select all in the member list, OK; File > Exit asks first.
    lines, box = member_list("new-user-program-member-list-2.png")
    above = [line for line in lines if line[0] < box[1]]
    click_run(above[-1][1][0], above[-1][0])  # Select all
    below = [line for line in lines if line[0] > box[1] + box[3]]
    click_run(below[-1][1][0], below[-1][0])  # OK
    time.sleep(1)
    shot("new-user-program-all-members.png")
    before = visible_windows()
    session.file_exit(main)
    answer_question(before, "File > Exit", "new-user-program-exit-question.png")
    session.wait_ended("Yes to the question", password=password)
    with open(filter_file, "rb") as f:
        if f.read() == filtered:
            fail("Yes to the question on File > Exit did not save the filter")
    print("screenshots: " + os.path.join(shots, "new-user-program-*.png"))
finally:
    session.close()
