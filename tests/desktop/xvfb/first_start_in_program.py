#!/usr/bin/python3
"""The desktop program's first start under Xvfb, as a new user meets it:
started from a folder holding nothing but the program, it shows the
settings dialog with the reason in red above its pages (no error box, no
login dialog), and Cancel, clicked with xdotool, ends it with exit code 0
having made no file. The same with server settings naming a server that
does not answer. Screenshots for a person to look at.

    first_start_in_program.py PROGRAM SCREENSHOT_FOLDER   (inside xvfb-run -a)
"""
import os
import shutil
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import Session, window_rect, words  # noqa: E402

program, shots = sys.argv[1], sys.argv[2]
session = Session(shots, "first-start-failed.png", "plx-first-start-")
folder, fail, xdo, shot, window = (session.folder, session.fail, session.xdo, session.shot,
                                   session.window)
REASON = (0xC0, 0, 0)


def red_pixels(path, rect):
    image = Image.open(path).convert("RGB")
    pixels = image.load()
    x0, y0, w, h = rect
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if pixels[x, y] == REASON)


def settings_then_cancel(name):
    """The settings dialog appears by itself with its reason; Cancel ends the
    program."""
    session.start([os.path.join(folder, "Pellandrix2")], stderr=subprocess.STDOUT)
    dialog = window("^Settings$", 60)
    time.sleep(1)
    if subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Login$"],
                      capture_output=True).returncode == 0:
        fail("a login dialog before the settings")
    rect = window_rect(dialog)
    path = shot(name)
    if red_pixels(path, rect) < 20:
        fail("no reason on the settings dialog")
    # Cancel: the last word of the button row at the dialog's bottom.
    image = Image.open(path).convert("RGB")
    y = rect[1] + rect[3] - 20
    buttons = words(image, y, rect[0] + rect[2] // 2, rect[0] + rect[2])
    if not buttons:
        fail("no buttons at the bottom of the settings dialog")
    session.click_at((buttons[-1][0] + buttons[-1][1]) // 2, y)
    return session.wait_ended("Cancel in the settings dialog")


try:
    shutil.copy(program, os.path.join(folder, "Pellandrix2"))
    settings_then_cancel("first-start-settings.png")
    left = sorted(set(os.listdir(folder)) - {"Pellandrix2"})
    if left:
        fail("the first start made files: %s" % left)

    # Server mode with a server that does not answer (nothing listens on
    # port 1 of the loopback address).
    with open(os.path.join(folder, "Pellandrix.ini"), "w") as ini:
        ini.write("[Params]\nMode=1\n")
    with open(os.path.join(folder, "Pellandrix.xpn"), "w") as xpn:
        xpn.write('<?xml version="1.0" encoding="UTF-8"?>\n<Config><Storvelin>'
                  "<Server>127.0.0.1</Server><Database>none</Database>"
                  '<Username Text="nobody"/><Password Text=""/><Port>1</Port>'
                  "<DbType>MySql</DbType></Storvelin></Config>\n")
    output = settings_then_cancel("first-start-server-down.png")
    if "Configuration error" in output:
        fail("a configuration error with the server down: " + output)
    print("screenshots: " + os.path.join(shots, "first-start-*.png"))
finally:
    session.close()
