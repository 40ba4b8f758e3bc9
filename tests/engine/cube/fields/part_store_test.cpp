/*
 * Tests the store behind a part field such as the year or the hour. It keeps two views of the
 * data: a sorted list of distinct part values, and one part value for each master position, from
 * which an index into that list can be found. A fake field supplies the master counts and
 * captions, and a common helper runs the fill. The tests then cover captions, the binary block,
 * changes after the fill, lookups and damaged input. In date parts 0 stands for Null; in time
 * parts it is -1, because 0 is a real hour, minute, second or millisecond.
 */
#include "engine/cube/fields/part_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/cube/base/errors.h"
#include "tests/engine/cube/part_store_test.h"

namespace {

// Reads the distinct values by index, so the result also shows their sorting.
std::vector<std::int32_t> Values(const TplxCommonStdPathDTP& d) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < d.CountUV(); ++i) out.push_back(d.GetValueAtIndex(i));
  return out;
}

// Reads the part value of master positions 0 to n - 1, repeats included.
std::vector<std::int32_t> PerMaster(const TplxCommonStdPathDTP& d, std::int32_t n) {
  std::vector<std::int32_t> out;
  for (std::int32_t p = 0; p < n; ++p) out.push_back(d.GetValueAtBaseUVIndex(p));
  return out;
}

// Fills a store from the part values of master positions 0 .. n - 1.
void Fill(FakePathField& f, TplxCommonStdPathDTP& d, const std::vector<std::int32_t>& v) {
  // The counts are set first because CreatePathValuesArray takes no size; the field is where the
  // store can ask for it.
  f.FMasterCount = f.FMasterCapacity = static_cast<std::int32_t>(v.size());
  d.CreatePathValuesArray();
  for (std::size_t p = 0; p < v.size(); ++p) d.AddPathValue(v[p], static_cast<std::int32_t>(p));
  d.CreatePathUVsArray();
}

using V = std::vector<std::int32_t>;

TEST(PartStore, CaptionsThroughTheDisplayFormat) {
  FakePathField f;
  TplxDefaultFormat formats;
  f.FFormats = &formats;
  TplxDatePathUniqueValues months(&f, odt_Month);
  TplxCommonStdPathDTP& d = *months.DataTypeProcessor();
  Fill(f, d, {0, 2, 12});
  // The month store takes the default format of the Word type, and FAskedType records that this
  // type was the one requested.
  EXPECT_EQ(d.GetDefaultDisplayFormat(), formats.DefaultFormatByType(pldt_Word));
  EXPECT_EQ(f.FAskedType, pldt_Word);
  EXPECT_EQ(d.GetCaptionAtIndex(0), "(null)");
  EXPECT_EQ(d.GetCaptionAtIndex(1), "February");

  // A copy is changed, so the shared default stays as it was and can be set again below.
  TplxFormat shortMonths(*d.GetDisplayFormat());
  shortMonths.DatePathFormat().SetMonthDisplayFormat(mdf_Short);
  d.SetDisplayFormat(shortMonths);
  EXPECT_TRUE(d.HasOwnDisplayFormat());
  EXPECT_EQ(d.GetCaptionAtIndex(2), "Dec");
  // Setting a format equal to the default drops the store's own one, and captions return to full
  // month names.
  d.SetDisplayFormat(*formats.DefaultFormatByType(pldt_Word));
  EXPECT_FALSE(d.HasOwnDisplayFormat());
  EXPECT_EQ(d.GetCaptionAtIndex(2), "December");

  TplxTimePathUniqueValues hours(&f, ott_Hour);
  TplxCommonStdPathDTP& h = *hours.DataTypeProcessor();
  Fill(f, h, {-1, 0, 13});
  EXPECT_EQ(h.GetCaptionAtIndex(0), "(null)");
  // Hour 0 shows as "0", while the value 0 in the month store above shows as Null.
  EXPECT_EQ(h.GetCaptionAtIndex(1), "0");
  EXPECT_EQ(h.GetCaptionAtIndex(2), "13");
}

TEST(PartStore, YearStoreAndItsBytes) {
  FakePathField f;
  TplxDatePathUniqueValues store(&f, odt_Year);
  TplxCommonStdPathDTP& d = *store.DataTypeProcessor();
  // Two bytes for each value, since years do not fit in one.
  EXPECT_EQ(d.GetSize(), 2);
  Fill(f, d, {0, 2021, 2021, 2022});
  EXPECT_EQ(Values(d), (V{0, 2021, 2022}));
  EXPECT_EQ(PerMaster(d, 4), (V{0, 2021, 2021, 2022}));
  EXPECT_TRUE(d.HasNull());
  // Master positions 1 and 2 both hold 2021, so they share index 1 in the distinct list.
  EXPECT_EQ(d.GetIndexAtBaseUVIndex(2), 1);
  EXPECT_EQ(d.GetIndexAtBaseUVIndex(3), 2);
  EXPECT_EQ(d.GetCaptionAtIndex(0), "(null)");
  EXPECT_EQ(d.GetCaptionAtBaseUVIndex(3), "odt_Year:2022");
  // AsVariant takes a part value and not an index; the Null value 0 becomes Empty.
  EXPECT_TRUE(d.AsVariant(0).IsEmpty());
  EXPECT_EQ(d.AsVariant(2021).AsInteger(), 2021);

  plat::MemoryStream s;
  // The block is a four-byte count, the distinct values, one value per master position and a group
  // flag: 4 + 3 * 2 + 4 * 2 + 1 = 19 bytes.
  d.SaveToStream(s);
  const std::vector<std::uint8_t> golden = {3,    0,    0,    0,    0x00, 0x00, 0xE5,
                                            0x07, 0xE6, 0x07, 0x00, 0x00, 0xE5, 0x07,
                                            0xE5, 0x07, 0xE6, 0x07, 0x00};
  EXPECT_EQ(s.Bytes(), golden);

  TplxDatePathUniqueValues back(&f, odt_Year);
  s.SetPosition(0);
  // The number of master positions is not in the block. It comes from the field, which still
  // reports 4.
  back.DataTypeProcessor()->LoadFromStream(s);
  EXPECT_EQ(s.Remaining(), 0);
  EXPECT_EQ(Values(*back.DataTypeProcessor()), (V{0, 2021, 2022}));
  EXPECT_EQ(PerMaster(*back.DataTypeProcessor(), 4), (V{0, 2021, 2021, 2022}));
  EXPECT_TRUE(back.DataTypeProcessor()->HasNull());

  // Appending reads the same block and keeps nothing of it.
  f.FAppendedCount = 4;
  // The number of values to skip per master position now comes from the appended count, so it must
  // match the block for the stream to end exactly.
  s.SetPosition(0);
  back.DataTypeProcessor()->AppendFromStream(s);
  EXPECT_EQ(s.Remaining(), 0);
  EXPECT_EQ(back.DataTypeProcessor()->CountUV(), 3);
}

TEST(PartStore, EmptyStoreWritesCountOnly) {
  FakePathField f;
  TplxTimePathUniqueValues store(&f, ott_Minute);
  Fill(f, *store.DataTypeProcessor(), {});
  plat::MemoryStream s;
  store.DataTypeProcessor()->SaveToStream(s);
  // With a count of 0 nothing follows, not even the group flag.
  EXPECT_EQ(s.Bytes(), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(store.GetUVIndex(plat::Variant()), -1);
}

TEST(PartStore, FillOrdersAndCountsDistinctValues) {
  // time selects the store class, and kind is then cast to the date or time enum of that class.
  struct Case {
    const char* name;
    bool time;
    std::uint8_t kind;
    V in, list;
  };
  // Values too large for the element type are held at its maximum: hour 300 becomes 127 and
  // millisecond 40000 becomes 32767, while 1500 fits and is kept.
  const Case cases[] = {
      // A Null after real values must not lose the smaller values.
      {"null after values", false, odt_Year, {1990, 0, 2022, 1990}, {0, 1990, 2022}},
      {"no null", false, odt_Year, {2022, 1601, 2022}, {1601, 2022}},
      {"years above the bitmap",
       false,
       odt_Year,
       {9999, 4095, 5000, 4096},
       {4095, 4096, 5000, 9999}},
      {"small values in byte 0", false, odt_Month, {12, 3, 0, 1, 7, 8}, {0, 1, 3, 7, 8, 12}},
      {"week codes", false, odt_WeekNumber, {200, 53, 111, 0, 52}, {0, 52, 53, 111, 200}},
      {"time null and hour 0", true, ott_Hour, {-1, 0, 23, 0, -1}, {-1, 0, 23}},
      {"time value 0 alone", true, ott_Second, {0}, {0}},
      {"fractions above 999 kept", true, ott_Millisecond, {1500, 789, 40000}, {789, 1500, 32767}},
      {"hours above the element clamp", true, ott_Hour, {300, 5}, {5, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePathField f;
    std::unique_ptr<TplxStandardPathUniqueValues> store;
    if (c.time)
      store = std::make_unique<TplxTimePathUniqueValues>(&f, static_cast<TplxTimeType>(c.kind));
    else
      store = std::make_unique<TplxDatePathUniqueValues>(&f, static_cast<TplxDateType>(c.kind));
    TplxCommonStdPathDTP& d = *store->DataTypeProcessor();
    Fill(f, d, c.in);
    EXPECT_EQ(Values(d), c.list);
    for (std::size_t p = 0; p < c.in.size(); ++p) {
      // The two views must agree: the index found through a master position has to lead to the
      // value stored at that position.
      const std::int32_t i = d.GetIndexAtBaseUVIndex(static_cast<std::int32_t>(p));
      // Checked before the index is used, so a value missing from the list fails here and is not
      // read out of range.
      ASSERT_GE(i, 0);
      ASSERT_LT(i, d.CountUV());
      EXPECT_EQ(d.GetValueAtIndex(i), d.GetValueAtBaseUVIndex(static_cast<std::int32_t>(p)));
    }
  }
}

TEST(PartStore, InsertAndDeleteAfterTheFill) {
  FakePathField f;
  TplxDatePathUniqueValues store(&f, odt_Month);
  TplxCommonStdPathDTP& d = *store.DataTypeProcessor();
  Fill(f, d, {3, 5, 5});
  // The master takes a new value at position 1, then tells the store.
  f.FMasterCount = f.FMasterCapacity = 4;
  // An insert takes two steps: InsertValue opens a gap at the master position, then
  // InsertPathValue puts the value there and adds it to the distinct list if it is new. The second
  // call takes the value first and the position second.
  d.InsertValue(1);
  d.InsertPathValue(4, 1);
  EXPECT_EQ(PerMaster(d, 4), (V{3, 4, 5, 5}));
  EXPECT_EQ(Values(d), (V{3, 4, 5}));
  // A Null goes first.
  f.FMasterCount = 5;
  // The field still reports a capacity of 4 although the count is now 5, so the store has to make
  // room beyond that capacity.
  d.InsertValue(0);
  d.InsertPathValue(0, 0);
  EXPECT_EQ(PerMaster(d, 5), (V{0, 3, 4, 5, 5}));
  EXPECT_EQ(Values(d), (V{0, 3, 4, 5}));
  EXPECT_TRUE(d.HasNull());
  // At the end, an existing value: nothing new in the list.
  f.FMasterCount = 6;
  d.InsertValue(5);
  d.InsertPathValue(3, 5);
  EXPECT_EQ(PerMaster(d, 6), (V{0, 3, 4, 5, 5, 3}));
  EXPECT_EQ(d.CountUV(), 4);
  // The master value at position 2 leaves: so does 4, which no value has any more.
  f.FMasterCount = 5;
  // The list names the old position for each new one. Old position 2 is missing, so {0, 3, 4, 5,
  // 5, 3} becomes {0, 3, 5, 5, 3}.
  d.Reorder({0, 1, 3, 4, 5});
  EXPECT_EQ(PerMaster(d, 5), (V{0, 3, 5, 5, 3}));
  EXPECT_EQ(Values(d), (V{0, 3, 5}));
  f.FMasterCapacity = 5;
  // Shrinking to the new capacity of 5 must keep the values in use.
  d.Recapacity();
  EXPECT_EQ(PerMaster(d, 5), (V{0, 3, 5, 5, 3}));
}

TEST(PartStore, Lookups) {
  FakePathField f;
  TplxDatePathUniqueValues year(&f, odt_Year);
  // Sorting puts 2020 at index 0 and 2021 at index 1, the reverse of the order they were added in.
  Fill(f, *year.DataTypeProcessor(), {2021, 2020});
  EXPECT_EQ(year.GetUVIndex(plat::Variant()), -1);  // no Null
  EXPECT_EQ(year.GetUVIndex(plat::Variant::Null()), -1);
  EXPECT_EQ(year.GetUVIndex(plat::Variant(2021)), 1);
  EXPECT_EQ(year.GetUVIndex(plat::Variant("2020")), 0);
  EXPECT_EQ(year.GetUVIndex(plat::Variant("abc")), -1);
  // 2021 + 65536 has the same low 16 bits as 2021, so this would find the year if the number were
  // cut to the element size before the search.
  EXPECT_EQ(year.GetUVIndex(plat::Variant(2021 + 65536)), -1);
  std::int32_t i;
  EXPECT_FALSE(year.DataTypeProcessor()->FindIndexAtValue(2030, i));
  // On a miss the index is the place where the value would be inserted; 2030 belongs after both
  // years.
  EXPECT_EQ(i, 2);

  TplxTimePathUniqueValues hour(&f, ott_Hour);
  // The list becomes -1, 0, 12, so Null and hour 0 have separate indexes.
  Fill(f, *hour.DataTypeProcessor(), {0, -1, 12});
  EXPECT_EQ(hour.GetUVIndex(plat::Variant()), 0);
  EXPECT_EQ(hour.GetUVIndex(plat::Variant(0)), 1);
  EXPECT_EQ(hour.GetUVIndex(plat::Variant(12)), 2);
  EXPECT_TRUE(hour.DataTypeProcessor()->GetIsNullAtIndex(0));
  EXPECT_EQ(hour.DataTypeProcessor()->GetCaptionAtIndex(0), "(null)");
  EXPECT_EQ(hour.DataTypeProcessor()->GetCaptionAtIndex(1), "ott_Hour:0");
  EXPECT_TRUE(hour.DataTypeProcessor()->AsVariant(-1).IsEmpty());
  EXPECT_EQ(hour.DataTypeProcessor()->AsVariant(0).AsInteger(), 0);

  // Grouping is off: no group manager, and without group code none can be made.
  EXPECT_THROW(hour.GetGroupManager(), EplError);
  EXPECT_THROW(hour.SetWithGroup(true), EplError);
  // The failed switch leaves grouping off, and the group queries below answer -1 and false without
  // a manager.
  EXPECT_FALSE(hour.WithGroup());
  EXPECT_EQ(hour.GetGroupIndexOfUV(0), -1);
  EXPECT_FALSE(hour.GetUVInGroup(0));
}

TEST(PartStore, DamagedBlocks) {
  FakePathField f;
  // The block does not carry this count, so it decides how many values per master position the
  // reader expects.
  f.FMasterCount = 2;
  // Months take one byte each, so with two master positions and one distinct value a full block
  // has 4 + 1 + 2 + 1 = 8 bytes. The last case stops after 7.
  const std::vector<std::vector<std::uint8_t>> cases = {
      {2, 0, 0, 0, 1},           // values cut short
      {1, 0, 0, 0, 3, 4},        // per-master values cut short
      {0xFF, 0xFF, 0, 0, 1, 2},  // more distinct values than a byte holds
      {1, 0, 0, 0, 3, 3, 3},     // group flag missing
  };
  for (const auto& bytes : cases) {
    // A new store for each case, so a load that failed halfway cannot affect the next one.
    TplxDatePathUniqueValues store(&f, odt_Month);
    plat::MemoryStream s(bytes);
    EXPECT_THROW(store.DataTypeProcessor()->LoadFromStream(s), plat::EStreamError);
  }
  TplxDatePathUniqueValues store(&f, odt_Month);
  plat::MemoryStream s(std::vector<std::uint8_t>{5, 0, 0, 0, 1});
  // Appending has to read past the distinct values as well, so a count of 5 with one byte behind
  // it fails just like a load.
  f.FAppendedCount = 2;
  EXPECT_THROW(store.DataTypeProcessor()->AppendFromStream(s), plat::EStreamError);
}

}  // namespace
