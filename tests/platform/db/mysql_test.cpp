/*
 * Drives the MySQL driver against a live MariaDB server and compares what Query, Field and the
 * connection's own calls return with what was written. The tests share the conn_ and db_ members
 * that MariaDbTest supplies, and make their own tables in them, so they count on a database with
 * no leftovers: one of them expects its single table to be the whole catalog. Typical flow is
 * ExecSQL to create and fill, then Open on a Query, then reads through its fields. Where a
 * session, a login or a transaction state is the subject, further MysqlConnection objects are
 * built from db_->Settings, so that conn_ keeps its own session.
 */
#include "platform/db/mysql.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/db/driver_connection.h"
#include "platform/db/field_buffer.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "tests/platform/db/mariadb_server.h"

namespace plat::db {
namespace {

using enum FieldType;
using plxtest::MariaDbTest;

// Reads a field's raw bytes as T, which must be trivially copyable because memcpy fills it. A size
// that differs from sizeof(T) is reported under the field's name, and the copy is then cut to the
// shorter length, so a wrong layout fails the test without reading or writing past either end.
template <typename T>
T RawAs(const Field& f) {
  std::vector<std::byte> raw;
  EXPECT_TRUE(f.GetData(raw));
  T v{};
  EXPECT_EQ(raw.size(), sizeof(T)) << f.FieldName();
  std::memcpy(&v, raw.data(), std::min(raw.size(), sizeof(T)));
  return v;
}

class MysqlDriver : public MariaDbTest {};

TEST_F(MysqlDriver, EveryColumnTypeReadsBackWithItsFieldTypeSizeAndValue) {
  // ts says NULL explicitly because a bare TIMESTAMP can default to NOT NULL, and the second row
  // below needs a null in each column.
  conn_->ExecSQL(
      "CREATE TABLE kinds (ti TINYINT, tu TINYINT UNSIGNED, si SMALLINT, su SMALLINT UNSIGNED, "
      " mi MEDIUMINT, i INT, iu INT UNSIGNED, bi BIGINT, bu BIGINT UNSIGNED, yr YEAR, flag BIT(1), "
      " bits BIT(12), f FLOAT, d DOUBLE, num DECIMAL(12,3), dt DATE, tm TIME, stamp DATETIME(3), "
      " ts TIMESTAMP NULL, name VARCHAR(40), fixed CHAR(5), kind ENUM('a','b'), note TEXT, "
      " bin BINARY(3), vbin VARBINARY(10), b BLOB)");
  // Values beyond 32 bits are passed as int64. The last entry gives its length of 3, since a plain
  // C string would end at its leading zero byte. bin goes in as an array of byte variants and vbin
  // as text, so both ways of binding binary data are covered.
  Params p{
      {"ti", -5},
      {"tu", 250},
      {"si", -300},
      {"su", 65000},
      {"mi", -8000000},
      {"i", 2000000000},
      {"iu", static_cast<std::int64_t>(4000000000)},
      {"bi", static_cast<std::int64_t>(-9000000000)},
      {"bu", static_cast<std::int64_t>(9000000000)},
      {"yr", 2024},
      {"flag", true},
      {"f", 2.5},
      {"d", 1.0 / 3},
      {"num", Variant(StrToBcd("-123456789.125"))},
      {"dt", Variant::Date(EncodeDate(2020, 5, 1))},
      {"tm", Variant::Date(EncodeTime(10, 30, 15, 0))},
      {"stamp", Variant::Date(EncodeDateTime(2020, 5, 1, 6, 0, 0, 250))},
      {"ts", Variant::Date(EncodeDateTime(1999, 12, 31, 23, 59, 59, 0))},
      {"name", "M\xC3\xBCller O'Brien"},
      {"fixed", "ab"},
      {"kind", "b"},
      {"note", std::string(20000, 'x')},
      {"bin", Variant(std::vector<Variant>{Variant(std::uint8_t{0}), Variant(std::uint8_t{255}),
                                           Variant(std::uint8_t{16})})},
      {"vbin", "\x01\x02"},
      {"b", std::string("\0\x01\xff", 3)}};
  // The result is the sum over both statements: one row from the parameters and one from the empty
  // lists, which leave each column at its NULL default. The bits column gets a literal instead of
  // a parameter: b'101010101010' is 0xAAA.
  EXPECT_EQ(conn_->ExecSQL(
                "INSERT INTO kinds VALUES (:ti, :tu, :si, :su, :mi, :i, :iu, :bi, :bu, :yr, :flag, "
                " b'101010101010', :f, :d, :num, :dt, :tm, :stamp, :ts, :name, :fixed, :kind, "
                " :note, :bin, :vbin, :b);"
                "INSERT INTO kinds () VALUES ()",
                p),
            2);

  Query q(conn_.get(), "SELECT * FROM kinds");
  q.Open();
  // Size is the declared length for text and binary columns, the scale for a decimal (3 for
  // DECIMAL(12,3)) and 0 for the rest. For an ENUM it is the length of the longest member, here 1.
  struct Expect {
    const char* Name;
    FieldType Type;
    int Size;
  };
  // The entries stand in the column order of the CREATE TABLE, because the loop below pairs them
  // by index. BIT(1) maps to a boolean but BIT(12) to a 64-bit integer, and an unsigned BIGINT
  // shares ftLargeint with the signed one, which leaves its upper half without a representation.
  const Expect expected[] = {
      {"ti", ftShortint, 0},     {"tu", ftByte, 0},          {"si", ftSmallint, 0},
      {"su", ftWord, 0},         {"mi", ftInteger, 0},       {"i", ftInteger, 0},
      {"iu", ftLongWord, 0},     {"bi", ftLargeint, 0},      {"bu", ftLargeint, 0},
      {"yr", ftSmallint, 0},     {"flag", ftBoolean, 0},     {"bits", ftLargeint, 0},
      {"f", ftSingle, 0},        {"d", ftFloat, 0},          {"num", ftFMTBcd, 3},
      {"dt", ftDate, 0},         {"tm", ftTime, 0},          {"stamp", ftDateTime, 0},
      {"ts", ftTimeStamp, 0},    {"name", ftWideString, 40}, {"fixed", ftWideString, 5},
      {"kind", ftWideString, 1}, {"note", ftWideMemo, 0},    {"bin", ftBytes, 3},
      {"vbin", ftVarBytes, 10},  {"b", ftBlob, 0},
  };
  // Stops the test on a mismatch, as the loop would otherwise index past the end of expected.
  ASSERT_EQ(q.FieldCount(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < q.FieldCount(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(q.FieldAt(i).FieldName(), expected[i].Name);
    EXPECT_EQ(q.FieldAt(i).DataType(), expected[i].Type);
    EXPECT_EQ(q.FieldAt(i).Size(), expected[i].Size);
  }
  ASSERT_FALSE(q.Eof());
  const auto f = [&](const char* n) -> Field& { return q.FieldByName(n); };
  EXPECT_EQ(RawAs<std::int8_t>(f("ti")), -5);
  EXPECT_EQ(RawAs<std::uint8_t>(f("tu")), 250);
  EXPECT_EQ(RawAs<std::int16_t>(f("si")), -300);
  EXPECT_EQ(RawAs<std::uint16_t>(f("su")), 65000);
  EXPECT_EQ(RawAs<std::int32_t>(f("mi")), -8000000);
  EXPECT_EQ(f("i").Value().AsInteger(), 2000000000);
  EXPECT_EQ(f("iu").Value().AsInt64(), 4000000000);
  EXPECT_EQ(RawAs<std::int64_t>(f("bi")), -9000000000);
  EXPECT_EQ(f("bu").Value().AsInt64(), 9000000000);
  EXPECT_EQ(f("yr").Value().AsInteger(), 2024);
  // In raw form a true boolean is a 16-bit word with all bits set, hence -1, while its Variant is
  // a plain Boolean.
  EXPECT_EQ(RawAs<std::int16_t>(f("flag")), -1);
  EXPECT_EQ(f("flag").Value().Type(), VarType::Boolean);
  EXPECT_EQ(f("bits").Value().AsInt64(), 0xAAA);
  EXPECT_EQ(RawAs<float>(f("f")), 2.5f);
  EXPECT_EQ(RawAs<double>(f("d")), 1.0 / 3);
  EXPECT_EQ(BcdToStr(f("num").Value().AsBcd()), "-123456789.125");
  // A raw date is a 32-bit day number, not the floating-point date that Value gives.
  EXPECT_EQ(RawAs<std::int32_t>(f("dt")), DateTimeToDayNumber(EncodeDate(2020, 5, 1)));
  EXPECT_EQ(f("dt").Value().AsDate(), EncodeDate(2020, 5, 1));
  // A raw time is milliseconds since midnight: 10:30:15 is 37815 seconds, so 37815000.
  EXPECT_EQ(RawAs<std::int32_t>(f("tm")), (10 * 3600 + 30 * 60 + 15) * 1000);
  EXPECT_DOUBLE_EQ(f("stamp").Value().AsDate(), EncodeDateTime(2020, 5, 1, 6, 0, 0, 250));
  // A raw date-time is a double counting milliseconds: the day number times the milliseconds of a
  // day, plus the time of day, which is 21600250 for 06:00:00.250.
  const TimeStamp ts = DateTimeToTimeStamp(EncodeDateTime(2020, 5, 1, 6, 0, 0, 250));
  EXPECT_EQ(RawAs<double>(f("stamp")), static_cast<double>(ts.Date) * kMSecsPerDay + ts.Time);
  EXPECT_EQ(f("ts").AsString(), "1999-12-31 23:59:59");
  EXPECT_EQ(RawAs<SQLTimeStamp>(f("ts")).Year, 1999);
  EXPECT_EQ(f("ts").Value().AsSQLTimeStamp().Minute, 59);
  std::string_view text;
  ASSERT_TRUE(f("name").GetText(text));
  EXPECT_EQ(text, "M\xC3\xBCller O'Brien");
  EXPECT_EQ(f("name").Value().Type(), VarType::OleStr);
  EXPECT_EQ(f("fixed").AsString(), "ab");
  EXPECT_EQ(f("kind").AsString(), "b");
  EXPECT_EQ(f("note").AsString(), std::string(20000, 'x'));  // past the first buffer
  EXPECT_EQ(f("bin").BlobBytes(), (std::vector<std::uint8_t>{0, 255, 16}));
  EXPECT_EQ(f("vbin").BlobBytes(), (std::vector<std::uint8_t>{1, 2}));
  std::vector<std::byte> raw;
  // The two data bytes follow a count of two bytes, which makes 4. BlobBytes above returns the
  // data without that count.
  ASSERT_TRUE(f("vbin").GetData(raw));
  EXPECT_EQ(raw.size(), 4u);  // count, then the bytes
  EXPECT_EQ(f("b").BlobBytes(), (std::vector<std::uint8_t>{0, 1, 255}));

  // The all-NULL row: IsNull, the Variant and GetData's false result have to agree for each field
  // type, including those with a fixed raw size.
  q.Next();
  ASSERT_FALSE(q.Eof());
  for (int i = 0; i < q.FieldCount(); ++i) {
    SCOPED_TRACE(q.FieldAt(i).FieldName());
    EXPECT_TRUE(q.FieldAt(i).IsNull());
    EXPECT_TRUE(q.FieldAt(i).Value().IsNull());
    EXPECT_FALSE(q.FieldAt(i).GetData(raw));
  }
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST_F(MysqlDriver, ValuesOutsideTheirFieldAreErrorsAndZeroDatesAreNull) {
  // A strict mode could refuse the zero date on insert. The setting belongs to this session, so it
  // has to run first and on the same connection as the INSERT.
  conn_->ExecSQL("SET SESSION sql_mode = ''");
  // 18446744073709551615 is 2^64-1, above the signed limit of 9223372036854775807. 30:00:00 is a
  // legal TIME for the server, where it can be a duration, but no time of day.
  conn_->ExecSQL(
      "CREATE TABLE odd (bu BIGINT UNSIGNED, dt DATE, tm TIME);"
      "INSERT INTO odd VALUES (18446744073709551615, '0000-00-00', '30:00:00')");
  Query q(conn_.get(), "SELECT * FROM odd");
  q.Open();
  // The error comes when the field is read, not from Open, so the other columns of the same row
  // can still be examined.
  EXPECT_THROW(q.FieldByName("bu").Value(), EDatabaseError);
  std::vector<std::byte> raw;
  EXPECT_THROW(q.FieldByName("bu").GetData(raw), EDatabaseError);
  EXPECT_TRUE(q.FieldByName("dt").IsNull());
  EXPECT_THROW(q.FieldByName("tm").Value(), EDatabaseError);
}

TEST_F(MysqlDriver, OpenQueriesOfOneConnectionKeepTheirRowsWhileOthersRun) {
  conn_->ExecSQL("CREATE TABLE n (v INT)");
  // Stores 0 to 49, one statement per row.
  for (int i = 0; i < 50; ++i) conn_->ExecSQL("INSERT INTO n VALUES (:v)", {{"v", i}});
  Query first(conn_.get(), "SELECT v FROM n ORDER BY v");
  first.Open();
  for (int i = 0; i < 10; ++i) first.Next();
  EXPECT_EQ(first.FieldAt(0).Value().AsInteger(), 10);

  Query second(conn_.get(), "SELECT COUNT(*) FROM n WHERE v >= :low");
  second.GetParams().Set("low", 25);
  second.Open();  // the first query's rest is read into memory
  // Counts 25 to 49, which is 25 rows.
  EXPECT_EQ(second.FieldAt(0).Value().AsInteger(), 25);
  conn_->ExecSQL("DELETE FROM n WHERE v >= 40");  // after the first read its rows

  EXPECT_EQ(first.FieldAt(0).Value().AsInteger(), 10);  // the current row stays
  // The first query still delivers 10 to 49, so 40 rows, although the last ten are no longer in
  // the table.
  int seen = 0;
  for (; !first.Eof(); first.Next()) ++seen;
  EXPECT_EQ(seen, 40);
  first.First();  // runs again, now without the deleted rows
  seen = 0;
  for (; !first.Eof(); first.Next()) ++seen;
  // Again 40, but a different set: the fresh run starts at 0 and ends at 39.
  EXPECT_EQ(seen, 40);
}

TEST_F(MysqlDriver, ValuesReachTheServerOnlyAsParameters) {
  conn_->ExecSQL("CREATE TABLE t (name VARCHAR(100))");
  // Holds a closing quote, a second statement, a comment mark, the placeholder's own name and a
  // final backslash, each of which would change the statement if the value were pasted into its
  // text.
  const std::string hostile = "x'); DROP TABLE t; -- :name \\";
  conn_->ExecSQL("INSERT INTO t VALUES (:name)", {{"name", hostile}});
  Query q(conn_.get(), "SELECT name, ':name' AS literal FROM t WHERE name = :name");
  q.GetParams().Set("name", hostile);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldAt(0).AsString(), hostile);
  EXPECT_EQ(q.FieldAt(1).AsString(), ":name");  // no placeholder inside a string
  // Shows that t survived and that nothing else was created. Table b is made further down, because
  // its presence would change this list.
  EXPECT_EQ(conn_->GetTableNames(), std::vector<std::string>{"t"});
  EXPECT_EQ(conn_->GetFieldNames("t"), std::vector<std::string>{"name"});
  // An unknown table is an error, not an empty list.
  EXPECT_THROW(conn_->GetFieldNames("none"), EDatabaseError);
  EXPECT_EQ(conn_->QuoteName("a`b"), "`a``b`");

  // A blob bound as its bytes, zeros, quotes and all.
  conn_->ExecSQL("CREATE TABLE b (data LONGBLOB)");
  Params blob;
  // The explicit length of 4 keeps the leading zero; with the 300000 letters that gives the 300004
  // bytes expected below. The same value is then bound in the WHERE, so a row comes back only if
  // the stored bytes match in full.
  blob.SetBlob("data", std::string("\0'\\\xff", 4) + std::string(300000, 'y'));
  EXPECT_EQ(conn_->ExecSQL("INSERT INTO b VALUES (:data)", blob), 1);
  Query back(conn_.get(), "SELECT data FROM b WHERE data = :data");
  back.GetParams() = blob;
  back.Open();
  ASSERT_FALSE(back.Eof());
  EXPECT_EQ(back.FieldAt(0).BlobBytes().size(), 300004u);
}

TEST_F(MysqlDriver, AutoIncrementKeysReadAsAutoInc) {
  conn_->ExecSQL(
      "CREATE TABLE a (id INT AUTO_INCREMENT PRIMARY KEY, n INT, big BIGINT);"
      "CREATE TABLE w (id BIGINT AUTO_INCREMENT PRIMARY KEY);"
      "INSERT INTO a (n, big) VALUES (4, 5); INSERT INTO w VALUES (NULL)");
  // Each table holds one row, so the cross join yields exactly one, with both generated keys at 1.
  Query q(conn_.get(), "SELECT a.id, a.n, w.id AS wid FROM a, w");
  q.Open();
  EXPECT_EQ(q.FieldAt(0).DataType(), ftAutoInc);
  EXPECT_EQ(q.FieldAt(1).DataType(), ftInteger);
  EXPECT_EQ(q.FieldAt(2).DataType(), ftLargeint);  // ftAutoInc holds 32 bits
  EXPECT_EQ(RawAs<std::int32_t>(q.FieldAt(0)), 1);
  EXPECT_EQ(q.FieldAt(0).Value().AsInteger(), 1);
}

// Catalog lists take their scope as values: a name with a quote in it finds
// its own database and no other.
TEST_F(MysqlDriver, CatalogListsLookInTheirScope) {
  plxtest::MariaDbDatabase other;
  ASSERT_TRUE(other.Ready());
  conn_->ExecSQL(
      "CREATE TABLE t1 (a INT, b INT); CREATE VIEW v1 AS SELECT a FROM t1;"
      "CREATE PROCEDURE p1() SELECT 1;");
  // Declared after other, so it is destroyed first and its session is gone before that database
  // object.
  MysqlConnection second(other.Settings);
  second.ExecSQL("CREATE TABLE `it's` (x INT); CREATE PROCEDURE q2() SELECT 2;");

  EXPECT_EQ(conn_->GetTableNames(), (std::vector<std::string>{"t1", "v1"}));
  // The database name is accepted in either part of the scope, with the other part left empty.
  EXPECT_EQ(conn_->GetTableNames({"", other.Name}), std::vector<std::string>{"it's"});
  EXPECT_EQ(conn_->GetTableNames({other.Name, ""}), std::vector<std::string>{"it's"});
  EXPECT_EQ(conn_->GetFieldNames("it's", {"", other.Name}), std::vector<std::string>{"x"});
  EXPECT_EQ(conn_->GetFieldNames("t1"), (std::vector<std::string>{"a", "b"}));
  // t1 exists in the connection's own database, yet the lookup fails: a given scope is not widened
  // to the current one.
  EXPECT_THROW(conn_->GetFieldNames("t1", {"", other.Name}), EDatabaseError);
  EXPECT_EQ(conn_->GetStoredProcNames(), std::vector<std::string>{"p1"});
  EXPECT_EQ(conn_->GetStoredProcNames({"", other.Name}), std::vector<std::string>{"q2"});
  // Spliced into the catalog query, this name would make its condition true for all rows. As a
  // value it matches no database, so the list is empty.
  EXPECT_EQ(conn_->GetTableNames({"", "x' OR '1'='1"}), std::vector<std::string>{});
}

TEST_F(MysqlDriver, ErrorsCarryTheServersMessage) {
  try {
    conn_->ExecSQL("SELEC 1");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("SQL syntax"), std::string::npos) << e.Message();
  }
  // A statement without a result set cannot be opened as a query, and the failed Open leaves it
  // inactive.
  Query none(conn_.get(), "CREATE TABLE z (v INT)");
  EXPECT_THROW(none.Open(), EDatabaseError);
  EXPECT_FALSE(none.Active());
  // The placeholder was never given a value, which is an error and not a NULL.
  Query missing(conn_.get(), "SELECT :absent");
  EXPECT_THROW(missing.Open(), EDatabaseError);

  MysqlSettings wrong = db_->Settings;
  wrong.Password = "not-the-password";
  // Building the connection does not log in; the refusal comes from Open.
  MysqlConnection refused(wrong);
  try {
    refused.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("Access denied"), std::string::npos) << e.Message();
    EXPECT_EQ(e.Message().find("not-the-password"), std::string::npos);
  }
  EXPECT_FALSE(refused.Connected());
}

// A server may ask for any client file by name (LOAD DATA LOCAL INFILE); the
// driver never sends one, whatever the server allows.
TEST_F(MysqlDriver, AServersRequestForAClientFileIsRefused) {
  // Opened by its first statement, as the programs open theirs.
  conn_ = std::make_unique<MysqlConnection>(db_->Settings);
  Query allowed(conn_.get(), "SELECT @@local_infile");
  allowed.Open();
  // With the option off, the server itself would reject the load and the test would pass without
  // touching the driver's refusal.
  ASSERT_EQ(allowed.FieldAt(0).Value().AsInteger(), 1) << "the server must ask for the file";
  allowed.Close();
  const std::string folder = plat::CreateUniqueTempFolder("", "plx-infile-");
  const std::string file = folder + "rows.txt";
  {
    // The enclosing block closes the stream, so the rows are on disk before the load names the
    // file.
    std::ofstream out(file);
    out << "1\n2\n3\n";
  }
  conn_->ExecSQL("CREATE TABLE loaded (v INT)");
  const std::string load = "LOAD DATA LOCAL INFILE '" + file + "' INTO TABLE loaded";
  EXPECT_THROW(conn_->ExecSQL(load), EDatabaseError);
  // Here the load is the very first statement and opens the connection itself, whereas conn_ was
  // already open from the query above.
  MysqlConnection other(db_->Settings);
  EXPECT_THROW(other.ExecSQL(load), EDatabaseError);
  Query count(conn_.get(), "SELECT COUNT(*) FROM loaded");
  count.Open();
  EXPECT_EQ(count.FieldAt(0).Value().AsInteger(), 0);
  count.Close();
  // The connection stays usable.
  EXPECT_EQ(conn_->ExecSQL("INSERT INTO loaded VALUES (4)"), 1);
  plat::DeleteFolder(folder);
}

// The check before a kept connection is used again: a transaction left
// open, a cursor still reading or a connection the server ended fail it.
TEST_F(MysqlDriver, AConnectionIsUsableOnlyWhenANewUserCanStartOnIt) {
  EXPECT_TRUE(conn_->Usable());
  conn_->StartTransaction();
  EXPECT_FALSE(conn_->Usable());
  conn_->Rollback();
  EXPECT_TRUE(conn_->Usable());
  {
    // Leaving the block destroys the query, which ends its cursor and makes the connection usable
    // again.
    Query open(conn_.get(), "SELECT 1");
    open.Open();
    EXPECT_FALSE(conn_->Usable());
  }
  EXPECT_TRUE(conn_->Usable());
  Query id(conn_.get(), "SELECT CONNECTION_ID()");
  id.Open();
  const std::string killed = id.FieldAt(0).AsString();
  // An open cursor alone makes Usable false, so it has to be closed first or the check after the
  // KILL would prove nothing.
  id.Close();
  MysqlConnection admin(db_->Settings);
  admin.ExecSQL("KILL " + killed);
  // No statement has run on conn_ since the KILL, so Usable must discover the lost session itself,
  // not recall an earlier failure.
  EXPECT_FALSE(conn_->Usable());
  MysqlConnection closed(db_->Settings);
  EXPECT_FALSE(closed.Usable());
}

TEST_F(MysqlDriver, ADriverConnectionReachesTheServerByItsSettings) {
  ConnectionParams p;
  p.DriverID = "MySql";
  // The port travels inside the server text as host:port; the separate Port member is left alone.
  p.Server = "127.0.0.1:" + std::to_string(db_->Settings.Port);
  p.Database = db_->Name;
  p.UserName = db_->Settings.User;
  p.Password = db_->Settings.Password;
  DriverConnection c(p);
  EXPECT_EQ(c.QuoteName("x"), "`x`");
  // The first statement opens the connection; there is no call to Open.
  c.ExecSQL("CREATE TABLE d (v INT)");
  EXPECT_TRUE(c.Connected());
  const std::vector<std::string> catalogs = c.GetCatalogNames();
  // The server may hold other databases too, so the test looks for its own name and does not
  // compare the whole list.
  EXPECT_NE(std::find(catalogs.begin(), catalogs.end(), db_->Name), catalogs.end());
}

}  // namespace
}  // namespace plat::db
