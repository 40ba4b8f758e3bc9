"""Shared parts of the outside-client tests: the test server with the
recording implementation behind it, the published operations as clients must
see them, and the table of values that must cross the wire unchanged.

Nothing here may reach past this machine: every connection and name look-up
other than to 127.0.0.1 is refused before it leaves the process."""

import json
import socket
import subprocess
import sys

# --- no traffic beyond loopback -------------------------------------------
_getaddrinfo = socket.getaddrinfo


def _loopback_only_getaddrinfo(host, *args, **kwargs):
    if host not in ("127.0.0.1", "localhost"):
        raise OSError(f"test refuses to look up {host!r}")
    return _getaddrinfo(host, *args, **kwargs)


socket.getaddrinfo = _loopback_only_getaddrinfo

# --- the published contract -----------------------------------------------
_LOGIN = ["Username", "Password"]
_FILTER_LOGIN = ["UserName", "Password"]
OPERATIONS = [
    ("AddCubeDataSource", ["DataSourceName", "SqlQuery"] + _LOGIN),
    ("AddCube", ["CubeName", "CubeDescription", "DataSourceId"] + _LOGIN),
    ("AddDimension", ["CubeName", "Dimension", "DimensionPosition"] + _LOGIN),
    ("AddMeasure", ["CubeName", "Measure", "MeasurePosition"] + _LOGIN),
    ("CanCreateCube", _LOGIN),
    ("CanEditCube", ["CubeName"] + _LOGIN),
    ("CanDropCube", ["CubeName"] + _LOGIN),
    ("CommitChanges", _LOGIN),
    ("GetLatestChanges", _LOGIN),
    ("DropDimension", ["CubeName", "DimensionIndex", "DimensionPosition"] + _LOGIN),
    ("DropMeasure", ["CubeName", "MeasureIndex"] + _LOGIN),
    ("DropCube", ["CubeName"] + _LOGIN),
    ("EditDimension", ["CubeName", "DimIndex", "NewDimension", "DimensionPosition"] + _LOGIN),
    ("EditMeasure", ["CubeName", "MeasureIndex", "NewMeasure", "MeasurePosition"] + _LOGIN),
    ("GetCubeDimensions", ["CubeName", "DimensionPosition"] + _LOGIN),
    ("GetCubeMeasures", ["CubeName"] + _LOGIN),
    ("GetCubeFields", ["Cubename"] + _LOGIN),
    ("GetCubeIcon", ["Cubename"] + _LOGIN),
    ("GetCubeChart", ["Cubename", "ChartType"] + _LOGIN),
    ("GetCubeList", _LOGIN),
    ("GetCubePreviewAsHtml", ["CubeName"] + _LOGIN),
    ("GetCubeReport", ["ReportType", "CubeName"] + _LOGIN),
    ("GetCubeReportWithFilter", ["ReportType", "CubeFilter", "CubeName"] + _FILTER_LOGIN),
    ("GetCubeChartWithFilter", ["ChartType", "CubeFilter", "CubeName"] + _FILTER_LOGIN),
    ("GetDataSources", _LOGIN),
]

ENUMERATIONS = {
    "TCubeReportType": ["rtHTML", "rtExcel", "rtWord", "rtXML", "rtPDF"],
    "TCubeChartType": ["ccArea", "ccBar", "ccHorBar", "ccLine", "ccPie", "ccPoint"],
    "TCubeFilterCondition": ["fcContains", "fcNotContains", "fcStartsWith", "fcEndsWith",
                             "fcGreater", "fcGreaterOrEqual", "fcLower", "fcLowerOrEqual",
                             "fcBetween", "fcEqual", "fcNotEqual"],
    "TCubeMeasureType": ["mtCount", "mtCountUnique", "mtSum", "mtMinimum", "mtMaximum",
                         "mtAverage"],
    "TCubeItemAxis": ["mpColumn", "mpRow"],
    "TCubeFilterType": ["ftText", "ftValue"],
}

# --- the values that must round-trip ----------------------------------------
TEXTS = ["\u00e9", "\u65e5\u672c", "<&]]>", "", "tab\tand\nline", " padded "]
INTEGERS = [-2147483648, 2147483647, 0]
DOUBLES = [0.1, 1e308, -0.0, -2.5e-300]
ARRAY_SIZES = [0, 1, 1000]
BYTE_SIZES = [0, 1, 5 * 1024 * 1024]


def pattern(size, seed):
    """The bytes the server answers after "bytes SIZE SEED"."""
    return bytes((i * 31 + seed + i // 251) & 0xFF for i in range(size))


def same_double(a, b):
    return a == b and str(a) == str(b)  # tells -0.0 from 0.0


# Every wait of the tests is bounded, but by far more than a call takes even on
# a loaded machine under the sanitizers: a bound is reached only on a fault.
CALL_TIMEOUT = 300  # seconds

# The clients' tests check what crosses the wire, not the server's deadlines
# (the server's own suite does): the server waits long for a request and
# between the requests of a connection, so a client held back by a loaded
# machine is never cut off, nor sends on a connection that is being closed.
PATIENT_SERVER = ["--read-timeout-ms", str(CALL_TIMEOUT * 1000),
                  "--keep-alive-timeout-ms", str(CALL_TIMEOUT * 1000)]


class TestServer:
    """The test server on a free loopback port, driven through its stdin."""

    def __init__(self, path, *options):
        options = options or PATIENT_SERVER
        self.proc = subprocess.Popen([path, *options], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, encoding="utf-8")
        line = self.proc.stdout.readline().split()
        if len(line) != 2 or line[0] != "port":
            raise RuntimeError(f"the test server did not start: {line}")
        self.port = int(line[1])
        self.url = f"http://127.0.0.1:{self.port}"
        self.wsdl = f"{self.url}/wsdl/IPellandrixServices"

    def command(self, *words):
        self.proc.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"test server answered {answer!r} to {words}")

    def set_strings(self, texts):
        self.command("strings", *[t.encode().hex() or "-" for t in texts])

    def set_sources(self, sources):
        words = []
        for ident, name, sql in sources:
            words += [ident, name.encode().hex() or "-", sql.encode().hex() or "-"]
        self.command("sources", *words)

    def calls(self):
        self.proc.stdin.write("calls\n")
        self.proc.stdin.flush()
        out = []
        for line in self.proc.stdout:
            if line.strip() == "end":
                return out
            out.append(json.loads(line))
        raise RuntimeError("the test server ended")

    def last_call(self):
        calls = self.calls()
        self.command("clear")
        if len(calls) != 1:
            raise AssertionError(f"expected one call, got {len(calls)}")
        return calls[0]

    def close(self):
        """Ends the server; fails when it did not end well (a sanitizer's
        report at exit changes its exit code)."""
        self.proc.stdin.close()
        code = self.proc.wait(timeout=CALL_TIMEOUT)
        if code != 0:
            raise AssertionError(f"the test server ended with {code}")


def zeep_transport():
    """A zeep transport that loads nothing but from loopback: zeep fetches the
    SOAP encoding schema by its namespace, and suds carries a copy of it."""
    import zeep.transports
    from suds.store import DocumentStore

    class LocalTransport(zeep.transports.Transport):
        def __init__(self):
            super().__init__(timeout=CALL_TIMEOUT, operation_timeout=CALL_TIMEOUT)

        def load(self, url):
            if url.startswith("http://schemas.xmlsoap.org/soap/encoding"):
                return DocumentStore().open("schemas.xmlsoap.org/soap/encoding/")
            if not url.startswith("http://127.0.0.1:"):
                raise AssertionError(f"zeep tried to load {url}")
            return super().load(url)

    return LocalTransport()


def server_path():
    if len(sys.argv) < 2:
        raise SystemExit("usage: test.py PATH-OF-soap_test_server")
    return sys.argv.pop(1)
