// The editable table on real databases: every case runs on a SQLite file and
// on a database of the MariaDB test server, over tables whose names need
// quoting, with values that would break SQL text if they were pasted in.

#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "tests/platform/db/mariadb_server.h"

namespace plat::db {
namespace {

enum class Kind { Sqlite, MariaDb };

std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::Sqlite ? "Sqlite" : "MariaDb";
}

class TableTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Sqlite) {
      dir_ = CreateUniqueTempFolder("", "plx-table-");
      conn_ = std::make_unique<SqliteConnection>(dir_ + "repo.db");
    } else {
      PLX_NEED_MARIADB();
      db_ = std::make_unique<plxtest::MariaDbDatabase>();
      conn_ = std::make_unique<MysqlConnection>(db_->Settings);
    }
    conn_->Open();
    const bool lite = GetParam() == Kind::Sqlite;
    // A keyword as the table's and a column's name, and a name with a blank.
    conn_->ExecSQL("CREATE TABLE " + Q("Order") + " (" + Q("ID") +
                   (lite ? " INTEGER PRIMARY KEY AUTOINCREMENT" : " INT NOT NULL AUTO_INCREMENT") +
                   ", " + Q("Order") + " VARCHAR(100) NOT NULL, " + Q("Unit Price") + " INT, " +
                   Q("Layout") + (lite ? " BLOB" : " LONGBLOB") +
                   (lite ? "" : ", PRIMARY KEY (" + Q("ID") + ")") + ")");
    for (const char* name : {"Sales", "Visa", "sales west", "Stock"})
      conn_->ExecSQL("INSERT INTO " + Q("Order") + " (" + Q("Order") + ", " + Q("Unit Price") +
                         ") VALUES (:n, :p)",
                     {{"n", name}, {"p", 10}});
  }
  void TearDown() override {
    conn_.reset();
    db_.reset();
    if (!dir_.empty()) DeleteFolder(dir_);
  }

  std::string Q(const std::string& name) const { return conn_->QuoteName(name); }

  std::unique_ptr<Table> OpenTable(const std::string& order = "ID") {
    auto t = std::make_unique<Table>(conn_.get(), "Order");
    t->SetName("OrderTable");
    t->SetIndexFieldName(order);
    t->Open();
    return t;
  }

  // What the database holds, read on its own: "name=price" in key order.
  std::vector<std::string> Stored() {
    Query q(conn_.get(), "SELECT " + Q("Order") + ", " + Q("Unit Price") + " FROM " + Q("Order") +
                             " ORDER BY " + Q("ID"));
    std::vector<std::string> out;
    for (q.Open(); !q.Eof(); q.Next())
      out.push_back(q.FieldAt(0).AsString() + "=" + q.FieldAt(1).AsString());
    return out;
  }

  static std::vector<std::string> Names(Table& t) {
    std::vector<std::string> out;
    for (int row = 0; row < t.RecordCount(); ++row)
      out.push_back(t.TextAt(row, t.FieldByName("Order").Index()));
    return out;
  }

  std::string dir_;
  std::unique_ptr<plxtest::MariaDbDatabase> db_;
  std::unique_ptr<Connection> conn_;
};

TEST_P(TableTest, OpensInTheOrderOfItsColumnAndWalksBothWays) {
  const auto t = OpenTable("Order");
  EXPECT_EQ(t->State(), TableState::Browse);
  ASSERT_EQ(t->RecordCount(), 4);
  // In the database's order of the column (byte order on SQLite, the
  // server's collation on MariaDB): "Sales" first either way.
  const std::vector<std::string> names = Names(*t);
  EXPECT_EQ(names.front(), "Sales");
  EXPECT_EQ(t->RecNo(), 1);
  EXPECT_TRUE(t->Bof());
  EXPECT_EQ(t->FieldByName("ID").DataType(), FieldType::ftAutoInc);
  t->Last();
  EXPECT_EQ(t->FieldByName("Order").AsString(), names.back());
  t->Prior();
  EXPECT_EQ(t->RecNo(), 3);
  EXPECT_EQ(t->FieldByName("Order").AsString(), names[2]);
  t->SetRecNo(1);
  int seen = 0;
  for (t->First(); !t->Eof(); t->Next()) ++seen;
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(t->RecNo(), 0);  // past the end: no current row
  EXPECT_THROW(t->SetRecNo(5), EDatabaseError);
  EXPECT_THROW(t->Edit(), EDatabaseError);
}

TEST_P(TableTest, InsertPostsBoundValuesAndMakesTheNewRowCurrentWithItsKey) {
  const auto t = OpenTable();
  int scrolls = 0;
  t->AfterScroll = [&](Table&) { ++scrolls; };
  t->BeforePost = [](Table& table) { table.FieldByName("Unit Price").SetValue(42); };
  t->Append();
  EXPECT_EQ(t->State(), TableState::Insert);
  EXPECT_EQ(t->RecNo(), 0);
  EXPECT_TRUE(t->FieldByName("Order").IsNull());
  const std::string hostile = "O'Brien\"; DROP TABLE `Order`; --";
  t->FieldByName("Order").SetAsString(hostile);
  const std::vector<std::uint8_t> layout = {0, 1, 0, 255, '\'', 0};
  t->FieldByName("Layout").SetBlobBytes(layout);
  EXPECT_TRUE(t->Modified());
  t->Post();
  EXPECT_EQ(t->State(), TableState::Browse);
  EXPECT_EQ(t->RecordCount(), 5);
  EXPECT_EQ(t->RecNo(), 5);
  EXPECT_EQ(t->FieldByName("Order").AsString(), hostile);
  EXPECT_EQ(t->FieldByName("ID").Value().AsInt64(), 5);
  EXPECT_EQ(t->FieldByName("Layout").BlobBytes(), layout);
  EXPECT_GE(scrolls, 2);  // the insert and the posted row
  EXPECT_EQ(Stored().back(), hostile + "=42");
}

TEST_P(TableTest, EditWritesOnlyTheChangedRowAndCancelKeepsTheDatabase) {
  const auto t = OpenTable();
  ASSERT_TRUE(t->Locate("Order", "visa", {.CaseInsensitive = true}));
  t->Edit();
  t->FieldByName("Unit Price").SetAsString("11");
  t->Cancel();
  EXPECT_EQ(t->FieldByName("Unit Price").AsString(), "10");
  t->Edit();
  t->FieldByName("Unit Price").SetAsString("12");
  t->Post();
  EXPECT_EQ(t->FieldByName("Order").AsString(), "Visa");
  EXPECT_EQ(Stored(),
            (std::vector<std::string>{"Sales=10", "Visa=12", "sales west=10", "Stock=10"}));
  // A value that does not fit its column is refused at once, changing nothing.
  t->Edit();
  EXPECT_THROW(t->FieldByName("Unit Price").SetAsString("twelve"), EDatabaseError);
  EXPECT_FALSE(t->Modified());
  t->Cancel();
}

// A text in a number column (SQLite stores what it is given) reads as Null,
// keeps no row out, and stays in the file when another column is posted.
TEST_P(TableTest, AValueItsColumnCannotHoldReadsAsNullAndStaysStored) {
  if (GetParam() != Kind::Sqlite) GTEST_SKIP() << "a server refuses such a value";
  conn_->ExecSQL("UPDATE " + Q("Order") + " SET " + Q("Unit Price") + " = 'ten' WHERE " +
                 Q("Order") + " = 'Visa'");
  const auto t = OpenTable();
  ASSERT_EQ(t->RecordCount(), 4);
  ASSERT_TRUE(t->Locate("Order", "Visa"));
  EXPECT_TRUE(t->FieldByName("Unit Price").IsNull());
  t->Edit();
  t->FieldByName("Order").SetAsString("Visa card");
  t->Post();
  Query q(conn_.get(), "SELECT " + Q("Order") + " || '=' || " + Q("Unit Price") + " FROM " +
                           Q("Order") + " ORDER BY " + Q("ID"));
  std::vector<std::string> stored;
  for (q.Open(); !q.Eof(); q.Next()) stored.push_back(q.FieldAt(0).AsString());
  EXPECT_EQ(stored,
            (std::vector<std::string>{"Sales=10", "Visa card=ten", "sales west=10", "Stock=10"}));
}

TEST_P(TableTest, AFailedPostLeavesTheRowInEditStateAndTheDatabaseAsItWas) {
  const auto t = OpenTable();
  const std::vector<std::string> before = Stored();
  // A refusing BeforePost handler.
  t->BeforePost = [](Table&) { throw std::runtime_error("refused"); };
  t->Insert();
  t->FieldByName("Order").SetAsString("New");
  EXPECT_THROW(t->Post(), std::runtime_error);
  EXPECT_EQ(t->State(), TableState::Insert);
  EXPECT_EQ(t->FieldByName("Order").AsString(), "New");
  // The database refuses: NOT NULL.
  t->BeforePost = nullptr;
  t->FieldByName("Order").Clear();
  EXPECT_THROW(t->Post(), EDatabaseError);
  EXPECT_EQ(t->State(), TableState::Insert);
  EXPECT_EQ(Stored(), before);
  t->FieldByName("Order").SetAsString("Later");
  t->Post();
  EXPECT_EQ(Stored().size(), before.size() + 1);
}

TEST_P(TableTest, MovingAwayPostsAWrittenRowAndCancelsAnUntouchedOne) {
  const auto t = OpenTable();
  t->Edit();
  t->FieldByName("Order").SetAsString("Sales 2");
  t->Next();  // posts
  EXPECT_EQ(t->State(), TableState::Browse);
  EXPECT_EQ(t->RecNo(), 2);
  EXPECT_EQ(Stored().front(), "Sales 2=10");
  t->Insert();
  t->Last();  // nothing written: the new row goes
  EXPECT_EQ(t->RecordCount(), 4);
  EXPECT_EQ(Stored().size(), 4u);
}

TEST_P(TableTest, DeleteRemovesTheRowAndARowGoneMeanwhileIsAnError) {
  const auto t = OpenTable();
  t->SetRecNo(2);
  t->Delete();
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_EQ(t->FieldByName("Order").AsString(), "sales west");  // the next row
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Sales=10", "sales west=10", "Stock=10"}));
  // Another user removes the current row, then this table edits it.
  conn_->ExecSQL("DELETE FROM " + Q("Order") + " WHERE " + Q("Order") + " = 'sales west'");
  t->Edit();
  t->FieldByName("Unit Price").SetValue(1);
  EXPECT_THROW(t->Post(), EDatabaseError);
  EXPECT_EQ(t->State(), TableState::Edit);
  t->Cancel();
  EXPECT_THROW(t->Delete(), EDatabaseError);
  t->Refresh();
  EXPECT_EQ(t->RecordCount(), 2);
}

TEST_P(TableTest, TypedFiltersBeginWithTheTextIgnoringCaseAndNeverParseIt) {
  const auto t = OpenTable();
  t->SetRecNo(3);  // "sales west"
  t->SetFilter(FieldBeginsWith("Order", "Sa"));
  EXPECT_EQ(Names(*t), (std::vector<std::string>{"Sales", "sales west"}));
  EXPECT_EQ(t->FieldByName("Order").AsString(), "sales west");  // still current
  // A quote and a pattern character are only characters.
  t->SetFilter(FieldBeginsWith("Order", "O'"));
  EXPECT_EQ(t->RecordCount(), 0);
  EXPECT_TRUE(t->Eof());
  t->SetFilter(FieldBeginsWith("Order", "%"));
  EXPECT_EQ(t->RecordCount(), 0);
  t->SetFilter(AllOf({FieldBeginsWith("Order", "s"), FieldEquals("Unit Price", "10")}));
  EXPECT_EQ(t->RecordCount(), 3);
  // Refresh reads rows added meanwhile and filters them too.
  conn_->ExecSQL("INSERT INTO " + Q("Order") + " (" + Q("Order") + ") VALUES ('Sauce')");
  t->Refresh();
  EXPECT_EQ(t->RecordCount(), 3);  // Sauce has no price
  t->ClearFilter();
  EXPECT_EQ(t->RecordCount(), 5);
  EXPECT_EQ(t->Lookup("Order", "STOCK", "ID", {.CaseInsensitive = true}).AsInt64(), 4);
  EXPECT_TRUE(t->Lookup("Order", "STOCK", "ID").IsNull());
  EXPECT_TRUE(t->Locate("Order", "sal", {.CaseInsensitive = true, .PartialKey = true}));
  EXPECT_EQ(t->RecNo(), 1);
  EXPECT_FALSE(t->Locate("ID", "not a number"));
  EXPECT_EQ(t->RecNo(), 1);
}

TEST_P(TableTest, ATableWithoutAKeyFindsItsRowsByEveryColumn) {
  conn_->ExecSQL("CREATE TABLE " + Q("Links") + " (" + Q("GroupId") + " INT, " + Q("CubeId") +
                 " INT)");
  conn_->ExecSQL("INSERT INTO " + Q("Links") + " VALUES (1, 7), (1, 8), (2, 8), (2, 8)");
  Table t(conn_.get(), "Links");
  t.Open();
  t.SetFilter(FieldEquals("GroupId", 1));
  ASSERT_EQ(t.RecordCount(), 2);
  t.Delete();
  EXPECT_EQ(t.RecordCount(), 1);
  // Two rows alike: neither is changed or deleted by mistake.
  t.SetFilter(FieldEquals("GroupId", 2));
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_THROW(t.Delete(), EDatabaseError);
  t.Edit();
  t.FieldByName("CubeId").SetValue(9);
  EXPECT_THROW(t.Post(), EDatabaseError);
  t.Cancel();
  t.ClearFilter();
  t.Append();
  t.FieldByName("GroupId").SetValue(3);
  t.FieldByName("CubeId").SetValue(1);
  t.Post();
  EXPECT_EQ(t.FieldByName("GroupId").Value().AsInt64(), 3);
  EXPECT_EQ(t.RecordCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TableTest, ::testing::Values(Kind::Sqlite, Kind::MariaDb),
                         KindName);

}  // namespace
}  // namespace plat::db
