// The main window's repository synchronisation actions: snapshots of the
// data sources and cubes between the local file and the server, and the
// whole local repository file to the server's config table and back
// (sync_commands.h).

#include "desktop/forms/main_form.h"
#include "desktop/forms/sync_commands.h"

void TMainForm::CopyCubesToServerExecute() {
  CopyCubesToServer(FDesktop);
}
void TMainForm::CopyCubesFromServerExecute() {
  CopyCubesFromServer(FDesktop);
}
void TMainForm::CommitChangesExecute() {
  CommitChanges(FDesktop);
}
void TMainForm::GetLatestChangesExecute() {
  GetLatestChanges(FDesktop);
}
