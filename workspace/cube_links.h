#pragma once
// The repository's group-to-cube links as the programs read and write them:
// a link row holds the group's ID and the cube row's AutoID. A link is
// written for the cube row a program listed (TListedCube) and only while
// that row bears the listed name, in one step with the check that the pair
// is not linked yet; every value is bound.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "workspace/cube_list.h"
#include "workspace/unique_names.h"

class TGlobal;

// The ID of the group whose Name is spelt as the name, else of the first
// whose Name equals it with letter case ignored (FindNamedRow); 0 when none.
std::int64_t FindGroupID(plat::db::Connection& Db, const TGlobal& Settings,
                         const std::string& GroupName);
// The CubeID of every cube row, case folded as the look-ups by name compare.
std::set<std::string> FoldedCubeNames(plat::db::Connection& Db, const TGlobal& Settings);
// The AutoIDs the group's links name, in the order of the links.
std::vector<std::int64_t> LinkedCubes(plat::db::Connection& Db, const TGlobal& Settings,
                                      std::int64_t GroupID);

enum class TLinkResult {
  Done,
  // Adding: the pair is linked already; removing: it is not linked.
  Unchanged,
  // The listed cube's row is gone or bears another name now.
  CubeGone,
};

// In one step: links the group to the listed cube when it is not linked yet.
TLinkResult AddCubeLink(const TRepositoryTables& Repository, std::int64_t GroupID,
                        const TListedCube& Cube);
// In one step: deletes the pair's links when the listed cube is still there.
TLinkResult DeleteCubeLink(const TRepositoryTables& Repository, std::int64_t GroupID,
                           const TListedCube& Cube);
