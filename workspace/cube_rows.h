#pragma once
// Adding, changing and deleting the rows of cubes and data sources in the
// repository, as both programs do it.
//
// A cube's name and a data source's name are unique in their tables, letter
// case ignored: every write that gives a row a name checks it and writes in
// one step no other writer splits (TUniqueNameStep), and a name another row
// bears is refused with ENameTaken.
//
// Older programs left group links behind when they deleted a cube, and cube
// tables whose key is a plain INTEGER PRIMARY KEY give a deleted cube's
// AutoID to the next new cube: so the links that name the new row's AutoID
// go in the same transaction as the row is added, before the creator's own
// link is written, and the new cube is held by no group but its creator's.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "workspace/cube_list.h"
#include "workspace/unique_names.h"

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

// The messages of a name another row bears, as the service's clients know them.
std::string CubeNameTakenMessage(const std::string& CubeName);
std::string DataSourceNameTakenMessage(const std::string& DataSourceName);

// In one step: refuses a CubeID another cube bears (ENameTaken, with
// CubeNameTakenMessage), inserts the row, deletes every group link that
// names its AutoID, and links it to the group OwnerGroupID when that is
// above 0 (a creator outside the administrators). Returns the new row's
// AutoID. A failure leaves the tables as they were.
std::int64_t AddCubeRow(const TRepositoryTables& Repository, const TNewCubeRow& Cube,
                        std::int64_t OwnerGroupID);

// What the cube dialog changes in a cube's row.
struct TCubeRowChange {
  std::string CubeID;
  std::string Description;
  std::int64_t FactSourceID = 0;
  std::int32_t CubeIcon = 0;
  // The stored layout fits another data source no more: it goes.
  bool ClearLayout = false;
};

// In one step: refuses a CubeID another cube than Cube bears (ENameTaken,
// with CubeNameTakenMessage), then writes the change into the row Cube
// listed. False, with nothing written, when that row is gone or bears
// another name than it was listed with.
bool ChangeCubeRow(const TRepositoryTables& Repository, const TListedCube& Cube,
                   const TCubeRowChange& Change);

// Writes the cube's date filter text into the row Cube listed; false, with
// nothing written, when that row is gone or renamed.
bool WriteCubeFilterExpression(plat::db::Connection& Db, const TGlobal& Settings,
                               const TListedCube& Cube, const std::string& FilterExpression);

// In one step: deletes the row Cube listed and every group link that names
// its AutoID (a later row that gets the same AutoID inherits no group), then
// the cube's cache and filter files, named by its CubeID in the settings'
// cache folder, where they exist. False, with nothing deleted, when the row
// is gone or bears another name than it was listed with; a failure of the
// step raises and leaves the tables and the files as they were.
bool DeleteCubeRow(const TRepositoryTables& Repository, const TListedCube& Cube);

// In one step: refuses a Name another data source bears (ENameTaken, with
// DataSourceNameTakenMessage), then inserts the row; its key comes from the
// table's identity.
void AddFactSourceRow(const TRepositoryTables& Repository, const std::string& Name,
                      const std::string& SqlQuery);

// The data source row of the name (Key: its FactSourceID), by FindNamedRow's
// rule: the one rule for a data source's name wherever a program looks one
// up or checks one.
TNamedRow FindFactSourceRow(plat::db::Connection& Db, const TGlobal& Settings,
                            const std::string& Name);

// In one step: refuses a Name another data source than the row Listed
// (Key: FactSourceID, Name: as listed) bears (ENameTaken), then writes Name
// and SqlQuery into that row. False, with nothing written, when the row is
// gone or bears another name than it was listed with.
bool ChangeFactSourceRow(const TRepositoryTables& Repository, const TNamedRow& Listed,
                         const std::string& Name, const std::string& SqlQuery);

// A data source that cube rows use is not deleted: their cubes would be in
// no list, their names still taken.
class EDataSourceInUse : public plat::Error {
 public:
  using Error::Error;
};

// In one step with the writers of cube rows (none can give a cube this data
// source meanwhile): refuses the data source that cube rows name
// (EDataSourceInUse, naming them in AutoID order), else deletes the row
// Listed. False, with nothing deleted, when the row is gone or bears another
// name than it was listed with.
bool DeleteFactSourceRow(const TRepositoryTables& Repository, const TNamedRow& Listed);
