#include "workspace/cube_rows.h"

#include "platform/db/field_buffer.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"
#include "repository/cache_files.h"
#include "repository/global.h"

namespace {

// Ends the transaction of a failed change; a connection that is gone kept
// nothing of it.
void RollbackQuietly(plat::db::Connection& ADb) {
  try {
    ADb.Rollback();
  } catch (...) {
  }
}

}  // namespace

std::int64_t AddCubeRow(plat::db::Connection& Db, const TGlobal& Settings, const TNewCubeRow& Cube,
                        std::int64_t OwnerGroupID) {
  const auto q = [&](const char* AName) { return Db.QuoteName(AName); };
  const std::string cubes = Db.QuoteName(Settings.CubeInfosTablename);
  const std::string links = Db.QuoteName(Settings.UserGroupCubesTablename);
  std::string columns =
      q("CubeID") + ", " + q("CubeDescription") + ", " + q("FactSourceID") + ", " + q("CubeIcon");
  std::string values = ":CubeID, :Description, :FactSourceID, :CubeIcon";
  plat::db::Params params{{"CubeID", plat::Variant(Cube.CubeID)},
                          {"Description", plat::Variant(Cube.Description)},
                          {"FactSourceID", plat::Variant(Cube.FactSourceID)},
                          {"CubeIcon", plat::Variant(Cube.CubeIcon)}};
  if (!Cube.FilterExpression.empty()) {
    columns += ", " + q("FilterExpression");
    values += ", :FilterExpression";
    params.Set("FilterExpression", plat::Variant(Cube.FilterExpression));
  }
  if (!Cube.CubeObject.empty()) {
    columns += ", " + q("CubeObject");
    values += ", :CubeObject";
    params.Set("CubeObject", plat::db::BytesToVariant(Cube.CubeObject));
  }
  Db.StartTransaction();
  try {
    Db.ExecSQL("INSERT INTO " + cubes + " (" + columns + ") VALUES (" + values + ")", params);
    // The newest row of the name is the one just added (the transaction
    // keeps other writers' rows out until it ends).
    plat::db::Query key(&Db, "SELECT MAX(" + q("AutoID") + ") FROM " + cubes + " WHERE " +
                                 q("CubeID") + " = :CubeID");
    key.GetParams().Set("CubeID", plat::Variant(Cube.CubeID));
    key.Open();
    if (key.Eof() || key.FieldAt(0).IsNull())
      throw plat::Error("The new row of cube " + Cube.CubeID + " has no AutoID");
    const std::int64_t autoID = key.FieldAt(0).Value().AsInt64();
    key.Close();
    const plat::db::Params cube{{"CubeID", plat::Variant(autoID)}};
    Db.ExecSQL("DELETE FROM " + links + " WHERE " + q("CubeId") + " = :CubeID", cube);
    if (OwnerGroupID > 0) {
      Db.ExecSQL("INSERT INTO " + links + " (" + q("UserGroupsId") + ", " + q("CubeId") +
                     ") VALUES (:GroupID, :CubeID)",
                 {{"GroupID", plat::Variant(OwnerGroupID)}, {"CubeID", plat::Variant(autoID)}});
    }
    Db.Commit();
    return autoID;
  } catch (...) {
    RollbackQuietly(Db);
    throw;
  }
}

void DeleteCubeRow(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t AutoID,
                   const std::string& CubeID) {
  const auto q = [&](const char* AName) { return Db.QuoteName(AName); };
  const plat::db::Params key{{"AutoID", plat::Variant(AutoID)}};
  Db.StartTransaction();
  try {
    Db.ExecSQL("DELETE FROM " + Db.QuoteName(Settings.UserGroupCubesTablename) + " WHERE " +
                   q("CubeId") + " = :AutoID",
               key);
    Db.ExecSQL("DELETE FROM " + Db.QuoteName(Settings.CubeInfosTablename) + " WHERE " +
                   q("AutoID") + " = :AutoID",
               key);
    Db.Commit();
  } catch (...) {
    RollbackQuietly(Db);
    throw;
  }
  for (const std::string& file : {GetCubeCacheFilename(Settings.CubeCachePath, CubeID),
                                  GetCubeFilterFilename(Settings.CubeCachePath, CubeID)}) {
    if (plat::FileExists(file)) plat::DeleteFile(file);
  }
}
