#include "platform/chart/value_scale.h"

#include <algorithm>
#include <cmath>

#include "platform/locale/number_format.h"

namespace plat::chart {

namespace {

constexpr double kLimit = 1e300;

// v rounded to a whole multiple of step, down or up, forgiving the
// rounding error of the division.
double Floor(double v, double step) {
  return std::floor(v / step + 1e-9) * step;
}
double Ceil(double v, double step) {
  return std::ceil(v / step - 1e-9) * step;
}

}  // namespace

int ValueScale::TickCount() const {
  return static_cast<int>(std::lround((High - Low) / Step)) + 1;
}

double ValueScale::Tick(int i) const {
  // Multiples of the step, so zero is exactly zero.
  return (std::round(Low / Step) + i) * Step;
}

std::string ValueScale::Label(double value) const {
  if (std::fabs(value) < Step * 1e-6) value = 0;  // never "-0"
  if (Compact) return value == 0 ? "0" : plat::FormatFloat("0.###E+0", value);
  std::string picture = "#,##0";
  if (Decimals > 0) picture += "." + std::string(static_cast<std::size_t>(Decimals), '0');
  return plat::FormatFloat(picture, value);
}

ValueScale NiceValueScale(double lo, double hi, int targetTicks) {
  lo = std::clamp(lo, -kLimit, kLimit);
  hi = std::clamp(hi, -kLimit, kLimit);
  if (lo > hi) std::swap(lo, hi);
  lo = std::min(lo, 0.0);
  hi = std::max(hi, 0.0);
  if (hi - lo <= 0) hi = 1;
  const double rough = (hi - lo) / std::max(targetTicks, 1);
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  const double norm = rough / magnitude;
  const double factor = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 2.5 ? 2.5 : norm <= 5 ? 5 : 10;
  ValueScale scale;
  scale.Step = factor * magnitude;
  scale.Low = Floor(lo, scale.Step);
  scale.High = Ceil(hi, scale.Step);
  if (scale.High <= scale.Low) scale.High = scale.Low + scale.Step;
  // The decimals of the step: 2.5 * 10^-2 needs three.
  for (int d = 0; d <= 15; ++d) {
    const double scaled = scale.Step * std::pow(10.0, d);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) {
      scale.Decimals = d;
      break;
    }
  }
  return scale;
}

}  // namespace plat::chart
