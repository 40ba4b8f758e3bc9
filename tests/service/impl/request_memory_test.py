"""The memory that requests can take from the real daemon, through plain HTTP
clients (the requests no SOAP library would send) and zeep: references to
one large element are counted at each use and refused before anything large
is made, also before the login; chains of references that loop or go too
deep are told apart; a request in the multi-ref form is answered as the
same request written inline; and the memory of the whole process stays
within MaxServiceMemoryBytes under many large bodies and bodies that stall,
with every refused client answered at once, and large reports at once are
answered whole or busy.

usage: request_memory_test.py PATH-OF-Pellandrix2Services PATH-OF-cube_layout_tool"""

import http.client
import os
import re
import select
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
import daemon  # noqa: E402  (and through it the loopback-only guard)

PROGRAM = daemon.program_path()
# The desktop's cube writer (tests/service/container/support), for cubes
# the service keeps in its pool.
LAYOUT_TOOL = os.path.abspath(sys.argv.pop(1))

import unittest  # noqa: E402

import zeep.exceptions  # noqa: E402

import harness  # noqa: E402
import sales_fixture  # noqa: E402
from memory_probe import (at_once, reset_peak, sanitizer_of, small_quarantine,  # noqa: E402
                          status_kib)

ADMIN = sales_fixture.ADMIN
NS = "urn:PellandrixServicesIntf-IPellandrixServices"
MIB = 1024 * 1024


def envelope(operation, parts, after=""):
    """An RPC/encoded request; `parts` is the XML of the parts, `after` more
    elements under the Body (the multi-ref elements)."""
    return ('<?xml version="1.0" encoding="utf-8"?><SOAP-ENV:Envelope '
            'xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
            'xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
            'xmlns:NS2="urn:PellandrixServicesIntf"><SOAP-ENV:Body>'
            '<NS1:%s xmlns:NS1="%s">%s</NS1:%s>%s</SOAP-ENV:Body></SOAP-ENV:Envelope>'
            % (operation, NS, parts, operation, after)).encode()


def filter_request(items, after="", password="wrong", cube="Small"):
    return envelope("GetCubeReportWithFilter",
                    "<ReportType>rtHTML</ReportType><CubeFilter>%s</CubeFilter>"
                    "<CubeName>%s</CubeName><UserName>admin</UserName><Password>%s</Password>"
                    % (items, cube, password), after)


def post(d, body, operation="GetCubeReportWithFilter"):
    """Status and body of one POST on a connection of its own."""
    c = http.client.HTTPConnection("127.0.0.1", d.port, timeout=harness.CALL_TIMEOUT)
    try:
        c.request("POST", "/soap/IPellandrixServices", body,
                  {"Content-Type": "text/xml; charset=utf-8",
                   "SOAPAction": '"%s#%s"' % (NS, operation)})
        r = c.getresponse()
        return r.status, r.read().decode("utf-8", "replace")
    finally:
        c.close()


def fault_string(text):
    m = re.search(r"<faultstring>(.*?)</faultstring>", text, re.S)
    return m.group(1) if m else text[:300]


class Service(sales_fixture.SalesService):
    """The sales daemon with the cube "Small" (rows Region of 3 regions,
    columns Product of 12, the sum of Amount) from its fact query."""

    def __init__(self, settings=None, **facts):
        super().__init__(PROGRAM, settings, **facts)
        self.cube("Small", "Region", "Product")


class References(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service()
        cls.d = cls.service.d
        cls.kind = sanitizer_of(cls.d.proc.pid)

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def test_references_to_one_large_text_are_refused_before_they_are_copied(self):
        big = "x" * (5 * MIB)
        item = ("<item><FieldName>Region</FieldName><FilterCondition>fcContains"
                "</FilterCondition><FilterType>ftText</FilterType>%s</item>")
        cases = [
            # 9,000 filters whose TextValue is the one 5 MB string: 45 GB as copies.
            ("one text used 9,000 times",
             filter_request(item % '<TextValue href="#big"/>' * 9000,
                            '<t id="big">%s</t>' % big)),
            # Every filter the one object, whose text is the large one: two
            # steps of references, each use counted.
            ("one object used 9,000 times",
             filter_request('<item href="#f"/>' * 9000,
                            '<NS2:TCubeFilter id="f"><FieldName>Region</FieldName>'
                            '<TextValue href="#big"/></NS2:TCubeFilter><t id="big">%s</t>'
                            % big[:MIB])),
        ]
        pid = self.d.proc.pid
        for name, body in cases:
            with self.subTest(name):
                before = status_kib(pid, "VmRSS")
                reset_peak(pid)
                status, text = post(self.d, body)
                self.assertEqual(status, 500)
                self.assertIn("each reference counted where it is used", fault_string(text))
                grown = (status_kib(pid, "VmHWM") - before) / 1024
                # ThreadSanitizer's shadow memory grows with the heap: not there.
                if self.kind != "tsan":
                    self.assertLess(grown, 64, "the daemon grew by %.0f MiB" % grown)
        # The daemon is still there, and answers.
        self.assertIn("Small", self.service.s.GetCubeList(*ADMIN))

    def test_a_chain_of_references_too_deep_is_not_called_a_loop(self):
        def chain(hops, loop=False):
            refs = "".join('<r id="c%d" href="#c%d"/>' % (k, k + 1) for k in range(1, hops))
            last = '<r id="c%d" href="#c1"/>' % hops if loop else '<r id="c%d">x</r>' % hops
            return envelope("CanDropCube", '<CubeName href="#c1"/><Username>admin</Username>'
                            '<Password>wrong</Password>', refs + last)

        for body, message in [(chain(70), "The references of CubeName form a chain of more than "
                                          "64 steps"),
                              (chain(3, loop=True), "The references of CubeName form a loop")]:
            with self.subTest(message):
                status, text = post(self.d, body, "CanDropCube")
                self.assertEqual((status, fault_string(text)), (500, message))
        # At 64 steps the reference is followed: the login is what fails.
        status, text = post(self.d, chain(64), "CanDropCube")
        self.assertEqual((status, fault_string(text)), (500, "Invalid login"))

    def test_a_multi_ref_request_is_answered_as_the_same_request_inline(self):
        filters = [("Region", "fcContains", "R1"), ("Region", "fcStartsWith", "R2"),
                   ("Product", "fcEndsWith", "4")]
        client = self.service.client
        item = client.get_type("{urn:PellandrixServicesIntf}TCubeFilter")
        inline = self.service.s.GetCubeReportWithFilter(
            "rtHTML", client.get_type("{urn:PellandrixServicesIntf}TCubeFilterArray")(
                [item(FieldName=f, FilterCondition=c, FilterType="ftText", TextValue=t,
                      LowValue=0, HighValue=0) for f, c, t in filters]), "Small", *ADMIN)
        # The filters pass some rows, not all.
        self.assertTrue(inline)
        self.assertNotEqual(inline, self.service.s.GetCubeReport("rtHTML", "Small", *ADMIN))
        # The array and each object as multi-refs under the Body, one text
        # shared by two objects, as a framework that sends multi-refs writes.
        objects = "".join(
            '<NS2:TCubeFilter id="%d" SOAP-ENC:root="0"><FieldName>%s</FieldName>'
            '<FilterCondition>%s</FilterCondition><FilterType>ftText</FilterType>'
            '<TextValue %s</TextValue><LowValue>0</LowValue><HighValue>0</HighValue>'
            '</NS2:TCubeFilter>' % (k + 2, f, c, 'href="#s">' if k == 0 else '>' + t)
            for k, (f, c, t) in enumerate(filters))
        array = ('<SOAP-ENC:Array id="1" SOAP-ENC:arrayType="NS2:TCubeFilter[3]">'
                 + "".join('<item href="#%d"/>' % (k + 2) for k in range(3)) + "</SOAP-ENC:Array>")
        body = envelope("GetCubeReportWithFilter",
                        '<ReportType>rtHTML</ReportType><CubeFilter href="#1"/>'
                        '<CubeName>Small</CubeName><UserName>admin</UserName>'
                        '<Password>%s</Password>' % daemon.ADMIN_PASSWORD,
                        array + objects + '<xsd:string id="s">R1</xsd:string>')
        status, text = post(self.d, body)
        self.assertEqual(status, 200, fault_string(text))
        answer = re.search(r"<return[^>]*>([^<]*)</return>", text).group(1)
        import base64
        self.assertEqual(base64.b64decode(answer), inline)


def send(d, declared, body, pause=False):
    """A POST of `declared` body bytes of which `body` is sent, in pieces,
    until the daemon answers; with `pause` the connection then waits
    without sending the rest. The status, and whether the answer came before
    the whole of `body` was sent."""
    head = ("POST /soap/IPellandrixServices HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
            "text/xml; charset=utf-8\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
            % declared).encode()
    s = socket.create_connection(("127.0.0.1", d.port), timeout=harness.CALL_TIMEOUT)
    try:
        s.sendall(head)
        view, sent = memoryview(body), 0
        while sent < len(body) and not select.select([s], [], [], 0)[0]:
            try:
                sent += s.send(view[sent:sent + 65536])
            except OSError:
                break  # answered and closed while we sent
        early = sent < len(body)
        answer = b""
        while True:
            try:
                data = s.recv(65536)
            except OSError:
                break
            if not data:
                break
            answer += data
            if not pause and len(answer) > 12 and b"\r\n\r\n" in answer and early:
                break
        status = int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/") else None
        return status, early, answer.split(b"\r\n\r\n", 1)[-1]
    finally:
        s.close()


class BudgetLoads(unittest.TestCase):
    """Loads run against a daemon (cls.d) started with MaxServiceMemoryBytes
    of BUDGET_MIB."""

    BUDGET_MIB = 64
    # What the daemon holds beyond its requests' shares: the allocator's
    # own, the parser's buffers, and under AddressSanitizer its bookkeeping.
    MARGIN_MIB = 64

    @classmethod
    def start(cls, cube, row_field, column_field, **facts):
        """The daemon with the budget and the cube pool (four copies of a
        cube, its slices not kept), and the cube from its cache file."""
        small_quarantine()
        cls.service = Service({"MaxServiceMemoryBytes": str(cls.BUDGET_MIB * MIB),
                               "UseCaching": "1", "CubePoolCopiesPerCube": "4",
                               "CubePoolSlices": "0"}, **facts)
        cls.d = cls.service.d
        cls.service.cached_cube(LAYOUT_TOOL, cube, row_field, column_field)
        cls.kind = sanitizer_of(cls.d.proc.pid)

    @classmethod
    def tearDownClass(cls):
        cls.service.close()

    def under_budget(self, load):
        """Runs the load; its answers. The daemon's peak stays within the
        budget and the margin of its resident memory before the load
        (ThreadSanitizer's shadow memory grows with the heap: not there)."""
        pid = self.d.proc.pid
        before = status_kib(pid, "VmRSS")
        reset_peak(pid)
        answers = load()
        grown = (status_kib(pid, "VmHWM") - before) / 1024
        if self.kind != "tsan":
            self.assertLess(grown, self.BUDGET_MIB + self.MARGIN_MIB,
                            "the daemon grew by %.0f MiB" % grown)
        return answers

    def reports_at_once(self, cube, bounded, n=4):
        """The answers of n rtXML reports of the cube at once (under_budget
        when `bounded`), each whole or busy (a fault, with the busy line
        written), after
        n reports at once have loaded the pool's copies of the cube (bounded
        by the pool's own budget), and the report alone, whole again once
        they are done."""
        s = self.service.s
        whole = s.GetCubeReport("rtXML", cube, *ADMIN)
        self.assertTrue(whole)
        clients = [daemon.zeep_client(self.d).service for _ in range(n)]
        at_once(n, lambda k: clients[k].GetCubeReport("rtXML", cube, *ADMIN))
        start = self.d.settled_count(s)

        def load():
            return at_once(n, lambda k: clients[k].GetCubeReport("rtXML", cube, *ADMIN))

        answers = self.under_budget(load) if bounded else load()
        end = self.d.settled_count(s)
        errors = [line.split("\t[ERROR]\t", 1)[1] for line in
                  self.d.log_since(start)[:end - start] if "\t[ERROR]\t" in line]
        busy = [a for a in answers if isinstance(a, zeep.exceptions.Fault)]
        for answer in answers:
            if answer not in busy:
                self.assertEqual(answer, whole)
        for answer in busy:
            self.assertIn("The service is busy", answer.message)
        self.assertEqual(len(errors), len(busy), errors)
        for e in errors:
            self.assertIn("The service is busy", e)
        # What was taken is given back: the next report is whole.
        self.assertEqual(s.GetCubeReport("rtXML", cube, *ADMIN), whole)
        return whole, answers


class ProcessBudget(BudgetLoads):
    """MaxServiceMemoryBytes of 64 MiB against loads of 128 large bodies,
    200 stalled bodies and four large reports at once."""

    @classmethod
    def setUpClass(cls):
        # "Wide": 30,000 customers by 12 products, an XML for Analysis
        # document of about 11 MB: one such report at a time fits.
        cls.start("Wide", "Customer", "Product", rows=120000, customers=30000)

    def test_large_bodies_at_once_take_their_share_or_are_answered_busy_at_once(self):
        body = filter_request("", "<Pad>%s</Pad>" % ("p" * (7500 * 1000)))
        answers = self.under_budget(lambda: at_once(
            128, lambda k: send(self.d, len(body), body)))
        statuses = [a[0] if isinstance(a, tuple) else a for a in answers]
        self.assertEqual(set(statuses) - {500, 503}, set(), statuses)
        self.assertIn(500, statuses)  # some were read and refused the login
        for status, early, text in answers:
            if status == 500:
                self.assertEqual(fault_string(text.decode()), "Invalid login")
            elif early:
                self.assertIn(b"busy", text)  # answered before the body was sent
        self.assertIn("Small", self.service.s.GetCubeList(*ADMIN))

    def test_stalled_bodies_beyond_the_budget_are_answered_busy_before_they_are_read(self):
        body = b"x" * 7500000
        answers = self.under_budget(lambda: at_once(
            200, lambda k: send(self.d, 8000000, body, pause=True)))
        statuses = [a[0] if isinstance(a, tuple) else a for a in answers]
        # Eight bodies of 8,000,000 bytes fit the budget; they are cut at the
        # read deadline. Every other one is answered 503 while it is sent.
        busy = [a for a in answers if isinstance(a, tuple) and a[0] == 503]
        self.assertGreaterEqual(len(busy), 200 - self.BUDGET_MIB * MIB // 8000000, statuses)
        self.assertTrue(all(early for _, early, _ in busy))
        self.assertIn("Small", self.service.s.GetCubeList(*ADMIN))

    def test_large_reports_at_once_are_answered_whole_or_busy(self):
        # No bound on the daemon's growth here: under AddressSanitizer the
        # grid's many small blocks cost several times their size (the
        # calculations of reports at once are measured below, and
        # bench/service/edges_bench.py measures this load on a release build).
        whole, _ = self.reports_at_once("Wide", bounded=False)
        self.assertGreater(len(whole), 8 * MIB)


class Calculations(BudgetLoads):
    """MaxServiceMemoryBytes against the calculations of reports at once: a
    cube of 1,000,000 facts whose report is a grid of 3 by 12 cells, so that
    nearly all that a report takes is the working memory of its slice's
    calculation (the lists with an entry per record, about 45 MiB). The
    budget lets one such calculation run at a time; four at once would pass
    it and its margin."""

    BUDGET_MIB = 96
    MARGIN_MIB = 32

    @classmethod
    def setUpClass(cls):
        cls.start("Tall", "Region", "Product", rows=1000000)

    def test_calculations_at_once_take_their_memory_or_are_answered_busy(self):
        whole, answers = self.reports_at_once("Tall", bounded=True)
        # The first to take its share is answered whole.
        self.assertIn(whole, answers)


if __name__ == "__main__":
    unittest.main()
