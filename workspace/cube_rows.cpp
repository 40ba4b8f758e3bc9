/*
 * Keeps the rows of cubes and data sources, and the links between cubes and user groups,
 * consistent while several writers work. Writes that depend on a name open a TUniqueNameStep, make
 * their checks inside it, run their statements and commit last, so an early return or an exception
 * leaves the step uncommitted. A change to a listed row looks the row up first and then repeats
 * the condition in the statement itself, because the row can still vanish or be renamed in
 * between. Deleting a cube also removes its files, but only after the tables are committed.
 */
#include "workspace/cube_rows.h"

#include <optional>

#include "platform/db/field_buffer.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"
#include "repository/cache_files.h"
#include "repository/global.h"
#include "workspace/cube_list.h"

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
  // The column list, the value list and the parameters grow together and must stay in the same
  // order and number. With a filter but no layout, the lists end in FilterExpression and
  // :FilterExpression, and five parameters are bound.
  std::string columns =
      q("CubeID") + ", " + q("CubeDescription") + ", " + q("FactSourceID") + ", " + q("CubeIcon");
  std::string values = ":CubeID, :Description, :FactSourceID, :CubeIcon";
  plat::db::Params params{{"CubeID", plat::Variant(Cube.CubeID)},
                          {"Description", plat::Variant(Cube.Description)},
                          {"FactSourceID", plat::Variant(Cube.FactSourceID)},
                          {"CubeIcon", plat::Variant(Cube.CubeIcon)}};
  // An empty filter or layout is not named in the INSERT, so the column takes the table's default
  // instead of an empty value.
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
  // The step starts before the name is looked up. Were it opened after the check, another writer
  // could insert the same name between the check and the INSERT.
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
  // MAX without matching rows still returns one row, holding NULL, so the null test is the one
  // that notices a missing row. The throw comes before Commit.
  if (key.Eof() || key.FieldAt(0).IsNull())
    throw plat::Error("The new row of cube " + Cube.CubeID + " has no AutoID");
  const std::int64_t autoID = key.FieldAt(0).Value().AsInt64();
  key.Close();
  // Here the parameter CubeID carries the numeric AutoID, not the cube's name: the CubeId column
  // of the link table refers to the row's key. The INSERT of the group link below follows the same
  // rule.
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

bool ChangeCubeRow(const TRepositoryTables& Repository, const TListedCube& Cube,
                   const TCubeRowChange& Change) {
  plat::db::Connection& Db = Repository.Db;
  const std::string& table = Repository.Settings.CubeInfosTablename;
  const auto q = [&](const char* AName) { return Db.QuoteName(AName); };
  TUniqueNameStep step(Repository, table, Change.CubeID);
  // The row's own AutoID is handed over so that it does not count as a rival: a cube may keep its
  // name, or change only the case of its letters.
  if (FindNamedRow(Db, table, "AutoID", "CubeID", Change.CubeID, Cube.AutoID).Found)
    throw ENameTaken(CubeNameTakenMessage(Change.CubeID));
  // The name as the table holds it now, needed for the WHERE clause; none means the row is gone or
  // renamed, and the change is given up before anything is written.
  const std::optional<std::string> stored = ListedCubeName(Db, table, Cube);
  if (!stored) return false;
  plat::db::Params params{{"CubeID", plat::Variant(Change.CubeID)},
                          {"Description", plat::Variant(Change.Description)},
                          {"FactSourceID", plat::Variant(Change.FactSourceID)},
                          {"CubeIcon", plat::Variant(Change.CubeIcon)}};
  // ListedCubeWhere adds its own values to params, so it has to run before the statement is
  // executed with them.
  const std::string where = ListedCubeWhere(Db, Cube, *stored, params);
  // The text begins with a comma because it follows the last assignment of the SET list. Without
  // ClearLayout it is empty and the stored layout is not touched.
  const std::string layout = Change.ClearLayout ? ", " + q("CubeObject") + " = NULL" : "";
  if (Db.ExecSQL("UPDATE " + Db.QuoteName(table) + " SET " + q("CubeID") + " = :CubeID, " +
                     q("CubeDescription") + " = :Description, " + q("FactSourceID") +
                     " = :FactSourceID, " + q("CubeIcon") + " = :CubeIcon" + layout + where,
                 params) == 0)
    return false;
  step.Commit();
  return true;
}

// Works without a TUniqueNameStep, since no name is written; the WHERE clause alone ties the
// update to the listed row.
bool WriteCubeFilterExpression(plat::db::Connection& Db, const TGlobal& Settings,
                               const TListedCube& Cube, const std::string& FilterExpression) {
  const std::string& table = Settings.CubeInfosTablename;
  const std::optional<std::string> stored = ListedCubeName(Db, table, Cube);
  if (!stored) return false;
  plat::db::Params params{{"Filter", plat::Variant(FilterExpression)}};
  const std::string where = ListedCubeWhere(Db, Cube, *stored, params);
  // Writing the text the row already holds may give 0 here; the lookup below then still finds the
  // row and the result is true. If the row was deleted meanwhile, the count is 0, the lookup finds
  // nothing and the result is false.
  const std::int64_t changed =
      Db.ExecSQL("UPDATE " + Db.QuoteName(table) + " SET " + Db.QuoteName("FilterExpression") +
                     " = :Filter" + where,
                 params);
  // A server may count only the rows whose values really changed.
  return changed > 0 || ListedCubeName(Db, table, Cube).has_value();
}

bool DeleteCubeRow(const TRepositoryTables& Repository, const TListedCube& Cube) {
  plat::db::Connection& Db = Repository.Db;
  const TGlobal& settings = Repository.Settings;
  const std::string& table = settings.CubeInfosTablename;
  {
    // The inner block ends the step before any file is touched. Deleted files cannot be rolled
    // back, so they must wait until the rows are gone for good, and both early returns leave the
    // function without reaching them.
    TUniqueNameStep step(Repository, table, Cube.CubeID);
    const std::optional<std::string> stored = ListedCubeName(Db, table, Cube);
    if (!stored) return false;
    plat::db::Params params;
    const std::string where = ListedCubeWhere(Db, Cube, *stored, params);
    // The cube's row goes first: when no row matched, the function returns before the group links
    // of this AutoID are deleted.
    if (Db.ExecSQL("DELETE FROM " + Db.QuoteName(table) + where, params) == 0) return false;
    Db.ExecSQL("DELETE FROM " + Db.QuoteName(settings.UserGroupCubesTablename) + " WHERE " +
                   Db.QuoteName("CubeId") + " = :AutoID",
               {{"AutoID", plat::Variant(Cube.AutoID)}});
    step.Commit();
  }
  // By now the deletion is committed, so a failure while removing a file does not bring the row
  // back. A cube that was never cached or filtered simply has no file to remove.
  for (const std::string& file : {GetCubeCacheFilename(settings.CubeCachePath, Cube.CubeID),
                                  GetCubeFilterFilename(settings.CubeCachePath, Cube.CubeID)}) {
    if (plat::FileExists(file)) plat::DeleteFile(file);
  }
  return true;
}

void AddFactSourceRow(const TRepositoryTables& Repository, const std::string& Name,
                      const std::string& SqlQuery) {
  plat::db::Connection& Db = Repository.Db;
  const std::string& table = Repository.Settings.FactSourcesTablename;
  TUniqueNameStep step(Repository, table, Name);
  // No key is excluded from the search, as the new data source has no row of its own yet.
  if (FindNamedRow(Db, table, "FactSourceID", "Name", Name).Found)
    throw ENameTaken(DataSourceNameTakenMessage(Name));
  Db.ExecSQL("INSERT INTO " + Db.QuoteName(table) + " (" + Db.QuoteName("Name") + ", " +
                 Db.QuoteName("SqlQuery") + ") VALUES (:Name, :SqlQuery)",
             {{"Name", plat::Variant(Name)}, {"SqlQuery", plat::Variant(SqlQuery)}});
  step.Commit();
}

TNamedRow FindFactSourceRow(plat::db::Connection& Db, const TGlobal& Settings,
                            const std::string& Name) {
  return FindNamedRow(Db, Settings.FactSourcesTablename, "FactSourceID", "Name", Name);
}

namespace {

// The data source row Listed while it bears the listed name: the condition
// on its key and its name as stored, the values set in Params; none when it
// is gone or renamed.
std::optional<std::string> ListedSourceWhere(plat::db::Connection& Db, const std::string& Table,
                                             const TNamedRow& Listed, plat::db::Params& Params) {
  const std::optional<std::string> stored =
      ListedRowName(Db, Table, "FactSourceID", "Name", Listed.Key, Listed.Name);
  if (!stored) return std::nullopt;
  Params.Set("FactSourceID", plat::Variant(Listed.Key));
  std::string where = " WHERE " + Db.QuoteName("FactSourceID") + " = :FactSourceID";
  // A stored name that is not valid UTF-8 is not sent as a parameter. The key alone then selects
  // the row, whose name ListedRowName has compared just before.
  if (plat::IsValidUtf8(*stored)) {
    // Bound as StoredName because ChangeFactSourceRow already uses the parameter Name for the new
    // name in the same statement.
    Params.Set("StoredName", plat::Variant(*stored));
    where += " AND " + Db.QuoteName("Name") + " = :StoredName";
  }
  return where;
}

// "Sales, Stock and 3 more": at most ten names.
std::string NameList(const std::vector<std::string>& Names) {
  constexpr std::size_t cShown = 10;
  std::string text;
  for (std::size_t i = 0; i < Names.size() && i < cShown; ++i)
    text += (i == 0 ? "" : ", ") + Names[i];
  // Ten names are listed in full with no ending; for 13 names the first ten are followed by " and
  // 3 more".
  if (Names.size() > cShown) text += " and " + std::to_string(Names.size() - cShown) + " more";
  return text;
}

}  // namespace

bool ChangeFactSourceRow(const TRepositoryTables& Repository, const TNamedRow& Listed,
                         const std::string& Name, const std::string& SqlQuery) {
  plat::db::Connection& Db = Repository.Db;
  const std::string& table = Repository.Settings.FactSourcesTablename;
  TUniqueNameStep step(Repository, table, Name);
  // Passing Listed.Key keeps the data source from colliding with itself when only its SQL text
  // changes.
  if (FindNamedRow(Db, table, "FactSourceID", "Name", Name, Listed.Key).Found)
    throw ENameTaken(DataSourceNameTakenMessage(Name));
  plat::db::Params params{{"Name", plat::Variant(Name)}, {"SqlQuery", plat::Variant(SqlQuery)}};
  // Adds the key and the old name to the parameters that already hold the new values, so one set
  // serves both the SET list and the condition.
  const std::optional<std::string> where = ListedSourceWhere(Db, table, Listed, params);
  if (!where) return false;
  if (Db.ExecSQL("UPDATE " + Db.QuoteName(table) + " SET " + Db.QuoteName("Name") + " = :Name, " +
                     Db.QuoteName("SqlQuery") + " = :SqlQuery" + *where,
                 params) == 0)
    return false;
  step.Commit();
  return true;
}

bool DeleteFactSourceRow(const TRepositoryTables& Repository, const TNamedRow& Listed) {
  plat::db::Connection& Db = Repository.Db;
  const TGlobal& settings = Repository.Settings;
  const std::string& table = settings.FactSourcesTablename;
  // The step of the cube table: an add or a change of a cube waits.
  TUniqueNameStep step(Repository, settings.CubeInfosTablename, Listed.Name);
  plat::db::Params params;
  // The row is confirmed before its cubes are collected, so a data source that is gone or renamed
  // gives false and not a complaint about cubes that use it.
  const std::optional<std::string> where = ListedSourceWhere(Db, table, Listed, params);
  if (!where) return false;
  std::vector<std::string> cubes;
  {
    plat::db::Query q(&Db, "SELECT " + Db.QuoteName("CubeID") + " FROM " +
                               Db.QuoteName(settings.CubeInfosTablename) + " WHERE " +
                               Db.QuoteName("FactSourceID") + " = :FactSourceID ORDER BY " +
                               Db.QuoteName("AutoID"));
    q.GetParams().Set("FactSourceID", plat::Variant(Listed.Key));
    // Names are made well-formed UTF-8 because they go into the exception's message, not back into
    // a query. The enclosing block frees the query before the DELETE runs.
    for (q.Open(); !q.Eof(); q.Next())
      cubes.push_back(plat::WellFormedUtf8(q.FieldAt(0).AsString()));
  }
  // Cubes refer to the data source by key, so the check holds whatever its name. One cube gives
  // "the cube Sales uses it", two give "the cubes Sales, Stock use it". The throw leaves the step
  // uncommitted.
  if (!cubes.empty()) {
    throw EDataSourceInUse("The data source " + Listed.Name + " cannot be deleted: " +
                           (cubes.size() == 1 ? "the cube " : "the cubes ") + NameList(cubes) +
                           (cubes.size() == 1 ? " uses it" : " use it"));
  }
  if (Db.ExecSQL("DELETE FROM " + Db.QuoteName(table) + *where, params) == 0) return false;
  step.Commit();
  return true;
}
