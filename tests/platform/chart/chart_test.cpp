// Charts of plain chart data, written as bitmap files and measured with
// Pillow. Set PLX_CHART_SAMPLES to a folder to keep a PNG of each kind there.

#include "platform/chart/chart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/gfx/bmp.h"
#include "tests/platform/gfx/pillow_check.h"
#include "tests/platform/rtl/temp_folder.h"

namespace plat::chart {
namespace {

using plx_pillow::PillowCheck;
using plx_pillow::RGBText;

ChartData OneSeries(const std::vector<std::optional<double>>& AValues) {
  ChartData d;
  for (std::size_t i = 0; i < AValues.size(); ++i)
    d.Categories.push_back("Region " + std::to_string(i + 1));
  d.Series.push_back({"Amount", AValues});
  return d;
}

// Keeps a picture for a person to look at when PLX_CHART_SAMPLES names a folder.
void Keep(const std::string& name, const gfx::Bitmap& picture) {
  if (const char* samples = std::getenv("PLX_CHART_SAMPLES"))
    picture.SaveToPNGFile(std::string(samples) + "/" + name + ".png");
}

std::string Colour(std::size_t k) {
  return RGBText(PaletteColor(kDefaultPalette, k));
}

// The file of the face charts draw their labels in.
std::string LabelFace() {
  return plx_pillow::FontFile("DejaVu Sans");
}

class Charts : public TempFolderTest {
 protected:
  // The chart at the service's size as a bitmap file; its path.
  std::string Write(const std::string& name, const ChartData& d, SeriesType type,
                    int width = kDefaultChartWidth, int height = kDefaultChartHeight) {
    const gfx::Bitmap picture = RenderChart(d, type, width, height);
    Keep(name, picture);
    const std::string path = Path(name + ".bmp");
    gfx::SaveToBMPFile(picture, path);
    return path;
  }
};

TEST_F(Charts, SeriesStandAsFarFromZeroAsTheirValues) {
  struct Case {
    SeriesType type;
    const char* kind;
    std::vector<std::optional<double>> values;
  };
  const Case cases[] = {
      {SeriesType::Bar, "bar", {10, 20, 30}},
      {SeriesType::HorizBar, "horizbar", {10, 20, 30}},
      {SeriesType::Line, "line", {10, 20, 30}},
      {SeriesType::Point, "point", {10, 20, 30}},
      {SeriesType::Area, "area", {10, 20, 30}},
      // Below zero, bars hang from the zero line.
      {SeriesType::Bar, "bar", {-10, 20, 30}},
      {SeriesType::HorizBar, "horizbar", {30, -20, 10}},
      // Large values and many categories.
      {SeriesType::Bar, "bar", {1.5e9, 3e9, 4.5e9, 0.75e9, 6e9, 3e9, 1.5e9, 4.5e9}},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> args = {
        "extents", Write(c.kind + std::to_string(k++), OneSeries(c.values), c.type), c.kind,
        Colour(0)};
    for (const std::optional<double>& v : c.values) args.push_back(std::to_string(*v));
    EXPECT_TRUE(PillowCheck(args));
  }
}

TEST_F(Charts, BitmapOfTheServiceSizeWithTheBackColourInTheCorners) {
  const std::string file = Write("bar", OneSeries({10, 20, 30}), SeriesType::Bar);
  EXPECT_TRUE(PillowCheck({"bmp", file, "1031", "656", "--back", "240,240,240"}));
}

TEST_F(Charts, PieSlicesCoverTheirShares) {
  EXPECT_TRUE(
      PillowCheck({"pie", Write("pie", OneSeries({10, 20, 30, 40}), SeriesType::Pie),
                   Colour(0) + ":10", Colour(1) + ":20", Colour(2) + ":30", Colour(3) + ":40"}));
  // Negative, zero and missing values have no slice; the others keep their
  // colour. The legend frames the colours of the negative and zero ones and
  // leaves out the missing one.
  const std::string file =
      Write("pie_gaps", OneSeries({10, -5, std::nullopt, 30, 0}), SeriesType::Pie);
  EXPECT_TRUE(PillowCheck({"pie", file, Colour(0) + ":10", Colour(3) + ":30"}));
  EXPECT_TRUE(PillowCheck({"absent", file, Colour(2)}));
  EXPECT_TRUE(PillowCheck(
      {"legend", file, Colour(0), Colour(1) + ":framed", Colour(3), Colour(4) + ":framed"}));
}

TEST_F(Charts, APieWithoutAPositiveValueSaysSoOnItsPlot) {
  for (const auto& values : {std::vector<std::optional<double>>{-1, -2},
                             std::vector<std::optional<double>>{0, 0, std::nullopt}}) {
    const std::string file = Write("pie_none", OneSeries(values), SeriesType::Pie);
    EXPECT_TRUE(PillowCheck({"legend", file, Colour(0) + ":framed", Colour(1) + ":framed"}));
    // Two lines of text in the middle of the plot, nothing else on it.
    EXPECT_TRUE(PillowCheck({"ink", file, "200,280,700,360", "200"}));
  }
}

TEST_F(Charts, NothingToDrawGivesAnEmptyChart) {
  // No series colour anywhere; the greys of the palette are left out, as
  // the antialiased text on the plot has them.
  std::vector<std::string> palette;
  for (std::size_t k = 0; k < PaletteColors(kDefaultPalette).size(); ++k) {
    const gfx::Color c = PaletteColor(kDefaultPalette, k);
    if (gfx::GetRValue(c) != gfx::GetGValue(c) || gfx::GetGValue(c) != gfx::GetBValue(c))
      palette.push_back(Colour(k));
  }
  const ChartData noValues = OneSeries({std::nullopt, std::nullopt});
  ChartData noCategories;
  noCategories.Series.push_back({"Amount", {1.0, 2.0}});
  const std::pair<ChartData, SeriesType> cases[] = {{ChartData{}, SeriesType::Bar},
                                                    {noValues, SeriesType::Line},
                                                    {noCategories, SeriesType::Pie},
                                                    {noValues, SeriesType::HorizBar}};
  for (const auto& [d, type] : cases) {
    const std::string file = Write("empty", d, type);
    EXPECT_TRUE(PillowCheck({"bmp", file, "1031", "656", "--back", "240,240,240"}));
    std::vector<std::string> args = {"absent", file};
    args.insert(args.end(), palette.begin(), palette.end());
    EXPECT_TRUE(PillowCheck(args));
    EXPECT_TRUE(PillowCheck({"glyphs", file, "300,300,730,360", "No data", LabelFace()}));
  }
}

TEST_F(Charts, AChartWithNothingToDrawSaysWhyOnItsPlot) {
  // The default reason, and the one a caller gives.
  const std::string plain = Write("nodata", OneSeries({std::nullopt}), SeriesType::Bar);
  EXPECT_TRUE(PillowCheck({"glyphs", plain, "300,300,730,360", "No data", LabelFace()}));
  ChartStyle style;
  style.EmptyText = "No record passes the filter";
  const gfx::Bitmap filtered =
      RenderChart(ChartData{}, SeriesType::Pie, kDefaultChartWidth, kDefaultChartHeight, style);
  gfx::SaveToBMPFile(filtered, Path("filtered.bmp"));
  EXPECT_TRUE(PillowCheck({"glyphs", Path("filtered.bmp"), "300,300,730,360",
                           "No record passes the filter", LabelFace()}));
}

TEST_F(Charts, APieNamesTheSeriesItHasNoSlicesFor) {
  // A pie draws its first series; the others are named on its foot line,
  // where a pie of one series has nothing.
  ChartData two = OneSeries({10, 20, 30});
  two.Series.push_back({"Quantity", {3, 2, 1}});
  const std::string one = Write("pie_one", OneSeries({10, 20, 30}), SeriesType::Pie);
  const std::string both = Write("pie_two", two, SeriesType::Pie);
  EXPECT_TRUE(PillowCheck({"pie", both, Colour(0) + ":10", Colour(1) + ":20", Colour(2) + ":30"}));
  EXPECT_TRUE(PillowCheck({"glyphs", both, "20,615,930,642",
                           "A pie shows only its first series; not drawn: Quantity", LabelFace()}));
  EXPECT_FALSE(PillowCheck({"ink", one, "20,615,930,642", "1"}));
}

TEST_F(Charts, ALegendCutsALongNameBeforeItsMark) {
  // Both names are cut in the legend; the negative one keeps its mark.
  const std::string name(120, 'n');
  ChartData d = OneSeries({10, -5});
  d.Categories = {std::string(120, 'p'), name};
  const std::string file = Write("pie_mark", d, SeriesType::Pie);
  EXPECT_TRUE(PillowCheck({"label-end", file, Colour(1), "(negative)", LabelFace()}));
  EXPECT_FALSE(PillowCheck({"label-end", file, Colour(0), "(negative)", LabelFace()}));
}

TEST_F(Charts, APieNamesEverySeriesItDoesNotDrawOnLinesOfTheirOwn) {
  // Eleven series beyond the first are more than one line holds: the
  // names wrap at their blanks, and the pie stands above them.
  ChartData d = OneSeries({10, 20, 30});
  std::string names;
  for (int s = 1; s <= 11; ++s) {
    const std::string name = "Quantity of the northern stores " + std::to_string(s);
    d.Series.push_back({name, {1, 2, 3}});
    names += (s > 1 ? ", " : "") + name;
  }
  const std::string file = Write("pie_many_series", d, SeriesType::Pie);
  EXPECT_TRUE(PillowCheck({"wrapped", file, "0,420,1031,656",
                           "A pie shows only its first series; not drawn: " + names, LabelFace()}));
  EXPECT_TRUE(PillowCheck({"pie", file, Colour(0) + ":10", Colour(1) + ":20", Colour(2) + ":30"}));
}

TEST_F(Charts, RightToLeftCategoryLabelsStandWhereOtherLabelsDo) {
  // Hebrew and Arabic names among Latin ones: beside the plot, centred on
  // their category as the others are, and at the start of their legend
  // line.
  const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";          // shalom
  const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // marhaba
  ChartData flat = OneSeries({10, 20, 30, 40});
  flat.Categories = {"North", hebrew, "South", arabic + " " + arabic};
  // No bar over the right-to-left ones, which would hide a label inside
  // the plot.
  ChartData upright = OneSeries(std::vector<std::optional<double>>(12, 5.0));
  for (std::size_t c = 0; c < upright.Categories.size(); ++c) {
    const bool rtl = c % 3 == 1;
    upright.Categories[c] =
        rtl ? hebrew + " " + arabic + " " + hebrew : "Region of the north " + std::to_string(c);
    if (rtl) upright.Series[0].Values[c].reset();
  }
  EXPECT_TRUE(
      PillowCheck({"category-labels", Write("rtl_bar", flat, SeriesType::Bar), "bar", "4"}));
  EXPECT_TRUE(PillowCheck(
      {"category-labels", Write("rtl_bar_upright", upright, SeriesType::Bar), "bar", "12"}));
  EXPECT_TRUE(PillowCheck(
      {"category-labels", Write("rtl_horizbar", flat, SeriesType::HorizBar), "horizbar", "4"}));
  const std::string pie = Write("rtl_pie", flat, SeriesType::Pie);
  for (std::size_t c = 0; c < flat.Categories.size(); ++c)
    EXPECT_TRUE(PillowCheck({"label-start", pie, Colour(c), "8"})) << c;
}

TEST_F(Charts, TickLabelsOfLargeValuesStandApart) {
  // Labels of twenty-odd digits: fewer ticks, or their compact form in a
  // narrow picture, but never one label over another.
  for (const auto& [values, width] :
       {std::pair{std::vector<std::optional<double>>{5e19, 1e20, 2.5e19}, kDefaultChartWidth},
        std::pair{std::vector<std::optional<double>>{-7.5e19, 1e20, 3e19}, kDefaultChartWidth},
        std::pair{std::vector<std::optional<double>>{5e19, 1e20, -2.5e19}, 400},
        std::pair{std::vector<std::optional<double>>{1e250, 3e250}, 300}}) {
    SCOPED_TRACE(std::to_string(*values[0]) + " at " + std::to_string(width));
    const std::string file =
        Write("ticks_" + std::to_string(values.size()) + "_" + std::to_string(width),
              OneSeries(values), SeriesType::HorizBar, width, 300);
    EXPECT_TRUE(PillowCheck({"tick-labels", file}));
  }
}

TEST_F(Charts, AnySizeAndAnyLabelsDraw) {
  // Long, non-Latin and broken labels, hundreds of categories, tiny
  // pictures: everything stays inside the picture and the back colour keeps
  // the corners.
  ChartData d;
  for (int i = 0; i < 400; ++i) d.Categories.push_back("Category " + std::to_string(i));
  d.Categories[0] = std::string(300, 'W');
  d.Categories[1] = "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9t\xC3\xA9";
  d.Categories[2] = "bad \xC3 byte";
  for (int s = 0; s < 14; ++s) {
    ChartSeries series{"Series " + std::to_string(s), {}};
    for (int i = 0; i < 400; ++i) series.Values.push_back((i * 37 + s * 11) % 100 - 20.0);
    d.Series.push_back(series);
  }
  for (SeriesType type : {SeriesType::Area, SeriesType::Bar, SeriesType::HorizBar, SeriesType::Line,
                          SeriesType::Pie, SeriesType::Point})
    for (auto [w, h] :
         {std::pair{1031, 656}, std::pair{120, 80}, std::pair{12, 9}, std::pair{1, 1}}) {
      const gfx::Bitmap b = RenderChart(d, type, w, h);
      Keep("many" + std::to_string(static_cast<int>(type)) + "_" + std::to_string(w), b);
      for (auto [x, y] :
           {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}})
        EXPECT_EQ(b.Pixel(x, y), kDefaultBackColor)
            << static_cast<int>(type) << " " << w << "x" << h;
    }
  gfx::Bitmap none(0, 0);
  DrawChart(none, d, SeriesType::Bar);
}

TEST(ChartThreads, ChartsDrawnAtOnceOnManyThreadsAreTheSame) {
  // Each service call draws its own chart on its own thread.
  ChartData d = OneSeries({10, 20, 30, 40, 25});
  d.Series.push_back({"Quantity", {5, 15, 35, std::nullopt, 30}});
  const std::vector<SeriesType> types = {SeriesType::Area, SeriesType::Bar, SeriesType::HorizBar,
                                         SeriesType::Line, SeriesType::Pie, SeriesType::Point,
                                         SeriesType::Bar,  SeriesType::Pie};
  std::vector<gfx::Bitmap> alone;
  for (SeriesType type : types) alone.push_back(RenderChart(d, type));
  std::vector<std::optional<gfx::Bitmap>> together(types.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < types.size(); ++i)
    threads.emplace_back([&, i] { together[i].emplace(RenderChart(d, types[i])); });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < types.size(); ++i)
    EXPECT_TRUE(together[i]->SamePixels(alone[i])) << static_cast<int>(types[i]);
}

}  // namespace
}  // namespace plat::chart
