// The full-text filter's condition run where it runs, on the fact server
// under the derived table of the fact query, on SQLite and MariaDB: every
// field searched (a name with a blank included), the text matched
// literally whatever it holds (quotes, '%', '_', the escape character, a
// backslash, which MySQL reads as an escape inside literals).

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/db/mysql.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "repository/fact_query.h"
#include "tests/platform/db/mariadb_server.h"

namespace {

const char* const kNames[] = {"Bolt", "Nutmeg", "O'Brien's glue", "100% pure",  "1005 pure", "a_b",
                              "axb",  "wow!",   "back\\slash",    "back-slash", "[x]y",      "xy"};

// The fields of the cube of the items.
const std::vector<std::string> kFields = {"Name", "Shop Name", "Amount"};

struct TCase {
  std::string Text;
  std::set<std::string> Names;
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"nut", {"Nutmeg"}},
      {"O'Br", {"O'Brien's glue"}},
      {"100%", {"100% pure"}},
      {"a_b", {"a_b"}},
      {"w!", {"wow!"}},
      {"k\\s", {"back\\slash"}},
      {"[x]", {"[x]y"}},
      // the second column, whose name holds a blank
      {"East", {"Bolt", "Nutmeg"}},
      // numbers are searched as their text
      {"512", {"xy"}},
  };
  return cases;
}

void Fill(plat::db::Connection& ADb) {
  ADb.ExecSQL("CREATE TABLE items (Name VARCHAR(40), " + ADb.QuoteName("Shop Name") +
              " VARCHAR(20), Amount DOUBLE)");
  int i = 0;
  for (const char* name : kNames) {
    ADb.ExecSQL("INSERT INTO items VALUES (:n, :s, :a)",
                {{"n", plat::Variant(std::string(name))},
                 {"s", plat::Variant(std::string(i < 2 ? "East Shop" : "West Shop"))},
                 {"a", plat::Variant(i == 11 ? 512.0 : static_cast<double>(i))}});
    ++i;
  }
}

std::set<std::string> Matching(plat::db::Connection& ADb, const std::string& ADbType,
                               TDatabaseType AKind, const std::string& AText) {
  const TFactQuery condition = FullTextCondition(kFields, AText, ADbType);
  const TFactQuery query =
      FilteredFactQuery("SELECT * FROM items", AKind, condition.SQL, condition.Params);
  plat::db::Query q(&ADb);
  query.AssignTo(q);
  q.Open();
  std::set<std::string> out;
  for (; !q.Eof(); q.Next()) out.insert(q.FieldByName("Name").AsString());
  return out;
}

void CheckCases(plat::db::Connection& ADb, const std::string& ADbType, TDatabaseType AKind) {
  for (const TCase& c : Cases())
    EXPECT_EQ(Matching(ADb, ADbType, AKind, c.Text), c.Names) << c.Text;
}

TEST(FullTextFilter, MatchesTheTextLiterallyOnSqlite) {
  const std::string folder = plat::CreateUniqueTempFolder("", "plx-fulltext-");
  {
    plat::db::SqliteConnection db(folder + "facts.db", true);
    db.Open();
    Fill(db);
    CheckCases(db, "SQLite", dtSQLite);
  }
  plat::DeleteFolder(folder);
}

TEST(FullTextFilter, MatchesTheTextLiterallyOnMariaDb) {
  PLX_NEED_MARIADB();
  plxtest::MariaDbDatabase server;
  plat::db::MysqlConnection db(server.Settings);
  db.Open();
  Fill(db);
  CheckCases(db, "MySql", dtMySql);
}

TEST(FullTextFilter, QuotesEachFieldForItsKindOfServer) {
  const std::vector<std::string> fields = {"Shop Name", "a]b`c\"d"};
  EXPECT_EQ(FullTextCondition(fields, "x", "MsSql").SQL,
            "[Shop Name] LIKE :plxFullText ESCAPE '!' OR [a]]b`c\"d] LIKE :plxFullText ESCAPE '!'");
  EXPECT_EQ(FullTextCondition(fields, "x", "mysql").SQL,
            "`Shop Name` LIKE :plxFullText ESCAPE '!' OR `a]b``c\"d` LIKE :plxFullText ESCAPE '!'");
  EXPECT_EQ(FullTextCondition(fields, "x", "Ora").SQL,
            "\"Shop Name\" LIKE :plxFullText ESCAPE '!' OR \"a]b`c\"\"d\" LIKE :plxFullText "
            "ESCAPE '!'");
  // SQL Server reads '[' as the start of a character set; Oracle refuses an
  // escape before anything but '%', '_' and the escape itself.
  const auto pattern = [](const char* AKind) {
    return FullTextCondition({"N"}, "[5%]_!", AKind).Params.Find("plxFullText")->AsString();
  };
  EXPECT_EQ(pattern("mssql"), "%![5!%]!_!!%");
  EXPECT_EQ(pattern("ora"), "%[5!%]!_!!%");
}

}  // namespace
