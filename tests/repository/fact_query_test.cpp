/*
 * Checks how the SQL of a fact table is extended with a date filter, a one-row limit or an outer
 * condition, for each database kind. The first tests compare exact texts and parameters without a
 * database. The class near the end then runs the same functions on SQLite and MariaDB and compares
 * the rows found with those of separately written queries. A filter takes the same path
 * throughout: its text is parsed to dates and a column, which become a clause with bound
 * parameters.
 */
#include "repository/fact_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"
#include "tests/platform/db/mariadb_server.h"

namespace {

using plat::EncodeDate;

std::string ParamText(const plat::db::Params& params, std::string_view name) {
  const plat::Variant* v = params.Find(name);
  return v == nullptr ? "<none>" : v->AsString();
}

TEST(FilterExpression, WrittenInTheFixedShortDateFormatAndReadBack) {
  // The end date carries the last millisecond of the day, but the text holds days only, so the
  // time is lost when the filter is written.
  const TDateFilter june{EncodeDate(2019, 6, 1), "OrderDate",
                         plat::EncodeDateTime(2019, 6, 30, 23, 59, 59, 999)};
  EXPECT_EQ(FormatFilterExpression(june), "01/06/2019 > OrderDate < 30/06/2019");

  struct Case {
    const char* Text;
    const char* Field;
    double From, To;
  };
  // Days and months may have one digit, and the column may hold blanks and quotes. The last range
  // ends before it starts and is still accepted: parsing does not compare the two dates.
  const Case cases[] = {
      {"01/06/2019 > OrderDate < 30/06/2019", "OrderDate", EncodeDate(2019, 6, 1),
       EncodeDate(2019, 6, 30)},
      {"  1/6/2019>Order Date<\t31/12/2020 ", "Order Date", EncodeDate(2019, 6, 1),
       EncodeDate(2020, 12, 31)},
      {"29/02/2020 > O'Brien \"D\" < 01/01/2019", "O'Brien \"D\"", EncodeDate(2020, 2, 29),
       EncodeDate(2019, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const TDateFilter f = ParseFilterExpression(c.Text);
    EXPECT_EQ(f.FieldName, c.Field);
    EXPECT_EQ(f.FromDate, c.From);
    EXPECT_EQ(f.ToDate, c.To);
    // Writing the parsed filter and parsing it again must change nothing. The dates are whole
    // days, so comparing the doubles exactly is sound.
    const TDateFilter again = ParseFilterExpression(FormatFilterExpression(f));
    EXPECT_EQ(again.FieldName, f.FieldName);
    EXPECT_EQ(again.FromDate, f.FromDate);
    EXPECT_EQ(again.ToDate, f.ToDate);
  }
}

TEST(FilterExpression, MalformedTextsAndUnstorableNamesAreClearFailures) {
  const char* bad[] = {
      "",
      "01/06/2019 > OrderDate",                // two pieces
      "01/06/2019 > A > B < 30/06/2019",       // four pieces
      "01/06/2019 >  < 30/06/2019",            // no column
      "2019-06-01 > OrderDate < 30/06/2019",   // not the short date format
      "06/13/2019 > OrderDate < 30/06/2019",   // month 13
      "31/02/2019 > OrderDate < 30/06/2019",   // no such day
      "01/06 > OrderDate < 30/06/2019",        // no year
      "01/06/2019 > OrderDate < 30/06/2019 x"  // trailing text
  };
  for (const char* text : bad) {
    EXPECT_THROW(ParseFilterExpression(text), plat::Error) << text;
  }
  try {
    ParseFilterExpression("01/06/2019 > OrderDate");
    FAIL();
  } catch (const plat::Error& e) {
    EXPECT_EQ(e.Message(),
              "The date filter is not of the form <from date> > <date column> < <to date>");
  }
  // These names could not be read back from the text: "<" and ">" separate the parts, and outer
  // blanks are trimmed. They are refused on writing, before such a text can be stored.
  for (const char* name : {"", "a<b", "a>b", " Date", "Date\t"}) {
    EXPECT_THROW(FormatFilterExpression({EncodeDate(2019, 6, 1), name, EncodeDate(2019, 6, 30)}),
                 plat::Error)
        << name;
  }
}

TEST(FactQueryText, DateClausesForSqlServerAndOracleWithTheirParameters) {
  const TDateFilter june = ParseFilterExpression("01/06/2019 > OrderDate < 30/06/2019");
  // This column holds the closing quote character of both kinds. SQL Server doubles the bracket
  // and Oracle the double quote, each leaving the other character alone.
  const TDateFilter odd = ParseFilterExpression("1/6/2019 > Ship]\"Date < 30/6/2019");
  struct Case {
    const char* Sql;
    const char* Kind;
    const TDateFilter* Filter;
    const char* Text;
  };
  // A fact SQL that already has a WHERE, in any letter case, is continued with AND; otherwise the
  // clause brings its own WHERE. It starts on a new line either way.
  const Case cases[] = {
      {"SELECT * FROM Orders", "mssql", &june,
       "SELECT * FROM Orders\n WHERE([OrderDate] BETWEEN :DateFilterFrom AND :DateFilterTo)"},
      {"select * from Orders where Amount > 0", "MsSql", &june,
       "select * from Orders where Amount > 0\n  AND ([OrderDate] BETWEEN :DateFilterFrom AND "
       ":DateFilterTo)"},
      {"SELECT * FROM Orders", "mssql", &odd,
       "SELECT * FROM Orders\n WHERE([Ship]]\"Date] BETWEEN :DateFilterFrom AND :DateFilterTo)"},
      {"SELECT * FROM Orders", "ora", &june,
       "SELECT * FROM Orders\n WHERE (\"OrderDate\" BETWEEN "
       "to_date(:DateFilterFrom,:DateFilterMask)"
       " AND to_date(:DateFilterTo,:DateFilterMask)) "},
      {"SELECT * FROM Orders WhErE Amount > 0", "ora", &odd,
       "SELECT * FROM Orders WhErE Amount > 0\n  AND  (\"Ship]\"\"Date\" BETWEEN "
       "to_date(:DateFilterFrom,:DateFilterMask) AND to_date(:DateFilterTo,:DateFilterMask)) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql + std::string(" / ") + c.Kind);
    const TFactQuery q = DateFilteredQuery(c.Sql, c.Kind, *c.Filter);
    EXPECT_EQ(q.SQL, c.Text);
    const bool ora = std::string_view(c.Kind) == "ora";
    // SQL Server gets year-month-day without leading zeros. Oracle gets the padded text together
    // with a mask parameter that tells to_date how to read it.
    EXPECT_EQ(ParamText(q.Params, "DateFilterFrom"), ora ? "01/06/2019" : "2019-6-1");
    EXPECT_EQ(ParamText(q.Params, "DateFilterTo"), ora ? "30/06/2019" : "2019-6-30");
    EXPECT_EQ(ParamText(q.Params, "DateFilterMask"), ora ? "dd/MM/yyyy" : "<none>");
  }
  // A kind text outside the four adds nothing.
  for (const char* kind : {"", "postgres", "sqlite3"}) {
    // With no clause added there must be no parameters either, since the SQL has no place for
    // them.
    const TFactQuery q = DateFilteredQuery("SELECT * FROM Orders", kind, june);
    EXPECT_EQ(q.SQL, "SELECT * FROM Orders") << kind;
    EXPECT_TRUE(q.Params.Empty()) << kind;
  }
}

TEST(FactQueryText, OneRowFormsAndTheTestsOfTheFactSql) {
  struct Case {
    const char* Sql;
    TDatabaseType Kind;
    const char* Text;
  };
  // SQL Server's limit goes behind SELECT and behind a DISTINCT or ALL that follows it;
  // "Allowance" shows that ALL must be a whole word. The other kinds append theirs on a new line,
  // without which the trailing "-- all" would turn LIMIT 1 into part of the comment.
  const Case cases[] = {
      {"select * from Orders", dtMsSql, "SELECT TOP 1  * from Orders"},
      // Only the first SELECT, wherever it stands.
      {"WITH o AS (select * from Orders) SELECT * FROM o", dtMsSql,
       "WITH o AS (SELECT TOP 1  * from Orders) SELECT * FROM o"},
      {"SELECT DISTINCT Region FROM Orders", dtMsSql, "SELECT DISTINCT TOP 1  Region FROM Orders"},
      {"SELECT ALL\nRegion FROM Orders", dtMsSql, "SELECT ALL TOP 1 \nRegion FROM Orders"},
      {"SELECT Allowance FROM Orders", dtMsSql, "SELECT TOP 1  Allowance FROM Orders"},
      {"SELECT * FROM Orders", dtOracle, "SELECT * FROM Orders\n WHERE ROWNUM=1"},
      {"SELECT * FROM Orders where Amount > 0", dtOracle,
       "SELECT * FROM Orders where Amount > 0\n AND ROWNUM=1"},
      {"SELECT * FROM Orders", dtMySql, "SELECT * FROM Orders\n LIMIT 1"},
      {"SELECT * FROM Orders -- all", dtSQLite, "SELECT * FROM Orders -- all\n LIMIT 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OneRowQuery(c.Sql, c.Kind), c.Text) << c.Sql;
  }

  // The match is on fixed pieces of text, not on parsed SQL. "CreditLimit" therefore counts as a
  // limit, while "ROWNUM = 1" with blanks and TOP after two blanks do not.
  const std::pair<const char*, bool> limits[] = {
      {"SELECT TOP 10 * FROM Orders", true},
      {"select top 5 * from Orders", true},
      {"SELECT * FROM Orders WHERE rownum=1", true},
      {"SELECT CreditLimit FROM Orders", true},
      {"SELECT * FROM Orders LiMiT 3", true},
      {"SELECT * FROM Orders WHERE ROWNUM = 1", false},
      {"SELECT  TOP 1 * FROM Orders", false},
      {"SELECT * FROM Orders", false},
  };
  for (const auto& [sql, limited] : limits) {
    EXPECT_EQ(HasRowLimit(sql), limited) << sql;
  }
  EXPECT_TRUE(HasWhereWord("select NoWhere from Orders"));  // a plain substring test
  EXPECT_TRUE(HasWhereWord("SELECT * FROM Orders\nwhere 1=1"));
  EXPECT_FALSE(HasWhereWord("SELECT * FROM Orders"));
}

TEST(FactQueryText, TheFactSqlAsADerivedTableUnderACondition) {
  const plat::db::Params params{{"Pattern", plat::Variant(std::string("%O'B%"))}};
  // The line break before the closing bracket ends the "-- all" comment, which would otherwise
  // swallow the bracket and the condition. The pattern with its quote stays a bound value and
  // never enters the text.
  const TFactQuery q =
      FilteredFactQuery("SELECT * FROM Orders -- all", dtMsSql, "[Region] LIKE :Pattern", params);
  EXPECT_EQ(q.SQL,
            "SELECT * from (SELECT * FROM Orders -- all\n) as T WHERE [Region] LIKE :Pattern");
  EXPECT_EQ(ParamText(q.Params, "Pattern"), "%O'B%");
  // Oracle takes a table alias without "as".
  EXPECT_EQ(FilteredFactQuery("SELECT * FROM Orders", dtOracle, "1=1", {}).SQL,
            "SELECT * from (SELECT * FROM Orders\n) T WHERE 1=1");
}

TEST(FactQueryText, TheLegacySqliteKindTextTakesTheSqliteClauseButNotItsOneRowForm) {
  const TDateFilter june = ParseFilterExpression("01/06/2019 > OrderDate < 30/06/2019");
  // DateFilteredQuery looks at the kind text itself and knows this spelling. OneRowQuery is given
  // the result of GetDbType, which does not know it and falls back to Oracle, hence ROWNUM below.
  const TFactQuery q = DateFilteredQuery("SELECT * FROM Orders", "sqlite - 3 ", june);
  EXPECT_EQ(q.SQL, DateFilteredQuery("SELECT * FROM Orders", "sqlite", june).SQL);
  EXPECT_EQ(
      q.SQL,
      "SELECT * FROM Orders\n WHERE (\"OrderDate\" BETWEEN :DateFilterFrom AND :DateFilterTo)");
  TDatabaseInfo info(8147);
  info.DbType = "sqlite - 3 ";
  EXPECT_EQ(OneRowQuery("SELECT * FROM Orders", info.GetDbType()),
            "SELECT * FROM Orders\n WHERE ROWNUM=1");
}

// The date clause and the one-row form run on a real server: a small fact
// table with a date column whose name holds a blank and one whose name holds
// the kind's own quote character.
class FactQueryOnServer {
 public:
  virtual ~FactQueryOnServer() = default;

  // Info must already point to a database without an Orders table, because this creates and fills
  // one. A failed ASSERT in here leaves only this method, not the calling test.
  void Check() {
    const std::string quoteName = Info.GetDbType() == dtMySql ? "Ship`Date" : "Ship\"Date";
    auto c = Info.GetFDConnection();
    c->Open();
    const std::string od = c->QuoteName("Order Date");
    const std::string sd = c->QuoteName(quoteName);
    c->ExecSQL("CREATE TABLE Orders (ID INTEGER, Region VARCHAR(40), " + od + " DATE, " + sd +
               " DATE, Amount INTEGER)");
    // The order dates sit on and just outside the edges of June 2019: rows 2, 3 and 4 are inside,
    // row 1 is a day early, row 5 a day late, and row 6 is in June of the year before.
    c->ExecSQL(
        "INSERT INTO Orders VALUES "
        "(1, 'North', '2019-05-31', '2019-06-01', 10), (2, 'South', '2019-06-01', '2019-06-03', "
        "20),"
        "(3, 'O''Brien''s: x', '2019-06-15', '2019-06-30', 30),"
        "(4, 'North', '2019-06-30', '2019-07-01', -5), (5, 'South', '2019-07-01', '2019-07-02', "
        "50),"
        "(6, 'North', '2018-06-15', '2018-06-16', 60)");

    struct Fact {
      std::string Sql, Condition;  // the condition an independent filter repeats
    };
    // The four texts have no WHERE, one in lower case, one in mixed case before a trailing
    // comment, and one on a line of its own. Condition repeats the test without the comment, so it
    // can be put in brackets.
    const Fact facts[] = {
        {"SELECT * FROM Orders", "1=1"},
        {"select * from Orders where Region <> 'O''Brien''s: x'", "Region <> 'O''Brien''s: x'"},
        {"SELECT * FROM Orders WhErE Amount > 0 -- sales only", "Amount > 0"},
        {"SELECT *\nFROM Orders\nWHERE Region = 'North'", "Region = 'North'"},
    };
    struct Range {
      const char *From, *To, *IsoFrom, *IsoTo;
    };
    // Both ends of a range are included. The second one runs over the end of the month and, on the
    // order date with no other condition, finds rows 3, 4 and 5.
    const Range ranges[] = {{"01/06/2019", "30/06/2019", "2019-06-01", "2019-06-30"},
                            {"15/06/2019", "01/07/2019", "2019-06-15", "2019-07-01"}};
    int filtered = 0;
    for (const Fact& f : facts) {
      for (const std::string& column : {std::string("Order Date"), quoteName}) {
        for (const Range& r : ranges) {
          const std::string expression = std::string(r.From) + " > " + column + " < " + r.To;
          SCOPED_TRACE(f.Sql + " / " + expression);
          plat::db::Query q(c.get());
          DateFilteredQuery(f.Sql, Info.DbType, ParseFilterExpression(expression)).AssignTo(q);
          const std::string qc = c->QuoteName(column);
          // The expected rows come from literal padded dates and two plain comparisons. This query
          // shares neither the clause nor the bound parameters of the code under test, so a
          // mistake there cannot hide in both.
          const std::vector<int> expected =
              Ids(*c, "SELECT ID FROM Orders WHERE (" + f.Condition + ") AND " + qc + " >= '" +
                          r.IsoFrom + "' AND " + qc + " <= '" + r.IsoTo + "'");
          EXPECT_EQ(Ids(q), expected);
          // Counts the expected rows over all combinations. The first fact SQL alone gives 3 + 2
          // for the ship date and 3 + 3 for the order date, 11 together.
          filtered += static_cast<int>(expected.size());
        }
      }
      // The one-row form reads the same fields from one row.
      plat::db::Query all(c.get(), f.Sql);
      all.Open();
      plat::db::Query one(c.get(), OneRowQuery(f.Sql, Info.GetDbType()));
      one.Open();
      // A form is meant to supply the field names without reading the whole table. Each fact SQL
      // here matches at least one row, so exactly one must come back.
      EXPECT_EQ(one.GetFieldNames(), all.GetFieldNames()) << f.Sql;
      ASSERT_FALSE(one.Eof()) << f.Sql;
      one.Next();
      EXPECT_TRUE(one.Eof()) << f.Sql;

      // The derived table under a condition with a bound value holding a quote.
      plat::db::Query filtered(c.get());
      // From here to the end of the loop body the name filtered means this query, not the counter.
      // The condition can use T because the derived table has that alias. Row 3 is found for the
      // first and third fact SQL, and nothing for the two whose own condition excludes it.
      FilteredFactQuery(f.Sql, Info.GetDbType(), "T.Region = :Region",
                        {{"Region", plat::Variant(std::string("O'Brien's: x"))}})
          .AssignTo(filtered);
      EXPECT_EQ(Ids(filtered), Ids(*c, "SELECT ID FROM Orders WHERE (" + f.Condition +
                                           ") AND Region = 'O''Brien''s: x'"))
          << f.Sql;
    }
    EXPECT_GT(filtered, 10);  // the oracle is not empty everywhere

    // A column name is a name, never SQL: no column has it, so the query
    // fails (SQLite takes a double-quoted unknown name as a text and finds
    // no row).
    plat::db::Query evil(c.get());
    // The name holds both a double quote and a backtick, each followed by OR 1=1. If the quoting
    // let either one end the name, the query could return rows instead of failing.
    DateFilteredQuery(
        "SELECT * FROM Orders", Info.DbType,
        ParseFilterExpression("01/06/2019 > x\" OR 1=1 OR \"x` OR 1=1 -- < 30/06/2019"))
        .AssignTo(evil);
    try {
      evil.Open();
      EXPECT_TRUE(evil.Eof());
      // Only SQLite may get this far without an error. The other kind has to raise one, and the
      // empty handler below accepts just that database error.
      EXPECT_EQ(Info.GetDbType(), dtSQLite);
    } catch (const plat::db::EDatabaseError&) {
    }
  }

  // The calling test fills this in before Check, which derives the connection, the quoting and the
  // SQL forms from it.
  TDatabaseInfo Info{8147};

 private:
  static std::vector<int> Ids(plat::db::Connection& c, const std::string& sql) {
    plat::db::Query q(&c, sql);
    return Ids(q);
  }
  // Neither side asks for an order, so the numbers are sorted before they are compared. The query
  // must return a column named ID.
  static std::vector<int> Ids(plat::db::Query& q) {
    std::vector<int> ids;
    for (q.Open(); !q.Eof(); q.Next())
      ids.push_back(static_cast<int>(q.FieldByName("ID").Value().AsInt64()));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST(FactQuerySqlite, DateClauseAndOneRowFormMatchAnIndependentFilter) {
  const std::string dir = plat::CreateUniqueTempFolder("", "plx-factq-");
  FactQueryOnServer t;
  t.Info.DbType = "sqlite";
  t.Info.Database = dir + "facts.db";
  // The connection lives only inside Check, so the database file is closed before its folder is
  // deleted.
  t.Check();
  plat::DeleteFolder(dir);
}

TEST(FactQueryMariaDb, DateClauseAndOneRowFormMatchAnIndependentFilter) {
  PLX_NEED_MARIADB();
  plxtest::MariaDbDatabase db;
  FactQueryOnServer t;
  // This kind makes Check use a backtick inside the second date column's name, the character
  // MariaDB quotes names with.
  t.Info.DbType = "mysql";
  t.Info.Host = "127.0.0.1";
  t.Info.Port = static_cast<std::int32_t>(db.Settings.Port);
  t.Info.Database = db.Name;
  t.Info.UserID = db.Settings.User;
  t.Info.Password = db.Settings.Password;
  t.Check();
}

}  // namespace
