#!/usr/bin/python3
"""The desktop program under Xvfb opening a cube as a user does: logged in
with xdotool, the first cube of the list double-clicked (found on the
screen by its icon's colour). The cube has a saved layout (written beforehand through
the cube editor's own Save command), so it opens processed: the pivot grid
takes the list's place. Checks a $808080 grid line on the screen, then
File > Exit ends the program with exit code 0 and the saved layout unchanged.
Screenshots for a person to look at.

    open_cube_in_program.py PROGRAM CUBE_EDITOR_WINDOW SCREENSHOT_FOLDER   (on an X display: scripts/with_xvfb.sh)
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import Session, make_cube_program, stored_layout  # noqa: E402

program, editor_window, shots = sys.argv[1], sys.argv[2], sys.argv[3]
session = Session(shots, "open-cube-failed.png", "plx-open-cube-")
folder, fail = session.folder, session.fail
password = "Xvfb-open-1"

try:
    stored = make_cube_program(session, program, editor_window, password)
    session.start([os.path.join(folder, "Pellandrix2")], stderr=subprocess.STDOUT)
    main = session.log_in(password)
    # The cube opens processed; the grid's lines appear where the list was.
    session.open_first_cube("open-cube-list.png", "open-cube-editor.png")
    # File > Exit (its first command) closes the cube and ends the program.
    session.file_exit(main)
    session.wait_ended("File > Exit", password=password)
    if stored_layout(folder) != stored:
        fail("closing changed the saved layout")
    print("screenshot: " + os.path.join(shots, "open-cube-editor.png"))
finally:
    session.close()
