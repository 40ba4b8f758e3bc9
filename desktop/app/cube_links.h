#pragma once
// The repository's group-to-cube links as the desktop reads and writes them:
// a link row holds the group's ID and the cube row's AutoID. Names are
// found as workspace/cube_list.h finds them; every value is bound. No Qt.

#include <cstdint>
#include <set>
#include <string>

#include "platform/db/connection.h"

class TGlobal;

// The ID of the group whose Name is spelt as the name, else of the first
// whose Name equals it with letter case ignored; 0 when none.
std::int64_t FindGroupID(plat::db::Connection& Db, const TGlobal& Settings,
                         const std::string& GroupName);
// The AutoID of the cube row whose CubeID is spelt as the name, else of the
// first that equals it with letter case ignored; 0 when none.
std::int64_t FindCubeAutoID(plat::db::Connection& Db, const TGlobal& Settings,
                            const std::string& CubeName);
// The CubeID of every cube row, case folded as the lookups by name compare.
std::set<std::string> FoldedCubeNames(plat::db::Connection& Db, const TGlobal& Settings);
// The number of links of the pair.
std::int64_t CountCubeLinks(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t GroupID,
                            std::int64_t CubeAutoID);
void AddCubeLink(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t GroupID,
                 std::int64_t CubeAutoID);
// Deletes the links of the pair.
void DeleteCubeLink(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t GroupID,
                    std::int64_t CubeAutoID);
