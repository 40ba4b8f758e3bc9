/*
 * Runs SQL texts of three dialects through SplitStatements and compares the text and the ordered
 * placeholder names of each statement that comes back with a table. The expected rows first pass a
 * filter that leaves out blank and comment-only texts. A last check hands one split statement to
 * PlaceholderValues with a parameter of another name and expects an error.
 */
#include "platform/db/sql_text.h"

#include <gtest/gtest.h>

namespace plat::db {
namespace {

TEST(SqlText, PlaceholdersAndStatementBoundariesOnlyOutsideQuotesAndComments) {
  struct Case {
    const char* Sql;
    SqlDialect Dialect;
    std::vector<std::string> Texts;
    std::vector<std::vector<std::string>> Names;
  };
  // Names holds one entry for each ? of its text, repeats included: :a, :b, :a gives a, b, a.
  const Case cases[] = {
      {"SELECT :a, :b, :a", SqlDialect::Standard, {"SELECT ?, ?, ?"}, {{"a", "b", "a"}}},
      {"SELECT ':x;' , \":y\" -- :z;\n, :w",
       SqlDialect::Standard,
       {"SELECT ':x;' , \":y\" -- :z;\n, ?"},
       {{"w"}}},
      {"INSERT INTO t VALUES ('it''s;', :v); /* ; :c */ ; DELETE FROM t",
       SqlDialect::Standard,
       {"INSERT INTO t VALUES ('it''s;', ?)", " /* ; :c */ ", " DELETE FROM t"},
       {{"v"}, {}, {}}},
      {"SELECT 'a\\';:x', `b;:y`, :z # :q;\n",
       SqlDialect::MySql,
       {"SELECT 'a\\';:x', `b;:y`, ? # :q;\n"},
       {{"z"}}},
      {"SELECT [a;:b], x::int, :c", SqlDialect::MsSql, {"SELECT [a;:b], x::int, ?"}, {{"c"}}},
      {" ; -- only a comment\n;", SqlDialect::Standard, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::vector<PositionalSql> got = SplitStatements(c.Sql, c.Dialect);
    // A statement of only a comment is dropped.
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> names;
    for (const PositionalSql& s : got) {
      texts.push_back(s.Text);
      names.push_back(s.Names);
    }
    std::vector<std::string> want;
    std::vector<std::vector<std::string>> wantNames;
    for (std::size_t i = 0; i < c.Texts.size(); ++i) {
      if (c.Texts[i].find_first_not_of(" ") == std::string::npos || c.Texts[i].starts_with(" /*"))
        continue;
      want.push_back(c.Texts[i]);
      wantNames.push_back(c.Names[i]);
    }
    EXPECT_EQ(texts, want);
    EXPECT_EQ(names, wantNames);
  }
  const PositionalSql one = SplitStatements("SELECT :missing", SqlDialect::Standard).front();
  EXPECT_THROW(PlaceholderValues(one, Params{{"other", 1}}), EDatabaseError);
}

}  // namespace
}  // namespace plat::db
