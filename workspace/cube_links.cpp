/*
 * Looks up groups and cubes and reads, adds and deletes the rows that link them. The look-ups each
 * run a plain query, while both writers pass through InPairStep, which opens a step named after
 * the pair, checks that the listed cube still bears its name, and only then runs the writer's own
 * statement. The writer's result decides the outcome: Done commits the step, and any other result
 * leaves it uncommitted.
 */
#include "workspace/cube_links.h"

#include "repository/global.h"

namespace {

// Begins with a space so that it can follow a table name directly. Whoever uses it must bind both
// Group and Cube.
std::string PairCondition(plat::db::Connection& Db) {
  return " WHERE " + Db.QuoteName("UserGroupsId") + " = :Group AND " + Db.QuoteName("CubeId") +
         " = :Cube";
}

std::int64_t CountLinks(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t GroupID,
                        std::int64_t CubeAutoID) {
  // COUNT(*) gives one row even when nothing matches, so the field is read without a test for Eof.
  plat::db::Query q(&Db, "SELECT COUNT(*) FROM " + Db.QuoteName(Settings.UserGroupCubesTablename) +
                             PairCondition(Db));
  q.GetParams().Set("Group", GroupID);
  q.GetParams().Set("Cube", CubeAutoID);
  q.Open();
  return q.FieldAt(0).Value().AsInt64();
}

// The step of one pair: no other writer of links of the pair splits the
// check and the write.
std::string PairName(std::int64_t GroupID, const TListedCube& Cube) {
  // The colon keeps pairs apart: group 1 with cube 23 gives 1:23, group 12 with cube 3 gives 12:3.
  return std::to_string(GroupID) + ":" + std::to_string(Cube.AutoID);
}

}  // namespace

std::int64_t FindGroupID(plat::db::Connection& Db, const TGlobal& Settings,
                         const std::string& GroupName) {
  return FindNamedRow(Db, Settings.UserGroupsTablename, "ID", "Name", GroupName).Key;
}

std::set<std::string> FoldedCubeNames(plat::db::Connection& Db, const TGlobal& Settings) {
  plat::db::Query q(&Db, "SELECT " + Db.QuoteName("CubeID") + " FROM " +
                             Db.QuoteName(Settings.CubeInfosTablename));
  std::set<std::string> names;
  // Names that differ only in letter case become one entry, so a name must pass through NameKey
  // before it is looked up in the set.
  for (q.Open(); !q.Eof(); q.Next()) names.insert(NameKey(q.FieldAt(0).AsString()));
  return names;
}

std::vector<std::int64_t> LinkedCubes(plat::db::Connection& Db, const TGlobal& Settings,
                                      std::int64_t GroupID) {
  plat::db::Query q(&Db, "SELECT " + Db.QuoteName("CubeId") + " FROM " +
                             Db.QuoteName(Settings.UserGroupCubesTablename) + " WHERE " +
                             Db.QuoteName("UserGroupsId") + " = :Group ORDER BY " +
                             Db.QuoteName("ID"));
  q.GetParams().Set("Group", GroupID);
  std::vector<std::int64_t> cubes;
  for (q.Open(); !q.Eof(); q.Next()) {
    // A link without a cube is passed over, while a cube linked twice is listed twice.
    if (!q.FieldAt(0).IsNull()) cubes.push_back(q.FieldAt(0).Value().AsInt64());
  }
  return cubes;
}

namespace {

// In the step of the pair, while the listed cube's row bears its name: the
// write, kept when it says Done.
template <class Write>
TLinkResult InPairStep(const TRepositoryTables& ARepository, std::int64_t AGroupID,
                       const TListedCube& ACube, Write&& AWrite) {
  const TGlobal& settings = ARepository.Settings;
  // The step opens before the cube's name is checked, so that this check and the write belong to
  // the same step.
  TUniqueNameStep step(ARepository, settings.UserGroupCubesTablename, PairName(AGroupID, ACube));
  if (!ListedCubeName(ARepository.Db, settings.CubeInfosTablename, ACube))
    return TLinkResult::CubeGone;
  const plat::db::Params pair{{"Group", plat::Variant(AGroupID)},
                              {"Cube", plat::Variant(ACube.AutoID)}};
  const TLinkResult result =
      AWrite(ARepository.Db, ARepository.Db.QuoteName(settings.UserGroupCubesTablename), pair);
  if (result == TLinkResult::Done) step.Commit();
  return result;
}

}  // namespace

TLinkResult AddCubeLink(const TRepositoryTables& Repository, std::int64_t GroupID,
                        const TListedCube& Cube) {
  return InPairStep(
      Repository, GroupID, Cube,
      [&](plat::db::Connection& Db, const std::string& ALinks, const plat::db::Params& APair) {
        // Counted inside the step: outside it, two writers could both find 0 and both insert the
        // pair.
        if (CountLinks(Db, Repository.Settings, GroupID, Cube.AutoID) > 0)
          return TLinkResult::Unchanged;
        Db.ExecSQL("INSERT INTO " + ALinks + " (" + Db.QuoteName("UserGroupsId") + ", " +
                       Db.QuoteName("CubeId") + ") VALUES (:Group, :Cube)",
                   APair);
        return TLinkResult::Done;
      });
}

TLinkResult DeleteCubeLink(const TRepositoryTables& Repository, std::int64_t GroupID,
                           const TListedCube& Cube) {
  return InPairStep(
      Repository, GroupID, Cube,
      [&](plat::db::Connection& Db, const std::string& ALinks, const plat::db::Params& APair) {
        // The number of deleted rows decides the result: 0 means there was no link, and a pair
        // stored twice loses both rows and counts as Done.
        return Db.ExecSQL("DELETE FROM " + ALinks + PairCondition(Db), APair) == 0
                   ? TLinkResult::Unchanged
                   : TLinkResult::Done;
      });
}
