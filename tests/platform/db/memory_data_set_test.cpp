/*
 * Checks a data set held in memory, from the rows put in to the forms in which its fields give
 * them back. AppendRow converts each value to the type of its column or refuses the row; after
 * Open the cursor stands on the first row, and fields read the current row as a typed value, as
 * text or as raw bytes. Tests that read rows therefore append first, then open, then move the
 * cursor.
 */
#include "platform/db/memory_data_set.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/db/field_buffer.h"

namespace plat::db {
namespace {

using enum FieldType;

// Gives the bytes of a value as they lie in memory, so the expected raw forms follow the byte
// order of the machine. T must be trivially copyable, as memcpy requires.
template <typename T>
std::vector<std::byte> BytesOf(const T& v) {
  std::vector<std::byte> out(sizeof(T));
  std::memcpy(out.data(), &v, sizeof(T));
  return out;
}

std::vector<std::byte> Concat(std::initializer_list<std::vector<std::byte>> parts) {
  std::vector<std::byte> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The set is returned closed. Its second row has a null name and an Empty date, which the null
// test reaches with one Next after Open; the date of the third row is day zero, 1899-12-30, and
// not a null.
std::unique_ptr<MemoryDataSet> People() {
  auto ds = std::make_unique<MemoryDataSet>(std::vector<FieldDef>{
      {"Id", ftInteger}, {"Name", ftString, 20, "Full name"}, {"Born", ftDate}});
  ds->SetName("People");
  ds->AppendRow({Variant(1), Variant("Ann"), Variant("1980-02-29")});
  ds->AppendRow({Variant(2), Variant::Null(), Variant()});
  ds->AppendRow({Variant(3), Variant("Bo"), Variant::Date(0)});
  return ds;
}

TEST(MemoryDataSet, WalksRowsAndRewinds) {
  auto owner = People();
  MemoryDataSet& ds = *owner;
  EXPECT_FALSE(ds.Active());
  EXPECT_TRUE(ds.Eof());
  ds.Open();
  ASSERT_TRUE(ds.Active());
  std::vector<int> ids;
  // Eof is also true on a closed set, so without the Open above this loop would end at once and
  // leave ids empty.
  for (; !ds.Eof(); ds.Next()) ids.push_back(ds.FieldAt(0).Value().AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
  ds.Next();  // past the end stays at the end
  EXPECT_TRUE(ds.Eof());
  ds.First();
  EXPECT_EQ(ds.FieldByName("id").Value().AsInteger(), 1);
  ds.Close();
  EXPECT_TRUE(ds.Eof());
  EXPECT_THROW(ds.FieldAt(0).Value(), EDatabaseError);
  EXPECT_THROW(ds.Next(), EDatabaseError);

  MemoryDataSet empty({{"x", ftInteger}});
  empty.Open();
  EXPECT_TRUE(empty.Eof());
  // Without a current row even IsNull throws, so an empty set cannot be mistaken for a null value.
  EXPECT_THROW(empty.FieldAt(0).IsNull(), EDatabaseError);
}

TEST(MemoryDataSet, FieldsByIndexAndCaseInsensitiveName) {
  auto owner = People();
  MemoryDataSet& ds = *owner;
  EXPECT_EQ(ds.FieldCount(), 3);
  EXPECT_EQ(ds.GetFieldNames(), (std::vector<std::string>{"Id", "Name", "Born"}));
  ASSERT_NE(ds.FindField("NAME"), nullptr);
  EXPECT_EQ(ds.FindField("nAmE")->Index(), 1);
  EXPECT_EQ(ds.FindField("Nam"), nullptr);
  EXPECT_THROW(ds.FieldByName("Missing"), EDatabaseError);
  // A bad index raises EListError, while an unknown name raises EDatabaseError.
  EXPECT_THROW(ds.FieldAt(3), EListError);
  EXPECT_THROW(ds.FieldAt(-1), EListError);

  const Field& name = ds.FieldAt(1);
  EXPECT_EQ(name.DisplayLabel(), "Full name");
  EXPECT_EQ(ds.FieldAt(0).DisplayLabel(), "Id");
  EXPECT_EQ(name.Size(), 20);
  // The declared 20 characters and a terminating zero make 21 bytes. A date takes 4, the size of
  // its 32-bit day number.
  EXPECT_EQ(name.DataSize(), 21u);
  EXPECT_EQ(ds.FieldAt(2).DataSize(), 4u);
  EXPECT_TRUE(name.Visible());
}

TEST(MemoryDataSet, NullsReadAsNullEverywhere) {
  auto owner = People();
  MemoryDataSet& ds = *owner;
  ds.Open();
  ds.Next();
  const Field& name = ds.FieldByName("Name");
  EXPECT_TRUE(name.IsNull());
  EXPECT_TRUE(name.Value().IsNull());
  EXPECT_EQ(name.AsString(), "");
  EXPECT_EQ(name.RawSize(), 0u);
  // The vector starts with one byte so that the check below can tell that GetData emptied it.
  std::vector<std::byte> raw{std::byte{1}};
  EXPECT_FALSE(name.GetData(raw));
  EXPECT_TRUE(raw.empty());
  char buf[8] = {};
  EXPECT_FALSE(name.GetData(buf, sizeof buf));
  EXPECT_TRUE(ds.FieldByName("Born").IsNull());  // Empty is stored as Null
}

TEST(MemoryDataSet, RefusesRowsThatDoNotFit) {
  MemoryDataSet ds({{"b", ftByte}, {"d", ftDate}});
  EXPECT_THROW(ds.AppendRow({Variant(1)}), EDatabaseError);
  try {
    ds.AppendRow({Variant(300), Variant::Null()});
    FAIL() << "300 fitted a byte";
  } catch (const EDatabaseError& e) {
    // The message has to name the column, so that a refused row can be traced to its value.
    EXPECT_NE(e.Message().find("'b'"), std::string::npos) << e.Message();
  }
  EXPECT_THROW(ds.AppendRow({Variant(1), Variant("2021-02-29")}), EDatabaseError);
  EXPECT_THROW(ds.AppendRow({Variant(1), Variant("yesterday")}), EDatabaseError);
  // A refused row leaves nothing behind, not even when its first value fitted, as the 1 did before
  // the bad dates.
  EXPECT_EQ(ds.RowCount(), 0u);
}

TEST(MemoryDataSet, RawFormsOfEveryLoadableType) {
  SQLTimeStamp ts;
  ts.Year = 2020, ts.Month = 5, ts.Day = 1, ts.Hour = 10, ts.Second = 0, ts.Fractions = 500;
  // Day 1 is 0001-01-01, which puts 1899-12-30, the zero of Variant dates, at 693594. The Variant
  // date of 2020-05-01 is 43952, and 693594 + 43952 = 737546.
  const std::int32_t may1 = 737546;  // day number of 2020-05-01
  struct Case {
    FieldType Type;
    Variant Input;
    std::vector<std::byte> Raw;
  };
  // Each row pairs an input with the exact bytes its field must give. True is -1 in 16 bits, so
  // both bytes are 255. A time is milliseconds since midnight: 10:30:15.250 is 37,815 seconds and
  // 250 ms, or 37'815'250. A date with time is a double of day number times 86'400'000 plus those
  // milliseconds. Strings end in a zero of their own character width, variable bytes start with a
  // 16-bit length, and a blob has neither.
  const std::vector<Case> cases = {
      {ftSmallint, Variant(-5), BytesOf<std::int16_t>(-5)},
      {ftInteger, Variant(123456), BytesOf<std::int32_t>(123456)},
      {ftAutoInc, Variant(7), BytesOf<std::int32_t>(7)},
      {ftWord, Variant(65535), BytesOf<std::uint16_t>(65535)},
      {ftByte, Variant(200), BytesOf<std::uint8_t>(200)},
      {ftShortint, Variant(-128), BytesOf<std::int8_t>(-128)},
      {ftLongWord, Variant(std::int64_t{4'000'000'000}), BytesOf<std::uint32_t>(4'000'000'000u)},
      {ftLargeint, Variant(std::int64_t{-9'000'000'000'000'000}),
       BytesOf<std::int64_t>(-9'000'000'000'000'000)},
      {ftBoolean, Variant(true), BytesOf<std::int16_t>(-1)},
      {ftBoolean, Variant(false), BytesOf<std::int16_t>(0)},
      {ftFloat, Variant(2.5), BytesOf(2.5)},
      {ftCurrency, Variant(Currency{12345}), BytesOf(1.2345)},
      {ftSingle, Variant(1.5), BytesOf(1.5f)},
      {ftDate, Variant("2020-05-01 13:00"), BytesOf<std::int32_t>(may1)},
      {ftTime, Variant("10:30:15.250"), BytesOf<std::int32_t>(37'815'250)},
      {ftDateTime, Variant("2020-05-01 06:00:00"),
       BytesOf(static_cast<double>(may1) * 86'400'000 + 21'600'000)},
      // Before 1899-12-30 the fraction still counts from midnight: 1899-12-29 06:00.
      {ftDateTime, Variant::Date(-1.25), BytesOf(693'593.0 * 86'400'000 + 21'600'000)},
      {ftTimeStamp, Variant("2020-05-01 10:00:00.500"),
       Concat({BytesOf<std::int16_t>(2020), BytesOf<std::uint16_t>(5), BytesOf<std::uint16_t>(1),
               BytesOf<std::uint16_t>(10), BytesOf<std::uint16_t>(0), BytesOf<std::uint16_t>(0),
               BytesOf<std::uint32_t>(500)})},
      {ftString,
       Variant("h\xC3\xA9"),
       {std::byte{'h'}, std::byte{0xC3}, std::byte{0xA9}, std::byte{0}}},
      {ftWideString, Variant("h\xE2\x82\xAC"),
       Concat({BytesOf(u'h'), BytesOf(u'\u20AC'), BytesOf(u'\0')})},
      {ftVarBytes,
       Variant(std::vector<Variant>{Variant(1), Variant(2), Variant(255)}),
       {std::byte{3}, std::byte{0}, std::byte{1}, std::byte{2}, std::byte{255}}},
      {ftBlob, Variant(std::vector<Variant>{Variant(0), Variant(7)}), {std::byte{0}, std::byte{7}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // The index is needed because some types, such as ftBoolean, have more than one case.
    SCOPED_TRACE(std::string(FieldTypeName(c.Type)) + " case " + std::to_string(i));
    MemoryDataSet ds({{"f", c.Type}});
    ds.AppendRow({c.Input});
    ds.Open();
    const Field& f = ds.FieldAt(0);
    std::vector<std::byte> raw;
    ASSERT_TRUE(f.GetData(raw));
    EXPECT_EQ(raw, c.Raw);
    EXPECT_EQ(f.RawSize(), c.Raw.size());
    // A result of zero skips these checks; for other types the declared, the fixed and the actual
    // size must agree.
    if (const std::size_t fixed = RawFixedSize(c.Type)) {
      EXPECT_EQ(fixed, c.Raw.size());
      EXPECT_EQ(f.DataSize(), fixed);
    }
  }
}

TEST(MemoryDataSet, BcdRawFormIsTheRecord) {
  MemoryDataSet ds({{"b", ftFMTBcd, 2}});
  ds.AppendRow({Variant(12.5)});
  ds.Open();
  std::vector<std::byte> raw;
  ASSERT_TRUE(ds.FieldAt(0).GetData(raw));
  // One byte for Precision, one for SignSpecialPlaces and 32 for Fraction.
  ASSERT_EQ(raw.size(), 34u);
  const Bcd expected = Variant(12.5).AsBcd();
  EXPECT_EQ(static_cast<std::uint8_t>(raw[0]), expected.Precision);
  EXPECT_EQ(static_cast<std::uint8_t>(raw[1]), expected.SignSpecialPlaces);
  EXPECT_EQ(std::memcmp(raw.data() + 2, expected.Fraction, 32), 0);
  EXPECT_EQ(ds.FieldAt(0).Value().Type(), VarType::FMTBcd);
}

TEST(MemoryDataSet, ValuesHaveTheKindOfTheirField) {
  MemoryDataSet ds({{"s", ftString, 10},
                    {"w", ftWideString, 10},
                    {"i", ftSmallint},
                    {"d", ftDate},
                    {"t", ftTime},
                    {"c", ftCurrency},
                    {"blob", ftBlob}});
  ds.AppendRow({Variant(42), Variant("x"), Variant("12"), Variant::Date(43952.75),
                Variant::Date(43952.75), Variant(1.5), Variant("ab")});
  ds.Open();
  EXPECT_EQ(ds.FieldAt(0).Value().Type(), VarType::String);
  EXPECT_EQ(ds.FieldAt(0).AsString(), "42");
  EXPECT_EQ(ds.FieldAt(1).Value().Type(), VarType::OleStr);
  EXPECT_EQ(ds.FieldAt(2).Value().Type(), VarType::SmallInt);
  EXPECT_EQ(ds.FieldAt(2).Value().AsInteger(), 12);
  EXPECT_EQ(ds.FieldAt(3).Value().Type(), VarType::Date);
  EXPECT_DOUBLE_EQ(ds.FieldAt(3).Value().AsDate(), 43952.0);  // the date alone
  EXPECT_DOUBLE_EQ(ds.FieldAt(4).Value().AsDate(), 0.75);     // the time alone
  EXPECT_EQ(ds.FieldAt(5).Value().Type(), VarType::Currency);
  // Currency counts ten-thousandths, so 1.5 is 15000 units.
  EXPECT_EQ(ds.FieldAt(5).Value().AsCurrency().Units, 15000);
  EXPECT_EQ(ds.FieldAt(6).BlobBytes(), (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_TRUE(ds.FieldAt(6).IsBlobClass());
}

TEST(MemoryDataSet, LongValueIsNeverCutOrNulled) {
  MemoryDataSet ds({{"text", ftWideString, 100}});
  ds.AppendRow({Variant(std::string(5000, 'x'))});
  ds.Open();
  const Field& f = ds.FieldAt(0);
  // Both sizes count two bytes a character and a terminating zero: (100 + 1) * 2 = 202 and (5000 +
  // 1) * 2 = 10'002. The declared length does not limit what a row may hold.
  EXPECT_EQ(f.DataSize(), 202u);    // declared size
  EXPECT_EQ(f.RawSize(), 10'002u);  // the real value
  std::vector<char> buffer(8192);
  // 8192 bytes are too few for 10'002, and the call throws instead of handing over a part. The
  // vector form below takes the size of the value.
  EXPECT_THROW(f.GetData(buffer.data(), buffer.size()), EDatabaseError);
  std::vector<std::byte> raw;
  ASSERT_TRUE(f.GetData(raw));
  EXPECT_EQ(raw.size(), 10'002u);
}

TEST(MemoryDataSet, AnEmptyBlobCopiesNothing) {
  MemoryDataSet ds({{"blob", ftBlob}});
  ds.AppendRow({Variant(std::vector<Variant>{})});
  ds.Open();
  const Field& f = ds.FieldAt(0);
  EXPECT_EQ(f.RawSize(), 0u);
  // An empty blob is a value and not a null, so GetData answers true here, where a null gives
  // false.
  EXPECT_TRUE(f.GetData(nullptr, 0));  // no bytes: no copy from or to nothing
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_TRUE(f.GetData(buffer, sizeof buffer));
  EXPECT_EQ(buffer[0], 'x');
}

TEST(MemoryDataSet, FreeNotificationClearsHolders) {
  auto ds = People();
  DataSet* held = ds.get();
  DataSet* other = ds.get();
  int a = 0, b = 0;
  ds->AddFreeNotification(&a, [&](DataSet&) { held = nullptr; });
  ds->AddFreeNotification(&b, [&](DataSet&) { other = nullptr; });
  // The address given on adding is the key for removal, so only the callback of b goes and that of
  // a still runs when the set is destroyed.
  ds->RemoveFreeNotification(&b);
  ds.reset();
  EXPECT_EQ(held, nullptr);
  // This pointer still has the address of the destroyed set, so it must not be dereferenced.
  EXPECT_NE(other, nullptr);
}

}  // namespace
}  // namespace plat::db
