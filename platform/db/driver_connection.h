#pragma once
// A connection configured by driver name and parameters, as the settings of
// the programs describe one; the driver is chosen when it opens:
//   "sqlite"  Database is the file (relative paths from the program folder);
//             LockingMode "lmNormal" (default) or "lmExclusive"; Journal: a
//             file of the programs' own (the repository) is switched to
//             write-ahead-log mode, any other (a fact database) is used in
//             the journal mode it has
//   "mysql"   Server ("host" or "host:port"), Port, Database, UserName, Password
//   "mssql"   SQL Server through FreeTDS: Server ("host", "host\instance",
//             "host,port"), Port, Database, UserName, Password
//   "ora"     Oracle through its ODBC driver: Database is the connect
//             descriptor, UserName, Password (AuthMode "Normal" only)
// Driver names compare ignoring letter case.

#include <memory>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/sqlite_open.h"

namespace plat::db {

struct ConnectionParams {
  std::string DriverID;
  std::string Database;
  std::string Server;
  std::string UserName;
  std::string Password;
  int Port = 0;  // 0: the driver's default
  std::string AuthMode;
  std::string LockingMode;
  SqliteJournal Journal = SqliteJournal::AsItIs;
  // "sqlite": a missing file is made; without it a missing file is an error
  // that names it.
  bool CreateFile = true;
};

// The file a "sqlite" connection of these parameters opens: Database, from
// the program folder when it is relative; empty for ":memory:" and URIs.
std::string SqliteFileOf(const ConnectionParams& params);

class DriverConnection : public Connection {
 public:
  DriverConnection() = default;
  explicit DriverConnection(ConnectionParams params) : params_(std::move(params)) {}
  ~DriverConnection() override;

  // Changing the parameters closes the connection.
  const ConnectionParams& Params() const { return params_; }
  ConnectionParams& EditParams();

  // Raises EDatabaseError for an unknown driver and with the server's
  // message when the connection fails.
  void Open() override;
  void Close() override;
  bool Connected() const override { return driver_ && driver_->Connected(); }
  bool Usable() override { return driver_ && driver_->Usable(); }
  std::int64_t ExecSQL(std::string_view sql, const plat::db::Params& params = {}) override;
  void ExecDirect(std::string_view sql) override;
  std::vector<std::string> GetTableNames(const CatalogScope& scope = {}) override;
  std::vector<std::string> GetFieldNames(std::string_view table,
                                         const CatalogScope& scope = {}) override;
  std::vector<std::string> GetStoredProcNames(const CatalogScope& scope = {}) override;
  std::vector<std::string> GetCatalogNames() override;
  std::vector<std::string> GetSchemaNames() override;
  std::string QuoteName(std::string_view name) const override;
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  std::unique_ptr<Cursor> OpenCursor(std::string_view sql, const plat::db::Params& params) override;
  std::optional<std::int64_t> LastInsertId() override;

 private:
  Connection& Driver();

  ConnectionParams params_;
  std::unique_ptr<Connection> driver_;
};

// `name` as an identifier of the named driver's SQL (as its connections'
// QuoteName): [name] for "mssql", `name` for "mysql", "name" otherwise,
// the closing quote doubled inside.
std::string QuoteNameFor(std::string_view driverId, std::string_view name);

// The driver's connection for the parameters, not yet open.
std::unique_ptr<Connection> CreateDriver(const ConnectionParams& params);

}  // namespace plat::db
