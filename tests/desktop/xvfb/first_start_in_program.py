#!/usr/bin/python3
"""The desktop program's first start under Xvfb, as a new user meets it:
started from a folder holding nothing but the program, it shows the
settings dialog with the reason in red above its pages (no error box, no
login dialog), and Cancel, clicked with xdotool, ends it with exit code 0
having made no file. The same with server settings naming a server that
does not answer. Then, from the empty folder again, the user fills the
dialog in with the keys (SQLite, a new database file in the folder, server
mode) and clicks OK: the program asks before it creates the file, makes
the repository in it, asks for the password of admin, and takes that login
to the main window with its (empty) cube list; the settings files name the
new file and only the password's hash is stored. The same in local mode:
after the new file the program asks to make its local repository, seeds it
(private to the user) and asks for admin's password; its Administration
window closes with Escape and with its Close button. Screenshots for a
person to look at.

    first_start_in_program.py PROGRAM SCREENSHOT_FOLDER   (on an X display: scripts/with_xvfb.sh)
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import (Session, first_icon, text_lines, visible_windows,  # noqa: E402
                          window_rect, words)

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


def fill_in_and_accept(database, mode, name):
    """From a folder without settings: the dialog filled in with the keys
    (the database kind after the page tabs, which have the focus, a new file
    for the database, the mode by its first letters), then OK; the program
    asks before it makes the file."""
    session.start([os.path.join(folder, "Pellandrix2")], stderr=subprocess.STDOUT)
    dialog = window("^Settings$", 60)
    xdo("windowfocus", "--sync", dialog)
    time.sleep(0.3)
    xdo("key", "Tab")
    xdo("type", "--delay", 30, "SQ")  # SQLite: the server's boxes go
    time.sleep(0.6)
    xdo("key", "Tab")
    xdo("type", "--delay", 10, database)
    xdo("key", "Tab", "Tab")  # past the "..." button
    xdo("type", "--delay", 30, mode)
    time.sleep(0.6)
    rect = window_rect(dialog)
    path = shot(name)
    y = rect[1] + rect[3] - 20
    buttons = words(Image.open(path).convert("RGB"), y, rect[0] + rect[2] // 2, rect[0] + rect[2])
    before = visible_windows()
    session.click_at((buttons[-2][0] + buttons[-2][1]) // 2, y)  # OK
    time.sleep(1)
    if os.path.exists(database) or not visible_windows() - before:
        fail("no question before the new database file is made")


def choose_admin_password(password, name):
    """The password of admin typed twice in its window, then the login with
    it: the main window."""
    admin = window("^Administrator Password$", 30)
    xdo("windowfocus", "--sync", admin)
    xdo("type", "--delay", 20, "--", password)
    xdo("key", "Tab")
    xdo("type", "--delay", 20, "--", password)
    rect = window_rect(admin)
    bottom = text_lines(Image.open(shot(name)).convert("RGB"), rect)[-1]
    session.click_at((bottom[1][0][0] + bottom[1][0][1]) // 2, bottom[0])  # OK
    return session.log_in(password)


def check_admin_hash(database, users):
    repo = sqlite3.connect(database)
    stored = repo.execute("SELECT Password FROM %s WHERE Username = 'admin'" % users).fetchall()
    repo.close()
    if len(stored) != 1 or not stored[0][0].startswith("$pbkdf2-sha256$"):
        fail("admin's password is not stored as a hash in %s: %s" % (database, stored))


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

    # From the empty folder again, the dialog filled in: server mode on a new
    # SQLite file, which holds the repository.
    for name in ("Pellandrix.ini", "Pellandrix.xpn"):
        os.remove(os.path.join(folder, name))
    database = os.path.join(folder, "repository.sqlite")
    password = "First-start-1"
    fill_in_and_accept(database, "Se", "first-start-filled-in.png")  # Server
    shot("first-start-create-question.png")
    xdo("key", "Return")  # Yes
    main = choose_admin_password(password, "first-start-admin-password.png")
    if first_icon(shot("first-start-main-window.png")) is not None:
        fail("a cube in the list of the new repository")
    with open(os.path.join(folder, "Pellandrix.ini")) as ini:
        if "Mode=1" not in ini.read():
            fail("the settings do not keep server mode")
    with open(os.path.join(folder, "Pellandrix.xpn")) as xpn:
        if database not in xpn.read():
            fail("the server settings do not name the new file")
    check_admin_hash(database, "PellandrixUsers")
    session.file_exit(main)
    session.wait_ended("File > Exit", password=password)

    # Once more in local mode: after the new SQLite file, the program asks
    # to make its own local repository beside it and seeds that.
    for name in os.listdir(folder):
        if name != "Pellandrix2":
            os.remove(os.path.join(folder, name))
    local = os.path.join(folder, "Pellandrix.spn")
    fill_in_and_accept(database, "Lo", "first-start-local-filled-in.png")  # Local
    xdo("key", "Return")  # Yes: the new SQLite file
    time.sleep(1)
    shot("first-start-local-question.png")
    if os.path.exists(local):
        fail("the local repository was made before the question")
    xdo("key", "Return")  # Yes: the local repository
    main = choose_admin_password(password, "first-start-local-admin-password.png")
    shot("first-start-local-main-window.png")
    if os.stat(local).st_mode & 0o777 != 0o600:
        fail("the local repository is not private: %o" % os.stat(local).st_mode)
    with open(os.path.join(folder, "Pellandrix.ini")) as ini:
        if "Mode=0" not in ini.read():
            fail("the settings do not keep local mode")
    check_admin_hash(local, "Users")

    # The Administration window (the tool bar's word before About): Escape
    # closes it, and so does its Close button.
    for how in ("escape", "close"):
        rect = window_rect(main)
        toolbar = text_lines(Image.open(shot("first-start-local-main-window.png")).convert("RGB"),
                             (rect[0], rect[1] + 20, rect[2], 30))[0]
        session.click_at((toolbar[1][-2][0] + toolbar[1][-2][1]) // 2, toolbar[0])
        administration = window("^Administration$", 30)
        xdo("windowfocus", "--sync", administration)
        time.sleep(0.5)
        rect = window_rect(administration)
        path = shot("first-start-administration-%s.png" % how)
        if how == "escape":
            xdo("key", "Escape")
        else:
            bottom = text_lines(Image.open(path).convert("RGB"), rect)[-1]
            session.click_at((bottom[1][-1][0] + bottom[1][-1][1]) // 2, bottom[0])
        time.sleep(1)
        if administration in visible_windows():
            fail("the Administration window stays open after " + how)
    session.file_exit(main)
    session.wait_ended("File > Exit", password=password)
    print("screenshots: " + os.path.join(shots, "first-start-*.png"))
finally:
    session.close()
