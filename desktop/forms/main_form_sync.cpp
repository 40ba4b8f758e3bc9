// The main window's repository synchronisation actions: snapshots of the
// data sources and cubes between the local file and the server, and the
// whole local repository file to the server's config table and back.

#include "desktop/forms/main_form.h"

// Synchronisation is not part of the program yet: the actions do nothing.
void TMainForm::CopyCubesToServerExecute() {}
void TMainForm::CopyCubesFromServerExecute() {}
void TMainForm::CommitChangesExecute() {}
void TMainForm::GetLatestChangesExecute() {}
