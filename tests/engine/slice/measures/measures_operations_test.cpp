// The measures container's operations on its list, calculated measures and
// their script handlers, visibility, the pseudo-field's caption, plain text
// and the "measure_fields" element.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/cube/base/script_code.h"
#include "engine/cube/base/xml.h"
#include "engine/slice/rules/top_n.h"
#include "platform/rtl/error.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

using TKinds = TplxChangesInSlice;

// Lists the names in container order, hidden measures included, so one comparison checks both the
// content and the order after an edit.
std::vector<std::string> MeasureNames(const TplxMeasuresContainer& m) {
  std::vector<std::string> names;
  for (std::int16_t i = 0; i < m.GetCount(); ++i) names.push_back(m.GetMeasure(i)->Name());
  return names;
}

// The demo slice with Region on X, Product on Y and three measures.
struct TThreeMeasures : TSliceOnDemo {
  TThreeMeasures() {
    X()->InsertField(Field("Region"), 0, "", "", true);
    Y()->InsertField(Field("Product"), 0, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "A", "", af_Sum);
    Measures()->AddMeasure(Field("Quantity"), "B", "", af_Sum);
    Measures()->AddMeasure(nullptr, "C", "", af_Count);
    // The probe hears the layout calls above as well. Emptying it here lets a test assert exact
    // numbers of alerts for its own edits.
    probe->Reset();
  }
};

TEST(MeasuresOperations, AWeightedMeanIsAddedWithItsWeightField) {
  TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  // The year field supplies the rows, while X stays without a field and has just its total, level
  // -1.
  t.Y()->InsertField(t.Field("#Year_OrderDate"), 0, "", "", true);
  m.AddMeasure(t.Field("Amount"), "Count", "", af_Count);
  t.probe->Reset();
  // The amount weighted by the quantity; the distinct field is the amount's own.
  EXPECT_EQ(m.AddMeasure(t.Field("Amount"), nullptr, t.Field("Quantity"), "Mean", "Mean price",
                         af_WeightedMean),
            1);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TKinds{chs_CapMeasures});
  // The count measure was added first, so the mean sits at index 1, the index AddMeasure returned.
  const TplxMeasureField& mean = *m.GetMeasure(1);
  EXPECT_EQ(mean.Caption(), "Mean price");
  EXPECT_EQ(mean.SliceField(), t.Field("Amount"));
  EXPECT_EQ(mean.SliceFieldDistinct(), t.Field("Amount"));
  EXPECT_EQ(mean.SliceFieldExtra(), t.Field("Quantity"));
  EXPECT_FALSE(mean.Distinct());
  // 2023: (30.5 * 3 + 12 * 1 + 8.25 * 2) / 6; all: 866 / 21.
  auto cell = [&](std::int32_t AYear) {
    // A negative year asks for the total: level -1 with node 0 on Y. Otherwise level 0 is read and
    // the year is the node's index, so 0 means 2023. X is at level -1 in both cases.
    const bool total = AYear < 0;
    return t.slice->GetMeasureValueXY(-1, total ? -1 : 0, 0, total ? 0 : AYear, 1, -1, -1)
        .AsDouble();
  };
  // The numerator is 91.5 + 12 + 16.5 = 120 and the weights add up to 6, giving 20. An unweighted
  // mean of the three prices would be about 16.9, so the check does tell the two apart.
  EXPECT_DOUBLE_EQ(cell(0), 120.0 / 6);
  EXPECT_DOUBLE_EQ(cell(-1), 866.0 / 21);
}

TEST(MeasuresOperations, InsertingAndDeletingReportTheMeasuresChange) {
  TThreeMeasures t;
  TplxMeasuresContainer& m = *t.Measures();
  m.InsertMeasure(t.Field("Amount"), "D", "", af_Max, 1);
  EXPECT_EQ(MeasureNames(m), (std::vector<std::string>{"A", "D", "B", "C"}));
  EXPECT_FALSE(m.GetMeasure(1)->Distinct());
  // The container is changed before the probe is reset, so that what is heard afterwards comes
  // from the insert and the delete alone.
  m.SetContainer(t.X());
  t.probe->Reset();
  // An index past the end appends: A D B C becomes A D B C E, and deleting index 0 then leaves D B
  // C E.
  m.InsertMeasure(std::make_unique<TplxMeasureField>(m.MeasureFields(), af_Min, t.Field("Amount"),
                                                     "E", "", false),
                  99);
  m.DeleteMeasure(0);
  EXPECT_EQ(MeasureNames(m), (std::vector<std::string>{"D", "B", "C", "E"}));
  ASSERT_EQ(t.probe->Heard.size(), 2u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TKinds{chs_CapMeasures});
  EXPECT_EQ(t.probe->Heard[1].Changes, TKinds{chs_CapMeasures});
  // An index outside the list deletes nothing and reports nothing.
  t.probe->Reset();
  // Four measures are left, so -1 and 4 are the nearest invalid indexes on either side.
  m.DeleteMeasure(-1);
  m.DeleteMeasure(4);
  EXPECT_EQ(m.GetCount(), 4);
  EXPECT_TRUE(t.probe->Heard.empty());
  // Without notification only the list changes.
  EXPECT_EQ(m.AddMeasureInternal(std::make_unique<TplxMeasureField>(m.MeasureFields()), false), 4);
  // The silent add made five measures, the new one at index 4, and this silent delete brings the
  // count back to four.
  m.DeleteMeasureInternal(0, false);
  EXPECT_EQ(m.GetCount(), 4);
  EXPECT_TRUE(t.probe->Heard.empty());
}

TEST(MeasuresOperations, EditsInsideOneBracketLeaveAMatrixOfTheWholeList) {
  TThreeMeasures t;
  TplxMeasuresContainer& m = *t.Measures();
  // The matrix has to exist before the bracket opens, otherwise the cleared state checked further
  // down would prove nothing.
  ASSERT_FALSE(m.IsCleared());
  ASSERT_EQ(m.SaveCountMeasures(), 3);
  t.slice->BeginUpdate();
  m.InsertMeasure(t.Field("Amount"), "D", "", af_Max, 0);
  // The calculation the insert shifted is gone, not half kept.
  EXPECT_TRUE(m.IsCleared());
  EXPECT_EQ(m.SaveCountMeasures(), 0);
  // The list is D A B C after the insert, so index 3 is C. The move then takes D from the front of
  // D A B to its end, which gives A B D.
  m.DeleteMeasure(3);
  m.MoveMeasure(0, 2);
  // Closing the bracket calculates the matrix once more, now for the three measures the edits
  // left, which is why the saved count returns from 0 to 3.
  t.slice->EndUpdate();
  EXPECT_FALSE(m.IsCleared());
  EXPECT_EQ(m.SaveCountMeasures(), 3);
  EXPECT_EQ(MeasureNames(m), (std::vector<std::string>{"A", "B", "D"}));
  // Without a bracket every edit ends in a matrix of the list as it is.
  m.DeleteMeasure(0);
  EXPECT_FALSE(m.IsCleared());
  EXPECT_EQ(m.SaveCountMeasures(), 2);
}

TEST(MeasuresOperations, MovingAMeasure) {
  TThreeMeasures t;
  TplxMeasuresContainer& m = *t.Measures();
  // The cases share one fixture and build on each other. The accepted moves turn A B C into B C A,
  // then back into A B C, then into A C B, so reordering the rows changes what later ones start
  // from.
  struct TCase {
    const char* Name;
    // Where the measures lie decides the alert: the page reports the facts alone, while X or Y
    // adds the change of that axis and the refill of its visible nodes.
    TplxFieldsContainer* Place;
    std::int16_t From, To;
    bool Moved;
    TKinds Kinds;
  };
  const TCase cases[] = {
      {"to itself", t.Page(), 2, 2, false, {}},
      {"past the end", t.Page(), 0, 3, false, {}},
      {"from before the start", t.Page(), -1, 0, false, {}},
      {"on the page", t.Page(), 0, 2, true, {chs_Fact}},
      {"on X", t.X(), 2, 0, true, {chs_Fact, chs_XAxis, chs_NeedFillVisibleX}},
      {"on Y", t.Y(), 1, 2, true, {chs_Fact, chs_YAxis, chs_NeedFillVisibleY}},
  };
  std::vector<std::string> expected = MeasureNames(m);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Placing the measures comes before the reset, so the single alert expected below belongs to
    // the move.
    m.SetContainer(c.Place);
    t.probe->Reset();
    EXPECT_EQ(m.MoveMeasure(c.From, c.To), c.Moved);
    if (c.Moved) {
      // The name is copied before the erase, which would otherwise shift or destroy it. The target
      // index counts in the list without the moved measure, as in the insert after it.
      const std::string moved = expected[static_cast<std::size_t>(c.From)];
      expected.erase(expected.begin() + c.From);
      expected.insert(expected.begin() + c.To, moved);
      ASSERT_EQ(t.probe->Heard.size(), 1u);
      EXPECT_EQ(t.probe->Heard[0].Changes, c.Kinds);
    } else {
      EXPECT_TRUE(t.probe->Heard.empty());
    }
    EXPECT_EQ(MeasureNames(m), expected);
  }
}

TEST(MeasuresOperations, TheSelectedMeasureFollowsWhileTheOtherAxisSortsByIt) {
  TThreeMeasures t;
  TplxMeasuresContainer& m = *t.Measures();
  // Selects measure B, index 1, on X. Sorting Y by total value then depends on that selection, so
  // the index has to follow B through the edits below.
  t.slice->InternalSetSelected(1, 0, 0, -1, -1);
  t.Y()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  ASSERT_EQ(t.X()->SelectedMeasureIndex(), 1);
  // Traced with B selected: A B C becomes A C B (index 2), then C B A (index 1), and deleting C
  // leaves B A (index 0).
  m.MoveMeasure(1, 2);
  EXPECT_EQ(t.X()->SelectedMeasureIndex(), 2);
  m.MoveMeasure(0, 2);
  EXPECT_EQ(t.X()->SelectedMeasureIndex(), 1);
  m.DeleteMeasure(0);
  EXPECT_EQ(t.X()->SelectedMeasureIndex(), 0);
  EXPECT_EQ(t.Y()->DefaultTypeSort(), md_tsa_ByTotalValue);
  // Deleting the measure it sorts by leaves the axis sorting by its values.
  m.DeleteMeasure(0);
  EXPECT_EQ(t.Y()->DefaultTypeSort(), md_tsa_ByAxisValue);
}

TEST(MeasuresOperations, DeletingAllMeasures) {
  TSliceOnDemo empty;
  // With no measure to delete the call is not a change, so no alert goes out.
  empty.Measures()->DeleteMeasures();
  EXPECT_TRUE(empty.probe->Heard.empty());

  TThreeMeasures t;
  // Both axes sort by a measure's totals here, so both must fall back to their own values once no
  // measure is left.
  t.X()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  t.Y()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  t.probe->Reset();
  t.Measures()->DeleteMeasures();
  EXPECT_EQ(t.Measures()->GetCount(), 0);
  EXPECT_EQ(t.X()->DefaultTypeSort(), md_tsa_ByAxisValue);
  EXPECT_EQ(t.Y()->DefaultTypeSort(), md_tsa_ByAxisValue);
  // The whole list goes in one alert, not one for each measure. Its kinds are tested with
  // Contains, since it may carry others beside this one.
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_TRUE(t.probe->Heard[0].Changes.Contains(chs_CapMeasures));
}

TEST(MeasuresOperations, ADeletedMeasureLeavesTheTopNRulesThatUsedIt) {
  TThreeMeasures t;
  TplxMeasuresContainer& m = *t.Measures();
  TplxTopNProcessor* rule = t.X()->Fields()->Items(0)->TopNProcessor();
  // The rule refers to measure B itself and not to its index. Deleting A moves B to index 0 and
  // leaves the rule active; the next delete of index 0 removes B.
  rule->SetMeasure(m.GetMeasure(1));
  rule->SetActive(true);
  ASSERT_EQ(t.slice->TopNs()->ActiveCount(), 1);
  m.DeleteMeasure(0);
  EXPECT_TRUE(rule->Active());
  t.probe->Reset();
  m.DeleteMeasure(0);
  EXPECT_FALSE(rule->Active());
  // The rule must let go of the measure as well as switch off, or it would keep a pointer to a
  // deleted object.
  EXPECT_EQ(rule->Measure(), nullptr);
  EXPECT_EQ(t.slice->TopNs()->ActiveCount(), 0);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_TRUE(t.probe->Heard[0].Changes.Contains(chs_TopNChanged));
}

TEST(MeasuresOperations, CalculatedMeasuresWriteTheirHandlersIntoTheSliceScript) {
  TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  // A reference to the slice's own list, so the later searches see what the container has written
  // in the meantime.
  plat::StringList& script = *t.slice->GetScript();
  // An aggregate that no script computes becomes a formula.
  EXPECT_EQ(m.AddCalcMeasure("Ratio", "Ratio", af_Sum, "RatioCalc", "Result := 2;"), 0);
  // This overload takes the declarations apart from the body; both texts are looked up in the
  // script below.
  EXPECT_EQ(m.AddCalcMeasure("Detail", "Detail", af_FormulaDetail, "DetailCalc", "var X: Integer;",
                             "Result := Final;"),
            1);
  ASSERT_EQ(t.probe->Heard.size(), 2u);
  EXPECT_EQ(m.GetMeasure(0)->AgrFunc(), af_Formula);
  EXPECT_EQ(m.GetMeasure(0)->SliceField(), nullptr);
  EXPECT_EQ(m.GetMeasure(0)->ScriptFunction(), "RatioCalc");
  EXPECT_EQ(m.GetMeasure(1)->AgrFunc(), af_FormulaDetail);
  const std::string lang = t.slice->GetScriptLanguage();
  // The locator returns a negative number when it finds nothing. The handler type is part of the
  // match: a formula uses TplxGetValue and a detail formula TplxGetValue2, so DetailCalc is not
  // found under the former.
  EXPECT_GE(plxLocateEventHandler(script, lang, "RatioCalc", "TplxGetValue"), 0);
  EXPECT_GE(plxLocateEventHandler(script, lang, "DetailCalc", "TplxGetValue2"), 0);
  EXPECT_LT(plxLocateEventHandler(script, lang, "DetailCalc", "TplxGetValue"), 0);
  EXPECT_NE(script.Text().find("Result := Final;"), std::string::npos);
  EXPECT_NE(script.Text().find("var X: Integer;"), std::string::npos);

  // New code replaces the handler; empty code keeps it, and the function is
  // set either way.
  EXPECT_EQ(m.ChangeCalcMeasureScript("Ratio", "RatioCalc", "Result := 3;"), 0);
  // The old body has to be gone, which shows the handler was replaced and not merely followed by a
  // second one.
  EXPECT_EQ(script.Text().find("Result := 2;"), std::string::npos);
  EXPECT_NE(script.Text().find("Result := 3;"), std::string::npos);
  const std::string kept = script.Text();
  EXPECT_EQ(m.ChangeCalcMeasureScript("Detail", "DetailCalc", ""), 1);
  EXPECT_EQ(script.Text(), kept);
  // No handler is called OtherCalc yet, so one is written even though the code is empty. Keeping
  // the text untouched applies to a handler that already exists, as with DetailCalc above.
  EXPECT_EQ(m.ChangeCalcMeasureScript("Ratio", "OtherCalc", ""), 0);
  EXPECT_EQ(m.GetMeasure(0)->ScriptFunction(), "OtherCalc");
  EXPECT_GE(plxLocateEventHandler(script, lang, "OtherCalc", "TplxGetValue"), 0);
  // Names are matched exactly.
  t.probe->Reset();
  // The lower-case name matches no measure: the result is -1, and neither the script nor the probe
  // may show a trace of the call.
  EXPECT_EQ(m.ChangeCalcMeasureScript("ratio", "RatioCalc", "Result := 4;"), -1);
  EXPECT_NE(script.Text().find("Result := 3;"), std::string::npos);
  EXPECT_TRUE(t.probe->Heard.empty());
}

TEST(MeasuresOperations, AScriptWithoutMainBlockTakesNoHandlerAndNoMeasure) {
  TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  plat::StringList& script = *t.slice->GetScript();
  script.SetText("procedure Helper;\r\nbegin\r\nend;\r\n");
  // Read back from the list after setting it, so the comparison does not depend on how the list
  // stores line ends.
  const std::string before = script.Text();
  EXPECT_THROW(m.AddCalcMeasure("Ratio", "Ratio", af_Formula, "RatioCalc", "Result := 2;"),
               plat::Error);
  // A failed add must leave nothing half done: no piece of the handler in the script and no
  // measure without its handler in the list.
  EXPECT_EQ(script.Text(), before);
  EXPECT_EQ(m.GetCount(), 0);
}

TEST(MeasuresOperations, VisibilityAndVisiblePositions) {
  TThreeMeasures t;
  TplxMeasuresContainer& m = *t.Measures();
  m.GetMeasure(0)->SetVisible(false);
  // With measure 0 hidden, measures 1 and 2 take the visible positions 0 and 1. A hidden measure
  // and an index outside the list both give -1.
  EXPECT_EQ(m.GetVisibleIndex(2), 1);
  EXPECT_EQ(m.GetVisibleIndex(0), -1);
  EXPECT_EQ(m.GetVisibleIndex(-1), -1);
  EXPECT_EQ(m.GetVisibleCount(), 2);
  t.probe->Reset();
  // Hidden, shown, shown turns into shown, hidden, hidden, so one measure remains visible.
  m.InverseVisible();
  EXPECT_EQ(m.GetVisibleCount(), 1);
  EXPECT_TRUE(m.GetMeasure(0)->Visible());
  m.SetAllVisible();
  EXPECT_EQ(m.GetVisibleCount(), 3);
  m.SetNoneVisible();
  EXPECT_EQ(m.GetVisibleCount(), 0);
  EXPECT_EQ(m.GetVisibleMeasures(0), nullptr);
  // One alert each.
  EXPECT_EQ(t.probe->Heard.size(), 3u);
}

TEST(MeasuresOperations, CaptionAndCaptionWidthOfThePseudoField) {
  TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  EXPECT_EQ(m.GetCaption(), "Measures");
  m.SetCaption("Figures");
  EXPECT_EQ(m.GetCaption(), "Figures");
  const auto width = static_cast<std::int16_t>(t.slice->DefaultColWidth());
  EXPECT_EQ(m.GetCaptionWidth(), width);
  m.SetCaptionWidth(static_cast<std::int16_t>(width + 10));
  EXPECT_EQ(m.GetCaptionWidth(), width + 10);
  // Setting the width to the current default gives up the own width, which the change of the
  // default on the next line brings to light.
  m.SetCaptionWidth(width);
  t.slice->SetDefaultColWidth(width + 20);
  // Stored as 0: it follows the default.
  EXPECT_EQ(m.GetCaptionWidth(), width + 20);
  // Captions and widths are display matters and must not be reported as a change of the facts.
  EXPECT_TRUE(std::none_of(t.probe->Heard.begin(), t.probe->Heard.end(),
                           [](const TSliceHeard& h) { return h.Changes.Contains(chs_Fact); }));
}

TEST(MeasuresOperations, PlainTextOfABlock) {
  TThreeMeasures t;
  const TplxMeasuresContainer& m = *t.Measures();
  std::string expected;
  // The expected text is built from the captions of single cells, tabs between columns and a line
  // end after the last. The caption call takes the column first, whereas GetAsPlainText takes the
  // row bounds first.
  for (std::int32_t row = 4; row <= 5; ++row) {
    for (std::int32_t col = 1; col <= 3; ++col)
      expected += t.slice->GetMeasureValueCaption(col, row) + (col < 3 ? "\t" : "\r\n");
  }
  const std::string text = m.GetAsPlainText(4, 5, 1, 3);
  EXPECT_EQ(text, expected);
  // Two rows of three columns have two tabs each, four in total, so no row ends in a tab.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 4);
  EXPECT_EQ(m.GetAsPlainText(5, 4, 0, 0), "");
  // A reversed row range yields no text, but a reversed column range still writes a line end for
  // each of the two rows.
  EXPECT_EQ(m.GetAsPlainText(0, 1, 3, 2), "\r\n\r\n");
}

TEST(MeasuresOperations, TheLayoutElementPlacesTheMeasures) {
  TThreeMeasures t;
  TplxMeasuresContainer& m = *t.Measures();
  m.SetContainer(t.Y());
  // Y holds one field, so position 1 puts the measures after it.
  m.SetPosition(1);
  m.SetCaption("Figures");
  TplxXMLItem item;
  m.SaveToXML(item);
  EXPECT_EQ(item.Name(), "measure_fields");
  EXPECT_EQ(item.Prop("Region"), "Y");
  EXPECT_EQ(item.IntProp("Position"), 1);
  ASSERT_EQ(item.Count(), 1);
  EXPECT_EQ(item.Items(0)->Count(), 3);

  TSliceOnDemo u;
  // The target needs a field on Y too, or position 1 from the element would lie past the end and
  // be cut to 0.
  u.Y()->InsertField(u.Field("Product"), 0, "", "", true);
  u.Measures()->LoadFromXML(item);
  EXPECT_EQ(MeasureNames(*u.Measures()), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(u.Measures()->Container(), u.Y());
  EXPECT_EQ(u.Measures()->Position(), 1);
  EXPECT_EQ(u.Measures()->GetCaption(), "Figures");
  // An empty region leaves the measures where they are; a position past the
  // fields of their axis is cut to the field count.
  item.SetProp("Region", "");
  item.SetIntProp("Position", 5);
  u.Measures()->LoadFromXML(item);
  EXPECT_EQ(u.Measures()->Container(), u.Y());
  EXPECT_EQ(u.Measures()->Position(), 1);
  // Loading appends to the measures already present, so the second load turns three into six.
  EXPECT_EQ(u.Measures()->GetCount(), 6);
}

}  // namespace
