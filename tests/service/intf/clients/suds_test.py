"""The endpoint through suds: the published operations, and the value table
in both directions against the recording implementation."""

import harness

SERVER = harness.server_path()

import unittest  # noqa: E402

from suds import WebFault  # noqa: E402
from suds.client import Client  # noqa: E402


def text(v):
    return "" if v is None else v


class SudsClient(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = harness.TestServer(SERVER)
        # suds carries the SOAP encoding schema itself; nothing is fetched.
        cls.client = Client(cls.server.wsdl, cache=None, timeout=harness.CALL_TIMEOUT)
        cls.service = cls.client.service

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        # Each test starts from the server's first results: a 5 MiB byte
        # array left by one test must not be every later report's answer.
        self.server.command("reset")

    def filter(self, **values):
        f = self.client.factory.create("ns1:TCubeFilter")
        for k, v in values.items():
            setattr(f, k, v)
        return f

    def test_operations_in_order_with_their_part_names(self):
        port = self.client.wsdl.services[0].ports[0]
        seen = []
        for name, method in port.methods.items():
            params = method.binding.input.param_defs(method)
            seen.append((name, [p[0] for p in params]))
        self.assertEqual(seen, harness.OPERATIONS)
        self.assertEqual(port.methods["GetCubeFields"].soap.action,
                         '"urn:PellandrixServicesIntf-IPellandrixServices#GetCubeFields"')

    def test_texts_and_integers_reach_the_implementation(self):
        for t in harness.TEXTS:
            for i in harness.INTEGERS:
                self.service.DropMeasure(t, i, "user " + t, t)
                self.assertEqual(self.server.last_call(), {"op": "DropMeasure", "args": {
                    "CubeName": t, "MeasureIndex": i, "Username": "user " + t, "Password": t}})
        dimension = self.client.factory.create("ns1:TCubeDimension")
        dimension.FieldName, dimension.DisplayText, dimension.Width = "<&]]>", "\u65e5\u672c", -1
        self.service.EditDimension("c", 2147483647, dimension, "mpColumn", "u", "p")
        self.assertEqual(self.server.last_call()["args"], {
            "CubeName": "c", "DimIndex": 2147483647,
            "NewDimension": {"FieldName": "<&]]>", "DisplayText": "\u65e5\u672c", "Width": -1},
            "DimensionPosition": 0, "Username": "u", "Password": "p"})

    def test_every_enumeration_identifier_arrives_as_its_ordinal(self):
        e = harness.ENUMERATIONS
        for k, ident in enumerate(e["TCubeReportType"]):
            self.service.GetCubeReport(ident, "c", "u", "p")
            self.assertEqual(self.server.last_call()["args"]["ReportType"], k)
        for k, ident in enumerate(e["TCubeChartType"]):
            self.service.GetCubeChart("c", ident, "u", "p")
            self.assertEqual(self.server.last_call()["args"]["ChartType"], k)
        for k, ident in enumerate(e["TCubeItemAxis"]):
            self.service.DropDimension("c", 1, ident, "u", "p")
            self.assertEqual(self.server.last_call()["args"]["DimensionPosition"], k)
        for k, ident in enumerate(e["TCubeMeasureType"]):
            measure = self.client.factory.create("ns1:TCubeMeasure")
            measure.FieldName, measure.DisplayText, measure.MeasureType, measure.Width = \
                "f", "d", ident, 3
            self.service.EditMeasure("c", 0, measure, "mpRow", "u", "p")
            self.assertEqual(self.server.last_call()["args"]["NewMeasure"]["MeasureType"], k)
        filters = [self.filter(FieldName="f", FilterCondition=c, FilterType=t, TextValue="x",
                               LowValue=0, HighValue=0)
                   for c in e["TCubeFilterCondition"] for t in e["TCubeFilterType"]]
        self.service.GetCubeReportWithFilter("rtWord", filters, "c", "u", "p")
        got = [(f["FilterCondition"], f["FilterType"])
               for f in self.server.last_call()["args"]["CubeFilter"]]
        self.assertEqual(got, [(c, t) for c in range(11) for t in range(2)])

    def test_filter_arrays_with_doubles_and_texts(self):
        for size in harness.ARRAY_SIZES:
            sent = []
            for k in range(size):
                sent.append(dict(FieldName=harness.TEXTS[k % len(harness.TEXTS)],
                                 FilterCondition="fcGreater", FilterType="ftValue",
                                 TextValue=harness.TEXTS[(k + 1) % len(harness.TEXTS)],
                                 LowValue=harness.DOUBLES[k % len(harness.DOUBLES)],
                                 HighValue=harness.DOUBLES[(k + 1) % len(harness.DOUBLES)]))
            self.service.GetCubeReportWithFilter("rtHTML", [self.filter(**f) for f in sent],
                                                 "c", "u", "p")
            got = self.server.last_call()["args"]["CubeFilter"]
            self.assertEqual(len(got), size)
            for g, s in zip(got, sent):
                self.assertEqual((g["FieldName"], g["TextValue"]), (s["FieldName"], s["TextValue"]))
                self.assertTrue(harness.same_double(g["LowValue"], s["LowValue"]), (g, s))
                self.assertTrue(harness.same_double(g["HighValue"], s["HighValue"]), (g, s))

    def test_string_arrays_come_back(self):
        for size in harness.ARRAY_SIZES:
            texts = [harness.TEXTS[k % len(harness.TEXTS)] + ("" if k < 6 else str(k))
                     for k in range(size)]
            self.server.set_strings(texts)
            self.assertEqual([text(v) for v in self.service.GetCubeMeasures("c", "u", "p")], texts)

    def test_byte_arrays_come_back(self):
        import base64
        for size in harness.BYTE_SIZES:
            self.server.command("bytes", size, 3)
            got = self.service.GetCubeIcon("c", "u", "p")
            # suds hands base64 parts over as their text.
            self.assertEqual(base64.b64decode(text(got)), harness.pattern(size, 3))

    def test_records_and_booleans_come_back(self):
        sources = [(-2147483648, "\u00e9", "select 1 -- <&]]>"), (2147483647, "n", "s")]
        self.server.set_sources(sources)
        got = [(s.ID, text(s.Name), text(s.SqlQuery)) for s in self.service.GetDataSources("u", "p")]
        self.assertEqual(got, sources)
        for b in (True, False):
            self.server.command("bool", int(b))
            self.assertIs(self.service.CanEditCube("c", "u", "p"), b)

    def test_an_error_is_a_fault_with_its_message(self):
        message = "Insufficient privileges to complete the operation <\u65e5>"
        self.server.command("fault", message.encode().hex())
        try:
            with self.assertRaises(WebFault) as caught:
                self.service.CommitChanges("u", "p")
            self.assertEqual(caught.exception.fault.faultstring, message)
        finally:
            self.server.command("fault")


if __name__ == "__main__":
    unittest.main()
