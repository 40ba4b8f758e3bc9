"""What the Xvfb scripts share: a program started in a folder of its own, xdotool
for the mouse and keys, screenshots of the root window, and waits for what the
program writes to geometry.json (a test window) or for a window by its title
(the real program). For the real program: a folder with a cube whose layout
is saved, the login typed, the first cube opened from the list, and what is
found on a screenshot (the cube icon, grid lines, the words of a bar). A
failure saves a screenshot, ends the program and exits with 1.
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from PIL import Image


def use_sales_facts(folder):
    """A Sales table in the folder's fact database facts.db (made by
    make_program_folder.py with FACTS), read by the data source 1."""
    facts = sqlite3.connect(os.path.join(folder, "facts.db"))
    facts.executescript("""
CREATE TABLE Sales (Year INTEGER, Region VARCHAR(20), Product VARCHAR(20), Amount DOUBLE);
INSERT INTO Sales VALUES (2022, 'North', 'Bolt', 30.5), (2022, 'South', 'Nut', 12),
  (2023, 'North', 'Nut', 7.25), (2023, 'East', 'Bolt', 40), (2024, 'South', 'Glue', 11.1),
  (2024, 'East', 'Nut', 5);
""")
    facts.commit()
    facts.close()
    read_sales_facts(folder)


def read_sales_facts(folder):
    """The data source 1 reads the table Sales of the fact database."""
    repo = sqlite3.connect(os.path.join(folder, "Pellandrix.spn"))
    repo.execute("UPDATE FactSources SET SqlQuery = 'SELECT * FROM Sales' WHERE FactSourceID = 1")
    repo.commit()
    repo.close()


def make_sales_program(session, program, password):
    """A program folder with the Sales facts and no caching, its cube Sales
    without a layout; the program copied into it."""
    here = os.path.dirname(os.path.abspath(__file__))
    folder = session.folder
    subprocess.run(["/usr/bin/python3", os.path.join(here, "make_program_folder.py"), folder,
                    password, "facts.db"], check=True)
    # Without caching a cube with a saved layout is processed as it opens.
    with open(os.path.join(folder, "Pellandrix.ini"), "a") as ini:
        ini.write("UseCaching=0\n")
    use_sales_facts(folder)
    shutil.copy(program, os.path.join(folder, "Pellandrix2"))


def make_cube_program(session, program, editor_window, password):
    """The folder of make_sales_program with a layout of the cube Sales
    saved through the cube editor's own Save command. Returns the stored
    layout."""
    folder = session.folder
    make_sales_program(session, program, password)
    offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    saved = subprocess.run([editor_window, folder, "--save-layout"], env=offscreen,
                           capture_output=True, text=True, timeout=120)
    if saved.returncode != 0:
        session.fail("the layout was not saved: " + saved.stdout + saved.stderr)
    stored = stored_layout(folder)
    if not stored or len(stored) < 2:
        session.fail("no layout in the cube's row")
    return stored


def stored_layout(folder):
    """The CubeObject of the cube Sales (None when its row is gone)."""
    repo = sqlite3.connect(os.path.join(folder, "Pellandrix.spn"))
    try:
        row = repo.execute("SELECT CubeObject FROM CubeInfos WHERE CubeID = 'Sales'").fetchone()
        return row[0] if row else None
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


def window_rect(wid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True,
                         text=True, check=True).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def runs_of(xs, gap):
    """The ascending numbers xs as [first, last] runs, split where two are
    more than `gap` apart."""
    runs = []
    for x in xs:
        if runs and x - runs[-1][1] <= gap:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return runs


def dark_columns(image, x_from, x_to, y_from, y_to):
    pixels = image.load()
    return [x for x in range(x_from, x_to)
            if any(sum(pixels[x, y]) < 300 for y in range(y_from, y_to))]


def words(image, y, x_from, x_to):
    """Runs of columns with dark (text) pixels near row y, split at gaps."""
    return runs_of(dark_columns(image, x_from, x_to, y - 5, y + 6), 6)


NAVY = (0, 0, 128)  # the caption of the cube editor's title bar
FIELD_BUTTON = (214, 224, 240)  # the face of the pivot grid's field buttons


def caption_row(image, rect):
    """The middle row of the navy caption on the editor's title bar."""
    x0, y0, w, h = rect
    pixels = image.load()
    rows = [y for y in range(y0, y0 + h // 3) if any(pixels[x, y] == NAVY
                                                     for x in range(x0, x0 + w))]
    return rows[len(rows) // 2] if rows else None


def toolbar_row(image, rect, caption_y):
    """The row of the editor's tool bar under its title bar: the one with the
    most text pixels."""
    x0, _, w, _ = rect
    pixels = image.load()
    best, best_y = 0, None
    for y in range(caption_y + 14, caption_y + 50):
        n = sum(1 for x in range(x0, x0 + w) if sum(pixels[x, y]) < 300)
        if n > best:
            best, best_y = n, y
    return best_y


def text_lines(image, rect):
    """The lines of text (dark pixels) inside rect, top to bottom: for each,
    its middle row and the word runs of that row."""
    x0, y0, w, h = rect
    pixels = image.load()
    bands = runs_of([y for y in range(y0, y0 + h)
                     if any(sum(pixels[x, y]) < 300 for x in range(x0, x0 + w))], 1)
    return [((top + bottom) // 2, runs_of(dark_columns(image, x0, x0 + w, top, bottom + 1), 6))
            for top, bottom in bands]


def white_box(image, rect):
    """The white area (a list or an edit) inside rect that spans the most
    rows: its left, top, width and height."""
    x0, y0, w, h = rect
    pixels = image.load()
    rows = [y for y in range(y0, y0 + h)
            if sum(1 for x in range(x0, x0 + w) if pixels[x, y] == (255, 255, 255)) > w // 2]
    if not rows:
        return None
    best = max(runs_of(rows, 1), key=lambda run: run[1] - run[0])
    middle = (best[0] + best[1]) // 2
    white = [x for x in range(x0, x0 + w) if pixels[x, middle] == (255, 255, 255)]
    return white[0], best[0], white[-1] - white[0] + 1, best[1] - best[0] + 1


def field_buttons(image, rect):
    """The pivot grid's field buttons inside rect, top to bottom: each
    as left, top, width and height (found by their face's colour)."""
    x0, y0, w, h = rect
    pixels = image.load()
    found = []
    for y in range(y0, y0 + h):
        xs = [x for x in range(x0, x0 + w) if pixels[x, y] == FIELD_BUTTON]
        if len(xs) < 20:
            continue
        # The caption's letters break the face: a wider gap joins it again.
        for left, right in runs_of(xs, 12):
            if right - left < 20:
                continue
            same = [b for b in found if abs(b[0] - left) <= 3 and y - (b[1] + b[3]) <= 3]
            if same:
                same[0][3] = y - same[0][1] + 1
                same[0][2] = max(same[0][2], right - left + 1)
            else:
                found.append([left, y, right - left + 1, 1])
    return [tuple(b) for b in found if b[3] >= 8]


def visible_windows():
    return set(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                              capture_output=True, text=True).stdout.split())


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


class Session:
    def __init__(self, shots, failed_shot, folder_prefix):
        self.shots = shots
        self.failed_shot = failed_shot
        os.makedirs(shots, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix=folder_prefix)
        self.proc = None

    def start(self, args, **options):
        """The program on the X display (not offscreen); text output."""
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        options.setdefault("stdout", subprocess.PIPE)
        options.setdefault("stderr", subprocess.PIPE)
        self.proc = subprocess.Popen(args, env=env, text=True, **options)
        return self.proc

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
        shutil.rmtree(self.folder, ignore_errors=True)

    def shot(self, name, check=True):
        path = os.path.join(self.shots, name)
        subprocess.run(["import", "-window", "root", path], check=check)
        return path

    def fail(self, message):
        self.shot(self.failed_shot, check=False)
        print(message, file=sys.stderr)
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
        sys.exit(1)

    @staticmethod
    def xdo(*args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True)

    def click(self, rect):
        self.xdo("mousemove", *centre(rect))
        time.sleep(0.1)
        self.xdo("click", 1)
        time.sleep(0.3)

    def click_at(self, x, y):
        self.xdo("mousemove", x, y)
        time.sleep(0.2)
        self.xdo("click", 1)
        time.sleep(0.5)

    def drag(self, start, end, steps=20, before_release=None):
        """Button down at start, moved in small steps (the drag starts past the
        threshold and the target answers each move), released at end."""
        self.xdo("mousemove", *start)
        time.sleep(0.1)
        self.xdo("mousedown", 1)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdo("mousemove", x, y)
            time.sleep(0.03)
        time.sleep(0.3)
        if before_release is not None:
            before_release()
        self.xdo("mouseup", 1)
        time.sleep(0.3)

    def wait_ended(self, what, seconds=30, password=None):
        """The program's output once it ends with exit code 0 after `what`;
        with `password`, an output that holds it fails."""
        try:
            output, _ = self.proc.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.fail(what + " did not end the program")
        if self.proc.returncode != 0:
            self.fail("exit code %d: %s" % (self.proc.returncode, output))
        if password is not None and password in output:
            self.fail("the password was written to the program's output")
        return output

    def file_exit(self, main):
        """File > Exit (the menu's first command) in the main window, chosen
        with the keys."""
        self.xdo("windowfocus", "--sync", main)
        self.xdo("key", "alt+f")
        time.sleep(0.5)
        self.xdo("key", "Return")

    def log_in(self, password):
        """Types the login of admin once the splash has gone; the main window's id."""
        login = self.window("^Login$", 60)
        self.xdo("windowfocus", "--sync", login)
        self.xdo("type", "--delay", 20, "admin")
        self.xdo("key", "Tab")
        self.xdo("type", "--delay", 20, "--", password)
        self.xdo("key", "Return")
        main = self.window("^Pellandrix2 v", 30)
        time.sleep(1)
        return main

    def open_first_cube(self, list_shot, editor_shot):
        """Double-clicks the first cube of the list and waits for its pivot
        grid where the list was (the cube opens processed)."""
        icon = first_icon(self.shot(list_shot))
        if icon is None:
            self.fail("no cube icon in the list")
        self.xdo("mousemove", *icon)
        time.sleep(0.2)
        self.xdo("click", "--repeat", 2, "--delay", 80, 1)
        deadline = time.time() + 60
        while time.time() < deadline:
            if self.proc.poll() is not None:
                self.fail("the program ended while opening the cube")
            time.sleep(0.5)
            if grey_lines(self.shot(editor_shot)) > 200:
                return
        self.fail("no pivot grid on the screen after the double-click")

    def geometry(self):
        try:
            with open(os.path.join(self.folder, "geometry.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def wait(self, what, condition, seconds=20):
        """The first true result of condition over the written geometry."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.proc.poll() is not None:
                self.fail("the window ended while waiting for " + what)
            g = self.geometry()
            if g is not None:
                found = condition(g)
                if found:
                    return found
            time.sleep(0.1)
        self.fail("timed out waiting for " + what + ": " + json.dumps(self.geometry()))

    def window(self, name, seconds):
        """The id of the first visible window whose title matches name."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.proc.poll() is not None:
                self.fail("the program ended while waiting for " + name)
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return found[0]
            time.sleep(0.2)
        self.fail("no window named " + name)
