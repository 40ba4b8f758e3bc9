#!/usr/bin/python3
"""The service's outputs under load: GetCubeReport rtHTML on the cached
1,000,000-row demo cube "Demo1M" (rows Region, columns the year of OrderDate,
sum of Amount) at 1, 8 and 32 connections, rtPDF and the chart bitmap at 8.
The real daemon of a release build, in a program folder of its own, with a
password hash at the service's full count; wrk on loopback only.

Manual, bounded: each run lasts DURATION seconds (default 15) after a 3 s
warm-up. On 8 or more cores the server runs on cores 0-5 and wrk on 6-7.
    python3 bench/service/outputs_bench.py [BUILD-DIR]   (default build/)
The demo file is made once by scripts/make_demo_data.py (PLX_DEMO_DB names
an existing one).
"""

import base64
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "service", "host"))
import daemon  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
DURATION = int(os.environ.get("DURATION", "15"))
PASSWORD = "bench-secret"
SQL = "SELECT * FROM sales"


def envelope(operation, parts):
    body = "".join(f"<{k}>{v}</{k}>" for k, v in parts)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<soap:Envelope xmlns:soap='
            '"http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>'
            f'<m:{operation} xmlns:m="urn:PellandrixServicesIntf-IPellandrixServices">{body}'
            f"<Username>admin</Username><Password>{PASSWORD}</Password></m:{operation}>"
            "</soap:Body></soap:Envelope>")


def post(url, operation, parts):
    request = urllib.request.Request(
        url + "/soap/IPellandrixServices", data=envelope(operation, parts).encode(),
        headers={"Content-Type": "text/xml; charset=utf-8"})
    with urllib.request.urlopen(request, timeout=300) as answer:
        return answer.read()


def wait_idle(pid, timeout=300):
    """Until the server has used no CPU for a second: calls that a run left
    behind (their clients gone) must not eat into the next run."""
    def ticks():
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    deadline = time.monotonic() + timeout
    last = ticks()
    while time.monotonic() < deadline:
        time.sleep(1)
        now = ticks()
        if now == last:
            return
        last = now


def demo_file():
    """The 1,000,000-row demo file, made once (PLX_DEMO_DB names one)."""
    demo = os.environ.get("PLX_DEMO_DB") or os.path.join(tempfile.gettempdir(),
                                                        "plx-demo-1000000.sqlite")
    if not os.path.exists(demo):
        subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "make_demo_data.py"),
                        demo, "1000000"], check=True)
    return demo


# The demo cube: its name, fact query, row and column fields (as
# cube_layout_tool takes them) and the sum of Amount as its measure.
DEMO_CUBE = {"name": "Demo1M", "description": "One million sales", "sql": SQL,
             "rows": "Region", "cols": "#Year_OrderDate"}


def demo_daemon(build, settings=None, cpus=None, cube=DEMO_CUBE):
    """A started daemon of the build whose repository lives beside the facts
    in a copy of the demo file, with a cube (by default "Demo1M": rows
    Region, columns the year of OrderDate, sum of Amount) and its cache file;
    on `cpus` (a taskset list) when given. Returns the daemon, the cube's
    layout and its data source's ID."""
    program = os.path.join(build, "service", "Pellandrix2Services")
    tool = os.path.join(build, "tests", "service", "container", "cube_layout_tool")
    d = daemon.Daemon(program, start=False, settings=dict({
        "AdminPasswordHash": daemon.password_hash(PASSWORD, 100000), "UseCaching": "1"},
        **(settings or {})))
    try:
        return (d,) + add_demo_cube(d, tool, cpus, cube)
    except BaseException:
        d.close()
        raise


def add_demo_cube(d, tool, cpus, cube):
    # Never opened by a program yet: its bytes are the whole database.
    subprocess.run(["cp", demo_file(), d.repository], check=True)
    d.start()
    if cpus:  # every thread of the server, and those it makes later
        subprocess.run(["taskset", "-a", "-p", "-c", cpus, str(d.proc.pid)], check=True,
                       stdout=subprocess.DEVNULL)
    post(d.url, "GetCubeList", [])  # creates the server tables
    cache = os.path.join(d.folder, "Cache")
    os.makedirs(cache, exist_ok=True)
    layout = os.path.join(d.folder, "demo.layout")
    subprocess.run([tool, "--fact", d.repository, "--sql", cube["sql"], "--out", layout,
                    "--cache", os.path.join(cache, cube["name"] + ".cube"), "--rows",
                    cube["rows"], "--cols", cube["cols"], "--measure", "Amount=Sum of Amount"],
                   check=True)
    with d.db() as db, open(layout, "rb") as f:
        cube_object = f.read()
        source = db.execute("INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES (?, ?)",
                            ("Demo", cube["sql"])).lastrowid
        db.execute("INSERT INTO PellandrixCubeInfos (CubeIcon, CubeID, CubeDescription,"
                   " CubeObject, FactSourceID, FilterExpression) VALUES (0, ?, ?, ?, ?, '')",
                   (cube["name"], cube["description"], cube_object, source))
    db.close()
    return cube_object, source


def main():
    server_cpus = os.cpu_count() >= 8
    wrk_cpus = ["taskset", "-c", "6,7"] if server_cpus else []
    d, _, _ = demo_daemon(BUILD, cpus="0-5" if server_cpus else None)
    try:
        first = post(d.url, "GetCubeReport", [("ReportType", "rtHTML"), ("CubeName", "Demo1M")])
        answer = first.split(b"<return", 1)[-1].split(b">", 1)[-1].split(b"<", 1)[0]
        if b"Sum of Amount" not in base64.b64decode(answer):
            raise SystemExit("the demo report is empty: " + first[:400].decode(errors="replace"))

        runs = [("GetCubeReport", [("ReportType", "rtHTML"), ("CubeName", "Demo1M")], "rtHTML",
                 [1, 8, 32]),
                ("GetCubeReport", [("ReportType", "rtPDF"), ("CubeName", "Demo1M")], "rtPDF", [8]),
                ("GetCubeChart", [("Cubename", "Demo1M"), ("ChartType", "ccBar")], "chart", [8])]
        for operation, parts, label, connections in runs:
            body = os.path.join(d.folder, label + ".xml")
            with open(body, "w") as f:
                f.write(envelope(operation, parts))
            env = dict(os.environ, PLX_BENCH_BODY=body, PLX_BENCH_OPERATION=operation)

            def wrk(c, seconds):
                t = 1 if c == 1 else 4
                out = subprocess.run(
                    wrk_cpus + ["wrk", "--latency", f"-t{t}", f"-c{c}", f"-d{seconds}s",
                                "--timeout", "30s", "-s", os.path.join(HERE, "outputs_call.lua"),
                                d.url + "/soap/IPellandrixServices"],
                    env=env, capture_output=True, text=True, check=True).stdout
                return [line for line in out.splitlines() if line.startswith("RESULT")][0]

            wrk(connections[0], 3)  # warm-up
            for c in connections:
                wait_idle(d.proc.pid)
                print(f"{label} -c{c}: {wrk(c, DURATION)[7:]}", flush=True)
    finally:
        d.close()


if __name__ == "__main__":
    main()
