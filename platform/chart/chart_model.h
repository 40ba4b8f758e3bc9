#pragma once
// What a chart draws, knowing nothing of where it comes from: categories
// along one axis and series of values, one value per category. Series
// values line up with the categories by position; a missing value
// (std::nullopt, or one that is not finite) leaves its place empty, values
// past the last category are not drawn.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat::chart {

// Bar: vertical bars side by side per category; HorizBar: the same lying
// down, categories from top to bottom; Line and Point: values at the middle
// of each category, joined by lines or as markers; Area: lines filled down
// to the zero line; Pie: the first series' positive values as slices (the
// others named in the legend and counted on the plot).
enum class SeriesType : std::uint8_t { Area, Bar, HorizBar, Line, Pie, Point };

struct ChartSeries {
  std::string Name;
  std::vector<std::optional<double>> Values;
};

struct ChartData {
  std::vector<std::string> Categories;
  std::vector<ChartSeries> Series;

  // The value of series s at category c when there is one to draw.
  std::optional<double> Value(std::size_t s, std::size_t c) const;
  // True when no value at all can be drawn: the chart is empty.
  bool IsEmpty() const;
};

}  // namespace plat::chart
