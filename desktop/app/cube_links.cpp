#include "desktop/app/cube_links.h"

#include "platform/locale/collation.h"
#include "repository/global.h"

namespace {

// The key of the row whose text column is spelt as the name; without one,
// of the first row that equals it with letter case ignored.
std::int64_t FindByName(plat::db::Connection& Db, const std::string& Table, const char* Key,
                        const char* Column, const std::string& Name) {
  plat::db::Query q(&Db, "SELECT " + Db.QuoteName(Key) + ", " + Db.QuoteName(Column) + " FROM " +
                             Db.QuoteName(Table) + " ORDER BY " + Db.QuoteName(Key));
  q.Open();
  const std::string wanted = plat::FoldCase(Name);
  std::int64_t folded = 0;
  for (; !q.Eof(); q.Next()) {
    if (q.FieldAt(0).IsNull()) continue;
    const std::string text = q.FieldAt(1).AsString();
    if (text == Name) return q.FieldAt(0).Value().AsInt64();
    if (folded == 0 && plat::FoldCase(text) == wanted) folded = q.FieldAt(0).Value().AsInt64();
  }
  return folded;
}

std::string PairCondition(plat::db::Connection& Db) {
  return " WHERE " + Db.QuoteName("UserGroupsId") + " = :Group AND " + Db.QuoteName("CubeId") +
         " = :Cube";
}

}  // namespace

std::int64_t FindGroupID(plat::db::Connection& Db, const TGlobal& Settings,
                         const std::string& GroupName) {
  return FindByName(Db, Settings.UserGroupsTablename, "ID", "Name", GroupName);
}

std::int64_t FindCubeAutoID(plat::db::Connection& Db, const TGlobal& Settings,
                            const std::string& CubeName) {
  return FindByName(Db, Settings.CubeInfosTablename, "AutoID", "CubeID", CubeName);
}

std::set<std::string> FoldedCubeNames(plat::db::Connection& Db, const TGlobal& Settings) {
  plat::db::Query q(&Db, "SELECT " + Db.QuoteName("CubeID") + " FROM " +
                             Db.QuoteName(Settings.CubeInfosTablename));
  std::set<std::string> names;
  for (q.Open(); !q.Eof(); q.Next()) names.insert(plat::FoldCase(q.FieldAt(0).AsString()));
  return names;
}

std::int64_t CountCubeLinks(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t GroupID,
                            std::int64_t CubeAutoID) {
  plat::db::Query q(&Db, "SELECT COUNT(*) FROM " + Db.QuoteName(Settings.UserGroupCubesTablename) +
                             PairCondition(Db));
  q.GetParams().Set("Group", GroupID);
  q.GetParams().Set("Cube", CubeAutoID);
  q.Open();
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

void DeleteCubeLink(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t GroupID,
                    std::int64_t CubeAutoID) {
  plat::db::Params p;
  p.Set("Group", GroupID);
  p.Set("Cube", CubeAutoID);
  Db.ExecSQL("DELETE FROM " + Db.QuoteName(Settings.UserGroupCubesTablename) + PairCondition(Db),
             p);
}
