/*
 * Checks the processors of the cube's value types, which hash, compare, store, convert, caption
 * and sort the nodes of a dictionary. Most tests are tables: each row names a type and a raw
 * value, the fixture makes the processor and a node, and the results are compared with the row.
 * The checks rest on one another, since a dictionary needs equal values to share a hash, and a
 * value must keep its hash and order after a trip through a stream or a Variant. The sort tests at
 * the end take the generic quicksort over Compare as the reference for the typed sort.
 */
#include "engine/cube/values/data_type_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/cube/base/qsort.h"
#include "tests/engine/cube/test_support.h"

namespace {

using plat::Variant;
using plat::VarType;
using plx_test::FakeOwner;
using plx_test::MakeBcd;
using plx_test::MakeProcessor;
using plx_test::Stamp;

// Makes a processor for a type on its first use and keeps it for the rest of the test, so state
// such as an own display format lasts between calls of P. What the owner answers is changed
// through owner_, also after the processor exists. The array is indexed by the type's value, which
// must stay below cplDataTypeCount.
class Processors : public ::testing::Test {
 protected:
  TplxDataTypeProcessor& P(TplxDataType t) {
    auto& slot = processors_[t];
    if (!slot) slot = MakeProcessor(t, &owner_);
    return *slot;
  }
  TplxUValuePtr Node(TplxDataType t, TplxRawValue raw) {
    return plNewHeapUValue(P(t), std::move(raw));
  }

  // Declared before the processors so that it is destroyed after them: they are created with a
  // pointer to it.
  FakeOwner owner_;
  std::unique_ptr<TplxDataTypeProcessor> processors_[cplDataTypeCount];
};

// Pins the bucket numbers themselves, not just their equality. The 32-bit kinds hash as unsigned,
// while the other signed kinds take the magnitude of the remainder: -5 gives 5, -128 gives 128,
// and -65522 leaves -1 and so gives 1. A Word or Boolean of 65535 gives 65535 - 65521 = 14. Time
// stamps use their date and a modulus of 251, and an Error value lands in bucket 0 whatever its
// byte.
TEST_F(Processors, HashesOfSignedAndUnsignedKinds) {
  struct Case {
    TplxDataType type;
    TplxRawValue raw;
    std::int32_t hash;
  };
  Case cases[] = {
      {pldt_Integer, TplxRawValue::Of<std::int32_t>(-1), 224},  // 4294967295 mod 65521
      {pldt_Date, TplxRawValue::Of<std::int32_t>(-1), 224},
      {pldt_SmallInteger, TplxRawValue::Of<std::int16_t>(-5), 5},
      {pldt_ShortInteger, TplxRawValue::Of<std::int8_t>(-128), 128},
      {pldt_Byte, TplxRawValue::Of<std::uint8_t>(200), 200},
      {pldt_Word, TplxRawValue::Of<std::uint16_t>(65535), 14},
      {pldt_LargeInteger, TplxRawValue::Of<std::int64_t>(-65522), 1},
      {pldt_Double, TplxRawValue::Of(0.0), 0},
      {pldt_Boolean, TplxRawValue::Of<std::uint16_t>(0), 0},
      {pldt_Boolean, TplxRawValue::Of<std::uint16_t>(0xFFFF), 14},
      {pldt_TimeStamp, TplxRawValue::Of(Stamp(2020, 5, 1, 10, 0, 0, 0)),
       (2020 * 372 + 5 * 31 + 1) % 251},
      {pldt_Error, TplxRawValue::Of<std::uint8_t>(7), 0},
      {pldt_Integer, TplxRawValue(), 0},  // Null is bucket 0
      {pldt_String, TplxRawValue(), 0},
  };
  for (Case& c : cases) EXPECT_EQ(P(c.type).Hash(c.raw), c.hash) << cplDataTypeNames[c.type];

  // Bit pattern of 1.0 as int64, remainder by 65521.
  const double one = 1.0;
  // The bits are copied with memcpy because reading a double through an integer pointer is
  // undefined behaviour. Currency and DateTime share this hash, and a BCD of 1.00 must give the
  // same result as the double 1.0.
  std::int64_t bits;
  std::memcpy(&bits, &one, sizeof bits);
  EXPECT_EQ(P(pldt_Double).Hash(TplxRawValue::Of(1.0)), bits % 65521);
  EXPECT_EQ(P(pldt_Currency).Hash(TplxRawValue::Of(1.0)), bits % 65521);
  EXPECT_EQ(P(pldt_DateTime).Hash(TplxRawValue::Of(1.0)), bits % 65521);
  EXPECT_EQ(P(pldt_BCD).Hash(TplxRawValue::Of(MakeBcd("100", 2))), bits % 65521);
}

// A dictionary can find a duplicate only in the bucket its hash points to, so two values that
// compare equal but hash apart would both be stored. Each row holds two different representations
// of one value: 1.50 and 1.5, 0 and a negative 00.0, texts that differ in case, or an absent and
// an empty text. The Boolean 0x100 has a zero low byte and would turn into False if it were cut to
// one byte.
TEST_F(Processors, EqualValuesShareABucket) {
  // -0.0 equals 0.0; True from a data set (any bits) equals True from a stream.
  struct Case {
    TplxDataType type;
    TplxRawValue a, b;
  };
  Case cases[] = {
      {pldt_Double, TplxRawValue::Of(0.0), TplxRawValue::Of(-0.0)},
      {pldt_Currency, TplxRawValue::Of(0.0), TplxRawValue::Of(-0.0)},
      {pldt_DateTime, TplxRawValue::Of(0.0), TplxRawValue::Of(-0.0)},
      {pldt_Single, TplxRawValue::Of(0.0f), TplxRawValue::Of(-0.0f)},
      {pldt_Boolean, TplxRawValue::Of<std::uint16_t>(255), TplxRawValue::Of<std::uint16_t>(65535)},
      {pldt_Boolean, TplxRawValue::Of<std::uint16_t>(1), TplxRawValue::Of<std::uint16_t>(0x100)},
      {pldt_BCD, TplxRawValue::Of(MakeBcd("150", 2)), TplxRawValue::Of(MakeBcd("15", 1))},
      {pldt_BCD, TplxRawValue::Of(MakeBcd("0", 0)), TplxRawValue::Of(MakeBcd("000", 1, true))},
      {pldt_String, TplxRawValue::OfText("b"), TplxRawValue::OfText("B")},
      {pldt_WideString, TplxRawValue::OfText("b"), TplxRawValue::OfText("B")},
      {pldt_String, TplxRawValue::OfText("\xC3\x84rger"), TplxRawValue::OfText("\xC3\xA4RGER")},
      {pldt_WideString, TplxRawValue::OfText("\xC3\x84rger"), TplxRawValue::OfText("\xC3\xA4RGER")},
      {pldt_String, TplxRawValue(), TplxRawValue::OfText("")},
  };
  for (Case& c : cases) {
    const auto* name = cplDataTypeNames[c.type].data();
    TplxDataTypeProcessor& p = P(c.type);
    // The hash is taken before c.a is moved into the node below, because the raw value can't be
    // relied on after the move.
    const std::int32_t hashA = p.Hash(c.a);
    EXPECT_EQ(hashA, p.Hash(c.b)) << name;
    auto node = Node(c.type, std::move(c.a));
    EXPECT_EQ(p.CompareForInsert(node.get(), c.b), 0) << name;
    // A value read back from a stream lands in the same bucket.
    plat::MemoryStream s;
    p.SaveToStream(node.get(), s);
    // Saving leaves the position at the end of the stream, so it has to go back to the start
    // before the value is read.
    s.SetPosition(0);
    EXPECT_EQ(p.Hash(p.LoadValueFromStream(s)), hashA) << name;
  }
}

// The two zeros differ in the sign bit, so a hash over the plain bits would put -0.0 in another
// bucket than 0.0 although Compare calls them equal. Both widths are checked, as each has its own
// sign bit.
TEST_F(Processors, NegativeZeroHashesLikeZero) {
  EXPECT_EQ(P(pldt_Double).Hash(TplxRawValue::Of(-0.0)), 0);
  EXPECT_EQ(P(pldt_Single).Hash(TplxRawValue::Of(-0.0f)), 0);
  auto zero = Node(pldt_Double, TplxRawValue::Of(0.0));
  auto negZero = Node(pldt_Double, TplxRawValue::Of(-0.0));
  EXPECT_EQ(P(pldt_Double).Compare(zero.get(), negZero.get()), 0);
}

// The processor is made with the first node, before the flag is switched, so this also shows that
// the case setting is not frozen at creation. Compare and Hash have to switch together: if only
// one of them followed the owner, equal texts could fall into different buckets.
TEST_F(Processors, TextCaseFollowsTheOwner) {
  for (TplxDataType t : {pldt_String, pldt_WideString}) {
    auto lower = Node(t, TplxRawValue::OfText("b"));
    auto upper = Node(t, TplxRawValue::OfText("B"));
    owner_.ignoreCase = true;
    EXPECT_EQ(P(t).Compare(lower.get(), upper.get()), 0);
    EXPECT_EQ(P(t).Hash(TplxRawValue::OfText("b")), P(t).Hash(TplxRawValue::OfText("B")));
    owner_.ignoreCase = false;
    EXPECT_NE(P(t).Compare(lower.get(), upper.get()), 0);
    EXPECT_NE(P(t).Hash(TplxRawValue::OfText("b")), P(t).Hash(TplxRawValue::OfText("B")));
    // Punctuation is an ordinary symbol, also without case.
    owner_.ignoreCase = true;
    auto coop = Node(t, TplxRawValue::OfText("coop"));
    EXPECT_NE(P(t).CompareForInsert(coop.get(), TplxRawValue::OfText("co-op")), 0);
  }
  // The text hash: h = h * 31 + c, over bytes and over UTF-16 units.
  owner_.ignoreCase = false;
  // For "ab" the sum is 97 * 31 + 98 = 3105. The euro sign is a single UTF-16 unit, so its wide
  // hash is the unit itself, 0x20AC. In a String it counts as its three UTF-8 bytes, 221388 mod
  // 65521 = 24825, although the stream stores that text in the ANSI code page.
  EXPECT_EQ(P(pldt_String).Hash(TplxRawValue::OfText("ab")), (97 * 31 + 98) % 65521);
  EXPECT_EQ(P(pldt_WideString).Hash(TplxRawValue::OfText("\xE2\x82\xAC")), 0x20AC);
  EXPECT_EQ(P(pldt_String).Hash(TplxRawValue::OfText("\xE2\x82\xAC")),
            ((0xE2 * 31 + 0x82) * 31 + 0xAC) % 65521);
}

TEST_F(Processors, IllFormedTextTakesOneFormWhicheverWayItComes) {
  // Each ill-formed byte is one U+FFFD in a wide text (as the UTF-16 of a
  // data set's column and of a stream makes it) and one '?' in a single-byte
  // text (as the code page's conversion makes it). The value from a Variant,
  // the value read back from its stream form and the replaced text are one
  // value of the field, in one bucket, with and without case.
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string bytes, wide, single;
  };
  // The replacements are counted per byte, not per broken sequence: the two bytes of the overlong
  // slash give two signs, and the three bytes of the encoded surrogate give three. Well-formed
  // neighbours such as "a" or "z" stay as they are, which shows that decoding picks up again right
  // after the bad bytes.
  const Case cases[] = {
      {"overlong '/'", "a\xC0\xAF", "a" + R + R, "a??"},
      {"overlong three-byte NUL", "\xE0\x80\x80z", R + R + R + "z", "???z"},
      {"encoded surrogate", "\xED\xA0\x80", R + R + R, "???"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R, "????"},
      {"stray continuation", "\x80X", R + "X", "?X"},
      {"truncated sequence", "A\xE2\x82", "A" + R + R, "A??"},
  };
  for (bool ignoreCase : {false, true}) {
    owner_.ignoreCase = ignoreCase;
    for (const Case& c : cases) {
      for (TplxDataType t : {pldt_WideString, pldt_String}) {
        SCOPED_TRACE(std::string(c.what) + " " + cplDataTypeNames[t].data() +
                     (ignoreCase ? " without case" : ""));
        const std::string& form = t == pldt_WideString ? c.wide : c.single;
        TplxDataTypeProcessor& p = P(t);
        // The conversion from a Variant is what replaces the bad bytes. The hash of the expected
        // form is then the measure for this value, for the one read back from the stream and,
        // through Compare, for the edited node.
        TplxRawValue fromVariant = p.ToPointer(Variant::OleStr(c.bytes));
        ASSERT_TRUE(fromVariant);
        EXPECT_EQ(fromVariant.Text(), form);
        const std::int32_t hash = p.Hash(TplxRawValue::OfText(form));
        EXPECT_EQ(p.Hash(fromVariant), hash);
        auto node = Node(t, std::move(fromVariant));
        EXPECT_EQ(p.CompareForInsert(node.get(), TplxRawValue::OfText(form)), 0);
        plat::MemoryStream s;
        p.SaveToStream(node.get(), s);
        s.SetPosition(0);
        TplxRawValue reread = p.LoadValueFromStream(s);
        EXPECT_EQ(p.Hash(reread), hash);
        EXPECT_EQ(p.CompareForInsert(node.get(), reread), 0);
        // The node starts with an unrelated text, so the comparison below can succeed only if
        // SetVariantValue really stored the converted value.
        auto edited = Node(t, TplxRawValue::OfText("x"));
        p.SetVariantValue(edited.get(), Variant(c.bytes));
        EXPECT_EQ(p.Compare(edited.get(), node.get()), 0);
      }
      // The wide hash reads the bytes the way the conversion to UTF-16 does,
      // also for a text that reaches it unconverted.
      EXPECT_EQ(P(pldt_WideString).Hash(TplxRawValue::OfText(c.bytes)),
                P(pldt_WideString).Hash(TplxRawValue::OfText(c.wide)))
          << c.what;
    }
  }
}

// Checks the sign of Compare in both directions, expecting exactly -1, 0 or 1. The table's rows
// are chosen so that a shortcut would show: a comparison of digits without regard to places, a
// signed reading of unsigned values, or a difference cut to 32 bits.
TEST_F(Processors, Order) {
  // False before True, and all non-zero values are True.
  auto f = Node(pldt_Boolean, TplxRawValue::Of<std::uint16_t>(0));
  auto t1 = Node(pldt_Boolean, TplxRawValue::Of<std::uint16_t>(255));
  auto t2 = Node(pldt_Boolean, TplxRawValue::Of<std::uint16_t>(65535));
  EXPECT_EQ(P(pldt_Boolean).Compare(f.get(), t1.get()), -1);
  EXPECT_EQ(P(pldt_Boolean).Compare(t2.get(), f.get()), 1);
  EXPECT_EQ(P(pldt_Boolean).Compare(t1.get(), t2.get()), 0);

  // Time stamps: equal up to Second, smaller Fractions first.
  auto a = Node(pldt_TimeStamp, TplxRawValue::Of(Stamp(2020, 5, 1, 10, 0, 0, 0)));
  auto b = Node(pldt_TimeStamp, TplxRawValue::Of(Stamp(2020, 5, 1, 10, 0, 0, 500)));
  EXPECT_EQ(P(pldt_TimeStamp).Compare(a.get(), b.get()), -1);
  EXPECT_EQ(P(pldt_TimeStamp).Compare(b.get(), a.get()), 1);
  // The larger unit decides alone. The first stamp has the higher month, day and time but the
  // lower year and still comes first; in the next line the later day wins over the later hour.
  EXPECT_EQ(
      CompareSQLTimeStamp(Stamp(2019, 12, 31, 23, 59, 59, 999), Stamp(2020, 1, 1, 0, 0, 0, 0)), -1);
  EXPECT_EQ(CompareSQLTimeStamp(Stamp(2020, 1, 2, 0, 0, 0, 0), Stamp(2020, 1, 1, 23, 0, 0, 0)), 1);
  EXPECT_EQ(CompareSQLTimeStamp(Stamp(2020, 1, 1, 0, 0, 0, 7), Stamp(2020, 1, 1, 0, 0, 0, 7)), 0);

  // The zero value (a node made from no raw value) sorts first among ordinary values.
  struct Case {
    TplxDataType type;
    TplxRawValue low, high;
  };
  // The BCD rows are -2 before -1, 12.3 before 12.31 and 9.99, written with a leading zero, before
  // 10. Word 65535 would be -1 if it were read as signed. The LargeInteger pair is 2^41 apart,
  // which leaves 0 in the low 32 bits. "apple" comes before "Banana" although the byte of "B" is
  // lower than that of "a".
  Case cases[] = {
      {pldt_Integer, TplxRawValue::Of<std::int32_t>(-3), TplxRawValue::Of<std::int32_t>(2)},
      {pldt_LargeInteger, TplxRawValue::Of<std::int64_t>(-(1LL << 40)),
       TplxRawValue::Of<std::int64_t>(1LL << 40)},
      {pldt_Word, TplxRawValue::Of<std::uint16_t>(2), TplxRawValue::Of<std::uint16_t>(65535)},
      {pldt_Byte, TplxRawValue::Of<std::uint8_t>(1), TplxRawValue::Of<std::uint8_t>(255)},
      {pldt_ShortInteger, TplxRawValue::Of<std::int8_t>(-100), TplxRawValue::Of<std::int8_t>(100)},
      {pldt_Single, TplxRawValue::Of(-1.5f), TplxRawValue::Of(2.5f)},
      {pldt_BCD, TplxRawValue::Of(MakeBcd("2", 0, true)), TplxRawValue::Of(MakeBcd("1", 0, true))},
      {pldt_BCD, TplxRawValue::Of(MakeBcd("123", 1)), TplxRawValue::Of(MakeBcd("1231", 2))},
      {pldt_BCD, TplxRawValue::Of(MakeBcd("0999", 2)), TplxRawValue::Of(MakeBcd("10", 0))},
      {pldt_String, TplxRawValue(), TplxRawValue::OfText("a")},
      {pldt_String, TplxRawValue::OfText("apple"), TplxRawValue::OfText("Banana")},
  };
  for (Case& c : cases) {
    auto low = Node(c.type, std::move(c.low));
    auto high = Node(c.type, std::move(c.high));
    EXPECT_EQ(P(c.type).Compare(low.get(), high.get()), -1) << cplDataTypeNames[c.type];
    EXPECT_EQ(P(c.type).Compare(high.get(), low.get()), 1) << cplDataTypeNames[c.type];
  }
  // Every NaN is one value, after every number; a negative NaN too.
  for (TplxDataType t : {pldt_Double, pldt_Single}) {
    // The ordinary comparison operators answer false for a NaN on either side, which would make it
    // look equal to any number and leave the sort without a consistent order. The hash has to
    // agree as well, since the two NaNs here differ in their sign bit.
    SCOPED_TRACE(cplDataTypeNames[t]);
    auto node = [&](double v) {
      return t == pldt_Double ? Node(t, TplxRawValue::Of(v))
                              : Node(t, TplxRawValue::Of(static_cast<float>(v)));
    };
    auto nan = node(std::nan(""));
    auto negativeNan = node(-std::nan(""));
    auto big = node(1e30);
    EXPECT_EQ(P(t).Compare(nan.get(), negativeNan.get()), 0);
    EXPECT_EQ(P(t).Compare(nan.get(), big.get()), 1);
    EXPECT_EQ(P(t).Compare(big.get(), nan.get()), -1);
    EXPECT_EQ(P(t).Hash(TplxRawValue::Of(std::nan(""))),
              P(t).Hash(TplxRawValue::Of(-std::nan(""))));
  }
}

// One sample per type, its stream size, and the node's round trip.
TEST_F(Processors, StreamRoundTripOfEveryType) {
  // The byte counts fix the stored layout. A BCD takes 34 bytes, two for precision and sign with
  // places and 32 for the digits. Texts have a two-byte length in front: "caf\xC3\xA9" is four
  // ANSI bytes, and the wide sample is four UTF-16 units because its last character needs a
  // surrogate pair. A Boolean is two bytes as a raw value but one in the stream.
  struct Case {
    TplxDataType type;
    TplxRawValue raw;
    std::int64_t bytes;
  };
  Case cases[] = {
      {pldt_Error, TplxRawValue::Of<std::uint8_t>(0), 0},
      {pldt_NotImplemented, TplxRawValue(), 0},
      {pldt_Integer, TplxRawValue::Of<std::int32_t>(-123456), 4},
      {pldt_Byte, TplxRawValue::Of<std::uint8_t>(250), 1},
      {pldt_Word, TplxRawValue::Of<std::uint16_t>(60000), 2},
      {pldt_DateTime, TplxRawValue::Of(43952.4166666667), 8},
      {pldt_Date, TplxRawValue::Of<std::int32_t>(737546), 4},
      {pldt_Time, TplxRawValue::Of<std::int32_t>(36000500), 4},
      {pldt_SmallInteger, TplxRawValue::Of<std::int16_t>(-32768), 2},
      {pldt_LargeInteger, TplxRawValue::Of<std::int64_t>(-(1LL << 62)), 8},
      {pldt_Double, TplxRawValue::Of(-1.0e300), 8},
      {pldt_BCD, TplxRawValue::Of(MakeBcd("12345678901234567890", 4, true)), 34},
      {pldt_String, TplxRawValue::OfText("caf\xC3\xA9"), 2 + 4},  // in the ANSI code page
      {pldt_WideString, TplxRawValue::OfText("a\xE2\x82\xAC\xF0\x9F\x98\x80"), 2 + 2 * 4},
      {pldt_Boolean, TplxRawValue::Of<std::uint16_t>(0xFFFF), 1},
      {pldt_Currency, TplxRawValue::Of(12.3456), 8},
      {pldt_TimeStamp, TplxRawValue::Of(Stamp(2020, 5, 1, 10, 0, 0, 500)), 16},
      {pldt_Single, TplxRawValue::Of(3.25f), 4},
      {pldt_ShortInteger, TplxRawValue::Of<std::int8_t>(-7), 1},
  };
  // With case ignored, a text that came back in another case would still compare equal, so the
  // round trip is checked with case.
  owner_.ignoreCase = false;
  for (Case& c : cases) {
    const auto* name = cplDataTypeNames[c.type].data();
    TplxDataTypeProcessor& p = P(c.type);
    auto node = Node(c.type, std::move(c.raw));
    plat::MemoryStream s;
    // The value is written twice because it is read in two ways: the first copy becomes a node,
    // the second a raw value. With nothing remaining at the end, the two reads together have
    // consumed exactly what was written, which keeps a reader in step when many values follow one
    // another.
    p.SaveToStream(node.get(), s);
    p.SaveToStream(node.get(), s);
    EXPECT_EQ(s.Size(), 2 * c.bytes) << name;
    s.SetPosition(0);

    // LoadFromStream builds the node in memory the caller provides, which must be aligned and at
    // least GetSize bytes long. The size is therefore asserted before the node is built, as a
    // larger node would write past this array.
    alignas(cplUValueAlignment) std::byte memory[64];
    ASSERT_LE(p.GetSize(), static_cast<std::int32_t>(sizeof memory));
    TplxCommonUV* back = p.LoadFromStream(memory, s);
    EXPECT_EQ(static_cast<void*>(back), static_cast<void*>(memory));
    EXPECT_EQ(back->Index, 0);
    EXPECT_EQ(p.Compare(back, node.get()), 0) << name;
    EXPECT_EQ(p.AsVariant(back), p.AsVariant(node.get())) << name;
    // Ends the life of the node, with the text it may own, but leaves the memory alone, which here
    // is on the stack.
    p.FreeUValue(back);

    TplxRawValue raw = p.LoadValueFromStream(s);
    EXPECT_EQ(p.CompareForInsert(node.get(), raw), 0) << name;
    EXPECT_EQ(s.Remaining(), 0) << name;
  }
}

// Fixes the bytes themselves, since a round trip would also succeed if writer and reader changed
// together, and data stored earlier would then no longer load.
TEST_F(Processors, StreamBytes) {
  auto bytesOf = [&](TplxDataType t, TplxRawValue raw) {
    auto node = Node(t, std::move(raw));
    plat::MemoryStream s;
    P(t).SaveToStream(node.get(), s);
    return s.Bytes();
  };
  using B = std::vector<std::uint8_t>;
  EXPECT_EQ(bytesOf(pldt_Integer, TplxRawValue::Of<std::int32_t>(-2)), (B{0xFE, 0xFF, 0xFF, 0xFF}));
  // Single-byte text is stored in the ANSI code page (Windows-1252).
  EXPECT_EQ(bytesOf(pldt_String, TplxRawValue::OfText("\xC3\xA9\xE2\x82\xAC")),
            (B{2, 0, 0xE9, 0x80}));
  // The length counts UTF-16 units, not bytes: 2 here, followed by four bytes, low byte first.
  EXPECT_EQ(bytesOf(pldt_WideString, TplxRawValue::OfText("a\xE2\x82\xAC")),
            (B{2, 0, 'a', 0, 0xAC, 0x20}));
  // Six 16-bit fields, low byte first, and then the fractions in 32 bits: 2020 is 0x07E4 and 500
  // is 0x01F4.
  EXPECT_EQ(bytesOf(pldt_TimeStamp, TplxRawValue::Of(Stamp(2020, 5, 1, 10, 0, 0, 500))),
            (B{0xE4, 0x07, 5, 0, 1, 0, 10, 0, 0, 0, 0, 0, 0xF4, 0x01, 0, 0}));
  // True is one byte 0xFF whatever bits it came with; 0x100 is True, not False.
  EXPECT_EQ(bytesOf(pldt_Boolean, TplxRawValue::Of<std::uint16_t>(0x100)), (B{0xFF}));
  EXPECT_EQ(bytesOf(pldt_Boolean, TplxRawValue::Of<std::uint16_t>(0)), (B{0x00}));
  // The header bytes are the precision 3 and the places 2. The digits 1, 5, 0 follow, two to a
  // byte, as 0x15 and 0x00, and the unused digits are still written, which makes the size the same
  // for a number of any length.
  const B bcd = bytesOf(pldt_BCD, TplxRawValue::Of(MakeBcd("150", 2)));
  ASSERT_EQ(bcd.size(), 34u);
  EXPECT_EQ(bcd[0], 3);
  EXPECT_EQ(bcd[1], 2);
  EXPECT_EQ(bcd[2], 0x15);
  EXPECT_EQ(bcd[3], 0x00);

  // A stored 1 reads back as the one True.
  plat::MemoryStream s(B{0x01});
  TplxRawValue raw = P(pldt_Boolean).LoadValueFromStream(s);
  ASSERT_EQ(raw.Size(), 2u);
  EXPECT_EQ(raw.As<std::uint16_t>(), 0xFFFF);
}

// A stored length of 0 reads back as Null, so the stream can't tell an empty text from an absent
// one. Code that needs the difference after a load has to keep it somewhere else.
TEST_F(Processors, EmptyAndAbsentTextShareTheirStreamForm) {
  for (TplxDataType t : {pldt_String, pldt_WideString}) {
    auto empty = Node(t, TplxRawValue::OfText(""));
    plat::MemoryStream s;
    P(t).SaveToStream(empty.get(), s);
    EXPECT_EQ(s.Bytes(), (std::vector<std::uint8_t>{0, 0}));
    s.SetPosition(0);
    EXPECT_TRUE(P(t).LoadValueFromStream(s).IsNull());
    // The Null entry is written with the zero value, the same two bytes.
    auto null = Node(t, TplxRawValue());
    plat::MemoryStream s2;
    P(t).SaveToStream(null.get(), s2);
    EXPECT_EQ(s2.Bytes(), s.Bytes());
  }
}

TEST_F(Processors, TruncatedStreamsRaise) {
  for (TplxDataType t : {pldt_Integer, pldt_BCD, pldt_TimeStamp, pldt_String, pldt_WideString}) {
    // Three bytes are too few for the fixed sizes of 4, 34 and 16. For the texts the first two
    // bytes are a length of 3, with a single byte left to satisfy it. The reader has to raise and
    // must not hand out a partly filled value.
    plat::MemoryStream s(std::vector<std::uint8_t>{3, 0, 'a'});
    EXPECT_THROW(P(t).LoadValueFromStream(s), plat::EStreamError) << cplDataTypeNames[t];
  }
}

// What a conversion does with its input: gives a raw value, gives a Null one without an error, or
// raises EConvertError.
enum class Expect { Value, NoRawValue, Raises };

// Shows how the types differ on input they can't convert. For the text "abc" the number kinds and
// Boolean quietly give no raw value, while DateTime, Date, Time and TimeStamp raise. Callers of
// ToPointer therefore need to handle both a Null result and an exception, depending on the type. A
// Null Variant gives no raw value in the rows that try it, DateTime among them.
TEST_F(Processors, ToPointer) {
  struct Case {
    TplxDataType type;
    Variant value;
    Expect expect;
    std::function<bool(const TplxRawValue&)> check;
  };
  // Checks the size as well as the value, so a result of another width does not pass by chance.
  auto i32 = [](std::int32_t v) {
    return [v](const TplxRawValue& r) { return r.Size() == 4 && r.As<std::int32_t>() == v; };
  };
  // An out-of-range Byte wraps: 300 - 256 = 44. A Date is the whole days plus 693594, so 43952.75
  // gives 737546; -1.25 is cut toward zero to -1 and gives 693593. A Time is the fraction of the
  // day in milliseconds without its sign, so 43952.25 and -1.25 both give 0.25 * 86400000 =
  // 21600000. The raw text is 6 bytes long, five of UTF-8 and the terminator.
  const Case cases[] = {
      {pldt_Integer, Variant(42), Expect::Value, i32(42)},
      {pldt_Integer, Variant("abc"), Expect::NoRawValue, nullptr},
      {pldt_Integer, Variant::Null(), Expect::NoRawValue, nullptr},
      {pldt_Integer, Variant(), Expect::NoRawValue, nullptr},
      {pldt_Byte, Variant(300), Expect::Value,
       [](const TplxRawValue& r) { return r.Size() == 1 && r.As<std::uint8_t>() == 44; }},
      {pldt_SmallInteger, Variant("abc"), Expect::NoRawValue, nullptr},
      {pldt_LargeInteger, Variant(std::int64_t(1) << 40), Expect::Value,
       [](const TplxRawValue& r) { return r.As<std::int64_t>() == (std::int64_t(1) << 40); }},
      {pldt_Double, Variant("abc"), Expect::NoRawValue, nullptr},
      {pldt_Single, Variant(2.5), Expect::Value,
       [](const TplxRawValue& r) { return r.Size() == 4 && r.As<float>() == 2.5f; }},
      {pldt_BCD, Variant("abc"), Expect::NoRawValue, nullptr},
      {pldt_Boolean, Variant(true), Expect::Value,
       [](const TplxRawValue& r) { return r.Size() == 2 && r.As<std::uint16_t>() == 0xFFFF; }},
      {pldt_Boolean, Variant(false), Expect::Value,
       [](const TplxRawValue& r) { return r.As<std::uint16_t>() == 0; }},
      {pldt_Boolean, Variant("abc"), Expect::NoRawValue, nullptr},
      {pldt_String, Variant("caf\xC3\xA9"), Expect::Value,
       [](const TplxRawValue& r) { return r.Text() == "caf\xC3\xA9" && r.Size() == 6; }},
      {pldt_WideString, Variant::Null(), Expect::NoRawValue, nullptr},
      {pldt_Error, Variant(42), Expect::NoRawValue, nullptr},
      {pldt_NotImplemented, Variant("x"), Expect::NoRawValue, nullptr},
      {pldt_DateTime, Variant("abc"), Expect::Raises, nullptr},
      {pldt_DateTime, Variant::Null(), Expect::NoRawValue, nullptr},
      {pldt_DateTime, Variant::Date(43952.5), Expect::Value,
       [](const TplxRawValue& r) { return r.As<double>() == 43952.5; }},
      {pldt_Date, Variant("abc"), Expect::Raises, nullptr},
      {pldt_Date, Variant::Date(43952.75), Expect::Value, i32(737546)},
      {pldt_Date, Variant::Date(-1.25), Expect::Value, i32(693593)},
      {pldt_Time, Variant("abc"), Expect::Raises, nullptr},
      {pldt_Time, Variant::Date(43952.25), Expect::Value, i32(21600000)},
      {pldt_Time, Variant::Date(-1.25), Expect::Value, i32(21600000)},
      {pldt_TimeStamp, Variant("abc"), Expect::Raises, nullptr},
      {pldt_TimeStamp, Variant(Stamp(2020, 5, 1, 10, 0, 0, 500)), Expect::Value,
       [](const TplxRawValue& r) {
         return r.As<plat::SQLTimeStamp>() == Stamp(2020, 5, 1, 10, 0, 0, 500);
       }},
  };
  for (const Case& c : cases) {
    const auto* name = cplDataTypeNames[c.type].data();
    const TplxDataTypeProcessorClass& cls = cplProcessorMap(c.type);  // no instance needed
    switch (c.expect) {
      case Expect::Raises:
        EXPECT_THROW(cls.ToPointer(c.value), plat::EConvertError) << name;
        break;
      case Expect::NoRawValue:
        EXPECT_TRUE(cls.ToPointer(c.value).IsNull()) << name;
        break;
      case Expect::Value: {
        TplxRawValue r = cls.ToPointer(c.value);
        // An assertion that stops the test, because the row's check reads the buffer and needs one
        // to be there.
        ASSERT_FALSE(r.IsNull()) << name;
        EXPECT_TRUE(c.check(r)) << name;
        break;
      }
    }
  }
}

// Setting a node is more forgiving than ToPointer: text that doesn't convert, or Null, stores the
// type's zero value and raises nothing, even for DateTime, where ToPointer raises on the same
// "abc". The old value does not survive a failed conversion: the Integer goes from 5 to 0.
TEST_F(Processors, SetVariantValueNeverFails) {
  auto i = Node(pldt_Integer, TplxRawValue::Of<std::int32_t>(5));
  P(pldt_Integer).SetVariantValue(i.get(), Variant("abc"));
  EXPECT_EQ(P(pldt_Integer).AsVariant(i.get()), Variant(0));
  P(pldt_Integer).SetVariantValue(i.get(), Variant(17));
  EXPECT_EQ(P(pldt_Integer).AsVariant(i.get()), Variant(17));

  auto dt = Node(pldt_DateTime, TplxRawValue::Of(5.0));
  P(pldt_DateTime).SetVariantValue(dt.get(), Variant("abc"));
  EXPECT_EQ(P(pldt_DateTime).AsVariant(dt.get()).AsDouble(), 0.0);

  auto ts = Node(pldt_TimeStamp, TplxRawValue::Of(Stamp(2020, 1, 1, 0, 0, 0, 0)));
  P(pldt_TimeStamp).SetVariantValue(ts.get(), Variant::Null());
  // A node made from no raw value holds the zero value, which gives the stamp to compare with.
  auto zero = Node(pldt_TimeStamp, TplxRawValue());
  EXPECT_EQ(P(pldt_TimeStamp).Compare(ts.get(), zero.get()), 0);

  auto s = Node(pldt_String, TplxRawValue::OfText("x"));
  // The new text is longer than the old one, so the node can't reuse the old buffer in place.
  // Setting Null afterwards leaves no buffer at all, not an empty one.
  P(pldt_String).SetVariantValue(s.get(), Variant("longer text"));
  EXPECT_EQ(static_cast<TplxStringUV*>(s.get())->Text(), "longer text");
  P(pldt_String).SetVariantValue(s.get(), Variant::Null());
  EXPECT_EQ(static_cast<TplxStringUV*>(s.get())->Value, nullptr);

  auto b = Node(pldt_Boolean, TplxRawValue());
  P(pldt_Boolean).SetVariantValue(b.get(), Variant(true));
  EXPECT_EQ(static_cast<TplxBoolUV*>(b.get())->Value, 0xFFFF);
}

// Fixes the Variant kind each type hands out, which code working with the values can depend on.
// Currency and BCD both come out as Double, and Date and Time share the kind Date with DateTime,
// although they are stored as integers.
TEST_F(Processors, AsVariantGivesTheTypesKind) {
  struct Case {
    TplxDataType type;
    TplxRawValue raw;
    VarType kind;
  };
  Case cases[] = {
      {pldt_Integer, TplxRawValue::Of<std::int32_t>(1), VarType::Integer},
      {pldt_Byte, TplxRawValue::Of<std::uint8_t>(1), VarType::Byte},
      {pldt_Word, TplxRawValue::Of<std::uint16_t>(1), VarType::Word},
      {pldt_SmallInteger, TplxRawValue::Of<std::int16_t>(1), VarType::SmallInt},
      {pldt_LargeInteger, TplxRawValue::Of<std::int64_t>(1), VarType::Int64},
      {pldt_ShortInteger, TplxRawValue::Of<std::int8_t>(1), VarType::ShortInt},
      {pldt_DateTime, TplxRawValue::Of(1.5), VarType::Date},
      {pldt_Date, TplxRawValue::Of<std::int32_t>(737546), VarType::Date},
      {pldt_Time, TplxRawValue::Of<std::int32_t>(21600000), VarType::Date},
      {pldt_Double, TplxRawValue::Of(1.5), VarType::Double},
      {pldt_Currency, TplxRawValue::Of(1.5), VarType::Double},
      {pldt_BCD, TplxRawValue::Of(MakeBcd("15", 1)), VarType::Double},
      {pldt_Single, TplxRawValue::Of(1.5f), VarType::Single},
      {pldt_String, TplxRawValue::OfText("a"), VarType::String},
      {pldt_WideString, TplxRawValue::OfText("a"), VarType::OleStr},
      {pldt_Boolean, TplxRawValue::Of<std::uint16_t>(1), VarType::Boolean},
      {pldt_TimeStamp, TplxRawValue::Of(Stamp(2020, 1, 1, 0, 0, 0, 0)), VarType::SQLTimeStamp},
      {pldt_Error, TplxRawValue(), VarType::Empty},
      {pldt_NotImplemented, TplxRawValue(), VarType::Empty},
  };
  for (Case& c : cases) {
    const auto* name = cplDataTypeNames[c.type].data();
    auto node = Node(c.type, std::move(c.raw));
    const Variant v = P(c.type).AsVariant(node.get());
    EXPECT_EQ(v.Type(), c.kind) << name;
    // For these three types only the kind in the table is checked, not its agreement with
    // DataTypeToVarType.
    if (c.type != pldt_TimeStamp && c.type != pldt_Error && c.type != pldt_NotImplemented) {
      EXPECT_EQ(v.Type(), DataTypeToVarType(c.type)) << name;
    }
    // The owner's Null entry is Null whatever it holds.
    owner_.nullValue = node.get();
    EXPECT_TRUE(P(c.type).AsVariant(node.get()).IsNull()) << name;
    EXPECT_TRUE(P(c.type).IsNull(node.get()));
    // The node dies at the end of this pass, so the owner must not go on pointing to it.
    owner_.nullValue = nullptr;
  }
  // The way back from the stored integers: 737546 - 693594 = 43952 days, and 21600000 / 86400000 =
  // 0.25 of a day. PointerAsVariant works on a raw value without a node, so Null here means an
  // absent buffer and not the owner's entry.
  EXPECT_EQ(P(pldt_Date).PointerAsVariant(TplxRawValue::Of<std::int32_t>(737546)).AsDouble(),
            43952.0);
  EXPECT_EQ(P(pldt_Time).PointerAsVariant(TplxRawValue::Of<std::int32_t>(21600000)).AsDouble(),
            0.25);
  EXPECT_EQ(P(pldt_BCD).PointerAsVariant(TplxRawValue::Of(MakeBcd("150", 2, true))).AsDouble(),
            -1.5);
  EXPECT_TRUE(P(pldt_String).PointerAsVariant(TplxRawValue()).IsNull());
}

// The owner has no formats here, so a text is its own caption. The owner's Null caption takes
// precedence over both the fixed caption of the types without values and the text of a node.
TEST_F(Processors, Captions) {
  auto n = Node(pldt_NotImplemented, TplxRawValue());
  EXPECT_EQ(P(pldt_NotImplemented).GetCaption(n.get()), "NotImplementedUniqueValue");
  EXPECT_EQ(P(pldt_Error).GetCaption(n.get()), "NotImplementedUniqueValue");
  owner_.nullValue = n.get();
  EXPECT_EQ(P(pldt_NotImplemented).GetCaption(n.get()), "(empty)");
  auto s = Node(pldt_String, TplxRawValue::OfText("abc"));
  EXPECT_EQ(P(pldt_String).GetCaption(s.get()), "abc");
  owner_.nullValue = s.get();
  EXPECT_EQ(P(pldt_String).GetCaption(s.get()), "(empty)");
  owner_.nullValue = nullptr;
  EXPECT_EQ(P(pldt_String).GetDisplayFormat(), nullptr);
  EXPECT_FALSE(P(pldt_String).HasOwnDisplayFormat());
}

// The processor takes the format that the owner gives for its type, and types can share one:
// Integer and Word both use the integer format. The rows marked null show that the Null caption is
// chosen before formatting, so 42 gives "(empty)" and not "n=42".
TEST_F(Processors, CaptionsGoThroughTheDisplayFormat) {
  TplxDefaultFormat formats;
  formats.IntegerFormat().SetKind(fkNumeric);
  formats.IntegerFormat().SetFormatStr("n=%d");
  formats.DateFormat().SetKind(fkDateTime);
  formats.DateFormat().SetFormatStr("yyyy-mm-dd");
  formats.FloatFormat().SetKind(fkNumeric);
  formats.FloatFormat().SetFormatStr("%2.2n");
  // Only the decimal separator changes. The thousands separator stays a comma, so 1234.5 becomes
  // "1,234,50".
  formats.FloatFormat().SetDecSeparator(",");
  formats.BooleanFormat().SetKind(fkBoolean);
  // The text for False comes first and the one for True second.
  formats.BooleanFormat().SetFormatStr("no,yes");
  owner_.formats = &formats;
  struct Case {
    TplxDataType type;
    TplxRawValue raw;
    bool null;
    const char* expected;
  };
  Case cases[] = {
      {pldt_Integer, TplxRawValue::Of<std::int32_t>(42), false, "n=42"},
      {pldt_Word, TplxRawValue::Of<std::uint16_t>(7), false, "n=7"},
      {pldt_Date, TplxRawValue::Of<std::int32_t>(737546), false, "2020-05-01"},
      {pldt_Double, TplxRawValue::Of(1234.5), false, "1,234,50"},
      {pldt_Boolean, TplxRawValue::Of<std::uint16_t>(0xFFFF), false, "yes"},
      {pldt_String, TplxRawValue::OfText("abc"), false, "abc"},
      {pldt_Integer, TplxRawValue::Of<std::int32_t>(42), true, "(empty)"},
      {pldt_Date, TplxRawValue(), true, "(empty)"},
      {pldt_Error, TplxRawValue(), false, "NotImplementedUniqueValue"},
      {pldt_Error, TplxRawValue(), true, "(empty)"},
  };
  for (Case& c : cases) {
    auto n = Node(c.type, std::move(c.raw));
    owner_.nullValue = c.null ? n.get() : nullptr;
    EXPECT_EQ(P(c.type).GetCaption(n.get()), c.expected) << cplDataTypeNames[c.type];
  }
  // Both pointers lead to objects that end before the owner does: the last node is already gone,
  // and formats is a local of this test.
  owner_.nullValue = nullptr;
  owner_.formats = nullptr;
}

// Follows a processor through its states: it uses the owner's default, gets a format of its own,
// has that one overwritten, and returns to the default. Formats are compared by content, and
// setting one that equals the default drops the own copy, so HasOwnDisplayFormat is true only
// while the two differ.
TEST_F(Processors, OwnDisplayFormatUntilTheDefaultIsSetAgain) {
  TplxDefaultFormat formats;
  formats.IntegerFormat().SetKind(fkNumeric);
  formats.IntegerFormat().SetFormatStr("%d");
  owner_.formats = &formats;
  TplxDataTypeProcessor& p = P(pldt_Integer);
  const TplxFormat* def = formats.DefaultFormatByType(pldt_Integer);
  auto n = Node(pldt_Integer, TplxRawValue::Of<std::int32_t>(5));

  p.SetDisplayFormat(*def);  // equal to the current one: nothing happens
  EXPECT_FALSE(p.HasOwnDisplayFormat());
  EXPECT_EQ(p.GetDisplayFormat(), def);

  TplxFormat own;
  own.TypeFormat().SetKind(fkNumeric);
  own.TypeFormat().SetFormatStr("[%d]");
  p.SetDisplayFormat(own);
  ASSERT_TRUE(p.HasOwnDisplayFormat());
  const TplxFormat* kept = p.GetDisplayFormat();
  EXPECT_NE(kept, &own);  // a copy of its own
  EXPECT_EQ(p.GetCaption(n.get()), "[5]");
  // Changing the caller's format after the call must not reach the processor, which still shows
  // "[5]" until SetDisplayFormat is called again.
  own.TypeFormat().SetFormatStr("<%d>");
  EXPECT_EQ(p.GetCaption(n.get()), "[5]");

  // The second change keeps the address, so a pointer obtained from GetDisplayFormat stays valid
  // while the own format is only being changed.
  p.SetDisplayFormat(own);  // copied into the existing format
  EXPECT_EQ(p.GetDisplayFormat(), kept);
  EXPECT_EQ(p.GetCaption(n.get()), "<5>");

  // A separate object with equal content, to show that the return to the default depends on the
  // content and not on the address.
  const TplxFormat sameAsDefault(*def);
  p.SetDisplayFormat(sameAsDefault);
  EXPECT_FALSE(p.HasOwnDisplayFormat());
  EXPECT_EQ(p.GetDisplayFormat(), def);
  EXPECT_EQ(p.GetCaption(n.get()), "5");
  owner_.formats = nullptr;
}

// CorrectBuffer turns what a data-set field delivers into the raw form the nodes use, in place.
// DateTime and WideString need this; the four types at the end must leave their buffer as it is.
TEST_F(Processors, CorrectBufferTurnsFieldMillisecondsIntoDateTime) {
  // 2020-05-01 10:00:00.500 is day 737546 counted from 0001-01-01 (day 1).
  const double ms = 737546.0 * 86400000.0 + 36000500.0 + 0.3;
  TplxRawValue buffer = TplxRawValue::Of(ms);
  cplProcessorMap(pldt_DateTime).CorrectBuffer(buffer);
  EXPECT_DOUBLE_EQ(buffer.As<double>(), 43952.0 + 36000500.0 / 86400000.0);

  // A wide field hands out UTF-16 units and a zero unit; the node keeps UTF-8.
  TplxRawValue wide = TplxRawValue::Allocate(8);
  // The zero unit ends the text, so the "x" behind it must not appear. The result is one byte for
  // "a", three for the euro sign and the terminator, 5 in all.
  const unsigned char units[8] = {'a', 0, 0xAC, 0x20, 0, 0, 'x', 0};
  std::memcpy(wide.Data(), units, sizeof units);
  cplProcessorMap(pldt_WideString).CorrectBuffer(wide);
  EXPECT_EQ(wide.Text(), "a\xE2\x82\xAC");
  EXPECT_EQ(wide.Size(), 5u);

  TplxRawValue other = TplxRawValue::Of(ms);
  for (TplxDataType t : {pldt_Double, pldt_Date, pldt_TimeStamp, pldt_String}) {
    cplProcessorMap(t).CorrectBuffer(other);
    EXPECT_EQ(other.As<double>(), ms) << cplDataTypeNames[t];
  }
}

// A text node takes over the buffer it is given when that fits and makes a copy when it doesn't.
// In each case the node ends up with its exact text, a matching Length and a terminator behind it.
TEST_F(Processors, TextNodesOwnExactCopies) {
  TplxDataTypeProcessor& p = P(pldt_String);
  // An exactly sized buffer is kept as the node's text.
  TplxRawValue exact = TplxRawValue::OfText("abc");
  // The address is remembered before the move, since only the same address afterwards proves that
  // nothing was copied.
  const std::byte* buffer = exact.Data();
  auto kept = plNewHeapUValue(p, std::move(exact));
  EXPECT_EQ(static_cast<TplxStringUV*>(kept.get())->Value.get(), buffer);

  // A data-set buffer longer than its text is cut to the text.
  TplxRawValue field = TplxRawValue::Allocate(32);
  // Two of the 32 bytes are written. The text ends after them because the rest of the buffer is
  // expected to be zero.
  std::memcpy(field.Data(), "xy", 2);
  auto cut = plNewHeapUValue(p, std::move(field));
  EXPECT_EQ(static_cast<TplxStringUV*>(cut.get())->Text(), "xy");
  EXPECT_EQ(static_cast<TplxStringUV*>(cut.get())->Length, 2u);

  // A buffer without terminator keeps all its bytes.
  TplxRawValue full = TplxRawValue::Allocate(3);
  std::memcpy(full.Data(), "xyz", 3);
  auto whole = plNewHeapUValue(p, std::move(full));
  EXPECT_EQ(static_cast<TplxStringUV*>(whole.get())->Text(), "xyz");
  // Index 3 lies past the three bytes that were handed in, so the node needs a larger buffer of
  // its own to have room for the terminator.
  EXPECT_EQ(reinterpret_cast<const char*>(static_cast<TplxStringUV*>(whole.get())->Value.get())[3],
            '\0');

  // Nodes built in memory the caller owns (a dictionary's arena).
  std::vector<std::byte> arena(4 * 16 + 8);
  // Moves the start up to the next multiple of 8: an address that leaves 3 is moved by 5, and one
  // that leaves 0 is not moved, thanks to the outer remainder. The 8 spare bytes in the arena pay
  // for this shift, and the rest has room for four nodes of up to 16 bytes.
  void* base = arena.data() + (8 - reinterpret_cast<std::uintptr_t>(arena.data()) % 8) % 8;
  std::vector<TplxCommonUV*> nodes;
  for (int i = 0; i < 4; ++i)
    nodes.push_back(
        p.NewUValue(static_cast<std::byte*>(base) + i * p.GetSize(), TplxRawValue::OfText("v")));
  // The arena releases only its own bytes. The texts belong to the nodes, so each node has to be
  // freed before the arena goes.
  for (TplxCommonUV* n : nodes) p.FreeUValue(n);
}

}  // namespace

namespace {

// An empty raw value gives an empty copy, so Null does not turn into a buffer of length 0.
TplxRawValue CopyOf(const TplxRawValue& ARaw) {
  TplxRawValue copy;
  if (ARaw) copy.Assign(ARaw.Data(), ARaw.Size());
  return copy;
}

// Sorts the values with the typed sort, with and without positions to carry,
// and expects the very moves of the quicksort over Compare; every node keeps
// its Index.
void ExpectTypedSortMatches(TplxDataTypeProcessor& p, std::vector<TplxRawValue> raws,
                            const std::string& what) {
  const auto n = static_cast<std::int32_t>(raws.size());
  std::vector<TplxUValuePtr> owned;
  std::vector<TplxCommonUV*> nodes;
  for (std::int32_t i = 0; i < n; ++i) {
    owned.push_back(plNewHeapUValue(p, std::move(raws[static_cast<std::size_t>(i)])));
    // The offset of 1000 makes the Index tell the node's starting position, which the checks below
    // use to trace each node back to its place.
    owned.back()->Index = 1000 + i;  // must survive the sort
    nodes.push_back(owned.back().get());
  }
  std::vector<TplxCommonUV*> expected = nodes;
  TplxQSStack stack;
  // An empty list has no last position, so the reference sort is skipped; SortNodes is still
  // called with a count of 0.
  if (n > 0)
    SortNoRecurseGlobalStack<TplxCommonUV*>(
        expected.data(), 0, n - 1,
        [&](const TplxCommonUV* a, const TplxCommonUV* b) { return p.Compare(a, b); }, stack);
  std::vector<TplxCommonUV*> typed = nodes;
  std::vector<std::int32_t> from(static_cast<std::size_t>(n));
  // Starts as the identity and is carried along by the sort. Afterwards from[k] is the old
  // position of the node now at k.
  for (std::int32_t i = 0; i < n; ++i) from[static_cast<std::size_t>(i)] = i;
  p.SortNodes(typed.data(), from.data(), n, stack);
  // Compares node addresses, not values. Nodes with equal values have to land in the same places
  // too, so a typed sort that is correct but breaks ties differently fails here.
  EXPECT_EQ(typed, expected) << what;
  for (std::int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(nodes[static_cast<std::size_t>(from[static_cast<std::size_t>(i)])],
              typed[static_cast<std::size_t>(i)]);
    EXPECT_EQ(typed[static_cast<std::size_t>(i)]->Index, 1000 + from[static_cast<std::size_t>(i)]);
  }
  // Without positions to carry: the same order.
  std::vector<TplxCommonUV*> inPlace = nodes;
  // Null for the positions means there is nothing to carry, and the sort then has to make the same
  // moves as before. The Index of each node shows which one it is.
  p.SortNodes(inPlace.data(), nullptr, n, stack);
  EXPECT_EQ(inPlace, expected) << what;
  for (TplxCommonUV* node : inPlace)
    EXPECT_EQ(node, nodes[static_cast<std::size_t>(node->Index - 1000)]);
}

// The values that Compare tells apart, each once, in no order.
std::vector<TplxRawValue> Distinct(TplxDataTypeProcessor& p, std::vector<TplxRawValue> raws,
                                   std::mt19937& rng) {
  // The nodes are built from copies, since the loop below moves values out of raws while Compare
  // still needs their neighbours.
  std::vector<TplxUValuePtr> nodes;
  for (TplxRawValue& r : raws) nodes.push_back(plNewHeapUValue(p, CopyOf(r)));
  std::vector<std::size_t> order(raws.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Positions are sorted instead of values. Because the sort is stable, the first of several equal
  // values in the input is the one that is kept.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return p.Compare(nodes[a].get(), nodes[b].get()) < 0;
  });
  std::vector<TplxRawValue> out;
  for (std::size_t k = 0; k < order.size(); ++k)
    if (k == 0 || p.Compare(nodes[order[k - 1]].get(), nodes[order[k]].get()) != 0)
      out.push_back(std::move(raws[order[k]]));
  // The values are in ascending order at this point, which would be a one-sided input for a sort
  // test. The generator's fixed seed makes the shuffle repeatable.
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

}  // namespace

// Small lists, with equal values (NaN, case pairs, repeats) among them.
TEST_F(Processors, TypedSortMovesAsTheComparisonSort) {
  std::mt19937 rng(11);
  // The list holds ill-formed texts too, a lone 0xFF and a cut-off sequence after "a". The word
  // with the sharp s is written as two literals because the "e" behind \x9F would otherwise be
  // read as another hex digit.
  const char* words[] = {"",
                         "a",
                         "A",
                         "b",
                         "co-op",
                         "coop",
                         "Co-Op",
                         "\xC3\xA9",
                         "E",
                         "\xFF",
                         "a\xC3",
                         "stra\xC3\x9F"
                         "e",
                         "STRASSE",
                         " ",
                         "z",
                         "Z"};
  auto raw = [&](TplxDataType t) -> TplxRawValue {
    // With 40 outcomes a list of 300 is bound to repeat values. For doubles 0 gives NaN, 1 gives
    // -0.0 and 20 gives 0.0, which equals it. For Booleans the values 1 and 2 are both True but
    // differ in their bits. Time stamps have just 15 different values, three months by five hours.
    const int k = static_cast<int>(rng() % 40);
    switch (t) {
      case pldt_Integer:
        return TplxRawValue::Of<std::int32_t>(k - 20);
      case pldt_Double:
        return TplxRawValue::Of(k == 0 ? std::nan("") : k == 1 ? -0.0 : (k - 20) / 4.0);
      case pldt_TimeStamp:
        return TplxRawValue::Of(Stamp(2020, 1 + k % 3, 1, k % 5, 0, 0, 0));
      case pldt_Boolean:
        return TplxRawValue::Of<std::uint16_t>(static_cast<std::uint16_t>(k % 3));
      case pldt_BCD:
        return TplxRawValue::Of(MakeBcd(std::to_string(100 + k % 7), k % 3, k % 2 == 0));
      default:
        return TplxRawValue::OfText(words[rng() % std::size(words)]);
    }
  };
  for (const bool ignoreCase : {false, true}) {
    owner_.ignoreCase = ignoreCase;
    for (TplxDataType t : {pldt_Integer, pldt_Double, pldt_TimeStamp, pldt_Boolean, pldt_BCD,
                           pldt_String, pldt_WideString}) {
      // The first two lengths leave nothing to sort, and the others range from a handful of nodes
      // to a list full of repeats.
      for (const int n : {0, 1, 5, 14, 300}) {
        std::vector<TplxRawValue> raws;
        for (int i = 0; i < n; ++i) raws.push_back(raw(t));
        ExpectTypedSortMatches(P(t), std::move(raws),
                               std::string(cplDataTypeNames[t]) + " " + std::to_string(n) + " " +
                                   std::to_string(ignoreCase));
      }
    }
  }
}

// Long lists of numbers go through their own sort: random bit patterns and
// the edges of each width (extremes, 0 and -0.0, infinities, NaN, the
// smallest floats), each value once, and again with values repeated.
TEST_F(Processors, LongNumberListsSortAsTheComparisonSort) {
  std::mt19937 rng(5);
  std::mt19937_64 bits(9);
  // The argument only supplies the type. Each round adds one value of random bits over the whole
  // width and one between -1000 and 1000, where repeats are likely. For unsigned types the
  // negative ones wrap to the top of the range, so T(-1) is a second copy of the maximum.
  const auto ints = [&](auto zero) {
    using T = decltype(zero);
    using L = std::numeric_limits<T>;
    std::vector<TplxRawValue> raws;
    for (T v : {L::min(), T(L::min() + 1), T(-1), T(0), T(1), T(L::max() - 1), L::max()})
      raws.push_back(TplxRawValue::Of<T>(v));
    for (int i = 0; i < 3000; ++i) {
      raws.push_back(TplxRawValue::Of<T>(static_cast<T>(bits())));
      raws.push_back(TplxRawValue::Of<T>(static_cast<T>(static_cast<int>(bits() % 2001) - 1000)));
    }
    return raws;
  };
  const auto floats = [&](auto zero) {
    using T = decltype(zero);
    using L = std::numeric_limits<T>;
    using U = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    std::vector<TplxRawValue> raws;
    for (T v : {-L::infinity(), L::lowest(), T(-1), -L::min(), -L::denorm_min(), T(-0.0), T(0),
                L::denorm_min(), L::min(), T(1), L::max(), L::infinity(), L::quiet_NaN(),
                -L::quiet_NaN(), L::signaling_NaN()})
      raws.push_back(TplxRawValue::Of<T>(v));
    for (int i = 0; i < 3000; ++i) {
      // Random bits taken as a floating-point number reach exponents that arithmetic on small
      // integers would not, NaNs among them. The other value of each round is a multiple of 1/8
      // between -250 and 250, which repeats often.
      raws.push_back(TplxRawValue::Of<T>(std::bit_cast<T>(static_cast<U>(bits()))));
      raws.push_back(
          TplxRawValue::Of<T>(static_cast<T>(static_cast<int>(bits() % 4001) - 2000) / T(8)));
    }
    return raws;
  };
  struct Case {
    TplxDataType type;
    std::function<std::vector<TplxRawValue>()> values;
  };
  const Case cases[] = {
      {pldt_Integer, [&] { return ints(std::int32_t()); }},
      {pldt_Date, [&] { return ints(std::int32_t()); }},
      {pldt_Time, [&] { return ints(std::int32_t()); }},
      {pldt_SmallInteger, [&] { return ints(std::int16_t()); }},
      {pldt_Word, [&] { return ints(std::uint16_t()); }},
      {pldt_LargeInteger, [&] { return ints(std::int64_t()); }},
      {pldt_Byte, [&] { return ints(std::uint8_t()); }},
      {pldt_ShortInteger, [&] { return ints(std::int8_t()); }},
      {pldt_Double, [&] { return floats(double()); }},
      {pldt_Currency, [&] { return floats(double()); }},
      {pldt_DateTime, [&] { return floats(double()); }},
      {pldt_Single, [&] { return floats(float()); }},
  };
  for (const Case& c : cases) {
    const std::string name(cplDataTypeNames[c.type]);
    TplxDataTypeProcessor& p = P(c.type);
    // The second call of c.values() goes on with the same generator, so the two lists share the
    // edge values but not the random ones.
    std::vector<TplxRawValue> all = c.values();
    std::shuffle(all.begin(), all.end(), rng);
    std::vector<TplxRawValue> distinct = Distinct(p, c.values(), rng);
    // A one-byte type has only 256 values, so its distinct list is short. For the others the
    // length is asserted, as a short list would leave the sort for long ones untested.
    if (c.type != pldt_Byte && c.type != pldt_ShortInteger) {
      ASSERT_GT(distinct.size(), 2000u) << name;
    }
    ExpectTypedSortMatches(p, std::move(distinct), name + " distinct");
    ExpectTypedSortMatches(p, std::move(all), name + " with repeats");
  }
}

// Long lists of texts are ordered by the bytes of their collation keys:
// case pairs, accents, punctuation, texts that share long beginnings,
// keys that are the same bytes for different texts, and (the second round)
// an ill-formed text, which has no key.
TEST_F(Processors, LongTextListsSortAsTheComparisonSort) {
  std::mt19937 rng(3);
  // "Customer 00" and its lower-case form give texts that agree over many bytes before they
  // differ. The accented e occurs both as one character and as "e" with a combining accent, two
  // spellings of the same letter in different bytes.
  const std::vector<std::string> pieces = {
      "a",           "A",           "b",           "B",         " ",        "-",
      ".",           "'",           "\xC3\xA4",    "\xC3\x84",  "\xC3\x9F", "\xE1\xBA\x9E",
      "0",           "9",           "\xCE\xA3",    "e\xCC\x81", "\xC3\xA9", "\x01",
      "Customer 00", "customer 00", "\xE6\x97\xA5"};
  for (const bool ignoreCase : {false, true}) {
    owner_.ignoreCase = ignoreCase;
    for (TplxDataType t : {pldt_String, pldt_WideString}) {
      for (const bool illFormed : {false, true}) {
        std::vector<TplxRawValue> raws;
        for (int i = 0; i < 4000; ++i) {
          std::string s;
          // Up to six pieces are joined; none at all gives the empty text.
          const int n = static_cast<int>(rng() % 7);
          for (int k = 0; k < n; ++k) s += pieces[rng() % pieces.size()];
          raws.push_back(TplxRawValue::OfText(s));
        }
        // A single text without a key among thousands that have one: the whole list must still
        // come out as Compare orders it.
        if (illFormed) raws.push_back(TplxRawValue::OfText("a\xFF"));
        const std::string name = std::string(cplDataTypeNames[t]) + " " +
                                 std::to_string(ignoreCase) + " " + std::to_string(illFormed);
        std::vector<TplxRawValue> distinct = Distinct(P(t), std::move(raws), rng);
        ASSERT_GT(distinct.size(), 2000u) << name;
        std::vector<TplxRawValue> repeated;
        // Copied first, because the list of distinct values is moved into the first check below.
        for (TplxRawValue& r : distinct) repeated.push_back(CopyOf(r));
        // Adds exactly one equal pair to a list that is otherwise free of them, so a single tie
        // among thousands of texts has to be settled as the comparison sort settles it.
        repeated.push_back(CopyOf(distinct[7]));
        ExpectTypedSortMatches(P(t), std::move(distinct), name + " distinct");
        ExpectTypedSortMatches(P(t), std::move(repeated), name + " with a repeat");
      }
    }
  }
}
