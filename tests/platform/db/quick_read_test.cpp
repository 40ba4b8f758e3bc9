// The SQLite driver reads common values without a Variant; these tests hold
// that path to the general one value for value.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/field_buffer.h"
#include "platform/db/sqlite.h"

namespace plat::db {
namespace {

using enum FieldType;

// The day number the general parser and conversion give, or nullopt when
// they refuse the text.
std::optional<std::int32_t> GeneralDay(const std::string& AText) {
  try {
    std::vector<std::byte> raw;
    AppendRaw(ftDate, CoerceValue(ftDate, Variant(AText)), raw);
    std::int32_t day = 0;
    std::memcpy(&day, raw.data(), sizeof day);
    return day;
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

TEST(FastIsoDayNumber, AgreesWithTheGeneralParser) {
  struct Case {
    const char* Text;
    bool Fast;  // taken by the fast parser
  };
  const Case cases[] = {
      {"0001-01-01", true},
      {"1899-12-30", true},
      {"1900-02-28", true},
      {"1900-02-29", false},
      {"2000-02-29", true},
      {"2023-02-29", false},
      {"2024-02-29", true},
      {"2024-04-31", false},
      {"2024-12-31", true},
      {"9999-12-31", true},
      {"0000-01-01", false},
      {"2024-00-10", false},
      {"2024-13-01", false},
      {"2024-01-00", false},
      {"2024-1-01", false},
      {" 2024-01-01", false},
      {"2024-01-01 ", false},
      {"2024-01-01 10:00", false},
      {"2024/01/01", false},
      {"2024-0a-01", false},
      {"", false},
      {"10:30:00", false},
      {"2024-01-0:", false},
      {"2024-01-/1", false},
      {"20\xb2"
       "4-01-01",
       false},
      {"2024-01-0\xb9", false},
      {"2024001-01", false},
      {"2024-0-101", false},
      {"1999-11-30", true},
  };
  for (const Case& c : cases) {
    std::int32_t day = -1;
    const bool fast = FastIsoDayNumber(c.Text, day);
    EXPECT_EQ(fast, c.Fast) << c.Text;
    if (fast) {
      EXPECT_EQ(GeneralDay(c.Text), day) << c.Text;
    }
  }
  // Every day of years around the calendar's corners.
  for (const int year : {1, 4, 100, 1600, 1899, 1900, 1970, 2000, 2023, 2024, 2100, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      for (int d = 1; d <= 31; ++d) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, d);
        std::int32_t day = -1;
        const bool fast = FastIsoDayNumber(text, day);
        const auto general = GeneralDay(text);
        EXPECT_EQ(fast, general.has_value()) << text;
        if (fast) {
          EXPECT_EQ(general, day) << text;
        }
      }
    }
  }
}

class QuickRead : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "plx-qr-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    conn_ = std::make_unique<SqliteConnection>((dir_ / "q.db").string());
  }
  void TearDown() override {
    conn_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::unique_ptr<SqliteConnection> conn_;
};

// Raw bytes and text straight from the driver equal those made from the
// field's Variant, whatever SQLite stored in the column.
TEST_F(QuickRead, RawAndTextEqualTheVariantPath) {
  conn_->ExecSQL(
      "CREATE TABLE t (i INTEGER, s SMALLINT, y TINYINT, b BIGINT, r DOUBLE, d DATE, "
      "  n VARCHAR(20), x TEXT);"
      "INSERT INTO t VALUES (7, -300, -5, 9000000000, 2.5, '2020-05-01', 'Ann', 'plain');"
      "INSERT INTO t VALUES (-2147483648, 32767, 127, -1, 3, '2024-02-29 10:30:00', 12, 2.5);"
      "INSERT INTO t VALUES ('12', '7', '-1', '42', '1.25', 2451545.0, 'Zoë', 'ÄÖ straße');"
      "INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
      "INSERT INTO t VALUES (0, 0, 0, 0, -0.0, ' 2021-03-04', '', '');");
  Query q(conn_.get(), "SELECT * FROM t");
  int rows = 0;
  for (q.Open(); !q.Eof(); q.Next(), ++rows) {
    // The whole row's views first, as a reader of every row takes them.
    std::vector<int> indexes;
    std::vector<const Field*> fields;
    for (int c = 0; c < q.FieldCount(); ++c) {
      indexes.push_back(c);
      fields.push_back(&q.FieldAt(c));
    }
    std::vector<RawView> views(indexes.size());
    ASSERT_TRUE(q.ViewRow(indexes, fields, views));
    for (int c = 0; c < q.FieldCount(); ++c) {
      const Field& f = q.FieldAt(c);
      SCOPED_TRACE(f.FieldName() + " of row " + std::to_string(rows));
      const RawView& rv = views[static_cast<std::size_t>(c)];
      if (f.IsNull()) {
        EXPECT_EQ(rv.Kind, RawView::Null);
      } else if (rv.Kind == RawView::Bytes) {
        std::vector<std::byte> expected;
        AppendRaw(f.DataType(), f.Value(), expected);
        EXPECT_EQ(std::vector<std::byte>(rv.Data, rv.Data + rv.Size), expected);
      } else if (rv.Kind == RawView::Text) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rv.Data), rv.Size), f.AsString());
      }
      EXPECT_EQ(f.View().Kind, rv.Kind);
      // Straight reads first: the cell is not yet decoded.
      std::vector<std::byte> raw;
      const bool has = f.GetData(raw);
      std::string_view view;
      const bool hasText = f.GetText(view);
      const std::string text(view);
      const Variant v = f.Value();
      ASSERT_EQ(has, !v.IsNull());
      ASSERT_EQ(hasText, !v.IsNull());
      if (v.IsNull()) continue;
      std::vector<std::byte> expected;
      AppendRaw(f.DataType(), v, expected);
      EXPECT_EQ(raw, expected);
      EXPECT_EQ(text, f.AsString());
    }
  }
  EXPECT_EQ(rows, 5);
}

// Views of a whole row are refused, not read, for columns of an earlier
// opening and where there is no current row.
TEST_F(QuickRead, ViewRowRefusesColumnsThatAreGone) {
  conn_->ExecSQL("CREATE TABLE t (i INTEGER, n TEXT); INSERT INTO t VALUES (1, 'a');");
  Query q(conn_.get(), "SELECT * FROM t");
  q.Open();
  const std::vector<int> indexes = {1, 0};
  const std::vector<const Field*> fields = {&q.FieldAt(1), &q.FieldAt(0)};
  std::vector<RawView> views(2);
  ASSERT_TRUE(q.ViewRow(indexes, fields, views));
  EXPECT_EQ(views[0].Kind, RawView::Text);
  EXPECT_EQ(views[1].Kind, RawView::Bytes);
  const std::vector<const Field*> swapped = {fields[1], fields[0]};
  EXPECT_FALSE(q.ViewRow(indexes, swapped, views));
  EXPECT_FALSE(q.ViewRow(std::vector<int>{2}, std::vector<const Field*>{fields[0]}, views));
  // Once accepted, the fields hold while the version stays: an opening with
  // the same columns keeps it, one with other columns changes it.
  const std::uint64_t version = q.FieldsVersion();
  EXPECT_TRUE(q.ViewCheckedRow(indexes, views));
  q.Next();
  EXPECT_FALSE(q.ViewRow(indexes, fields, views));  // at the end
  EXPECT_FALSE(q.ViewCheckedRow(indexes, views));
  q.Close();
  EXPECT_FALSE(q.ViewRow(indexes, fields, views));
  EXPECT_FALSE(q.ViewCheckedRow(indexes, views));
  q.Open();
  EXPECT_EQ(q.FieldsVersion(), version);
  ASSERT_TRUE(q.ViewCheckedRow(indexes, views));
  EXPECT_EQ(views[0].Kind, RawView::Text);
  q.Close();
  q.SetSQL("SELECT n, i FROM t");
  q.Open();
  EXPECT_NE(q.FieldsVersion(), version);
  EXPECT_FALSE(q.ViewRow(indexes, fields, views));
}

// A value that does not fit its column still fails when it is read, whether
// through its field or a view of the row; the row's other values read.
TEST_F(QuickRead, ValuesOffTheQuickPathStayChecked) {
  conn_->ExecSQL(
      "CREATE TABLE t (s SMALLINT, d DATE);"
      "INSERT INTO t VALUES (1, '2020-01-01'), (70000, '2020-01-02'), (2, '2020-02-30');");
  Query q(conn_.get(), "SELECT * FROM t");
  q.Open();
  q.Next();
  EXPECT_THROW(q.FieldAt(0).Value(), EDatabaseError);
  const int indexes[] = {0, 1};
  RawView views[2];
  ASSERT_TRUE(q.ViewCheckedRow(indexes, views));
  EXPECT_EQ(views[0].Kind, RawView::None);  // no view: it is read through its field
  EXPECT_DOUBLE_EQ(q.FieldAt(1).Value().AsDate(), 43832.0);  // 2020-01-02
  Query d(conn_.get(), "SELECT d FROM t WHERE s = 2");
  d.Open();
  EXPECT_THROW(d.FieldAt(0).Value(), EDatabaseError);
}

}  // namespace
}  // namespace plat::db
