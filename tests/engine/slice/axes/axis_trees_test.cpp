// The axis trees through a real cube and slice: the source tree of value
// combinations with its groups and node states, the axis tree of the nodes
// with good records, and its pre-order cell numbering.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "engine/cube/fields/groups.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_sort_tree.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/base/pass_plan.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

using TPath = std::vector<std::int32_t>;

// The cell arrays of an axis, and the cell number of every node by level.
struct TCells {
  std::vector<std::int32_t> LevelOf, IndexInLevel, IndexOfParent;
  std::vector<std::vector<std::int32_t>> IndexInLastLevel;
  bool operator==(const TCells&) const = default;
};

TCells CellsOf(const TplxAxisContainer& AAxis) {
  TCells cells;
  for (std::int32_t c = 0; c < AAxis.CellsCount(); ++c) {
    cells.LevelOf.push_back(AAxis.LevelOf(c));
    cells.IndexInLevel.push_back(AAxis.IndexInLevel(c));
    cells.IndexOfParent.push_back(AAxis.IndexOfParent(c));
  }
  for (std::int16_t k = 0; k < AAxis.GetLevelCount(); ++k)
    cells.IndexInLastLevel.push_back(AAxis.AxisTree(k).IndexInLastLevel);
  return cells;
}

// What every built axis tree keeps: the cells number the nodes in
// pre-order, and the arrays agree with the node links.
void ExpectConsistentCells(const TplxAxisContainer& AAxis) {
  const std::int16_t n = AAxis.GetLevelCount();
  std::int32_t count = 1;
  for (std::int16_t k = 0; k < n; ++k) {
    count += AAxis.AxisTree(k).Count;
    EXPECT_EQ(AAxis.AxisTree(k).Count, AAxis.AxisSourceTree()->SourceTreeLevel(k).FGoodNodeCount);
  }
  ASSERT_EQ(AAxis.CellsCount(), count);
  ASSERT_EQ(AAxis.LevelOf(0), -1);
  for (std::int32_t c = 1; c < count; ++c) {
    const std::int16_t level = AAxis.LevelOf(c);
    const std::int32_t index = AAxis.IndexInLevel(c);
    ASSERT_EQ(AAxis.AxisTree(level).IndexInLastLevel[static_cast<std::size_t>(index)], c);
    const std::int32_t parent =
        AAxis.AxisTree(level).Nodes[static_cast<std::size_t>(index)].IndParent;
    const std::int32_t parentCell = level == 0
                                        ? 0
                                        : AAxis.AxisTree(static_cast<std::int16_t>(level - 1))
                                              .IndexInLastLevel[static_cast<std::size_t>(parent)];
    ASSERT_EQ(AAxis.IndexOfParent(c), parentCell);
    // Pre-order: a node comes after its parent, its subtree right after it.
    ASSERT_LT(parentCell, c);
    ASSERT_TRUE(AAxis.LevelOf(c - 1) >= level - 1);
  }
}

// The value-index path of a node of the axis tree, from level 0 down.
TPath PathOf(const TplxAxisContainer& AAxis, std::int16_t ALevel, std::int32_t AIndex) {
  TPath path(static_cast<std::size_t>(ALevel) + 1);
  for (std::int16_t k = ALevel; k >= 0; --k) {
    path[static_cast<std::size_t>(k)] = AAxis.SourceNodeOf(k, AIndex)->Index;
    AIndex = AAxis.AxisTree(k).Nodes[static_cast<std::size_t>(AIndex)].IndParent;
  }
  return path;
}

std::vector<std::string> Captions(const TplxAxisContainer& AAxis, std::int16_t ALevel) {
  std::vector<std::string> captions;
  for (std::int32_t i = 0; i < AAxis.AxisTree(ALevel).Count; ++i)
    captions.push_back(AAxis.GetDisplayValueLI(ALevel, i));
  return captions;
}

TEST(AxisTrees, TwoFieldsNumberTheirCellsInPreOrderWhateverTheTotals) {
  // The rows come in an order of their own; the tree sorts them by value.
  TTableCube t({"A", "B"});
  t.Add({Variant("a2"), Variant("b1")});
  t.Add({Variant("a1"), Variant("b2")});
  t.Add({Variant("a1"), Variant("b1")});
  t.Open();
  t.Y()->InsertField(t.Field("A"), 0, "", "", true);
  t.Y()->InsertField(t.Field("B"), 1, "", "", true);
  const TCells expected{
      {-1, 0, 1, 1, 0, 1}, {0, 0, 0, 1, 1, 2}, {-1, 0, 1, 1, 0, 4}, {{1, 4}, {2, 3, 5}}};
  EXPECT_EQ(CellsOf(*t.Y()), expected);
  ExpectConsistentCells(*t.Y());
  EXPECT_EQ(Captions(*t.Y(), 0), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(Captions(*t.Y(), 1), (std::vector<std::string>{"b1", "b2", "b1"}));

  // Totals after, and hiding totals over a single value, only change what is shown.
  t.Y()->SetGrandTotalPosition(pltp_After);
  t.Y()->Fields()->Items(0)->SetTotalPosition(pltp_After);
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    t.slice->SetHideTotalForSingleValue(hide);
    EXPECT_EQ(CellsOf(*t.Y()), expected);
  }
  // A cell seen at a deeper level is its node's total.
  struct TCase {
    std::int16_t Level;
    std::int32_t Cell;
    TplxShowTotalAs ShowTotalAs;
    const char* Caption;
  };
  const TCase cases[] = {{0, 0, sta_AsTotal, "Grand total"},
                         {1, 0, sta_AsTotal, "Grand total"},
                         {0, 3, sta_AsTotal, "a1"},
                         {1, 3, sta_AsTotal, "b2"},
                         {1, 4, sta_AsTotal, "Total"},
                         {1, 4, sta_AsParentValue, "a2"},
                         {1, 4, sta_AsTotalWithParentValue, "Total a2"}};
  for (const TCase& c : cases) {
    t.Y()->SetShowTotalAs(c.ShowTotalAs);
    EXPECT_EQ(t.Y()->GetDisplayValue(c.Level, c.Cell), c.Caption) << c.Level << " " << c.Cell;
  }
  EXPECT_EQ(t.Y()->GetIndexOfTotalInLevel(5, 0), 4);
  EXPECT_EQ(t.Y()->GetIndexOfTotalInLevel(5, -1), 0);
}

TEST(AxisTrees, AnAxisWithoutFieldsOrACubeWithoutRecordsHasTheGrandTotalAlone) {
  {
    TSliceOnDemo t;
    const TplxAxisSourceTree& source = *t.X()->AxisSourceTree();
    EXPECT_EQ(t.X()->CellsCount(), 1);
    EXPECT_EQ(source.GrandTotalNode().Count, 6);
    EXPECT_EQ(source.GoodRecordCount(), 6);
    // Every record is the grand total's: no list per record.
    EXPECT_TRUE(source.Records().empty());
    EXPECT_TRUE(source.RecordLeaves().empty());
  }
  TTableCube t({"A", "B"});
  t.Open();
  t.Y()->InsertField(t.Field("A"), 0, "", "", true);
  const TplxAxisSourceTree& source = *t.Y()->AxisSourceTree();
  EXPECT_EQ(source.LevelCount(), 1);
  EXPECT_EQ(source.SourceTreeLevel(-1).FFullNodeCount, 1);
  EXPECT_EQ(source.SourceTreeLevel(-1).FGoodNodeCount, 1);
  EXPECT_EQ(source.SourceTreeLevel(0).FFullNodeCount, 0);
  EXPECT_TRUE(source.RecordLeaves().empty());
  EXPECT_EQ(t.Y()->CellsCount(), 1);
  EXPECT_EQ(t.Y()->AxisTree(-1).Nodes[0].IndFirst, -1);
}

// Regions in value order: East, North, South, West.
struct TGroupedRegions : TSliceOnDemo {
  TGroupedRegions() {
    region = dynamic_cast<TplxCommonSliceCubeField*>(Field("Region"));
    region->SetCanGroup(true);
    groups = region->GetGroupManager();
    ns = groups->CreateGroup("N+S")->Index;
    groups->AddUVInGroup(1, ns);
    groups->AddUVInGroup(2, ns);
    Y()->InsertField(region, 0, "", "", true);
    Y()->InsertField(Field("Product"), 1, "", "", true);
    probe->Reset();
  }
  TplxCommonSliceCubeField* region = nullptr;
  TplxCommonGroupManager* groups = nullptr;
  std::int32_t ns = -1;
};

TEST(AxisTrees, GroupsStandBeforeThePlainValuesAndTheOtherGroupTakesTheRest) {
  TGroupedRegions t;
  const TplxAxisSourceTree& source = *t.Y()->AxisSourceTree();
  EXPECT_EQ(source.SourceTreeLevel(0).FLevelType, plATLT_HasGroup);
  EXPECT_EQ(Captions(*t.Y(), 0), (std::vector<std::string>{"N+S", "East", "West"}));
  EXPECT_EQ(t.Y()->SourceNodeOf(0, 0)->NodeType, plATNT_GroupValue);
  EXPECT_EQ(t.Y()->SourceNodeOf(0, 1)->NodeType, plATNT_SimpleValue);
  // The products of North and South sales meet under their group.
  EXPECT_EQ(Captions(*t.Y(), 1),
            (std::vector<std::string>{"Bolt", "Glue", "Nut", "Tape", "Bolt", "Nut"}));
  ExpectConsistentCells(*t.Y());

  t.groups->CreateOtherGroup();
  EXPECT_TRUE(t.probe->Heard.back().Changes.Contains(chs_CapYAxis));
  EXPECT_EQ(Captions(*t.Y(), 0), (std::vector<std::string>{"N+S", t.groups->OtherCaption()}));
  EXPECT_EQ(Captions(*t.Y(), 1),
            (std::vector<std::string>{"Bolt", "Glue", "Nut", "Tape", "Bolt", "Nut"}));
  ExpectConsistentCells(*t.Y());
}

TEST(AxisTrees, ExpandingAGroupShowsItsMembersInASubGroupLevel) {
  TGroupedRegions t;
  // The measures after the region level move below the sub-group level.
  t.Measures()->AddMeasure(t.Field("Amount"), "Amount", "", af_Sum);
  t.Measures()->SetContainer(t.Y());
  t.Measures()->SetPosition(1);
  const TplxAxisSourceTree& source = *t.Y()->AxisSourceTree();
  ASSERT_EQ(source.MeasuresLevel(), 1);
  const TCells folded = CellsOf(*t.Y());
  t.probe->Reset();

  t.Y()->SetExpandedGroup(0, 0, 0, true);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_ExpandYGroup});
  EXPECT_EQ(t.probe->Heard[0].Steps, "prepare, order Y, tree Y, matrix, visible X, visible Y");
  ASSERT_EQ(t.Y()->GetLevelCount(), 3);
  EXPECT_EQ(source.SourceTreeLevel(1).FLevelType, plATLT_SubGroup);
  EXPECT_TRUE(source.GSubLevelVisible(0));
  EXPECT_EQ(source.MeasuresLevel(), 2);
  EXPECT_EQ(t.Y()->GetMeasuresLevel(), 2);
  EXPECT_EQ(t.Y()->AxisTree(1).RegionFieldIndex, 0);
  EXPECT_EQ(Captions(*t.Y(), 1), (std::vector<std::string>{"North", "South", "", ""}));
  EXPECT_EQ(t.Y()->SourceNodeOf(1, 2)->NodeType, plATNT_EmptyValue);
  EXPECT_EQ(Captions(*t.Y(), 2),
            (std::vector<std::string>{"Bolt", "Glue", "Nut", "Tape", "Bolt", "Nut"}));
  EXPECT_TRUE(t.Y()->CellPropertiesByNodeSelf(0, 0, 0) & stGExpanded);
  ExpectConsistentCells(*t.Y());
  // Every good record still finds the leaf of its own values.
  for (std::size_t g = 0; g < source.RecordLeaves().size(); ++g) {
    const std::int32_t leaf = source.RecordLeaves()[g];
    EXPECT_EQ(t.Y()->GetDisplayValueLI(2, leaf),
              t.Field("Product")->GetUVCaptionFromRec(static_cast<std::int32_t>(g)));
  }

  // A group already expanded, a plain value, and the measures level change nothing.
  t.probe->Reset();
  t.Y()->SetExpandedGroup(0, 0, 0, true);
  t.Y()->SetExpandedGroup(0, 1, 0, true);
  t.Y()->SetExpandedGroup(2, 0, 0, true);
  EXPECT_TRUE(t.probe->Heard.empty());

  t.Y()->SetExpandedGroup(0, 0, 0, false);
  EXPECT_EQ(t.Y()->GetLevelCount(), 2);
  EXPECT_FALSE(source.GSubLevelVisible(0));
  EXPECT_EQ(source.MeasuresLevel(), 1);
  EXPECT_EQ(CellsOf(*t.Y()), folded);

  // The last group of the level: the OTHER group with East and West.
  t.groups->CreateOtherGroup();
  t.Y()->SetExpandedGroup(0, 1, 0, true);
  EXPECT_EQ(Captions(*t.Y(), 1), (std::vector<std::string>{"", "East", "West"}));
  EXPECT_EQ(Captions(*t.Y(), 2),
            (std::vector<std::string>{"Bolt", "Glue", "Nut", "Tape", "Bolt", "Nut"}));
  ExpectConsistentCells(*t.Y());
  t.Y()->SetExpandedGroup(0, 0, 0, true);
  EXPECT_EQ(Captions(*t.Y(), 1), (std::vector<std::string>{"North", "South", "East", "West"}));
  EXPECT_EQ(Captions(*t.Y(), 2),
            (std::vector<std::string>{"Bolt", "Glue", "Nut", "Tape", "Bolt", "Nut"}));
  EXPECT_EQ(source.SourceTreeLevel(0).FGroupExpandedCount, 2);
  ExpectConsistentCells(*t.Y());
}

TEST(AxisTrees, AGroupOnTheLastLevelPutsItsRecordsUnderItsMembers) {
  TGroupedRegions t;
  t.Y()->RemoveFieldByIndex(1);
  const TplxAxisSourceTree& source = *t.Y()->AxisSourceTree();
  t.Y()->SetExpandedGroup(0, 0, 0, true);
  ASSERT_EQ(t.Y()->GetLevelCount(), 2);
  EXPECT_EQ(Captions(*t.Y(), 1), (std::vector<std::string>{"North", "South", "", ""}));
  ExpectConsistentCells(*t.Y());
  for (std::size_t g = 0; g < source.RecordLeaves().size(); ++g) {
    const std::int32_t leaf = source.RecordLeaves()[g];
    const std::string region = t.region->GetUVCaptionFromRec(static_cast<std::int32_t>(g));
    const bool member = region == "North" || region == "South";
    EXPECT_EQ(t.Y()->GetDisplayValueLI(1, leaf), member ? region : "");
    EXPECT_EQ(t.Y()->GetDisplayValueLI(
                  0, t.Y()->AxisTree(1).Nodes[static_cast<std::size_t>(leaf)].IndParent),
              member ? "N+S" : region);
  }
  t.Y()->SetExpandedGroup(0, 0, 0, false);
  EXPECT_EQ(t.Y()->GetLevelCount(), 1);
  EXPECT_EQ(Captions(*t.Y(), 0), (std::vector<std::string>{"N+S", "East", "West"}));
  EXPECT_EQ(source.SourceTreeLevel(0).Nodes[0].Count, 4);
  ExpectConsistentCells(*t.Y());
}

// The demo slice with Region, Product and Customer on the row axis.
struct TThreeLevels : TSliceOnDemo {
  TThreeLevels() {
    Y()->InsertField(Field("Region"), 0, "", "", true);
    Y()->InsertField(Field("Product"), 1, "", "", true);
    Y()->InsertField(Field("Customer"), 2, "", "", true);
    probe->Reset();
  }
  const _plxSourceTreeLevel& Level(std::int16_t L) const {
    return Y()->AxisSourceTree()->SourceTreeLevel(L);
  }
  bool Collapsed(std::int16_t L, std::int32_t i) const {
    return (Y()->CellPropertiesByNodeSelf(i, L, 0) & stDimCollapsed) != 0;
  }
};

// The sort tree of a rebuild takes memory for its nodes, not a fixed arena:
// small slices rebuild often (every call of the service makes one).
void ExpectSortTreeSizedToTheAxis(const TplxAxisContainer& AAxis) {
  const std::uint64_t cells = static_cast<std::uint64_t>(AAxis.CellsCount()) + 1;
  EXPECT_LE(AAxis.AxisSortTree()->HeapBytes(), 80 * cells);
}

TEST(AxisTrees, PartsAndAttributesPlaceEveryRecordUnderItsOwnValues) {
  // The year and month of the order date and the product's category, each
  // found from the master's value of the record, on one thread and on
  // several however few the records.
  struct TParallel {
    TParallel() { plxSetParallelCalcRecords(1); }
    ~TParallel() { plxSetParallelCalcRecords(0); }
  } parallel;
  for (const std::int32_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    TSliceOnDemo t;
    t.slice->SetCalcThreads(threads);
    const std::vector<std::string> names{"#Year_OrderDate", "#Month_OrderDate", "Category"};
    for (std::size_t k = 0; k < names.size(); ++k)
      t.Y()->InsertField(t.Field(names[k]), static_cast<std::int16_t>(k), "", "", true);
    ASSERT_EQ(t.Y()->GetLevelCount(), 3);
    const TplxRecordIndexes& leaves = t.Y()->AxisSourceTree()->RecordLeaves();
    ASSERT_EQ(leaves.size(), 6u);
    std::set<std::vector<std::string>> paths;
    for (std::size_t g = 0; g < leaves.size(); ++g) {
      std::vector<std::string> path(names.size());
      std::int32_t node = leaves[g];
      for (std::int16_t k = 2; k >= 0; --k) {
        path[static_cast<std::size_t>(k)] = t.Y()->GetDisplayValueLI(k, node);
        EXPECT_EQ(path[static_cast<std::size_t>(k)],
                  t.Field(names[static_cast<std::size_t>(k)])
                      ->GetUVCaptionFromRec(static_cast<std::int32_t>(g)));
        node = t.Y()->AxisTree(k).Nodes[static_cast<std::size_t>(node)].IndParent;
      }
      paths.insert(path);
    }
    EXPECT_EQ(static_cast<std::size_t>(t.Y()->AxisTree(2).Count), paths.size());
  }
}

TEST(AxisTrees, TheSortTreeHoldsNoMoreThanItsNodes) {
  TThreeLevels t;
  ASSERT_GT(t.Y()->CellsCount(), 10);
  ExpectSortTreeSizedToTheAxis(*t.Y());
  ExpectSortTreeSizedToTheAxis(*t.X());
}

TEST(AxisTrees, CollapsingANodeOrALevelKeepsTheCellNumbering) {
  TThreeLevels t;
  const TCells cells = CellsOf(*t.Y());
  const std::int32_t regions = t.Y()->AxisTree(0).Count;
  ASSERT_EQ(regions, 4);

  t.Y()->SetExpanded(0, 1, 0, false);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_ExpandYNode});
  EXPECT_EQ(t.probe->Heard[0].Steps, "visible Y");
  EXPECT_TRUE(t.Collapsed(0, 1));
  EXPECT_EQ(t.Level(0).FCollapsedNodeCount, 1);
  EXPECT_EQ(CellsOf(*t.Y()), cells);
  // Collapsing a collapsed position, or a last-level one, announces nothing.
  t.probe->Reset();
  t.Y()->SetExpanded(0, 1, 0, false);
  t.Y()->SetExpanded(2, 0, 0, false);
  EXPECT_TRUE(t.probe->Heard.empty());
  EXPECT_EQ(t.Level(0).FCollapsedNodeCount, 1);

  // The field's flag follows when every node of its level is collapsed.
  EXPECT_FALSE(t.Field("Region")->Collapsed());
  for (std::int32_t i = 0; i < regions; ++i) t.Y()->SetExpanded(0, i, 0, false);
  EXPECT_TRUE(t.Field("Region")->Collapsed());
  t.Y()->SetExpanded(0, 2, 0, true);
  EXPECT_FALSE(t.Field("Region")->Collapsed());
  EXPECT_EQ(t.Level(0).FCollapsedNodeCount, regions - 1);

  // A whole level through its field.
  t.Field("Region")->SetCollapsed(true);
  EXPECT_EQ(t.Level(0).FCollapsedNodeCount, regions);
  t.Field("Region")->SetCollapsed(false);
  EXPECT_EQ(t.Level(0).FCollapsedNodeCount, 0);
  EXPECT_FALSE(t.Collapsed(0, 1));
  t.probe->Reset();
  t.Field("Product")->SetCollapsed(true);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_ExpandYNode});
  EXPECT_EQ(t.Level(1).FCollapsedNodeCount, t.Level(1).FGoodNodeCount);
  for (std::int32_t i = 0; i < t.Y()->AxisTree(1).Count; ++i) EXPECT_TRUE(t.Collapsed(1, i));
  EXPECT_EQ(CellsOf(*t.Y()), cells);

  // A filter rebuilds the axis tree with its levels: the states stay with
  // their nodes and the cells are numbered again over the nodes left.
  t.Y()->SetExpanded(0, 1, 0, false);          // North
  t.Field("Region")->SetUVFilterOf(0, false);  // East
  ASSERT_EQ(t.Y()->AxisTree(0).Count, 3);
  EXPECT_EQ(t.Y()->GetDisplayValueLI(0, 0), "North");
  EXPECT_TRUE(t.Collapsed(0, 0));
  EXPECT_FALSE(t.Collapsed(0, 1));
  EXPECT_TRUE(t.Field("Product")->Collapsed());
  ExpectConsistentCells(*t.Y());

  // A level left without good records says nothing of its field.
  TplxSliceField* region = t.Field("Region");
  region->BeginUpdateFieldFilter();
  region->SetNoneFilter();
  region->EndUpdateFieldFilter();
  ASSERT_EQ(t.Y()->CellsCount(), 1);
  EXPECT_FALSE(region->Collapsed());
  region->BeginUpdateFieldFilter();
  region->SetAllFilter();
  region->EndUpdateFieldFilter();

  // A refill of the axis takes the collapsed states from the fields' flags.
  t.Y()->InsertField(t.Field("#Month_OrderDate"), 3, "", "", true);
  EXPECT_EQ(t.Level(0).FCollapsedNodeCount, 0);
  EXPECT_EQ(t.Level(1).FCollapsedNodeCount, t.Level(1).FGoodNodeCount);
  EXPECT_TRUE(t.Field("Product")->Collapsed());
  ExpectConsistentCells(*t.Y());
}

// The collapsed state of the region level as a user meets it: the field's
// flag, every region node's byte in every slot, the count of the level, and
// whether anything below the regions is shown.
void ExpectRegionsCollapsed(const TThreeLevels& t, bool ACollapsed) {
  EXPECT_EQ(t.Field("Region")->Collapsed(), ACollapsed);
  const _plxSourceTreeLevel& level = t.Level(0);
  ASSERT_GT(level.FGoodNodeCount, 0);
  for (const std::vector<std::uint8_t>& slot : level.FPropSelf)
    for (std::int32_t i = 0; i < t.Y()->AxisTree(0).Count; ++i)
      EXPECT_EQ((slot[static_cast<std::size_t>(t.Y()->SourceNodeOf(0, i)->IndexInProp)] &
                 stDimCollapsed) != 0,
                ACollapsed)
          << i;
  EXPECT_EQ(level.FCollapsedNodeCount,
            ACollapsed ? level.FGoodNodeCount * level.FCanCollapseNodeMultiplier : 0);
  const TplxVisibleAxisNodes& list = *t.Y()->VisibleAxisNodes();
  bool products = false;
  for (std::int32_t v = 0; v < list.Count(); ++v) products |= t.Y()->LevelOf(list.GetIndex(v)) > 0;
  EXPECT_NE(products, ACollapsed);
}

TEST(AxisTrees, ALevelCollapsedBeforeItHadSlotsTakesTheStateOfItsField) {
  TThreeLevels t;
  // Below the measures the level has one slot per measure: none yet.
  t.Measures()->SetContainer(t.Y());
  t.Measures()->SetPosition(0);
  ASSERT_EQ(t.Level(0).FPropSelfCount, 0);
  t.Field("Region")->SetCollapsed(true);
  t.Measures()->AddMeasure(t.Field("Amount"), "Amount", "", af_Sum);
  ExpectRegionsCollapsed(t, true);
  t.Measures()->AddMeasure(t.Field("Quantity"), "Quantity", "", af_Sum);
  ASSERT_EQ(t.Level(0).FCanCollapseNodeMultiplier, 2);
  ExpectRegionsCollapsed(t, true);
}

TEST(AxisTrees, AValueLetBackInByAFilterJoinsItsCollapsedLevel) {
  TThreeLevels t;
  t.Field("Region")->SetUVFilterOf(0, false);  // East
  t.Field("Region")->SetCollapsed(true);
  // A refill takes the states from the flag, East included.
  t.Y()->InsertField(t.Field("#Month_OrderDate"), 3, "", "", true);
  ASSERT_EQ(t.Y()->AxisTree(0).Count, 3);
  t.Field("Region")->SetUVFilterOf(0, true);
  ASSERT_EQ(t.Y()->AxisTree(0).Count, 4);
  ExpectRegionsCollapsed(t, true);
}

TEST(AxisTrees, NodesExpandedAfterTheMeasuresLeftCountInTheirOwnSlots) {
  TThreeLevels t;
  t.Measures()->AddMeasure(t.Field("Amount"), "Amount", "", af_Sum);
  t.Measures()->AddMeasure(t.Field("Quantity"), "Quantity", "", af_Sum);
  t.Measures()->SetContainer(t.Y());
  t.Measures()->SetPosition(0);
  t.Field("Region")->SetCollapsed(true);
  ExpectRegionsCollapsed(t, true);
  t.Measures()->SetContainer(t.Page());
  ExpectRegionsCollapsed(t, true);
  for (std::int32_t i = 0; i < t.Y()->AxisTree(0).Count; ++i) t.Y()->SetExpanded(0, i, 0, true);
  ExpectRegionsCollapsed(t, false);
  t.Y()->InsertField(t.Field("#Month_OrderDate"), 3, "", "", true);
  ExpectRegionsCollapsed(t, false);
}

TEST(AxisTrees, ALevelExpandedWhileNoRowPassesStaysExpanded) {
  TThreeLevels t;
  t.Measures()->AddMeasure(t.Field("Amount"), "Amount", "", af_Sum);
  t.Measures()->SetContainer(t.Y());
  t.Measures()->SetPosition(0);
  TplxSliceField* region = t.Field("Region");
  auto passAll = [&](bool AAll) {
    region->BeginUpdateFieldFilter();
    if (AAll)
      region->SetAllFilter();
    else
      region->SetNoneFilter();
    region->EndUpdateFieldFilter();
  };
  struct TCase {
    const char* Name;
    std::function<void()> Expand;
  };
  const TCase cases[] = {
      {"through the field", [&] { region->SetCollapsed(false); }},
      {"through the axis", [&] { t.Y()->SetExpandedLevel(1, true); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    region->SetCollapsed(true);
    ExpectRegionsCollapsed(t, true);
    passAll(false);
    ASSERT_EQ(t.Y()->CellsCount(), 1);
    c.Expand();
    EXPECT_FALSE(region->Collapsed());
    passAll(true);
    ExpectRegionsCollapsed(t, false);
    // Also when the rows come back with a refill of the axis.
    region->SetCollapsed(true);
    passAll(false);
    c.Expand();
    t.slice->BeginUpdate();
    passAll(true);
    t.Y()->InsertField(t.Field("#Month_OrderDate"), 3, "", "", true);
    t.slice->EndUpdate();
    ExpectRegionsCollapsed(t, false);
    t.Y()->DeleteDimension(3);
  }
}

TEST(AxisTrees, HiddenPositionsCountOnceAndShowAgainTogether) {
  TThreeLevels t;
  t.Y()->SetHidden(0, 1, 0, false);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_NeedFillVisibleY});
  EXPECT_TRUE(t.Y()->CellPropertiesByNodeSelf(1, 0, 0) & stHidden);
  t.Y()->SetHidden(0, 1, 0, true);
  t.Y()->SetHidden(2, 0, 0, false);
  EXPECT_EQ(t.Y()->GetHiddenCount(), 3);
  EXPECT_TRUE(t.Level(0).FPropTotalSelf[0][1] & stHidden);
  t.probe->Reset();
  t.Y()->SetHidden(0, 1, 0, false);
  EXPECT_TRUE(t.probe->Heard.empty());
  EXPECT_EQ(t.Y()->GetHiddenCount(), 3);

  t.Y()->ShowAllHidden();
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TplxChangesInSlice{chs_NeedFillVisibleY});
  EXPECT_EQ(t.Y()->GetHiddenCount(), 0);
  EXPECT_FALSE(t.Y()->CellPropertiesByNodeSelf(1, 0, 0) & stHidden);
}

TEST(AxisTrees, LevelsAroundTheMeasuresHaveTheirSlotsAndTheMeasurePositions) {
  TThreeLevels t;
  TplxMeasuresContainer& m = *t.Measures();
  m.AddMeasure(t.Field("Amount"), "Amount", "", af_Sum);
  m.AddMeasure(t.Field("Quantity"), "Quantity", "", af_Sum);
  m.SetContainer(t.Y());
  m.SetPosition(1);
  struct TSlots {
    TplxAxisTreeLevelPosType Type;
    std::int16_t Self, Total, Measures;
    std::int32_t Multiplier;
  };
  const TSlots expected[] = {{plATLPT_WMeasures_NotBaseLevel_High_NotLastLevel, 1, 2, 0, 1},
                             {plATLPT_WMeasures_BaseLevel_NotLastLevel, 1, 2, 2, 1},
                             {plATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel, 2, 2, 0, 2},
                             {plATLPT_WMeasures_NotBaseLevel_LastLevel, 2, 0, 0, 0}};
  for (std::int16_t k = -1; k < 3; ++k) {
    SCOPED_TRACE(k);
    const _plxSourceTreeLevel& level = t.Level(k);
    const TSlots& e = expected[k + 1];
    EXPECT_EQ(level.FLevelPosType, e.Type);
    EXPECT_EQ(level.FPropSelfCount, e.Self);
    EXPECT_EQ(level.FPropTotalSelfCount, e.Total);
    EXPECT_EQ(level.FPropMeasuresCount, e.Measures);
    EXPECT_EQ(level.FCanCollapseNodeMultiplier, e.Multiplier);
    EXPECT_EQ(level.FSizeCount, 2);
    EXPECT_EQ(t.Y()->AxisTree(k).LevelPosType, e.Type);
  }
  EXPECT_EQ(t.Y()->RealLevelCount(), 4);
  EXPECT_EQ(t.Y()->GetLevelInfo(1).Level, -2);
  EXPECT_TRUE(t.Y()->GetLevelInfo(1).IsMeasure);
  EXPECT_EQ(t.Y()->GetLevelInfo(2).Level, 1);
  EXPECT_EQ(t.Y()->GetLevelInfo(2).RegionField, t.Y()->Fields()->Items(1));

  // The measures level addresses the measure position under the base node.
  t.Y()->SetExpanded(1, 0, 1, false);
  EXPECT_TRUE(t.Y()->CellPropertiesByNodeMeasures(0, 0, 1) & stDimCollapsed);
  EXPECT_FALSE(t.Y()->CellPropertiesByNodeSelf(0, 0, 0) & stDimCollapsed);
  EXPECT_EQ(t.Level(0).FCollapsedNodeCount, 0);
  // Below the measures each measure has its own states.
  t.Y()->SetExpanded(2, 0, 1, false);
  EXPECT_TRUE(t.Y()->CellPropertiesByNodeSelf(0, 1, 1) & stDimCollapsed);
  EXPECT_FALSE(t.Y()->CellPropertiesByNodeSelf(0, 1, 0) & stDimCollapsed);
  EXPECT_EQ(t.Level(1).FCollapsedNodeCount, 1);

  // A new measure's slots copy slot 0; sizes of the levels start again.
  t.Y()->SetExpanded(2, 1, 0, false);
  t.Y()->AxisSourceTree()->SourceTreeLevel(1).FHeights[0][1] = 40;
  m.AddMeasure(nullptr, "Count", "", af_Count);
  EXPECT_EQ(t.Level(1).FPropSelfCount, 3);
  EXPECT_TRUE(t.Y()->CellPropertiesByNodeSelf(1, 1, 2) & stDimCollapsed);
  EXPECT_FALSE(t.Y()->CellPropertiesByNodeSelf(0, 1, 2) & stDimCollapsed);
  EXPECT_EQ(t.Level(1).FHeights[0][1], 0);
  // Moving a measure takes its states along.
  t.Y()->MeasureMoved(1, 2);
  EXPECT_TRUE(t.Y()->CellPropertiesByNodeSelf(0, 1, 2) & stDimCollapsed);
  EXPECT_FALSE(t.Y()->CellPropertiesByNodeSelf(0, 1, 1) & stDimCollapsed);
  EXPECT_TRUE(t.Y()->CellPropertiesByNodeSelf(1, 1, 1) & stDimCollapsed);
}

// A small random cube: three text fields with few values, some Null.
struct TRandomCube {
  explicit TRandomCube(std::uint32_t ASeed) : rnd(ASeed), table({"F0", "F1", "F2"}) {
    const int rows = static_cast<int>(rnd() % 40);
    for (int r = 0; r < rows; ++r) {
      std::vector<Variant> row;
      for (int f = 0; f < 3; ++f) {
        const int v = static_cast<int>(rnd() % (2 + f * 2));
        row.push_back(v == 0 && f > 0 ? Variant::Null() : Variant("v" + std::to_string(v)));
      }
      table.Add(row);
    }
    table.Open();
  }
  std::mt19937 rnd;
  TTableCube table;
};

TEST(AxisTrees, TheLeavesAreTheValueCombinationsOfTheGoodRecordsInOrder) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    TRandomCube c(seed);
    TTableCube& t = c.table;
    std::vector<TplxSliceField*> fields{t.Field("F0"), t.Field("F1"), t.Field("F2")};
    // Filters on any field, on the axis or not; show-all on some.
    for (TplxSliceField* field : fields) {
      for (std::int32_t u = 0; u < field->GetUVCount(); ++u)
        if (c.rnd() % 5 == 0) field->SetUVFilterOf(u, false);
      if (c.rnd() % 4 == 0) field->SetShowAllValues(true);
    }
    std::shuffle(fields.begin(), fields.end(), c.rnd);
    fields.resize(c.rnd() % 4);
    for (std::size_t i = 0; i < fields.size(); ++i)
      t.Y()->InsertField(fields[i], static_cast<std::int16_t>(i), "", "", true);

    // The oracle: good records are those whose every value passes.
    const std::int32_t records = t.cube->SourceHolder()->RecordsCount();
    std::vector<TPath> combination;  // per good record
    std::vector<std::int32_t> goodRows;
    for (std::int32_t r = 0; r < records; ++r) {
      bool good = true;
      for (const char* name : {"F0", "F1", "F2"})
        good = good && t.Field(name)->GetUVFilterOf(t.Field(name)->GetUVIndexFromRec(r));
      if (!good) continue;
      TPath path;
      for (TplxSliceField* field : fields) path.push_back(field->GetUVIndexFromRec(r));
      combination.push_back(path);
      goodRows.push_back(r);
    }
    ASSERT_EQ(static_cast<std::int32_t>(goodRows.size()), t.slice->FilterManager()->GoodRecCount());
    const std::set<TPath> distinct(combination.begin(), combination.end());

    const TplxAxisContainer& axis = *t.Y();
    ExpectConsistentCells(axis);
    ExpectSortTreeSizedToTheAxis(axis);
    const auto n = static_cast<std::int16_t>(fields.size());
    ASSERT_EQ(axis.GetLevelCount(), n);
    if (n == 0) {
      EXPECT_EQ(axis.CellsCount(), 1);
      continue;
    }
    std::vector<TPath> leaves;
    for (std::int32_t i = 0; i < axis.AxisTree(n - 1).Count; ++i)
      leaves.push_back(PathOf(axis, n - 1, i));
    EXPECT_EQ(leaves, std::vector<TPath>(distinct.begin(), distinct.end()));

    // Each good record sits in the leaf of its values, and the records of
    // one leaf keep their row order.
    const TplxAxisSourceTree& source = *axis.AxisSourceTree();
    const TplxRecordIndexes& recordLeaves = source.RecordLeaves();
    ASSERT_EQ(recordLeaves.size(), goodRows.size());
    for (std::size_t g = 0; g < goodRows.size(); ++g)
      EXPECT_EQ(PathOf(axis, n - 1, recordLeaves[g]), combination[g]);
    for (const _plxSourceTreeNode& node : source.SourceTreeLevel(n - 1).Nodes)
      for (std::int32_t i = node.First + 1; i < node.First + node.Count; ++i)
        EXPECT_LT(source.Records()[static_cast<std::size_t>(i - 1)],
                  source.Records()[static_cast<std::size_t>(i)]);
  }
}

}  // namespace
