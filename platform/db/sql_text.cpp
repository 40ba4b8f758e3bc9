/*
 * Scans SQL text once, from left to right, copying it into the current statement. Quoted runs and
 * comments are copied whole, so a ';' or ':' inside them has no effect; elsewhere ';' ends the
 * statement and ":name" becomes "?". PlaceholderValues then looks up the collected names in the
 * same order, which keeps values and placeholders aligned.
 */
#include "platform/db/sql_text.h"

namespace plat::db {

namespace {

bool NameStart(char c) {
  // Bytes from 0x80 up count as letters, so a UTF-8 name is not cut in the middle.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool NameChar(char c) {
  return NameStart(c) || (c >= '0' && c <= '9');
}

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::vector<PositionalSql> SplitStatements(std::string_view sql, SqlDialect dialect) {
  std::vector<PositionalSql> out;
  PositionalSql current;
  bool meaningful = false;  // the statement holds more than blanks and comments
  const auto finish = [&] {
    if (meaningful) out.push_back(std::move(current));
    // Reset even when nothing was kept, or the comments of a dropped statement would lead the next
    // one.
    current = {};
    meaningful = false;
  };
  const std::size_t n = sql.size();
  std::size_t i = 0;
  // Copies a quoted run that starts at i and ends with `close` (doubled
  // closers stay inside; MySQL strings also skip backslash escapes).
  const auto quoted = [&](char close, bool backslash) {
    std::size_t j = i + 1;
    while (j < n) {
      if (backslash && sql[j] == '\\' && j + 1 < n) {
        j += 2;
        continue;
      }
      if (sql[j] == close) {
        // A doubled closer is content: 'it''s' is one run. Without a closer the run extends to the
        // end of the text.
        if (j + 1 < n && sql[j + 1] == close) {
          j += 2;
          continue;
        }
        ++j;
        break;
      }
      ++j;
    }
    current.Text.append(sql.substr(i, j - i));
    meaningful = true;
    i = j;
  };
  while (i < n) {
    const char c = sql[i];
    const char next = i + 1 < n ? sql[i + 1] : '\0';
    const bool my = dialect == SqlDialect::MySql;
    if (c == '\'') {
      quoted('\'', my);
    } else if (c == '"') {
      quoted('"', my);
    } else if (c == '`' && my) {
      quoted('`', false);
    } else if (c == '[' && dialect == SqlDialect::MsSql) {
      quoted(']', false);
    } else if ((c == '-' && next == '-') || (c == '#' && my)) {
      const std::size_t end = sql.find('\n', i);
      const std::size_t j = end == std::string_view::npos ? n : end;
      current.Text.append(sql.substr(i, j - i));
      i = j;
    } else if (c == '/' && next == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      const std::size_t j = end == std::string_view::npos ? n : end + 2;
      current.Text.append(sql.substr(i, j - i));
      i = j;
    } else if (c == ';') {
      finish();
      ++i;
    } else if (c == ':' && NameStart(next) && (i == 0 || sql[i - 1] != ':')) {
      // Neither colon of "::" gets here, so "x::int" is copied as it stands; nor does "12:30", as
      // a digit starts no name.
      std::size_t j = i + 1;
      while (j < n && NameChar(sql[j])) ++j;
      // "a = :x or b = :x" becomes "a = ? or b = ?" with the names x, x.
      current.Names.emplace_back(sql.substr(i + 1, j - i - 1));
      current.Text.push_back('?');
      meaningful = true;
      i = j;
    } else {
      current.Text.push_back(c);
      if (!Blank(c)) meaningful = true;
      ++i;
    }
  }
  // The last statement needs no ';' after it.
  finish();
  return out;
}

std::vector<const Params::Param*> PlaceholderValues(const PositionalSql& sql,
                                                    const Params& params) {
  std::vector<const Params::Param*> values;
  values.reserve(sql.Names.size());
  for (const std::string& name : sql.Names) {
    const Params::Param* v = params.FindParam(name);
    if (v == nullptr) throw EDatabaseError("No value for parameter :" + name);
    // The pointer is passed on as found, not copied, so what it points to must outlive the result.
    values.push_back(v);
  }
  return values;
}

}  // namespace plat::db
