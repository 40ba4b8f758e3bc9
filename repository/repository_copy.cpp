/*
 * Moves a whole SQLite file into and out of a one-column table on a server. Upload turns the file
 * into bytes through a snapshot and binds them as a blob; Download reads the blob and hands it to
 * ReplaceSqliteFile, which checks it in a temporary file before touching the live one. The
 * connection opened by the constructor serves every step. Upload and Download expect the table to
 * exist, so on a new server EnsureConfigTable has to run first.
 */
#include "repository/repository_copy.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/field_buffer.h"
#include "platform/db/sqlite_backup.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/error.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"

namespace {

constexpr char kSqliteHeader[] = "SQLite format 3";  // and its terminating zero: 16 bytes

}  // namespace

std::string ConfigTableCreateSql(TDatabaseType Kind) {
  const std::string t(ConfigTablename);
  switch (Kind) {
    case dtMsSql:
      return "Create Table " + t + " (Config Image)";
    case dtOracle:
      return "CREATE TABLE " + t + " (CONFIG BLOB)";
    case dtMySql:
      return "Create Table " + t + " (Config LONGBLOB)";
    // Leaves the switch for the last return, which also serves a value that no case names.
    case dtSQLite:
      break;
  }
  return "Create Table " + t + " (Config BLOB)";
}

std::string SnapshotSqliteFile(const std::string& FileName) {
  const plat::ScopedTempFolder temp("plx-repository-");
  const std::string copy = temp.File("snapshot.db");
  plat::db::SqliteBackup(FileName, copy);
  return plat::ReadFileContent(copy);
}

void ReplaceSqliteFile(const std::string& FileName, const std::string& Bytes) {
  // A SQLite file starts with a 100-byte header whose first 16 bytes are this text and its zero.
  // SQLite takes an empty file for an empty database, so the integrity check alone would let one
  // through. The length is tested first, which keeps memcmp within the string.
  if (Bytes.size() < 100 || std::memcmp(Bytes.data(), kSqliteHeader, sizeof kSqliteHeader) != 0)
    throw plat::Error("The stored repository copy is not a SQLite database");
  const plat::ScopedTempFolder temp("plx-repository-");
  const std::string copy = temp.File("latest.db");
  {
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    // Buffered bytes are forced out before the test, so a full disk shows up here. The block then
    // closes the file before SQLite opens it.
    out.flush();
    if (!out) throw plat::EFileError("The stored repository copy cannot be written: " + copy);
  }
  std::string findings;
  // Damage can come back as findings or as an exception; either way the call ends before FileName
  // is written.
  try {
    findings = plat::db::SqliteIntegrityCheck(copy);
  } catch (const std::exception& e) {
    throw plat::Error(std::string("The stored repository copy is damaged: ") + e.what());
  }
  if (findings != "ok") throw plat::Error("The stored repository copy is damaged: " + findings);
  // It holds the users' password hashes.
  plat::db::SqliteBackup(copy, FileName, plat::db::BackupTarget::OwnerOnly);
}

TRepositoryCopy::TRepositoryCopy(const TDatabaseInfo& DbInfo)
    : FKind(DbInfo.GetDbType()), FDatabase(DbInfo.Database), FConnection(DbInfo.GetFDConnection()) {
  // If this raises, the members already built are destroyed, and the connection with them.
  FConnection->Open();
}

TRepositoryCopy::~TRepositoryCopy() = default;

bool TRepositoryCopy::EnsureConfigTable() {
  // Oracle's "database" is the connect descriptor: the login's own schema.
  const plat::db::CatalogScope scope{FKind == dtOracle ? std::string() : FDatabase, ""};
  // Servers report names in their own letter case: Oracle stores the unquoted name as PELLANDRIX.
  const std::string wanted = plat::AsciiLower(std::string(ConfigTablename));
  for (const std::string& name : FConnection->GetTableNames(scope)) {
    if (plat::AsciiLower(name) == wanted) return false;
  }
  FConnection->ExecSQL(ConfigTableCreateSql(FKind));
  return true;
}

void TRepositoryCopy::Upload(const std::string& LocalDbFilename) {
  const std::string t(ConfigTablename);
  plat::db::Params params;
  // As its bytes: a Variant per byte would cost tens of bytes each.
  params.SetBlob("Config", SnapshotSqliteFile(LocalDbFilename));
  // The snapshot is already taken, so an unreadable local file raises with nothing to roll back,
  // and no server transaction waits for the backup.
  FConnection->StartTransaction();
  try {
    bool empty = true;
    {
      // The count is compared as text, whatever number type the server returns. The block ends the
      // query before the same connection writes.
      plat::db::Query rows(FConnection.get(), "SELECT COUNT(*) FROM " + t);
      rows.Open();
      empty = rows.FieldAt(0).AsString() == "0";
    }
    if (empty) {
      FConnection->ExecSQL("INSERT INTO " + t + " (Config) VALUES (:Config)", params);
    } else {
      // With no WHERE, every row gets the new copy, so it does not matter which one Download reads
      // first.
      FConnection->ExecSQL("UPDATE " + t + " SET Config = :Config", params);
    }
    FConnection->Commit();
  } catch (...) {
    try {
      FConnection->Rollback();
    } catch (const std::exception&) {
      // The first error tells what went wrong; a lost connection rolls back.
    }
    // Passes on the error that stopped the upload, not one from the rollback.
    throw;
  }
}

bool TRepositoryCopy::Download(const std::string& LocalDbFilename) {
  std::string bytes;
  {
    // Only the first row is read. The bytes outlive the block, so the query is gone before the
    // local file is replaced.
    plat::db::Query rows(FConnection.get(), "Select * from " + std::string(ConfigTablename));
    rows.Open();
    if (rows.Eof()) return false;
    plat::db::Field* config = rows.FindField("Config");
    if (config == nullptr) throw plat::Error("The config table has no column Config");
    const std::vector<std::uint8_t> blob = config->BlobBytes();
    bytes.assign(blob.begin(), blob.end());
  }
  if (bytes.empty()) return false;
  ReplaceSqliteFile(LocalDbFilename, bytes);
  return true;
}
