/*
 * Checks the ODBC driver in three layers: rows, open cursors and transactions through a live
 * SQLite driver, the building of connection texts and quoted names as pure string functions, and
 * the errors of connections that cannot succeed. OdbcSqlite gives its tests an opened connection
 * on a new database file, while the OdbcTexts tests need no driver at all. The OdbcServers tests
 * go through DriverConnection, where DriverID picks the kind of server, and look for a telling
 * message in the EDatabaseError that Open throws.
 */
#include "platform/db/odbc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/db/driver_connection.h"
#include "platform/db/field_buffer.h"
#include "platform/rtl/paths.h"
#include "tests/platform/db/closed_port.h"

namespace plat::db {
namespace {

using enum FieldType;

// The ODBC path read through a real driver: SQLite's ODBC driver (package
// libsqliteodbc) over a file in a fresh folder. No SQL Server or Oracle
// server exists here; their connection texts and connect errors are tested
// below.
class OdbcSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = CreateUniqueTempFolder("", "plx-odbc-");
    // The path passes through OdbcValue, so a temp folder with a semicolon or brace in its name
    // does not split the connection text.
    conn_ = std::make_unique<OdbcConnection>(
        OdbcKind::Generic, "DRIVER={SQLite3};Database=" + OdbcValue(dir_ + "facts.db"));
    conn_->Open();
  }
  void TearDown() override {
    // The connection goes first, so the database file is no longer open when its folder is
    // deleted.
    conn_.reset();
    DeleteFolder(dir_);
  }
  std::string dir_;
  std::unique_ptr<OdbcConnection> conn_;
};

TEST_F(OdbcSqlite, RowsOfEveryKindReadBackThroughTheDataSetInterface) {
  // Three statements share one call, but the placeholders stand in the second alone, so values
  // must be matched to the statement that names them. The text value holds a semicolon and quotes,
  // which must not be taken for the end of a statement.
  conn_->ExecSQL(
      "CREATE TABLE kinds (i INTEGER, s SMALLINT, r DOUBLE, n NUMERIC(10,2), d DATE, "
      " stamp TIMESTAMP, name VARCHAR(40), b BLOB);"
      "INSERT INTO kinds VALUES (:i, :s, :r, :n, :d, :stamp, :name, :b);"
      "INSERT INTO kinds VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
      {{"i", 7},
       {"s", -3},
       {"r", 2.5},
       {"n", Variant(StrToBcd("12.25"))},
       {"d", Variant::Date(EncodeDate(2020, 5, 1))},
       {"stamp", Variant::Date(EncodeDateTime(2020, 5, 1, 6, 30, 0, 0))},
       {"name", "M\xC3\xBCller; x='y'"},
       {"b", Variant(std::vector<Variant>{Variant(std::uint8_t{0}), Variant(std::uint8_t{1}),
                                          Variant(std::uint8_t{255})})}});
  // SQLite ranks NULL below all other values, so the descending order puts the filled row first
  // and the all-NULL row second.
  Query q(conn_.get(), "SELECT * FROM kinds WHERE i = :i OR i IS NULL ORDER BY i DESC");
  q.GetParams().Set("i", 7);
  q.Open();
  // The checks below address fields by position, so a wrong count ends the test here. Column 3,
  // the NUMERIC, is then compared by value and not by type.
  ASSERT_EQ(q.FieldCount(), 8);
  EXPECT_EQ(q.FieldAt(0).DataType(), ftInteger);
  EXPECT_EQ(q.FieldAt(1).DataType(), ftSmallint);
  EXPECT_EQ(q.FieldAt(2).DataType(), ftFloat);
  EXPECT_EQ(q.FieldAt(4).DataType(), ftDate);
  EXPECT_EQ(q.FieldAt(5).DataType(), ftDateTime);
  EXPECT_TRUE(IsTextType(q.FieldAt(6).DataType()));
  EXPECT_EQ(q.FieldAt(6).Size(), 40);
  EXPECT_TRUE(IsBinaryType(q.FieldAt(7).DataType()));
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldAt(0).Value().AsInteger(), 7);
  EXPECT_EQ(q.FieldAt(1).Value().AsInteger(), -3);
  EXPECT_EQ(q.FieldAt(2).Value().AsDouble(), 2.5);
  EXPECT_DOUBLE_EQ(q.FieldAt(3).Value().AsDouble(), 12.25);
  EXPECT_EQ(q.FieldAt(4).Value().AsDate(), EncodeDate(2020, 5, 1));
  EXPECT_DOUBLE_EQ(q.FieldAt(5).Value().AsDate(), EncodeDateTime(2020, 5, 1, 6, 30, 0, 0));
  EXPECT_EQ(q.FieldAt(6).AsString(), "M\xC3\xBCller; x='y'");
  EXPECT_EQ(q.FieldAt(7).BlobBytes(), (std::vector<std::uint8_t>{0, 1, 255}));
  std::vector<std::byte> raw;
  ASSERT_TRUE(q.FieldAt(0).GetData(raw));
  // An ftInteger field is 4 bytes in raw form, although SQLite integers can take up to 8.
  EXPECT_EQ(raw.size(), 4u);
  q.Next();
  ASSERT_FALSE(q.Eof());
  for (int i = 0; i < q.FieldCount(); ++i) EXPECT_TRUE(q.FieldAt(i).IsNull()) << i;
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(conn_->GetTableNames(), std::vector<std::string>{"kinds"});
  EXPECT_EQ(conn_->GetFieldNames("kinds").size(), 8u);
}

TEST_F(OdbcSqlite, AnOpenQueryKeepsItsRowsWhileTheConnectionRunsOthers) {
  conn_->ExecSQL("CREATE TABLE n (v INTEGER)");
  for (int i = 0; i < 20; ++i) conn_->ExecSQL("INSERT INTO n VALUES (:v)", {{"v", i}});
  Query first(conn_.get(), "SELECT v FROM n ORDER BY v");
  first.Open();
  first.Next();
  Query second(conn_.get(), "SELECT COUNT(*) FROM n");
  second.Open();
  EXPECT_EQ(second.FieldAt(0).Value().AsInteger(), 20);
  // Empties the table under the open query. Its remaining rows must already have been fetched, or
  // the loop below would come up short.
  conn_->ExecSQL("DELETE FROM n");
  int seen = 0;
  for (; !first.Eof(); first.Next()) ++seen;
  // One Next was made before the loop, so it sees 1 to 19 of the 20 rows.
  EXPECT_EQ(seen, 19);
  try {
    conn_->ExecSQL("SELEC 1");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("syntax"), std::string::npos) << e.Message();
  }
}

// A transaction through the driver's auto-commit switch: rolled back, then
// committed, then left open when the connection closes (rolled back too).
TEST_F(OdbcSqlite, TransactionsCommitRollBackAndEndWithTheConnection) {
  conn_->ExecSQL("CREATE TABLE t (v INTEGER)");
  // The query is local to the lambda, so its cursor is closed on return and cannot hold up the
  // Rollback, Commit or Close that follows a count.
  const auto count = [&] {
    Query q(conn_.get(), "SELECT COUNT(*) FROM t");
    q.Open();
    return q.FieldAt(0).Value().AsInteger();
  };
  conn_->StartTransaction();
  conn_->ExecSQL("INSERT INTO t VALUES (1)");
  // The insert is visible within its own transaction; after the Rollback the count returns to 0.
  EXPECT_EQ(count(), 1);
  conn_->Rollback();
  EXPECT_EQ(count(), 0);
  conn_->StartTransaction();
  conn_->ExecSQL("INSERT INTO t VALUES (2)");
  conn_->Commit();
  conn_->ExecSQL("INSERT INTO t VALUES (3)");  // one transaction per statement again
  conn_->StartTransaction();
  conn_->ExecSQL("INSERT INTO t VALUES (4)");
  // Closes with the insert of 4 uncommitted. Opening the same file again shows what really reached
  // it.
  conn_->Close();
  conn_->Open();
  // The rows 2 and 3 remain; 1 was rolled back and 4 ended with the connection.
  EXPECT_EQ(count(), 2);
}

TEST(OdbcTexts, ValuesThatWouldSplitAConnectionTextAreBraced) {
  EXPECT_EQ(OdbcValue("plain"), "plain");
  EXPECT_EQ(OdbcValue("a;b"), "{a;b}");
  // Inside braces a closing brace is doubled, so x}y becomes {x}}y}. An empty value is braced as
  // well, giving {}.
  EXPECT_EQ(OdbcValue("x}y"), "{x}}y}");
  EXPECT_EQ(OdbcValue(""), "{}");
  // Just the closing bracket is doubled for SQL Server, as the opening one cannot end a name;
  // Oracle names double the quote mark.
  EXPECT_EQ(OdbcQuoteName(OdbcKind::MsSql, "a]b"), "[a]]b]");
  EXPECT_EQ(OdbcQuoteName(OdbcKind::Oracle, "a\"b"), "\"a\"\"b\"");
}

TEST(OdbcTexts, SqlServerConnectionText) {
  // A port of 0 leaves PORT out, and the password is braced because of its semicolon.
  EXPECT_EQ(MsSqlConnectionText({"db.example", 0, "Sales", "sa", "p;w"}),
            "DRIVER={FreeTDS};SERVER=db.example;DATABASE=Sales;UID=sa;PWD={p;w};"
            "TDS_Version=7.4;ClientCharset=UTF-8");
  // A port after a comma in the server name wins over the separate one, 1444 over 1433, and is cut
  // from SERVER. The empty database drops its DATABASE entry.
  EXPECT_EQ(MsSqlConnectionText({"host,1444", 1433, "", "u", "p"}),
            "DRIVER={FreeTDS};SERVER=host;PORT=1444;UID=u;PWD=p;TDS_Version=7.4;"
            "ClientCharset=UTF-8");
  // A named instance stays in SERVER with its backslash, and the port is still written beside it.
  EXPECT_EQ(MsSqlConnectionText({"host\\inst", 1433, "d", "u", "p"}),
            "DRIVER={FreeTDS};SERVER=host\\inst;PORT=1433;DATABASE=d;UID=u;PWD=p;"
            "TDS_Version=7.4;ClientCharset=UTF-8");
}

TEST(OdbcServers, ASqlServerThatIsNotThereFailsWithTheDriversMessage) {
  ConnectionParams p;
  p.DriverID = "MsSql";
  p.Server = "127.0.0.1";
  p.Port = plxtest::ClosedLoopbackPort();
  p.UserName = "sa";
  p.Password = "secret-word";
  DriverConnection c(p);
  // Quoting follows DriverID and is asked for before Open, so it needs no connection.
  EXPECT_EQ(c.QuoteName("t"), "[t]");
  try {
    c.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("Unable to connect"), std::string::npos) << e.Message();
    // The connection text contains the password, so the test makes sure that none of it shows up
    // in the message.
    EXPECT_EQ(e.Message().find("secret-word"), std::string::npos);
  }
  EXPECT_FALSE(c.Connected());
}

TEST(OdbcServers, OracleWithoutAnOracleOdbcDriverSaysSo) {
  // With a driver installed, Open would get further and fail with another message, so the test is
  // skipped there.
  if (!FindOracleOdbcDriver().empty()) GTEST_SKIP() << "this machine has an Oracle ODBC driver";
  ConnectionParams p;
  p.DriverID = "ora";
  p.Database = "(DESCRIPTION = ...)";
  DriverConnection c(p);
  try {
    c.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("Oracle driver not installed"), std::string::npos) << e.Message();
  }
  // c was built from the earlier values; a second connection takes the changed ones. An unknown
  // DriverID is accepted by the constructor and reported by Open.
  p.DriverID = "nosuch";
  DriverConnection unknown(p);
  EXPECT_THROW(unknown.Open(), EDatabaseError);
}

}  // namespace
}  // namespace plat::db
