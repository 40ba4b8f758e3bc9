/*
 * Replaces the data sources and cubes of one repository with those of another. The two entry
 * points open both sides and differ in which one is the source; CopySnapshot then empties the
 * target tables and refills them, data sources first, inside a transaction on each side. Data
 * sources are copied by three fixed column names, cubes by column position.
 */
#include "repository/repository_sync.h"

#include <vector>

#include "platform/db/sqlite.h"
#include "platform/rtl/error.h"

namespace {

// Runs `Work` in a transaction of the connection: committed when it returns,
// rolled back when it raises (the first error is the one that reaches the
// caller).
template <typename F>
void InTransaction(plat::db::Connection& c, F&& Work) {
  // Starting stays outside the try, as a failed start leaves nothing to roll back. Commit stays
  // inside, so a failed commit is rolled back too.
  c.StartTransaction();
  try {
    Work();
    c.Commit();
  } catch (...) {
    try {
      c.Rollback();
    } catch (const std::exception&) {
      // A lost connection has rolled back by itself.
    }
    throw;
  }
}

std::vector<std::string> ColumnsOf(plat::db::Connection& c, const std::string& Table) {
  // The condition matches no row, yet the result still describes the columns in table order, so no
  // server-specific catalog query is needed.
  plat::db::Query q(&c, "SELECT * FROM " + c.QuoteName(Table) + " WHERE 1=0");
  q.Open();
  std::vector<std::string> names;
  for (int i = 0; i < q.FieldCount(); ++i) names.push_back(q.FieldAt(i).FieldName());
  return names;
}

void CopyFactSources(plat::db::Connection& Source, const std::string& From,
                     plat::db::Connection& Target, TDatabaseType TargetKind,
                     const std::string& To) {
  // Quoting differs between kinds of server, so the list is built once for each connection. Its
  // order must match the FieldAt indexes 0 to 2 in the loop below.
  const auto columns = [](const plat::db::Connection& c) {
    return c.QuoteName("FactSourceID") + "," + c.QuoteName("Name") + "," + c.QuoteName("SqlQuery");
  };
  plat::db::Query rows(
      &Source, "SELECT " + columns(Source) + " FROM " + Source.QuoteName(From) + " ORDER BY 1");
  rows.Open();
  const std::string table = Target.QuoteName(To);
  const bool identityInsert = TargetKind == dtMsSql;
  if (identityInsert) Target.ExecDirect("SET IDENTITY_INSERT " + table + " ON");
  const std::string insert =
      "INSERT INTO " + table + " (" + columns(Target) + ") VALUES (:FactSourceID,:Name,:SqlQuery)";
  for (; !rows.Eof(); rows.Next()) {
    plat::db::Params values;
    values.Set("FactSourceID", rows.FieldAt(0).Value());
    values.Set("Name", rows.FieldAt(1).Value());
    values.Set("SqlQuery", rows.FieldAt(2).Value());
    Target.ExecSQL(insert, values);
  }
  // SQL Server allows this setting on one table per session at a time, so it is switched off once
  // the rows are in.
  if (identityInsert) Target.ExecDirect("SET IDENTITY_INSERT " + table + " OFF");
}

void CopyCubes(plat::db::Connection& Source, const std::string& From, plat::db::Connection& Target,
               const std::string& To) {
  // Column i of the source goes into column i of the target whatever their names, and only the
  // number of columns is compared. Both tables must therefore keep their columns in the same
  // order.
  const std::vector<std::string> columns = ColumnsOf(Target, To);
  plat::db::Query rows(&Source, "SELECT * FROM " + Source.QuoteName(From) + " ORDER BY 1");
  rows.Open();
  if (rows.FieldCount() != static_cast<int>(columns.size())) {
    throw plat::Error("The cube tables differ: " + From + " has " +
                      std::to_string(rows.FieldCount()) + " columns, " + To + " has " +
                      std::to_string(columns.size()));
  }
  // Every column but the first, the key the target assigns.
  std::string names, placeholders;
  // For a target of three columns this gives the quoted names of the second and third and the
  // placeholders ":V1,:V2". Numbered placeholders stay valid whatever characters a column name
  // holds.
  for (std::size_t i = 1; i < columns.size(); ++i) {
    if (i > 1) {
      names += ",";
      placeholders += ",";
    }
    names += Target.QuoteName(columns[i]);
    placeholders += ":V" + std::to_string(i);
  }
  const std::string insert =
      "INSERT INTO " + Target.QuoteName(To) + " (" + names + ") VALUES (" + placeholders + ")";
  for (; !rows.Eof(); rows.Next()) {
    plat::db::Params values;
    // Uses the same indexes as the placeholders: V1 takes source field 1, and field 0, the old
    // key, is left behind.
    for (std::size_t i = 1; i < columns.size(); ++i)
      values.Set("V" + std::to_string(i), rows.FieldAt(static_cast<int>(i)).Value());
    Target.ExecSQL(insert, values);
  }
}

}  // namespace

void CopySnapshot(plat::db::Connection& Source, const TSnapshotTables& SourceTables,
                  plat::db::Connection& Target, TDatabaseType TargetKind,
                  const TSnapshotTables& TargetTables) {
  // The source is read in one transaction too, so both tables are read as
  // they stood at one moment.
  InTransaction(Source, [&] {
    // The target's transaction lies within the source's, so it commits or rolls back while the
    // source's is still open. An error in a copy passes through both handlers and undoes the
    // deletes along with the inserts.
    InTransaction(Target, [&] {
      // The old rows go first because data sources are inserted with their own keys, which would
      // collide with equal keys still in the table.
      Target.ExecSQL("DELETE FROM " + Target.QuoteName(TargetTables.CubeInfos));
      Target.ExecSQL("DELETE FROM " + Target.QuoteName(TargetTables.FactSources));
      CopyFactSources(Source, SourceTables.FactSources, Target, TargetKind,
                      TargetTables.FactSources);
      CopyCubes(Source, SourceTables.CubeInfos, Target, TargetTables.CubeInfos);
    });
  });
}

void SnapshotLocalToServer(const std::string& LocalDbFilename, const TDatabaseInfo& DbInfo) {
  plat::db::SqliteConnection local(LocalDbFilename, false);
  // An error on the local file ends the call before a server connection is made.
  local.Open();
  const auto server = DbInfo.GetFDConnection();
  server->Open();
  CopySnapshot(local, kLocalSnapshotTables, *server, DbInfo.GetDbType(), kServerSnapshotTables);
}

void SnapshotServerToLocal(const TDatabaseInfo& DbInfo, const std::string& LocalDbFilename) {
  const auto server = DbInfo.GetFDConnection();
  server->Open();
  plat::db::SqliteConnection local(LocalDbFilename, false);
  local.Open();
  // With dtSQLite as the target kind, CopyFactSources sends no IDENTITY_INSERT; SQLite accepts
  // explicit keys as they come.
  CopySnapshot(*server, kServerSnapshotTables, local, dtSQLite, kLocalSnapshotTables);
}
