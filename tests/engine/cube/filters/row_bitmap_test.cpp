/*
 * Checks how a filter numbers the rows it lets through, and the packed bits that mark the others.
 * Reset gives the row count and Calc then asks a predicate about the rows; after that GetGoodIndex
 * leads from a row to its place among the passing rows and GetAbsIndex leads back. The tests
 * compare both directions with written-out tables, repeat a calculation on one object, and look at
 * the bitmap's bytes directly.
 */
#include "engine/cube/filters/row_bitmap.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Good and Abs are inverse tables: in the second case row 3 has good index 1, and good index 1
// leads back to row 3. Filtered must hold only rows below Rows, because its size is taken as the
// expected filter count.
struct RowMapCase {
  const char* Name;
  std::int32_t Rows;
  std::set<std::int32_t> Filtered;
  std::vector<std::int32_t> Good;  // GetGoodIndex of every row
  std::vector<std::int32_t> Abs;   // GetAbsIndex of 0 .. GoodRecCount - 1
  // False when no row is filtered; the indexes then have to come out as the row numbers
  // themselves.
  bool Maps;
};

TEST(RowFilter, MapsFollowTheFilteredRows) {
  const std::vector<RowMapCase> cases = {
      {"nothing filtered", 4, {}, {0, 1, 2, 3}, {0, 1, 2, 3}, false},
      {"rows 0 and 2 of 4", 4, {0, 2}, {-1, 0, -1, 1}, {1, 3}, true},
      {"first filtered late", 5, {3}, {0, 1, 2, -1, 3}, {0, 1, 2, 4}, true},
      {"every row", 3, {0, 1, 2}, {-1, -1, -1}, {}, true},
      {"no rows", 0, {}, {}, {}, false},
  };
  for (const RowMapCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TplxRowFilter rows;
    rows.Reset(c.Rows);
    rows.Calc(true, [&](std::int32_t r) { return c.Filtered.count(r) != 0; });
    EXPECT_EQ(rows.GoodRecCount(), c.Rows - static_cast<std::int32_t>(c.Filtered.size()));
    EXPECT_EQ(rows.FilterRecCount(), static_cast<std::int32_t>(c.Filtered.size()));
    EXPECT_EQ(rows.HasMaps(), c.Maps);
    EXPECT_EQ(rows.HasBitmap(), c.Maps);
    for (std::int32_t r = 0; r < c.Rows; ++r) {
      EXPECT_EQ(rows.GetGoodIndex(r), c.Good[static_cast<std::size_t>(r)]) << "row " << r;
      EXPECT_EQ(rows.GetRecFilter(r), c.Filtered.count(r) != 0) << "row " << r;
    }
    for (std::int32_t g = 0; g < rows.GoodRecCount(); ++g)
      EXPECT_EQ(rows.GetAbsIndex(g), c.Abs[static_cast<std::size_t>(g)]) << "good " << g;
    // Outside the rows, with and without maps.
    for (std::int32_t bad : {-1, c.Rows, 7}) {
      EXPECT_EQ(rows.GetGoodIndex(bad), -1) << bad;
      EXPECT_FALSE(rows.GetRecFilter(bad)) << bad;
    }
    for (std::int32_t bad : {-1, rows.GoodRecCount(), 7})
      EXPECT_EQ(rows.GetAbsIndex(bad), -1) << bad;
  }
}

TEST(RowFilter, RecalculationStartsFromAClearBitmap) {
  TplxRowFilter rows;
  rows.Reset(10);
  rows.Calc(true, [](std::int32_t r) { return r % 2 == 0; });
  EXPECT_EQ(rows.GoodRecCount(), 5);
  rows.Calc(true, [](std::int32_t r) { return r == 9; });
  EXPECT_EQ(rows.GoodRecCount(), 9);
  // The first calculation marked 0, 2, 4, 6 and 8; a bit surviving from it would show up here.
  for (std::int32_t r = 0; r < 9; ++r) {
    EXPECT_FALSE(rows.GetRecFilter(r));
    EXPECT_EQ(rows.GetGoodIndex(r), r);
    EXPECT_EQ(rows.GetAbsIndex(r), r);
  }
  EXPECT_EQ(rows.GetGoodIndex(9), -1);
  // A calculation without the walk lets every row pass and frees the maps.
  rows.Calc(false, [](std::int32_t) { return true; });
  EXPECT_EQ(rows.GoodRecCount(), 10);
  EXPECT_FALSE(rows.HasMaps());
}

TEST(RowBitmap, SizeAndBits) {
  EXPECT_EQ(plxBitmapSize(0), 1u);
  EXPECT_EQ(plxBitmapSize(1), 1u);
  EXPECT_EQ(plxBitmapSize(8), 1u);
  EXPECT_EQ(plxBitmapSize(9), 2u);
  TplxBitmap b;
  b.Make(9, 0);
  b.Set(0);
  b.Set(8);
  b.Set(9);   // the bitmap has whole bytes
  b.Set(16);  // outside: ignored
  // Bit n sits in byte n / 8, lowest bit first: 0 gives 1 in the first byte, 8 and 9 give 1 + 2 =
  // 3 in the second.
  EXPECT_EQ(b.Bytes(), (std::vector<std::uint8_t>{1, 3}));
  EXPECT_FALSE(b.Bit(16));
  EXPECT_FALSE(b.Bit(-1));
  b.Clear(8);
  EXPECT_EQ(b.Bytes(), (std::vector<std::uint8_t>{1, 2}));
}

}  // namespace
