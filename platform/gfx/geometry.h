#pragma once
// Integer rectangles and points in device pixels, and the integer helpers
// drawing code sizes things with. A rectangle holds Left..Right-1 by
// Top..Bottom-1: Right and Bottom are the first pixel outside it.

#include <cmath>
#include <cstdint>

namespace plat::gfx {

struct Point {
  int X = 0;
  int Y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // Grows by d on every side (a negative d shrinks it); Deflated the reverse.
  Rect Inflated(int d) const { return {Left - d, Top - d, Right + d, Bottom + d}; }
  Rect Deflated(int d) const { return Inflated(-d); }
  // The common part; empty (all zero) when there is none.
  Rect Intersect(const Rect& o) const;
  bool operator==(const Rect&) const = default;
};

inline Rect Rect::Intersect(const Rect& o) const {
  Rect r{Left > o.Left ? Left : o.Left, Top > o.Top ? Top : o.Top,
         Right < o.Right ? Right : o.Right, Bottom < o.Bottom ? Bottom : o.Bottom};
  return r.IsEmpty() ? Rect{} : r;
}

// A double rounded to the nearest integer, halves to the even neighbour,
// whatever the floating-point environment says. NaN gives 0; values past
// the 64-bit range give its ends.
inline std::int64_t Round(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18) return INT64_MAX;
  if (value <= -9.2e18) return INT64_MIN;
  const double f = std::floor(value);
  const double diff = value - f;
  const bool up = diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0);
  return static_cast<std::int64_t>(up ? f + 1.0 : f);
}

// number * numerator / denominator with a 64-bit product, rounded half away
// from zero; -1 for a zero denominator.
inline int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const std::int64_t p = static_cast<std::int64_t>(number) * numerator;
  const bool negative = (p < 0) != (denominator < 0);
  const std::int64_t a = p < 0 ? -p : p;
  const std::int64_t d = denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator;
  const std::int64_t q = (a + d / 2) / d;
  return static_cast<int>(negative ? -q : q);
}

}  // namespace plat::gfx
