#pragma once
// The MySQL and MariaDB driver (libmariadb, binary protocol).
//
// Column types, fixed when a query opens:
//   TINYINT ftShortint (UNSIGNED ftByte), SMALLINT ftSmallint (UNSIGNED
//   ftWord), MEDIUMINT and INT ftInteger (INT UNSIGNED ftLongWord; a signed
//   AUTO_INCREMENT column ftAutoInc), BIGINT
//   ftLargeint (an UNSIGNED value above its range is an error), YEAR
//   ftSmallint, BIT(1) ftBoolean, wider BIT ftLargeint, FLOAT ftSingle,
//   DOUBLE ftFloat, DECIMAL ftFMTBcd (Size: the scale), DATE ftDate, TIME
//   ftTime, DATETIME ftDateTime, TIMESTAMP ftTimeStamp, CHAR/VARCHAR/ENUM/SET
//   ftWideString of their length in characters, TEXT ftWideMemo, BINARY
//   ftBytes, VARBINARY ftVarBytes, BLOB ftBlob.
// Dates with a zero year, month or day (which the server may hold) read as
// Null. Texts travel as UTF-8 (utf8mb4).
//
// One result streams from the server at a time; see streaming_cursor.h for
// how other queries of the connection keep working. Parameters are ":name"
// and always bound; a text of several statements runs them one by one.

#include <cstdint>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/streaming_cursor.h"

struct st_mysql;

namespace plat::db {

struct MysqlSettings {
  std::string Host;      // empty: localhost
  unsigned Port = 0;     // 0: the default port
  std::string Database;  // empty: none chosen
  std::string User;
  std::string Password;
  std::string UnixSocket;        // used instead of TCP when set
  unsigned ConnectTimeout = 15;  // seconds
};

class MysqlConnection : public Connection {
 public:
  explicit MysqlConnection(MysqlSettings settings);
  ~MysqlConnection() override;

  const MysqlSettings& Settings() const { return settings_; }

  // Raises EDatabaseError with the server's message when the login fails.
  void Open() override;
  void Close() override;
  bool Connected() const override { return db_ != nullptr; }
  // Open, answering a ping, and in no transaction.
  bool Usable() override;
  std::int64_t ExecSQL(std::string_view sql, const Params& params = {}) override;
  void ExecDirect(std::string_view sql) override;
  std::vector<std::string> GetTableNames(const CatalogScope& scope = {}) override;
  std::vector<std::string> GetFieldNames(std::string_view table,
                                         const CatalogScope& scope = {}) override;
  std::vector<std::string> GetStoredProcNames(const CatalogScope& scope = {}) override;
  std::vector<std::string> GetCatalogNames() override;
  std::string QuoteName(std::string_view name) const override;
  std::unique_ptr<Cursor> OpenCursor(std::string_view sql, const Params& params) override;
  std::optional<std::int64_t> LastInsertId() override;

 private:
  st_mysql* Handle();
  std::vector<std::string> Column(const std::string& sql, const Params& params);

  MysqlSettings settings_;
  st_mysql* db_ = nullptr;
  CursorRegistry cursors_;
};

// `name` as a MySQL identifier: between back quotes, back quotes doubled.
std::string MysqlQuoteName(std::string_view name);

}  // namespace plat::db
