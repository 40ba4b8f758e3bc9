"""The endpoint through zeep: the published operations, and the value table
in both directions against the recording implementation."""

import harness

SERVER = harness.server_path()

import unittest  # noqa: E402

import zeep  # noqa: E402
import zeep.exceptions  # noqa: E402

TYPES = "{urn:PellandrixServicesIntf}"


def text(v):
    return "" if v is None else v


class ZeepClient(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = harness.TestServer(SERVER)
        cls.client = zeep.Client(cls.server.wsdl, transport=harness.zeep_transport())
        cls.service = cls.client.service
        cls.filter = cls.client.get_type(TYPES + "TCubeFilter")
        cls.filters = cls.client.get_type(TYPES + "TCubeFilterArray")

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        # Each test starts from the server's first results: a 5 MiB byte
        # array left by one test must not be every later report's answer.
        self.server.command("reset")

    def test_operations_in_order_with_their_part_names(self):
        binding = self.service._binding
        seen = [(name, [n for n, _ in op.input.body.type.elements])
                for name, op in binding._operations.items()]
        self.assertEqual(seen, harness.OPERATIONS)
        self.assertEqual(binding._operations["GetCubeList"].soapaction,
                         "urn:PellandrixServicesIntf-IPellandrixServices#GetCubeList")

    def test_texts_and_integers_reach_the_implementation(self):
        for t in harness.TEXTS:
            for i in harness.INTEGERS:
                self.service.AddCube(t, t + "!", i, "user " + t, t)
                self.assertEqual(self.server.last_call(), {"op": "AddCube", "args": {
                    "CubeName": t, "CubeDescription": t + "!", "DataSourceId": i,
                    "Username": "user " + t, "Password": t}})

    def test_every_enumeration_identifier_arrives_as_its_ordinal(self):
        e = harness.ENUMERATIONS
        for k, ident in enumerate(e["TCubeReportType"]):
            self.service.GetCubeReport(ident, "c", "u", "p")
            self.assertEqual(self.server.last_call()["args"]["ReportType"], k)
        for k, ident in enumerate(e["TCubeChartType"]):
            self.service.GetCubeChart("c", ident, "u", "p")
            self.assertEqual(self.server.last_call()["args"]["ChartType"], k)
        for k, ident in enumerate(e["TCubeItemAxis"]):
            self.service.GetCubeDimensions("c", ident, "u", "p")
            self.assertEqual(self.server.last_call()["args"]["DimensionPosition"], k)
        for k, ident in enumerate(e["TCubeMeasureType"]):
            measure = {"FieldName": "f", "DisplayText": "d", "MeasureType": ident, "Width": 7}
            self.service.AddMeasure("c", measure, "mpRow", "u", "p")
            self.assertEqual(self.server.last_call()["args"]["Measure"],
                             {"FieldName": "f", "DisplayText": "d", "MeasureType": k, "Width": 7})
        filters = [self.filter(FieldName="f", FilterCondition=c, FilterType=t, TextValue="",
                               LowValue=0, HighValue=0)
                   for c in e["TCubeFilterCondition"] for t in e["TCubeFilterType"]]
        self.service.GetCubeReportWithFilter("rtXML", self.filters(filters), "c", "u", "p")
        got = [(f["FilterCondition"], f["FilterType"])
               for f in self.server.last_call()["args"]["CubeFilter"]]
        self.assertEqual(got, [(c, t) for c in range(11) for t in range(2)])

    def test_filter_arrays_with_doubles_and_texts(self):
        for size in harness.ARRAY_SIZES:
            sent = []
            for k in range(size):
                sent.append(dict(FieldName=harness.TEXTS[k % len(harness.TEXTS)],
                                 FilterCondition="fcBetween", FilterType="ftValue",
                                 TextValue=harness.TEXTS[(k + 1) % len(harness.TEXTS)],
                                 LowValue=harness.DOUBLES[k % len(harness.DOUBLES)],
                                 HighValue=harness.DOUBLES[(k + 1) % len(harness.DOUBLES)]))
            self.service.GetCubeChartWithFilter(
                "ccPie", self.filters([self.filter(**f) for f in sent]), "c", "u", "p")
            call = self.server.last_call()
            self.assertEqual(call["op"], "GetCubeChartWithFilter")
            got = call["args"]["CubeFilter"]
            self.assertEqual(len(got), size)
            for g, s in zip(got, sent):
                self.assertEqual((g["FieldName"], g["TextValue"]), (s["FieldName"], s["TextValue"]))
                self.assertTrue(harness.same_double(g["LowValue"], s["LowValue"]), g)
                self.assertTrue(harness.same_double(g["HighValue"], s["HighValue"]), g)

    def test_string_arrays_come_back(self):
        for size in harness.ARRAY_SIZES:
            texts = [harness.TEXTS[k % len(harness.TEXTS)] + ("" if k < 6 else str(k))
                     for k in range(size)]
            self.server.set_strings(texts)
            self.assertEqual([text(v) for v in self.service.GetCubeList("u", "p") or []], texts)

    def test_byte_arrays_come_back(self):
        for size in harness.BYTE_SIZES:
            self.server.command("bytes", size, 7)
            got = self.service.GetCubeReport("rtPDF", "c", "u", "p") or b""
            self.assertEqual(got, harness.pattern(size, 7))

    def test_records_and_booleans_come_back(self):
        sources = [(-2147483648, "\u65e5\u672c", "select '<&]]>'"), (2147483647, "", "")]
        self.server.set_sources(sources)
        got = [(s.ID, text(s.Name), text(s.SqlQuery)) for s in self.service.GetDataSources("u", "p")]
        self.assertEqual(got, sources)
        for b in (True, False):
            self.server.command("bool", int(b))
            self.assertIs(self.service.CanDropCube("c", "u", "p"), b)

    def test_an_error_is_a_fault_with_its_message(self):
        message = "Cube [<\u00e9>] doesn't exist"
        self.server.command("fault", message.encode().hex())
        try:
            with self.assertRaises(zeep.exceptions.Fault) as caught:
                self.service.DropCube("c", "u", "p")
            self.assertEqual(caught.exception.message, message)
        finally:
            self.server.command("fault")
        self.server.command("clear")


if __name__ == "__main__":
    unittest.main()
