// The script objects as formulas see them through Measures, Dimensions,
// SliceFields and CustomObject, on a real slice over the demo cube.

#include "engine/slice/script/script_objects.h"

#include <gtest/gtest.h>

#include "engine/slice/base/slice_containers.h"
#include "platform/script/error.h"
#include "tests/engine/slice/script/script_test_support.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

// Customer on the page, Region on the columns, Product on the rows, and two
// measures.
struct TScriptSlice : TSliceOnDemo {
  // The tests below rely on this order: the sum is measure 0 and the counter measure 1, Region is
  // the only column field and Product the only row field. The counter is added without a slice
  // field.
  TScriptSlice() {
    Page()->InsertField(Field("Customer"), 0, "", "Buyer", true);
    X()->InsertField(Field("Region"), 0, "", "", true);
    Y()->InsertField(Field("Product"), 0, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Sum of Amount", "Sales", af_Sum);
    Measures()->AddMeasure(nullptr, "Counter", "", af_Count);
  }
  Variant Eval(const std::string& ABody, const std::string& ADeclarations = "") {
    return EvalOnSlice(*slice, ABody, ADeclarations);
  }
};

// A script body and the Result it must give.
struct TCase {
  // The body doubles as the failure message, which tells the cases of a table apart.
  const char* Body;
  Variant Expected;
};

// Names and captions are found regardless of case. With two measures the valid indexes are 0 and
// 1, so 2 and -1 give nil, as does an unknown name.
TEST(ScriptObjects, MeasuresByNameCaptionAndIndex) {
  TScriptSlice t;
  const TCase cases[] = {
      {"Result := Measures.Count", Variant(std::int64_t{2})},
      {"Result := Measures['sum of AMOUNT'].Caption", Variant("Sales")},
      {"Result := Measures.ItemByCaption['sales'].FieldName", Variant("Sum of Amount")},
      {"Result := Measures.Items[1].FieldName", Variant("Counter")},
      {"Result := Measures.Items[2] = nil", Variant(true)},
      {"Result := Measures.Items[-1] = nil", Variant(true)},
      {"Result := Measures['nothing'] = nil", Variant(true)},
      // One object per measure until the next calculation.
      {"Result := Measures['Counter'] = Measures.Items[1]", Variant(true)},
      {"Result := Measures.CurrentMeasureName", Variant("Sum of Amount")},
      {"Measures.PrepareDetailInfo; Result := Measures.CurrentMeasureIndex",
       Variant(std::int64_t{0})},
  };
  // Each evaluation replaces the slice script and compiles it anew, so a case cannot use script
  // variables of the one before; only the state of the slice carries over.
  for (const TCase& c : cases) EXPECT_EQ(t.Eval(c.Body), c.Expected) << c.Body;
}

TEST(ScriptObjects, ItemsLiveUntilTheNextClear) {
  TScriptSlice t;
  // Keep is a script-level variable, so it outlives the call of F and G can read it later. That
  // holds only while the same program stays compiled, hence the single Compile for both calls.
  SetSliceScript(*t.slice,
                 "var Keep: TMeasure;\n"
                 "procedure F(var Result: Variant); begin Keep := Measures['Counter']; "
                 "Result := Keep.Caption; end;\n"
                 "procedure G(var Result: Variant); begin Result := Keep.Caption; end;");
  IplInterpreter& in = *t.slice->Interpreter();
  ASSERT_TRUE(in.Compile()) << in.GetErrorMsg();
  std::vector<Variant> params{Variant::Null()};
  EXPECT_EQ(in.CallFunction(in.GetFunctionPointer("F"), params), Variant("Count of (counter)"));
  TMeasures& measures = *t.slice->ScriptMeasures();
  // Counter is the second measure of the slice but has index 0 here: the list holds the script
  // objects made so far, and F asked for this one only.
  EXPECT_EQ(measures.IndexOf("COUNTER"), 0);
  measures.ClearItems();
  // ClearItems drops the script objects, not the measures of the slice.
  EXPECT_EQ(measures.IndexOf("Counter"), -1);
  // The script's variable still holds the handle: it leads nowhere now.
  EXPECT_THROW(in.CallFunction(in.GetFunctionPointer("G"), params), plat::script::ScriptError);
  EXPECT_NE(in.GetErrorMsg().find("The object no longer exists"), std::string::npos)
      << in.GetErrorMsg();
}

TEST(ScriptObjects, DimensionsOverPageRowsAndColumns) {
  TScriptSlice t;
  // The three dimensions are numbered across all regions: Customer 0, Product 1 and Region 2. The
  // axis lists count from 0 within their own axis, so index 1 is already past the end of the
  // columns.
  const TCase cases[] = {
      {"Result := Dimensions.Count", Variant(std::int64_t{3})},
      {"Result := Dimensions.Items[0].FieldName + Dimensions.Items[1].FieldName + "
       "Dimensions.Items[2].FieldName",
       Variant("CustomerProductRegion")},
      {"Result := Dimensions.Items[3] = nil", Variant(true)},
      {"Result := Dimensions['region'].Caption", Variant("Region")},
      {"Result := Dimensions.ItemByCaption['buyer'].FieldName", Variant("Customer")},
      {"Result := Dimensions.XAxisItems[0].FieldName + Dimensions.YAxisItems[0].FieldName",
       Variant("RegionProduct")},
      {"Result := Dimensions.XAxisItems[1] = nil", Variant(true)},
      {"Result := Dimensions.XAxisLevelsCount + Dimensions.YAxisLevelsCount",
       Variant(std::int64_t{2})},
      // A page field has no current value.
      {"Result := VarIsNull(Dimensions['Customer'].CurrentValue)", Variant(true)},
      {"Result := Dimensions['Customer'].CurrentCaption = ''", Variant(true)},
      {"Result := Dimensions['Region'].SubGroup = nil", Variant(true)},
      {"Result := Dimensions['Nobody'] = nil", Variant(true)},
  };
  for (const TCase& c : cases) EXPECT_EQ(t.Eval(c.Body), c.Expected) << c.Body;
}

TEST(ScriptObjects, DimensionValuesOfTheCurrentCell) {
  TScriptSlice t;
  // The test sets the current cell by hand through these fields, and every evaluation below reads
  // the position they hold at that moment.
  TDimensions& d = *t.slice->ScriptDimensions();
  // Regions sort East, North, South, West; the second column leaf is North.
  d.FXLevel = 0;
  // Index 1 within level 0 is the second of the sorted regions.
  d.FIndexInXLevel = 1;
  // Level -1 together with the total flag describes the row total. Product then has an Empty
  // value, not the Null that a page field gives.
  d.FYLevel = -1;
  d.FIndexInYLevel = 0;
  d.FTotalOnY = true;
  EXPECT_EQ(t.Eval("Result := Dimensions['Region'].CurrentCaption"), Variant("North"));
  EXPECT_EQ(t.Eval("Result := Dimensions['Region'].Value"), Variant("North"));
  // The row total has no product.
  EXPECT_EQ(t.Eval("Result := VarIsEmpty(Dimensions['Product'].CurrentValue)"), Variant(true));
  // Only the flag for the rows was set, so the column side must still report no total.
  EXPECT_EQ(t.Eval("Result := Dimensions.IsTotalByRow and not Dimensions.IsTotalByCol"),
            Variant(true));
  // The column level is 0 and the row level -1, so 0 * 10 + -1 gives -1.
  EXPECT_EQ(t.Eval("Result := Dimensions.XLevel * 10 + Dimensions.YLevel"),
            Variant(std::int64_t{-1}));
  // Off the tree: nothing, never a read out of bounds.
  d.FIndexInXLevel = 1000;
  // Index 1000 is far past the four regions, and the script receives Empty instead of an error.
  EXPECT_EQ(t.Eval("Result := VarIsEmpty(Dimensions['Region'].CurrentValue)"), Variant(true));
}

TEST(ScriptObjects, SliceFieldsAndTheirCurrentRecord) {
  TScriptSlice t;
  // SliceFields finds a field by name or caption whatever its place in the layout; Region is on
  // the columns while Amount only feeds a measure.
  EXPECT_EQ(t.Eval("Result := SliceFields['region'].FieldName + ' ' + "
                   "SliceFields.ItemByCaption['Amount'].FieldName"),
            Variant("Region Amount"));
  EXPECT_EQ(t.Eval("Result := SliceFields.Count"),
            Variant(std::int64_t{t.slice->SliceFieldCount()}));
  // The count itself is the first index past the end and gives nil.
  EXPECT_EQ(t.Eval("Result := SliceFields.Items[SliceFields.Count] = nil"), Variant(true));
  EXPECT_EQ(t.Eval("Result := SliceFields['Region'].IsFiltered"), Variant(false));
  // FRow chooses the record whose values CurrentValue returns; record 1 is a sale in the South.
  // With -1 there is no current record and the value is Empty.
  t.slice->SliceFields()->FRow = 1;
  EXPECT_EQ(t.Eval("Result := SliceFields['Region'].CurrentValue"), Variant("South"));
  t.slice->SliceFields()->FRow = -1;
  EXPECT_EQ(t.Eval("Result := VarIsEmpty(SliceFields['Region'].CurrentValue)"), Variant(true));
}

TEST(ScriptObjects, AKeptSliceFieldNeverLeadsToFreedMemory) {
  TScriptSlice t;
  SetSliceScript(*t.slice,
                 "var Keep: TplxSliceField;\n"
                 "procedure F(var Result: Variant); begin Keep := SliceFields['Region']; "
                 "Result := Keep.FieldName; end;\n"
                 "procedure G(var Result: Variant); begin Result := Keep.FieldName; end;");
  IplInterpreter& in = *t.slice->Interpreter();
  ASSERT_TRUE(in.Compile()) << in.GetErrorMsg();
  std::vector<Variant> params{Variant::Null()};
  EXPECT_EQ(in.CallFunction(in.GetFunctionPointer("F"), params), Variant("Region"));
  // The slice makes its fields anew; the kept handle either finds a live
  // field where the old one was or fails cleanly.
  t.slice->Clear();
  // Which of the two happens depends on whether a new field was allocated at the old address, so
  // the test accepts both. A returned name must belong to a field the slice has now, and an error
  // must be the one about the lost field.
  try {
    const Variant name = in.CallFunction(in.GetFunctionPointer("G"), params);
    EXPECT_NE(t.slice->SliceFieldByName(name.AsString()), nullptr);
  } catch (const plat::script::ScriptError&) {
    EXPECT_NE(in.GetErrorMsg().find("The slice field no longer exists"), std::string::npos);
  }
}

// The object belongs to the slice, not to the compiled program, so what one script writes is still
// there for the next, although each evaluation compiles a new script.
TEST(ScriptObjects, CustomObjectKeepsWhatTheScriptWrote) {
  TScriptSlice t;
  TplxCustomObject& custom = *t.slice->CustomObject();
  EXPECT_EQ(t.Eval("Result := CustomObject.ValueIsNil"), Variant(true));
  EXPECT_EQ(t.Eval("CustomObject.Value := 123456789012; Result := CustomObject.ValueIsNil"),
            Variant(false));
  // The number is above 4294967295, so it would not survive storage in 32 bits.
  EXPECT_EQ(custom.FValue, 123456789012u);
  custom.FValue = 77;
  // The exchange works the other way too: a value set from C++ is what the script reads.
  EXPECT_EQ(t.Eval("Result := CustomObject.Value"), Variant(std::int64_t{77}));
}

TEST(ScriptObjects, RegionEnumerationIsKnown) {
  TScriptSlice t;
  // Both ordinals are packed into one number: 34 stands for 3 for rf_CapFacts and 4 for rf_None,
  // as long as each is a single digit.
  EXPECT_EQ(t.Eval("Result := Ord(rf_CapFacts) * 10 + Ord(rf_None)"), Variant(std::int64_t{34}));
}

}  // namespace
