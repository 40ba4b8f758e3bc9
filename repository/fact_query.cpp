#include "repository/fact_query.h"

#include <algorithm>

#include "platform/db/driver_connection.h"
#include "platform/locale/date_format.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/error.h"
#include "repository/cube_info.h"

namespace {

// Parameter names of the date clause; unusual enough not to meet a
// parameter of an administrator's fact SQL.
constexpr std::string_view kFromParam = "DateFilterFrom";
constexpr std::string_view kToParam = "DateFilterTo";
constexpr std::string_view kMaskParam = "DateFilterMask";
// The pattern of the full-text condition.
constexpr std::string_view kFullTextParam = "plxFullText";
// The escape character of the full-text pattern: one that no kind of server
// reads as an escape inside a string literal (MySQL reads '\').
constexpr char kLikeEscape = '!';

bool ContainsUpper(std::string_view text, std::string_view upperPart) {
  return plat::AsciiUpper(text).find(upperPart) != std::string::npos;
}

double DayOf(double dateTime) {
  return plat::DayNumberToDateTime(plat::DateTimeToDayNumber(dateTime));
}

std::string FilterDateText(double date) {
  return plat::FormatDateTime(cFilterDateFormat, date, FilterDateSettings());
}

double ReadFilterDate(const std::string& text, const char* which) {
  double date = 0;
  // Three numbers always: a day and month alone would take the year of
  // whenever the text is read.
  if (std::count(text.begin(), text.end(), '/') != 2 ||
      !plat::TryStrToDate(text, date, FilterDateSettings())) {
    throw plat::Error(std::string("The date filter's ") + which +
                      " date is not a date of the form " + std::string(cFilterDateFormat));
  }
  return date;
}

// The text matched literally by LIKE with kLikeEscape: '%', '_' and the
// escape character itself escaped, and on SQL Server also '[' (its
// character sets).
std::string LikeLiteral(std::string_view text, bool msSql) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '%' || c == '_' || c == kLikeEscape || (msSql && c == '[')) out += kLikeEscape;
    out += c;
  }
  return out;
}

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

bool SqlSpace(char c) {
  return Blank(c) || c == '\r' || c == '\n';
}

// What is added to the end of a fact SQL goes on a line of its own: a "--"
// comment on the SQL's last line would swallow it.
std::string OnNewLine(std::string_view sql, std::string_view tail) {
  return std::string(sql) + "\n" + std::string(tail);
}

// "2019-6-1": year, month and day without leading zeros.
std::string SqlServerDateText(double date) {
  const plat::DateParts p = plat::DecodeDate(date);
  return std::to_string(p.Year) + "-" + std::to_string(p.Month) + "-" + std::to_string(p.Day);
}

}  // namespace

const plat::FormatSettings& FilterDateSettings() {
  static const plat::FormatSettings settings = [] {
    plat::FormatSettings fs;
    fs.DateSeparator = "/";
    fs.ShortDateFormat = std::string(cFilterDateFormat);
    return fs;
  }();
  return settings;
}

std::string FormatFilterExpression(const TDateFilter& Filter) {
  const std::string& name = Filter.FieldName;
  if (name.empty() || name.find_first_of("<>") != std::string::npos || Blank(name.front()) ||
      Blank(name.back())) {
    throw plat::Error("The date column \"" + name + "\" cannot be stored in a date filter");
  }
  return FilterDateText(Filter.FromDate) + " > " + name + " < " + FilterDateText(Filter.ToDate);
}

TDateFilter ParseFilterExpression(std::string_view Expression) {
  std::string from, to;
  TDateFilter filter;
  if (!SplitFilterExpression(std::string(Expression), from, filter.FieldName, to) ||
      filter.FieldName.empty()) {
    throw plat::Error("The date filter is not of the form <from date> > <date column> < <to date>");
  }
  filter.FromDate = ReadFilterDate(from, "from");
  filter.ToDate = ReadFilterDate(to, "to");
  return filter;
}

void TFactQuery::AssignTo(plat::db::Query& Query) const {
  Query.Close();
  Query.SetSQL(SQL);
  Query.GetParams() = Params;
}

bool HasWhereWord(std::string_view Sql) {
  return ContainsUpper(Sql, "WHERE");
}

TFactQuery DateFilteredQuery(std::string_view FactSql, std::string_view DbType,
                             const TDateFilter& Filter) {
  const std::string kind = plat::AsciiLower(DbType);
  const std::string word = HasWhereWord(FactSql) ? " AND " : "WHERE";
  const std::string column = plat::db::QuoteNameFor(kind, Filter.FieldName);
  const std::string from = ":" + std::string(kFromParam);
  const std::string to = ":" + std::string(kToParam);
  const double fromDay = DayOf(Filter.FromDate);
  const double toDay = DayOf(Filter.ToDate);
  TFactQuery q;
  std::string clause;
  if (kind == "mssql") {
    clause = word + "(" + column + " BETWEEN " + from + " AND " + to + ")";
    q.Params.Set(kFromParam, plat::Variant(SqlServerDateText(fromDay)));
    q.Params.Set(kToParam, plat::Variant(SqlServerDateText(toDay)));
  } else if (kind == "sqlite" || kind == "sqlite - 3 " || kind == "mysql") {
    clause =
        word + (kind == "mysql" ? "(" : " (") + column + " BETWEEN " + from + " AND " + to + ")";
    q.Params.Set(kFromParam, plat::Variant::Date(fromDay));
    q.Params.Set(kToParam, plat::Variant::Date(toDay));
  } else if (kind == "ora") {
    const std::string mask = ":" + std::string(kMaskParam);
    clause = word + " (" + column + " BETWEEN to_date(" + from + "," + mask + ") AND to_date(" +
             to + "," + mask + ")) ";
    q.Params.Set(kFromParam, plat::Variant(FilterDateText(fromDay)));
    q.Params.Set(kToParam, plat::Variant(FilterDateText(toDay)));
    q.Params.Set(kMaskParam, plat::Variant(std::string(cFilterDateFormat)));
  }
  q.SQL = clause.empty() ? std::string(FactSql) : OnNewLine(FactSql, " " + clause);
  return q;
}

std::string OneRowQuery(std::string_view FactSql, TDatabaseType Kind) {
  std::string sql(FactSql);
  switch (Kind) {
    case dtMsSql: {
      const std::string upper = plat::AsciiUpper(sql);
      const std::size_t at = upper.find("SELECT");
      if (at == std::string::npos) return sql;
      const std::size_t end = at + 6;
      // SQL Server takes TOP after a DISTINCT or ALL that follows SELECT.
      std::size_t word = end;
      while (word < upper.size() && SqlSpace(upper[word])) ++word;
      for (const std::string_view quantifier : {"DISTINCT", "ALL"}) {
        const std::size_t after = word + quantifier.size();
        if (word > end && upper.compare(word, quantifier.size(), quantifier) == 0 &&
            (after == upper.size() || SqlSpace(upper[after]))) {
          return sql.substr(0, after) + " TOP 1 " + sql.substr(after);
        }
      }
      return sql.substr(0, at) + "SELECT TOP 1 " + sql.substr(end);
    }
    case dtOracle:
      return OnNewLine(sql, (HasWhereWord(sql) ? " AND " : " WHERE ") + std::string("ROWNUM=1"));
    case dtMySql:
    case dtSQLite:
      return OnNewLine(sql, " LIMIT 1");
  }
  return sql;
}

TFactQuery FilteredFactQuery(std::string_view FactSql, TDatabaseType Kind,
                             std::string_view Condition, const plat::db::Params& Params) {
  TFactQuery q;
  // The closing parenthesis on a line of its own, after a comment that may
  // end the fact SQL.
  q.SQL = "SELECT * from (" + std::string(FactSql) + "\n) " + (Kind == dtOracle ? "" : "as ") +
          "T WHERE " + std::string(Condition);
  q.Params = Params;
  return q;
}

TFactQuery FullTextCondition(const std::vector<std::string>& FieldNames, std::string_view Text,
                             std::string_view DbType) {
  const std::string kind = plat::AsciiLower(DbType);
  const bool msSql = kind == "mssql";
  // The driver ids that quote differently are exactly these kind texts.
  const std::string driver = msSql || kind == "mysql" ? kind : "sqlite";
  TFactQuery out;
  for (const std::string& name : FieldNames) {
    if (!out.SQL.empty()) out.SQL += " OR ";
    out.SQL += plat::db::QuoteNameFor(driver, name);
    out.SQL += " LIKE :";
    out.SQL += kFullTextParam;
    out.SQL += " ESCAPE '";
    out.SQL += kLikeEscape;
    out.SQL += "'";
  }
  out.Params.Set(kFullTextParam, "%" + LikeLiteral(Text, msSql) + "%");
  return out;
}

bool HasRowLimit(std::string_view Sql) {
  const std::string upper = plat::AsciiUpper(Sql);
  return upper.find("SELECT TOP") != std::string::npos ||
         upper.find("ROWNUM=") != std::string::npos || upper.find("LIMIT") != std::string::npos;
}
