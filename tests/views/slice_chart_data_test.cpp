// Charts of slices over a cube loaded from a SQLite fact table: the chart
// data of the slice becomes the chart model, and the chart is written as the
// bitmap file the service answers with and read back with Pillow.

#include "views/slice_chart_data.h"

#include <gtest/gtest.h>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "platform/chart/chart.h"
#include "platform/db/sqlite.h"
#include "platform/gfx/bmp.h"
#include "tests/engine/cube/cube_test_support.h"
#include "tests/platform/gfx/pillow_check.h"
#include "tests/platform/rtl/temp_folder.h"

namespace {

using plat::chart::ChartData;
using plat::chart::SeriesType;
using plx_pillow::PillowCheck;
using plx_pillow::RGBText;
using views::DefaultChartParam;
using views::SliceChartData;

// Sums of Amount: North 10, South 20, West 30; by year 2023 4, 5, 12 and
// 2024 6, 15, 18. Quantity sums 3, 5, 7.
class SliceCharts : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    connection = std::make_unique<plat::db::SqliteConnection>(Path("facts.sqlite"), true);
    connection->Open();
    connection->ExecSQL(
        "CREATE TABLE sales (Region VARCHAR(20), Year INTEGER, Amount DOUBLE, Quantity INTEGER)");
    connection->ExecSQL(
        "INSERT INTO sales VALUES ('West', 2023, 12, 3), ('North', 2023, 4, 1), ('South', 2024, "
        "15, 2),"
        " ('North', 2024, 6, 2), ('South', 2023, 5, 3), ('West', 2024, 18, 4)");
    connection->ExecSQL("CREATE TABLE no_sales (Region VARCHAR(20), Amount DOUBLE)");
  }
  void TearDown() override {
    slice.reset();
    cube.reset();
    query.reset();
    connection.reset();
    TempFolderTest::TearDown();
  }

  // Loads the cube from the query and lays out the slice: the fields on
  // rows and columns, the sums of the measures.
  TplxSlice& Slice(const std::string& ASql, const std::vector<std::string>& ARows,
                   const std::vector<std::string>& AColumns,
                   const std::vector<std::string>& AMeasures) {
    query = std::make_unique<plat::db::Query>(connection.get(), ASql);
    cube = std::make_unique<plx_cube_test::TDataSetCube>(*query);
    slice = plxCreate<TplxSlice>(nullptr);
    slice->SetCube(cube->cube.get());
    TplxSliceBracket bracket(slice.get());
    for (std::size_t i = 0; i < ARows.size(); ++i)
      slice->YAxisContainer()->InsertField(slice->SliceFieldByName(ARows[i]), static_cast<int>(i),
                                           "", "", true);
    for (std::size_t i = 0; i < AColumns.size(); ++i)
      slice->XAxisContainer()->InsertField(slice->SliceFieldByName(AColumns[i]),
                                           static_cast<int>(i), "", "", true);
    for (const std::string& m : AMeasures)
      slice->MeasuresContainer()->AddMeasure(slice->SliceFieldByName(m), m, m, af_Sum);
    bracket.Close({});
    return *slice;
  }

  std::string WriteChart(const ChartData& AData, SeriesType AType) {
    const std::string file = Path("chart.bmp");
    plat::gfx::SaveToBMPFile(plat::chart::RenderChart(AData, AType), file);
    return file;
  }

  std::unique_ptr<plat::db::SqliteConnection> connection;
  std::unique_ptr<plat::db::Query> query;
  std::unique_ptr<plx_cube_test::TDataSetCube> cube;
  TplxOwned<TplxSlice> slice;
};

using Values = std::vector<std::optional<double>>;

std::string Colour(std::size_t k) {
  return RGBText(plat::chart::PaletteColor(plat::chart::kDefaultPalette, k));
}

TEST_F(SliceCharts, RowsOfOneMeasureAsTheServiceBitmap) {
  TplxSlice& s = Slice("SELECT * FROM sales", {"Region"}, {}, {"Amount"});
  const ChartData data = SliceChartData(s, DefaultChartParam(s));
  EXPECT_EQ(data.Categories, (std::vector<std::string>{"North", "South", "West"}));
  ASSERT_EQ(data.Series.size(), 1u);
  // The one series of a measure is named after it.
  EXPECT_EQ(data.Series[0].Name, "Amount");
  EXPECT_EQ(data.Series[0].Values, (Values{10, 20, 30}));

  // 1031 x 656 at 24 bits: 54 + 3,096 x 656 bytes.
  const std::string bars = WriteChart(data, SeriesType::Bar);
  EXPECT_TRUE(PillowCheck({"bmp", bars, "1031", "656", "--back", "240,240,240"}));
  EXPECT_TRUE(PillowCheck({"extents", bars, "bar", Colour(0), "10", "20", "30"}));
  EXPECT_TRUE(PillowCheck({"pie", WriteChart(data, SeriesType::Pie), Colour(0) + ":10",
                           Colour(1) + ":20", Colour(2) + ":30"}));
}

TEST_F(SliceCharts, LayoutsGiveSeriesAndCategories) {
  struct Case {
    const char* name;
    std::vector<std::string> rows, columns, measures;
    std::vector<std::string> categories;
    std::vector<std::string> series;
    std::vector<Values> values;
  };
  const Case cases[] = {
      // Series from the columns, categories from the rows.
      {"rows and columns",
       {"Region"},
       {"Year"},
       {"Amount"},
       {"North", "South", "West"},
       {"2023", "2024"},
       {{4, 5, 12}, {6, 15, 18}}},
      // Two levels make one category of each path.
      {"two row levels",
       {"Region", "Year"},
       {},
       {"Quantity"},
       {"North / 2023", "North / 2024", "South / 2023", "South / 2024", "West / 2023",
        "West / 2024"},
       {"Quantity"},
       {{1, 2, 3, 2, 3, 4}}},
      // Several measures: one series each, over the rows.
      {"two measures",
       {"Region"},
       {"Year"},
       {"Amount", "Quantity"},
       {"North", "South", "West"},
       {"Amount", "Quantity"},
       {{10, 20, 30}, {3, 5, 7}}},
      // Only columns: they give the categories.
      {"columns only", {}, {"Year"}, {"Amount"}, {"2023", "2024"}, {"Amount"}, {{21, 39}}},
      // Neither: the grand total.
      {"no fields", {}, {}, {"Amount"}, {"Total"}, {"Amount"}, {{60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TplxSlice& s = Slice("SELECT * FROM sales", c.rows, c.columns, c.measures);
    const ChartData data = SliceChartData(s, DefaultChartParam(s));
    EXPECT_EQ(data.Categories, c.categories);
    ASSERT_EQ(data.Series.size(), c.series.size());
    for (std::size_t i = 0; i < c.series.size(); ++i) {
      EXPECT_EQ(data.Series[i].Name, c.series[i]);
      EXPECT_EQ(data.Series[i].Values, c.values[i]);
    }
  }
}

TEST_F(SliceCharts, ASliceWithoutRecordsDrawsAnEmptyChart) {
  TplxSlice& s = Slice("SELECT * FROM no_sales", {"Region"}, {}, {"Amount"});
  const ChartData data = SliceChartData(s, DefaultChartParam(s));
  EXPECT_TRUE(data.IsEmpty());
  const std::string file = WriteChart(data, SeriesType::Bar);
  EXPECT_TRUE(PillowCheck({"bmp", file, "1031", "656", "--back", "240,240,240"}));
  EXPECT_TRUE(PillowCheck({"absent", file, Colour(0), Colour(1), Colour(2)}));
}

}  // namespace
