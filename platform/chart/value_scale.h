#pragma once
// The value axis of a chart: a range from Low to High in steps of Step,
// where Step is 1, 2, 2.5 or 5 times a power of ten and Low and High are
// whole multiples of it. The range always holds zero, so bars and areas
// grow from the zero line, and it is never empty.

#include <string>

namespace plat::chart {

struct ValueScale {
  double Low = 0;
  double High = 1;
  double Step = 1;
  // Decimals a tick label needs to show Step exactly.
  int Decimals = 0;
  // Labels in the short form of a power of ten ("2.5E+19") instead of all
  // their digits, for an axis without room for those.
  bool Compact = false;

  int TickCount() const;  // Low, Low + Step, ..., High
  double Tick(int i) const;
  // The value's place from Low (0) to High (1).
  double Fraction(double value) const { return (value - Low) / (High - Low); }
  // A tick label: thousands separated, Decimals decimals; or compact.
  std::string Label(double value) const;
};

// The scale for values from lo to hi (in either order) with about
// targetTicks steps (at least 1). Values beyond +-1e300 are taken as those
// bounds.
ValueScale NiceValueScale(double lo, double hi, int targetTicks);

}  // namespace plat::chart
