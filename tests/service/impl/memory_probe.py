"""What the memory tests of the daemon read of it and do to it: its
resident memory and peak from /proc, the sanitizer it runs under, a small
AddressSanitizer quarantine for the daemons started next, and calls started
all at once."""

import os
import re
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402,F401  (the loopback-only guard, and harness on the path)
import harness  # noqa: E402


def status_kib(pid, key):
    """A line of /proc/PID/status in KiB (VmRSS, VmHWM)."""
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"%s:\s+(\d+)" % key, f.read()).group(1))


def reset_peak(pid):
    """VmHWM starts again from the resident memory now."""
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")


def sanitizer_of(pid):
    """"asan", "tsan" or "" by the runtime the daemon has loaded."""
    with open("/proc/%d/maps" % pid) as f:
        maps = f.read()
    return "tsan" if "libtsan" in maps else "asan" if "libasan" in maps else ""


def small_quarantine():
    """A small quarantine for the daemons started next, so that the
    sanitizer does not keep freed memory resident for its checks."""
    os.environ["ASAN_OPTIONS"] = (os.environ.get("ASAN_OPTIONS", "") +
                                  ":quarantine_size_mb=8:thread_local_quarantine_size_kb=256")


def at_once(n, work):
    """The answers of work(k) for k < n, all started at once; an exception
    stands for its answer."""
    results = [None] * n

    def one(k):
        try:
            results[k] = work(k)
        except Exception as e:  # noqa: BLE001  (compared by the caller)
            results[k] = e

    threads = [threading.Thread(target=one, args=(k,)) for k in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=harness.CALL_TIMEOUT * 4)
    return results
