#include "workspace/cube_rows.h"

#include "platform/db/field_buffer.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"
#include "repository/cache_files.h"
#include "repository/global.h"
#include "workspace/cube_list.h"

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

std::string CubeNameTakenMessage(const std::string& CubeName) {
  return "The cube with name [" + CubeName + "] already exists";
}

std::string DataSourceNameTakenMessage(const std::string& DataSourceName) {
  return "DataSource with name [" + DataSourceName + "] already exists";
}

std::int64_t AddCubeRow(const TRepositoryTables& Repository, const TNewCubeRow& Cube,
                        std::int64_t OwnerGroupID) {
  plat::db::Connection& Db = Repository.Db;
  const TGlobal& settings = Repository.Settings;
  const auto q = [&](const char* AName) { return Db.QuoteName(AName); };
  const std::string cubes = Db.QuoteName(settings.CubeInfosTablename);
  const std::string links = Db.QuoteName(settings.UserGroupCubesTablename);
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
  TUniqueNameStep step(Repository, settings.CubeInfosTablename, Cube.CubeID);
  if (FindCubeRow(Db, settings.CubeInfosTablename, Cube.CubeID).Found)
    throw ENameTaken(CubeNameTakenMessage(Cube.CubeID));
  Db.ExecSQL("INSERT INTO " + cubes + " (" + columns + ") VALUES (" + values + ")", params);
  // The one row of the name is the one just added (the step keeps other
  // writers' rows out until it ends).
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
  step.Commit();
  return autoID;
}

bool ChangeCubeRow(const TRepositoryTables& Repository, std::int64_t AutoID,
                   const TCubeRowChange& Change) {
  plat::db::Connection& Db = Repository.Db;
  const std::string& table = Repository.Settings.CubeInfosTablename;
  const auto q = [&](const char* AName) { return Db.QuoteName(AName); };
  TUniqueNameStep step(Repository, table, Change.CubeID);
  if (FindNamedRow(Db, table, "AutoID", "CubeID", Change.CubeID, AutoID).Found)
    throw ENameTaken(CubeNameTakenMessage(Change.CubeID));
  {
    plat::db::Query row(&Db, "SELECT COUNT(*) FROM " + Db.QuoteName(table) + " WHERE " +
                                 q("AutoID") + " = :AutoID");
    row.GetParams().Set("AutoID", plat::Variant(AutoID));
    row.Open();
    if (row.FieldAt(0).Value().AsInt64() == 0) return false;
  }
  plat::db::Params params{{"CubeID", plat::Variant(Change.CubeID)},
                          {"Description", plat::Variant(Change.Description)},
                          {"FactSourceID", plat::Variant(Change.FactSourceID)},
                          {"CubeIcon", plat::Variant(Change.CubeIcon)},
                          {"AutoID", plat::Variant(AutoID)}};
  const std::string layout = Change.ClearLayout ? ", " + q("CubeObject") + " = NULL" : "";
  Db.ExecSQL("UPDATE " + Db.QuoteName(table) + " SET " + q("CubeID") + " = :CubeID, " +
                 q("CubeDescription") + " = :Description, " + q("FactSourceID") +
                 " = :FactSourceID, " + q("CubeIcon") + " = :CubeIcon" + layout + " WHERE " +
                 q("AutoID") + " = :AutoID",
             params);
  step.Commit();
  return true;
}

void WriteCubeFilterExpression(plat::db::Connection& Db, const TGlobal& Settings,
                               std::int64_t AutoID, const std::string& FilterExpression) {
  Db.ExecSQL("UPDATE " + Db.QuoteName(Settings.CubeInfosTablename) + " SET " +
                 Db.QuoteName("FilterExpression") + " = :Filter WHERE " + Db.QuoteName("AutoID") +
                 " = :AutoID",
             {{"Filter", plat::Variant(FilterExpression)}, {"AutoID", plat::Variant(AutoID)}});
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

void AddFactSourceRow(const TRepositoryTables& Repository, const std::string& Name,
                      const std::string& SqlQuery) {
  plat::db::Connection& Db = Repository.Db;
  const std::string& table = Repository.Settings.FactSourcesTablename;
  TUniqueNameStep step(Repository, table, Name);
  if (FindNamedRow(Db, table, "FactSourceID", "Name", Name).Found)
    throw ENameTaken(DataSourceNameTakenMessage(Name));
  Db.ExecSQL("INSERT INTO " + Db.QuoteName(table) + " (" + Db.QuoteName("Name") + ", " +
                 Db.QuoteName("SqlQuery") + ") VALUES (:Name, :SqlQuery)",
             {{"Name", plat::Variant(Name)}, {"SqlQuery", plat::Variant(SqlQuery)}});
  step.Commit();
}
