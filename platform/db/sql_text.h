#pragma once
// Reading SQL text for drivers whose client libraries take "?" placeholders
// and one statement at a time: the ":name" parameters are found and the text
// is cut into statements, both outside quotes and comments.

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

namespace plat::db {

// How a kind of server quotes: '...' strings everywhere (quote doubled);
// MySQL also takes backslash escapes, "..." strings, `...` names and '#'
// comments; SQL Server takes [...] names. "--" and "/* */" comments always.
enum class SqlDialect { Standard, MySql, MsSql };

// One statement with its ":name" parameters replaced by "?", and the names
// in the order the placeholders stand (a name used twice stands twice).
struct PositionalSql {
  std::string Text;
  std::vector<std::string> Names;
};

// Cuts the text at every ';' outside quotes and comments; statements that are
// only blanks and comments are dropped.
std::vector<PositionalSql> SplitStatements(std::string_view sql, SqlDialect dialect);

// The parameters of a statement's placeholders, in order (a value or a
// blob each); EDatabaseError names a parameter that has none.
std::vector<const Params::Param*> PlaceholderValues(const PositionalSql& sql, const Params& params);

}  // namespace plat::db
