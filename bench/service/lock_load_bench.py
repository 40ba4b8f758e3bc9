#!/usr/bin/python3
"""The demo set-up under load, repository and facts in one SQLite file: 32
clients that list cubes, get the cached 1,000,000-row cube's report and edit
a layout of their own, while one more reads the same fact table whole again
and again (a cube with no cache file: a fact read of seconds). The real
daemon of a release build on loopback. Prints the answers of each kind, the
empty answers and the lock faults ("database is locked", in an answer or a
log line): both must be zero.

Manual, bounded: DURATION seconds (default 20).
    python3 bench/service/lock_load_bench.py [BUILD-DIR]   (default build/)
The demo file is made once by scripts/make_demo_data.py (PLX_DEMO_DB names
an existing one).
"""

import base64
import os
import re
import sys
import threading
import time
import urllib.error

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import outputs_bench as ob  # noqa: E402  (envelope, post, the daemon)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ob.SOURCE, "build"))
DURATION = int(os.environ.get("DURATION", "20"))
CLIENTS = 32
REGION = {"FieldName": "Region", "DisplayText": "Region", "Width": "80"}


def dimension_parts(cube, index=None):
    if index is not None:
        return [("CubeName", cube), ("DimensionIndex", str(index)),
                ("DimensionPosition", "mpRow")]
    inner = "".join(f"<{k}>{v}</{k}>" for k, v in REGION.items())
    return [("CubeName", cube), ("Dimension", inner), ("DimensionPosition", "mpRow")]


def call(url, operation, parts):
    """(fault text or None, answer body)."""
    try:
        return None, ob.post(url, operation, parts)
    except urllib.error.HTTPError as e:
        body = e.read().decode(errors="replace")
        found = re.search(r"<faultstring>(.*?)</faultstring>", body, re.S)
        return (found.group(1) if found else body[:200]), b""


def returned(body):
    found = re.search(rb"<return[^>]*>(.*?)</return>", body, re.S)
    return found.group(1) if found else b""


def main():
    d, cube_object, source = ob.demo_daemon(BUILD)
    try:
        with d.db() as db:
            small = db.execute("INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES (?, ?)",
                               ("Some", ob.SQL + " LIMIT 200")).lastrowid
            # The cached cube, the same facts with no cache file, and one
            # cube per client to edit.
            rows = [("DemoFacts", cube_object, source)]
            rows += [("Edit%d" % n, None, small) for n in range(CLIENTS)]
            db.executemany("INSERT INTO PellandrixCubeInfos (CubeIcon, CubeID, CubeDescription,"
                           " CubeObject, FactSourceID, FilterExpression) VALUES (0, ?, '', ?, ?,"
                           " '')", rows)
        db.close()
        expected = sorted(["Demo1M"] + [r[0] for r in rows])
        counts = {"lists": 0, "reports": 0, "edits": 0, "long reads": 0}
        empty, locks, faults = [], [], []
        lock = threading.Lock()
        stop = time.monotonic() + DURATION

        def note(kind, fault):
            with lock:
                if fault is None:
                    counts[kind] += 1
                elif "locked" in fault:
                    locks.append(fault)
                else:
                    faults.append(fault)

        def long_reads():
            while time.monotonic() < stop:
                fault, body = call(d.url, "GetCubeReport", [("ReportType", "rtHTML"),
                                                            ("CubeName", "DemoFacts")])
                note("long reads", fault)
                if fault is None and not returned(body):
                    empty.append("DemoFacts report")

        def client(n):
            cube = "Edit%d" % n
            while time.monotonic() < stop:
                fault, body = call(d.url, "GetCubeList", [])
                note("lists", fault)
                if fault is None and sorted(re.findall(rb"<item[^>]*>([^<]*)</item>", body)) != \
                        [c.encode() for c in expected]:
                    empty.append("cube list")
                fault, body = call(d.url, "GetCubeReport", [("ReportType", "rtHTML"),
                                                            ("CubeName", "Demo1M")])
                note("reports", fault)
                if fault is None and b"Sum of Amount" not in base64.b64decode(returned(body)):
                    empty.append("Demo1M report")
                for parts, operation in ((dimension_parts(cube), "AddDimension"),
                                         (dimension_parts(cube, 0), "DropDimension")):
                    fault, _ = call(d.url, operation, parts)
                    note("edits", fault)

        start = d.log_count()
        threads = [threading.Thread(target=long_reads)]
        threads += [threading.Thread(target=client, args=(n,)) for n in range(CLIENTS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        logged = [l for l in d.log_since(start) if "database is locked" in l]
        print("%d clients for %d s beside a whole fact read of 1,000,000 rows:"
              % (CLIENTS, DURATION))
        for kind, n in counts.items():
            print("  %-10s %6d answers" % (kind, n))
        print("  empty answers %d%s" % (len(empty), (": " + ", ".join(sorted(set(empty))))
                                       if empty else ""))
        print("  lock faults   %d (answers) + %d (log lines)" % (len(locks), len(logged)))
        print("  other faults  %d%s" % (len(faults), (": " + faults[0]) if faults else ""))
        ok = not empty and not locks and not logged and not faults and counts["long reads"] > 0
        print("  %s" % ("no empty answer, no lock fault" if ok else "FAILED"))
        return 0 if ok else 1
    finally:
        d.close()


if __name__ == "__main__":
    sys.exit(main())
