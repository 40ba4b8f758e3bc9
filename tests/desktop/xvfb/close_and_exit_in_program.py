#!/usr/bin/python3
"""The desktop program under Xvfb leaving a cube as a user does, clicked with
xdotool. The cube Sales has a saved layout, so it opens processed:
- the Close button at the right end of the editor's title bar (found on the
  screen right of the navy caption) brings the cube list back;
- opened again and processed ("Process", the last button of the editor's
  tool bar), File > Exit asks the "Slice Changed" question before the
  program ends; Yes saves the layout (its filter file is written again);
- in a second run, Save after the cube's row has gone from the repository
  tells the user and leaves the cube's grid on the screen.
Screenshots for a person to look at.

    close_and_exit_in_program.py PROGRAM CUBE_EDITOR_WINDOW SCREENSHOT_FOLDER   (on an X display: scripts/with_xvfb.sh)
"""
import os
import sqlite3
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import (Session, caption_row, first_icon, grey_lines,  # noqa: E402
                          make_cube_program, toolbar_row, visible_windows, window_rect, words)

program, editor_window, shots = sys.argv[1], sys.argv[2], sys.argv[3]
session = Session(shots, "close-exit-failed.png", "plx-close-exit-")
folder, fail, xdo, shot, window = (session.folder, session.fail, session.xdo, session.shot,
                                   session.window)
password = "Xvfb-close-1"
filter_file = os.path.join(folder, "Cache", "Sales.flt")


try:
    make_cube_program(session, program, editor_window, password)
    os.remove(filter_file)
    proc = session.start([os.path.join(folder, "Pellandrix2")], stderr=subprocess.STDOUT)
    main = session.log_in(password)
    rect = window_rect(main)
    session.open_first_cube("close-exit-list.png", "close-exit-editor.png")

    # The Close button: the last word right of the caption on the title bar.
    image = Image.open(shot("close-exit-editor.png")).convert("RGB")
    y = caption_row(image, rect)
    if y is None:
        fail("no caption of the cube editor on the screen")
    close = words(image, y, rect[0] + rect[2] // 2 + 60, rect[0] + rect[2])
    if not close:
        fail("nothing right of the caption on the title bar")
    session.click_at((close[-1][0] + close[-1][1]) // 2, y)
    if first_icon(shot("close-exit-closed.png")) is None:
        fail("the cube list did not come back after Close")

    # Opened again and processed: the layout counts as changed.
    session.open_first_cube("close-exit-list-again.png", "close-exit-editor-again.png")
    image = Image.open(shot("close-exit-editor-again.png")).convert("RGB")
    bar = toolbar_row(image, rect, caption_row(image, rect))
    buttons = words(image, bar, rect[0], rect[0] + rect[2])
    if len(buttons) < 5:
        fail("the editor's tool bar has %d buttons on the screen" % len(buttons))
    session.click_at((buttons[-1][0] + buttons[-1][1]) // 2, bar)
    time.sleep(1)
    if grey_lines(shot("close-exit-processed.png")) <= 200:
        fail("no pivot grid after Process")

    # File > Exit asks first; the program waits for the answer.
    session.file_exit(main)
    time.sleep(1.5)
    shot("close-exit-question.png")
    if proc.poll() is not None:
        fail("File > Exit ended the program without asking")
    if os.path.exists(filter_file):
        fail("the layout was saved before the answer")
    # Yes, the default button.
    xdo("key", "Return")
    session.wait_ended("Yes to the question")
    if not os.path.exists(filter_file):
        fail("Yes did not save the layout")

    # Second run: the cube's row goes while it is open; Save says so.
    proc = session.start([os.path.join(folder, "Pellandrix2")], stderr=subprocess.STDOUT)
    main = session.log_in(password)
    session.open_first_cube("close-exit-list-3.png", "close-exit-editor-3.png")
    repo = sqlite3.connect(os.path.join(folder, "Pellandrix.spn"))
    repo.execute("DELETE FROM CubeInfos WHERE CubeID = 'Sales'")
    repo.commit()
    repo.close()
    image = Image.open(shot("close-exit-editor-3.png")).convert("RGB")
    bar = toolbar_row(image, rect, caption_row(image, rect))
    save = words(image, bar, rect[0], rect[0] + rect[2])[0]
    before = visible_windows()
    session.click_at((save[0] + save[1]) // 2, bar)
    time.sleep(1)
    after = shot("close-exit-row-gone.png")
    if proc.poll() is not None:
        fail("the program ended on Save")
    if grey_lines(after) <= 200:
        fail("the cube's grid is gone after the failed save")
    if not visible_windows() - before:
        fail("no message box after Save of a cube whose row has gone")
    xdo("key", "Return")
    time.sleep(0.5)
    # The layout stays changed: Exit asks again; No leaves the repository as it is.
    session.file_exit(main)
    time.sleep(1)
    shot("close-exit-question-2.png")
    if proc.poll() is not None:
        fail("Exit after the failed save ended the program without asking")
    xdo("key", "Escape")
    session.wait_ended("No to the question", password=password)
    print("screenshots: " + os.path.join(shots, "close-exit-*.png"))
finally:
    session.close()
