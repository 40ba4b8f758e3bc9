"""Stored layouts whose numbers are out of range, through zeep against the real
daemon: the measures level before the first field, an icon set that is not
there. The cube's report is the empty answer with an error line that says
what is wrong with the layout, the service goes on answering every other
cube as before, and a place past the last field is read as the end."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import outputs_fixture as fx  # noqa: E402


DAEMON = fx.daemon.program_path()
LAYOUT_TOOL = os.path.abspath(sys.argv.pop(1))

SALES_SQL = "SELECT * FROM sales"

# Icons by the value's place in its row.
ICONS = ('<HIGHLIGHTS><TplxContinuousHighlight ApplyTo="1" Kind="chkIconSet" MinValue="0" '
         'MaxValue="200" MidValue="50" MinValueType="chvBoundByRow" MaxValueType="chvNumber" '
         'MidValueType="chvPercentileByRow" MinValueColor="255" MaxValueColor="32768" '
         'MidValueColor="65535" GradientDraw="-1" FrameColor="255" ShowCellValue="-1">'
         '<ICONSET Value="3"/></TplxContinuousHighlight></HIGHLIGHTS>')


class StoredLayouts(fx.OutputsCase):
    @classmethod
    def setUpClass(cls):
        s = cls.s = fx.Service(DAEMON, LAYOUT_TOOL)
        s.add_sales()
        s.start()
        cls.client = fx.client(s)
        cls.admin("GetCubeList")
        # The measures on the columns, before Year: Position="0".
        cls.layout = s.layout(SALES_SQL, ["Region"], ["Year"], [("Amount", "Sum of Amount")],
                              highlights=[(0, ICONS)]).decode("utf-8")
        assert 'Region="X" Position="0"' in cls.layout, cls.layout
        assert '<ICONSET Value="3">' in cls.layout, cls.layout
        s.add_cube("Sales", SALES_SQL, cls.layout.encode("utf-8"))
        cls.sales = cls.answer("Sales")
        cls.cubes = 0

    def cube_with(self, layout):
        StoredLayouts.cubes += 1
        name = "Cube%d" % StoredLayouts.cubes
        self.s.add_cube(name, SALES_SQL, layout.encode("utf-8"))
        return name

    @classmethod
    def answer(cls, cube):
        """The cube's report for XML for Analysis, its name left out."""
        data = cls.admin("GetCubeReport", "rtXML", cube)
        return data.replace(("<CubeName>%s</CubeName>" % cube).encode(), b"") if data else data

    def test_a_number_out_of_range_is_refused_and_the_service_goes_on(self):
        cases = [
            ('Position="0"', 'Position="-30000"', 'Position="-30000" of measure_fields'),
            ('Position="0"', 'Position="-5"', 'Position="-5" of measure_fields'),
            ('<ICONSET Value="3">', '<ICONSET Value="-5">', "List index out of bounds (-5)"),
            ('<ICONSET Value="3">', '<ICONSET Value="40000">', "List index out of bounds (40000)"),
        ]
        for old, new, why in cases:
            with self.subTest(new):
                cube = self.cube_with(self.layout.replace(old, new))
                for report in ("rtXML", "rtPDF"):
                    before = self.s.daemon.settled_count(self.client.service)
                    self.assertFalse(self.admin("GetCubeReport", report, cube))
                    end = self.s.daemon.settled_count(self.client.service)
                    lines = self.s.daemon.log_since(before)[:end - before]
                    self.assertTrue(any("\t[ERROR]\t" in l and why in l for l in lines), lines)
                # The same copy of the cube serves the next call, whole.
                self.assertEqual(self.answer("Sales"), self.sales)

    def test_a_place_past_the_last_field_is_the_end(self):
        # The columns hold Year only: 1 is their end, and -1 stands for it.
        def report(position):
            cube = self.cube_with(self.layout.replace('Position="0"', 'Position="%s"' % position))
            return self.answer(cube)
        end = report("1")
        self.assertNotEqual(end, self.sales)
        for position in ("2", "40000", "-1"):
            with self.subTest(position):
                self.assertEqual(report(position), end)


if __name__ == "__main__":
    unittest.main()
