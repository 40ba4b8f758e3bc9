#pragma once
// Adding and deleting a cube's row in the repository, as both programs do
// it. Older
// programs left group links behind when they deleted a cube, and cube tables
// whose key is a plain INTEGER PRIMARY KEY give a deleted cube's AutoID to
// the next new cube: so the links that name the new row's AutoID go in the
// same transaction as the row is added, before the creator's own link is
// written, and the new cube is held by no group but its creator's.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/connection.h"

class TGlobal;

struct TNewCubeRow {
  std::string CubeID;
  std::string Description;
  std::int64_t FactSourceID = 0;
  std::int32_t CubeIcon = 0;
  // Left out of the row when empty.
  std::string FilterExpression;
  std::vector<std::uint8_t> CubeObject;
};

// In one transaction on the caller's connection: inserts the row, deletes
// every group link that names its AutoID, and links it to the group
// OwnerGroupID when that is above 0 (a creator outside the administrators).
// Returns the new row's AutoID. A failure leaves the tables as they were.
// Table names from Settings.
std::int64_t AddCubeRow(plat::db::Connection& Db, const TGlobal& Settings, const TNewCubeRow& Cube,
                        std::int64_t OwnerGroupID);

// Deletes the cube row AutoID and every group link that names it, in one
// transaction on the caller's connection (a later row that gets the same
// AutoID inherits no group), then the cube's cache and filter files, named
// by CubeID in Settings' cache folder, where they exist. A failure of the
// transaction raises and leaves the tables and the files as they were.
void DeleteCubeRow(plat::db::Connection& Db, const TGlobal& Settings, std::int64_t AutoID,
                   const std::string& CubeID);
