/*
 * Turns connection parameters into one concrete driver connection and forwards the database calls
 * to it. CreateDriver picks the driver by its lower-cased name and translates the parameters into
 * what that driver wants. DriverConnection calls it on first need through Driver() and keeps the
 * result in driver_, which Close() leaves in place. The driver is dropped when EditParams() is
 * called or Open() fails, and the next call that needs one builds it from params_ as they are
 * then.
 */
#include "platform/db/driver_connection.h"

#include "platform/db/mysql.h"
#include "platform/db/odbc.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

namespace plat::db {

// Names other than "mysql" and "mssql", including unknown ones, take the generic quoting and raise
// no error for the name, so quoting works before any driver exists.
std::string QuoteNameFor(std::string_view driverId, std::string_view name) {
  const std::string id = plat::AsciiLower(std::string(driverId));
  if (id == "mysql") return MysqlQuoteName(name);
  return OdbcQuoteName(id == "mssql" ? OdbcKind::MsSql : OdbcKind::Generic, name);
}

namespace {

// "host:port" of a MySQL server text (one colon, digits after it).
void SplitPort(std::string& host, unsigned& port) {
  // On each early return host and port stay as they were. "db1:3307" gives host "db1" and port
  // 3307, while "db1:", "db1:x" and a text with two colons such as "::1" are left whole.
  const auto colon = host.rfind(':');
  if (colon == std::string::npos || host.find(':') != colon || colon + 1 == host.size()) return;
  unsigned value = 0;
  for (std::size_t i = colon + 1; i < host.size(); ++i) {
    // Testing value before the next digit keeps the multiplication from overflowing: the largest
    // result is 65535 * 10 + 9.
    if (host[i] < '0' || host[i] > '9' || value > 65535) return;
    value = value * 10 + static_cast<unsigned>(host[i] - '0');
  }
  // The loop tests only what earlier digits made, so the last digit is checked here: "70000"
  // passes the loop and stops at this line.
  if (value > 65535) return;
  port = value;
  host.erase(colon);
}

}  // namespace

std::string SqliteFileOf(const ConnectionParams& p) {
  const std::string& file = p.Database;
  if (file.empty() || file == ":memory:" || file.starts_with("file:")) return {};
  // Only a leading '/' counts as absolute. The two parts are joined as they stand, so
  // ProgramFolder() has to end with its separator.
  return file.front() == '/' ? file : ProgramFolder() + file;
}

std::unique_ptr<Connection> CreateDriver(const ConnectionParams& p) {
  const std::string id = plat::AsciiLower(p.DriverID);
  if (id == "sqlite") {
    const std::string path = SqliteFileOf(p);
    // An empty path means Database is no plain file name (or is empty), and it then goes to the
    // driver unchanged.
    const std::string& file = path.empty() ? p.Database : path;
    auto c = std::make_unique<SqliteConnection>(file, p.CreateFile, p.Journal);
    const std::string mode = plat::AsciiLower(p.LockingMode);
    if (!mode.empty() && mode != "lmnormal" && mode != "normal") {
      // Checked before Open(), so a misspelt mode raises without opening a file.
      if (mode != "lmexclusive" && mode != "exclusive")
        throw EDatabaseError("Unknown SQLite locking mode '" + p.LockingMode + "'");
      c->Open();
      c->ExecSQL("PRAGMA locking_mode = EXCLUSIVE");
    }
    return c;
  }
  if (id == "mysql") {
    MysqlSettings s;
    s.Host = p.Server;
    s.Port = p.Port > 0 ? static_cast<unsigned>(p.Port) : 0;
    // Runs after Port is set, so a port within the Server text wins over the Port parameter.
    SplitPort(s.Host, s.Port);
    s.Database = p.Database;
    s.User = p.UserName;
    s.Password = p.Password;
    return std::make_unique<MysqlConnection>(std::move(s));
  }
  if (id == "mssql") {
    MsSqlSettings s{p.Server, p.Port, p.Database, p.UserName, p.Password};
    return std::make_unique<OdbcConnection>(OdbcKind::MsSql, MsSqlConnectionText(s));
  }
  if (id == "ora") {
    // Empty and "normal" in any letter case pass; another mode raises here, before a connection
    // object is made.
    if (!p.AuthMode.empty() && plat::AsciiLower(p.AuthMode) != "normal")
      throw EDatabaseError("Oracle authentication mode '" + p.AuthMode + "' is not supported");
    return std::make_unique<OdbcConnection>(
        OdbcKind::Oracle, OracleConnectionText(p.Database, p.UserName, p.Password));
  }
  throw EDatabaseError("Unknown database driver '" + p.DriverID + "'");
}

DriverConnection::~DriverConnection() {
  Close();
}

// The reference leads straight into params_. Finish the edits before the next call that builds a
// driver: changes made through it later go unnoticed until the driver is dropped again.
ConnectionParams& DriverConnection::EditParams() {
  Close();
  driver_.reset();
  return params_;
}

// If CreateDriver throws, driver_ stays null and the next call tries again.
Connection& DriverConnection::Driver() {
  if (!driver_) driver_ = CreateDriver(params_);
  return *driver_;
}

void DriverConnection::Open() {
  try {
    Driver().Open();
  } catch (...) {
    // The failed driver is discarded so that a retry starts from a new one; the caller still gets
    // the original exception.
    driver_.reset();
    throw;
  }
}

void DriverConnection::Close() {
  if (driver_) driver_->Close();
}

std::int64_t DriverConnection::ExecSQL(std::string_view sql, const plat::db::Params& params) {
  return Driver().ExecSQL(sql, params);
}

void DriverConnection::ExecDirect(std::string_view sql) {
  Driver().ExecDirect(sql);
}

std::vector<std::string> DriverConnection::GetTableNames(const CatalogScope& scope) {
  return Driver().GetTableNames(scope);
}

std::vector<std::string> DriverConnection::GetFieldNames(std::string_view table,
                                                         const CatalogScope& scope) {
  return Driver().GetFieldNames(table, scope);
}

std::vector<std::string> DriverConnection::GetStoredProcNames(const CatalogScope& scope) {
  return Driver().GetStoredProcNames(scope);
}

std::vector<std::string> DriverConnection::GetCatalogNames() {
  return Driver().GetCatalogNames();
}

std::vector<std::string> DriverConnection::GetSchemaNames() {
  return Driver().GetSchemaNames();
}

// Being const, this can't build a driver, so without one it quotes by the configured driver name
// alone.
std::string DriverConnection::QuoteName(std::string_view name) const {
  return driver_ ? driver_->QuoteName(name) : QuoteNameFor(params_.DriverID, name);
}

void DriverConnection::StartTransaction() {
  Driver().StartTransaction();
}

void DriverConnection::Commit() {
  Driver().Commit();
}

void DriverConnection::Rollback() {
  Driver().Rollback();
}

std::optional<std::int64_t> DriverConnection::LastInsertId() {
  // Without a driver nothing can have been inserted, so none is built just to ask.
  return driver_ ? driver_->LastInsertId() : std::nullopt;
}

std::unique_ptr<Cursor> DriverConnection::OpenCursor(std::string_view sql,
                                                     const plat::db::Params& params) {
  return Driver().OpenCursor(sql, params);
}

}  // namespace plat::db
