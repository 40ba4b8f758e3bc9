// Stored layouts whose numbers lie outside what they count, index or size,
// in every form the slice reads (the document, its legacy form and the
// legacy binary stream), shown as the programs show a cube: the grid, its
// HTML, the report and its page images. Each such layout either loads to a
// slice that computes, draws and saves again, or is refused and leaves the
// slice exactly as it was.

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "engine/cube/base/xml.h"
#include "platform/report/page_render.h"
#include "platform/rtl/file_stream.h"
#include "tests/engine/slice/slice/legacy_layout_writer.h"
#include "tests/engine/slice/slice_test_support.h"
#include "tests/views/grid/report_test_support.h"
#include "views/grid/html_export.h"

namespace {

using plx_slice_test::TSliceOnDemo;

// The values every number of a layout is tried with.
const char* const kValues[] = {"-1", "-5", "-30000", "40000", "2147483648"};
const std::int32_t kIntValues[] = {-1, -5, -30000, 40000, std::numeric_limits<std::int32_t>::min()};

// The layout document without its time stamp.
std::string Layout(TplxSlice& ASlice) {
  plat::MemoryStream s;
  ASlice.SaveToStream(s, {});
  const std::string text(s.Bytes().begin(), s.Bytes().end());
  return std::regex_replace(text, std::regex("timestamp=\"[^\"]*\""), "timestamp=\"\"");
}

bool LoadBytes(TplxSlice& ASlice, const std::string& ABytes, std::string& AError) {
  plat::MemoryStream s(std::vector<std::uint8_t>(ABytes.begin(), ABytes.end()));
  try {
    return ASlice.LoadFromStream(s);
  } catch (const plat::Error& e) {
    AError = e.Message();
    return false;
  }
}

// What the service and the desktop make of a slice: every cell's text, the
// grid and its HTML, the report with its pages drawn.
void Show(TplxSlice& ASlice) {
  ASlice.GetAsPlainText(0, ASlice.RowCount() - 1, 0, ASlice.ColCount() - 1, true);
  plx_report_test::TGrid g(ASlice);
  plat::MemoryStream html;
  views::grid::HtmlExporter().Export(g.grid, html);
  auto report = views::grid::MakeCubeReport(g.provider, "Layout", "");
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  ASSERT_FALSE(report->Prepared().Pages.empty());
  plat::report::PageImage(report->Prepared(), 0);
}

// Loads ABytes into the slice: refused, the slice keeps its layout; loaded,
// the slice shows and its own document reads back to the same layout.
void Check(TSliceOnDemo& t, const std::string& ABytes) {
  const std::string before = Layout(*t.slice);
  std::string error;
  if (!LoadBytes(*t.slice, ABytes, error)) {
    EXPECT_EQ(Layout(*t.slice), before) << "refused (" << error << ") but changed";
    EXPECT_FALSE(t.slice->Loading());
    return;
  }
  Show(*t.slice);
  const std::string after = Layout(*t.slice);
  ASSERT_TRUE(LoadBytes(*t.slice, after, error)) << error;
  EXPECT_EQ(Layout(*t.slice), after);
}

// Every attribute of the document whose value is a whole number, with each
// value of kValues in its place.
void ForEachNumber(const std::string& ADocument,
                   const std::function<void(const std::string&, const std::string&)>& AVariant) {
  const std::regex number(R"re( ([A-Za-z_]+)="(-?[0-9]+)")re");
  for (auto it = std::sregex_iterator(ADocument.begin(), ADocument.end(), number);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    for (const char* value : kValues) {
      std::string text = ADocument;
      text.replace(static_cast<std::size_t>(m.position(2)), static_cast<std::size_t>(m.length(2)),
                   value);
      AVariant(m.str(1) + "=" + value + " at " + std::to_string(m.position(1)), text);
    }
  }
}

std::string Replaced(std::string AText, const std::string& AFrom, const std::string& ATo) {
  const std::size_t at = AText.find(AFrom);
  EXPECT_NE(at, std::string::npos) << AFrom;
  if (at != std::string::npos) AText.replace(at, AFrom.size(), ATo);
  return AText;
}

// The layout fuzz target's full seed on the same demo cube, with what it
// lacks: a top-N rule, a node folded on its own, icons drawn and the X axis
// sorted by the selected column.
std::string FullDocument() {
  plat::FileStream file(std::string(PLX_SOURCE_DIR) + "/tests/fuzz/slice_layout/full.xml",
                        plat::FileMode::OpenRead);
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  file.ReadBuffer(text.data(), text.size());
  text = Replaced(text, "<topn/>",
                  "<topn><topnprocessor dimension=\"Product\" measure=\"Sum of Amount\" "
                  "topcount=\"2\" createother=\"-1\" toptype=\"ttMax\"/></topn>");
  text = Replaced(text, "<options ",
                  "<node_states><node axis=\"X\" slot=\"0\" collapsed=\"-1\"><value "
                  "caption=\"North\"/></node></node_states>\n  <options ");
  text = Replaced(text, "DefaultTypeSort=\"md_tsa_ByAxisValue\"",
                  "DefaultTypeSort=\"md_tsa_BySelected\"");
  return Replaced(text, "Kind=\"chkBarChart\"", "Kind=\"chkIconSet\"");
}

TEST(LayoutNumbers, DocumentNumbersOutOfRangeLoadToAWorkingSliceOrAreRefused) {
  const std::string full = FullDocument();
  TSliceOnDemo t;
  std::string error;
  ASSERT_TRUE(LoadBytes(*t.slice, full, error)) << error;
  Show(*t.slice);
  ForEachNumber(full, [&](const std::string& AWhat, const std::string& AText) {
    SCOPED_TRACE(AWhat);
    Check(t, AText);
  });
}

TEST(LayoutNumbers, LegacyDocumentNumbersOutOfRangeLoadToAWorkingSliceOrAreRefused) {
  const std::string legacy =
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
      "<slice version=\"1\">\n"
      "  <selection col=\"1\" row=\"1\" measure=\"1\"/>\n"
      "  <page_fields><f field_name=\"Customer\" caption=\"Customer\"/></page_fields>\n"
      "  <xaxis_fields>\n"
      "    <f field_name=\"Region\" rfname=\"Region\" caption=\"Area\" order=\"1\" "
      "make_total=\"-1\" expanded=\"-1\" alignment=\"taLeftJustify\"/>\n"
      "    <f field_name=\"#MEASURES\" alignment=\"taCenter\"/>\n"
      "    <f field_name=\"Product\" caption=\"Product\" order=\"0\" make_total=\"0\" "
      "expanded=\"0\"/>\n"
      "  </xaxis_fields>\n"
      "  <yaxis_fields><f field_name=\"#Year_OrderDate\" caption=\"Year\" order=\"1\" "
      "make_total=\"-1\" expanded=\"-1\"/></yaxis_fields>\n"
      "  <measure_fields>\n"
      "    <m field_name=\"Amount\" caption=\"Sales\" aggregate=\"af_Sum\" calculated=\"0\" "
      "display=\"da_Value\" visible=\"-1\" alignment=\"taRightJustify\">\n"
      "      <ranges><r low=\"10\" high=\"100\" fill_color=\"255\" text_color=\"0\"/></ranges>\n"
      "    </m>\n"
      "    <m field_name=\"\" caption=\"Margin\" aggregate=\"af_Sum\" calculated=\"-1\" "
      "calculation_order=\"2\" formula=\"begin Result := 1; end.\"/>\n"
      "  </measure_fields>\n"
      "  <fields><field name=\"Region\" caption=\"Area\" Width=\"120\" Height=\"20\" "
      "PopupWidth=\"150\" PopupShowAvailable=\"-1\"><v id=\"1\"/></field></fields>\n"
      "  <options sort_x=\"md_tsa_ByAxisValue\" sort_y=\"md_tsa_ByTotalValue\" "
      "hide_col_zeros=\"0\" hide_row_zeros=\"0\"/>\n"
      "</slice>\n";
  TSliceOnDemo t;
  std::string error;
  ASSERT_TRUE(LoadBytes(*t.slice, legacy, error)) << error;
  ASSERT_EQ(t.X()->Fields()->Count(), 2);
  Show(*t.slice);
  ForEachNumber(legacy, [&](const std::string& AWhat, const std::string& AText) {
    SCOPED_TRACE(AWhat);
    Check(t, AText);
  });
}

TEST(LayoutNumbers, LegacyStreamNumbersOutOfRangeLoadToAWorkingSliceOrAreRefused) {
  TplxOldLayout base;
  base.Version = 12;
  base.SelectedMeasure = 0;
  base.SelectedCol = 1;
  base.SelectedRow = 1;
  base.PageFields = {{"Customer", "Customer"}};
  TplxOldLayoutField region{"Region", "Area"};
  region.Order = 1;
  base.XFields = {region, {"#MEASURES", ""}, {"Product", "Product"}};
  base.YFields = {{"#Year_OrderDate", "Year"}};
  TplxOldLayoutMeasure sales;
  sales.Name = "Amount";
  sales.Caption = "Sales";
  sales.AgrFunc = af_Sum;
  sales.Ranges = {{10, 100, 0, 255}};
  TplxOldLayoutMeasure margin;
  margin.Calculated = true;
  margin.Caption = "Margin";
  margin.AgrFunc = af_Sum;
  margin.Formula = "begin Result := 1; end.";
  margin.CalculationOrder = 2;
  base.Measures = {sales, margin};
  base.Filters = {{{1}, {}}};

  // Every number of the stream by where it sits in the model.
  std::vector<std::pair<std::string, std::function<void(TplxOldLayout&, std::int32_t)>>> numbers = {
      {"selected measure", [](TplxOldLayout& L, std::int32_t v) { L.SelectedMeasure = v; }},
      {"selected column", [](TplxOldLayout& L, std::int32_t v) { L.SelectedCol = v; }},
      {"selected row", [](TplxOldLayout& L, std::int32_t v) { L.SelectedRow = v; }},
      {"order", [](TplxOldLayout& L, std::int32_t v) { L.XFields[0].Order = v; }},
      {"range text colour",
       [](TplxOldLayout& L, std::int32_t v) { L.Measures[0].Ranges[0].TextColor = v; }},
      {"range fill colour",
       [](TplxOldLayout& L, std::int32_t v) { L.Measures[0].Ranges[0].FillColor = v; }},
      {"calculation order",
       [](TplxOldLayout& L, std::int32_t v) { L.Measures[1].CalculationOrder = v; }},
      {"excluded index", [](TplxOldLayout& L, std::int32_t v) { L.Filters[0].Indexes[0] = v; }}};
  TSliceOnDemo t;
  std::string error;
  ASSERT_TRUE(LoadBytes(*t.slice, plx_slice_test::TOldLayoutWriter::Bytes(base), error)) << error;
  ASSERT_EQ(t.X()->Fields()->Count(), 2);
  Show(*t.slice);
  for (const auto& [what, set] : numbers) {
    for (const std::int32_t value : kIntValues) {
      SCOPED_TRACE(what + " " + std::to_string(value));
      TplxOldLayout layout = base;
      set(layout, value);
      Check(t, plx_slice_test::TOldLayoutWriter::Bytes(layout));
    }
  }
  // The measures level as the 40,000th column field: its place is a list
  // index past what a level number holds.
  TplxOldLayout wide = base;
  wide.XFields.assign(40000, {"Nothing", ""});
  wide.XFields.push_back({"#MEASURES", ""});
  Check(t, plx_slice_test::TOldLayoutWriter::Bytes(wide));
}

}  // namespace
