// Formula measures, record filters, formula-detail and additional-total
// formulas computed by the slice's calculation through its script, and
// script failures reported once without leaving the calculation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "engine/cube/base/errors.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/base/pass_plan.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/script/interpreter.h"
#include "engine/slice/slice/axis_field.h"
#include "tests/engine/slice/script/script_test_support.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

// Region on the columns, Product on the rows, the sum of the amount, and
// whatever script the test gives; every script failure is recorded.
struct TFormulaSlice : TSliceOnDemo {
  // The order matters to the tests that follow: the sum is added here, so it has index 0, and the
  // first measure a test adds gets index 1. The handler captures this, so the object has to stay
  // where it was constructed while the slice can still report a failure.
  explicit TFormulaSlice(const std::string& AScript) {
    SetSliceScript(*slice, AScript);
    slice->OnScriptError = [this](TplxCalcScriptType AKind, const std::string& AMessage) {
      Errors.emplace_back(AKind, AMessage);
    };
    // The update stays open when the constructor returns. A test can then add measures, filters
    // and totals one by one, and they are worked out together when Calculate closes the update.
    slice->BeginUpdate();
    X()->InsertField(Field("Region"), 0, "", "", true);
    Y()->InsertField(Field("Product"), 0, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Sum of Amount", "", af_Sum);
  }
  // Adds a formula measure over the script function AFunction.
  TplxMeasureField* AddFormula(const std::string& AName, const std::string& AFunction,
                               TplxAgrFunc AAgrFunc = af_Formula) {
    // A formula measure has no source field, hence the null. AddMeasure returns the index, and the
    // script function is attached in a second step through the measure found at that index. The
    // pointer is returned so that a test can go on to set a script order or another total
    // function.
    const std::int16_t i = Measures()->AddMeasure(nullptr, AName, "", AAgrFunc);
    TplxMeasureField* m = Measures()->GetMeasure(i);
    m->SetScriptFunction(AFunction);
    return m;
  }
  // Ends the update begun in the constructor, which runs the calculation. Errors is worth reading
  // after this call. Later changes to a measure are outside any update and recalculate on their
  // own.
  void Calculate() { slice->EndUpdate(); }
  TplxMeasuresContainer& C() const { return *Measures(); }
  // Takes levels and indexes in base and second order, not in column and row order. The two
  // trailing -1 values ask for the ordinary value; an index of 0 or more there picks an additional
  // total, as AdditionalTotalFormulas does.
  Variant Value(std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is,
                std::int16_t m) const {
    return slice->GetMeasureValueBS(b, s, ib, is, m, -1, -1);
  }
  // Every matrix address (b, s, ib, is).
  void ForEachCell(const std::function<void(std::int16_t, std::int16_t, std::int32_t,
                                            std::int32_t)>& AVisit) const {
    const TplxAxisContainer& base = *C().BaseContainer();
    const TplxAxisContainer& second = *C().SecondContainer();
    // Both level loops start at -1, the grand total level, so totals are visited along with the
    // data cells. Addresses without any records are visited too, which is why many callers first
    // check that the sum is not empty.
    for (std::int16_t b = -1; b < base.GetLevelCount(); ++b)
      for (std::int16_t s = -1; s < second.GetLevelCount(); ++s)
        for (std::int32_t ib = 0; ib < base.AxisTree(b).Count; ++ib)
          for (std::int32_t is = 0; is < second.AxisTree(s).Count; ++is) AVisit(b, s, ib, is);
  }

  std::vector<std::pair<TplxCalcScriptType, std::string>> Errors;
};

// Empty and null become 0, so a comparison through this helper cannot tell a missing value from a
// real zero. Tests that care about the difference check IsEmpty or IsEmptyOrNull on the Variant
// itself.
double Number(const Variant& AValue) {
  return AValue.IsEmptyOrNull() ? 0.0 : AValue.AsDouble();
}

// The formula runs again in the total cells instead of adding up the results below them. For
// doubling both ways would agree; the next test uses a formula where they differ.
TEST(FormulaPasses, FormulaOfAnotherMeasureInEveryCell) {
  TFormulaSlice t(
      "procedure CalcTwice(var Result: Variant);\nbegin\n"
      "  Result := Measures['Sum of Amount'].Value * 2;\nend;");
  t.AddFormula("Twice", "CalcTwice");
  t.Calculate();
  // The streamed message is evaluated only when the assertion fails, so Errors[0] is not touched
  // while the list is empty. The ASSERT form ends the test here, because the cell checks below
  // would mean little after a script failure.
  ASSERT_TRUE(t.Errors.empty()) << t.Errors[0].second;
  // Counts the cells that were really compared. Without it the test would also pass if every sum
  // came out empty and the visitor returned early each time.
  int cells = 0;
  t.ForEachCell([&](std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
    const Variant sum = t.Value(b, s, ib, is, 0);
    // This return leaves the visitor for one address only; the walk goes on with the next one.
    if (sum.IsEmptyOrNull()) return;
    ++cells;
    EXPECT_DOUBLE_EQ(Number(t.Value(b, s, ib, is, 1)), 2 * sum.AsDouble())
        << b << " " << s << " " << ib << " " << is;
  });
  EXPECT_GT(cells, 10);
  // The grand total: twice the sum of every amount.
  EXPECT_DOUBLE_EQ(Number(t.Value(-1, -1, 0, 0, 1)), 2 * 188.75);
}

// The formula gives 1 wherever it runs. If it also ran in the grand total, that cell would show 1;
// summing the cells below gives 6 instead, which shows that the totals use their own function.
TEST(FormulaPasses, FormulaValuesSummedIntoTotals) {
  // One per data cell; the totals add the formula values of the cells below.
  TFormulaSlice t("procedure One(var Result: Variant); begin Result := 1; end;");
  TplxMeasureField* one = t.AddFormula("Cells", "One");
  one->SetUseDifferentAggForTotals(true);
  one->SetAgrFuncForTotals(af_Sum);
  t.Calculate();
  ASSERT_TRUE(t.Errors.empty());
  // Six sales in six distinct (region, product) cells.
  EXPECT_EQ(Number(t.Value(-1, -1, 0, 0, 1)), 6);
  const std::int16_t nb = t.C().BaseContainer()->GetLevelCount();
  const std::int16_t ns = t.C().SecondContainer()->GetLevelCount();
  t.ForEachCell([&](std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
    // Restricts the check to the deepest level of both axes, the data cells. At higher levels the
    // value is a sum of ones and may be larger than 1.
    if (b != nb - 1 || s != ns - 1) return;
    // A data cell without sales has an empty sum, and its formula value has to read as 0; a cell
    // with sales has to give exactly 1. Running the formula in empty cells as well would push the
    // grand total above 6.
    EXPECT_EQ(Number(t.Value(b, s, ib, is, 1)), t.Value(b, s, ib, is, 0).IsEmpty() ? 0 : 1);
  });
}

// Three formulas read outside their own cell value: a neighbouring column, a total, and the
// caption of a dimension. They take indexes 1, 2 and 3 in the order they are added.
TEST(FormulaPasses, FormulaReadsNeighboursTotalsAndDimensions) {
  TFormulaSlice t(
      "procedure Next(var Result: Variant);\nbegin\n"
      "  Result := Measures['Sum of Amount'].ColOffsetValue[1];\nend;\n"
      "procedure Share(var Result: Variant);\nbegin\n"
      "  Result := Measures['Sum of Amount'].Value / "
      "Measures['Sum of Amount'].TotalValueForDims[''];\nend;\n"
      "procedure Region(var Result: Variant);\nbegin\n"
      "  Result := Dimensions['Region'].CurrentCaption;\nend;");
  t.AddFormula("Next", "Next");
  t.AddFormula("Share", "Share");
  t.AddFormula("Region", "Region");
  t.Calculate();
  ASSERT_TRUE(t.Errors.empty()) << t.Errors[0].second;
  // The container decides whether the columns or the rows are its base axis, so the tests do not
  // assume either. Column and row addresses are translated to base and second order through this
  // flag.
  const bool baseIsX = t.C().BaseAxisIsX();
  t.ForEachCell([&](std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
    if (t.Value(b, s, ib, is, 0).IsEmpty()) return;
    const std::int16_t xLevel = baseIsX ? b : s;
    const std::int32_t xIndex = baseIsX ? ib : is;
    // In the last column the index is one past the end. The expected value is then whatever the
    // slice gives for that address, and the script's offset read has to agree with it.
    const Variant next = baseIsX ? t.Value(b, s, ib + 1, is, 0) : t.Value(b, s, ib, is + 1, 0);
    EXPECT_EQ(t.Value(b, s, ib, is, 1), next) << b << " " << s << " " << ib << " " << is;
    // The share is taken of the grand total, 188.75. For the North column in the total row that is
    // 38.75 / 188.75, about 0.2053. The tolerance allows for rounding in the division.
    EXPECT_NEAR(Number(t.Value(b, s, ib, is, 2)), Number(t.Value(b, s, ib, is, 0)) / 188.75, 1e-12);
    EXPECT_EQ(t.Value(b, s, ib, is, 3).AsString(),
              t.slice->GetXAxisDimCaptionLI(xLevel, xIndex, 0));
  });
}

TEST(FormulaPasses, OffsetLevelBeyondTheAxesReadsNothing) {
  // 65536 would wrap to level 0 of the columns if it were cut to 16 bits.
  TFormulaSlice t(
      "procedure AtLevel0(var Result: Variant);\nbegin\n"
      "  Result := Measures['Sum of Amount'].ColRowOffsetValueWLevel[1, 0, 0, 0];\nend;\n"
      "procedure AtLevelWrap(var Result: Variant);\nbegin\n"
      "  Result := Measures['Sum of Amount'].ColRowOffsetValueWLevel[1, 0, 65536, 0];\nend;");
  // The control for the wrapped level: it makes the same move with a valid level 0. As it finds
  // values in some cells, an empty result from the other formula comes from the level and not from
  // the offset.
  t.AddFormula("Level0", "AtLevel0");
  t.AddFormula("Wrap", "AtLevelWrap");
  t.Calculate();
  ASSERT_TRUE(t.Errors.empty()) << t.Errors[0].second;
  int moved = 0;
  t.ForEachCell([&](std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
    if (!t.Value(b, s, ib, is, 1).IsEmptyOrNull()) ++moved;
    EXPECT_TRUE(t.Value(b, s, ib, is, 2).IsEmptyOrNull())
        << b << " " << s << " " << ib << " " << is;
  });
  EXPECT_GT(moved, 0);
}

// Detail records are numbered from 0 to RecordCount - 1. FirstRegion reads one past the end and an
// unknown field, and both have to come back empty. If either does not, the result turns into 'x'
// or 'y' and the caption comparison in the region columns fails.
TEST(FormulaPasses, FormulaReadsDetailRecordsAndCellsByValue) {
  TFormulaSlice t(
      "procedure Records(var Result: Variant); begin Result := Measures.RecordCount; end;\n"
      "procedure FirstRegion(var Result: Variant);\nbegin\n"
      "  Result := Measures.DetailValue[0, 'Region'];\n"
      "  if not VarIsEmpty(Measures.DetailValue[Measures.RecordCount, 'Region']) then Result := "
      "'x';\n"
      "  if not VarIsEmpty(Measures.DetailValue[0, 'Nothing']) then Result := 'y';\nend;\n"
      "procedure North(var Result: Variant);\nbegin\n"
      "  Result := Measures['Sum of Amount'].GetValueWithColDimValues(VarArrayOf(['North']));\n"
      "end;\n"
      "procedure South(var Result: Variant);\nbegin\n"
      "  Result := Measures['Sum of Amount'].ColOffsetValueWithDimValue['South'];\nend;");
  t.AddFormula("Records", "Records");
  t.AddFormula("First region", "FirstRegion");
  t.AddFormula("North", "North");
  t.AddFormula("South", "South");
  // Added last, so it has index 5, after the sum at 0 and the four formulas at 1 to 4. It is the
  // independent count that the script's RecordCount is compared with.
  t.Measures()->AddMeasure(nullptr, "Counter", "", af_Count);
  t.Calculate();
  ASSERT_TRUE(t.Errors.empty()) << t.Errors[0].second;
  const bool baseIsX = t.C().BaseAxisIsX();
  const TplxAxisContainer& x = *t.X();
  // The positions of the two regions are looked up by caption, so the test does not depend on how
  // the columns are sorted. The -1 start value makes the assertions below stop the test if a
  // region is not found.
  std::int32_t north = -1, south = -1;
  for (std::int32_t i = 0; i < x.AxisTree(0).Count; ++i) {
    if (x.GetDisplayValueLI(0, i) == "North") north = i;
    if (x.GetDisplayValueLI(0, i) == "South") south = i;
  }
  ASSERT_GE(north, 0);
  ASSERT_GE(south, 0);
  t.ForEachCell([&](std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
    if (t.Value(b, s, ib, is, 0).IsEmpty()) return;
    SCOPED_TRACE(testing::Message() << b << " " << s << " " << ib << " " << is);
    EXPECT_EQ(Number(t.Value(b, s, ib, is, 1)), Number(t.Value(b, s, ib, is, 5)));
    const std::int16_t xLevel = baseIsX ? b : s;
    const std::int16_t yLevel = baseIsX ? s : b;
    const std::int32_t yIndex = baseIsX ? is : ib;
    // A cell of one region: its records are of that region.
    if (xLevel == 0) {
      EXPECT_EQ(t.Value(b, s, ib, is, 2).AsString(),
                t.slice->GetXAxisDimCaptionLI(0, baseIsX ? ib : is, 0));
    }
    // North in the same row, reached by the path of column values.
    const Variant expected =
        baseIsX ? t.Value(0, yLevel, north, yIndex, 0) : t.Value(yLevel, 0, yIndex, north, 0);
    // Variants are compared, not numbers, so a product without sales in North must give an empty
    // value here and not 0.
    EXPECT_EQ(t.Value(b, s, ib, is, 3), expected);
    // South as a sibling of a region column; nothing from the grand total.
    const Variant sibling = xLevel < 0 ? Variant()
                            : baseIsX  ? t.Value(0, yLevel, south, yIndex, 0)
                                       : t.Value(yLevel, 0, yIndex, south, 0);
    EXPECT_EQ(t.Value(b, s, ib, is, 4), sibling);
  });
}

TEST(FormulaPasses, FilterScriptKeepsSomeRecords) {
  TFormulaSlice t(
      "procedure OnlyNorth(var Result: Variant);\nbegin\n"
      "  Result := SliceFields['Region'].CurrentValue = 'North';\nend;");
  t.C().GetMeasure(0)->SetFilterScriptFunction("OnlyNorth");
  t.Measures()->AddMeasure(t.Field("Amount"), "All", "", af_Sum);
  t.Calculate();
  ASSERT_TRUE(t.Errors.empty()) << t.Errors[0].second;
  EXPECT_DOUBLE_EQ(Number(t.Value(-1, -1, 0, 0, 0)), 30.5 + 8.25);
  EXPECT_DOUBLE_EQ(Number(t.Value(-1, -1, 0, 0, 1)), 188.75);
}

// The sample variance of some values.
double SampleVariance(const std::vector<double>& AValues) {
  double mean = 0;
  for (double v : AValues) mean += v;
  mean /= static_cast<double>(AValues.size());
  double squares = 0;
  for (double v : AValues) squares += (v - mean) * (v - mean);
  // Divides by n - 1, so at least two values are needed. For 30.5, 12, 8.25 and 16 the mean is
  // 16.6875, the squares add up to 284.421875, and the result is about 94.807.
  return squares / static_cast<double>(AValues.size() - 1);
}

// A variance can reach a total in two ways: as the measure's own function for totals, or as an
// additional total of the axis. The filter has to hold in both. The condition is strictly less
// than 50, so the amount of exactly 50 is dropped along with 72.
TEST(FormulaPasses, AFilteredRecordReachesNoVarianceOfItsMeasure) {
  TFormulaSlice t(
      "procedure Small(var Result: Variant);\nbegin\n"
      "  Result := SliceFields['Amount'].CurrentValue < 50;\nend;");
  // The sum in the cells, the variance in the totals.
  TplxMeasureField* sum = t.C().GetMeasure(0);
  sum->SetFilterScriptFunction("Small");
  sum->SetUseDifferentAggForTotals(true);
  sum->SetAgrFuncForTotals(af_Variance);
  // A filtered sum whose rows' grand total has an additional variance.
  t.Measures()->AddMeasure(t.Field("Amount"), "Plain", "", af_Sum);
  t.C().GetMeasure(1)->SetFilterScriptFunction("Small");
  t.Y()->SetAdditionalGrandTotalFunctions({af_Variance});
  t.Calculate();
  ASSERT_TRUE(t.Errors.empty()) << t.Errors[0].second;
  // 50 and 72 are left out everywhere.
  const double kept = SampleVariance({30.5, 12.0, 8.25, 16.0});
  EXPECT_DOUBLE_EQ(Number(t.slice->GetMeasureValueXY(-1, -1, 0, 0, 0, -1, -1)), kept);
  // The ordinary grand total of the second measure is still a sum, 30.5 + 12 + 8.25 + 16 = 66.75.
  // The same address with a last argument of 0 then reads the additional variance of the rows.
  EXPECT_DOUBLE_EQ(Number(t.slice->GetMeasureValueXY(-1, -1, 0, 0, 1, -1, -1)), 66.75);
  EXPECT_DOUBLE_EQ(Number(t.slice->GetMeasureValueXY(-1, -1, 0, 0, 1, -1, 0)), kept);
}

TEST(FormulaPasses, FailingScriptsAreReportedOnceAndLeaveTheirCellsEmpty) {
  // Filter tells where the function F is attached: to the sum as a record filter, or to a new
  // formula measure. Kind is the script type that the report must carry.
  struct TCase {
    const char* Name;
    const char* Script;
    TplxCalcScriptType Kind;
    bool Filter;
  };
  const TCase cases[] = {
      {"a filter that raises on the first record",
       "procedure F(var Result: Variant); begin raise Exception.Create('no records'); end;",
       cst_MeasureFilter, true},
      {"a filter whose result is no Boolean",
       "procedure F(var Result: Variant); begin Result := 'maybe'; end;", cst_MeasureFilter, true},
      {"a formula that divides by zero",
       "procedure F(var Result: Variant); var z: Integer; begin Result := 1 div z; end;",
       cst_MeasureFormula, false},
      {"a formula whose finite operands overflow",
       "procedure F(var Result: Variant); begin Result := Measures[0].Value * 1e308; end;",
       cst_MeasureFormula, false},
      {"a runaway formula", "procedure F(var Result: Variant); begin while True do; end;",
       cst_MeasureFormula, false},
      {"a script that does not compile", "procedure F(var Result: Variant); begin Result := ; end;",
       cst_MeasureFormula, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFormulaSlice t(c.Script);
    plat::script::Limits limits;
    // Bounds the number of script steps, so that the endless loop ends as a script error instead
    // of hanging the test. The limit is set before Calculate because the scripts run there.
    limits.StepBudget = 20'000;
    t.slice->Interpreter()->GetObject()->SetLimits(limits);
    if (c.Filter)
      t.C().GetMeasure(0)->SetFilterScriptFunction("F");
    else
      t.AddFormula("Broken", "F");
    t.Calculate();
    // The script would fail for record after record or cell after cell, yet one report is expected
    // for the whole calculation.
    ASSERT_EQ(t.Errors.size(), 1u);
    EXPECT_EQ(t.Errors[0].first, c.Kind);
    EXPECT_FALSE(t.Errors[0].second.empty());
    // A failed filter leaves its own measure empty, which is the sum at index 0. A failed formula
    // leaves the added measure at index 1 empty.
    const std::int16_t m = c.Filter ? 0 : 1;
    t.ForEachCell([&](std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
      EXPECT_TRUE(t.Value(b, s, ib, is, m).IsEmptyOrNull());
    });
    // The next calculation tries again and reports again, once.
    t.Errors.clear();
    // No update is open at this point, so setting the function again, even to the same name,
    // recalculates at once. That is why Errors is cleared just before and counted straight after,
    // without another call to Calculate.
    if (c.Filter)
      t.C().GetMeasure(m)->SetFilterScriptFunction("F");
    else
      t.C().GetMeasure(m)->SetScriptFunction("F");
    EXPECT_EQ(t.Errors.size(), 1u);
  }
}

// A product whose grand total leaves the range of doubles is +INF; a
// formula over it carries the infinity (and the NaN of INF - INF) into its
// own total while every other cell keeps its value, whatever the threads.
TEST(FormulaPasses, AFormulaOverAnInfiniteTotalGivesTheIEEEResult) {
  struct TParallel {
    // The setting is made through a free function and not on the slice, so it would outlast this
    // test. The destructor sets it back to 0 even when an ASSERT returns early.
    TParallel() { plxSetParallelCalcRecords(1); }
    ~TParallel() { plxSetParallelCalcRecords(0); }
  } parallel;
  const double inf = std::numeric_limits<double>::infinity();
  // The same expected values are used for 1 and 16 threads, so a result that depends on how the
  // work is divided shows up as a failure in one of the two runs.
  for (const std::int32_t threads : {1, 16}) {
    SCOPED_TRACE(threads);
    TTableCube t({{"F", FieldType::ftString, 20}, {"V", FieldType::ftFloat}});
    // The product of the first two values would be 1e400, above the largest double of about
    // 1.8e308, so it becomes infinity; multiplying by 3 does not bring it back. Each value on its
    // own is finite, and so is its double, 2e200.
    t.Add({Variant("a"), Variant(1e200)});
    t.Add({Variant("b"), Variant(1e200)});
    t.Add({Variant("c"), Variant(3.0)});
    t.Open();
    SetSliceScript(*t.slice,
                   "procedure Twice(var Result: Variant);\nbegin\n"
                   "  Result := Measures['m0'].Value * 2;\nend;\n"
                   "procedure Nothing(var Result: Variant);\nbegin\n"
                   "  Result := Measures['m0'].Value - Measures['m0'].Value;\nend;");
    std::vector<std::string> errors;
    t.slice->OnScriptError = [&errors](TplxCalcScriptType, const std::string& AMessage) {
      errors.push_back(AMessage);
    };
    t.slice->SetCalcThreads(threads);
    t.slice->BeginUpdate();
    t.Y()->InsertField(t.Field("F"), 0, "", "", true);
    TplxMeasuresContainer& m = *t.Measures();
    m.AddMeasure(t.Field("V"), "m0", "", af_Mul);
    // Deduction turns the string literals into const char pointers, so both pairs have the same
    // type in spite of their different literal lengths and can stand in one braced list.
    for (const auto& [name, function] : {std::pair{"m1", "Twice"}, std::pair{"m2", "Nothing"}}) {
      const std::int16_t i = m.AddMeasure(nullptr, name, "", af_Formula);
      m.GetMeasure(i)->SetScriptFunction(function);
    }
    t.slice->EndUpdate();
    ASSERT_TRUE(m.Finalized());
    EXPECT_TRUE(errors.empty()) << errors[0];
    // Leaves by their member, then the grand total.
    const bool rowsAreBase = !m.BaseAxisIsX();
    // Values are filed under the member's caption, with the measure index as the position in the
    // vector, so the order of the rows does not matter.
    std::map<std::string, std::vector<Variant>> cells;
    for (std::int32_t i = 0; i < t.Y()->AxisTree(0).Count; ++i)
      for (std::int16_t k = 0; k < 3; ++k)
        cells[t.Y()->GetDisplayValueLI(0, i)].push_back(
            rowsAreBase ? t.slice->GetMeasureValueBS(0, -1, i, 0, k, -1, -1)
                        : t.slice->GetMeasureValueBS(-1, 0, 0, i, k, -1, -1));
    for (std::int16_t k = 0; k < 3; ++k)
      cells["total"].push_back(t.slice->GetMeasureValueBS(-1, -1, 0, 0, k, -1, -1));
    // Three members and the total. Two rows with the same caption would share an entry and make
    // the count smaller.
    ASSERT_EQ(cells.size(), 4u);
    // m0 and m1 of each member.
    const std::map<std::string, std::vector<double>> want{
        {"a", {1e200, 2e200}}, {"b", {1e200, 2e200}}, {"c", {3, 6}}, {"total", {inf, inf}}};
    for (const auto& [member, values] : want)
      for (std::size_t k = 0; k < values.size(); ++k) {
        const Variant& v = cells[member][k];
        // The type is checked first, so an empty value or an error value fails here and is not
        // converted to a number that might happen to match.
        ASSERT_EQ(v.Type(), plat::VarType::Double) << member << " m" << k;
        EXPECT_EQ(v.AsDouble(), values[k]) << member << " m" << k;
      }
    for (const char* member : {"a", "b", "c"}) EXPECT_EQ(cells[member][2].AsDouble(), 0.0);
    ASSERT_EQ(cells["total"][2].Type(), plat::VarType::Double);
    // Infinity minus infinity is NaN, which is unequal even to itself. So m2 is left out of the
    // table of expected values and is tested with isnan here, while the finite members give
    // exactly 0.
    EXPECT_TRUE(std::isnan(cells["total"][2].AsDouble()));
  }
}

// The handler runs in the middle of a calculation that is walking the measures, so each edit of
// the list has to be refused with an EplError. The cases run twice: once with the handler catching
// the refusal, and once letting it escape through the calculation.
TEST(FormulaPasses, AnErrorHandlerCannotChangeTheMeasuresOfARunningCalculation) {
  struct TCase {
    const char* Name;
    std::function<void(TplxMeasuresContainer&)> Edit;
  };
  const TCase cases[] = {
      {"delete the failing measure", [](TplxMeasuresContainer& m) { m.DeleteMeasure(1); }},
      {"delete every measure", [](TplxMeasuresContainer& m) { m.DeleteMeasures(); }},
      {"add a measure",
       [](TplxMeasuresContainer& m) { m.AddMeasure(nullptr, "More", "", af_Count); }},
      {"insert a measure",
       [](TplxMeasuresContainer& m) { m.InsertMeasure(nullptr, "First", "", af_Count, 0); }},
      {"move a measure", [](TplxMeasuresContainer& m) { m.MoveMeasure(0, 1); }},
      {"add a calculated measure",
       [](TplxMeasuresContainer& m) {
         m.AddCalcMeasure("Calc", "", af_Formula, "Calc", "Result := 1;");
       }},
  };
  for (const bool caught : {true, false}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.Name << (caught ? ", caught" : ", not caught"));
      TFormulaSlice t(
          "procedure F(var Result: Variant); var z: Integer; begin Result := 1 div z; end;");
      t.AddFormula("Broken", "F");
      std::vector<std::string> refusals;
      int calls = 0;
      // Replaces the recording handler set in the constructor, so t.Errors stays empty in this
      // test and the calls are counted here instead.
      t.slice->OnScriptError = [&](TplxCalcScriptType, const std::string&) {
        ++calls;
        if (!caught) {
          c.Edit(t.C());
          return;
        }
        try {
          c.Edit(t.C());
        } catch (const EplError& e) {
          refusals.push_back(e.what());
        }
      };
      if (caught) {
        t.Calculate();
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_NE(refusals[0].find("calculated"), std::string::npos) << refusals[0];
        // The calculation went on over the list as it was.
        ASSERT_EQ(t.C().GetCount(), 2);
        EXPECT_TRUE(t.C().Finalized());
        EXPECT_DOUBLE_EQ(Number(t.Value(-1, -1, 0, 0, 0)), 188.75);
      } else {
        // The refusal ends the calculation and leaves no cells behind.
        EXPECT_THROW(t.Calculate(), EplError);
        EXPECT_EQ(t.C().GetCount(), 2);
        EXPECT_TRUE(t.C().IsCleared());
        // The formula still divides by zero, so the next calculation fails again. With the handler
        // left in place it would edit the list a second time, throw again, and raise the call
        // count checked at the end.
        t.slice->OnScriptError = nullptr;
        // The exception left through EndUpdate, yet the update must count as closed. Otherwise the
        // next change would only be noted and not calculated.
        EXPECT_EQ(t.slice->ChangeCount(), 0);
        // Any setting that recalculates would do here. It shows that the slice can be used after
        // the aborted run: the cells are built again and the sum has its full value.
        t.slice->SetHideRowZeros(true);
        ASSERT_TRUE(t.C().Finalized());
        EXPECT_DOUBLE_EQ(Number(t.Value(-1, -1, 0, 0, 0)), 188.75);
      }
      EXPECT_EQ(calls, 1);
    }
  }
}

TEST(FormulaPasses, FormulasRunInScriptOrderAndAnUnfinishedReadIsReportedOnce) {
  const std::string script =
      "procedure Twice(var Result: Variant);\nbegin\n"
      "  Result := Measures['Sum of Amount'].Value * 2;\nend;\n"
      "procedure PlusOne(var Result: Variant);\nbegin\n"
      "  Result := Measures['Twice'].Value + 1;\nend;\n"
      "procedure A(var Result: Variant);\nbegin\n  Result := Measures['B'].Value + 1;\nend;\n"
      "procedure B(var Result: Variant);\nbegin\n  Result := Measures['A'].Value + 1;\nend;";
  // Passes the value of measure m together with the sum of the same cell, skipping cells without a
  // sum. The count at the end keeps the check from passing without having compared anything.
  auto expectEveryCell = [](TFormulaSlice& t, std::int16_t m,
                            const std::function<void(const Variant&, double)>& AExpect) {
    int cells = 0;
    t.ForEachCell([&](std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
      const Variant sum = t.Value(b, s, ib, is, 0);
      if (sum.IsEmptyOrNull()) return;
      ++cells;
      AExpect(t.Value(b, s, ib, is, m), sum.AsDouble());
    });
    EXPECT_GT(cells, 10);
  };
  {
    SCOPED_TRACE("PlusOne after Twice by its ScriptOrder");
    TFormulaSlice t(script);
    // PlusOne comes first in the list, at index 1, but its script order of 2 places it after
    // Twice. In the grand total Twice gives 377.5 and PlusOne then reads it and gives 378.5.
    t.AddFormula("PlusOne", "PlusOne")->SetScriptOrder(2);
    t.AddFormula("Twice", "Twice")->SetScriptOrder(1);
    t.Calculate();
    ASSERT_TRUE(t.Errors.empty()) << t.Errors[0].second;
    expectEveryCell(t, 1,
                    [](const Variant& v, double sum) { EXPECT_DOUBLE_EQ(Number(v), 2 * sum + 1); });
  }
  {
    SCOPED_TRACE("PlusOne before Twice");
    TFormulaSlice t(script);
    // Neither formula gets a script order, so they run in the order they were added and PlusOne
    // reads Twice before it is calculated. PlusOne stays empty, one report names Twice, and Twice
    // itself is still worked out in full.
    t.AddFormula("PlusOne", "PlusOne");
    t.AddFormula("Twice", "Twice");
    t.Calculate();
    ASSERT_EQ(t.Errors.size(), 1u);
    EXPECT_EQ(t.Errors[0].first, cst_MeasureFormula);
    EXPECT_NE(t.Errors[0].second.find("Twice"), std::string::npos) << t.Errors[0].second;
    expectEveryCell(t, 1, [](const Variant& v, double) { EXPECT_TRUE(v.IsEmptyOrNull()); });
    expectEveryCell(t, 2,
                    [](const Variant& v, double sum) { EXPECT_DOUBLE_EQ(Number(v), 2 * sum); });
  }
  {
    SCOPED_TRACE("a cycle");
    TFormulaSlice t(script);
    t.AddFormula("A", "A");
    t.AddFormula("B", "B");
    t.Calculate();
    ASSERT_EQ(t.Errors.size(), 1u);
    // A runs first and reads B, which is not finished, so A is the one reported. B then reads A
    // after its failure, and that must not add a second report.
    EXPECT_NE(t.Errors[0].second.find("\"A\" reads the measure \"B\""), std::string::npos)
        << t.Errors[0].second;
    expectEveryCell(t, 1, [](const Variant& v, double) { EXPECT_TRUE(v.IsEmptyOrNull()); });
  }
}

// The first formula assigns the measure object itself, without .Value. That has to be refused as a
// result, while the second formula in the same script still gives the sum.
TEST(FormulaPasses, AFormulaWhoseResultIsAnObjectIsAScriptError) {
  TFormulaSlice t(
      "procedure Obj(var Result: Variant);\nbegin\n  Result := Measures['Sum of Amount'];\nend;\n"
      "procedure Val(var Result: Variant);\nbegin\n"
      "  Result := Measures['Sum of Amount'].Value;\nend;");
  t.AddFormula("Object", "Obj");
  t.AddFormula("Value", "Val");
  t.Calculate();
  ASSERT_EQ(t.Errors.size(), 1u);
  EXPECT_EQ(t.Errors[0].first, cst_MeasureFormula);
  EXPECT_NE(t.Errors[0].second.find("object"), std::string::npos) << t.Errors[0].second;
  t.ForEachCell([&](std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
    EXPECT_TRUE(t.Value(b, s, ib, is, 1).IsEmptyOrNull());
    EXPECT_EQ(t.Value(b, s, ib, is, 2), t.Value(b, s, ib, is, 0));
  });
}

// 4294967296 is 2 to the power of 32, so its low 32 bits are zero. Cut to 32 bits, these indexes
// would become 0 and quietly read an existing item or the current cell; the scripts have to fail
// instead.
TEST(FormulaPasses, AnIndexOutsideThe32BitRangeIsARangeError) {
  const char* const bodies[] = {
      "Result := Measures.Items[4294967296].FieldName;",
      "Result := Dimensions.Items[4294967296].CurrentCaption;",
      "Result := Measures['Sum of Amount'].ColOffsetValue[4294967296];",
      "Result := Measures['Sum of Amount'].ColRowOffsetValue[0, -4294967296];",
      "Result := Measures.DetailValue[4294967296, 'Amount'];",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    TFormulaSlice t(std::string("procedure F(var Result: Variant);\nbegin\n  ") + body + "\nend;");
    t.AddFormula("Wide", "F");
    t.Calculate();
    ASSERT_EQ(t.Errors.size(), 1u);
    EXPECT_NE(t.Errors[0].second.find("out of range"), std::string::npos) << t.Errors[0].second;
    t.ForEachCell([&](std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
      EXPECT_TRUE(t.Value(b, s, ib, is, 1).IsEmptyOrNull());
    });
  }
  // The same indexes within the range read what they name.
  TFormulaSlice t(
      "procedure F(var Result: Variant);\nbegin\n"
      "  Result := Measures.Items[0].FieldName;\nend;");
  t.AddFormula("Narrow", "F");
  t.Calculate();
  ASSERT_TRUE(t.Errors.empty()) << t.Errors[0].second;
  EXPECT_EQ(t.Value(-1, -1, 0, 0, 1), Variant("Sum of Amount"));
}

TEST(FormulaPasses, FormulaDetailKeepsItsStatePerCell) {
  // Counts the records of a cell in its state token, and gives the count
  // in the final call.
  TFormulaSlice t(
      "procedure Count(var Result: Variant; const Final: Boolean);\nbegin\n"
      "  if Final then Result := CustomObject.Value\n"
      "  else CustomObject.Value := CustomObject.Value + 1;\nend;");
  // For this kind of measure the function is called with Final false for the records of a cell,
  // and once more with Final true to give the result. State carried over from one cell to another
  // would make the count larger than that of the Counter measure.
  t.AddFormula("Records", "Count", af_FormulaDetail);
  t.Measures()->AddMeasure(nullptr, "Counter", "", af_Count);
  t.Calculate();
  ASSERT_TRUE(t.Errors.empty()) << t.Errors[0].second;
  int cells = 0;
  t.ForEachCell([&](std::int16_t b, std::int16_t s, std::int32_t ib, std::int32_t is) {
    const Variant count = t.Value(b, s, ib, is, 2);
    if (count.IsEmpty()) return;
    ++cells;
    EXPECT_EQ(Number(t.Value(b, s, ib, is, 1)), Number(count));
  });
  EXPECT_GT(cells, 10);
  EXPECT_EQ(Number(t.Value(-1, -1, 0, 0, 1)), 6);
}

TEST(FormulaPasses, AdditionalTotalFormulas) {
  TFormulaSlice t(
      "procedure Extra(var Result: Variant);\nbegin\n"
      "  Result := Measures.CurrentMeasureName;\nend;");
  // Category goes in at position 0, ahead of Product. It therefore is level 0 of the rows, and
  // Items(0) on the next line finds it.
  t.Y()->InsertField(t.Field("Category"), 0, "", "", true);
  TplxAxisField* category = t.Y()->Fields()->Items(0);
  category->SetAdditionalTotalFunctions({af_Formula});
  category->SetAdditionalTotalScriptFunction("Extra");
  // The rows' grand total has an additional formula without a function.
  t.Y()->SetAdditionalGrandTotalFunctions({af_Formula, af_Max});
  t.Calculate();
  ASSERT_TRUE(t.Errors.empty()) << t.Errors[0].second;
  const bool baseIsX = t.C().BaseAxisIsX();
  // The additional total of each category (level 0 of the rows) against the grand total of the
  // columns.
  const std::int16_t b = baseIsX ? -1 : 0;
  const std::int16_t s = baseIsX ? 0 : -1;
  // The additional total belongs to the rows, so its index 0 goes in the last argument when the
  // rows are the second axis, and in the one before it when they are the base. The script returns
  // the name of the measure being calculated.
  const Variant extra = baseIsX ? t.slice->GetMeasureValueBS(b, s, 0, 0, 0, -1, 0)
                                : t.slice->GetMeasureValueBS(b, s, 0, 0, 0, 0, -1);
  EXPECT_EQ(extra, Variant("Sum of Amount"));
  // No function: the additional formula cells stay empty, and nothing is reported.
  const auto& rowTotals = (baseIsX ? t.C().SaveAdditionalTotalsSecondLevels()
                                   : t.C().SaveAdditionalTotalsBaseLevels())[0];
  // Two additional functions were requested for the grand total, so the position of the formula is
  // searched for and not assumed. A failed search gives the size of the list, which the assertion
  // below rejects before k is used as an index.
  const auto k = static_cast<std::int16_t>(
      std::find(rowTotals.begin(), rowTotals.end(), af_Formula) - rowTotals.begin());
  ASSERT_LT(static_cast<std::size_t>(k), rowTotals.size());
  for (std::int32_t i = 0; i < t.X()->AxisTree(0).Count; ++i) {
    const Variant none = baseIsX ? t.slice->GetMeasureValueBS(0, -1, i, 0, 0, -1, k)
                                 : t.slice->GetMeasureValueBS(-1, 0, 0, i, 0, k, -1);
    EXPECT_TRUE(none.IsEmptyOrNull()) << i;
    // An empty value alone could also mean that no cell was stored. The pointer check shows that
    // the additional total cells do exist and simply hold no formula result.
    EXPECT_NE(baseIsX ? t.C().GetSecondAdditionalTotalCells(0, -1, i, 0, 0, k)
                      : t.C().GetBaseAdditionalTotalCells(-1, 0, 0, i, 0, k),
              nullptr);
  }
}

}  // namespace
