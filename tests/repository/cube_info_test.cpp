/*
 * Checks the list of cube records in memory and two helpers for stored values. The list tests add
 * records, look them up by name and delete by index. The helper tests split a date filter text
 * into three parts and pad layout bytes to whole blocks.
 */
#include "repository/cube_info.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/error.h"

namespace {

std::unique_ptr<TCubeInfo> Record(const std::string& CubeID, const std::string& Description) {
  auto info = std::make_unique<TCubeInfo>();
  info->CubeID = CubeID;
  info->Description = Description;
  return info;
}

TEST(CubeInfoList, FindsTheFirstRecordOfAnExactName) {
  TCubeInfoList list;
  EXPECT_EQ(list.FindByID("Sales"), nullptr);

  // Add takes ownership and returns the record's address, so the lookups below can be checked by
  // identity. A repeated name is accepted and does not replace the earlier record.
  const TCubeInfo* first = list.Add(Record("Sales", "first"));
  list.Add(Record("Stock", ""));
  list.Add(Record("Sales", "second"));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.FindByID("Sales"), first);
  EXPECT_EQ(list.Cube("Sales"), first);
  // Letter case counts, and the whole name must match.
  EXPECT_EQ(list.FindByID("sales"), nullptr);
  EXPECT_EQ(list.FindByID("Sale"), nullptr);

  list.Delete(0);
  EXPECT_EQ(list.FindByID("Sales")->Description, "second");
  // Two records are left, so index 2 is just past the end. Both refused calls must leave the list
  // as it was.
  EXPECT_THROW(list.Items(2), plat::EListError);
  EXPECT_THROW(list.Delete(-1), plat::EListError);
  EXPECT_EQ(list.Count(), 2);
}

TEST(CubeInfo, ANewRecordHasAnEmptyLayoutAndTheFirstIcon) {
  TCubeInfo info;
  EXPECT_EQ(info.CubeObject().Size(), 0);
  EXPECT_EQ(info.CubeIconIndex, 0);
  EXPECT_EQ(info.FactSourceID, 0);
}

TEST(CubeInfo, FilterExpressionPartsAndStoredLayoutBytes) {
  struct Case {
    const char* Text;
    bool Ok;
    const char* From;
    const char* Field;
    const char* To;
  };
  // Outer blanks and tabs are cut, while the blank inside "Order Date" stays. Exactly one ">"
  // followed by one "<" is needed. The dates are not interpreted here, so forms with dots pass as
  // well.
  const Case cases[] = {
      {"01.02.2024 > OrderDate < 31.12.2024", true, "01.02.2024", "OrderDate", "31.12.2024"},
      {"1/2/2024>Order Date<\t3/4/2024 ", true, "1/2/2024", "Order Date", "3/4/2024"},
      {"", false, "", "", ""},
      {"01.02.2024 > OrderDate", false, "", "", ""},
      {"a > b < c > d", false, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string from, field, to;
    EXPECT_EQ(SplitFilterExpression(c.Text, from, field, to), c.Ok) << c.Text;
    if (!c.Ok) continue;
    EXPECT_EQ(from, c.From) << c.Text;
    EXPECT_EQ(field, c.Field) << c.Text;
    EXPECT_EQ(to, c.To) << c.Text;
  }

  // No bytes give no block at all, while three bytes fill one block padded with zeros and one byte
  // more than a block gives two.
  EXPECT_TRUE(CubeObjectBytes({}).empty());
  const std::vector<std::uint8_t> bytes = CubeObjectBytes({'<', '?', 'x'});
  ASSERT_EQ(bytes.size(), cCubeObjectBlock);
  EXPECT_EQ(bytes[2], 'x');
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(CubeObjectBytes(std::vector<std::uint8_t>(cCubeObjectBlock + 1, 'a')).size(),
            2 * cCubeObjectBlock);
}

}  // namespace
