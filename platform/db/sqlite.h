#pragma once
// The SQLite driver.
//
// Column types are fixed when a query opens. A column's declared type decides:
//   INT, INTEGER, MEDIUMINT, INT4            ftInteger
//   BIGINT, INT8, INT64, UNSIGNED BIG INT    ftLargeint
//   SMALLINT, INT2                           ftSmallint
//   TINYINT                                  ftShortint
//   BOOLEAN, BOOL, BIT                       ftBoolean
//   REAL, FLOAT, DOUBLE [PRECISION], FLOAT8  ftFloat
//   NUMERIC, DECIMAL, NUMBER (any p, s)      ftFloat: SQLite keeps such values
//                                            as 64-bit integers or doubles, so
//                                            a decimal type would promise digits
//                                            the file never held
//   MONEY, SMALLMONEY, CURRENCY              ftCurrency
//   DATE                                     ftDate
//   TIME                                     ftTime
//   DATETIME, DATETIME2, SMALLDATETIME       ftDateTime
//   TIMESTAMP                                ftTimeStamp
//   any text type (CHAR, VARCHAR(n), TEXT, CLOB, ...)  ftWideString of n
//                                            characters, kSqliteTextSize when
//                                            unbounded (SQLite text is Unicode)
//   BLOB, BINARY, VARBINARY, IMAGE           ftBlob
// A column of a table declared INTEGER PRIMARY KEY AUTOINCREMENT is
// ftAutoInc (the same integers as ftInteger).
// Other declared names follow SQLite's affinity rules (a name containing INT
// is ftLargeint, CHAR/CLOB/TEXT text, BLOB ftBlob, REAL/FLOA/DOUB ftFloat).
// Columns without a declared type (expressions) or of other numeric names take
// the type of their first non-null value: integer ftLargeint, real ftFloat,
// text ftWideString, blob ftBlob; a column of only Nulls is ftWideString.
//
// Values of date and time columns are read from ISO text ("YYYY-MM-DD",
// "YYYY-MM-DD HH:MM:SS[.SSS]", "HH:MM:SS") or from numbers as Julian day
// numbers, as SQLite's date functions do. A value that does not fit its
// column's type is an EDatabaseError, never a silent Null or zero.
//
// Parameters are written ":name" and always bound, never pasted into the SQL.
// Dates are bound as ISO text, Booleans as 0 and 1, arrays of Byte values as
// blobs.

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/connection.h"
#include "platform/db/sqlite_open.h"

struct sqlite3;

namespace plat::db {

// Characters reported for text columns of no declared length; the raw form of
// such a value (UTF-16 and terminator) then takes at most 8192 bytes.
inline constexpr int kSqliteTextSize = 4095;

// Field type and size of a declared column type; false when the declaration
// leaves the type to the values.
bool SqliteDeclaredType(std::string_view declared, FieldType& type, int& size);

class SqliteConnection : public Connection {
 public:
  // `database` is a file path or ":memory:". Without `create` a missing file
  // is an error instead of a new database ("The database file <path> does
  // not exist"). `journal`: a file of the
  // programs' own is kept in write-ahead-log mode; one of the user's (a fact
  // database) is opened as it is.
  explicit SqliteConnection(std::string database, bool create = true,
                            SqliteJournal journal = SqliteJournal::WriteAheadLog);
  ~SqliteConnection() override;

  const std::string& Database() const { return database_; }

  void Open() override;
  void Close() override;
  bool Connected() const override { return db_ != nullptr; }
  // Open, no transaction or statement running, and the file at its path
  // still the one it opened (not replaced or removed).
  bool Usable() override;
  std::int64_t ExecSQL(std::string_view sql, const Params& params = {}) override;
  void ExecDirect(std::string_view sql) override;
  std::vector<std::string> GetTableNames(const CatalogScope& scope = {}) override;
  std::vector<std::string> GetFieldNames(std::string_view table,
                                         const CatalogScope& scope = {}) override;
  std::string QuoteName(std::string_view name) const override;
  std::unique_ptr<Cursor> OpenCursor(std::string_view sql, const Params& params) override;
  std::optional<std::int64_t> LastInsertId() override;

  // The prepared statements of closed cursors, kept for the next query of
  // the same text (sqlite.cpp).
  struct StatementCache;

 private:
  sqlite3* Handle();

  std::string database_;
  bool create_;
  SqliteJournal journal_;
  sqlite3* db_ = nullptr;
  std::shared_ptr<StatementCache> statements_;
  // The file's device and inode when it opened; none for a memory database
  // or a URI.
  bool fileKnown_ = false;
  unsigned long long device_ = 0;
  unsigned long long inode_ = 0;
};

}  // namespace plat::db
