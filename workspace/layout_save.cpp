/*
 * Saves cube layouts so that one writer does not silently overwrite another's work. A save reads
 * the row and then updates it only if the column still holds the expected bytes, so the database
 * itself decides whether somebody else was faster. TCubeLayoutLock is held around the read and the
 * update, and its key is built from the repository and the cube's name. SaveCubeLayout tries once
 * and reports a conflict to its caller, whereas EditCubeLayout reads again and reapplies its
 * change. Database errors from the read and the update reach callers as ELayoutSaveError.
 */
#include "workspace/layout_save.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/db/field_buffer.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/text.h"
#include "repository/global.h"
#include "workspace/cube_list.h"

namespace {

// Gives one file one key however its path is written, so that its writers share a lock. With the
// application path /srv/app, the file data/../repo.db becomes sqlite:/srv/app/repo.db when no
// links are involved.
std::string SqliteFileKey(const std::string& AApplicationPath, const std::string& AFile) {
  std::filesystem::path path(AFile);
  if (path.is_relative()) path = std::filesystem::path(AApplicationPath) / path;
  std::error_code ignored;
  // With an error code this call returns an empty path on failure instead of throwing; the path as
  // joined above then serves as the key.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ignored);
  return "sqlite:" + (canonical.empty() ? path : canonical).string();
}

std::string Quoted(const TLayoutTable& ATable, const char* AName) {
  return ATable.Db.QuoteName(AName);
}

// The column as a value that "=" compares, byte for byte, on this kind.
std::string Comparable(const TLayoutTable& ATable) {
  const std::string column = Quoted(ATable, "CubeObject");
  switch (ATable.Kind) {
    // SQL Server does not allow "=" on an IMAGE column, while VARBINARY(MAX) compares as bytes.
    case dtMsSql:
      return "CAST(" + column + " AS VARBINARY(MAX))";
    default:
      return column;
  }
}

// The condition that makes the update a compare-and-swap. NULL and a zero-length value both count
// as empty, matching ReadCubeLayout, which returns no bytes for either.
std::string Unchanged(const TLayoutTable& ATable, bool AExpectedEmpty) {
  const std::string column = Quoted(ATable, "CubeObject");
  if (ATable.Kind == dtOracle) {
    // Oracle cannot compare a BLOB with "="; DBMS_LOB.COMPARE returns 0 for equal contents.
    return AExpectedEmpty ? "(" + column + " IS NULL OR DBMS_LOB.GETLENGTH(" + column + ") = 0)"
                          : "DBMS_LOB.COMPARE(" + column + ", :Old) = 0";
  }
  if (AExpectedEmpty) {
    const char* length = ATable.Kind == dtMsSql ? "DATALENGTH" : "LENGTH";
    return "(" + column + " IS NULL OR " + length + "(" + column + ") = 0)";
  }
  // A NULL column never equals :Old, so a layout that was cleared meanwhile counts as changed.
  return Comparable(ATable) + " = :Old";
}

// One compare-and-swap, outside the lock (the callers hold it).
TLayoutSaveResult Swap(const TLayoutTable& ATable, const TListedCube& ACube,
                       const TStoredLayout& ARow, const std::vector<std::uint8_t>& AExpected,
                       const std::vector<std::uint8_t>& ALayout) {
  if (!ARow.Found) return TLayoutSaveResult::NoSuchRow;
  if (ALayout == AExpected) {
    // Nothing to write (a server may count such an update as no row
    // changed): saved when the row holds it.
    return ARow.Bytes == AExpected ? TLayoutSaveResult::Saved : TLayoutSaveResult::Changed;
  }
  plat::db::Params params{{"New", plat::db::BytesToVariant(ALayout)}};
  // Bound only when the condition names :Old; the test for an empty column has no such parameter.
  if (!AExpected.empty()) params.Set("Old", plat::db::BytesToVariant(AExpected));
  const std::string where = ListedCubeWhere(ATable.Db, ACube, ARow.StoredName, params);
  std::int64_t changed = 0;
  try {
    changed = ATable.Db.ExecSQL("UPDATE " + ATable.Db.QuoteName(ATable.TableName) + " SET " +
                                    Quoted(ATable, "CubeObject") + " = :New" + where + " AND " +
                                    Unchanged(ATable, AExpected.empty()),
                                params);
  } catch (const plat::Error& e) {
    throw ELayoutSaveError(e.what());
  }
  if (changed > 0) return TLayoutSaveResult::Saved;
  // No row was updated, which has two causes. A second read tells them apart: a row still there
  // under its listed name means that the layout differs, otherwise the row is gone or renamed.
  return ReadCubeLayout(ATable, ACube).Found ? TLayoutSaveResult::Changed
                                             : TLayoutSaveResult::NoSuchRow;
}

}  // namespace

std::string RepositoryKey(const TGlobal& Settings, const TDatabaseInfo* ServerSettings) {
  if (Settings.DataMode == dmLocal || ServerSettings == nullptr)
    return SqliteFileKey(Settings.ApplicationPath, Settings.LocalDbFilename);
  if (ServerSettings->GetDbType() == dtSQLite)
    return SqliteFileKey(Settings.ApplicationPath, ServerSettings->Database);
  return plat::AsciiLower(ServerSettings->DbType) + "://" + ServerSettings->Host + ":" +
         std::to_string(ServerSettings->Port) + "/" + ServerSettings->Database;
}

// Uses the same test for the local database as RepositoryKey; the two must agree, or a table would
// carry the key of one database and the SQL dialect of another.
TDatabaseType RepositoryKind(const TGlobal& Settings, const TDatabaseInfo* ServerSettings) {
  return Settings.DataMode == dmLocal || ServerSettings == nullptr ? dtSQLite
                                                                   : ServerSettings->GetDbType();
}

TLayoutTable CubeLayoutTable(plat::db::Connection& Db, const std::string& TableName,
                             const TGlobal& Settings, const TDatabaseInfo* ServerSettings) {
  return TLayoutTable{Db, TableName, RepositoryKind(Settings, ServerSettings),
                      RepositoryKey(Settings, ServerSettings)};
}

// ---------------------------------------------------------------- the lock

TCubeLayoutLock::TCubeLayoutLock(const std::string& RepositoryKey, const std::string& CubeID)
    : FTurn("layout\n" + RepositoryKey + '\n' + NameKey(CubeID)) {}

std::size_t TCubeLayoutLock::Entries() {
  return TTurn::Entries();
}

// ---------------------------------------------------------------- reading and saving

TStoredLayout ReadCubeLayout(const TLayoutTable& Table, const TListedCube& Cube) {
  // Found stays false until key and name have both matched, so each early return below reports a
  // missing row.
  TStoredLayout row;
  try {
    plat::db::Query q(&Table.Db, "SELECT " + Quoted(Table, "CubeID") + ", " +
                                     Quoted(Table, "CubeObject") + " FROM " +
                                     Table.Db.QuoteName(Table.TableName) + " WHERE " +
                                     Quoted(Table, "AutoID") + " = :AutoID");
    q.GetParams().Set("AutoID", plat::Variant(Cube.AutoID));
    q.Open();
    if (q.Eof() || q.FieldAt(0).IsNull()) return row;
    // Renamed: another cube now, as far as the writer knows.
    std::string stored = q.FieldAt(0).AsString();
    // The comparison uses the well-formed text, but StoredName keeps the bytes as read, because
    // the update's WHERE clause has to match what the table holds.
    if (plat::WellFormedUtf8(stored) != Cube.CubeID) return row;
    row.Found = true;
    row.AutoID = Cube.AutoID;
    row.StoredName = std::move(stored);
    if (!q.FieldAt(1).IsNull()) row.Bytes = q.FieldAt(1).BlobBytes();
  } catch (const plat::Error& e) {
    throw ELayoutSaveError(e.what());
  }
  return row;
}

TLayoutSaveResult SaveCubeLayout(const TLayoutTable& Table, const TListedCube& Cube,
                                 const std::vector<std::uint8_t>& Expected,
                                 const std::vector<std::uint8_t>& Layout) {
  TCubeLayoutLock turn(Table.RepositoryKey, Cube.CubeID);
  // The row read here supplies the stored name for the condition; the bytes compared are the
  // caller's Expected, so a save made since the caller loaded its layout is detected.
  return Swap(Table, Cube, ReadCubeLayout(Table, Cube), Expected, Layout);
}

// Edit can run up to cLayoutSaveAttempts times, each time on freshly read bytes. It must derive
// its result from its argument and not count on being called once.
TLayoutSaveResult EditCubeLayout(
    const TLayoutTable& Table, const TListedCube& Cube,
    const std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& Stored)>& Edit) {
  // Held over all attempts, waits included, so other callers with the same key stay queued until
  // this edit ends.
  TCubeLayoutLock turn(Table.RepositoryKey, Cube.CubeID);
  for (int attempt = 0; attempt < cLayoutSaveAttempts; ++attempt) {
    const TStoredLayout row = ReadCubeLayout(Table, Cube);
    if (!row.Found) return TLayoutSaveResult::NoSuchRow;
    const std::vector<std::uint8_t> layout = Edit(row.Bytes);
    // The bytes just read are the expected ones. If Edit returns them unchanged, Swap answers
    // Saved without an update.
    const TLayoutSaveResult result = Swap(Table, Cube, row, row.Bytes, layout);
    if (result != TLayoutSaveResult::Changed) return result;
    // Another process saved in between: a random wait that grows with each
    // lost turn lets its other writers through before this one reads again.
    thread_local std::minstd_rand random{std::random_device{}()};
    // The upper limit in milliseconds doubles per attempt: 2 at first, 16 at the fourth, and 64
    // from the sixth on, where the cap stops the growth.
    const int most = 2 << std::min(attempt, 5);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(1, most)(random)));
  }
  throw ELayoutSaveError("another program changed the layout each of the " +
                         std::to_string(cLayoutSaveAttempts) +
                         " times this change was applied to it; the change was not saved");
}
