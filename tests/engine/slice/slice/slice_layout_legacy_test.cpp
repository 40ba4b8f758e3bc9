// The legacy layout forms: binary streams of every version and the old
// document load into the same slice as the current document made by hand
// through the slice's operations; damaged streams change nothing; value
// filters reach the fields of a legacy cube file.

#include "engine/slice/slice/slice_layout_legacy.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/cube/base/xml.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/rtl/error.h"
#include "tests/engine/slice/slice/legacy_layout_writer.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

// Saves the slice with its filters as text and blanks the time stamp, which would otherwise differ
// between two saves. Tests can then compare whole layouts as strings, and a difference in anything
// saved shows up.
std::string Layout(TplxSlice& ASlice) {
  plat::MemoryStream s;
  ASlice.SaveToStream(s, {plxiss_Filters});
  const std::string text(s.Bytes().begin(), s.Bytes().end());
  return std::regex_replace(text, std::regex("timestamp=\"[^\"]*\""), "timestamp=\"\"");
}

// Hands the bytes over unchanged. Callers must tell two kinds of failure apart: a false result, as
// for a stream under two bytes, and an exception, as for a stream that breaks off later.
bool Load(TplxSlice& ASlice, const std::string& ABytes) {
  plat::MemoryStream s(std::vector<std::uint8_t>(ABytes.begin(), ABytes.end()));
  return ASlice.LoadFromStream(s);
}

// The defaults describe an expanded field with a total. On the X and Y axes order 1 is expected to
// load as ascending and 0 as descending, and a false AMakeTotal as a hidden total.
TplxOldLayoutField Entry(const std::string& AName, const std::string& ACaption,
                         bool AMakeTotal = true, std::int32_t AOrder = 1, bool AExpanded = true,
                         TAlignment AAlignment = taLeftJustify) {
  return {AName, ACaption, AMakeTotal, AOrder, AExpanded, AAlignment};
}

// A layout with something for every version gate: a page field, two column
// fields around the measures level, a row field and one the cube lacks, a
// summed, a counting, a lost and (from version 9) a calculated measure.
TplxOldLayout Sample(std::uint16_t V) {
  TplxOldLayout L;
  L.Version = V;
  // Index 1 is the "Rows" measure. BuildSample expects the selection from version 7 on.
  L.SelectedMeasure = 1;
  // The lower-case name still finds the cube's Customer field. The entry with an empty name must
  // be dropped, so one page field is left.
  L.PageFields = {Entry("customer", "Client"), Entry("", "unnamed")};
  // "#MEASURES" marks where the measures level stands and is no field itself. After loading, the
  // level is at position 1 and Product is field 1 of the axis, not 2.
  L.XFields = {Entry("Region", "Area", true, 1, true, taCenter), Entry("#MEASURES", ""),
               Entry("Product", "Goods", false, 0, false)};
  L.YFields = {Entry("#Year_OrderDate", "Year"), Entry("Nowhere", "Gone")};
  TplxOldLayoutMeasure sales;
  sales.Name = "Amount";
  sales.Caption = "Sales";
  sales.AgrFunc = af_Sum;
  sales.DisplayAs = da_RowPercentTotal;
  sales.Alignment = taCenter;
  // Low bound, high bound, text colour and fill colour, in that order. The range is expected from
  // version 4, its fill colour from version 10.
  sales.Ranges = {{0, 10, 255, 65280}};
  // Expected from version 12. The closing "End." must become "end;" once the text is the body of a
  // procedure in the script.
  sales.Filter = "begin Result := True; End.";
  TplxOldLayoutMeasure rows;
  rows.Caption = "Rows";
  rows.AgrFunc = af_Max;  // a counter counts whatever was stored
  rows.Visible = false;
  // The cube has no such field, so this measure is dropped and takes no index. The calculated
  // measure after it, fourth in the stream, becomes measure 2 and its function is func_2.
  TplxOldLayoutMeasure lost;
  lost.Name = "Discount";
  lost.Caption = "Discount";
  lost.AgrFunc = af_Sum;
  L.Measures = {sales, rows, lost};
  if (V >= 9) {
    TplxOldLayoutMeasure margin;
    margin.Calculated = true;
    margin.Caption = "Margin";
    // For a calculated measure this is not its own function: it loads as af_Formula, with af_Sum
    // used for the totals.
    margin.AgrFunc = af_Sum;
    margin.Formula = "begin Result := 1; END.";
    margin.CalculationOrder = 3;
    L.Measures.push_back(margin);
  }
  L.HideColZeros = true;
  L.XDefaultSort = md_tsa_ByTotalValue;
  return L;
}

// The same layout made through the slice's own operations.
void BuildSample(TSliceOnDemo& t, std::uint16_t V) {
  TplxSlice& s = *t.slice;
  // The update stays open until everything is placed, so the intermediate states are not rebuilt
  // one by one.
  s.BeginUpdate();
  t.Page()->InsertField(t.Field("Customer"), 0, "customer", "Client", true);
  TplxAxisField* customer = t.Page()->Fields()->Items(0);
  customer->SetTotalPosition(pltp_After);
  // The page field is expected descending although its entry has order 1, which gives ascending on
  // the axes. The old document differs here, and its test sets these two values back.
  customer->SetSortDirection(plsd_Desc);
  t.X()->InsertField(t.Field("Region"), 0, "Region", "Area", true);
  TplxAxisField* region = t.X()->Fields()->Items(0);
  region->SetTotalPosition(pltp_After);
  region->SetSortDirection(plsd_Asc);
  // Earlier versions carry no alignment, so the field keeps the one it was created with.
  if (V >= 7) region->SetAlignment(taCenter);
  // Only Region is on the axis now, so position 1 is right behind it. Product goes in afterwards
  // as field 1 and lands behind the measures level: Region, measures, Product.
  t.X()->InsertMeasuresField(1);
  t.Field("Product")->SetCollapsed(true);  // off the axes: the flag only
  t.X()->InsertField(t.Field("Product"), 1, "Product", "Goods", false);
  TplxAxisField* product = t.X()->Fields()->Items(1);
  product->SetTotalPosition(pltp_Hide);
  product->SetSortDirection(plsd_Desc);
  t.Y()->InsertField(t.Field("#Year_OrderDate"), 0, "#Year_OrderDate", "Year", true);
  TplxAxisField* year = t.Y()->Fields()->Items(0);
  year->SetTotalPosition(pltp_After);
  year->SetSortDirection(plsd_Asc);

  TplxMeasuresContainer& m = *t.Measures();
  TplxMeasureField& sales =
      *m.GetMeasure(m.AddMeasure(t.Field("Amount"), "Sales", "Sales", af_Sum));
  sales.SetDisplayAs(da_RowPercentTotal);
  // Right is what a measure gets when the version has no alignment to give.
  sales.SetAlignment(V >= 7 ? taCenter : taRightJustify);
  // Versions 4 to 9 know the range but not its fill colour, so the rule must hold the no-colour
  // constant there.
  if (V >= 4) {
    TplxCustomHighlights rules(nullptr);
    rules.AddByName("TplxRangeHighlight")
        ->LoadRange({0, 10, 255, V >= 10 ? 65280 : cplOldLayoutNoColor});
    sales.SetHighlights(rules);
  }
  // A measure with neither a field name nor a formula becomes a row counter, hence the null field
  // and af_Count in place of the stored af_Max.
  TplxMeasureField& rows = *m.GetMeasure(m.AddMeasure(nullptr, "Rows", "Rows", af_Count));
  rows.SetVisible(false);
  rows.SetAlignment(taRightJustify);
  plat::StringList& script = *s.GetScript();
  // The function name ends in the measure's index, 0 for "Sales". Header and body go to the top of
  // the script as two lines.
  if (V >= 12) {
    sales.SetFilterScriptFunction("func_f0");
    script.Insert(0, "procedure func_f0(var Result: Variant);");
    script.Insert(1, "begin Result := True; end;");
  }
  if (V >= 9) {
    TplxMeasureField& margin = *m.GetMeasure(m.AddMeasure(nullptr, "Margin", "Margin", af_Formula));
    margin.SetScriptFunction("func_2");
    margin.SetScriptOrder(3);
    margin.SetUseDifferentAggForTotals(true);
    margin.SetAgrFuncForTotals(af_Sum);
    script.Insert(0, "procedure func_2(var Result: Variant);");
    script.Insert(1, "begin Result := 1; end;");
  }
  if (V >= 7) s.InternalSetSelected(1, 0, 0, -1, -1);
  s.SetHideColZeros(true);
  // Version 1 has no default sorting, so the axis keeps its own.
  if (V >= 2) t.X()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  s.EndUpdate();
}

TEST(SliceLayoutLegacy, EveryBinaryVersionLoadsAsTheLayoutItDescribes) {
  for (std::uint16_t V = cplOldLayoutFirstVersion; V <= cplOldLayoutLastVersion; ++V) {
    SCOPED_TRACE("version " + std::to_string(V));
    // Both slices are made anew for each version, so nothing from the previous pass can hide a
    // value that failed to load.
    TSliceOnDemo legacy;
    ASSERT_TRUE(Load(*legacy.slice, TOldLayoutWriter::Bytes(Sample(V))));
    // One alert for the whole load.
    ASSERT_EQ(legacy.probe->Heard.size(), 1u);
    EXPECT_TRUE(legacy.probe->Heard[0].Changes.Contains(chs_Load));
    TSliceOnDemo expected;
    BuildSample(expected, V);
    EXPECT_EQ(Layout(*legacy.slice), Layout(*expected.slice));

    // The text comparison would also pass if both slices were wrong in the same way, so the main
    // results are checked against fixed values too.
    EXPECT_EQ(legacy.Names(legacy.X()), (std::vector<std::string>{"Region", "Product"}));
    EXPECT_EQ(legacy.Measures()->Container(), legacy.X());
    EXPECT_EQ(legacy.Measures()->Position(), 1);
    EXPECT_TRUE(legacy.Field("Product")->Collapsed());
    EXPECT_FALSE(legacy.Field("Region")->Collapsed());
    EXPECT_EQ(legacy.X()->AxisType(), at_Standard);
    EXPECT_EQ(legacy.Measures()->GetMeasure(0)->Highlights()->Count(), V >= 4 ? 1 : 0);
  }
}

TEST(SliceLayoutLegacy, ACalculatedMeasureWritesItsProcedureAtTheTopOfTheScript) {
  TplxOldLayout L;
  L.Version = 12;
  TplxOldLayoutMeasure margin;
  margin.Calculated = true;
  margin.Caption = "Margin";
  margin.AgrFunc = af_Formula;
  margin.Formula = "begin Result := 2 * 3; end.";
  // Copied while the formula is still set, then emptied: a calculated measure without a formula
  // must still get a procedure, with the body "begin end;".
  TplxOldLayoutMeasure blank = margin;
  blank.Caption = "Blank";
  blank.Formula.clear();
  L.Measures = {margin, blank};
  TSliceOnDemo t;
  ASSERT_TRUE(Load(*t.slice, TOldLayoutWriter::Bytes(L)));
  ASSERT_EQ(t.Measures()->Count(), 2);
  const TplxMeasureField& m = *t.Measures()->GetMeasure(0);
  EXPECT_EQ(m.ScriptFunction(), "func_0");
  EXPECT_EQ(m.AgrFunc(), af_Formula);
  // With af_Formula stored, the totals use the formula as well. A stored af_Sum, as in Sample,
  // turns the separate totals function on.
  EXPECT_FALSE(m.UseDifferentAggForTotals());
  const plat::StringList& script = *t.slice->GetScript();
  ASSERT_GE(script.Count(), 4);
  EXPECT_EQ(script[0], "procedure func_1(var Result: Variant);");
  EXPECT_EQ(script[1], "begin end;");
  EXPECT_EQ(script[2], "procedure func_0(var Result: Variant);");
  EXPECT_EQ(script[3], "begin Result := 2 * 3; end;");
}

TEST(SliceLayoutLegacy, WithoutACubeOnlyCalculatedMeasuresAreAdded) {
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  // The load succeeds although no field can be found. Even the row counter, which names no field,
  // is left out, so "Margin" becomes measure 0 and its function func_0 instead of func_2.
  ASSERT_TRUE(Load(*slice, TOldLayoutWriter::Bytes(Sample(12))));
  ASSERT_EQ(slice->MeasuresContainer()->Count(), 1);
  EXPECT_EQ(slice->MeasuresContainer()->GetMeasure(0)->Name(), "Margin");
  EXPECT_EQ(slice->MeasuresContainer()->GetMeasure(0)->ScriptFunction(), "func_0");
  EXPECT_EQ(slice->XAxisContainer()->Fields()->Count(), 0);
}

// A slice with a layout and a value filter that a failed load must keep.
struct TKeptSlice : TSliceOnDemo {
  // The order matters: the snapshot is taken once the filter is set, so it includes it, and the
  // probe is reset last, so any alert heard later comes from a load under test.
  TKeptSlice() {
    X()->InsertField(Field("Region"), 0, "", "Area", true);
    Measures()->AddMeasure(Field("Amount"), "Sales", "Sales", af_Sum);
    Field("Region")->SetUVFilterOf(0, false);
    before = Layout(*slice);
    probe->Reset();
  }
  // Checks the filter on the field itself as well as in the saved text: value 0 stays excluded and
  // value 1 stays in.
  void ExpectKept() {
    EXPECT_EQ(Layout(*slice), before);
    EXPECT_FALSE(Field("Region")->GetUVFilterOf(0));
    EXPECT_TRUE(Field("Region")->GetUVFilterOf(1));
  }
  std::string before;
};

TEST(SliceLayoutLegacy, AStreamCutAtAnyOffsetFailsAndKeepsTheLayout) {
  TplxOldLayout L = Sample(12);
  // Adds a filter entry with two indexes and no texts, so that the cuts also fall inside the
  // filter data.
  L.Filters = {{{0, 1}, {}}};
  const std::string bytes = TOldLayoutWriter::Bytes(L);
  TKeptSlice t;
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::string part = bytes.substr(0, cut);
    // Below two bytes there is no complete version number and the answer is false. From two bytes
    // on the version reads as 12, and running out of data is a stream error.
    if (cut < 2)
      EXPECT_FALSE(Load(*t.slice, part));
    else
      EXPECT_THROW(Load(*t.slice, part), plat::EStreamError);
    // No alert means no rebuild; the whole layout is compared now and then.
    EXPECT_TRUE(t.probe->Heard.empty());
    // Saving and comparing the layout at each offset would be slow, so this is done at 0, 16, 32
    // and so on, and once more after the loop.
    if (cut % 16 == 0) t.ExpectKept();
  }
  t.ExpectKept();
  // The whole stream does load.
  EXPECT_TRUE(Load(*t.slice, bytes));
}

TEST(SliceLayoutLegacy, UnknownHeadsAndImpossibleCountsAreRefusedAndChangeNothing) {
  TKeptSlice t;
  // Versions beyond the form's, and the document's "<?" with one bit
  // flipped in either byte: a damaged layout, refused as such (an empty
  // answer would let the next save replace it).
  for (const std::uint16_t version : {0, 13, 0x7FFF, 0xFFFF, 0x3F3D, 0x3F2C, 0x3E3C, 0xBF3C}) {
    TplxOldLayout L = Sample(12);
    std::string bytes = TOldLayoutWriter::Bytes(L);
    // The version is stored low byte first. 0x3F3D therefore gives the bytes "=?", one bit away
    // from the "<?" that opens a document.
    bytes[0] = static_cast<char>(version & 0xFF);
    bytes[1] = static_cast<char>(version >> 8);
    // A plain throw check could not look at the message. A load that returns at all, even with
    // false, counts as a failure here.
    try {
      Load(*t.slice, bytes);
      ADD_FAILURE() << "not refused: " << version;
    } catch (const TplxInvalidXMLException& e) {
      EXPECT_STREQ(e.what(), "Invalid file format") << version;
    }
    EXPECT_TRUE(t.probe->Heard.empty());
    t.ExpectKept();
  }
  // Page field count at offset 2 + 8 + 12: a count the stream cannot hold,
  // and a negative one.
  for (const std::int32_t count : {0x7FFFFFFF, 1 << 20, -1}) {
    std::string bytes = TOldLayoutWriter::Bytes(Sample(12));
    // Overwrites bytes 22 to 25, low byte first: 1 << 20 becomes 00 00 10 00, and -1 becomes four
    // FF bytes.
    for (int i = 0; i < 4; ++i)
      bytes[22 + static_cast<std::size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
    EXPECT_THROW(Load(*t.slice, bytes), plat::EStreamError) << count;
    t.ExpectKept();
  }
}

// ---------------------------------------------------------------- value filters of a legacy cube
// file

std::string I32(std::int32_t v) {
  // Four bytes, low byte first: 4 becomes 04 00 00 00.
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string Str(const std::string& t) {
  // A two-byte length, low byte first, then the text: "East" becomes 04 00 and four letters, and
  // an empty text two zero bytes. The braces make a string of these two characters; parentheses
  // would mean a repeat count. Texts must stay below 65536 bytes for the length to fit.
  return std::string{static_cast<char>(t.size() & 0xFF), static_cast<char>(t.size() >> 8)} + t;
}

// A version 1.3 cube file of two text fields, Region (East, North, South)
// and Product (Bolt, Nut), with one slice whose layout is ALayout.
std::string LegacyCubeFile(const std::string& ALayout) {
  // The parts have no tags, so their order and widths are the format: a byte more or less shifts
  // everything behind it.
  auto record = [](const std::string& AName) {
    return Str(AName) + Str(AName) + Str("") +
           std::string(1, static_cast<char>(plat::db::FieldType::ftString)) + std::string(1, '\0') +
           std::string(1, static_cast<char>(odt_None)) + Str("");
  };
  auto dictionary = [](const std::vector<std::string>& AValues) {
    // A value's index is its place in this list, which both the rows and the index filters refer
    // to: East 0, North 1, South 2.
    std::string s = I32(static_cast<std::int32_t>(AValues.size())) + std::string(1, '\0');
    for (const std::string& v : AValues) s += Str(v) + Str("");
    return s;
  };
  // The rows are pairs of dictionary indexes: East Bolt, North Nut, South Bolt, South Nut. The
  // layout comes last, directly behind the selection.
  return std::string("MDC1") + "MDCube 1.3" + I32(2) + record("Region") + record("Product") +
         dictionary({"East", "North", "South"}) + dictionary({"Bolt", "Nut"}) +
         // Four rows (region, product), then the selection of the slice.
         I32(4) + I32(0) + I32(0) + I32(1) + I32(1) + I32(2) + I32(0) + I32(2) + I32(1) + I32(0) +
         I32(0) + I32(0) + ALayout;
}

TEST(SliceLayoutLegacy, FiltersOfALegacyCubeFileExcludeByIndexOrByText) {
  // Filter entries belong to the fields of the file by position, the first to Region and the
  // second to Product. An entry lists either indexes or texts.
  struct Case {
    std::uint16_t Version;
    TplxOldLayoutFilter Region;
    TplxOldLayoutFilter Product;
  };
  // Each case must end the same for Region, with South alone excluded. Index 2 is South and 7 is
  // past the three values; "West" is not among them. Where Product is filtered, Bolt is excluded,
  // by index 0 or by text.
  const Case cases[] = {
      // Indexes: one beyond the dictionary is skipped.
      {6, {{2, 7}, {}}, {{}, {}}},
      {12, {{2}, {}}, {{0}, {}}},
      // Texts: one the dictionary lacks is skipped.
      {7, {{}, {"South", "West"}}, {{}, {}}},
      {5, {{}, {"South"}}, {{}, {"Bolt"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.Version));
    TplxOldLayout L;
    L.Version = c.Version;
    L.XFields = {Entry("Region", "Region")};
    // A third entry names no field of the file and is skipped.
    L.Filters = {c.Region, c.Product, {{0}, {"East"}}};
    const std::string file = LegacyCubeFile(TOldLayoutWriter::Bytes(L));
    TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
    // Declared after the cube and so destroyed before it, while the cube it was given still
    // exists.
    TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
    // Attached before the cube loads, so that the layout inside the file has a slice to go to.
    slice->SetCube(cube.get());
    plat::MemoryStream m(std::vector<std::uint8_t>(file.begin(), file.end()));
    ASSERT_TRUE(cube->LoadFromStream(m)) << cube->CubeFileError();
    // Shows that the layout reached the slice; without this, the filter checks could not tell a
    // skipped layout from a wrong filter.
    ASSERT_EQ(slice->XAxisContainer()->Fields()->Count(), 1);
    TplxSliceField* region = slice->SliceFieldByName("Region");
    TplxSliceField* product = slice->SliceFieldByName("Product");
    EXPECT_TRUE(region->GetUVFilterOf(0));
    EXPECT_TRUE(region->GetUVFilterOf(1));
    EXPECT_FALSE(region->GetUVFilterOf(2));
    // Bolt must pass exactly when the case lists nothing for Product.
    const bool productFiltered = !c.Product.Indexes.empty() || !c.Product.Texts.empty();
    EXPECT_EQ(product->GetUVFilterOf(0), !productFiltered);
    EXPECT_TRUE(product->GetUVFilterOf(1));
  }
}

// ---------------------------------------------------------------- the old document

TEST(SliceLayoutLegacy, TheOldDocumentLoadsAsTheLayoutItDescribes) {
  // Describes the layout of Sample(12), with extras. Flags are true as "-1" or "true". The listed
  // values of Product are those that pass, while those of Customer, with SaveFiltersEnabledValues
  // "0", are those excluded. The field "region" is found despite its case; id 99 and the field
  // "Unknown" are to be skipped.
  const std::string doc = R"(<?xml version="1.0"?>
<slice version="1">
  <selection col="0" row="0" measure="1"/>
  <sizes col="7"/>
  <page_fields>
    <f field_name="customer" rfname="customer" caption="Client"/>
  </page_fields>
  <xaxis_fields>
    <f field_name="Region" rfname="Region" caption="Area" order="1" make_total="-1" expanded="-1" alignment="taCenter"/>
    <f field_name="#MEASURES" alignment="taCenter"/>
    <f field_name="Product" rfname="Product" caption="Goods" order="0" make_total="0" expanded="0" alignment="taLeftJustify"/>
  </xaxis_fields>
  <yaxis_fields>
    <f field_name="#Year_OrderDate" rfname="#Year_OrderDate" caption="Year" order="1" make_total="true"/>
    <f field_name="Nowhere" caption="Gone"/>
  </yaxis_fields>
  <measure_fields>
    <m field_name="Amount" rfname="Sales" caption="Sales" aggregate="af_Sum" calculated="0" filter="begin Result := True; End." display="da_RowPercentTotal" visible="-1" alignment="taCenter">
      <ranges><r low="0" high="10" text_color="255" fill_color="65280"/></ranges>
    </m>
    <m field_name="" caption="Rows" aggregate="af_Count" calculated="0" display="da_Value" visible="0" alignment="taRightJustify"/>
    <m field_name="Discount" caption="Discount" aggregate="af_Sum" calculated="0"/>
    <m field_name="" caption="Margin" aggregate="af_Sum" calculated="-1" calculation_order="3" formula="begin Result := 1; END." display="da_Value" alignment="taRightJustify"/>
  </measure_fields>
  <options sort_x="md_tsa_ByTotalValue" sort_y="nonsense" hide_col_zeros="-1" hide_row_zeros="0"/>
  <fields>
    <field name="region" caption="Area" Width="90"/>
    <field name="Product" SaveFiltersByValue="-1" SaveFiltersEnabledValues="-1" plVarType="plvtString">
      <v value="Nut"/>
      <v value="Tape"/>
    </field>
    <field name="Customer" caption="Client" SaveFiltersEnabledValues="0">
      <v id="1"/>
      <v id="99"/>
    </field>
    <field name="Unknown" caption="x"/>
  </fields>
</slice>
)";
  TSliceOnDemo legacy;
  ASSERT_TRUE(Load(*legacy.slice, doc));
  ASSERT_EQ(legacy.probe->Heard.size(), 1u);

  TSliceOnDemo expected;
  // Version 12 passes every version gate, so the expected slice starts with all that the document
  // can hold.
  BuildSample(expected, 12);
  expected.slice->BeginUpdate();
  // The old document sets no totals or sorting on the page; its measures
  // level has an alignment, its fields sizes and filters.
  TplxAxisField* customer = expected.Page()->Fields()->Items(0);
  customer->SetTotalPosition(pltp_Before);
  customer->SetSortDirection(plsd_Asc);
  expected.Measures()->SetAlignment(taCenter);
  expected.Field("Region")->SetCaption("Area");
  expected.Field("Region")->SetWidth(90);
  for (const char* product : {"Bolt", "Glue"})
    expected.Field("Product")->SetUVFilterOfValue(plat::Variant(product), false);
  expected.Field("Customer")->SetCaption("Client");
  // The document lists id 1 as a value that is not enabled, so this one is excluded and the other
  // customers pass.
  expected.Field("Customer")->SetUVFilterOf(1, false);
  expected.slice->EndUpdate();
  EXPECT_EQ(Layout(*legacy.slice), Layout(*expected.slice));

  // Exactly the two listed values pass.
  TplxSliceField* product = legacy.Field("Product");
  // Reads the result value by value, independent of how filters are saved, and so confirms that
  // the list was taken as the values to keep.
  std::vector<std::string> passing;
  for (std::int32_t i = 0; i < product->GetUVCount(); ++i)
    if (product->GetUVFilterOf(i)) passing.push_back(product->GetUVCaption(i));
  EXPECT_EQ(passing, (std::vector<std::string>{"Nut", "Tape"}));
  EXPECT_EQ(legacy.X()->DefaultTypeSort(), md_tsa_ByTotalValue);
  // The document gives "nonsense" for this axis; an unknown name leaves the default sorting in
  // place.
  EXPECT_EQ(legacy.Y()->DefaultTypeSort(), md_tsa_ByAxisValue);
}

TEST(SliceLayoutLegacy, TheOldDocumentResetsTheFiltersItDoesNotList) {
  // Starts with Region on the axis and its value 0 excluded. The document mentions neither, so
  // both must be gone after the load.
  TKeptSlice t;
  ASSERT_TRUE(Load(*t.slice, R"(<?xml version="1.0"?><slice><xaxis_fields>
      <f field_name="Product" caption="Product"/></xaxis_fields></slice>)"));
  EXPECT_TRUE(t.Field("Region")->GetUVFilterOf(0));
  EXPECT_EQ(t.Names(t.X()), std::vector<std::string>{"Product"});
}

}  // namespace
