#!/usr/bin/python3
"""What the per-cube layout lock, the compare-and-swap save and the limits of
one call cost one client: builds of the daemon side by side in one run (the
first is the reference, e.g. a build without them), each serving the cached
1,000,000-row demo cube "Demo1M" (rows Region, columns the year of OrderDate,
sum of Amount). One client, one call after another: a layout edit pair
(AddMeasure, then DropMeasure of it) and GetCubeReport rtHTML and rtPDF with
the default limits. Prints for each build and call the median and p90 of
the wall time and the server's CPU time per call, and the ratio to the
reference.

Manual, bounded: CALLS calls of each kind (default 60) after 5 of warm-up.
    python3 bench/service/edit_limits_bench.py BUILD-DIR [BUILD-DIR...]
The demo file is made once by scripts/make_demo_data.py (PLX_DEMO_DB names
an existing one)."""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import outputs_bench as ob  # noqa: E402  (envelope, post, the daemon)

CALLS = int(os.environ.get("CALLS", "60"))


def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def measure(d, calls):
    """Median and p90 of wall ms, and server CPU ms per round of the calls."""
    for _ in range(5):
        for operation, parts in calls:
            ob.post(d.url, operation, parts)
    walls = []
    before = ticks(d.proc.pid)
    for _ in range(CALLS):
        start = time.perf_counter()
        for operation, parts in calls:
            ob.post(d.url, operation, parts)
        walls.append((time.perf_counter() - start) * 1000)
    cpu = (ticks(d.proc.pid) - before) * 1000 / os.sysconf("SC_CLK_TCK") / CALLS
    walls.sort()
    return statistics.median(walls), walls[int(len(walls) * 0.9)], cpu


def main():
    builds = [os.path.abspath(b) for b in sys.argv[1:]] or [os.path.join(ob.SOURCE, "build")]
    measure_parts = "<FieldName>Amount</FieldName><DisplayText>x</DisplayText>" \
                    "<MeasureType>mtSum</MeasureType><Width>80</Width>"
    runs = [("edit pair", [("AddMeasure", [("CubeName", "Demo1M"), ("Measure", measure_parts),
                                           ("MeasurePosition", "mpColumn")]),
                           ("DropMeasure", [("CubeName", "Demo1M"), ("MeasureIndex", "1")])]),
            ("rtHTML", [("GetCubeReport", [("ReportType", "rtHTML"), ("CubeName", "Demo1M")])]),
            ("rtPDF", [("GetCubeReport", [("ReportType", "rtPDF"), ("CubeName", "Demo1M")])])]
    print("load average before: %.1f %.1f %.1f" % os.getloadavg(), flush=True)
    reference = {}
    for build in builds:
        d = ob.demo_daemon(build)[0]
        try:
            for label, calls in runs:
                median, p90, cpu = measure(d, calls)
                ref = reference.setdefault(label, (median, cpu))
                print(f"{build} {label}: median {median:.2f} ms, p90 {p90:.2f} ms, "
                      f"CPU {cpu:.2f} ms/round (x{median / ref[0]:.3f} wall, "
                      f"x{cpu / max(ref[1], 1e-9):.3f} CPU)", flush=True)
        finally:
            d.close()
    print("load average after: %.1f %.1f %.1f" % os.getloadavg(), flush=True)


if __name__ == "__main__":
    main()
