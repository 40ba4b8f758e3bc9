// Axis geometry through a real cube and slice: finding nodes by offset,
// value and path, header cell and level sizes, whole levels collapsed and
// expanded, the level numberings, and adding and removing dimensions.

#include <gtest/gtest.h>

#include <climits>

#include "engine/cube/fields/groups.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/slice/axis_field.h"
#include "platform/rtl/stream.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

// Rows: year, region; the sum of the amount, rows sorted by their totals.
// Axis-tree nodes of the region level (value order under each year):
//   2023: North 0 (38.75), South 1 (12); 2024: East 2 (50), South 3 (16),
//   West 4 (72).
// Sorted: 2023 (50.75), 2024 (138); under 2023 South, North; under 2024
// South, East, West.
struct TYearsAndRegions : TSliceOnDemo {
  TYearsAndRegions() {
    TplxSliceBracket bracket(slice.get());
    Y()->InsertField(Field("#Year_OrderDate"), 0, "", "", true);
    Y()->InsertField(Field("Region"), 1, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Amount", "Amount", af_Sum);
    Measures()->SetContainer(X());
    Y()->SetDefaultTypeSort(md_tsa_ByTotalValue);
    bracket.Close({});
    probe->Reset();
  }
  std::string Region(std::int32_t AIndex) const {
    return AIndex < 0 ? "-" : Y()->GetDisplayValueLI(1, AIndex);
  }
  // The sum of the amount of a row node (against the column grand total).
  plat::Variant Value(std::int16_t ALevel, std::int32_t AIndex) const {
    const bool base = Measures()->BaseContainer() == Y();
    return slice->GetMeasureValueBS(base ? ALevel : std::int16_t{-1},
                                    base ? std::int16_t{-1} : ALevel, base ? AIndex : 0,
                                    base ? 0 : AIndex, 0, -1, -1);
  }
};

TEST(AxisFind, ByOffsetAmongTheSortedSiblings) {
  TYearsAndRegions t;
  const TplxAxisContainer& y = *t.Y();
  ASSERT_EQ(y.AxisTree(1).Count, 5);
  ASSERT_EQ(t.Region(2), "East");
  struct TCase {
    std::int16_t Start, OffsetLevel;
    std::int32_t Index, Offset, Expected;
  };
  const TCase cases[] = {
      {1, 1, 2, 1, 4},    // East -> West: sorted order, not the value order
      {1, 1, 3, 1, 2},    // South 2024 -> East
      {1, 1, 3, -1, -1},  // first of its parent
      {1, 1, 4, 1, -1},   // past the last sibling, though 2024 has a next year
      {1, 1, 0, 1, -1},   // North 2023 is last under 2023; 2024's children stay out
      {1, 1, 1, 1, 0},    // South 2023 -> North 2023
      {1, 0, 1, 1, 3},    // the same region in the next year
      {1, 0, 0, 1, -1},   // 2024 has no North
      {1, 0, 2, -1, -1},  // 2023 has no East
      {0, 0, 0, 1, 1},    // years
      {1, 1, 4, 0, 4},    // no offset
      {1, 1, 4, INT_MIN, -1},
      {1, 1, 4, INT_MAX, -1},
      // Levels and indexes from outside.
      {0, 1, 0, 1, -1},
      {2, 1, 0, 1, -1},
      {1, -1, 0, 1, -1},
      {1, 1, 5, 0, -1},
      {1, 1, -1, 1, -1},
      {1, 1, INT_MAX, 1, -1},
  };
  auto check = [&] {
    for (const TCase& c : cases)
      EXPECT_EQ(y.CellIndexWithOffset(c.Start, c.OffsetLevel, c.Index, c.Offset), c.Expected)
          << c.Start << " " << c.OffsetLevel << " " << c.Index << " " << c.Offset;
  };
  check();
  // A descending field reads its sorted siblings backwards when it shows
  // them; the offsets keep the sorted order.
  auto shown = [&] {
    std::vector<std::string> rows;
    for (std::int32_t v = 0; v < y.GetVisibleNodeCount(); ++v)
      rows.push_back(y.GetDimCaption(1, v));
    return rows;
  };
  const std::vector<std::string> ascending = shown();
  t.Y()->Fields()->Items(0)->SetSortDirection(plsd_Desc);
  t.Y()->Fields()->Items(1)->SetSortDirection(plsd_Desc);
  ASSERT_NE(shown(), ascending);
  check();

  // The formulas' reads move the same way.
  EXPECT_EQ(t.Value(1, 4), Variant(72.0));
  const bool base = t.Measures()->BaseContainer() == t.Y();
  const plat::Variant moved =
      base ? t.slice->GetMeasureValueBSWOffset(1, -1, 2, 0, 0, -1, -1, 1, -1, 1, 0)
           : t.slice->GetMeasureValueBSWOffset(-1, 1, 0, 2, 0, -1, -1, -1, 1, 0, 1);
  EXPECT_EQ(moved, Variant(72.0));
}

TEST(AxisFind, ThroughTheWholeLevelAcrossParents) {
  TYearsAndRegions t;
  const TplxAxisContainer& y = *t.Y();
  // The level in sorted order: South 1, North 0 | South 3, East 2, West 4.
  struct TCase {
    std::int32_t Index, Offset, Expected;
  };
  const TCase cases[] = {
      {0, 1, 3},        {3, -1, 0},       {1, 1, 0},   {1, 3, 2},   {1, 4, 4},
      {1, 5, -1},       {4, -4, 1},       {4, -5, -1}, {2, -2, 0},  {0, 0, 0},
      {4, INT_MIN, -1}, {1, INT_MAX, -1}, {5, 1, -1},  {-1, 1, -1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(y.CellIndexWithOffsetThrough(1, c.Index, c.Offset), c.Expected)
        << c.Index << " " << c.Offset;
  EXPECT_EQ(y.CellIndexWithOffsetThrough(0, 0, 1), 1);
  EXPECT_EQ(y.CellIndexWithOffsetThrough(0, 1, 1), -1);
  EXPECT_EQ(y.CellIndexWithOffsetThrough(-1, 0, 0), -1);
  EXPECT_EQ(y.CellIndexWithOffsetThrough(2, 0, 1), -1);

  // Back to the value order: the level reads 0, 1, 2, 3, 4.
  t.Y()->SetDefaultTypeSort(md_tsa_ByAxisValue);
  EXPECT_EQ(y.CellIndexWithOffsetThrough(1, 1, 1), 2);
  EXPECT_EQ(y.CellIndexWithOffsetThrough(1, 2, -1), 1);
  EXPECT_EQ(y.CellIndexWithOffset(1, 1, 2, 1), 3);

  const bool base = t.Measures()->BaseContainer() == t.Y();
  const plat::Variant moved =
      base ? t.slice->GetMeasureValueBSWOffsetThrough(1, -1, 1, 0, 0, -1, -1, 1, 0)
           : t.slice->GetMeasureValueBSWOffsetThrough(-1, 1, 0, 1, 0, -1, -1, 0, 1);
  EXPECT_EQ(moved, Variant(50.0));  // South 2023 -> East 2024
}

TEST(AxisFind, ByValueAndByAPathOfValues) {
  TYearsAndRegions t;
  const TplxAxisContainer& y = *t.Y();
  const Variant y2023 = y.GetValueLI(0, 0);
  const Variant y2024 = y.GetValueLI(0, 1);
  ASSERT_TRUE(y2023.IsText());
  ASSERT_NE(y2023, y2024);

  // By a path of values: one value per level from the top.
  using TWay = std::vector<Variant>;
  EXPECT_EQ(y.CellIndexWithValues({}), 0);
  EXPECT_EQ(y.CellIndexWithValues(TWay{y2024}), 1);
  EXPECT_EQ(y.CellIndexWithValues(TWay{y2024, Variant("South")}), 3);
  EXPECT_EQ(y.CellIndexWithValues(TWay{y2023, Variant("East")}), -1);
  EXPECT_EQ(y.CellIndexWithValues(TWay{Variant("1999")}), -1);
  EXPECT_EQ(y.CellIndexWithValues(TWay{y2023, Variant("North"), Variant("Bolt")}), -1);
  EXPECT_EQ(y.CellIndexWithValues(TWay{y2023, Variant::OleStr("South")}), 1);

  // By the value of a sibling at the offset level, the same path below it.
  EXPECT_EQ(y.CellIndexWithOffsetOnValue(1, 1, 2, Variant("West")), 4);
  EXPECT_EQ(y.CellIndexWithOffsetOnValue(1, 1, 2, Variant("North")), -1);
  EXPECT_EQ(y.CellIndexWithOffsetOnValue(1, 0, 1, y2024), 3);
  EXPECT_EQ(y.CellIndexWithOffsetOnValue(1, 0, 0, y2024), -1);
  EXPECT_EQ(y.CellIndexWithOffsetOnValue(0, 0, 1, y2023), 0);
  EXPECT_EQ(y.CellIndexWithOffsetOnValue(1, 1, 2, Variant()), 2);
  EXPECT_EQ(y.CellIndexWithOffsetOnValue(1, 1, 9, Variant("West")), -1);
  EXPECT_EQ(y.CellIndexWithOffsetOnValue(0, 1, 0, y2023), -1);

  // The formulas' path reads: South 2024 against the column grand total.
  const bool base = t.Measures()->BaseContainer() == t.Y();
  const TWay way{y2024, Variant("South")};
  const plat::Variant found =
      base ? t.slice->GetMeasureValueBSOnWayValues(0, -1, 0, 0, 0, -1, -1, true, false, way, {})
           : t.slice->GetMeasureValueBSOnWayValues(-1, 0, 0, 0, 0, -1, -1, false, true, {}, way);
  EXPECT_EQ(found, Variant(16.0));
}

TEST(AxisFind, AnAxisWithoutATreeFindsNothing) {
  TSliceOnDemo t;
  const TplxAxisContainer& x = *t.X();
  EXPECT_EQ(x.CellIndexWithValues({}), 0);
  EXPECT_EQ(x.CellIndexWithValues({Variant("North")}), -1);
  EXPECT_EQ(x.CellIndexWithOffset(0, 0, 0, 1), -1);
  EXPECT_EQ(x.CellIndexWithOffsetThrough(0, 0, 1), -1);
  EXPECT_EQ(x.CellIndexWithOffsetOnValue(0, 0, 0, Variant("North")), -1);
}

// Columns: product with the amount and the quantity below each; rows: region.
struct TProductColumns : TSliceOnDemo {
  TProductColumns() {
    TplxSliceBracket bracket(slice.get());
    X()->InsertField(Field("Product"), 0, "", "", true);
    Y()->InsertField(Field("Region"), 0, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Amount", "Amount", af_Sum);
    Measures()->AddMeasure(Field("Quantity"), "Quantity", "Quantity", af_Sum);
    Measures()->SetContainer(X());
    Measures()->SetPosition(1);
    bracket.Close({});
    probe->Reset();
  }
  // The first column of a product for a measure.
  std::int32_t Column(const std::string& AProduct, std::int16_t AMeasure) const {
    const TplxVisibleAxisNodes& list = *X()->VisibleAxisNodes();
    for (std::int32_t v = 0; v < list.Count(); ++v)
      if (list.GetMeasureIndex(v) == AMeasure && list.GetAdditionalTotalIndex(v) == -1 &&
          X()->GetLevelCount() > 0 && X()->LevelOf(list.GetIndex(v)) == 0 &&
          X()->GetDimCaption(0, v) == AProduct)
        return v;
    return -1;
  }
  std::size_t Heard() const { return probe->Heard.size(); }
  bool LastHeard(TplxChangeInSlice AKind) const {
    return !probe->Heard.empty() && probe->Heard.back().Changes.Contains(AKind);
  }
};

TEST(AxisSizes, ACellTakesItsOwnSizeElseItsMeasuresElseTheSlices) {
  TProductColumns t;
  TplxAxisContainer& x = *t.X();
  const auto standard = static_cast<std::int16_t>(t.slice->DefaultColWidth());
  t.Measures()->GetMeasure(0)->SetWidth(static_cast<std::int16_t>(standard + 10));
  const std::int32_t boltAmount = t.Column("Bolt", 0);
  const std::int32_t boltQuantity = t.Column("Bolt", 1);
  ASSERT_GE(boltAmount, 0);
  ASSERT_GE(boltQuantity, 0);
  EXPECT_EQ(x.GetCellSize(boltAmount), standard + 10);
  EXPECT_EQ(x.GetCellSize(boltQuantity), standard);

  t.probe->Reset();
  t.slice->SetColWidth(boltQuantity, 150);
  EXPECT_EQ(t.Heard(), 1u);
  EXPECT_TRUE(t.LastHeard(chs_ColWidth));
  EXPECT_EQ(t.slice->ColWidth(boltQuantity), 150);
  EXPECT_EQ(x.GetCellSize(boltAmount), standard + 10);
  EXPECT_EQ(x.GetCellSize(t.Column("Nut", 1)), standard);
  // The size the cell has anyway clears its own size.
  x.SetCellSize(boltQuantity, standard);
  EXPECT_EQ(t.Heard(), 2u);
  const _plxSourceTreeNode* bolt = x.SourceNodeOf(0, 0);
  ASSERT_NE(bolt, nullptr);
  EXPECT_EQ(x.AxisSourceTree()
                ->SourceTreeLevel(0)
                .FWidths[1][static_cast<std::size_t>(bolt->IndexInProp)],
            0);
  // The measure's size, with no own size stored: no change.
  x.SetCellSize(boltAmount, static_cast<std::int16_t>(standard + 10));
  x.SetCellSize(boltQuantity, standard);
  EXPECT_EQ(t.Heard(), 2u);
  EXPECT_EQ(x.GetCellSize(boltAmount), standard + 10);

  // Positions outside the visible list.
  for (const std::int32_t v : {-1, x.GetVisibleNodeCount(), INT_MAX, INT_MIN}) {
    EXPECT_EQ(x.GetCellSize(v), standard) << v;
    x.SetCellSize(v, 99);
  }
  EXPECT_EQ(t.Heard(), 2u);

  // By node: a negative measure is slot 0, a missing slot is not there.
  x.SetCellSizeByNode(0, bolt->IndexInProp, -1, -1, 70);
  EXPECT_EQ(x.GetCellSize(boltAmount), 70);
  EXPECT_EQ(x.GetCellSizeByNode(0, bolt->IndexInProp, 0, -1), 70);
  EXPECT_EQ(x.GetCellSizeByNode(0, bolt->IndexInProp, 2, -1), standard);
  EXPECT_EQ(x.GetCellSizeByNode(0, bolt->IndexInProp, 0, 0), standard);
  EXPECT_EQ(x.GetCellSizeByNode(0, INT_MAX, 0, -1), standard);
  EXPECT_EQ(x.GetCellSizeByNode(7, 0, 0, -1), standard);
  const std::size_t before = t.Heard();
  x.SetCellSizeByNode(0, bolt->IndexInProp, 2, -1, 80);
  x.SetCellSizeByNode(0, bolt->IndexInProp, 0, 3, 80);
  x.SetCellSizeByNode(-2, 0, 0, -1, 80);
  EXPECT_EQ(t.Heard(), before);

  // Every cell at once, and back to the defaults: always a change.
  x.SetCellsSize(60);
  EXPECT_EQ(x.GetCellSize(boltQuantity), 60);
  EXPECT_EQ(x.GetCellSize(t.Column("Tape", 0)), 60);
  t.probe->Reset();
  t.slice->SetColsWidth(static_cast<std::int16_t>(standard));
  EXPECT_EQ(t.Heard(), 1u);
  EXPECT_TRUE(t.LastHeard(chs_ColWidth));
  EXPECT_EQ(x.GetCellSize(boltAmount), standard + 10);
  EXPECT_EQ(x.GetCellSize(boltQuantity), standard);
  x.SetCellsSize(0);
  EXPECT_EQ(t.Heard(), 2u);

  // Rows: heights, the row default, the row change.
  const auto rowStandard = static_cast<std::int16_t>(t.slice->DefaultRowHeight());
  EXPECT_EQ(t.slice->RowHeight(1), rowStandard);
  t.slice->SetRowHeight(1, 31);
  EXPECT_TRUE(t.LastHeard(chs_RowHeight));
  EXPECT_EQ(t.slice->RowHeight(1), 31);
  EXPECT_EQ(t.slice->RowHeight(2), rowStandard);
  EXPECT_EQ(x.GetCellSize(boltQuantity), standard);
}

TEST(AxisSizes, OwnSizesFollowTheirMeasureAndAdditionalTotalsHaveTheirOwn) {
  TProductColumns t;
  TplxAxisContainer& x = *t.X();
  const auto standard = static_cast<std::int16_t>(t.slice->DefaultColWidth());
  x.SetCellSize(t.Column("Nut", 1), 120);
  t.Measures()->MoveMeasure(1, 0);
  ASSERT_EQ(t.Measures()->GetMeasure(0)->Name(), "Quantity");
  EXPECT_EQ(x.GetCellSize(t.Column("Nut", 0)), 120);
  EXPECT_EQ(x.GetCellSize(t.Column("Nut", 1)), standard);

  // The grand total column of each measure with a maximum beside it.
  TplxSetAgrFunc max;
  max.Include(af_Max);
  x.SetAdditionalGrandTotalFunctions(max);
  const TplxVisibleAxisNodes& list = *x.VisibleAxisNodes();
  std::int32_t extra = -1;
  for (std::int32_t v = 0; v < list.Count() && extra < 0; ++v)
    if (list.GetAdditionalTotalIndex(v) == 0 && list.GetMeasureIndex(v) == 1) extra = v;
  ASSERT_GE(extra, 0);
  ASSERT_EQ(list.GetIndex(extra), 0);
  x.SetCellSize(extra, 45);
  EXPECT_EQ(x.GetCellSize(extra), 45);
  EXPECT_EQ(x.GetCellSizeByNode(-1, 0, 1, 0), 45);
  EXPECT_EQ(x.GetCellSizeByNode(-1, 0, 0, 0), standard);
  EXPECT_EQ(x.GetCellSizeByNode(-1, 0, 1, -1), standard);
}

TEST(AxisSizes, LevelSizesAreTheFieldsTheMeasuresAndTheSubGroupsOwn) {
  TProductColumns t;
  TplxAxisContainer& x = *t.X();
  TplxAxisContainer& y = *t.Y();
  const auto rowStandard = static_cast<std::int16_t>(t.slice->DefaultRowHeight());
  const auto colStandard = static_cast<std::int16_t>(t.slice->DefaultColWidth());
  ASSERT_EQ(x.GetMeasuresLevel(), 1);
  // Column axis: header rows, their heights.
  EXPECT_EQ(x.GetLevelSize(0), rowStandard);
  x.SetLevelSize(0, 40);
  EXPECT_TRUE(t.LastHeard(chs_XHeight));
  EXPECT_EQ(t.Field("Product")->Height(), 40);
  EXPECT_EQ(x.GetLevelSize(0), 40);
  x.SetVisibleLevelSize(1, 33);
  EXPECT_EQ(t.Measures()->Height(), 33);
  EXPECT_EQ(x.GetLevelSize(1), 33);
  // Row axis: header columns, their widths.
  y.SetLevelSize(0, 140);
  EXPECT_TRUE(t.LastHeard(chs_YWidth));
  EXPECT_EQ(t.Field("Region")->Width(), 140);
  EXPECT_EQ(y.GetVisibleLevelSize(0), 140);
  EXPECT_EQ(t.Field("Region")->Height(), 0);
  // The default is stored as no size of the field's own.
  y.SetLevelSize(0, colStandard);
  EXPECT_EQ(t.Field("Region")->Width(), 0);
  EXPECT_EQ(y.GetLevelSize(0), colStandard);
  // Levels that are not there.
  const std::size_t heard = t.Heard();
  for (const std::int16_t level : {-1, 2, SHRT_MAX, SHRT_MIN}) {
    EXPECT_EQ(x.GetLevelSize(level), 0) << level;
    x.SetLevelSize(level, 50);
    x.SetVisibleLevelSize(level, 50);
  }
  EXPECT_EQ(y.GetLevelSize(1), 0);
  EXPECT_EQ(t.Heard(), heard);
}

TEST(AxisSizes, ASubGroupLevelHasTheSubGroupSize) {
  TSliceOnDemo t;
  auto* region = dynamic_cast<TplxCommonSliceCubeField*>(t.Field("Region"));
  region->SetCanGroup(true);
  TplxCommonGroupManager* groups = region->GetGroupManager();
  const std::int32_t ns = groups->CreateGroup("N+S")->Index;
  groups->AddUVInGroup(1, ns);
  groups->AddUVInGroup(2, ns);
  t.X()->InsertField(region, 0, "", "", true);
  t.X()->SetExpandedGroup(0, 0, 0, true);
  TplxAxisContainer& x = *t.X();
  ASSERT_EQ(x.GetLevelCount(), 2);
  ASSERT_EQ(x.AxisSourceTree()->SourceTreeLevel(1).FLevelType, plATLT_SubGroup);
  region->SetHeightSubGroup(27);
  region->SetHeight(41);
  EXPECT_EQ(x.GetLevelSize(0), 41);
  EXPECT_EQ(x.GetLevelSize(1), 27);
  x.SetLevelSize(1, 29);
  EXPECT_EQ(region->HeightSubGroup(), 29);
  EXPECT_EQ(region->Height(), 41);
  // The sub-group level under a plain value holds an empty-value node.
  bool empty = false;
  for (std::int32_t i = 0; i < x.AxisTree(1).Count; ++i)
    if (x.SourceNodeOf(1, i)->NodeType == plATNT_EmptyValue) {
      empty = true;
      EXPECT_TRUE(x.GetValueLI(1, i).IsEmpty());
      EXPECT_EQ(x.GetDisplayValueLI(1, i), "");
    }
  EXPECT_TRUE(empty);
}

// Columns: year, the measures, product.
struct TYearMeasuresProduct : TSliceOnDemo {
  TYearMeasuresProduct() {
    TplxSliceBracket bracket(slice.get());
    X()->InsertField(Field("#Year_OrderDate"), 0, "", "", true);
    X()->InsertField(Field("Product"), 1, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Amount", "Amount", af_Sum);
    Measures()->AddMeasure(Field("Quantity"), "Quantity", "Quantity", af_Sum);
    Measures()->SetContainer(X());
    Measures()->SetPosition(1);
    bracket.Close({});
    probe->Reset();
  }
  const _plxSourceTreeLevel& Level(std::int16_t L) const {
    return X()->AxisSourceTree()->SourceTreeLevel(L);
  }
  // Every state byte of a level's slots has the collapsed bit as asked.
  static bool AllCollapsed(const TplxNodeStates& AStates, bool AValue) {
    for (const std::vector<std::uint8_t>& slot : AStates)
      for (const std::uint8_t state : slot)
        if (((state & stDimCollapsed) != 0) != AValue) return false;
    return !AStates.empty();
  }
};

TEST(AxisLevels, WholeLevelsCollapseAndExpand) {
  TYearMeasuresProduct t;
  TplxAxisContainer& x = *t.X();
  ASSERT_EQ(x.GetMeasuresLevel(), 1);
  ASSERT_EQ(x.RealLevelCount(), 3);
  // The measures level folds the measure positions under the years.
  x.SetExpandedLevel(1, false);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_ExpandXNode});
  EXPECT_TRUE(t.AllCollapsed(t.Level(0).FPropMeasures, true));
  EXPECT_TRUE(t.AllCollapsed(t.Level(0).FPropSelf, false));
  EXPECT_FALSE(x.GetVisibleLevelCollapsed(1));
  x.SetVisibleLevelCollapsed(1, false);
  EXPECT_TRUE(t.AllCollapsed(t.Level(0).FPropMeasures, false));

  // The year level, and its field's flag with it.
  x.SetVisibleLevelCollapsed(0, true);
  EXPECT_TRUE(t.AllCollapsed(t.Level(0).FPropSelf, true));
  EXPECT_EQ(t.Level(0).FCollapsedNodeCount, t.Level(0).FGoodNodeCount);
  EXPECT_TRUE(x.GetVisibleLevelCollapsed(0));
  EXPECT_TRUE(t.Field("#Year_OrderDate")->Collapsed());
  // The product level below is no longer shown.
  EXPECT_EQ(x.GetVisibleIndexOfLevel(2), -1);
  EXPECT_EQ(x.GetIndexOfVisibleLevel(2), -1);
  x.SetExpandedLevel(0, true);
  EXPECT_FALSE(x.GetVisibleLevelCollapsed(0));
  EXPECT_EQ(t.Level(0).FCollapsedNodeCount, 0);
  EXPECT_EQ(x.GetVisibleIndexOfLevel(2), 2);

  // The grand total; levels that are not there change nothing.
  x.SetExpandedLevel(-1, false);
  EXPECT_TRUE(t.AllCollapsed(t.Level(-1).FPropTotalSelf, true));
  x.SetExpandedLevel(-1, true);
  t.probe->Reset();
  for (const std::int16_t level : {3, 9, -2, SHRT_MIN}) {
    x.SetExpandedLevel(level, false);
    EXPECT_FALSE(x.GetVisibleLevelCollapsed(level));
  }
  EXPECT_TRUE(t.probe->Heard.empty());
  // An axis without fields has nothing to fold.
  t.Y()->SetExpandedLevel(-1, false);
  EXPECT_TRUE(t.probe->Heard.empty());
}

TEST(AxisLevels, TheNumberingsMapIntoEachOther) {
  TYearMeasuresProduct t;
  const TplxAxisContainer& x = *t.X();
  struct TCase {
    std::int16_t Level, IndexOfVisible, VisibleIndexOf;
  };
  const TCase cases[] = {{0, 0, 0},   {1, 1, 1},    {2, 2, 2},
                         {3, -1, -1}, {-1, -1, -1}, {SHRT_MAX, -1, -1}};
  for (const TCase& c : cases) {
    EXPECT_EQ(x.GetIndexOfVisibleLevel(c.Level), c.IndexOfVisible) << c.Level;
    EXPECT_EQ(x.GetVisibleIndexOfLevel(c.Level), c.VisibleIndexOf) << c.Level;
  }
  EXPECT_TRUE(x.GetVisibleLevelInfo(1).IsMeasure);
  EXPECT_EQ(x.GetVisibleLevelInfo(2).Level, 1);
  EXPECT_EQ(x.GetLevelOfRegionField(0), 0);
  EXPECT_EQ(x.GetLevelOfRegionField(1), 2);
  EXPECT_EQ(x.GetLevelOfRegionField(2), -1);
  EXPECT_EQ(x.GetLevelOfRegionField(-1), -1);
  EXPECT_EQ(t.Y()->GetLevelOfRegionField(0), -1);

  // A visible entry as a cell position.
  const TplxVisibleAxisNodes& list = *x.VisibleAxisNodes();
  bool seen = false;
  for (std::int32_t v = 0; v < list.Count(); ++v) {
    std::int16_t level = -9, measure = -9, additional = -9;
    std::int32_t index = -9;
    ASSERT_TRUE(x.VisIndexToTreeCellPos(v, level, index, measure, additional));
    EXPECT_EQ(level, x.LevelOf(list.GetIndex(v)));
    EXPECT_EQ(index, x.IndexInLevel(list.GetIndex(v)));
    EXPECT_EQ(measure, list.GetMeasureIndex(v));
    EXPECT_EQ(additional, list.GetAdditionalTotalIndex(v));
    seen = seen || (level == 1 && measure == 1);
  }
  EXPECT_TRUE(seen);
  std::int16_t level = -9, measure = -9, additional = -9;
  std::int32_t index = -9;
  for (const std::int32_t v : {-1, list.Count(), INT_MAX})
    EXPECT_FALSE(x.VisIndexToTreeCellPos(v, level, index, measure, additional));
  EXPECT_EQ(level, -9);
}

TEST(AxisDimensions, AddingAndRemovingKeepsTheOtherFieldsStates) {
  TYearsAndRegions t;
  TplxAxisContainer& y = *t.Y();
  // States of the year field: its level collapsed, its width, its order.
  y.SetVisibleLevelCollapsed(0, true);
  y.SetLevelSize(0, 150);
  y.Fields()->Items(0)->SetSortDirection(plsd_Desc);
  ASSERT_TRUE(t.Field("#Year_OrderDate")->Collapsed());
  auto expectYearKept = [&](std::int16_t ALevel) {
    SCOPED_TRACE(ALevel);
    ASSERT_EQ(y.AxisTree(ALevel).RegionFieldIndex, ALevel);
    EXPECT_TRUE(y.GetVisibleLevelCollapsed(ALevel));
    const _plxSourceTreeLevel& level = y.AxisSourceTree()->SourceTreeLevel(ALevel);
    EXPECT_EQ(level.FCollapsedNodeCount, level.FGoodNodeCount);
    EXPECT_EQ(y.GetLevelSize(ALevel), 150);
    EXPECT_EQ(y.Fields()->Items(ALevel)->SortDirection(), plsd_Desc);
  };

  t.probe->Reset();
  EXPECT_EQ(y.AddDimension(nullptr, "", ""), -1);
  EXPECT_TRUE(t.probe->Heard.empty());
  EXPECT_EQ(y.AddDimension(t.Field("Customer"), "Buyer", "The buyer"), 2);
  EXPECT_TRUE(t.probe->Heard.back().Changes.Contains(chs_CapYAxis));
  EXPECT_EQ(t.Names(&y), (std::vector<std::string>{"#Year_OrderDate", "Region", "Customer"}));
  EXPECT_EQ(y.Fields()->Items(2)->Caption(), "The buyer");
  ASSERT_EQ(y.GetLevelCount(), 3);
  expectYearKept(0);

  y.DeleteDimension(1);
  EXPECT_EQ(t.Names(&y), (std::vector<std::string>{"#Year_OrderDate", "Customer"}));
  expectYearKept(0);
  y.DeleteDimension(5);
  y.DeleteDimension(-1);
  EXPECT_EQ(y.Fields()->Count(), 2);

  y.InsertDimension(t.Field("Product"), 0, "", "");
  EXPECT_EQ(t.Names(&y), (std::vector<std::string>{"Product", "#Year_OrderDate", "Customer"}));
  expectYearKept(1);
  // The measures stay where they are.
  EXPECT_EQ(t.Measures()->Container(), t.X());
}

// Rows: region, sorted by the column of a product; columns: product.
TEST(AxisSelection, ASelectionReadFromALayoutIsCheckedBeforeItSorts) {
  TSliceOnDemo t;
  {
    TplxSliceBracket bracket(t.slice.get());
    t.Y()->InsertField(t.Field("Region"), 0, "", "", true);
    t.X()->InsertField(t.Field("Product"), 0, "", "", true);
    t.Measures()->AddMeasure(t.Field("Amount"), "Amount", "Amount", af_Sum);
    bracket.Close({});
  }
  auto rows = [](const TplxSlice& ASlice) {
    std::vector<std::string> captions;
    const TplxAxisContainer& y = *ASlice.YAxisContainer();
    for (std::int32_t v = 0; v < y.GetVisibleNodeCount(); ++v)
      captions.push_back(y.GetDimCaption(0, v));
    return captions;
  };
  // The Bolt column: South and West sold none and come first.
  t.slice->InternalSetSelected(0, 1, 0, -1, -1);
  ASSERT_EQ(t.X()->GetDisplayValue(0, 1), "Bolt");
  t.Y()->SetDefaultTypeSort(md_tsa_BySelected);
  const std::vector<std::string> byBolt{"Grand total", "South", "West", "North", "East"};
  const std::vector<std::string> byValue{"Grand total", "East", "North", "South", "West"};
  ASSERT_EQ(rows(*t.slice), byBolt);
  plat::MemoryStream out;
  t.slice->SaveToStream(out, {});
  const std::string layout(out.Bytes().begin(), out.Bytes().end());

  struct TCase {
    std::string From, To;
  };
  const TCase cases[] = {
      {"", ""},
      {"xmeasureindex=\"0\"", "xmeasureindex=\"-3\""},
      {"xlevelindex=\"0\"", "xlevelindex=\"70000\""},
      {"xlevelindex=\"0\"", "xlevelindex=\"-2\""},
      {"xindexinlevel=\"0\"", "xindexinlevel=\"99999999\""},
      {"xadditionaltotalindex=\"-1\"", "xadditionaltotalindex=\"-7\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.To);
    std::string text = layout;
    if (!c.From.empty()) {
      const std::size_t at = text.find(c.From);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, c.From.size(), c.To);
    }
    TplxOwned<TplxSlice> other = plxCreate<TplxSlice>(nullptr);
    other->SetCube(t.demo.cube.get());
    plat::MemoryStream in(std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(other->LoadFromStream(in));
    ASSERT_EQ(other->YAxisContainer()->DefaultTypeSort(), md_tsa_BySelected);
    const bool kept = c.From.empty();
    EXPECT_EQ(other->XAxisContainer()->CheckSelected(md_tsa_BySelected), kept);
    EXPECT_EQ(rows(*other), kept ? byBolt : byValue);
  }
}

}  // namespace
