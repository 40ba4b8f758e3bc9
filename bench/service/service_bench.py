#!/usr/bin/python3
"""The cube service with its pools (cubes, repository connections), login
cache and trim policy off and on: GetCubeList and GetCubeReport rtHTML on the
cached 1,000,000-row demo cube "Demo1M" (rows Region, columns the year of
OrderDate, sum of Amount, cache file at the fastest level), at 1, 8 and 32
connections, after a warm-up. The real daemon of a release build, in a
program folder of its own, with a password hash at the service's full
count; wrk on loopback only, its Lua script counting answers that are not
200, faults or empty. Prints req/s, p99 and the server's CPU time per
request for each, and, per operation, the CPU time per request at 8 and 32
connections as a multiple of one connection's (a call's cost should not
grow with the calls beside it), the server's peak and final memory (from
/proc) and the load average of the machine.

PROFILE=1 also records the server with perf (linux-perf) during each
operation's 8-connection run with the pools on, and prints the command that
summarises it, with its top lines and the share of samples in lock waits.

Manual, bounded: each run lasts DURATION seconds (default 15) after a 3 s
warm-up. On 8 or more cores the server runs on cores 0-5 and wrk on 6-7
(SERVER_CPUS and WRK_CPUS name others).
    python3 bench/service/service_bench.py [BUILD-DIR]   (default build/)
AUTOCANNON=1 cross-checks GetCubeReport at 8 connections with npm autocannon
(npx fetches it when it is not installed).
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import outputs_bench as ob  # noqa: E402  (envelope, post, wait_idle, the daemon)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ob.SOURCE, "build"))
DURATION = int(os.environ.get("DURATION", "15"))
SERVER_CPUS = os.environ.get("SERVER_CPUS", "0-5")
WRK_CPUS = os.environ.get("WRK_CPUS", "6,7")
MODES = [("pool off", {"CubePool": "0", "RepositoryPool": "0", "CredentialCache": "0",
                       "TrimPolicy": "0"}),
         ("pool on", {})]
PROFILE = os.environ.get("PROFILE") == "1"


def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def serve(settings):
    d, _, _ = ob.demo_daemon(BUILD, settings, SERVER_CPUS if os.cpu_count() >= 8 else None)
    return d


def wrk(d, body, operation, c, seconds, profile=None):
    """The RESULT line, and the CPU time per request in ms; with `profile` a
    file, perf records the server meanwhile."""
    env = dict(os.environ, PLX_BENCH_BODY=body, PLX_BENCH_OPERATION=operation)
    cpus = ["taskset", "-c", WRK_CPUS] if os.cpu_count() >= 8 else []
    perf = None
    if profile:
        # DWARF call graphs: libc and SQLite keep no frame pointers, and a
        # lock wait is only telling with its caller.
        perf = subprocess.Popen(["perf", "record", "-q", "--call-graph", "dwarf,8192", "-F", "99",
                                 "-o", profile, "-p",
                                 str(d.proc.pid), "--", "sleep", str(seconds)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    before = ticks(d.proc.pid)
    out = subprocess.run(
        cpus + ["wrk", "--latency", f"-t{1 if c == 1 else 4}", f"-c{c}", f"-d{seconds}s",
                "--timeout", "30s", "-s", os.path.join(HERE, "outputs_call.lua"),
                d.url + "/soap/IPellandrixServices"],
        env=env, capture_output=True, text=True, check=True).stdout
    line = [x for x in out.splitlines() if x.startswith("RESULT")][0]
    requests = int(line.rsplit(" ", 1)[1])
    cpu = (ticks(d.proc.pid) - before) / os.sysconf("SC_CLK_TCK")
    if perf:
        perf.wait()
    per_call = cpu * 1000 / max(requests, 1)
    return f"{line[7:]}  CPU {per_call:.2f} ms/request", per_call


def profile_summary(profile):
    """The command that summarises a recording, its top lines, and the share
    of the samples spent waiting for locks or waking their waiters (futex
    calls, glibc's low-level lock and mutex functions)."""
    command = ["perf", "report", "-i", profile, "--no-children", "--sort", "dso,symbol",
               "--stdio", "-g", "none", "--percent-limit", "0.3"]
    print("profile: " + " ".join(command), flush=True)
    out = subprocess.run(command, capture_output=True, text=True).stdout
    top = [" ".join(x.split()) for x in out.splitlines() if x.strip() and not x.startswith("#")]
    top = [x.rstrip(" -") for x in top if "%" in x]
    for x in top[:15]:
        print("    " + x, flush=True)
    locks = sum(float(x.split("%", 1)[0]) for x in top
                if any(k in x for k in ("futex", "lll_lock", "mutex_lock", "mutex_unlock",
                                        "rwlock", "pthread_cond")))
    print(f"    lock waits and wake-ups (symbols above 0.3%): {locks:.1f} % of samples",
          flush=True)


def main():
    ob.demo_file()
    print("load average before: %.1f %.1f %.1f" % os.getloadavg(), flush=True)
    runs = [("GetCubeList", []),
            ("GetCubeReport", [("ReportType", "rtHTML"), ("CubeName", "Demo1M")])]
    for mode, settings in MODES:
        d = serve(settings)
        try:
            for operation, parts in runs:
                body = os.path.join(d.folder, operation + ".xml")
                with open(body, "w") as f:
                    f.write(ob.envelope(operation, parts))
                wrk(d, body, operation, 8, 3)  # warm-up
                per_call = {}
                profile = None
                for c in [1, 8, 32]:
                    ob.wait_idle(d.proc.pid)
                    if PROFILE and mode == "pool on" and c == 8:
                        profile = os.path.join(BUILD, f"service_bench_{operation}.perf")
                    text, per_call[c] = wrk(d, body, operation, c, DURATION,
                                            profile if c == 8 else None)
                    print(f"{mode} {operation} -c{c}: {text}"
                          "  (load %.1f)" % os.getloadavg()[0], flush=True)
                one = max(per_call[1], 1e-9)
                print(f"{mode} {operation}: CPU per request at 8 and 32 connections "
                      f"{per_call[8] / one:.2f}x and {per_call[32] / one:.2f}x of one's",
                      flush=True)
                if profile:
                    profile_summary(profile)
                if os.environ.get("AUTOCANNON") and operation == "GetCubeReport":
                    ob.wait_idle(d.proc.pid)
                    with open(body) as f:
                        payload = f.read()
                    out = subprocess.run(
                        ["npx", "--yes", "autocannon", "-c", "8", "-d", str(DURATION), "-m",
                         "POST", "-H", "Content-Type=text/xml; charset=utf-8", "-H",
                         'SOAPAction="urn:PellandrixServicesIntf-IPellandrixServices#'
                         f'{operation}"', "-b", payload, d.url + "/soap/IPellandrixServices"],
                        capture_output=True, text=True)
                    print(f"{mode} {operation} -c8 autocannon:\n{out.stderr[-1200:]}", flush=True)
            with open(f"/proc/{d.proc.pid}/status") as f:
                memory = {k: v.strip() for k, v in (x.split(":", 1) for x in f if ":" in x)}
            print(f"{mode}: server memory peak {memory['VmHWM']}, now {memory['VmRSS']}",
                  flush=True)
        finally:
            try:
                d.stop(timeout=900)  # the calls wrk left behind end first
            finally:
                d.close()
    print("load average after: %.1f %.1f %.1f" % os.getloadavg(), flush=True)


if __name__ == "__main__":
    main()
