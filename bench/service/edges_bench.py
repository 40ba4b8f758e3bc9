#!/usr/bin/python3
"""The memory and time that hostile or large requests cost the real daemon of
a release build: the daemon's resident memory (its peak during a load, from
its resident memory before the load) and the wall time of each load.

  references  GetCubeReportWithFilter with a wrong password whose 1,000
              filters all point their TextValue at one 1 MB string
  bodies      128 clients at once, each a 7.5 MB body with a wrong password
  stalled     200 connections that send 7.5 MB of an 8,000,000-byte body and
              pause (until the daemon's read deadline)
  reports     4 rtXML reports at once of a grid of 90,000 x 10 cells (990,011 with totals),
              after four reports at once have loaded the pool's copies of the cube
  excel       one rtExcel report of that grid under the default limits
  calculations 4 rtXML reports at once of a grid of 10 x 6 cells over the
              1,000,000 facts (nearly all of what each takes is its slice
              calculation's working memory) with MaxServiceMemoryBytes=128 MiB,
              after four reports at once have loaded the pool's copies
  charts      GetCubeChart with MaxResponseBytes=900000
  filter      10,000 value ranges (fcEqual) on a field of 100,000 values, and
              with MaxFilterConditions=10000 the same ranges evaluated

The loads of a second group run with MaxServiceMemoryBytes (512 MiB), which
a build without the process budget ignores, as it ignores
MaxFilterConditions. Each line: what, seconds, peak growth in MiB, and the
answers (status counts, or the answer's size and error lines; a client that
is answered 503 before its body is sent may see its sending fail instead,
a BrokenPipeError).

Manual, bounded (a few minutes; every call times out after 300 s):
    python3 bench/service/edges_bench.py [BUILD-DIR]   (default build/)
The demo file is made once by scripts/make_demo_data.py (PLX_DEMO_DB names
an existing one)."""

import http.client
import os
import re
import select
import socket
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import outputs_bench as ob  # noqa: E402  (the daemon, the demo data)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ob.SOURCE, "build"))
NS = "urn:PellandrixServicesIntf-IPellandrixServices"
MIB = 1024 * 1024
BUDGET = 512 * MIB
CALCULATIONS_BUDGET = 128 * MIB
GRID = {"name": "Grid1M", "description": "90,000 by 10",
        "sql": "SELECT *, printf('Row %06d', rowid % 90000) AS RowGroup, printf('Column %d',"
               " (rowid / 90000) % 10) AS ColumnGroup FROM sales",
        "rows": "RowGroup", "cols": "ColumnGroup"}
VALUES = {"name": "Values100k", "description": "100,000 distinct values",
          "sql": "SELECT rowid AS N, Region, OrderDate, Amount FROM sales WHERE rowid <= 100000",
          "rows": "Region", "cols": "#Year_OrderDate"}


def kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"%s:\s+(\d+)" % key, f.read()).group(1))


class Measure:
    def __init__(self, d, what):
        self.pid, self.what = d.proc.pid, what

    def __enter__(self):
        ob.wait_idle(self.pid)
        self.before = kib(self.pid, "VmRSS")
        with open("/proc/%d/clear_refs" % self.pid, "w") as f:
            f.write("5")
        self.start = time.monotonic()
        return self

    def done(self, answers):
        took = time.monotonic() - self.start
        grown = (kib(self.pid, "VmHWM") - self.before) / 1024
        print("%-44s %7.2f s  peak +%6.0f MiB  %s" % (self.what, took, grown, answers),
              flush=True)

    def __exit__(self, *exc):
        return False


def envelope(operation, parts, after="", password=ob.PASSWORD):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap='
            '"http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><m:%s xmlns:m="%s">%s'
            '<Username>admin</Username><UserName>admin</UserName><Password>%s</Password>'
            '</m:%s>%s</soap:Body></soap:Envelope>'
            % (operation, NS, parts, password, operation, after)).encode()


def post(d, body, timeout=300):
    c = http.client.HTTPConnection("127.0.0.1", d.port, timeout=timeout)
    try:
        c.request("POST", "/soap/IPellandrixServices", body,
                  {"Content-Type": "text/xml; charset=utf-8"})
        r = c.getresponse()
        return r.status, r.read()
    except OSError as e:
        return type(e).__name__, b""
    finally:
        c.close()


def counts(statuses):
    out = {}
    for s in statuses:
        out[s] = out.get(s, 0) + 1
    return out


def at_once(d, bodies):
    results = [None] * len(bodies)

    def one(k):
        results[k] = post(d, bodies[k])

    threads = [threading.Thread(target=one, args=(k,)) for k in range(len(bodies))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def stalled(d, n, declared=8000000, sent=7500000):
    """n connections at once that send `sent` bytes of a body of `declared`
    bytes and then wait: how each is answered (a status, or "closed" when it
    is cut at the read deadline)."""
    head = ("POST /soap/IPellandrixServices HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
            "text/xml\r\nContent-Length: %d\r\n\r\n" % declared).encode()
    chunk = b"x" * 65536
    statuses = [None] * n

    def one(k):
        try:
            s = socket.create_connection(("127.0.0.1", d.port), timeout=30)
        except OSError as e:
            statuses[k] = type(e).__name__
            return
        try:
            s.sendall(head)
            left = sent
            while left > 0 and not select.select([s], [], [], 0)[0]:
                left -= s.send(chunk[:min(left, len(chunk))])
            data = s.recv(64)
            statuses[k] = data.split(b" ")[1].decode() if data else "closed"
        except OSError as e:
            statuses[k] = type(e).__name__
        finally:
            s.close()

    threads = [threading.Thread(target=one, args=(k,)) for k in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return statuses


def filter_body(n, cube, condition="fcEqual"):
    items = "".join("<item><FieldName>N</FieldName><FilterCondition>%s</FilterCondition>"
                    "<FilterType>ftValue</FilterType><LowValue>%d</LowValue>"
                    "<HighValue>0</HighValue></item>" % (condition, k * 7) for k in range(n))
    return envelope("GetCubeReportWithFilter", "<ReportType>rtHTML</ReportType><CubeFilter>%s"
                    "</CubeFilter><CubeName>%s</CubeName>" % (items, cube))


def answer_size(status, text):
    m = re.search(rb"<return[^>]*>([^<]*)</return>", text)
    if status != 200 or not m:
        f = re.search(rb"<faultstring>(.*?)</faultstring>", text, re.S)
        return "%s %s" % (status, (f.group(1) if f else text[:120]).decode(errors="replace"))
    return "%d base64 bytes" % len(m.group(1))


def errors_since(d, start):
    return [line.split("\t[ERROR]\t", 1)[1][:100] for line in d.log_since(start)
            if "\t[ERROR]\t" in line]


def main():
    print("load average before: %.1f %.1f %.1f" % os.getloadavg(), flush=True)
    d, _, _ = ob.demo_daemon(BUILD, settings={"MaxServiceMemoryBytes": str(BUDGET)}, cube=GRID)
    try:
        tool = os.path.join(BUILD, "tests", "service", "container", "cube_layout_tool")
        add_cube(d, tool, VALUES)
        post(d, envelope("GetCubeReport", "<ReportType>rtHTML</ReportType><CubeName>%s"
                         "</CubeName>" % GRID["name"]))  # opens the cube once

        big = "x" * MIB
        item = ("<item><FieldName>Region</FieldName><FilterType>ftText</FilterType>"
                '<TextValue href="#big"/></item>')
        body = envelope("GetCubeReportWithFilter", "<ReportType>rtHTML</ReportType><CubeFilter>"
                        + item * 1000 + "</CubeFilter><CubeName>Grid1M</CubeName>",
                        '<t id="big">%s</t>' % big, password="wrong")
        with Measure(d, "references: 1,000 x 1 MB, wrong password") as m:
            m.done(answer_size(*post(d, body)))

        body = envelope("GetCubeList", "<Pad>%s</Pad>" % ("p" * (7500 * 1000)), password="wrong")
        with Measure(d, "bodies: 128 x 7.5 MB, wrong password") as m:
            m.done(counts(s for s, _ in at_once(d, [body] * 128)))

        with Measure(d, "stalled: 200 x 7.5 MB of 8,000,000") as m:
            m.done(counts(stalled(d, 200)))

        body = envelope("GetCubeReport", "<ReportType>rtXML</ReportType><CubeName>Grid1M"
                        "</CubeName>")
        # Four calls at once borrow four copies of the cube from the pool:
        # loaded first, since the pool bounds them on its own.
        at_once(d, [envelope("GetCubeReport", "<ReportType>rtHTML</ReportType><CubeName>"
                             "Grid1M</CubeName>")] * 4)
        start = d.log_count()
        with Measure(d, "reports: 4 x rtXML of 990,011 cells") as m:
            m.done([answer_size(*r) for r in at_once(d, [body] * 4)])
        print("    error lines:", errors_since(d, start))

        body = envelope("GetCubeReport", "<ReportType>rtExcel</ReportType><CubeName>Grid1M"
                        "</CubeName>")
        start = d.log_count()
        with Measure(d, "excel: rtExcel of 990,011 cells") as m:
            m.done(answer_size(*post(d, body)))
        print("    error lines:", errors_since(d, start))

        body = filter_body(10000, VALUES["name"])
        start = d.log_count()
        with Measure(d, "filter: 10,000 ranges, 100,000 values") as m:
            m.done(answer_size(*post(d, body)))
        print("    error lines:", errors_since(d, start))
    finally:
        d.close()

    # Reports whose memory is their calculations': the demo cube, Region by
    # the year of OrderDate.
    d, _, _ = ob.demo_daemon(BUILD, settings={
        "MaxServiceMemoryBytes": str(CALCULATIONS_BUDGET), "CubePoolCopiesPerCube": "4",
        "CubePoolSlices": "0"})
    try:
        body = envelope("GetCubeReport", "<ReportType>rtXML</ReportType><CubeName>%s"
                        "</CubeName>" % ob.DEMO_CUBE["name"])
        at_once(d, [body] * 4)  # the pool's copies
        start = d.log_count()
        with Measure(d, "calculations: 4 x rtXML of 10 x 6 over 1M") as m:
            m.done([answer_size(*r) for r in at_once(d, [body] * 4)])
        print("    error lines:", errors_since(d, start))
    finally:
        d.close()

    for settings, what, body in [
            ({"MaxResponseBytes": "900000"}, "charts: ccBar, MaxResponseBytes=900000",
             envelope("GetCubeChart", "<Cubename>Values100k</Cubename><ChartType>ccBar"
                      "</ChartType>")),
            ({"MaxFilterConditions": "10000"}, "filter: 10,000 ranges evaluated",
             filter_body(10000, VALUES["name"])),
            ({"MaxFilterConditions": "10000"}, "filter: 1,000 ranges evaluated",
             filter_body(1000, VALUES["name"]))]:
        d = ob.daemon.Daemon(os.path.join(BUILD, "service", "Pellandrix2Services"), start=False,
                             settings=dict({"AdminPasswordHash": ob.daemon.password_hash(
                                 ob.PASSWORD, 100000), "UseCaching": "1"}, **settings))
        try:
            ob.add_demo_cube(d, tool, None, VALUES)
            post(d, envelope("GetCubeReport", "<ReportType>rtHTML</ReportType><CubeName>"
                             "Values100k</CubeName>"))
            start = d.log_count()
            with Measure(d, what) as m:
                m.done(answer_size(*post(d, body)))
            print("    error lines:", errors_since(d, start))
        finally:
            d.close()


def add_cube(d, tool, cube):
    """A second cube in a started daemon's repository, as add_demo_cube
    adds the first."""
    import subprocess
    cache = os.path.join(d.folder, "Cache")
    layout = os.path.join(d.folder, cube["name"] + ".layout")
    subprocess.run([tool, "--fact", d.repository, "--sql", cube["sql"], "--out", layout,
                    "--cache", os.path.join(cache, cube["name"] + ".cube"), "--rows",
                    cube["rows"], "--cols", cube["cols"], "--measure", "Amount=Sum of Amount"],
                   check=True)
    with d.db() as db, open(layout, "rb") as f:
        source = db.execute("INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES (?, ?)",
                            (cube["name"], cube["sql"])).lastrowid
        db.execute("INSERT INTO PellandrixCubeInfos (CubeIcon, CubeID, CubeDescription,"
                   " CubeObject, FactSourceID, FilterExpression) VALUES (0, ?, ?, ?, ?, '')",
                   (cube["name"], cube["description"], f.read(), source))
    db.close()


if __name__ == "__main__":
    main()
