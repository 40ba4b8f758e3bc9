#!/usr/bin/python3
"""The demo program folder of scripts/desktop-demo.sh as a new user meets it
under Xvfb: the script's folder set-up (--folder-only, on the programs of
this build) prints the password of admin once and stores only its hash; the
program started from the folder takes that login, shows the demo cube in
its list and opens it processed from its cache (the pivot grid where the
list was); File > Exit ends it with exit code 0. Screenshots for a person to
look at.

    desktop_demo_in_program.py DESKTOP_DEMO_SH BUILD SCREENSHOT_FOLDER   (on an X display: scripts/with_xvfb.sh)
"""
import os
import re
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_session import Session  # noqa: E402

script, build, shots = sys.argv[1], sys.argv[2], sys.argv[3]
session = Session(shots, "desktop-demo-failed.png", "plx-desktop-demo-")
fail = session.fail
demo = os.path.join(session.folder, "demo")

try:
    # A small demo table keeps the run short; the set-up is the same.
    setup = subprocess.run(["bash", script, "--folder-only", build, demo],
                           env=dict(os.environ, PLX_DEMO_ROWS="2000"), capture_output=True,
                           text=True, timeout=300)
    if setup.returncode != 0:
        fail("the folder set-up failed: " + setup.stdout + setup.stderr)
    shown = re.findall(r"User admin, password (\S+)", setup.stdout)
    if len(shown) != 1:
        fail("the password is not printed once: " + setup.stdout)
    password = shown[0]
    for name in os.listdir(demo):
        path = os.path.join(demo, name)
        if os.path.isfile(path) and password.encode() in open(path, "rb").read():
            fail("the password is stored in " + name)
    if sorted(os.listdir(demo)) != ["Cache", "Pellandrix.ini", "Pellandrix.xpn", "Pellandrix2",
                                    "demo.sqlite"]:
        fail("unexpected files in the folder: %s" % sorted(os.listdir(demo)))
    repo = sqlite3.connect(os.path.join(demo, "demo.sqlite"))
    cubes = repo.execute("SELECT CubeID FROM PellandrixCubeInfos").fetchall()
    repo.close()
    if cubes != [("Demo",)]:
        fail("unexpected cubes in the repository: %s" % cubes)

    session.start([os.path.join(demo, "Pellandrix2")], stderr=subprocess.STDOUT)
    main = session.log_in(password)
    session.open_first_cube("desktop-demo-list.png", "desktop-demo-cube.png")
    session.file_exit(main)
    session.wait_ended("File > Exit", password=password)
    print("screenshots: " + os.path.join(shots, "desktop-demo-*.png"))
finally:
    session.close()
