#pragma once
// The fact query of a cube as both programs run it: the date filter that the
// cube's FilterExpression column stores, the date clause it adds to the fact
// SQL for each kind of server, the one-row form that reads only the query's
// fields, the fact SQL under a condition (the service's full-text filter
// among them), and the test for fact SQL that limits its rows itself.
//
// The fact SQL is an administrator's text and runs as written; what this
// adds to it never carries a value as SQL text: the dates are bound
// parameters and the date column is quoted for the kind of server.

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/locale/format_settings.h"
#include "repository/database_info.h"

// The short date format of FilterExpression, the same in both programs
// whatever the user's locale: "01/06/2019" is the first of June.
inline constexpr std::string_view cFilterDateFormat = "dd/MM/yyyy";
// The settings that write and read dates in that format.
const plat::FormatSettings& FilterDateSettings();

// A cube's date filter: the rows whose date column lies between the two
// days, both included. Only the day of each date counts.
struct TDateFilter {
  double FromDate = 0;  // date-time numbers
  std::string FieldName;
  double ToDate = 0;
};

// "<from> > <date column> < <to>", the dates as cFilterDateFormat writes
// them. Raises plat::Error for a column name that would not read back: empty,
// holding '<' or '>', or with blanks around it.
std::string FormatFilterExpression(const TDateFilter& Filter);
// Reads a FilterExpression: split at every '>' and '<', each part without
// the blanks around it. Raises plat::Error unless it holds three parts, a
// column name and two dates in the short date format.
TDateFilter ParseFilterExpression(std::string_view Expression);

// SQL text with the values of its ":name" parameters.
struct TFactQuery {
  std::string SQL;
  plat::db::Params Params;

  // Makes the query's text and parameters these (the query closes).
  void AssignTo(plat::db::Query& Query) const;
};

// True when the text holds "WHERE" anywhere, letter case ignored (also inside
// a name or a literal): a clause is then joined with AND, else with WHERE.
bool HasWhereWord(std::string_view Sql);

// What the two below add to the end of a fact SQL goes on a line of its own,
// so a comment on the SQL's last line cannot swallow it.

// The fact SQL restricted to the filter's days, by the connection kind text
// (DbType, letter case ignored): "mssql", "mysql", "sqlite" (also its legacy
// text "sqlite - 3 ") and "ora"; any other kind text adds nothing. SQLite and
// MySQL bind the days as dates (ISO text on SQLite); SQL Server binds them as
// texts year-month-day without leading zeros ("2019-6-1"); Oracle binds the
// texts in the short date format and converts them with to_date and that
// format.
TFactQuery DateFilteredQuery(std::string_view FactSql, std::string_view DbType,
                             const TDateFilter& Filter);

// The fact SQL reduced to one row for reading its fields: on SQL Server its
// first SELECT (any letter case) becomes "SELECT TOP 1" (after a DISTINCT or
// ALL that follows it); on Oracle ROWNUM=1 is joined with WHERE or AND; on
// MySQL and SQLite " LIMIT 1" is appended.
std::string OneRowQuery(std::string_view FactSql, TDatabaseType Kind);

// The fact SQL as a derived table that the caller's condition restricts:
// "SELECT * from (" the fact SQL ") as T WHERE " the condition (Oracle takes
// the alias without "as"). The condition's values stay parameters; the
// cube's date filter is not applied.
TFactQuery FilteredFactQuery(std::string_view FactSql, TDatabaseType Kind,
                             std::string_view Condition, const plat::db::Params& Params);

// The full-text condition over a cube's fields, for FilteredFactQuery: each
// field name, quoted for the kind of server (the kind text DbType, letter
// case ignored), LIKE one bound pattern that holds Text between '%' with its
// '%', '_' and the escape character '!' (on SQL Server also '[') escaped, so
// the text matches itself; the conditions joined by OR.
TFactQuery FullTextCondition(const std::vector<std::string>& FieldNames, std::string_view Text,
                             std::string_view DbType);

// True when the SQL holds "SELECT TOP", "ROWNUM=" or "LIMIT", letter case
// ignored: a plain substring test, so a column name ending in "limit" counts.
// Such SQL already limits its rows and is not given a one-row form.
bool HasRowLimit(std::string_view Sql);
