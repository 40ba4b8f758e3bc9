// The visible node lists, the sort tree and the header walk through a real
// cube and slice. A text renderer prints the visible list and the walk of
// small layouts, one line per header cell (rectangle, caption, properties),
// and compares them with golden texts in tests/fixtures/engine/slice/walks
// (written again with PLX_UPDATE_GOLDEN=1 in the environment).

#include <gtest/gtest.h>

#include <functional>

#include "engine/cube/fields/groups.h"
#include "engine/slice/axes/axis_sort_tree.h"
#include "engine/slice/rules/top_n.h"
#include "tests/engine/slice/axes/walk_text.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;
using namespace plx_walk_test;

// Rows A > B, columns C > D over three records:
// (a1 b1 c1 d1), (a1 b2 c1 d2), (a2 b1 c2 d1).
struct TPivot {
  TPivot() : t({"A", "B", "C", "D"}) {
    t.Add({Variant("a1"), Variant("b1"), Variant("c1"), Variant("d1")});
    t.Add({Variant("a1"), Variant("b2"), Variant("c1"), Variant("d2")});
    t.Add({Variant("a2"), Variant("b1"), Variant("c2"), Variant("d1")});
    t.Open();
    TplxSliceBracket bracket(t.slice.get());
    t.Y()->InsertField(t.Field("A"), 0, "", "", true);
    t.Y()->InsertField(t.Field("B"), 1, "", "", true);
    t.X()->InsertField(t.Field("C"), 0, "", "", true);
    t.X()->InsertField(t.Field("D"), 1, "", "", true);
    t.slice->SetHideTotalForSingleValue(false);
    bracket.Close({});
  }
  TplxAxisField* Y(std::int32_t i) const { return t.Y()->Fields()->Items(i); }
  TplxAxisField* X(std::int32_t i) const { return t.X()->Fields()->Items(i); }
  TplxMeasuresContainer& M() const { return *t.slice->MeasuresContainer(); }
  // Two counters, "N" and "Lines".
  void AddMeasures() {
    M().AddMeasure(nullptr, "N", "N", af_Count);
    M().AddMeasure(nullptr, "Lines", "Lines", af_Count);
  }
  std::string Text(TplxAxisContainer& AAxis) { return VisibleText(AAxis) + WalkText(AAxis); }
  TTableCube t;
};

std::vector<std::int32_t> Cells(const TplxAxisContainer& AAxis) {
  std::vector<std::int32_t> cells;
  for (std::int32_t i = 0; i < AAxis.VisibleAxisNodes()->Count(); ++i)
    cells.push_back(AAxis.VisibleAxisNodes()->GetIndex(i));
  return cells;
}

// ---------------------------------------------------------------- visible lists

TEST(VisibleLists, TotalsSortAndCollapseDecideTheDisplayOrder) {
  // Cells: 0 grand total, 1 a1, 2 a1/b1, 3 a1/b2, 4 a2, 5 a2/b1.
  struct TCase {
    const char* Name;
    bool HideSingle;
    TplxTotalPosition Position;
    TplxSortDirection BSort;
    bool CollapseA1;
    std::vector<std::int32_t> Cells;
  };
  const TCase cases[] = {
      {"totals after", false, pltp_After, plsd_Asc, false, {2, 3, 1, 5, 4, 0}},
      {"no total over one value", true, pltp_After, plsd_Asc, false, {2, 3, 1, 5, 0}},
      {"B descending", false, pltp_After, plsd_Desc, false, {3, 2, 1, 5, 4, 0}},
      {"a1 collapsed", false, pltp_After, plsd_Asc, true, {1, 5, 4, 0}},
      {"totals before", false, pltp_Before, plsd_Asc, false, {0, 1, 2, 3, 4, 5}},
      {"totals hidden", false, pltp_Hide, plsd_Asc, false, {2, 3, 5}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPivot p;
    // The reverse table answers only for a measure the slice has.
    p.M().AddMeasure(nullptr, "N", "N", af_Count);
    TplxSliceBracket bracket(p.t.slice.get());
    p.t.slice->SetHideTotalForSingleValue(c.HideSingle);
    p.t.Y()->SetGrandTotalPosition(c.Position);
    p.Y(0)->SetTotalPosition(c.Position);
    p.Y(1)->SetSortDirection(c.BSort);
    if (c.CollapseA1) p.t.Y()->SetExpanded(0, 0, 0, false);
    bracket.Close({});
    EXPECT_EQ(Cells(*p.t.Y()), c.Cells);
    // Every shown position stands at the place the reverse table names.
    const TplxVisibleAxisNodes& list = *p.t.Y()->VisibleAxisNodes();
    for (std::int32_t i = 0; i < list.Count(); ++i)
      EXPECT_EQ(list.GetVisibleIndex(list.GetIndex(i), -1, -1), i);
  }
}

TEST(VisibleLists, AnAxisWithoutFieldsShowsItsGrandTotal) {
  TPivot p;
  p.t.Y()->RemoveFieldByIndex(1);
  p.t.Y()->RemoveFieldByIndex(0);
  EXPECT_EQ(Cells(*p.t.Y()), (std::vector<std::int32_t>{0}));
  EXPECT_TRUE(p.t.Y()->AxisTree(-1).Visible);
  // With the measures: one entry per visible measure.
  p.AddMeasures();
  p.M().SetContainer(p.t.Y());
  EXPECT_EQ(VisibleText(*p.t.Y()), "visible: 0/0 0/1\n");
  p.M().GetMeasure(0)->SetVisible(false);
  EXPECT_EQ(VisibleText(*p.t.Y()), "visible: 0/1\n");
  p.M().GetMeasure(1)->SetVisible(false);
  EXPECT_EQ(VisibleText(*p.t.Y()), "visible:\n");
}

// With every record gone (an empty cube, value filters, a top-N filter of
// none) the grid keeps its grand totals and its measures, reading empty, so
// that it still shows the layout.
TEST(VisibleLists, NoGoodRecordKeepsTheGrandTotalsAndTheMeasures) {
  {
    TTableCube t({"A"});
    t.Open();
    t.Y()->InsertField(t.Field("A"), 0, "", "", true);
    EXPECT_EQ(VisibleText(*t.Y()), "visible: 0\n");
    EXPECT_EQ(VisibleText(*t.X()), "visible: 0\n");
    EXPECT_EQ(t.Y()->VisibleAxisNodes()->GetVisibleIndex(0, -1, -1), 0);
  }
  const auto noneOnTop = [](TPivot& p) {
    p.t.slice->TopNs()->SetTopN(p.Y(0), p.M().GetMeasure(0), ttMax, 0, false);
  };
  struct TCase {
    const char* Name;
    std::function<void(TPivot&)> Empty;
    TplxTotalPosition Rows;  // of the rows' grand total
    const char* RowsShown;
  };
  const std::vector<TCase> cases = {
      {"value filters",
       [](TPivot& p) {
         TplxSliceField* a = p.t.Field("A");
         for (std::int32_t u = 0; u < a->GetUVCount(); ++u) a->SetUVFilterOf(u, false);
       },
       pltp_Before, "visible: 0\n"},
      {"a top-N filter of none", noneOnTop, pltp_After, "visible: 0\n"},
      {"a hidden grand total", noneOnTop, pltp_Hide, "visible:\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPivot p;
    p.AddMeasures();
    p.M().SetContainer(p.t.X());
    p.t.Y()->SetGrandTotalPosition(c.Rows);
    c.Empty(p);
    EXPECT_EQ(p.t.slice->TopNs()->GetGoodTopNRecCount(), 0);
    EXPECT_EQ(VisibleText(*p.t.Y()), c.RowsShown);
    EXPECT_EQ(VisibleText(*p.t.X()), "visible: 0/0 0/1\n");
    EXPECT_TRUE(p.t.slice->GetMeasureValueXY(-1, -1, 0, 0, 0, -1, -1).IsEmptyOrNull());
  }
}

TEST(VisibleLists, TheReverseTableAnswersEveryShownCombination) {
  TPivot p;
  p.AddMeasures();
  p.Y(0)->SetAdditionalTotalFunctions({af_Max});
  p.Y(1)->SetAdditionalTotalFunctions({af_Min});
  p.M().SetContainer(p.t.Y());
  const TplxVisibleAxisNodes& list = *p.t.Y()->VisibleAxisNodes();
  ASSERT_GT(list.Count(), 0);
  for (std::int32_t i = 0; i < list.Count(); ++i)
    EXPECT_EQ(
        list.GetVisibleIndex(list.GetIndex(i), static_cast<std::int16_t>(list.GetMeasureIndex(i)),
                             static_cast<std::int16_t>(list.GetAdditionalTotalIndex(i))),
        i)
        << i;
  // A last-level cell for measure 1, whatever additional totals its field has.
  const std::int32_t leaf = 2;
  const std::int32_t at = list.GetVisibleIndex(leaf, 1, -1);
  EXPECT_EQ(list.GetIndex(at), leaf);
  EXPECT_EQ(list.GetMeasureIndex(at), 1);
  // Out of range.
  EXPECT_EQ(list.GetIndex(-1), -1);
  EXPECT_EQ(list.GetIndex(list.Count()), -1);
  EXPECT_EQ(list.GetMeasureIndex(list.Count()), -1);
  EXPECT_EQ(list.GetAdditionalTotalIndex(-1), -1);
  EXPECT_EQ(list.GetVisibleIndex(leaf, 2, -1), 0);
  EXPECT_EQ(list.GetVisibleIndex(p.t.Y()->CellsCount(), 0, -1), 0);

  // A hidden total has no place.
  p.t.Y()->SetHidden(0, 0, 0, true);
  EXPECT_EQ(list.GetVisibleIndex(1, 0, -1), -1);
  EXPECT_GE(list.GetVisibleIndex(1, 1, -1), 0);
}

TEST(VisibleLists, OneMeasureOnTheAxisReadsAsMeasureZero) {
  TPivot p;
  p.M().AddMeasure(nullptr, "N", "N", af_Count);
  p.M().SetContainer(p.t.Y());
  const TplxVisibleAxisNodes& list = *p.t.Y()->VisibleAxisNodes();
  ASSERT_GT(list.Count(), 0);
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.GetMeasureIndex(i), 0);
    EXPECT_EQ(list.GetVisibleIndex(list.GetIndex(i), -1,
                                   static_cast<std::int16_t>(list.GetAdditionalTotalIndex(i))),
              i);
  }
}

// Every cell that reaches the last header row, at the next position, stands
// for one visible position, in the list's order, from any start.
void ExpectClosingCellsAreTheVisibleList(TplxAxisContainer& y, bool AMeasures) {
  const TplxVisibleAxisNodes& list = *y.VisibleAxisNodes();
  ASSERT_GT(list.Count(), 0);
  for (std::int32_t start = 0; start < list.Count(); ++start) {
    SCOPED_TRACE(start);
    std::int32_t next = start;
    y.TraverseAxis(
        0, static_cast<std::int16_t>(y.RealLevelCount() - 1), start,
        [&](TplxAxisContainer*, const TplxSliceDrawHeader& ARec) {
          // A tree's node cell over its measure lines covers
          // positions already drawn.
          if (!ARec.CellProperties.Contains(pca_LastLevel) || ARec.TreeRect.Cell < next - start)
            return false;
          EXPECT_EQ(ARec.TreeRect.Cell, next - start) << CellText(ARec);
          // A tree draws a value over a sub-group level on its own line;
          // the list names the placeholder below it.
          const std::int32_t cell = list.GetIndex(next);
          const bool placeholder =
              cell > 0 && y.IndexOfParent(cell) == ARec.Cell &&
              y.SourceNodeOf(y.LevelOf(cell), y.IndexInLevel(cell))->NodeType == plATNT_EmptyValue;
          EXPECT_TRUE(ARec.Cell == cell || placeholder) << CellText(ARec);
          EXPECT_EQ(ARec.TotalIndex, list.GetAdditionalTotalIndex(next)) << CellText(ARec);
          if (AMeasures) {
            EXPECT_EQ(ARec.MeasureIndex, list.GetMeasureIndex(next)) << CellText(ARec);
          }
          ++next;
          return false;
        });
    EXPECT_EQ(next, list.Count());
  }
}

// ---------------------------------------------------------------- the walk, goldens

TEST(HeaderWalk, TwoFieldsWithTotalsAfter) {
  TPivot p;
  p.t.Y()->SetGrandTotalPosition(pltp_After);
  p.Y(0)->SetTotalPosition(pltp_After);
  ExpectGolden("rows_totals_after", p.Text(*p.t.Y()));
}

TEST(HeaderWalk, TwoFieldsWithTotalsBeforeAndAdditionalTotals) {
  TPivot p;
  p.Y(0)->SetAdditionalTotalFunctions({af_Max, af_Min});
  p.t.Y()->SetAdditionalGrandTotalFunctions({af_Count});
  ExpectGolden("rows_totals_before", p.Text(*p.t.Y()));
}

TEST(HeaderWalk, ColumnsWithTheMeasuresBelow) {
  TPivot p;
  p.AddMeasures();
  p.M().SetContainer(p.t.X());
  p.M().SetPosition(2);
  p.t.X()->SetGrandTotalPosition(pltp_After);
  p.X(0)->SetTotalPosition(pltp_After);
  ExpectGolden("columns_measures_last", p.Text(*p.t.X()));
}

TEST(HeaderWalk, RowsWithTheMeasuresBetweenTheFields) {
  TPivot p;
  p.AddMeasures();
  p.M().SetContainer(p.t.Y());
  p.M().SetPosition(1);
  ExpectGolden("rows_measures_middle", p.Text(*p.t.Y()));
}

TEST(HeaderWalk, RowsWithTheMeasuresAtTheTop) {
  TPivot p;
  p.AddMeasures();
  p.M().SetContainer(p.t.Y());
  p.M().SetPosition(0);
  p.t.Y()->SetGrandTotalPosition(pltp_After);
  ExpectGolden("rows_measures_top", p.Text(*p.t.Y()));
}

TEST(HeaderWalk, ACollapsedNode) {
  TPivot p;
  p.t.Y()->SetExpanded(0, 0, 0, false);
  ExpectGolden("rows_collapsed", p.Text(*p.t.Y()));
}

TEST(HeaderWalk, HiddenPositions) {
  TPivot p;
  // a1/b2 and the total of a2.
  p.t.Y()->SetHidden(1, 1, 0, false);
  p.t.Y()->SetHidden(0, 1, 0, true);
  ExpectGolden("rows_hidden", p.Text(*p.t.Y()));
}

TEST(HeaderWalk, TreeForm) {
  TPivot p;
  p.Y(0)->SetAdditionalTotalFunctions({af_Max});
  p.t.Y()->SetAxisType(at_Tree);
  p.t.Y()->SetExpanded(0, 1, 0, false);
  ExpectGolden("rows_tree", p.Text(*p.t.Y()));
}

TEST(HeaderWalk, TreeFormWithTheMeasures) {
  TPivot p;
  p.AddMeasures();
  p.M().SetContainer(p.t.Y());
  p.M().SetPosition(1);
  p.t.Y()->SetAxisType(at_Tree);
  std::string text = "measures between the fields:\n" + p.Text(*p.t.Y());
  p.M().SetPosition(0);
  text += "measures at the top:\n" + p.Text(*p.t.Y());
  ExpectGolden("rows_tree_measures", text);
}

// Regions East, North, South, West with North and South in one group;
// rows region > product.
struct TGroupedRegions : TSliceOnDemo {
  TGroupedRegions() {
    auto* region = dynamic_cast<TplxCommonSliceCubeField*>(Field("Region"));
    region->SetCanGroup(true);
    TplxCommonGroupManager* groups = region->GetGroupManager();
    const std::int32_t ns = groups->CreateGroup("N+S")->Index;
    groups->AddUVInGroup(1, ns);
    groups->AddUVInGroup(2, ns);
    Y()->InsertField(region, 0, "", "", true);
    Y()->InsertField(Field("Product"), 1, "", "", true);
  }
};

TEST(HeaderWalk, AGroupFoldedAndWithItsMembers) {
  TGroupedRegions t;
  std::string text = "folded:\n" + VisibleText(*t.Y()) + WalkText(*t.Y());
  t.Y()->SetExpandedGroup(0, 0, 0, true);
  text += "members shown:\n" + VisibleText(*t.Y()) + WalkText(*t.Y());
  ExpectGolden("rows_groups", text);
}

// ---------------------------------------------------------------- the walk, start and stop

TEST(HeaderWalk, StartsAtAnyVisiblePositionAndStopsWhenAsked) {
  TPivot p;
  p.t.Y()->SetGrandTotalPosition(pltp_After);
  p.Y(0)->SetTotalPosition(pltp_After);
  TplxAxisContainer& y = *p.t.Y();
  // Visible: a1/b1, a1/b2, a1, a2/b1, a2, grand total.
  std::string text = "from a1/b2:\n" + WalkText(y, 1);
  text += "from the total of a1:\n" + WalkText(y, 2);
  text += "stop after the first cell:\n" + WalkText(y, 0, 1);
  ExpectGolden("rows_start_stop", text);
  // Out of range: nothing.
  EXPECT_EQ(WalkText(y, -1), "");
  EXPECT_EQ(WalkText(y, y.VisibleAxisNodes()->Count()), "");
  std::int32_t calls = 0;
  y.TraverseAxis(1, 0, 0, [&](TplxAxisContainer*, const TplxSliceDrawHeader&) {
    ++calls;
    return false;
  });
  y.TraverseAxis(0, y.RealLevelCount(), 0, [&](TplxAxisContainer*, const TplxSliceDrawHeader&) {
    ++calls;
    return false;
  });
  EXPECT_EQ(calls, 0);
}

TEST(HeaderWalk, AnAxisWithoutHeaderRowsDrawsNothing) {
  TPivot p;
  EXPECT_EQ(p.t.X()->RealLevelCount(), 2);
  p.t.X()->RemoveFieldByIndex(1);
  p.t.X()->RemoveFieldByIndex(0);
  EXPECT_EQ(Cells(*p.t.X()), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(WalkText(*p.t.X()), "");
}

TEST(HeaderWalk, ItsClosingCellsAreTheVisiblePositionsFromAnyStart) {
  // Every cell that reaches the last header row stands for one visible
  // position, in the list's order, whatever the layout and the start.
  struct TLayout {
    const char* Name;
    std::int16_t MeasuresAt;  // -1: not on the rows
    TplxTotalPosition Position;
    TplxAxisType Type;
    bool Collapse, Hide, Additional;
  };
  const TLayout layouts[] = {
      {"plain", -1, pltp_Before, at_Standard, false, false, false},
      {"after", -1, pltp_After, at_Standard, true, false, true},
      {"hidden totals", -1, pltp_Hide, at_Standard, false, true, false},
      {"measures top", 0, pltp_After, at_Standard, false, false, true},
      {"measures middle", 1, pltp_Before, at_Standard, true, false, false},
      {"measures middle after", 1, pltp_After, at_Standard, false, true, true},
      {"measures last", 2, pltp_After, at_Standard, true, false, false},
      {"tree", -1, pltp_Before, at_Tree, true, false, true},
      {"tree measures top", 0, pltp_Before, at_Tree, false, true, false},
      {"tree measures middle", 1, pltp_Before, at_Tree, true, false, false},
  };
  for (const TLayout& l : layouts) {
    SCOPED_TRACE(l.Name);
    TPivot p;
    TplxAxisContainer& y = *p.t.Y();
    if (l.MeasuresAt >= 0) {
      p.AddMeasures();
      p.M().SetContainer(&y);
      p.M().SetPosition(l.MeasuresAt);
    }
    y.SetGrandTotalPosition(l.Position);
    p.Y(0)->SetTotalPosition(l.Position);
    y.SetAxisType(l.Type);
    if (l.Additional) p.Y(0)->SetAdditionalTotalFunctions({af_Max});
    if (l.Collapse) y.SetExpanded(0, 1, 0, false);
    if (l.Hide) y.SetHidden(1, 1, 0, false);
    ExpectClosingCellsAreTheVisibleList(y, l.MeasuresAt >= 0);
  }
}

TEST(HeaderWalk, GroupLayoutsCloseOnTheVisiblePositions) {
  for (const TplxAxisType type : {at_Standard, at_Tree}) {
    for (const std::int16_t measuresAt : {-1, 1, 2}) {
      SCOPED_TRACE(std::to_string(type) + " " + std::to_string(measuresAt));
      TGroupedRegions t;
      TplxAxisContainer& y = *t.Y();
      if (measuresAt >= 0) {
        t.Measures()->AddMeasure(t.Field("Amount"), "Amount", "", af_Sum);
        t.Measures()->AddMeasure(t.Field("Quantity"), "Quantity", "", af_Sum);
        t.Measures()->SetContainer(&y);
        t.Measures()->SetPosition(measuresAt);
      }
      y.SetAxisType(type);
      ExpectClosingCellsAreTheVisibleList(y, measuresAt >= 0);
      y.SetExpandedGroup(0, 0, 0, true);
      ExpectClosingCellsAreTheVisibleList(y, measuresAt >= 0);
      y.SetExpanded(0, 1, 0, false);
      ExpectClosingCellsAreTheVisibleList(y, measuresAt >= 0);
    }
  }
}

// ---------------------------------------------------------------- the sort tree

TEST(SortTree, MirrorsTheAxisTreeInValueOrder) {
  TPivot p;
  const _plxSTNode* root = p.t.Y()->AxisSortTree()->RootNode();
  ASSERT_EQ(root->Count, 2);
  EXPECT_EQ(root->FLevel, -1);
  EXPECT_EQ(root->Nodes[0]->FLevel, 0);
  EXPECT_EQ(root->Nodes[0]->FIndex, 0);
  EXPECT_EQ(root->Nodes[1]->FIndex, 1);
  ASSERT_EQ(root->Nodes[0]->Count, 2);
  EXPECT_EQ(root->Nodes[1]->Count, 1);
  // The last level keeps no lists.
  EXPECT_EQ(root->Nodes[0]->Nodes[0]->Count, 0);
  EXPECT_EQ(root->Nodes[0]->Nodes[0]->Nodes, nullptr);
}

}  // namespace
