#!/usr/bin/env python3
"""Starts the cube service Pellandrix2Services on the demo data.

    demo_service.py FOLDER FACTS.sqlite [--port N] [--password-file FILE]
                    [--cube-tool PATH] [--stop]

FOLDER holds a copy of the program Pellandrix2Services; this writes its
settings beside it, mode 0600 as the programs write them (Pellandrix.ini:
server mode, 127.0.0.1 and the port, the hash of a new random password of
the user "admin"; Pellandrix.xpn: the SQLite file FACTS.sqlite, which then
also holds the repository), starts the daemon
in the background (its log lines go to FOLDER/daemon.log, its pid to
FOLDER/daemon.pid), lets it create and seed its repository tables, and adds
the data source "Demo sales" (every row of the table "sales") and the cube
"Demo" on it, laid out through the service itself (rows Region, the sum
of Amount). With --cube-tool (the program cube_layout_tool of the build) the
cube is then processed as the desktop processes it: its fact rows are
written to its cache file FOLDER/Cache/Demo.cube, which the service loads
and keeps between calls instead of reading the rows again. Port 0 lets the
daemon choose one; the port is printed. The password is printed once (or,
with --password-file, written to that file, mode 0600); only its hash is
stored. With --stop the daemon is stopped once the cube is laid out and
cached, and its own files (its copy, pid and log files) are removed: the
folder then holds the settings, the SQLite file and the cache, which the
desktop program Pellandrix2 uses as they are (scripts/desktop-demo.sh).
"""

import argparse
import base64
import hashlib
import os
import re
import secrets
import signal
import sqlite3
import subprocess
import sys
import time
import urllib.request

ITERATIONS = 100000  # the count the service itself stores


def password_hash(password):
    salt = os.urandom(16)
    digest = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, ITERATIONS, 32)
    return "$pbkdf2-sha256$%d$%s$%s" % (ITERATIONS, base64.b64encode(salt).decode(),
                                        base64.b64encode(digest).decode())


def private_file(path):
    """A file opened for writing that only its owner reads (mode 0600, also
    when it was there before)."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.fchmod(fd, 0o600)
    return open(fd, "w")


def write_settings(folder, facts, port, admin_hash):
    # Both hold secrets: the hash of admin's password, the database login.
    with private_file(os.path.join(folder, "Pellandrix.ini")) as f:
        f.write("[Params]\nMode=1\nListenerPort=%d\nBindAddress=127.0.0.1\n"
                "AdminPasswordHash=%s\n" % (port, admin_hash))
    xpn = os.path.join(folder, "Pellandrix.xpn")
    with private_file(xpn) as f:
        f.write("<Config><Storvelin><Server></Server><Database>%s</Database>"
                '<Username Text=""/><Password Text=""/><Port>0</Port>'
                "<DbType>SQLite</DbType></Storvelin></Config>" % facts)


DEMO_SQL = "SELECT * FROM sales"


def start_daemon(folder):
    """Starts the daemon; the port it listens on."""
    log_path = os.path.join(folder, "daemon.log")
    log = open(log_path, "w")
    proc = subprocess.Popen([os.path.join(folder, "Pellandrix2Services")],
                            stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                            start_new_session=True)
    with open(os.path.join(folder, "daemon.pid"), "w") as f:
        f.write("%d\n" % proc.pid)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        text = open(log_path).read()
        listening = re.search(r"\tListening on http://[^:/]+:(\d+)/", text)
        if listening:
            return int(listening.group(1))
        if proc.poll() is not None:
            sys.stderr.write(text)
            raise SystemExit("Pellandrix2Services did not start (exit code %d)" % proc.returncode)
        time.sleep(0.1)
    raise SystemExit("Pellandrix2Services wrote no start line within 30 s")


def stop_daemon(folder):
    """Ends the daemon start_daemon started and removes its own files."""
    pid_file = os.path.join(folder, "daemon.pid")
    with open(pid_file) as f:
        pid = int(f.read())
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        ended, _ = os.waitpid(pid, os.WNOHANG)
        if ended:
            break
        time.sleep(0.1)
    else:
        raise SystemExit("Pellandrix2Services did not stop within 30 s")
    for name in ("Pellandrix2Services", "daemon.pid", "daemon.log", "svc.log"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))


def create_tables(port):
    """Any call builds a container, which creates the missing tables; this
    one fails its login, which is all it needs to do."""
    body = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope '
            'xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>'
            '<m:GetCubeList xmlns:m="urn:PellandrixServicesIntf-IPellandrixServices">'
            "<Username></Username><Password></Password></m:GetCubeList>"
            "</soap:Body></soap:Envelope>").encode()
    request = urllib.request.Request(
        "http://127.0.0.1:%d/soap/IPellandrixServices" % port, data=body,
        headers={"Content-Type": "text/xml; charset=utf-8"})
    try:
        urllib.request.urlopen(request, timeout=30).read()
    except urllib.error.HTTPError as e:  # the fault "Invalid login"
        e.read()


def add_demo_cube(facts):
    with sqlite3.connect(facts, timeout=30) as db:
        cur = db.execute("INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES (?, ?)",
                         ("Demo sales", DEMO_SQL))
        db.execute("INSERT INTO PellandrixCubeInfos (CubeIcon, CubeID, CubeDescription, "
                   "FactSourceID, FilterExpression) VALUES (0, 'Demo', "
                   "'Sales by region, product and date', ?, '')", (cur.lastrowid,))


def lay_out_demo_cube(port, password):
    """Lays the cube out as a client would: each call opens the cube from its
    fact query, changes its layout and saves it."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import zeep
    from soap_call import LocalSchemas
    client = zeep.Client("http://127.0.0.1:%d/wsdl/IPellandrixServices" % port,
                         transport=LocalSchemas())
    dimension = client.get_type("{urn:PellandrixServicesIntf}TCubeDimension")
    measure = client.get_type("{urn:PellandrixServicesIntf}TCubeMeasure")
    client.service.AddDimension(
        "Demo", dimension(FieldName="Region", DisplayText="Region", Width=0),
        "mpRow", "admin", password)
    client.service.AddMeasure(
        "Demo", measure(FieldName="Amount", DisplayText="Amount",
                                   MeasureType="mtSum", Width=0),
        "mpColumn", "admin", password)


def cache_demo_cube(folder, facts, tool):
    """The cube's cache file, written from its fact query by the cube-file
    writer the desktop's processing uses, beside the daemon as its CachePath
    (the program folder's "Cache/") expects it."""
    cache = os.path.join(folder, "Cache")
    os.makedirs(cache, exist_ok=True)
    subprocess.run([tool, "--fact", facts, "--sql", DEMO_SQL,
                    "--cache", os.path.join(cache, "Demo.cube")], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder")
    parser.add_argument("facts")
    parser.add_argument("--port", type=int, default=8888)
    parser.add_argument("--password-file")
    parser.add_argument("--cube-tool")
    parser.add_argument("--stop", action="store_true")
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    facts = os.path.abspath(args.facts)

    password = secrets.token_urlsafe(12)
    write_settings(folder, facts, args.port, password_hash(password))
    port = start_daemon(folder)
    create_tables(port)
    add_demo_cube(facts)
    lay_out_demo_cube(port, password)
    if args.cube_tool:
        cache_demo_cube(folder, facts, args.cube_tool)
    if args.stop:
        stop_daemon(folder)
    elif args.port == 0:
        print("Port %d" % port)
    if args.password_file:
        with private_file(args.password_file) as f:
            f.write(password + "\n")
    else:
        print("User admin, password %s (shown this once; only its hash is stored)" % password)


if __name__ == "__main__":
    main()
