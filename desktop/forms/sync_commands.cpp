#include "desktop/forms/sync_commands.h"

#include <functional>
#include <new>

#include "desktop/app/desktop.h"
#include "desktop/app/main_window.h"
#include "desktop/app/progress_form.h"
#include "desktop/app/repository_session.h"
#include "desktop/forms/local_repository.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/message_box.h"
#include "repository/messages.h"
#include "repository/repository_copy.h"
#include "repository/repository_sync.h"

using namespace plat::widgets;

namespace {

bool IsAdministrator(const TDesktop& Desktop) {
  const TUserInfo* user = Desktop.CurrentUser.get();
  if (user != nullptr && user->UserGroup().IsAdmin) return true;
  ShowMessage(kSyncNeedsAdministrator);
  return false;
}

// The question before a command: a warning for the snapshots, a
// confirmation for the copy of the whole file.
bool Confirmed(const std::string& Question, bool Warning) {
  return MessageBox(Question, Warning ? "Warning" : "Confirm",
                    Warning ? TMsgIcon::Warning : TMsgIcon::Question, TMsgButtons::YesNo) == mrYes;
}

// The repository's cube records and the main window's list from its tables
// again.
void RefillCubeList(TDesktop& Desktop) {
  Desktop.Repository().FillCubeInfoList();
  Desktop.MainWindow()->FillCubeListView();
}

// A snapshot in one direction under the progress window; its error is
// shown with its text alone once the window has closed.
// `Ready` (after the question) says whether the snapshot can go on.
template <typename F>
void RunSnapshot(
    TDesktop& Desktop, const std::string& Question, const char* Progress, F&& Snapshot,
    const std::function<bool()>& Ready = [] { return true; }) {
  if (!IsAdministrator(Desktop)) return;
  if (!Confirmed(Question, true)) return;
  if (!Ready()) return;
  try {
    TProgressForm window;
    const TProgressScope progress(window, QString::fromLatin1(Progress));
    Snapshot(Desktop.Repository().DbInfo());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return;
  }
  RefillCubeList(Desktop);
}

}  // namespace

void CopyCubesToServer(TDesktop& Desktop) {
  const std::string& local = Desktop.Settings.LocalDbFilename;
  RunSnapshot(Desktop, Desktop.Messages().ConfirmCommitChanges,
              "Snapshot cube data from local to server", [&](const TDatabaseInfo& server) {
                if (!plat::FileExists(local))
                  throw plat::Error("The local repository \"" + local + "\" does not exist.");
                SnapshotLocalToServer(local, server);
              });
}

void CopyCubesFromServer(TDesktop& Desktop) {
  const std::string& local = Desktop.Settings.LocalDbFilename;
  // The snapshot's target is made first when there is none.
  RunSnapshot(
      Desktop, Desktop.Messages().ConfirmGetLatest, "Snapshot cube data from server to local",
      [&](const TDatabaseInfo& server) { SnapshotServerToLocal(server, local); },
      [&] { return OfferLocalRepository(Desktop); });
}

void CommitChanges(TDesktop& Desktop) {
  if (!IsAdministrator(Desktop)) return;
  if (!Confirmed(Desktop.Messages().ConfirmCommitChanges, false)) return;
  // A failure to connect or to create the table is the program-wide
  // handler's to show.
  TRepositoryCopy copy(Desktop.Repository().DbInfo());
  copy.EnsureConfigTable();
  try {
    copy.Upload(Desktop.Settings.LocalDbFilename);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error commiting changes to server\r\n") + e.what());
  }
}

void GetLatestChanges(TDesktop& Desktop) {
  if (!IsAdministrator(Desktop)) return;
  if (!Confirmed(Desktop.Messages().ConfirmGetLatest, false)) return;
  try {
    TRepositoryCopy copy(Desktop.Repository().DbInfo());
    copy.Download(Desktop.Settings.LocalDbFilename);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error retrieving latest changes from server\r\n") + e.what());
    return;
  }
  RefillCubeList(Desktop);
}
