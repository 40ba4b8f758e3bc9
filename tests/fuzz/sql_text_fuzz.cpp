// Feeds arbitrary text to the SQL text reader of every dialect: the ":name"
// parameters and the cut into statements, and the values for the
// placeholders; any outcome but a crash, a leak or a huge allocation is
// fine, and every statement has one name per placeholder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "platform/db/sql_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plat::db;
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  for (const SqlDialect dialect : {SqlDialect::Standard, SqlDialect::MySql, SqlDialect::MsSql}) {
    for (const PositionalSql& statement : SplitStatements(sql, dialect)) {
      Params params;
      for (const std::string& name : statement.Names) params.Set(name, 1);
      if (PlaceholderValues(statement, params).size() != statement.Names.size()) std::abort();
      try {
        PlaceholderValues(statement, Params{});
        if (!statement.Names.empty()) std::abort();  // a name without a value is an error
      } catch (const EDatabaseError&) {
      }
    }
  }
  return 0;
}
