#pragma once
// Saving a cube's layout, the CubeObject of its row in the cube table, so that
// no edit is lost when several writers change the same cube: inside one
// process the writers of one cube take turns (TCubeLayoutLock), and between
// processes (a second service, the desktop program) the write is a
// compare-and-swap: it takes effect only while the row still holds the
// layout the edit was made on. The CubeObject column itself is compared, so
// repositories and programs that know no other column read and write it as
// before.
//
// Every function works on the caller's repository connection and opens
// none of its own.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/rtl/error.h"
#include "repository/database_info.h"
#include "workspace/cube_list.h"
#include "workspace/turns.h"

class TGlobal;

// The cube table of one repository as a layout store.
struct TLayoutTable {
  plat::db::Connection& Db;
  std::string TableName;
  // How blobs compare in SQL on this kind of server.
  TDatabaseType Kind = dtSQLite;
  // Names the repository, so that the lock of a cube is the lock of that
  // cube in that repository (RepositoryKey).
  std::string RepositoryKey;
};

// The name of the repository a program with these settings works on (the
// local file, or the server's kind, address and database).
std::string RepositoryKey(const TGlobal& Settings, const TDatabaseInfo* ServerSettings);
// The kind of database it is: the local file is SQLite, a server database
// of the kind of ServerSettings (none: SQLite).
TDatabaseType RepositoryKind(const TGlobal& Settings, const TDatabaseInfo* ServerSettings);

// The cube table TableName on the repository connection Db of a program with
// these settings: the local file is SQLite, a server database of the kind
// of ServerSettings (none: SQLite).
TLayoutTable CubeLayoutTable(plat::db::Connection& Db, const std::string& TableName,
                             const TGlobal& Settings, const TDatabaseInfo* ServerSettings);

// The turn of one writer at one cube's layout in this process, held from
// its construction to its end (a TTurn). Cube names compare ignoring letter
// case, as the cube's row is found (workspace/cube_list.h). A call told to
// stop while it waits raises plat::ECancelled (platform/rtl/call_limits.h).
class TCubeLayoutLock {
 public:
  TCubeLayoutLock(const std::string& RepositoryKey, const std::string& CubeID);

  // The turns held or waited for now (TTurn::Entries).
  static std::size_t Entries();

 private:
  TTurn FTurn;
};

enum class TLayoutSaveResult {
  Saved,
  // The row holds another layout than the one the edit was made on.
  Changed,
  // The cube's row is gone, or bears another name than it was listed with.
  NoSuchRow,
};

// A save that failed: the database refused it, or other programs changed
// the layout each time an edit was saved again. Nothing was written.
class ELayoutSaveError : public plat::Error {
 public:
  using Error::Error;
};

// The row a writer listed (TListedCube, workspace/cube_list.h): found only
// while it is there under the listed name.
struct TStoredLayout {
  bool Found = false;
  std::int64_t AutoID = 0;
  std::string StoredName;           // its CubeID as stored
  std::vector<std::uint8_t> Bytes;  // empty: no layout stored
};
TStoredLayout ReadCubeLayout(const TLayoutTable& Table, const TListedCube& Cube);

// Writes Layout when the cube's row still holds Expected (an empty Expected
// stands for no layout) and its name, in the cube's turn.
TLayoutSaveResult SaveCubeLayout(const TLayoutTable& Table, const TListedCube& Cube,
                                 const std::vector<std::uint8_t>& Expected,
                                 const std::vector<std::uint8_t>& Layout);

// How often EditCubeLayout applies an edit in all when other programs keep
// changing the layout under it (after each lost turn it waits a little
// longer, up to 64 ms).
inline constexpr int cLayoutSaveAttempts = 16;

// In the cube's turn: reads the stored layout, gives it to Edit, which
// returns the layout to store, and saves that by compare-and-swap; when
// another program changed the row meanwhile, the edit is applied again to
// the layout read anew, at most cLayoutSaveAttempts times in all, then
// ELayoutSaveError. An error of Edit passes as it is, with nothing written.
// Saved or NoSuchRow.
TLayoutSaveResult EditCubeLayout(
    const TLayoutTable& Table, const TListedCube& Cube,
    const std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& Stored)>& Edit);
