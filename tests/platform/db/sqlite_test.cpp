/*
 * Checks SqliteConnection and Query against real database files: the types and values of fields,
 * bound parameters, error texts, catalog lists and the reuse of statements. Each fixture test gets
 * an empty folder and a connection to facts.db in it, fills its own tables through ExecSQL and
 * reads them back through a Query, which is opened, stepped with Next until Eof and read by field.
 * Connections are not opened by hand here, since their first use does it. The last test needs no
 * file and checks the mapping of declared column types alone.
 */
#include "platform/db/sqlite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace plat::db {
namespace {

using enum FieldType;

// A database file in a fresh temporary folder, removed afterwards.
class SqliteFile : public ::testing::Test {
 protected:
  // mkdtemp writes the name it chose over the X's of tmpl, so dir_ can only be taken from tmpl
  // after the call. A failed ASSERT here ends SetUp, and the test body does not run.
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "plx-db-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "facts.db").string();
    conn_ = std::make_unique<SqliteConnection>(path_);
  }
  // The connection goes first, so that SQLite has closed its files before their folder is removed.
  void TearDown() override {
    conn_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Two rows: one with a value of every kind, then one that is Null in each column. The tests step
  // from the first to the second, so their order matters.
  void MakeKinds() {
    conn_->ExecSQL(
        "CREATE TABLE kinds (i INTEGER, big BIGINT, small SMALLINT, tiny TINYINT, flag BOOLEAN, "
        "  r REAL, num DECIMAL(10,2), money MONEY, d DATE, t TIME, dt DATETIME, ts TIMESTAMP, "
        "  name VARCHAR(40), note TEXT, b BLOB);"
        "INSERT INTO kinds VALUES (7, 9000000000, -300, -5, 1, 2.5, 12.25, 3.5, '2020-05-01', "
        "  '10:30:15', '2020-05-01 06:00:00.250', '1999-12-31 23:59:59', 'Ann', "
        "  'long text', x'00ff10');"
        "INSERT INTO kinds VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "  NULL, NULL, NULL, NULL, NULL);");
  }

  std::filesystem::path dir_;
  std::string path_;
  std::unique_ptr<SqliteConnection> conn_;
};

// Goes from the columns' metadata to the values of the first row, their raw buffer forms, the row
// of Nulls, and at last back to the first row.
TEST_F(SqliteFile, EveryColumnKindAndNullsReadThroughTheInterface) {
  MakeKinds();
  Query q(conn_.get(), "SELECT * FROM kinds");
  q.Open();
  struct Expect {
    const char* Name;
    FieldType Type;
    int Size;
  };
  // In the order of the columns of kinds, because the loop below matches them by position. Only
  // the text columns have a size: the declared length, or kSqliteTextSize where none is declared.
  const Expect fields[] = {
      {"i", ftInteger, 0},        {"big", ftLargeint, 0},
      {"small", ftSmallint, 0},   {"tiny", ftShortint, 0},
      {"flag", ftBoolean, 0},     {"r", ftFloat, 0},
      {"num", ftFloat, 0},        {"money", ftCurrency, 0},
      {"d", ftDate, 0},           {"t", ftTime, 0},
      {"dt", ftDateTime, 0},      {"ts", ftTimeStamp, 0},
      {"name", ftWideString, 40}, {"note", ftWideString, kSqliteTextSize},
      {"b", ftBlob, 0},
  };
  ASSERT_EQ(q.FieldCount(), static_cast<int>(std::size(fields)));
  for (int i = 0; i < q.FieldCount(); ++i) {
    SCOPED_TRACE(fields[i].Name);
    EXPECT_EQ(q.FieldAt(i).FieldName(), fields[i].Name);
    EXPECT_EQ(q.FieldAt(i).DataType(), fields[i].Type);
    EXPECT_EQ(q.FieldAt(i).Size(), fields[i].Size);
    EXPECT_TRUE(q.FieldAt(i).IsDefaultClass());
  }
  // Unbounded text fits the engine's raw buffer and is no memo.
  EXPECT_EQ(q.FieldByName("note").DataSize(), 8192u);
  EXPECT_FALSE(q.FieldByName("note").IsBlobClass());
  EXPECT_TRUE(q.FieldByName("b").IsBlobClass());

  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("i").Value().AsInteger(), 7);
  EXPECT_EQ(q.FieldByName("big").Value().AsInt64(), 9'000'000'000);
  EXPECT_EQ(q.FieldByName("small").Value().AsInteger(), -300);
  EXPECT_EQ(q.FieldByName("tiny").Value().AsInteger(), -5);
  EXPECT_TRUE(q.FieldByName("flag").Value().AsBoolean());
  EXPECT_DOUBLE_EQ(q.FieldByName("r").Value().AsDouble(), 2.5);
  EXPECT_DOUBLE_EQ(q.FieldByName("num").Value().AsDouble(), 12.25);
  // Currency counts in ten-thousandths: 3.5 is 35000 units.
  EXPECT_EQ(q.FieldByName("money").Value().AsCurrency().Units, 35000);
  // Dates are days since 1899-12-30, so 2020-05-01 is 43952; a time is the fraction of a day,
  // 10:30:15 being 37815 of 86400 seconds.
  EXPECT_DOUBLE_EQ(q.FieldByName("d").Value().AsDate(), 43952.0);
  EXPECT_DOUBLE_EQ(q.FieldByName("t").Value().AsDate(), (10 * 3600 + 30 * 60 + 15) / 86400.0);
  // 06:00 is a quarter of a day and the .250 adds a quarter of a second. The sum is not exact in a
  // double, hence the tolerance.
  EXPECT_NEAR(q.FieldByName("dt").Value().AsDate(), 43952.25 + 0.25 / 86400, 1e-9);
  EXPECT_EQ(q.FieldByName("ts").Value().Type(), VarType::SQLTimeStamp);
  EXPECT_EQ(q.FieldByName("ts").Value().AsSQLTimeStamp().Year, 1999);
  EXPECT_EQ(q.FieldByName("ts").Value().AsSQLTimeStamp().Second, 59);
  EXPECT_EQ(q.FieldByName("name").Value().Type(), VarType::OleStr);
  EXPECT_EQ(q.FieldByName("name").AsString(), "Ann");
  EXPECT_EQ(q.FieldByName("note").AsString(), "long text");
  EXPECT_EQ(q.FieldByName("b").BlobBytes(), (std::vector<std::uint8_t>{0x00, 0xff, 0x10}));

  // Raw forms as readers of field buffers see them.
  std::int32_t day = 0;
  ASSERT_TRUE(q.FieldByName("d").GetData(&day, sizeof day));
  // The raw form counts days from 0001-01-01 as day 1, which is 693594 more than the value above:
  // 43952 + 693594 = 737546.
  EXPECT_EQ(day, 737546);
  double msecs = 0;
  ASSERT_TRUE(q.FieldByName("dt").GetData(&msecs, sizeof msecs));
  // The same day number in milliseconds, plus 6 hours (21600000) and 250 ms.
  EXPECT_DOUBLE_EQ(msecs, 737546.0 * 86'400'000 + 21'600'250);
  std::int16_t flag = 0;
  ASSERT_TRUE(q.FieldByName("flag").GetData(&flag, sizeof flag));
  // True is -1 in the raw 16-bit form, all bits set, and not 1.
  EXPECT_EQ(flag, -1);
  // Room for the 40 declared characters and the terminating zero.
  char16_t name[41] = {};
  ASSERT_TRUE(q.FieldByName("name").GetData(name, sizeof name));
  EXPECT_EQ(std::u16string(name), u"Ann");

  q.Next();
  ASSERT_FALSE(q.Eof());
  for (int i = 0; i < q.FieldCount(); ++i) {
    SCOPED_TRACE(q.FieldAt(i).FieldName());
    EXPECT_TRUE(q.FieldAt(i).IsNull());
    EXPECT_TRUE(q.FieldAt(i).Value().IsNull());
    std::vector<std::byte> raw;
    // For a Null, GetData returns false; that is how a reader of raw buffers tells it from a zero
    // or an empty text.
    EXPECT_FALSE(q.FieldAt(i).GetData(raw));
  }
  q.Next();
  EXPECT_TRUE(q.Eof());
  q.First();
  EXPECT_FALSE(q.Eof());
  // First goes back to the row with values, and the column i is found under the name I: field
  // names are matched without regard to case.
  EXPECT_EQ(q.FieldByName("I").Value().AsInteger(), 7);
}

// Values full of SQL syntax must come back unchanged and leave the table standing.
TEST_F(SqliteFile, ParametersAreBoundAsValues) {
  conn_->ExecSQL("CREATE TABLE t (id INTEGER, name TEXT, born DATE, b BLOB)");
  const std::string nasty = "O'Brien'; DROP TABLE t; --";
  // Parameter names match without regard to case and may carry their colon, so :BORN fills :born.
  // An array of numbers is bound as a blob of one byte each: 1, 2 becomes 01 02.
  EXPECT_EQ(conn_->ExecSQL("INSERT INTO t VALUES (:id, :name, :born, :b)",
                           {{"id", Variant(1)},
                            {"name", Variant(nasty)},
                            {":BORN", Variant::Date(43952.0)},
                            {"b", Variant(std::vector<Variant>{Variant(1), Variant(2)})}}),
            1);
  EXPECT_EQ(conn_->ExecSQL("INSERT INTO t (id, name) VALUES (:id, :name)",
                           {{"id", Variant(2)}, {"name", Variant::Null()}}),
            1);

  Query q(conn_.get(), "SELECT id, name, born, b FROM t WHERE name = :name OR id = :Id");
  q.GetParams().Set("name", Variant(nasty));
  // No row has the id -1, so the row found can only have matched by its name.
  q.GetParams().Set("id", Variant(-1));
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("name").AsString(), nasty);
  EXPECT_DOUBLE_EQ(q.FieldByName("born").Value().AsDate(), 43952.0);
  EXPECT_EQ(q.FieldByName("b").BlobBytes(), (std::vector<std::uint8_t>{1, 2}));
  q.Next();
  EXPECT_TRUE(q.Eof());
  q.Close();

  // Still two rows: the value never ran as SQL.
  Query count(conn_.get(), "SELECT COUNT(*) AS n FROM t");
  count.Open();
  EXPECT_EQ(count.FieldByName("n").Value().AsInt64(), 2);
  // COUNT(*) has no declared type; the integer it yields makes the column a ftLargeint.
  EXPECT_EQ(count.FieldByName("n").DataType(), ftLargeint);

  // A placeholder without a value is an error, not a silent Null.
  Query missing(conn_.get(), "SELECT * FROM t WHERE id = :nothing");
  EXPECT_THROW(missing.Open(), EDatabaseError);
  EXPECT_FALSE(missing.Active());

  // A blob bound as its bytes, zeros and all; a value set after it replaces it.
  Params blob;
  // The explicit length 3 keeps the leading zero byte, at which a plain C string would end. With
  // the 100000 x's that makes the 100003 bytes expected below.
  blob.SetBlob("b", std::string("\0\xff\x01", 3) + std::string(100000, 'x'));
  EXPECT_EQ(conn_->ExecSQL("UPDATE t SET b = :b WHERE id = 2", blob), 1);
  // The row comes back only if the stored blob equals the bound one as a whole.
  Query back(conn_.get(), "SELECT b FROM t WHERE id = 2 AND b = :b");
  back.GetParams() = blob;
  back.Open();
  ASSERT_FALSE(back.Eof());
  EXPECT_EQ(back.FieldAt(0).BlobBytes().size(), 100003u);
  EXPECT_EQ(back.FieldAt(0).BlobBytes()[1], 0xFF);
  blob.Set("b", Variant::Null());
  EXPECT_EQ(conn_->ExecSQL("UPDATE t SET b = :b WHERE id = 2", blob), 1);
  // Deletes one row only if the Null set last took the place of the blob in the parameters.
  EXPECT_EQ(conn_->ExecSQL("DELETE FROM t WHERE b IS NULL AND id = 2"), 1);
}

TEST_F(SqliteFile, OpenErrorsCarrySqliteText) {
  conn_->ExecSQL("CREATE TABLE t (a INTEGER)");
  struct Case {
    const char* Sql;
    const char* Text;
  };
  // A Query takes exactly one statement and it must return rows; the last two cases break one of
  // these rules each.
  const Case cases[] = {
      {"SELECT * FROM nope", "no such table: nope"},
      {"SELECT missing FROM t", "no such column: missing"},
      {"SELEC 1", "syntax error"},
      {"SELECT 1; SELECT 2", "more than one SQL statement"},
      {"INSERT INTO t VALUES (1)", "returns no rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    Query q(conn_.get(), c.Sql);
    try {
      q.Open();
      FAIL() << "opened";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(c.Text), std::string::npos) << e.Message();
    }
    // A failed Open leaves the query closed and at its end, so a loop until Eof would not run.
    EXPECT_FALSE(q.Active());
    EXPECT_TRUE(q.Eof());
  }
  // The rejected INSERT never ran.
  Query q(conn_.get(), "SELECT COUNT(*) FROM t");
  q.Open();
  EXPECT_EQ(q.FieldAt(0).Value().AsInt64(), 0);
  EXPECT_THROW(conn_->ExecSQL("UPDATE nope SET a = 1"), EDatabaseError);

  // With false as second argument a file that is not there is not created. The constructor does
  // not fail, only Open does.
  SqliteConnection absent((dir_ / "absent.db").string(), false);
  EXPECT_THROW(absent.Open(), EDatabaseError);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent.db"));
}

TEST_F(SqliteFile, ExpressionColumnsTakeTheTypeOfTheirFirstValue) {
  conn_->ExecSQL(
      "CREATE TABLE t (k INTEGER, v REAL);"
      "INSERT INTO t VALUES (1, NULL), (2, 1.5), (3, 2.5);");
  // None of the first four columns has a declared type. The last two differ only in case, which
  // makes them one name to a lookup, so the second is renamed K_1.
  Query q(conn_.get(),
          "SELECT k * 2 AS twice, v / 2 AS half, 'x' || k AS label, NULL AS none, "
          "k, k AS K FROM t ORDER BY k");
  q.Open();
  EXPECT_EQ(q.FieldByName("twice").DataType(), ftLargeint);
  EXPECT_EQ(q.FieldByName("half").DataType(), ftFloat);  // first row is Null, the second decides
  EXPECT_EQ(q.FieldByName("label").DataType(), ftWideString);
  // No row has a value to decide by, so the column falls back to text.
  EXPECT_EQ(q.FieldByName("none").DataType(), ftWideString);
  // Two columns of one name are both reachable.
  EXPECT_EQ(q.FieldAt(4).FieldName(), "k");
  EXPECT_EQ(q.FieldAt(5).FieldName(), "K_1");
  // The look-ahead did not eat rows.
  std::vector<std::int64_t> twice;
  for (; !q.Eof(); q.Next()) twice.push_back(q.FieldByName("twice").Value().AsInt64());
  EXPECT_EQ(twice, (std::vector<std::int64_t>{2, 4, 6}));
}

// The error comes when the value is read: the row's other values can be read
// all the same, so a reader may pass over the one that does not fit.
TEST_F(SqliteFile, ValuesThatDoNotFitTheirColumnAreErrors) {
  // SQLite stores what it is given whatever the declared type, so these rows go in without an
  // error.
  conn_->ExecSQL(
      "CREATE TABLE t (d DATE, s SMALLINT, n TEXT);"
      "INSERT INTO t VALUES ('not a date', 1, 'one'), ('2020-01-01', 100000, 'two'), "
      "  (2451545.0, 1, NULL);");
  Query q(conn_.get(), "SELECT d, n FROM t");
  q.Open();
  // Whether a field is Null can be asked even where its value cannot be converted.
  EXPECT_FALSE(q.FieldAt(0).IsNull());
  EXPECT_THROW(q.FieldAt(0).Value(), EDatabaseError);
  EXPECT_EQ(q.FieldAt(1).AsString(), "one");
  // 100000 is beyond the 32767 a smallint holds; the error must name the column.
  Query s(conn_.get(), "SELECT s, n FROM t WHERE d = '2020-01-01'");
  s.Open();
  try {
    s.FieldAt(0).Value();
    FAIL() << "100000 fitted a smallint";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("'s'"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(s.FieldAt(1).AsString(), "two");
  // A number in a date column is a Julian day, as SQLite's date functions read it.
  Query j(conn_.get(), "SELECT d FROM t WHERE s = 1 AND typeof(d) <> 'text'");
  j.Open();
  EXPECT_DOUBLE_EQ(j.FieldAt(0).Value().AsDate(), 36526.0);  // 2000-01-01, its 12:00 dropped
}

TEST_F(SqliteFile, LongTextIsReadWhole) {
  conn_->ExecSQL("CREATE TABLE t (note TEXT)");
  const std::string longText(9000, 'y');
  conn_->ExecSQL("INSERT INTO t VALUES (:v)", {{"v", Variant(longText)}});
  Query q(conn_.get(), "SELECT note FROM t");
  q.Open();
  const Field& f = q.FieldAt(0);
  EXPECT_EQ(f.AsString(), longText);
  // Two bytes for each of the 9000 characters and two for the terminating zero: 9001 * 2 = 18002.
  EXPECT_EQ(f.RawSize(), 18'002u);
  std::vector<char> buffer(8192);
  // A buffer too small for the value is an error, so the text is never cut without notice.
  EXPECT_THROW(f.GetData(buffer.data(), buffer.size()), EDatabaseError);
}

TEST_F(SqliteFile, CatalogListsAndStatementScripts) {
  // One set of parameters serves every statement of the script. The result, 2, is the sum of the
  // rows the two INSERTs changed; the CREATE statements add nothing.
  EXPECT_EQ(conn_->ExecSQL("CREATE TABLE beta (x INTEGER, \"y z\" TEXT);"
                           "CREATE TABLE alpha (id INTEGER);"
                           "CREATE VIEW gamma AS SELECT x FROM beta;"
                           "INSERT INTO alpha VALUES (:a); INSERT INTO alpha VALUES (:a);",
                           {{"a", Variant(5)}}),
            2);
  // Sorted by name, not by creation, and views are listed with the tables.
  EXPECT_EQ(conn_->GetTableNames(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(conn_->GetFieldNames("beta"), (std::vector<std::string>{"x", "y z"}));
  EXPECT_EQ(conn_->GetFieldNames("gamma"), (std::vector<std::string>{"x"}));
  EXPECT_THROW(conn_->GetFieldNames("nope"), EDatabaseError);
  // A quote inside a name is doubled, then the whole is put in quotes.
  EXPECT_EQ(conn_->QuoteName("y \"z\""), "\"y \"\"z\"\"\"");

  // The file is a real database another connection reads.
  conn_->Close();
  SqliteConnection again(path_, false);
  EXPECT_EQ(again.GetTableNames().size(), 3u);
}

TEST_F(SqliteFile, OnlyAnAutoincrementKeyReadsAsAutoInc) {
  // Each table gets one row, so the join of both without a condition has just one. Both ids are
  // integer primary keys, and only the AUTOINCREMENT of a tells them apart.
  conn_->ExecSQL(
      "CREATE TABLE a (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER);"
      "CREATE TABLE b (id INTEGER PRIMARY KEY, n INTEGER);"
      "INSERT INTO a (n) VALUES (4); INSERT INTO b (n) VALUES (4);");
  Query q(conn_.get(), "SELECT a.id, a.n, b.id AS bid, a.id + 1 AS expr FROM a, b");
  q.Open();
  EXPECT_EQ(q.FieldAt(0).DataType(), ftAutoInc);
  EXPECT_EQ(q.FieldAt(1).DataType(), ftInteger);
  EXPECT_EQ(q.FieldAt(2).DataType(), ftInteger);
  EXPECT_EQ(q.FieldAt(3).DataType(), ftLargeint);
  EXPECT_EQ(q.FieldAt(0).Value().AsInteger(), 1);
  std::int32_t id = 0;
  ASSERT_TRUE(q.FieldAt(0).GetData(&id, sizeof id));
  EXPECT_EQ(id, 1);
  // SQLite has no stored procedures, so the list is empty and asking is no error.
  EXPECT_EQ(conn_->GetStoredProcNames(), std::vector<std::string>{});
}

// A query's statement is kept for the next query of the same text: each
// query still gets its own parameters and rows, two open at once do not
// share one, and a schema another connection changes is read anew.
TEST_F(SqliteFile, QueriesOfTheSameTextKeepTheirOwnValuesAndSeeSchemaChanges) {
  conn_->ExecSQL(
      "CREATE TABLE t (k INTEGER, v VARCHAR(10)); INSERT INTO t VALUES (1, 'a');"
      "INSERT INTO t VALUES (2, 'b'); INSERT INTO t VALUES (3, 'c')");
  const std::string sql = "SELECT v FROM t WHERE k >= :k ORDER BY k";
  // Makes a new Query of the same text on each call, so a value or a row position left from an
  // earlier call would show in the result.
  const auto rows = [&](int k) {
    Query q(conn_.get(), sql);
    q.GetParams().Set("k", k);
    std::string out;
    for (q.Open(); !q.Eof(); q.Next()) out += q.FieldAt(0).AsString();
    return out;
  };
  EXPECT_EQ(rows(1), "abc");
  EXPECT_EQ(rows(3), "c");
  EXPECT_EQ(rows(2), "bc");
  {
    // The outer query walks a, b, c and the inner one b, c. Their steps alternate, so a shared
    // statement would make one skip rows of the other.
    Query outer(conn_.get(), sql), inner(conn_.get(), sql);
    outer.GetParams().Set("k", 1);
    inner.GetParams().Set("k", 2);
    outer.Open();
    inner.Open();
    outer.Next();
    EXPECT_EQ(outer.FieldAt(0).AsString(), "b");
    EXPECT_EQ(inner.FieldAt(0).AsString(), "b");
    inner.Next();
    EXPECT_EQ(inner.FieldAt(0).AsString(), "c");
    outer.Next();
    EXPECT_EQ(outer.FieldAt(0).AsString(), "c");
  }
  // A binding that fails leaves nothing behind for the next query.
  Query unbound(conn_.get(), sql);
  EXPECT_THROW(unbound.Open(), EDatabaseError);
  EXPECT_EQ(rows(1), "abc");

  SqliteConnection other(path_);
  // The text kept by conn_ names a column that is now gone and must fail, not run on the old
  // schema. Once the name is back, the same text works and sees the new z.
  other.ExecSQL("ALTER TABLE t RENAME COLUMN v TO w");
  EXPECT_THROW(rows(1), EDatabaseError);
  other.ExecSQL("ALTER TABLE t RENAME COLUMN w TO v; UPDATE t SET v = 'z' WHERE k = 3");
  EXPECT_EQ(rows(1), "abz");
  // Nothing is left running: the connection may be handed on.
  EXPECT_TRUE(conn_->Usable());
  conn_->Close();
  EXPECT_FALSE(conn_->Usable());
  // A query on a closed connection opens it again, with no statement left over from before.
  EXPECT_EQ(rows(2), "bz");
}

TEST(SqliteDeclaredType, MapsDeclaredNames) {
  struct Case {
    const char* Declared;
    bool Decides;
    FieldType Type;
    int Size;
  };
  // Case and spacing do not matter. A length counts for character types only: VARCHAR(40) has size
  // 40, while NUMERIC(18, 4) has 0. Names that decide nothing, such as JSON, leave the type to the
  // values.
  const Case cases[] = {
      {"INTEGER", true, ftInteger, 0},
      {"int", true, ftInteger, 0},
      {"BIGINT", true, ftLargeint, 0},
      {"unsigned big int", true, ftLargeint, 0},
      {"INT UNSIGNED", true, ftLargeint, 0},
      {"SMALLINT", true, ftSmallint, 0},
      {"TINYINT", true, ftShortint, 0},
      {"BOOLEAN", true, ftBoolean, 0},
      {"BIT", true, ftBoolean, 0},
      {"double  precision", true, ftFloat, 0},
      {"NUMERIC(18, 4)", true, ftFloat, 0},
      {"MONEY", true, ftCurrency, 0},
      {"DATE", true, ftDate, 0},
      {"TIME", true, ftTime, 0},
      {"TIMESTAMP", true, ftTimeStamp, 0},
      {"VARCHAR(40)", true, ftWideString, 40},
      {"NVARCHAR (12)", true, ftWideString, 12},
      {"CHAR(3)", true, ftWideString, 3},
      {"TEXT", true, ftWideString, kSqliteTextSize},
      {"CLOB", true, ftWideString, kSqliteTextSize},
      {"BLOB", true, ftBlob, 0},
      {"JSON", false, ftUnknown, 0},
      {"", false, ftUnknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Declared);
    FieldType type = ftUnknown;
    // Starts at -1, so that an expected size of 0 passes only if the function wrote it.
    int size = -1;
    ASSERT_EQ(SqliteDeclaredType(c.Declared, type, size), c.Decides);
    if (c.Decides) {
      EXPECT_EQ(type, c.Type);
      EXPECT_EQ(size, c.Size);
    }
  }
}

}  // namespace
}  // namespace plat::db
