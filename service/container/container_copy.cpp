// The whole local repository file copied to the server's config table and
// back. Only administrators reach these (the operation layer checks).

#include <new>

#include "platform/db/sqlite.h"
#include "platform/rtl/error.h"
#include "repository/repository_copy.h"
#include "service/container/cube_container.h"

namespace {

const TDatabaseInfo& ServerSettings(const TDatabaseInfo* info) {
  if (info == nullptr) throw plat::Error("The server settings could not be read");
  return *info;
}

// A copy that did nothing is the error line the log keeps and a fault that
// tells the caller why: an administrator must not be told it was made. The
// reasons are those of the file, SQLite or the server, never the settings'
// password or connection text.
[[noreturn]] void CopyFailed(const TCubeContainer& Container, const std::string& What,
                             const std::exception& Error) {
  Container.WriteLog(What + "\r\n" + Error.what(), kdError);
  throw plat::Error(What + ": " + Error.what());
}

}  // namespace

void TCubeContainer::CommitChanges() {
  TRepositoryCopy copy(ServerSettings(FDbInfo.get()));
  copy.EnsureConfigTable();
  try {
    // The snapshot reads the file through SQLite's locks, so the repository
    // connection may stay open meanwhile.
    copy.Upload(FSettings.LocalDbFilename);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    CopyFailed(*this, "Error committing changes to server", e);
  }
}

void TCubeContainer::GetLatestChanges() {
  FTablesOpen = false;
  FConfigDatabase->Close();
  try {
    try {
      TRepositoryCopy copy(ServerSettings(FDbInfo.get()));
      copy.Download(FSettings.LocalDbFilename);
    } catch (...) {
      ReopenRepository();
      throw;
    }
    ReopenRepository();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    CopyFailed(*this, "Error retrieving latest changes from server", e);
  }
}

void TCubeContainer::ReopenRepository() {
  // In local mode the connection is the downloaded file again; in server
  // mode it stays on the server, where the repository lives.
  if (FSettings.DataMode == dmLocal) {
    FLease = nullptr;
    FConfigDatabase =
        std::make_unique<plat::db::SqliteConnection>(FSettings.LocalDbFilename, /*create=*/false);
  }
  FConfigDatabase->Open();
  OpenTables();
}
