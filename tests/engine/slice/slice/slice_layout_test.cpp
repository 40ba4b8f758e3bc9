// The slice layout document: written byte for byte, read back into another
// slice, refused or rolled back when it cannot be read, and carried by the
// cube file.
//
// The golden document is written again with PLX_UPDATE_GOLDEN=1 in the
// environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "engine/cube/base/xml.h"
#include "engine/cube/file/slices_manager.h"
#include "engine/slice/rules/top_n.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

const std::string kGolden = std::string(PLX_FIXTURES) + "/engine/slice/slice_layout.xml";

// The layout document of a slice, its time stamp blanked.
std::string Layout(TplxSlice& ASlice, TplxItemsForStoreWithSlice AItems = {}) {
  plat::MemoryStream s;
  ASlice.SaveToStream(s, AItems);
  const std::string text(s.Bytes().begin(), s.Bytes().end());
  return std::regex_replace(text, std::regex("timestamp=\"[^\"]*\""), "timestamp=\"\"");
}

bool Load(TplxSlice& ASlice, const std::string& AText) {
  plat::MemoryStream s(std::vector<std::uint8_t>(AText.begin(), AText.end()));
  return ASlice.LoadFromStream(s);
}

std::string Replaced(std::string AText, const std::string& AFrom, const std::string& ATo) {
  const std::size_t at = AText.find(AFrom);
  EXPECT_NE(at, std::string::npos) << AFrom;
  if (at != std::string::npos) AText.replace(at, AFrom.size(), ATo);
  return AText;
}

// Two fields on X with the measures level between them, one on Y, two
// measures, totals, sorting, a selection and options.
void LayOut(TSliceOnDemo& t) {
  TplxSlice& slice = *t.slice;
  slice.BeginUpdate();
  t.X()->InsertField(t.Field("Region"), 0, "", "Area", true);
  t.X()->InsertField(t.Field("Product"), 1, "", "", true);
  t.Y()->InsertField(t.Field("#Year_OrderDate"), 0, "", "", true);
  t.Page()->AddFilterField(t.Field("Customer"), "", "");
  TplxMeasuresContainer& m = *t.Measures();
  m.AddMeasure(t.Field("Amount"), "Sum of Amount", "Sales", af_Sum);
  m.AddCalcMeasure("Margin", "Margin", af_Formula, "MarginCalc", "Result := 1;");
  m.SetContainer(t.X());
  m.SetPosition(1);
  TplxAxisField* region = t.X()->Fields()->Items(0);
  region->SetTotalPosition(pltp_After);
  region->SetAdditionalTotalFunctions({af_Sum, af_Count});
  region->SetAdditionalTotalScriptFunction("RegionTotals");
  t.X()->Fields()->Items(1)->SetSortDirection(plsd_Desc);
  t.X()->SetGrandTotalPosition(pltp_After);
  t.X()->SetAdditionalGrandTotalFunctions({af_Max});
  t.Field("Region")->SetWidth(90);
  t.Field("Customer")->SetCaption("Client");
  slice.InternalSetSelected(1, 0, 0, -1, -1);
  t.Y()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  slice.SetHideColZeros(true);
  slice.EndUpdate();
}

TEST(SliceLayout, GoldenDocumentOfASmallSlice) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string written = Layout(*t.slice);
  if (std::getenv("PLX_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(kGolden).parent_path());
    std::ofstream(kGolden, std::ios::binary) << written;
  }
  std::ifstream golden(kGolden, std::ios::binary);
  ASSERT_TRUE(golden.good()) << kGolden;
  const std::string expected((std::istreambuf_iterator<char>(golden)),
                             std::istreambuf_iterator<char>());
  EXPECT_EQ(written, expected);
}

TEST(SliceLayout, AnAxisFieldWritesNoFormatOfItsCubeField) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string written = Layout(*t.slice);
  // Only the measures carry formats of their own.
  std::size_t formats = 0;
  for (std::size_t at = written.find("<display_format"); at != std::string::npos;
       at = written.find("<display_format", at + 1))
    ++formats;
  EXPECT_EQ(formats, 2u);
  // A format given to the cube field after the layout was saved stays when
  // the layout is read again.
  TplxCommonField* year =
      dynamic_cast<TplxCommonSliceCubeField*>(t.Field("#Year_OrderDate"))->CubeField();
  TplxFormat format(*year->GetDisplayFormat());
  format.TypeFormat().SetFormatStr("0000");
  year->SetDisplayFormat(format);
  ASSERT_TRUE(Load(*t.slice, written));
  EXPECT_EQ(t.Names(t.Y()), std::vector<std::string>{"#Year_OrderDate"});
  EXPECT_EQ(year->GetDisplayFormat()->TypeFormat().FormatStr(), "0000");
}

TEST(SliceLayout, ANewSliceOnTheSameCubeReadsTheSameLayout) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string written = Layout(*t.slice);
  TplxOwned<TplxSlice> other = plxCreate<TplxSlice>(nullptr);
  other->SetCube(t.demo.cube.get());
  TSliceProbe probe(other.get());
  ASSERT_TRUE(Load(*other, written));
  // One alert for the whole load.
  ASSERT_EQ(probe.Heard.size(), 1u);
  EXPECT_TRUE(probe.Heard[0].Changes.Contains(chs_Load));
  EXPECT_EQ(Layout(*other), written);

  auto names = [](TplxFieldsContainer* AContainer) {
    std::vector<std::string> result;
    for (std::int32_t i = 0; i < AContainer->Fields()->Count(); ++i) {
      const TplxAxisField* f = AContainer->Fields()->Items(i);
      result.push_back(f->SliceField()->FieldName() + "/" + f->Caption());
    }
    return result;
  };
  EXPECT_EQ(names(other->XAxisContainer()),
            (std::vector<std::string>{"Region/Area", "Product/Product"}));
  EXPECT_EQ(names(other->YAxisContainer()),
            std::vector<std::string>{"#Year_OrderDate/Year_OrderDate"});
  EXPECT_EQ(names(other->PageContainer()), std::vector<std::string>{"Customer/Client"});
  const TplxAxisField* region = other->XAxisContainer()->Fields()->Items(0);
  EXPECT_EQ(region->TotalPosition(), pltp_After);
  EXPECT_EQ(region->AdditionalTotalFunctions(), (TplxSetAgrFunc{af_Sum, af_Count}));
  EXPECT_EQ(region->AdditionalTotalScriptFunction(), "RegionTotals");
  EXPECT_EQ(other->XAxisContainer()->Fields()->Items(1)->SortDirection(), plsd_Desc);
  EXPECT_EQ(other->XAxisContainer()->GrandTotalPosition(), pltp_After);
  EXPECT_EQ(other->XAxisContainer()->AdditionalGrandTotalFunctions(), TplxSetAgrFunc{af_Max});
  EXPECT_EQ(other->YAxisContainer()->DefaultTypeSort(), md_tsa_ByTotalValue);
  EXPECT_EQ(other->XAxisContainer()->SelectedMeasureIndex(), 1);
  EXPECT_EQ(other->SliceFieldByName("Region")->Width(), 90);
  EXPECT_EQ(other->SliceFieldByName("Customer")->Caption(), "Client");
  const TplxMeasuresContainer& m = *other->MeasuresContainer();
  ASSERT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.GetMeasure(0)->Caption(), "Sales");
  EXPECT_EQ(m.GetMeasure(1)->Name(), "Margin");
  EXPECT_EQ(m.Container(), other->XAxisContainer());
  EXPECT_EQ(m.Position(), 1);
  EXPECT_EQ(other->SelectedMeasure(), 1);
  EXPECT_TRUE(other->HideColZeros());
  EXPECT_FALSE(other->HideRowZeros());
  EXPECT_EQ(other->GetScript()->Text(), t.slice->GetScript()->Text());
  EXPECT_FALSE(other->Loading());
}

TEST(SliceLayout, OnAClosedCubeNothingIsPlacedAndTheCallerLoadsAgainAfterOpening) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string text = Layout(*t.slice);
  TSliceOnDemo u;
  // A closed cube has no fields: the axis fields find no slice field.
  u.demo.cube->Close();
  ASSERT_TRUE(Load(*u.slice, text));
  EXPECT_TRUE(u.Names(u.X()).empty());
  EXPECT_TRUE(u.Names(u.Page()).empty());
  EXPECT_EQ(u.Measures()->GetCount(), 2);
  // The measures level moves only on an active cube.
  EXPECT_EQ(u.Measures()->Container(), u.Page());
  // Opening the cube drops that layout; loaded again, it is whole.
  u.demo.cube->Open();
  EXPECT_EQ(u.Measures()->GetCount(), 0);
  ASSERT_TRUE(Load(*u.slice, text));
  EXPECT_EQ(Layout(*u.slice), text);
}

TEST(SliceLayout, AFieldTheCubeNoLongerHasIsDropped) {
  TSliceOnDemo t;
  LayOut(t);
  std::string text = Layout(*t.slice);
  text = Replaced(text, "field_name=\"Region\"", "field_name=\"Vanished\"");
  // A field element without a field name goes as well.
  text = Replaced(text, "field_name=\"#Year_OrderDate\"", "field_name=\"\"");
  text = Replaced(text, "name=\"Customer\" caption", "name=\"Gone\" caption");
  TSliceOnDemo u;
  ASSERT_TRUE(Load(*u.slice, text));
  EXPECT_EQ(u.Names(u.X()), std::vector<std::string>{"Product"});
  EXPECT_TRUE(u.Names(u.Y()).empty());
  EXPECT_EQ(u.Names(u.Page()), std::vector<std::string>{"Customer"});
  // The slice field element of a name the cube lacks is skipped.
  EXPECT_EQ(u.Field("Customer")->Caption(), "Customer");
  EXPECT_EQ(u.Field("Region")->Width(), 90);
}

TEST(SliceLayout, AFieldPlacedTwiceStaysWhereTheDocumentFirstPutIt) {
  TSliceOnDemo t;
  LayOut(t);
  // Product is on X already; the Y element names it too.
  const std::string text =
      Replaced(Layout(*t.slice), "field_name=\"#Year_OrderDate\"", "field_name=\"Product\"");
  TSliceOnDemo u;
  ASSERT_TRUE(Load(*u.slice, text));
  EXPECT_EQ(u.Names(u.X()), (std::vector<std::string>{"Region", "Product"}));
  EXPECT_TRUE(u.Names(u.Y()).empty());
  EXPECT_EQ(u.Names(u.Page()), std::vector<std::string>{"Customer"});
}

TEST(SliceLayout, ARootOfAnotherNameIsRefusedAndChangesNothing) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string before = Layout(*t.slice);
  t.probe->Reset();
  std::string text = Replaced(before, "<slice ", "<layout ");
  text = Replaced(text, "</slice>", "</layout>");
  EXPECT_FALSE(Load(*t.slice, text));
  EXPECT_TRUE(t.probe->Heard.empty());
  EXPECT_EQ(Layout(*t.slice), before);
  // Fewer than two bytes hold no layout.
  EXPECT_FALSE(Load(*t.slice, "<"));
  EXPECT_EQ(Layout(*t.slice), before);
}

TEST(SliceLayout, ATruncatedDocumentFailsAndLeavesTheSliceAsItWas) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string before = Layout(*t.slice);
  std::vector<std::size_t> cuts;
  for (const double share : {0.1, 0.3, 0.5, 0.7, 0.9})
    cuts.push_back(static_cast<std::size_t>(static_cast<double>(before.size()) * share));
  // Inside the root's end tag.
  cuts.push_back(before.size() - 4);
  for (const std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const std::string text = before.substr(0, cut);
    EXPECT_THROW(Load(*t.slice, text), plat::Error);
    EXPECT_EQ(Layout(*t.slice), before);
    EXPECT_FALSE(t.slice->Loading());
  }
  // Malformed whole documents fail the same way.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"</fields>", "</felds>"},
                                 {"<xaxis_fields ", "<xaxis_fields <"}}) {
    SCOPED_TRACE(to);
    EXPECT_THROW(Load(*t.slice, Replaced(before, from, to)), plat::Error);
    EXPECT_EQ(Layout(*t.slice), before);
    EXPECT_FALSE(t.slice->Loading());
  }
}

TEST(SliceLayout, AnElementThatFailsHalfWayPutsThePreviousLayoutBack) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string before = Layout(*t.slice);
  TSliceOnDemo u;
  u.X()->InsertField(u.Field("Customer"), 0, "", "", true);
  u.Measures()->AddMeasure(u.Field("Quantity"), "Sum of Quantity", "", af_Sum);
  const std::string previous = Layout(*u.slice);
  // The attribute is read after the slice fields and the page have been placed.
  const std::string broken = Replaced(before, "AdditionalTotalScriptFunction=\"RegionTotals\"",
                                      "AdditionalTotalScriptFunction=\"&#x41;\"");
  u.probe->Reset();
  EXPECT_THROW(Load(*u.slice, broken), plat::EConvertError);
  EXPECT_EQ(Layout(*u.slice), previous);
  EXPECT_EQ(u.Names(u.X()), std::vector<std::string>{"Customer"});
  // The bracket is closed: the slice rebuilt and told its listeners.
  ASSERT_EQ(u.probe->Heard.size(), 1u);
  u.slice->SetHideRowZeros(true);
  EXPECT_EQ(u.probe->Heard.size(), 2u);
}

TEST(SliceLayout, AValueOutOfItsRangeIsRefusedAndTheSliceStaysExactlyAsItWas) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string good = Layout(*t.slice);
  const std::string iconSet =
      "<HIGHLIGHTS><TplxContinuousHighlight ApplyTo=\"1\" Kind=\"chkIconSet\"><ICONSET "
      "Value=\"%\"/></TplxContinuousHighlight></HIGHLIGHTS>";
  const std::pair<std::string, std::string> cases[] = {
      {"Position=\"1\"", "Position=\"-30000\""},
      {"Position=\"1\"", "Position=\"-5\""},
      {"<HIGHLIGHTS/>", std::regex_replace(iconSet, std::regex("%"), "-5")},
      {"<HIGHLIGHTS/>", std::regex_replace(iconSet, std::regex("%"), "40000")},
  };
  // A fresh slice (whose selection names a measure it does not have yet),
  // and one laid out.
  TSliceOnDemo fresh;
  TSliceOnDemo laidOut;
  ASSERT_TRUE(Load(*laidOut.slice, good));
  for (TSliceOnDemo* u : {&fresh, &laidOut}) {
    for (const auto& [from, to] : cases) {
      SCOPED_TRACE(to);
      const std::string before = Layout(*u->slice);
      EXPECT_THROW(Load(*u->slice, Replaced(good, from, to)), plat::Error);
      EXPECT_EQ(Layout(*u->slice), before);
    }
  }
  // The same numbers in their range load.
  ASSERT_TRUE(Load(*fresh.slice, Replaced(good, "<HIGHLIGHTS/>",
                                          std::regex_replace(iconSet, std::regex("%"), "19"))));
}

TEST(SliceLayout, ValuesTheReaderDoesNotKnowKeepTheirDefaults) {
  TSliceOnDemo t;
  LayOut(t);
  std::string text = Layout(*t.slice);
  text = Replaced(text, "SortDirection=\"plsd_Desc\"", "SortDirection=\"sideways\"");
  text = Replaced(text, "GrandTotalPosition=\"pltp_After\"", "GrandTotalPosition=\"\"");
  text = Replaced(text, "HideRowZeros=\"0\"", "HideRowZeros=\"True\"");
  text = Replaced(text, "<Total AgrFunc=\"af_Count\"/>", "<Total AgrFunc=\"af_Nothing\"/>");
  TSliceOnDemo u;
  ASSERT_TRUE(Load(*u.slice, text));
  EXPECT_EQ(u.X()->Fields()->Items(1)->SortDirection(), plsd_Asc);
  EXPECT_EQ(u.X()->GrandTotalPosition(), u.slice->Settings().XAxisSettings().GrandTotalPosition());
  EXPECT_TRUE(u.slice->HideRowZeros());
  EXPECT_EQ(u.X()->Fields()->Items(0)->AdditionalTotalFunctions(), TplxSetAgrFunc{af_Sum});
}

// Two programs with different defaults for totals share one layout: each
// field keeps the position the layout gives it, and a field either program
// adds takes the position of the fields already there; only the first
// field of a slice takes the program's default.
TEST(SliceLayout, FieldsKeepTheirTotalPositionsAndNewFieldsTakeTheOthers) {
  const auto totalsAfter = [](TplxSlice& ASlice) {
    TplxSliceDefaultSettings settings = ASlice.Settings();
    TplxAxisDefaultSettings axis = settings.XAxisSettings();
    axis.SetGrandTotalPosition(pltp_After);
    settings.SetXAxisSettings(axis);
    settings.SetYAxisSettings(axis);
    TplxAxisFieldDefaultSettings fields = settings.AxisFieldSettings();
    fields.SetTotalPosition(pltp_After);
    settings.SetAxisFieldSettings(fields);
    ASlice.SetSettings(settings);
  };
  const auto positions = [](TSliceOnDemo& ASlice) {
    std::vector<std::string> out;
    for (TplxAxisContainer* axis : {ASlice.X(), ASlice.Y()}) {
      out.emplace_back(EnumToName(axis->GrandTotalPosition()));
      for (std::int32_t i = 0; i < axis->Fields()->Count(); ++i)
        out.push_back(axis->Fields()->Items(i)->SliceField()->FieldName() + ":" +
                      std::string(EnumToName(axis->Fields()->Items(i)->TotalPosition())));
    }
    return out;
  };
  // One program puts totals after their members.
  TSliceOnDemo first;
  totalsAfter(*first.slice);
  ASSERT_EQ(first.slice->Settings().AxisFieldSettings().TotalPosition(), pltp_After);
  first.X()->InsertField(first.Field("Region"), 0, "", "", true);
  EXPECT_EQ(first.X()->Fields()->Items(0)->TotalPosition(), pltp_After);
  // The other, before them, reads the layout and adds a field on each axis.
  TSliceOnDemo second;
  ASSERT_EQ(second.slice->Settings().AxisFieldSettings().TotalPosition(), pltp_Before);
  ASSERT_TRUE(Load(*second.slice, Layout(*first.slice)));
  second.Y()->InsertField(second.Field("Product"), 0, "", "", true);
  second.X()->InsertField(second.Field("Customer"), 1, "", "", true);
  const std::vector<std::string> expected{"pltp_After", "Region:pltp_After", "Customer:pltp_After",
                                          "pltp_After", "Product:pltp_After"};
  EXPECT_EQ(positions(second), expected);
  // And back: the first program reads it as it was written.
  TSliceOnDemo again;
  ASSERT_TRUE(Load(*again.slice, Layout(*second.slice)));
  EXPECT_EQ(positions(again), expected);
  // A position a user chose stays in both.
  second.X()->Fields()->Items(1)->SetTotalPosition(pltp_Hide);
  totalsAfter(*again.slice);
  ASSERT_TRUE(Load(*again.slice, Layout(*second.slice)));
  EXPECT_EQ(again.X()->Fields()->Items(1)->TotalPosition(), pltp_Hide);
  EXPECT_EQ(again.X()->Fields()->Items(0)->TotalPosition(), pltp_After);
}

TEST(SliceLayout, CollapseFlagsAreReadOnlyWhenTheDocumentHasThem) {
  TSliceOnDemo t;
  t.Field("Region")->SetCollapsed(true);
  t.Field("Region")->SetCollapsedSubGroup(true);
  std::string text = Layout(*t.slice);
  TSliceOnDemo u;
  ASSERT_TRUE(Load(*u.slice, text));
  EXPECT_TRUE(u.Field("Region")->Collapsed());
  EXPECT_TRUE(u.Field("Region")->CollapsedSubGroup());
  // Without "Collapsed" neither flag is read: both stay as the cube's fields
  // gave them to the emptied layout.
  text = Replaced(text, " Collapsed=\"-1\"", "");
  ASSERT_TRUE(Load(*u.slice, text));
  EXPECT_FALSE(u.Field("Region")->Collapsed());
  EXPECT_FALSE(u.Field("Region")->CollapsedSubGroup());
}

// The fold bit of the region node of that caption, in a measure's slot.
bool Folded(const TplxAxisContainer& AAxis, const char* ARegion, std::int16_t AMeasure) {
  const std::int32_t node = AAxis.CellIndexWithValues({plat::Variant(ARegion)});
  EXPECT_GE(node, 0) << ARegion;
  return (AAxis.CellPropertiesByNodeSelf(node, 0, AMeasure) & stDimCollapsed) != 0;
}

TEST(SliceLayout, NodesFoldedOnTheirOwnComeBackUnderTheirMeasure) {
  // Two measures on the rows above Region > Product: a node folds per measure.
  TSliceOnDemo t;
  {
    TplxSliceBracket bracket(t.slice.get());
    t.Y()->InsertField(t.Field("Region"), 0, "", "", true);
    t.Y()->InsertField(t.Field("Product"), 1, "", "", true);
    t.Measures()->AddMeasure(t.Field("Amount"), "Amount", "Amount", af_Sum);
    t.Measures()->AddMeasure(t.Field("Quantity"), "Quantity", "Quantity", af_Sum);
    t.Measures()->SetContainer(t.Y());
    t.Measures()->SetPosition(0);
    bracket.Close({});
  }
  // Nothing folded: no element.
  EXPECT_EQ(Layout(*t.slice).find("node_states"), std::string::npos);
  const std::int32_t north = t.Y()->CellIndexWithValues({plat::Variant("North")});
  const std::int32_t south = t.Y()->CellIndexWithValues({plat::Variant("South")});
  t.Y()->SetExpanded(1, north, 1, false);
  t.Y()->SetExpanded(1, south, 0, false);
  const std::string text = Layout(*t.slice);
  EXPECT_NE(text.find("node_states"), std::string::npos);
  TSliceOnDemo u;
  ASSERT_TRUE(Load(*u.slice, text));
  EXPECT_FALSE(Folded(*u.Y(), "North", 0));
  EXPECT_TRUE(Folded(*u.Y(), "North", 1));
  EXPECT_TRUE(Folded(*u.Y(), "South", 0));
  EXPECT_FALSE(Folded(*u.Y(), "South", 1));
  EXPECT_FALSE(Folded(*u.Y(), "East", 0));
  EXPECT_FALSE(u.Field("Region")->Collapsed());
  // Written again as read.
  EXPECT_EQ(Layout(*u.slice), text);

  // With the measures on the columns: a whole level folded is its field's
  // flag, and a node unfolded in it is the one written.
  TSliceOnDemo v;
  {
    TplxSliceBracket bracket(v.slice.get());
    v.Y()->InsertField(v.Field("Region"), 0, "", "", true);
    v.Y()->InsertField(v.Field("Product"), 1, "", "", true);
    v.Measures()->AddMeasure(v.Field("Amount"), "Amount", "Amount", af_Sum);
    v.Measures()->SetContainer(v.X());
    bracket.Close({});
  }
  v.Y()->SetExpandedLevel(0, false);
  ASSERT_TRUE(v.Field("Region")->Collapsed());
  v.Y()->SetExpanded(0, v.Y()->CellIndexWithValues({plat::Variant("East")}), 0, true);
  TSliceOnDemo w;
  ASSERT_TRUE(Load(*w.slice, Layout(*v.slice)));
  EXPECT_FALSE(Folded(*w.Y(), "East", 0));
  for (const char* region : {"North", "South", "West"}) EXPECT_TRUE(Folded(*w.Y(), region, 0));

  // Entries that fit no node (a slot the level lacks, a path too deep or
  // empty, a caption not there) are dropped.
  const std::string odd =
      Replaced(Layout(*v.slice), "<options",
               "<node_states><node axis=\"Y\" slot=\"9\" collapsed=\"0\"><value caption=\"North\"/>"
               "</node><node axis=\"Y\" slot=\"0\" collapsed=\"0\"/><node axis=\"Y\" slot=\"0\" "
               "collapsed=\"0\"><value caption=\"Nowhere\"/></node><node axis=\"Y\" slot=\"0\" "
               "collapsed=\"0\"><value caption=\"North\"/><value caption=\"Bolt\"/><value "
               "caption=\"x\"/></node></node_states><options");
  TSliceOnDemo z;
  ASSERT_TRUE(Load(*z.slice, odd));
  EXPECT_TRUE(Folded(*z.Y(), "North", 0));
  EXPECT_FALSE(Folded(*z.Y(), "East", 0));
}

TEST(SliceLayout, OptionalElementsFollowTheItemSet) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string plain = Layout(*t.slice);
  EXPECT_EQ(plain.find("<groups"), std::string::npos);
  EXPECT_EQ(plain.find("<filters"), std::string::npos);
  const std::string full = Layout(*t.slice, {plxiss_Groups, plxiss_Filters});
  EXPECT_NE(full.find("<groups"), std::string::npos);
  EXPECT_NE(full.find("<filters"), std::string::npos);

  // A value filtered out travels with the filters element only.
  TSliceOnDemo u;
  u.Field("Region")->SetUVFilterOf(0, false);
  const std::string filtered = Layout(*u.slice, {plxiss_Filters});
  TSliceOnDemo v;
  ASSERT_TRUE(Load(*v.slice, plain));
  EXPECT_EQ(v.Field("Region")->GetUVFilteredValuesCount(), 0);
  ASSERT_TRUE(Load(*v.slice, filtered));
  EXPECT_EQ(v.Field("Region")->GetUVFilteredValuesCount(), 1);
}

TEST(SliceLayout, ARootWithoutVersionIsTheLegacyFormAndEmptiesTheLayout) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string text = Replaced(Layout(*t.slice), " version=\"2\"", "");
  ASSERT_TRUE(Load(*t.slice, text));
  EXPECT_TRUE(t.Names(t.X()).empty());
  EXPECT_EQ(t.Measures()->GetCount(), 0);
}

TEST(SliceLayout, FilesAreReplacedWhole) {
  const std::string dir = plat::CreateUniqueTempFolder("", "layout");
  const std::string file = dir + "/slice.xml";
  TSliceOnDemo t;
  LayOut(t);
  t.slice->SaveToFile(file, {});
  TSliceOnDemo u;
  ASSERT_TRUE(u.slice->LoadFromFile(file));
  EXPECT_EQ(Layout(*u.slice), Layout(*t.slice));
  // Written over: the folder holds the one file, nothing left beside it.
  u.slice->Clear();
  u.slice->SaveToFile(file, {});
  ASSERT_TRUE(t.slice->LoadFromFile(file));
  EXPECT_TRUE(t.Names(t.X()).empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
  std::filesystem::remove_all(dir);
}

// A cube that makes the slices its file asks for.
struct TCubeWithSlices {
  TCubeWithSlices() {
    Cube->SlicesManager()->OnNeedSlice = [this](TplxSlicesManager*, std::int32_t ACount) {
      while (static_cast<std::int32_t>(Slices.size()) < ACount) {
        Slices.push_back(plxCreate<TplxSlice>(nullptr));
        Slices.back()->SetCube(Cube.get());
      }
    };
  }
  TplxOwned<TplxCube> Cube = plxCreate<TplxCube>(nullptr);
  std::vector<TplxOwned<TplxSlice>> Slices;
};

TEST(SliceLayout, ACubeFileWithTwoSlicesReopensWithBoth) {
  TSliceOnDemo t;
  LayOut(t);
  TplxOwned<TplxSlice> second = plxCreate<TplxSlice>(nullptr);
  second->SetCube(t.demo.cube.get());
  second->YAxisContainer()->InsertField(second->SliceFieldByName("Region"), 0, "", "", true);
  second->MeasuresContainer()->AddMeasure(nullptr, "Rows", "", af_Count);
  const std::string first = Layout(*t.slice);
  const std::string other = Layout(*second);

  plat::MemoryStream file;
  t.demo.cube->SaveToStream(file, clFastest);
  file.SetPosition(0);
  TCubeWithSlices reopened;
  ASSERT_TRUE(reopened.Cube->LoadFromStream(file));
  const std::vector<TplxOwned<TplxSlice>>& slices = reopened.Slices;
  ASSERT_EQ(slices.size(), 2u);
  EXPECT_EQ(Layout(*slices[0]), first);
  EXPECT_EQ(Layout(*slices[1]), other);

  // A layout that cannot be read costs only its own slice.
  plat::MemoryStream plain;
  t.demo.cube->SaveToStream(plain, clNone);
  std::string bytes(plain.Bytes().begin(), plain.Bytes().end());
  bytes = Replaced(bytes, "\"RegionTotals\"", "\"&#x41;Totals\"");
  plat::MemoryStream damaged(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  TCubeWithSlices again;
  EXPECT_THROW(again.Cube->LoadFromStream(damaged), plat::EConvertError);
  EXPECT_TRUE(again.Cube->Active());
  const std::vector<TplxOwned<TplxSlice>>& made = again.Slices;
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->XAxisContainer()->Fields()->Count(), 0);
  EXPECT_EQ(Layout(*made[1]), other);
}

TEST(SliceLayout, ARefreshOfTheCubeRestoresTheLayout) {
  TSliceOnDemo t;
  LayOut(t);
  const std::string before = Layout(*t.slice);
  t.demo.cube->Refresh(false);
  EXPECT_EQ(Layout(*t.slice), before);
}

}  // namespace
