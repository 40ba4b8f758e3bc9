/*
 * Turns group and cube names into row keys, and counts, adds and deletes the link rows that join
 * the two. A caller gets the keys from the Find functions first, then hands them to the link
 * functions, which bind them as :Group and :Cube. Counting and deleting share one WHERE clause, so
 * both address the same rows.
 */
#include "desktop/app/cube_links.h"

#include "repository/global.h"
#include "workspace/cube_list.h"

namespace {

// Starts with a space because it is appended straight after a quoted table name. The statement
// that uses it must bind both Group and Cube.
std::string PairCondition(plat::db::Connection& Db) {
  return " WHERE " + Db.QuoteName("UserGroupsId") + " = :Group AND " + Db.QuoteName("CubeId") +
         " = :Cube";
}

}  // namespace

std::int64_t FindGroupID(plat::db::Connection& Db, const TGlobal& Settings,
                         const std::string& GroupName) {
  return FindNamedRow(Db, Settings.UserGroupsTablename, "ID", "Name", GroupName).Key;
}

std::int64_t FindCubeAutoID(plat::db::Connection& Db, const TGlobal& Settings,
                            const std::string& CubeName) {
  return FindCubeRow(Db, Settings.CubeInfosTablename, CubeName).Key;
}

std::set<std::string> FoldedCubeNames(plat::db::Connection& Db, const TGlobal& Settings) {
  plat::db::Query q(&Db, "SELECT " + Db.QuoteName("CubeID") + " FROM " +
                             Db.QuoteName(Settings.CubeInfosTablename));
  std::set<std::string> names;
  // CubeIDs that differ just in letter case, such as Sales and SALES, become one entry, so look a
  // name up by its NameKey.
  for (q.Open(); !q.Eof(); q.Next()) names.insert(NameKey(q.FieldAt(0).AsString()));
  return names;
}

std::int64_t CountCubeLinks(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t GroupID,
                            std::int64_t CubeAutoID) {
  plat::db::Query q(&Db, "SELECT COUNT(*) FROM " + Db.QuoteName(Settings.UserGroupCubesTablename) +
                             PairCondition(Db));
  q.GetParams().Set("Group", GroupID);
  q.GetParams().Set("Cube", CubeAutoID);
  q.Open();
  // COUNT(*) without GROUP BY gives one row even when nothing matches, so no Eof test is needed.
  return q.FieldAt(0).Value().AsInt64();
}

void AddCubeLink(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t GroupID,
                 std::int64_t CubeAutoID) {
  plat::db::Params p;
  p.Set("Group", GroupID);
  p.Set("Cube", CubeAutoID);
  Db.ExecSQL("INSERT INTO " + Db.QuoteName(Settings.UserGroupCubesTablename) + " (" +
                 Db.QuoteName("UserGroupsId") + ", " + Db.QuoteName("CubeId") +
                 ") VALUES (:Group, :Cube)",
             p);
}

// Duplicate links of the pair go too; a pair without links matches no row.
void DeleteCubeLink(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t GroupID,
                    std::int64_t CubeAutoID) {
  plat::db::Params p;
  p.Set("Group", GroupID);
  p.Set("Cube", CubeAutoID);
  Db.ExecSQL("DELETE FROM " + Db.QuoteName(Settings.UserGroupCubesTablename) + PairCondition(Db),
             p);
}
