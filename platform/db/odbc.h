#pragma once
// The ODBC driver (unixODBC): SQL Server through FreeTDS, Oracle through an
// Oracle ODBC driver registered on the machine, and any other registered
// driver by its connection text.
//
// Column types from the ODBC SQL types: CHAR/VARCHAR and NCHAR/NVARCHAR
// ftWideString (Size: characters; any text, whatever the server's code page),
// long texts ftMemo/ftWideMemo,
// TINYINT ftByte (signed: ftShortint), SMALLINT ftSmallint, INTEGER
// ftInteger (an auto-increment one, such as an identity column, ftAutoInc), BIGINT ftLargeint, BIT
// ftBoolean, REAL ftSingle, FLOAT/DOUBLE ftFloat, DECIMAL/NUMERIC ftFMTBcd (Size: the scale), DATE
// ftDate, TIME ftTime, TIMESTAMP ftDateTime, GUID ftGuid, BINARY ftBytes, VARBINARY ftVarBytes,
// long binary ftBlob. Values are read whole when a row is fetched; texts travel as UTF-16 and are
// UTF-8 inside.
//
// Parameters are ":name" and always bound; a text of several statements runs
// them one by one.

#include <string>

#include "platform/db/connection.h"
#include "platform/db/streaming_cursor.h"

namespace plat::db {

struct OdbcDbc;

enum class OdbcKind { Generic, MsSql, Oracle };

// An identifier of the kind's SQL: [name] for SQL Server, "name" otherwise,
// the closing quote doubled inside.
std::string OdbcQuoteName(OdbcKind kind, std::string_view name);

// A value for an ODBC connection text: between braces (closing braces
// doubled) when it holds characters that would end or split it.
std::string OdbcValue(std::string_view value);

// The connection text for SQL Server through FreeTDS. `server` may carry an
// instance ("host\inst") or a port after a comma ("host,1433"); `port` > 0
// is used when it carries none.
struct MsSqlSettings {
  std::string Server;
  int Port = 0;
  std::string Database;
  std::string User;
  std::string Password;
};
std::string MsSqlConnectionText(const MsSqlSettings& settings);

// The first registered ODBC driver whose name contains "Oracle" (ignoring
// case); empty when none is.
std::string FindOracleOdbcDriver();
// The connection text for Oracle: `database` is a connect descriptor, an
// "//host:port/service" text or a net service name. EDatabaseError when no
// Oracle ODBC driver is installed.
std::string OracleConnectionText(const std::string& database, const std::string& user,
                                 const std::string& password);

class OdbcConnection : public Connection {
 public:
  OdbcConnection(OdbcKind kind, std::string connectionText);
  ~OdbcConnection() override;

  OdbcKind Kind() const { return kind_; }

  // Raises EDatabaseError with the driver's and server's messages.
  void Open() override;
  void Close() override;
  bool Connected() const override { return dbc_ != nullptr; }
  // Open, not known dead to the driver, in auto-commit (no transaction) and
  // with no cursor open.
  bool Usable() override;
  std::int64_t ExecSQL(std::string_view sql, const Params& params = {}) override;
  void ExecDirect(std::string_view sql) override;
  std::vector<std::string> GetTableNames(const CatalogScope& scope = {}) override;
  std::vector<std::string> GetFieldNames(std::string_view table,
                                         const CatalogScope& scope = {}) override;
  std::vector<std::string> GetStoredProcNames(const CatalogScope& scope = {}) override;
  std::vector<std::string> GetCatalogNames() override;
  std::vector<std::string> GetSchemaNames() override;
  std::string QuoteName(std::string_view name) const override;
  // Through the driver's auto-commit switch (off from StartTransaction to
  // Commit or Rollback), as every kind understands it.
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;
  std::unique_ptr<Cursor> OpenCursor(std::string_view sql, const Params& params) override;
  // SQL Server's @@IDENTITY of the session; none for the other kinds.
  std::optional<std::int64_t> LastInsertId() override;

 private:
  OdbcDbc& Handle();
  void EndTransaction(bool commit);
  enum class CatalogList { Tables, Columns, Catalogs, Schemas, Procedures };
  std::vector<std::string> CatalogColumn(CatalogList which, const CatalogScope& scope,
                                         std::string_view table, int column);
  // The scope with an empty schema replaced by the login's own schema.
  CatalogScope OwnScope(const CatalogScope& scope);

  OdbcKind kind_;
  std::string text_;  // holds the password: never part of a message
  std::unique_ptr<OdbcDbc> dbc_;
  CursorRegistry cursors_;
};

}  // namespace plat::db
