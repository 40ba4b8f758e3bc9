/*
 * Decides which values can be drawn; IsEmpty asks Value about each pair, so the two cannot
 * disagree.
 */
#include "platform/chart/chart_model.h"

#include <cmath>

namespace plat::chart {

std::optional<double> ChartData::Value(std::size_t s, std::size_t c) const {
  if (s >= Series.size() || c >= Categories.size()) return std::nullopt;
  const std::vector<std::optional<double>>& values = Series[s].Values;
  // Values may be shorter than the category list; the missing tail counts as empty.
  if (c >= values.size() || !values[c] || !std::isfinite(*values[c])) return std::nullopt;
  return values[c];
}

bool ChartData::IsEmpty() const {
  for (std::size_t s = 0; s < Series.size(); ++s)
    for (std::size_t c = 0; c < Categories.size(); ++c)
      if (Value(s, c)) return false;
  return true;
}

}  // namespace plat::chart
