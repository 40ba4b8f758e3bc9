// A measure of a slice: its construction, setters and the changes they
// record, the per-level tables a calculation reads, its aggregates over real
// slice fields, and its element of the layout document.

#include "engine/slice/measures/measure_field.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/formats.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/fields/fields.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice_field.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

using TKinds = TplxChangesInSlice;

// The demo slice with Region on X and Product, Customer on Y: the base axis
// (X) has one level, the second axis two.
struct TMeasureSlice : TSliceOnDemo {
  // Inserting the axis fields raises alerts of its own, so the probe is reset last. A test then
  // starts with an empty record and hears only its own edits.
  TMeasureSlice() {
    X()->InsertField(Field("Region"), 0, "", "", true);
    Y()->InsertField(Field("Product"), 0, "", "", true);
    Y()->InsertField(Field("Customer"), 1, "", "", true);
    probe->Reset();
  }
  // A measure appended through the container, so the slice recalculates.
  TplxMeasureField* Add(TplxAgrFunc AFunc, const char* AField) {
    // A null AField makes a measure without a slice field, a counter. AddMeasure returns the index
    // of the new measure, which GetMeasure takes below; the empty third argument is the caption.
    const std::int16_t i = Measures()->AddMeasure(AField ? Field(AField) : nullptr, "m", "", AFunc);
    probe->Reset();
    return Measures()->GetMeasure(i);
  }
  // One change bracket around AEdit: what the slice heard.
  TKinds Heard(const std::function<void()>& AEdit) {
    // Joins the kinds of every alert since the reset. The result shows what was reported but not
    // in how many alerts; Alerts below gives that number.
    probe->Reset();
    AEdit();
    TKinds all;
    for (const TSliceHeard& h : probe->Heard) all |= h.Changes;
    return all;
  }
  // Counts alerts whatever their kinds. Zero means the edit was taken as no change at all, which
  // an empty set from Heard would not prove.
  std::size_t Alerts(const std::function<void()>& AEdit) {
    probe->Reset();
    AEdit();
    return probe->Heard.size();
  }
};

// There are two starting states. A measure added through the container is ready for use: visible,
// right-justified, totals after, script order -1. One built from the list alone is the blank that
// LoadFromXML fills, so its defaults are those of an element without attributes.
TEST(MeasureField, NewAndReadMeasuresStartAsTheyShould) {
  TMeasureSlice t;
  TplxMeasureField* sum = t.Add(af_Sum, "Amount");
  EXPECT_TRUE(sum->Visible());
  EXPECT_EQ(sum->Alignment(), taRightJustify);
  EXPECT_EQ(sum->DefaultTotalPosition(), pltp_After);
  EXPECT_EQ(sum->ScriptOrder(), -1);
  EXPECT_TRUE(sum->UseXAxisTotalsAsBase());
  EXPECT_EQ(sum->ConflictResolve(), tcrEmptyValue);
  EXPECT_EQ(sum->AgrFuncForTotals(), af_Sum);
  EXPECT_EQ(sum->SliceFieldDistinct(), t.Field("Amount"));
  EXPECT_EQ(sum->SliceFieldExtra(), t.Field("Amount"));
  EXPECT_TRUE(sum->GetDisplayFormat()->Equal(t.Field("Amount")->GetDisplayFormat()));
  EXPECT_EQ(sum->Highlights()->Measure(), sum);

  TplxMeasureFields* list = t.Measures()->MeasureFields();
  // This measure is built on the stack with the list as its argument and is not passed to Add. It
  // still finds its container through the list.
  TplxMeasureField read(list);
  EXPECT_FALSE(read.Visible());
  EXPECT_EQ(read.AgrFunc(), af_None);
  EXPECT_EQ(read.DefaultTotalPosition(), pltp_Before);
  EXPECT_EQ(read.ScriptOrder(), 0);
  EXPECT_EQ(read.Alignment(), taLeftJustify);
  EXPECT_EQ(read.SliceField(), nullptr);
  EXPECT_EQ(read.MeasuresContainer(), t.Measures());

  // A counter without a caption is named from the string store.
  EXPECT_EQ(TplxMeasureField(list, af_Count, "c", "").Caption(), "Count of (counter)");
  EXPECT_EQ(TplxMeasureField(list, af_Count, "c", "Orders").Caption(), "Orders");
  // A sum with an empty caption takes its name, "c", and not a text from the string store as the
  // counter does.
  EXPECT_EQ(TplxMeasureField(list, af_Sum, "c", "").Caption(), "c");

  // Separate distinct and extra fields where they are given.
  TplxSliceField* amount = t.Field("Amount");
  TplxSliceField* customer = t.Field("Customer");
  TplxSliceField* quantity = t.Field("Quantity");
  // The three fields are given in the order slice field, distinct field, extra field. The last
  // argument is the distinct flag.
  const TplxMeasureField both(list, af_WeightedMean, amount, customer, quantity, "w", "", true);
  EXPECT_EQ(both.SliceFieldDistinct(), customer);
  EXPECT_EQ(both.SliceFieldExtra(), quantity);
  EXPECT_TRUE(both.Distinct());
  // Null distinct and extra arguments fall back to the slice field, so both roles end up as Amount
  // here.
  const TplxMeasureField none(list, af_Sum, amount, nullptr, nullptr, "w", "", false);
  EXPECT_EQ(none.SliceFieldDistinct(), amount);
  EXPECT_EQ(none.SliceFieldExtra(), amount);
}

// Each edit runs twice on the same measure: the first run must report exactly the listed kinds,
// the second must find the value already set. A new case therefore needs a value that differs from
// the measure's state at that point, left by Add and by the cases before it.
TEST(MeasureField, SettersRecordWhatMustBeRebuilt) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_Sum, "Amount");
  // The kind shared by edits that change what is calculated. Edits that change only how values are
  // shown report chs_Fact instead, and sizes report the part they resize.
  const TKinds general{chs_CapMeasures};
  struct TCase {
    const char* Name;
    std::function<void()> Edit;
    TKinds Kinds;
  };
  const TCase cases[] = {
      {"aggregate", [&] { m->SetAgrFunc(af_Max); }, general},
      {"totals aggregate", [&] { m->SetAgrFuncForTotals(af_Min); }, general},
      {"different totals", [&] { m->SetUseDifferentAggForTotals(true); }, general},
      {"totals on totals", [&] { m->SetCalcTotalsOnTotals(true); }, general},
      {"X totals as base", [&] { m->SetUseXAxisTotalsAsBase(false); }, general},
      {"conflicts", [&] { m->SetConflictResolve(tcrUseYAxis); }, general},
      {"all cells", [&] { m->SetCalcAllCells(true); }, general},
      {"all total cells", [&] { m->SetCalcAllCellsForTotals(true); }, general},
      {"distinct", [&] { m->SetDistinct(true); }, general},
      {"distinct totals", [&] { m->SetDistinctForTotals(true); }, general},
      {"null as zero", [&] { m->SetChangeNullToZero(true); }, general},
      {"distinct field", [&] { m->SetSliceFieldDistinct(t.Field("Customer")); }, general},
      {"extra field", [&] { m->SetSliceFieldExtra(t.Field("Quantity")); }, general},
      {"display", [&] { m->SetDisplayAs(da_GrandTotalPercent); }, {chs_Fact}},
      {"format",
       [&] {
         // A new format object is built on each run, so the silent second run shows that formats
         // are compared by content and not by address.
         TplxFormat f;
         f.TypeFormat().SetFormatStr("0.000");
         m->SetDisplayFormat(f);
       },
       {chs_Fact}},
      {"caption", [&] { m->SetCaption("Sales"); }, {chs_Fact}},
      {"rules", [&] { m->SetHighlights(TplxCustomHighlights(nullptr)); }, {chs_Fact}},
      // The measures are on the page, where either axis may take the position.
      {"total position",
       [&] { m->SetDefaultTotalPosition(pltp_Hide); },
       {chs_XTotalPosition, chs_YTotalPosition}},
      {"hidden", [&] { m->SetVisible(false); }, {chs_Fact}},
      {"caption width", [&] { m->SetCaptionWidth(40); }, {chs_CapPageWidth}},
      {"width", [&] { m->SetWidth(70); }, {chs_YWidth}},
      {"height", [&] { m->SetHeight(30); }, {chs_XHeight}},
  };
  // The rules case is the exception to the silent second run: assigning highlights raises one
  // alert each time, even when the new set is the same. The name is compared as a std::string
  // because comparing two char pointers would compare addresses.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(t.Heard(c.Edit), c.Kinds);
    // The same value again reports nothing.
    EXPECT_EQ(t.Alerts(c.Edit), c.Name == std::string("rules") ? 1u : 0u);
  }
  // Script texts report a change on every assignment.
  for (auto edit : std::vector<std::function<void()>>{
           [&] { m->SetScriptFunction("f"); }, [&] { m->SetScriptOrder(2); },
           [&] { m->SetFilterScriptFunction("g"); }, [&] { m->SetScriptFunctionForTotals("h"); },
           [&] { m->SetScriptOrderForTotals(3); }}) {
    // The same edit is heard twice on purpose. Unlike the cases above, the second assignment of an
    // equal text or order must report the change again.
    EXPECT_EQ(t.Heard(edit), general);
    EXPECT_EQ(t.Heard(edit), general);
  }
}

// Where the measures level stands decides what visibility, total position
// and caption width changes rebuild.
TEST(MeasureField, ChangesFollowTheMeasuresLevel) {
  // The steps share one measure and build on each other: it is hidden while the level is on X and
  // shown again while it is on Y. Each value differs from the one before it, or the setter would
  // report nothing.
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_Sum, "Amount");
  t.Measures()->SetContainer(t.X());
  // Moving the level raised alerts too, but Heard resets the probe first, so only the visibility
  // change is counted. With the level on X the measures are part of that axis, so the axis is
  // rebuilt along with the facts.
  EXPECT_EQ(t.Heard([&] { m->SetVisible(false); }),
            (TKinds{chs_Fact, chs_XAxis, chs_NeedFillVisibleX}));
  EXPECT_EQ(t.Heard([&] { m->SetDefaultTotalPosition(pltp_Hide); }), TKinds{chs_XTotalPosition});
  EXPECT_EQ(t.Heard([&] { m->SetCaptionWidth(33); }), TKinds{chs_CapXWidth});
  t.Measures()->SetContainer(t.Y());
  // With zero columns hidden, the visible part of X depends on the facts as well. That is why
  // showing the measure on Y below also reports chs_NeedFillVisibleX, which has no counterpart in
  // the X case above.
  t.slice->SetHideColZeros(true);
  EXPECT_EQ(t.Heard([&] { m->SetVisible(true); }),
            (TKinds{chs_Fact, chs_YAxis, chs_NeedFillVisibleY, chs_NeedFillVisibleX}));
  EXPECT_EQ(t.Heard([&] { m->SetDefaultTotalPosition(pltp_After); }), TKinds{chs_YTotalPosition});
  // The width was set to 33 while the level was on X, so 34 is a real change. Setting 33 again
  // would be silent.
  EXPECT_EQ(t.Heard([&] { m->SetCaptionWidth(34); }), TKinds{chs_CapYWidth});
  EXPECT_EQ(t.Measures()->MeasureFields()->VisibleCount(), 1);
}

TEST(MeasureField, SizesAtTheSliceDefaultAreStoredAsZero) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_Sum, "Amount");
  // The sizes are first moved away from their defaults, so that going back to the default is a
  // change that must be reported.
  m->SetWidth(55);
  m->SetHeight(22);
  m->SetCaptionWidth(44);
  EXPECT_EQ(t.Heard([&] { m->SetWidth(static_cast<std::int16_t>(t.slice->DefaultColWidth())); }),
            TKinds{chs_YWidth});
  // Zero stands for "use the slice's default", so a measure set to the default size carries no
  // size of its own.
  EXPECT_EQ(m->Width(), 0);
  m->SetHeight(static_cast<std::int16_t>(t.slice->DefaultRowHeight()));
  EXPECT_EQ(m->Height(), 0);
  m->SetCaptionWidth(static_cast<std::int16_t>(t.slice->DefaultColWidth()));
  // The caption width reads back as the default column width itself, while Width and Height read
  // back as 0. Code that tests for "no own size" can't treat the three getters alike.
  EXPECT_EQ(m->CaptionWidth(), t.slice->DefaultColWidth());
  // Repeating the default must be silent. The setters therefore have to turn a default size into
  // its stored form before they compare: comparing the raw default with a stored 0 would report a
  // change every time.
  EXPECT_EQ(t.Alerts([&] {
    m->SetWidth(static_cast<std::int16_t>(t.slice->DefaultColWidth()));
    m->SetHeight(static_cast<std::int16_t>(t.slice->DefaultRowHeight()));
    m->SetCaptionWidth(static_cast<std::int16_t>(t.slice->DefaultColWidth()));
  }),
            0u);
}

TEST(MeasureField, TheDistinctFieldFollowsTheSliceFieldItWasEqualTo) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_Sum, "Amount");
  // Add left the distinct and extra fields equal to the slice field, Amount. Only the distinct
  // field moves along to Quantity; the extra field stays at Amount.
  m->SetSliceField(t.Field("Quantity"));
  EXPECT_EQ(m->SliceFieldDistinct(), t.Field("Quantity"));
  EXPECT_EQ(m->SliceFieldExtra(), t.Field("Amount"));
  // Once the distinct field differs from the slice field it is a choice of its own, and a later
  // SetSliceField must leave it alone.
  m->SetSliceFieldDistinct(t.Field("Customer"));
  m->SetSliceField(t.Field("Amount"));
  EXPECT_EQ(m->SliceFieldDistinct(), t.Field("Customer"));
}

// A slice field that leaves the cube leaves every role it had in a measure.
TEST(MeasureField, ADeletedPartLeavesEveryRole) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_CountOfUnique, "Amount");
  // The month part of OrderDate is a slice field of its own. It is given two roles here while the
  // measure itself stays on Amount, so the removal must clear those two and keep the third.
  TplxSliceField* month = t.Field("#Month_OrderDate");
  m->SetSliceFieldDistinct(month);
  m->SetSliceFieldExtra(month);
  // RemoveDatePath works on the cube's field, not the slice's, so the cube field behind OrderDate
  // is looked up first. The dynamic cast gives null if it is of another kind, and the assertion
  // stops the test before that is used.
  auto* date = dynamic_cast<TplxCommonUVField*>(
      static_cast<TplxCommonSliceCubeField*>(t.Field("OrderDate"))->CubeField());
  ASSERT_NE(date, nullptr);
  // After this call the slice no longer has the month field, so the month pointer must not be used
  // again.
  t.demo.cube->RemoveDatePath(date, odt_Month);
  ASSERT_EQ(t.Field("#Month_OrderDate"), nullptr);
  EXPECT_EQ(m->SliceField(), t.Field("Amount"));
  // A cleared role stays null. It does not fall back to the slice field the way a null constructor
  // argument does.
  EXPECT_EQ(m->SliceFieldDistinct(), nullptr);
  EXPECT_EQ(m->SliceFieldExtra(), nullptr);
}

// ------------------------------------------------------------ per-level tables

using TPairs = std::vector<std::vector<const _plxMeasurePropInLevels*>>;

// A pair (b, s) names a level on the base and on the second axis, with -1 for the grand total. One
// base level and two second levels give 2 x 3 = 6 pairs, of which only the deepest, (0, 1), is a
// data cell; the other five are totals.
TEST(MeasureField, LevelPairsTakeTheAggregateOfDataOrTotals) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_Sum, "Amount");
  // The per-level tables exist only while the container holds a calculation, so this and the level
  // counts are asserted before PropInLevels is called with fixed indexes.
  ASSERT_FALSE(t.Measures()->IsCleared());
  ASSERT_EQ(t.Measures()->SaveCountBaseLevels(), 1);
  ASSERT_EQ(t.Measures()->SaveCountSecondLevels(), 2);
  for (std::int16_t b = -1; b <= 0; ++b) {
    for (std::int16_t s = -1; s <= 1; ++s) {
      EXPECT_EQ(m->PropInLevels(b, s).AgrFunc, af_Sum);
      EXPECT_EQ(m->PropInLevels(b, s).MeasureProcessorClass,
                &plxMeasureProcessor<TplxSumMeasureProcessor>);
    }
  }
  // The totals aggregate takes effect only together with SetUseDifferentAggForTotals. Before that
  // the totals follow the main aggregate, as the loop above shows.
  m->SetAgrFuncForTotals(af_Avg);
  m->SetUseDifferentAggForTotals(true);
  m->SetDistinctForTotals(true);
  for (std::int16_t b = -1; b <= 0; ++b) {
    for (std::int16_t s = -1; s <= 1; ++s) {
      const _plxMeasurePropInLevels& p = m->PropInLevels(b, s);
      // Product at level 0 still sums over its customers, so (0, 0) is a total although neither
      // index is -1.
      const bool data = b == 0 && s == 1;
      SCOPED_TRACE(std::to_string(b) + "," + std::to_string(s));
      EXPECT_EQ(p.AgrFunc, data ? af_Sum : af_Avg);
      EXPECT_EQ(p.Distinct, !data);
      // Averages need restructuring. The final step comes with the distinct flag: an average alone
      // leaves FFinalNeed false, as the additional totals of a later test show. The plain sum in
      // the data cell needs neither.
      EXPECT_EQ(p.RestrucNeed, !data);
      EXPECT_EQ(p.FinalNeed, !data);
    }
  }
  // The measure's own flags sum up its pairs: the data cell needs nothing, yet both are true
  // because the totals do.
  EXPECT_TRUE(m->FFinalNeed);
  EXPECT_TRUE(m->FRestrucNeed);
  // The distinct field's unique values size the gate (which the final
  // reduction of the calculation has released again).
  EXPECT_FALSE(m->FinalTablesActive());
  m->CreateMeasurePropArrayS2();
  EXPECT_TRUE(m->FinalTablesActive());
  // No distinct field was chosen, so it is still the slice field, Amount, whose unique values give
  // the size.
  EXPECT_EQ(m->UCArrayCount(), t.Field("Amount")->GetUVCount());
}

// Repeated values can't change a minimum, so the per-level entry drops the distinct flag and
// spares the final tables. The measure itself keeps the flag: switching to a sum below picks the
// distinct processor without SetDistinct being called again.
TEST(MeasureField, DistinctMattersOnlyWhereTheAggregateAllowsIt) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_Min, "Amount");
  m->SetDistinct(true);
  const _plxMeasurePropInLevels& p = m->PropInLevels(0, 1);
  EXPECT_FALSE(p.Distinct);
  EXPECT_FALSE(p.FinalNeed);
  EXPECT_EQ(p.MeasureProcessorClass, &plxMeasureProcessor<TplxMinMeasureProcessor>);
  EXPECT_FALSE(m->FinalTablesActive());
  m->SetAgrFunc(af_Sum);
  // PropInLevels is called again after each setter instead of reusing p, because the change makes
  // the slice recalculate and the entry may be built anew.
  EXPECT_EQ(m->PropInLevels(0, 1).MeasureProcessorClass,
            &plxMeasureProcessor<TplxDistinctSumMeasureProcessor>);
  m->SetAgrFunc(af_Formula);
  // The script text reaches the per-level entry only while the aggregate is a formula. With af_Max
  // below the entry is empty and its order is 0, not the -1 that a new measure has.
  m->SetScriptFunction("F");
  EXPECT_EQ(m->PropInLevels(0, 1).ScriptFunction, "F");
  m->SetAgrFunc(af_Max);
  EXPECT_EQ(m->PropInLevels(0, 1).ScriptFunction, "");
  EXPECT_EQ(m->PropInLevels(0, 1).ScriptOrder, 0);
}

// With totals on totals a total is built from cells one level deeper on one of the axes. A
// direction is open where that axis is not yet at its deepest level: (-1, 1) can only go down the
// base axis, (0, 0) only down the second, and (-1, 0) down either.
TEST(MeasureField, TotalsOnTotalsChooseTheirDirection) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_Sum, "Amount");
  m->SetCalcTotalsOnTotals(true);
  // (use totals, of the base axis) per (b, s); the data cells (0, 1) use records.
  struct TCase {
    std::int16_t B, S;
    bool UseTotal, OfBase;
  };
  const TCase cases[] = {{0, 1, false, false}, {-1, 1, true, true}, {0, 0, true, false},
                         {0, -1, true, false}, {-1, 0, true, true}, {-1, -1, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.B) + "," + std::to_string(c.S));
    EXPECT_EQ(m->PropInLevels(c.B, c.S).UseTotalToCalc, c.UseTotal);
    // The direction has a meaning only where totals are used at all, so it is not checked for the
    // data cell.
    if (c.UseTotal) {
      EXPECT_EQ(m->PropInLevels(c.B, c.S).UseTotalOfBaseAxis, c.OfBase);
    }
  }
  // Where both directions are open, the X-axis option decides.
  m->SetUseXAxisTotalsAsBase(false);
  // X is the base axis of this slice, so with the option off both open pairs turn to the second
  // axis.
  EXPECT_FALSE(m->PropInLevels(-1, 0).UseTotalOfBaseAxis);
  EXPECT_FALSE(m->PropInLevels(-1, -1).UseTotalOfBaseAxis);
  // Totals that aggregate nothing have no totals below them to use.
  m->SetUseDifferentAggForTotals(true);
  // The cells below (-1, -1) are totals themselves, (0, -1) and (-1, 0), and now aggregate
  // nothing. Below (-1, 1) lies the data cell (0, 1), which still holds a sum, so that pair can go
  // on using it.
  m->SetAgrFuncForTotals(af_None);
  EXPECT_FALSE(m->PropInLevels(-1, -1).UseTotalToCalc);
  EXPECT_TRUE(m->PropInLevels(-1, 1).UseTotalToCalc);
  // A formula never uses totals on totals.
  m->SetUseDifferentAggForTotals(false);
  // Separate totals are switched off first, so the formula applies to all six pairs and not just
  // to the data cell.
  m->SetAgrFunc(af_Formula);
  for (const TCase& c : cases) EXPECT_FALSE(m->PropInLevels(c.B, c.S).UseTotalToCalc);
}

// The measure's flags tell the calculation which extra steps it has to run. A standard deviation
// needs the variance and restructuring but no final step; a plain sum needs none of them.
TEST(MeasureField, SummariesCoverLevelsAndAdditionalTotals) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_StdDev, "Amount");
  EXPECT_EQ(m->FPassCount, 1);
  EXPECT_EQ(m->FVarianceExistsArray, std::vector<bool>{true});
  EXPECT_TRUE(m->FVarianceExists);
  EXPECT_TRUE(m->FRestrucNeed);
  EXPECT_FALSE(m->FFinalNeed);
  m->SetAgrFunc(af_Sum);
  EXPECT_FALSE(m->FVarianceExists);
  EXPECT_FALSE(m->FRestrucNeed);
  // Additional totals of the product level count for the measure too.
  TplxAxisField* product = t.Y()->Fields()->Items(0);
  // The measure is a plain sum by now, so the flags that follow come from the additional totals
  // alone. The maximum needs nothing extra; the median brings in the final step.
  product->SetAdditionalTotalFunctions({af_Max, af_Median});
  EXPECT_TRUE(m->FFinalNeed);
  EXPECT_TRUE(m->FRestrucAdditionalNeed);
  // Replacing the functions must also take flags back: without the median the final step goes,
  // while the average still needs restructuring. With only a maximum, further down, that goes too.
  product->SetAdditionalTotalFunctions({af_Avg});
  EXPECT_FALSE(m->FFinalNeed);
  EXPECT_TRUE(m->FRestrucAdditionalNeed);
  EXPECT_TRUE(m->FRestrucNeed);
  product->SetAdditionalTotalFunctions({af_Max});
  EXPECT_FALSE(m->FRestrucNeed);
  // The saved list is shifted by one against the level numbers: index 0 belongs to the grand total
  // level -1, so Product at level 0 is found at index 1.
  EXPECT_EQ(t.Measures()->SaveAdditionalTotalsSecondLevels()[1], std::vector<TplxAgrFunc>{af_Max});
}

TEST(MeasureField, TotalPositionsPerLevel) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_Sum, "Amount");
  TplxAxisField* product = t.Y()->Fields()->Items(0);
  TplxAxisField* customer = t.Y()->Fields()->Items(1);
  // Each level gets a position that shows its source. X's grand total and Product use their own
  // settings; Customer's own Hide and Y's grand total give way to the measure because their "from
  // measure" option is on.
  t.X()->SetGrandTotalPosition(pltp_Hide);
  product->SetTotalPosition(pltp_After);
  customer->SetTotalPosition(pltp_Hide);
  customer->SetUseTotalPositionFromMeasure(true);
  // A measure added through the container starts with pltp_After, so Before can be told apart from
  // the default and from Product's own After.
  m->SetDefaultTotalPosition(pltp_Before);
  t.Y()->SetUseGrandTotalPositionFromMeasure(true);
  // X is the base axis here.
  EXPECT_EQ(m->GetTotalPositionByLevel(true, -1), pltp_Hide);
  EXPECT_EQ(m->GetTotalPositionByLevel(false, -1), pltp_Before);
  EXPECT_EQ(m->GetTotalPositionByLevel(false, 0), pltp_After);
  EXPECT_EQ(m->GetTotalPositionByLevel(false, 1), pltp_Before);
  // A level beyond the axis has the measure's own position.
  EXPECT_EQ(m->GetTotalPositionByLevel(false, 5), pltp_Before);
  m->SetDefaultTotalPosition(pltp_Hide);
  EXPECT_EQ(m->GetTotalPositionByLevel(false, 1), pltp_Hide);
  // A tree axis keeps every level before its children.
  t.Y()->SetAxisType(at_Tree);
  // Product is still set to After, but the tree layout overrides the level's own setting.
  EXPECT_EQ(m->GetTotalPositionByLevel(false, 0), pltp_Before);
  // With no calculation there is only the measure's own position.
  t.Measures()->Clear();
  EXPECT_EQ(m->GetTotalPositionByLevel(true, -1), pltp_Hide);
  // This is the telling check after Clear: Product's level gave Before a moment ago and now gives
  // the measure's Hide. For X's grand total the two sources agree.
  EXPECT_EQ(m->GetTotalPositionByLevel(false, 0), pltp_Hide);
}

// ------------------------------------------------------------ aggregates over real fields

// Feeds every record of the demo cube (or the first ACount) into one cell the
// way the calculation does: value and unique-value index from the record.
plat::Variant FeedRecords(TplxMeasureField& AMeasure, std::int32_t ACount = 6) {
  // The tables of a calculation in progress (the finished one released them).
  AMeasure.CreateFinalTables(AMeasure.SliceFieldDistinct()->GetUVCount());
  // The pair (0, 1) is the data cell of TMeasureSlice, so the helper fits only slices with one
  // base level and two second levels.
  const _plxMeasurePropInLevels& p = AMeasure.PropInLevels(0, 1);
  const TplxMeasureProcessorClass proc = p.MeasureProcessorClass;
  PplxMeasureValue cell = proc->NewMeasureValue(&AMeasure);
  for (std::int32_t r = 0; r < ACount; ++r) {
    plat::Variant value;
    std::int32_t index;
    // When one field serves as both value and distinct field, a single lookup gives the value and
    // its index. Otherwise the index must come from the distinct field, because the final tables
    // were sized by that field's unique values.
    if (AMeasure.SliceField() == AMeasure.SliceFieldDistinct()) {
      index = AMeasure.SliceField()->GetUVIndexAndVariantFromRec(r, value);
    } else {
      index = AMeasure.SliceFieldDistinct()->GetUVIndexFromRec(r);
      value = AMeasure.SliceField()->GetUVValueFromRec(r);
    }
    proc->FuncValues(cell, value, false, 2, index, &AMeasure);
  }
  // The result is read before the cell is destroyed, and the processor that made the cell also
  // frees it.
  const plat::Variant result = proc->GetItem(cell);
  proc->DestroyMeasure(cell);
  return result;
}

TEST(MeasureField, MediansAndUniqueCountsOverSliceFields) {
  TMeasureSlice t;
  // Quantities 3, 1, 2, 5, 4, 6; amounts 30.5, 12, 8.25, 50, 16, 72.
  TplxMeasureField* quantity = t.Add(af_Median, "Quantity");
  // Sorted, the quantities are 1 to 6. An even count has two middle values, 3 and 4, whose mean is
  // 3.5.
  EXPECT_DOUBLE_EQ(FeedRecords(*quantity).AsDouble(), 3.5);
  // The first three records hold 3, 1 and 2, so the middle value is 2. The helper creates the
  // tables again, so the six records fed before don't count.
  EXPECT_EQ(FeedRecords(*quantity, 3).AsInteger(), 2);
  TplxMeasureField* amount = t.Add(af_Median, "Amount");
  // The first four amounts sorted are 8.25, 12, 30.5 and 50, and (12 + 30.5) / 2 = 21.25.
  EXPECT_DOUBLE_EQ(FeedRecords(*amount, 4).AsDouble(), 21.25);

  // Customers Ann, Bob, Ann, Cid, Bob, Dora.
  TplxMeasureField* customers = t.Add(af_CountOfUnique, "Customer");
  EXPECT_EQ(FeedRecords(*customers).AsInteger(), 4);
  TplxMeasureField* names = t.Add(af_ListOfUnique, "Customer");
  // Each name appears once. Alphabetical order and order of first appearance agree in this data,
  // so the text doesn't show which of the two the list follows.
  EXPECT_EQ(FeedRecords(*names).AsString(), "Ann, Bob, Cid, Dora");
  // The first amount of each customer, summed.
  TplxMeasureField* perCustomer = t.Add(af_Sum, "Amount");
  perCustomer->SetDistinct(true);
  perCustomer->SetSliceFieldDistinct(t.Field("Customer"));
  // The second records of Ann (8.25) and Bob (16) are gated out by their customer index, which
  // leaves 164.5 of the full 188.75.
  EXPECT_DOUBLE_EQ(FeedRecords(*perCustomer).AsDouble(), 30.5 + 12 + 50 + 72);
}

// A count is a whole number whatever it counts: a new counting measure
// takes the cube's format of integers, not its field's (a date, a number
// with decimals); other aggregates keep the field's. A measure of a date
// whose aggregate becomes a count is written as a number too.
TEST(MeasureField, CountsAreWholeNumbersWhateverFieldTheyCount) {
  // The text of the first measure's grand total, on a slice without axes.
  const auto GrandTotal = [](const TSliceOnDemo& ASlice) {
    return ASlice.slice->GetMeasureValueCaptionXY(-1, -1, 0, 0, 0, -1, -1);
  };
  struct TCase {
    TplxAgrFunc Func;
    const char* Field;
    const char* Caption;  // nullptr: the field's format of the value
  } cases[] = {{af_Count, "OrderDate", "6"},
               {af_Count, "Amount", "6"},
               {af_Count, nullptr, "6"},
               {af_CountOfUnique, "Customer", "4"},
               {af_CountOfUnique, "OrderDate", "6"},
               {af_Sum, "Amount", nullptr},
               {af_Min, "OrderDate", nullptr}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.Func)) + " " +
                 (c.Field ? c.Field : "(counter)"));
    // Each case has a slice of its own, so the measure under test is the first one, whose grand
    // total the lambda reads.
    TSliceOnDemo t;
    TplxSliceField* field = c.Field ? t.Field(c.Field) : nullptr;
    t.Measures()->AddMeasure(field, "m", "", c.Func);
    const std::string caption = GrandTotal(t);
    if (c.Caption != nullptr) {
      EXPECT_EQ(caption, c.Caption);
      continue;
    }
    // The expected text is made by the field's own format from the plain value: 188.75 is the sum
    // of all six amounts, and the date is the earliest order. The check thus holds however the
    // format writes it.
    const plat::Variant value =
        c.Func == af_Sum ? plat::Variant(188.75)
                         : plat::Variant::Date(plat::EncodeDateTime(2023, 1, 15, 0, 0, 0, 0));
    EXPECT_EQ(caption, field->GetDisplayFormat()->FormatData(value));
  }
  // The earliest date, then a count of the same measure.
  TSliceOnDemo t;
  t.Measures()->AddMeasure(t.Field("OrderDate"), "m", "", af_Min);
  TplxMeasureField* m = t.Measures()->GetMeasure(0);
  const std::string date = GrandTotal(t);
  m->SetAgrFunc(af_Count);
  EXPECT_EQ(GrandTotal(t), "6");
  // Going back to a date aggregate must bring the date format back. The latest date differs from
  // the earliest kept in date, and the format's kind shows that the text is a date again and not a
  // number.
  m->SetAgrFunc(af_Max);
  EXPECT_NE(GrandTotal(t), date);
  EXPECT_EQ(m->GetDisplayFormat()->TypeFormat().Kind(), fkDateTime);
}

// Releasing the final tables gives living median cells their value first.
TEST(MeasureField, AMedianKeepsItsValueWhenTheTablesGo) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_Median, "Quantity");
  // The processor is fetched before the tables are cleared, because it is still needed afterwards
  // to read and destroy the cell.
  const TplxMeasureProcessorClass p = m->PropInLevels(0, 1).MeasureProcessorClass;
  m->CreateFinalTables(m->SliceField()->GetUVCount());
  PplxMeasureValue cell = p->NewMeasureValue(m);
  for (std::int32_t r = 0; r < 6; ++r) {
    plat::Variant value;
    const std::int32_t index = m->SliceField()->GetUVIndexAndVariantFromRec(r, value);
    p->FuncValues(cell, value, false, 2, index, m);
  }
  // The one living median cell keeps its collected values in a list owned by the measure. Clearing
  // would take that list away, so the cell must be given its result first, here the 3.5 of
  // quantities 1 to 6.
  EXPECT_EQ(m->VLArrayCount(), 1);
  m->ClearMeasurePropArray();
  EXPECT_EQ(m->VLArrayCount(), 0);
  EXPECT_DOUBLE_EQ(p->GetItem(cell).AsDouble(), 3.5);
  p->DestroyMeasure(cell);
}

// ------------------------------------------------------------ layout document

TEST(MeasureField, TheElementKeepsEveryStoredProperty) {
  // Nearly every property gets a value other than that of a blank measure, so a property lost on
  // the way shows up as a default after reading.
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_WeightedMean, "Amount");
  m->SetCaption("Weighted");
  m->SetAlignment(taCenter);
  m->SetCaptionWidth(77);
  m->SetSliceFieldDistinct(t.Field("Customer"));
  m->SetSliceFieldExtra(t.Field("Quantity"));
  m->SetVisible(false);
  m->SetDisplayAs(da_RowPercentTotal);
  m->SetScriptFunction("F1");
  m->SetScriptOrder(4);
  m->SetFilterScriptFunction("Keep");
  m->SetScriptFunctionForTotals("F2");
  m->SetScriptOrderForTotals(5);
  m->SetCalcAllCells(true);
  m->SetCalcAllCellsForTotals(true);
  m->SetDistinct(true);
  m->SetDistinctForTotals(true);
  m->SetChangeNullToZero(true);
  m->SetDefaultTotalPosition(pltp_Hide);
  m->SetUseDifferentAggForTotals(true);
  m->SetAgrFuncForTotals(af_Max);
  m->SetCalcTotalsOnTotals(true);
  m->SetUseXAxisTotalsAsBase(false);
  m->SetConflictResolve(tcrUseXAxis);
  m->SetWidth(91);
  TplxFormat format;
  format.TypeFormat().SetFormatStr("#,##0.0");
  m->SetDisplayFormat(format);

  TplxXMLItem item;
  m->SaveToXML(item);
  EXPECT_EQ(item.Name(), "field");
  EXPECT_EQ(item.Prop("field_name"), "Amount");
  EXPECT_EQ(item.Prop("AgrFunc"), "af_WeightedMean");
  EXPECT_EQ(item.Prop("Visible"), "0");
  // Flags are written as numbers: -1 for true, 0 for false.
  EXPECT_EQ(item.Prop("Distinct"), "-1");
  // Two of the values set above are not stored: the distinct flag for totals and the width. The
  // measure read back therefore has false and 0 for them, as checked at the end.
  EXPECT_FALSE(item.PropExists("DistinctForTotals"));
  EXPECT_FALSE(item.PropExists("Width"));
  ASSERT_EQ(item.Count(), 2);
  EXPECT_EQ(item.Items(0)->Name(), "display_format");
  EXPECT_EQ(item.Items(1)->Name(), "HIGHLIGHTS");

  TplxMeasureFields* list = t.Measures()->MeasureFields();
  // The list takes ownership and returns the index of the new measure. It is added before it is
  // read, and the field names in the element are then resolved to this slice's own fields.
  auto* read = static_cast<TplxMeasureField*>(
      list->Items(list->Add(std::make_unique<TplxMeasureField>(list))));
  read->LoadFromXML(item);
  EXPECT_EQ(read->Name(), m->Name());
  EXPECT_EQ(read->Caption(), "Weighted");
  EXPECT_EQ(read->Alignment(), taCenter);
  EXPECT_EQ(read->CaptionWidth(), 77);
  EXPECT_TRUE(read->GetDisplayFormat()->Equal(m->GetDisplayFormat()));
  EXPECT_EQ(read->SliceField(), t.Field("Amount"));
  EXPECT_EQ(read->SliceFieldDistinct(), t.Field("Customer"));
  EXPECT_EQ(read->SliceFieldExtra(), t.Field("Quantity"));
  EXPECT_EQ(read->AgrFunc(), af_WeightedMean);
  EXPECT_FALSE(read->Visible());
  EXPECT_EQ(read->DisplayAs(), da_RowPercentTotal);
  EXPECT_EQ(read->ScriptFunction(), "F1");
  EXPECT_EQ(read->ScriptOrder(), 4);
  EXPECT_EQ(read->FilterScriptFunction(), "Keep");
  EXPECT_EQ(read->ScriptFunctionForTotals(), "F2");
  EXPECT_EQ(read->ScriptOrderForTotals(), 5);
  EXPECT_TRUE(read->CalcAllCells());
  EXPECT_TRUE(read->CalcAllCellsForTotals());
  EXPECT_TRUE(read->Distinct());
  EXPECT_FALSE(read->DistinctForTotals());
  EXPECT_TRUE(read->ChangeNullToZero());
  EXPECT_EQ(read->DefaultTotalPosition(), pltp_Hide);
  EXPECT_TRUE(read->UseDifferentAggForTotals());
  EXPECT_EQ(read->AgrFuncForTotals(), af_Max);
  EXPECT_TRUE(read->CalcTotalsOnTotals());
  EXPECT_FALSE(read->UseXAxisTotalsAsBase());
  EXPECT_EQ(read->ConflictResolve(), tcrUseXAxis);
  EXPECT_EQ(read->Width(), 0);
}

TEST(MeasureField, MissingAndUnknownAttributesReadAsDefaults) {
  TMeasureSlice t;
  TplxMeasureFields* list = t.Measures()->MeasureFields();
  // Builds an element with just the attributes that AFill sets and reads it into a new blank
  // measure. The list owns that measure, so the returned pointer stays valid while the test runs.
  auto read = [&](const std::function<void(TplxXMLItem&)>& AFill) {
    TplxXMLItem item;
    item.SetName("field");
    AFill(item);
    auto* m = static_cast<TplxMeasureField*>(
        list->Items(list->Add(std::make_unique<TplxMeasureField>(list))));
    m->LoadFromXML(item);
    return m;
  };
  // A counter with no fields saves empty names and reads back without fields.
  TplxMeasureField counter(list, af_Count, "n", "");
  TplxXMLItem saved;
  counter.SaveToXML(saved);
  EXPECT_EQ(saved.Prop("field_name"), "");
  EXPECT_EQ(saved.Prop("field2_name"), "");
  EXPECT_EQ(saved.Prop("fieldadv_name"), "");
  // Only these five attributes are copied. The empty names are present, and a present but empty
  // name means "no field", whereas a missing one falls back to the slice field, as the next case
  // shows.
  TplxMeasureField* back = read([&](TplxXMLItem& AItem) {
    for (const char* name : {"field_name", "field2_name", "fieldadv_name", "AgrFunc", "Visible"})
      AItem.SetProp(name, saved.Prop(name));
  });
  EXPECT_EQ(back->SliceField(), nullptr);
  EXPECT_EQ(back->SliceFieldDistinct(), nullptr);
  EXPECT_EQ(back->SliceFieldExtra(), nullptr);
  EXPECT_EQ(back->AgrFunc(), af_Count);
  EXPECT_TRUE(back->Visible());

  // Without the distinct and extra attributes both are the slice field; an
  // unknown field name gives none; a missing name takes the caption.
  TplxMeasureField* bare = read([](TplxXMLItem& AItem) {
    AItem.SetProp("caption", "Orders");
    // The name is written in lower case and still finds Amount, so the lookup ignores case.
    AItem.SetProp("field_name", "amount");
    AItem.SetProp("fieldadv_name", "NoSuchField");
    // An unknown aggregate name and an empty display mode don't fail the reading; they give
    // af_None and da_Value.
    AItem.SetProp("AgrFunc", "af_NoSuchAggregate");
    AItem.SetProp("DisplayAs", "");
  });
  EXPECT_EQ(bare->Name(), "Orders");
  EXPECT_EQ(bare->SliceField(), t.Field("Amount"));
  EXPECT_EQ(bare->SliceFieldDistinct(), t.Field("Amount"));
  EXPECT_EQ(bare->SliceFieldExtra(), nullptr);
  EXPECT_EQ(bare->AgrFunc(), af_None);
  EXPECT_EQ(bare->DisplayAs(), da_Value);
  EXPECT_FALSE(bare->Visible());
  // These are the defaults of a blank measure, not the -1 and pltp_After of one added through the
  // container.
  EXPECT_EQ(bare->ScriptOrder(), 0);
  EXPECT_EQ(bare->DefaultTotalPosition(), pltp_Before);
  // A width outside the stored range is kept within it.
  EXPECT_EQ(
      read([](TplxXMLItem& AItem) { AItem.SetProp("captionwidth", "99999"); })->CaptionWidth(),
      32767);
}

// A reader inside the caller's bracket raises its kinds there, once.
TEST(MeasureField, ReadingInsideABracketSendsOneAlert) {
  TMeasureSlice t;
  TplxMeasureField* m = t.Add(af_Sum, "Amount");
  // The display mode is moved off its default, so reading the element is a real change that has to
  // be reported.
  m->SetDisplayAs(da_ColRank);
  TplxXMLItem item;
  m->SaveToXML(item);
  TplxMeasureFields* list = t.Measures()->MeasureFields();
  EXPECT_EQ(t.Alerts([&] {
    // Adding the measure and reading its properties would each report changes. The bracket holds
    // them back until Close, while the new values can already be read inside it.
    TplxSliceBracket bracket(t.slice.get());
    auto* read = static_cast<TplxMeasureField*>(
        list->Items(list->Add(std::make_unique<TplxMeasureField>(list))));
    read->LoadFromXML(item);
    EXPECT_EQ(read->DisplayAs(), da_ColRank);
    bracket.Close();
  }),
            1u);
}

}  // namespace
