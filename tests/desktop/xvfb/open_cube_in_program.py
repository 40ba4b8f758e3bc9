#!/usr/bin/python3
"""The desktop program under Xvfb opening a cube as a user does: logged in
with xdotool, the first cube of the list double-clicked (found on the
screen by its icon's colour). The cube has a saved layout (written beforehand through
the cube editor's own Save command), so it opens processed: the pivot grid
takes the list's place. Checks a $808080 grid line on the screen, then
File > Exit ends the program with exit code 0 and the saved layout unchanged.
Screenshots for a person to look at.

    open_cube_in_program.py PROGRAM CUBE_EDITOR_WINDOW SCREENSHOT_FOLDER   (inside xvfb-run -a)
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import Session, use_sales_facts  # noqa: E402

program, editor_window, shots = sys.argv[1], sys.argv[2], sys.argv[3]
here = os.path.dirname(os.path.abspath(__file__))
session = Session(shots, "open-cube-failed.png", "plx-open-cube-")
folder, fail, xdo, shot, window = (session.folder, session.fail, session.xdo, session.shot,
                                   session.window)
password = "Xvfb-open-1"


def layout():
    repo = sqlite3.connect(os.path.join(folder, "Pellandrix.spn"))
    try:
        return repo.execute("SELECT CubeObject FROM CubeInfos WHERE CubeID = 'Sales'").fetchone()[0]
    finally:
        repo.close()


def first_icon(path):
    """The centre of the first cube icon of the list (its front face's blue)."""
    image = Image.open(path).convert("RGB")
    width, height = image.size
    pixels = image.load()
    for y in range(60, height // 2):
        for x in range(200, width // 2):
            if pixels[x, y] == (46, 110, 200):
                return x + 8, y + 8
    return None


def grey_lines(path):
    """Pixels of the grid's line colour below the main window's top bars."""
    image = Image.open(path).convert("RGB")
    width, height = image.size
    pixels = image.load()
    return sum(1 for y in range(120, height, 2) for x in range(0, width, 2)
               if pixels[x, y] == (0x80, 0x80, 0x80))


try:
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_program_folder.py"), folder,
                    password, "facts.db"], check=True)
    # Without caching a cube with a saved layout is processed as it opens.
    with open(os.path.join(folder, "Pellandrix.ini"), "a") as ini:
        ini.write("UseCaching=0\n")
    use_sales_facts(folder)
    offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    saved = subprocess.run([editor_window, folder, "--save-layout"], env=offscreen,
                           capture_output=True, text=True, timeout=120)
    if saved.returncode != 0:
        fail("the layout was not saved: " + saved.stdout + saved.stderr)
    stored = layout()
    if not stored or len(stored) < 2:
        fail("no layout in the cube's row")

    shutil.copy(program, os.path.join(folder, "Pellandrix2"))
    proc = session.start([os.path.join(folder, "Pellandrix2")], stderr=subprocess.STDOUT)
    login = window("^Login$", 60)
    xdo("windowfocus", "--sync", login)
    xdo("type", "--delay", 20, "admin")
    xdo("key", "Tab")
    xdo("type", "--delay", 20, password)
    xdo("key", "Return")
    main = window("^Pellandrix2 v", 30)
    time.sleep(1)
    icon = first_icon(shot("open-cube-list.png"))
    if icon is None:
        fail("no cube icon in the list")
    xdo("mousemove", *icon)
    time.sleep(0.2)
    xdo("click", "--repeat", 2, "--delay", 80, 1)
    # The cube opens processed; the grid's lines appear where the list was.
    deadline = time.time() + 60
    lines = 0
    while time.time() < deadline:
        if proc.poll() is not None:
            fail("the program ended while opening the cube")
        time.sleep(0.5)
        lines = grey_lines(shot("open-cube-editor.png"))
        if lines > 200:
            break
    if lines <= 200:
        fail("no pivot grid on the screen after Enter (%d grey pixels)" % lines)
    # File > Exit (its first command) closes the cube and ends the program.
    xdo("windowfocus", "--sync", main)
    xdo("key", "alt+f")
    time.sleep(0.5)
    xdo("key", "Return")
    try:
        output, _ = proc.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        fail("File > Exit did not end the program")
    if proc.returncode != 0:
        fail("exit code %d: %s" % (proc.returncode, output))
    if layout() != stored:
        fail("closing changed the saved layout")
    if password in output:
        fail("the password was written to the program's output")
    print("screenshot: " + os.path.join(shots, "open-cube-editor.png"))
finally:
    session.close()
