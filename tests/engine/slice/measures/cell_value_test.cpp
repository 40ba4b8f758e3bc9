/*
 * Checks that TplxCellValue can stand in for a Variant without losing its kind or value, and that
 * it manages what it holds across copies, moves and reassignments. Both tests draw on EveryKind,
 * one for round trips and the other for a chain of kind changes. The second test carries state
 * from step to step, so its statements depend on their order.
 */
#include "engine/slice/measures/cell_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/bcd.h"

using plat::Variant;
using plat::VarType;

namespace {

// The array must stay last, because CopiesAndMovesOwnTheirTexts expects it to be left over after
// its loop.
std::vector<Variant> EveryKind() {
  plat::SQLTimeStamp ts;
  ts.Year = 2024;
  ts.Month = 2;
  ts.Day = 29;
  ts.Hour = 13;
  ts.Fractions = 250;
  return {Variant(),
          Variant::Null(),
          Variant(std::int16_t{-300}),
          Variant(std::int32_t{-70000}),
          Variant(std::int8_t{-5}),
          Variant(std::uint8_t{250}),
          Variant(std::uint16_t{65000}),
          Variant(std::uint32_t{4000000000u}),
          Variant(std::numeric_limits<std::int64_t>::min()),
          Variant(1.25f),
          Variant(-0.1),
          Variant(plat::Currency{123456789}),
          Variant::Date(45000.75),
          Variant(true),
          Variant(false),
          Variant::ErrorCode(42),
          Variant::AnsiString("ansi"),
          Variant("wide \xc3\xa9"),
          Variant::OleStr("ole"),
          Variant(ts),
          Variant(plat::StrToBcd("12345.678")),
          Variant(std::vector<Variant>{Variant(1), Variant("x")})};
}

// A cell value gives back exactly the variant it was given, kind included.
TEST(CellValue, KeepsEveryKindAndValue) {
  for (const Variant& v : EveryKind()) {
    // Puts the kind's number in any failure message, since the loop variable is otherwise not
    // shown.
    SCOPED_TRACE(static_cast<int>(v.Type()));
    const TplxCellValue cell(v);
    EXPECT_EQ(cell.Type(), v.Type());
    const Variant back = cell.AsVariant();
    EXPECT_EQ(back.Type(), v.Type());
    EXPECT_EQ(Variant::Compare(back, v), 0);
    // Only empty and null count as unfilled; false, for example, must still report filled.
    EXPECT_EQ(cell.IsFilled(), !v.IsEmptyOrNull());
  }
}

// Copies own their texts; a moved-from value is empty; reassigning across
// kinds releases what the old kind held (ASan reports a leak otherwise).
TEST(CellValue, CopiesAndMovesOwnTheirTexts) {
  TplxCellValue a(Variant("first"));
  TplxCellValue b = a;
  // Appending after the copy shows that b doesn't share a's buffer.
  a.AppendText(" more", VarType::UString);
  EXPECT_EQ(b.AsVariant().AsString(), "first");
  EXPECT_EQ(a.AsVariant().AsString(), "first more");

  TplxCellValue c = std::move(a);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(c.Text(), "first more");

  // Starts with c holding text, so each pass replaces the previous entry's kind in both c and b.
  for (const Variant& v : EveryKind()) {
    c.Assign(v);
    b = c;
  }
  EXPECT_EQ(b.Type(), VarType::Array);
  c.SetDouble(2.5);
  EXPECT_TRUE(c.IsDouble());
  EXPECT_EQ(c.AsVariant().AsDouble(), 2.5);
}

}  // namespace
