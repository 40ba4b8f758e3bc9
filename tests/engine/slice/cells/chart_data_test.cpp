// Chart data and the charts element through a real cube and slice. The
// chart is a small listener of the slice that implements IplxChart and
// records what it is given.

#include "engine/slice/cells/chart_data.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/cube/base/xml.h"
#include "engine/slice/slice/axis_field.h"
#include "platform/rtl/stream.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

// Rows S on Y, columns C on X, over five records; M1 sums V, M2 counts.
// Sums: S1/C1 1, S1/C2 2, S2/C1 4, S2/C2 24; counts 1, 1, 1, 2. AThirdRow adds
// S3/C1 32.
struct TPivot2x2 {
  // Each amount is a different power of two, so a sum tells exactly which records went into it: 28
  // can only be 4 + 8 + 16, the row of S2, and 26 only 2 + 8 + 16, the column of C2. Keep new
  // amounts to unused powers or a wrong cell may show a right-looking number.
  explicit TPivot2x2(bool AThirdRow = false)
      : t({{"S", FieldType::ftString, 20},
           {"C", FieldType::ftString, 20},
           {"V", FieldType::ftInteger}}) {
    t.Add({Variant("S1"), Variant("C1"), Variant(1)});
    t.Add({Variant("S1"), Variant("C2"), Variant(2)});
    t.Add({Variant("S2"), Variant("C1"), Variant(4)});
    t.Add({Variant("S2"), Variant("C2"), Variant(8)});
    // The second record in S2/C2 gives that cell a count of 2. Without it M2 would be 1 in all
    // four cells, and values read from the wrong cell would go unnoticed.
    t.Add({Variant("S2"), Variant("C2"), Variant(16)});
    // S3 gets a record under C1 only, which leaves S3/C2 as a cell without data.
    if (AThirdRow) t.Add({Variant("S3"), Variant("C1"), Variant(32)});
    t.Open();
    TplxSliceBracket bracket(t.slice.get());
    t.Y()->InsertField(t.Field("S"), 0, "", "", true);
    t.X()->InsertField(t.Field("C"), 0, "", "", true);
    t.Measures()->AddMeasure(t.Field("V"), "M1", "M1", af_Sum);
    t.Measures()->AddMeasure(nullptr, "M2", "M2", af_Count);
    bracket.Close({});
  }

  // One line per call: "categories | series | values | series index".
  std::vector<std::string> Log(const TplxChartParam& AParam) {
    std::vector<std::string> log;
    // The callback fills the local log by reference, so the lines come out in the order in which
    // the slice made the calls.
    t.slice->GetChartData(
        AParam, [&](TplxSlice* Sender, TplxTypeChartData AType,
                    const std::vector<std::string>& AData1, const std::vector<std::string>& AData2,
                    const std::vector<Variant>& AValues, std::int32_t ASerIndex) {
          EXPECT_EQ(Sender, t.slice.get());
          EXPECT_EQ(AType, AParam.TypeChartData);
          std::ostringstream line;
          auto list = [&](const std::vector<std::string>& AItems) {
            for (std::size_t i = 0; i < AItems.size(); ++i) line << (i > 0 ? "," : "") << AItems[i];
          };
          list(AData1);
          line << " | ";
          list(AData2);
          line << " | ";
          // An empty value is written as "-", which keeps a missing cell apart from a zero and
          // from an empty list; an empty list leaves its place between the bars blank.
          for (std::size_t i = 0; i < AValues.size(); ++i)
            line << (i > 0 ? "," : "") << (AValues[i].IsEmpty() ? "-" : AValues[i].AsString());
          line << " | " << ASerIndex;
          log.push_back(line.str());
        });
    return log;
  }

  TTableCube t;
};

// ASeriesCount and ACategoriesCount are numbers of axis levels, not of items: 1 takes the single
// field of an axis, 0 folds the whole axis into "Total". AMeasure picks the measure by index in
// the axis by axis cases, where 0 gives M1 and 1 gives M2.
TplxChartParam Param(TplxTypeChartData AType, TplxAxisRegion ASeries, std::int32_t ASeriesCount,
                     TplxAxisRegion ACategories, std::int32_t ACategoriesCount,
                     std::int32_t AMeasure = 0) {
  return {AType, ASeries, ASeriesCount, ACategories, ACategoriesCount, AMeasure};
}

using TLog = std::vector<std::string>;

// The expected lines of the same two requests for one row count of the pivot.
struct TCaseLogs {
  bool ThirdRow;
  TLog AxisAxis;
  TLog MeasuresAxis;
};

// Axis by axis first announces the series, one call each with an empty value and index -1, then
// sends one value per call, with the categories as the outer loop and the series index saying
// where the value belongs. The orders with measures send both measures of a category or series in
// a single call and keep the index at -1.
TEST(ChartData, EveryOrderStreamsTheSeriesCategoriesAndValuesOfTheSlice) {
  struct TCase {
    const char* Name;
    TplxChartParam Param;
    TLog Log;
  };
  // Totals can be checked by hand from the cells: C1 over all rows is 1 + 4 = 5 from 2 records, C2
  // is 2 + 24 = 26 from 3. With the X axis folded, S1 is 1 + 2 = 3 and S2 is 4 + 24 = 28. The last
  // four cases ask for something the slice cannot give and expect no call at all, not even the
  // announcement of the series.
  const TCase cases[] = {
      {"axis by axis, series on Y",
       Param(tcd_ByAxisAxis, ar_RowAxis, 1, ar_ColAxis, 1),
       {" | S1 | - | -1", " | S2 | - | -1", "C1 |  | 1 | 0", "C1 |  | 4 | 1", "C2 |  | 2 | 0",
        "C2 |  | 24 | 1"}},
      {"axis by axis, series on X, second measure",
       Param(tcd_ByAxisAxis, ar_ColAxis, 1, ar_RowAxis, 1, 1),
       {" | C1 | - | -1", " | C2 | - | -1", "S1 |  | 1 | 0", "S1 |  | 1 | 1", "S2 |  | 1 | 0",
        "S2 |  | 2 | 1"}},
      {"axis by axis, one series over the whole X axis",
       Param(tcd_ByAxisAxis, ar_ColAxis, 0, ar_RowAxis, 1),
       {" | Total | - | -1", "S1 |  | 3 | 0", "S2 |  | 28 | 0"}},
      {"axis by axis, one category over the whole X axis",
       Param(tcd_ByAxisAxis, ar_RowAxis, 1, ar_ColAxis, 0),
       {" | S1 | - | -1", " | S2 | - | -1", "Total |  | 3 | 0", "Total |  | 28 | 1"}},
      {"axis by measures",
       Param(tcd_ByAxisMeasures, ar_RowAxis, 0, ar_ColAxis, 1),
       {"C1 | M1,M2 | 5,2 | -1", "C2 | M1,M2 | 26,3 | -1"}},
      {"measures by axis",
       Param(tcd_ByMeasuresAxis, ar_ColAxis, 1, ar_RowAxis, 0),
       {"M1,M2 | C1 | 5,2 | -1", "M1,M2 | C2 | 26,3 | -1"}},
      {"measures by the Y axis",
       Param(tcd_ByMeasuresAxis, ar_RowAxis, 1, ar_ColAxis, 0),
       {"M1,M2 | S1 | 3,2 | -1", "M1,M2 | S2 | 28,3 | -1"}},
      {"axis by measures without levels",
       Param(tcd_ByAxisMeasures, ar_ColAxis, 0, ar_RowAxis, 0),
       {"Total | M1,M2 | 31,5 | -1"}},
      {"series and categories on one axis",
       Param(tcd_ByAxisAxis, ar_RowAxis, 1, ar_RowAxis, 1),
       {}},
      {"no such visible measure", Param(tcd_ByAxisAxis, ar_RowAxis, 1, ar_ColAxis, 1, 2), {}},
      {"more series levels than the axis has",
       Param(tcd_ByAxisAxis, ar_RowAxis, 2, ar_ColAxis, 1),
       {}},
      {"more category levels than the axis has",
       Param(tcd_ByAxisMeasures, ar_RowAxis, 0, ar_ColAxis, 2),
       {}},
  };
  // One pivot serves all the cases, so each request also runs after whatever the earlier ones left
  // in the slice.
  TPivot2x2 p;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(p.Log(c.Param), c.Log);
  }
}

TEST(ChartData, ValuesLandOnTheRightCellWhicheverAxisIsTheMatrixBase) {
  // The axis with fewer cells is the matrix's base: a third row turns it.
  const TCaseLogs cases[] = {
      {false,
       {" | S1 | - | -1", " | S2 | - | -1", "C1 |  | 1 | 0", "C1 |  | 4 | 1", "C2 |  | 2 | 0",
        "C2 |  | 24 | 1"},
       {"M1,M2 | S1 | 3,2 | -1", "M1,M2 | S2 | 28,3 | -1"}},
      {true,
       {" | S1 | - | -1", " | S2 | - | -1", " | S3 | - | -1", "C1 |  | 1 | 0", "C1 |  | 4 | 1",
        "C1 |  | 32 | 2", "C2 |  | 2 | 0", "C2 |  | 24 | 1", "C2 |  | - | 2"},
       {"M1,M2 | S1 | 3,2 | -1", "M1,M2 | S2 | 28,3 | -1", "M1,M2 | S3 | 32,1 | -1"}},
  };
  // Remembers which axis was the base in each run, for the check after the loop.
  std::vector<bool> bases;
  for (const TCaseLogs& c : cases) {
    SCOPED_TRACE(c.ThirdRow ? "three rows" : "two rows");
    TPivot2x2 p(c.ThirdRow);
    bases.push_back(p.t.Measures()->BaseAxisIsX());
    // With three rows, S3/C2 still gets its own call with an empty value and series index 2, so
    // the categories keep the same number of points in every series.
    EXPECT_EQ(p.Log(Param(tcd_ByAxisAxis, ar_RowAxis, 1, ar_ColAxis, 1)), c.AxisAxis);
    EXPECT_EQ(p.Log(Param(tcd_ByMeasuresAxis, ar_RowAxis, 1, ar_ColAxis, 0)), c.MeasuresAxis);
  }
  // Guards the test itself: if both pivots had the same base axis, the logs above could match
  // while one of the two matrix layouts went untested.
  EXPECT_NE(bases[0], bases[1]);
}

TEST(ChartData, ADescendingFieldArrivesReversedAndHiddenValuesStillArrive) {
  TPivot2x2 p;
  TplxSliceBracket bracket(p.t.slice.get());
  p.t.X()->Fields()->Items(0)->SetSortDirection(plsd_Desc);
  bracket.Close({});
  // C1 hidden from the grid: charts still get it.
  p.t.X()->SetHidden(0, 0, 0, false);
  // Only the order of the calls turns round; 26,3 stays with C2 and 5,2 with C1.
  EXPECT_EQ(p.Log(Param(tcd_ByAxisMeasures, ar_RowAxis, 0, ar_ColAxis, 1)),
            (TLog{"C2 | M1,M2 | 26,3 | -1", "C1 | M1,M2 | 5,2 | -1"}));
}

TEST(ChartData, NothingIsProducedWithoutAnActiveCubeOrRecords) {
  TplxOwned<TplxSlice> alone = plxCreate<TplxSlice>(nullptr);
  int calls = 0;
  // Zero levels on both axes is a request that an open pivot answers with one "Total" line, as the
  // case without levels shows with the axes swapped. The silence here therefore comes from the
  // absent cube, not from the parameters.
  alone->GetChartData(Param(tcd_ByAxisMeasures, ar_RowAxis, 0, ar_ColAxis, 0),
                      [&](auto&&...) { ++calls; });
  EXPECT_EQ(calls, 0);

  // Here the layout and the measures are in place and only the cube is closed.
  TPivot2x2 p;
  p.t.cube->Close();
  EXPECT_TRUE(p.Log(Param(tcd_ByAxisMeasures, ar_RowAxis, 0, ar_ColAxis, 0)).empty());
}

// ---------------------------------------------------------------- the charts element

// A chart component: a listener of the slice with one setting of its own.
class TChart : public TComponent, public IplxChart {
 public:
  // Registering with the slice's listeners is all it takes to be counted by its charts manager.
  // The chart has no owner component, so whoever holds the TplxOwned decides how long it lives.
  TChart(TplxSlice* ASlice, std::string AStyle)
      : TComponent(nullptr), Style(std::move(AStyle)), FSlice(ASlice) {
    ASlice->ListnersManager()->AddListner(this);
  }
  // Deregisters only while the slice still exists; Notification clears FSlice when the slice goes
  // first, and without that test the destructor would call into a destroyed object.
  ~TChart() override {
    if (FSlice != nullptr) FSlice->ListnersManager()->RemoveListner(this);
  }
  void SaveToXMLItem(TplxXMLItem& AItem) override {
    AItem.SetName("chart");
    AItem.SetProp("style", Style);
  }
  void LoadFromXMLItem(const TplxXMLItem& AItem) override {
    Style = AItem.Prop("style");
    // Counts the loads, so that a test can prove that none took place.
    ++Loads;
  }

  std::string Style;
  int Loads = 0;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    if (AOperation == opRemove && AComponent == FSlice) FSlice = nullptr;
  }

 private:
  TplxSlice* FSlice;
};

using TCharts = std::vector<TplxOwned<TChart>>;

// ACount is the total to reach, not a number to add: with one chart present and a count of 3 it
// creates two, and with enough charts it does nothing. New charts carry the style "none", which
// makes a chart that has read no element visible in the results.
void Attach(TCharts& ACharts, TplxSlice* ASlice, int ACount) {
  while (static_cast<int>(ACharts.size()) < ACount)
    ACharts.push_back(plxCreate<TChart>(ASlice, "none"));
}

TEST(ChartsElement, ChartsTravelWithTheLayoutAndComeBackInOrder) {
  TPivot2x2 p;
  TCharts charts;
  charts.push_back(plxCreate<TChart>(p.t.slice.get(), "bar"));
  charts.push_back(plxCreate<TChart>(p.t.slice.get(), "pie"));
  ASSERT_EQ(p.t.slice->ChartsManager()->Count(), 2);
  // Listeners that are no charts do not count.
  TplxOwned<TSliceProbe> probe = plxCreate<TSliceProbe>(p.t.slice.get());
  EXPECT_EQ(p.t.slice->ChartsManager()->Count(), 2);
  // Index 2 is one past the last chart and gives null.
  EXPECT_EQ(p.t.slice->ChartsManager()->Chart(2), nullptr);

  plat::MemoryStream stream;
  p.t.slice->SaveToStream(stream, {plxiss_Charts});
  TplxXMLDocument doc;
  // Saving left the position behind the written data, so the stream is rewound before it is read.
  stream.SetPosition(0);
  doc.LoadFromStream(stream);
  const TplxXMLItem& root = *doc.Root();
  const std::int32_t at = root.Find("charts");
  ASSERT_GE(at, 0);
  const TplxXMLItem& element = *root.Items(at);
  EXPECT_EQ(element.Prop("version"), "2");
  EXPECT_FALSE(element.Prop("timestamp").empty());
  ASSERT_EQ(element.Count(), 2);
  EXPECT_EQ(element.Items(1)->Prop("style"), "pie");

  // A second slice whose host attaches the charts the layout asks for.
  TplxOwned<TplxSlice> other = plxCreate<TplxSlice>(nullptr);
  other->SetCube(p.t.cube.get());
  TCharts attached;
  std::vector<std::int32_t> asked;
  // The number handed to the host is the count of charts needed, despite its name: two saved
  // charts and none attached give a single request for 2. The charts have to be registered before
  // the handler returns, since the same load goes on to fill them.
  other->ChartsManager()->OnNeedChart = [&](TplxChartsManager* Sender, std::int32_t AIndex) {
    EXPECT_EQ(Sender, other->ChartsManager());
    asked.push_back(AIndex);
    Attach(attached, other.get(), AIndex);
  };
  stream.SetPosition(0);
  ASSERT_TRUE(other->LoadFromStream(stream));
  EXPECT_EQ(asked, (std::vector<std::int32_t>{2}));
  ASSERT_EQ(attached.size(), 2u);
  EXPECT_EQ(attached[0]->Style, "bar");
  EXPECT_EQ(attached[1]->Style, "pie");
  EXPECT_EQ(other->ChartsManager()->UnreadCount(), 0);
  // The layout came along too.
  EXPECT_EQ(other->XAxisContainer()->Fields()->Count(), 1);

  // Without the item the element is not written.
  plat::MemoryStream plain;
  p.t.slice->SaveToStream(plain, {});
  TplxXMLDocument plainDoc;
  plain.SetPosition(0);
  plainDoc.LoadFromStream(plain);
  EXPECT_LT(plainDoc.Root()->Find("charts"), 0);

  // A chart that detaches is gone from the list at once.
  charts.erase(charts.begin());
  // Erasing the owning pointer destroys the "bar" chart, and its destructor takes it off the
  // listeners, leaving "pie".
  EXPECT_EQ(p.t.slice->ChartsManager()->Count(), 1);
}

TEST(ChartsElement, ChildrenNoChartCanReadAreCountedNotDropped) {
  struct TCase {
    const char* Name;
    const char* Version;
    std::vector<std::string> Children;
    int Attached;
    int HostAttaches;  // up to this many charts when asked
    std::vector<std::int32_t> Asked;
    std::vector<std::string> Styles;
    std::int32_t Unread;
  };
  // In a version 2 element the host is asked once, for the full number of children. In the older
  // cases it is asked as each chart child without a chart is reached: chart0, legend, chart1 with
  // nothing attached asks for 1, then for 2. The styles there are s0 and s2, because legend holds
  // s1 and is passed over without counting as unread.
  const TCase cases[] = {
      {"three children, one chart, the host attaches none",
       "2",
       {"chart", "chart", "chart"},
       1,
       0,
       {3},
       {"s0"},
       2},
      {"the host attaches what is asked",
       "2",
       {"chart", "chart", "chart"},
       1,
       3,
       {3},
       {"s0", "s1", "s2"},
       0},
      {"enough charts: nobody is asked", "2", {"chart"}, 2, 0, {}, {"s0", "none"}, 0},
      {"an older element: only chart children count",
       "1",
       {"chart0", "legend", "chartX"},
       1,
       0,
       {2},
       {"s0"},
       1},
      {"an older element, charts attached one by one",
       "",
       {"chart0", "legend", "chart1"},
       0,
       9,
       {1, 2},
       {"s0", "s2"},
       0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPivot2x2 p;
    TplxSlice* slice = p.t.slice.get();
    TCharts charts;
    Attach(charts, slice, c.Attached);
    std::vector<std::int32_t> asked;
    slice->ChartsManager()->OnNeedChart = [&](TplxChartsManager*, std::int32_t AIndex) {
      asked.push_back(AIndex);
      // The smaller number limits what the host provides: with HostAttaches 0 a request for 3 adds
      // nothing, so one chart reads s0 and two children remain unread.
      Attach(charts, slice, std::min(AIndex, c.HostAttaches));
    };
    TplxXMLItem element;
    element.SetName("charts");
    // An empty Version leaves the property off altogether instead of writing a blank one.
    if (*c.Version != 0) element.SetProp("version", c.Version);
    // The style holds the child's position, so the result shows which child each chart has read.
    for (std::size_t i = 0; i < c.Children.size(); ++i)
      element.Add(c.Children[i])->SetProp("style", "s" + std::to_string(i));
    // Loading succeeds even when children are left over; UnreadCount is what reports them.
    EXPECT_TRUE(slice->ChartsManager()->LoadFromXMLItem(element));
    EXPECT_EQ(asked, c.Asked);
    std::vector<std::string> styles;
    for (const auto& chart : charts) styles.push_back(chart->Style);
    EXPECT_EQ(styles, c.Styles);
    EXPECT_EQ(slice->ChartsManager()->UnreadCount(), c.Unread);
  }
}

TEST(ChartsElement, AnElementOfAnotherNameIsRefused) {
  TPivot2x2 p;
  TCharts charts;
  Attach(charts, p.t.slice.get(), 1);
  TplxXMLItem element;
  element.SetName("chart");
  element.Add("chart")->SetProp("style", "bar");
  // A chart is attached and the child is readable, so only the element's own name can cause the
  // refusal. The zero loads below show that nothing was handed to the chart before it.
  EXPECT_FALSE(p.t.slice->ChartsManager()->LoadFromXMLItem(element));
  EXPECT_EQ(charts[0]->Loads, 0);
}

}  // namespace
