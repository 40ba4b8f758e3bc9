// The measures region: its measures and the place of the measures level.

#include "engine/slice/measures/measures_container.h"

#include <gtest/gtest.h>

#include "engine/slice/axes/axis_source_tree.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

using TKinds = TplxChangesInSlice;

// The probe is not reset here: the single alert after the first call shows both that a new slice
// starts silent and that adding a measure is one change. AddMeasure returns the index of the new
// measure, 0 and then 1.
TEST(MeasuresContainer, AddMeasureAppendsInOneChange) {
  TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  EXPECT_EQ(m.AddMeasure(t.Field("Amount"), "Sum of Amount", "Sales", af_Sum), 0);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TKinds{chs_CapMeasures});
  // A counter without a caption is named from the string store.
  EXPECT_EQ(m.AddMeasure(nullptr, "Counter", "", af_Count), 1);
  ASSERT_EQ(m.GetCount(), 2);
  const TplxMeasureField* sales = m.GetMeasure(0);
  EXPECT_EQ(sales->Caption(), "Sales");
  EXPECT_EQ(sales->SliceField(), t.Field("Amount"));
  EXPECT_EQ(sales->AgrFunc(), af_Sum);
  EXPECT_TRUE(sales->Visible());
  EXPECT_EQ(sales->Alignment(), taRightJustify);
  EXPECT_EQ(sales->DefaultTotalPosition(), pltp_After);
  EXPECT_EQ(sales->Region(), rf_CapFacts);
  EXPECT_NE(sales->GetDisplayFormat(), nullptr);
  EXPECT_EQ(m.GetMeasure(1)->Caption(), "Count of (counter)");
  EXPECT_EQ(m.GetVisibleCount(), 2);
  EXPECT_EQ(m.GetVisibleMeasures(1), m.GetMeasure(1));
  // Index 2 lies past the two visible measures and gives null, so a caller can walk the visible
  // measures until it meets null.
  EXPECT_EQ(m.GetVisibleMeasures(2), nullptr);
  EXPECT_EQ(t.slice->FieldsOfRegion(rf_CapFacts), m.MeasureFields());
  // The measures region has a list of fields but no fields container, so code that goes through
  // the regions must be ready for null here.
  EXPECT_EQ(t.slice->ContainerOfRegion(rf_CapFacts), nullptr);
}

// The cases form a chain: each starts where the one before it left the level, so their order
// matters. A move reports the kinds of the place it leaves and of the place it reaches, all in one
// alert.
TEST(MeasuresContainer, MovingTheLevelTellsBothAxes) {
  TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  t.X()->InsertField(t.Field("Region"), 0, "", "", true);
  t.Y()->InsertField(t.Field("Product"), 0, "", "", true);
  m.AddMeasure(t.Field("Amount"), "Sum of Amount", "", af_Sum);
  m.AddMeasure(t.Field("Quantity"), "Sum of Quantity", "", af_Sum);
  struct TCase {
    const char* Name;
    TplxFieldsContainer* To;
    TKinds Kinds;
    std::int16_t XLevels, YLevels;
  };
  const TCase cases[] = {
      {"the page to X",
       t.X(),
       {chs_Fact, chs_Page, chs_MeasuresFieldPosition, chs_XAxis, chs_NeedFillVisibleX},
       2,
       1},
      {"X to Y",
       t.Y(),
       {chs_Fact, chs_XAxis, chs_NeedFillVisibleX, chs_MeasuresFieldPosition, chs_YAxis,
        chs_NeedFillVisibleY},
       1,
       2},
      {"Y to the page",
       t.Page(),
       {chs_Fact, chs_YAxis, chs_NeedFillVisibleY, chs_MeasuresFieldPosition, chs_Page},
       1,
       1},
      {"where it is", t.Page(), {}, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    t.probe->Reset();
    m.SetContainer(c.To);
    EXPECT_EQ(m.Container(), c.To);
    // Moving the level to where it already stands must send no alert at all, not an alert with an
    // empty set.
    if (c.Kinds.Empty()) {
      EXPECT_TRUE(t.probe->Heard.empty());
    } else {
      ASSERT_EQ(t.probe->Heard.size(), 1u);
      EXPECT_EQ(t.probe->Heard[0].Changes, c.Kinds);
    }
    // Each axis holds one field, so a count of 2 means that field plus the measures level. The
    // axis tree then knows both measures; an axis without the level knows none.
    EXPECT_EQ(t.X()->RealLevelCount(), c.XLevels);
    EXPECT_EQ(t.Y()->RealLevelCount(), c.YLevels);
    EXPECT_EQ(t.X()->AxisSourceTree()->MeasuresCount(), c.XLevels == 2 ? 2 : 0);
  }
  // A measure added while the level is on an axis reaches that axis's tree.
  m.SetContainer(t.Y());
  m.AddMeasure(nullptr, "Counter", "", af_Count);
  // The two sums and the new counter make three.
  EXPECT_EQ(t.Y()->AxisSourceTree()->MeasuresCount(), 3);
}

TEST(MeasuresContainer, PositionsOnAnAxisStayWithinItsFields) {
  TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  t.X()->InsertField(t.Field("Region"), 0, "", "", true);
  t.X()->InsertField(t.Field("Product"), 1, "", "", true);
  m.SetContainer(t.X());
  t.probe->Reset();
  // With two fields on X the level can stand at 0, 1 or 2, where 2 is behind the last field. A
  // position of 5 is cut to 2.
  m.SetPosition(5);
  EXPECT_EQ(m.Position(), 2);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes,
            (TKinds{chs_Fact, chs_XAxis, chs_NeedFillVisibleX, chs_MeasuresFieldPosition}));
  EXPECT_EQ(t.X()->GetMeasuresLevel(), 2);
  t.probe->Reset();
  // The cut comes before the comparison with the current position, otherwise 7 would count as a
  // change from 2.
  m.SetPosition(7);  // cut to 2 again: unchanged
  EXPECT_TRUE(t.probe->Heard.empty());
  m.SetPosition(0);
  EXPECT_EQ(t.X()->GetMeasuresLevel(), 0);
  // On the page the position is taken as it is.
  m.SetContainer(t.Page());
  t.probe->Reset();
  m.SetPosition(3);
  // The stored position and the level are separate things on the page: the position keeps the 3,
  // while the level below is 0.
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(t.probe->Heard[0].Changes, (TKinds{chs_Fact, chs_Page, chs_MeasuresFieldPosition}));
  EXPECT_EQ(t.Page()->GetMeasuresLevel(), 0);  // the page holds no fields
}

TEST(MeasuresContainer, WithoutAnActiveCubeTheLevelStaysOnThePage) {
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  // Without a cube the move is ignored rather than refused with an error. AddMeasuresField below
  // leaves the level on the page in the same way and returns 0.
  slice->MeasuresContainer()->SetContainer(slice->XAxisContainer());
  EXPECT_EQ(slice->MeasuresContainer()->Container(), slice->PageContainer());
  EXPECT_EQ(slice->XAxisContainer()->AddMeasuresField(), 0);
  EXPECT_EQ(slice->MeasuresContainer()->Container(), slice->PageContainer());
}

TEST(MeasuresContainer, LevelSizesAtTheSliceDefaultAreStoredAsZero) {
  TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  // A new level has no size of its own, so setting the default changes nothing and sends no alert.
  // The same holds for the default width below, which leaves two alerts: for the height 30 and the
  // width 80.
  m.SetHeight(static_cast<std::int16_t>(t.slice->DefaultRowHeight()));
  EXPECT_TRUE(t.probe->Heard.empty());
  m.SetHeight(30);
  m.SetWidth(static_cast<std::int16_t>(t.slice->DefaultColWidth()));
  m.SetWidth(80);
  EXPECT_EQ(m.Height(), 30);
  EXPECT_EQ(m.Width(), 80);
  ASSERT_EQ(t.probe->Heard.size(), 2u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TKinds{chs_XHeight});
  EXPECT_EQ(t.probe->Heard[1].Changes, TKinds{chs_YWidth});
}

TEST(MeasuresContainer, TheMatrixExistsBetweenARebuildAndTheNextClear) {
  TSliceOnDemo t;
  TplxMeasuresContainer& m = *t.Measures();
  EXPECT_FALSE(m.IsCleared());
  // Axes of equal cell counts: the row axis is the base.
  EXPECT_EQ(m.BaseContainer(), t.Y());
  EXPECT_EQ(m.SecondContainer(), t.X());
  // Closing the cube clears the matrix. It is opened again before the axes are changed, so that
  // the next checks see a rebuilt one.
  t.demo.cube->Close();
  EXPECT_TRUE(m.IsCleared());
  t.demo.cube->Open();
  t.slice->Transpose();
  // Region gives X more cells than the empty Y, so Y is the base because of its size and not just
  // as the choice between equals.
  t.X()->InsertField(t.Field("Region"), 0, "", "", true);
  // The base axis is the one with fewer cells.
  EXPECT_EQ(m.BaseContainer(), t.Y());
  EXPECT_FALSE(m.BaseAxisIsX());
}

}  // namespace
