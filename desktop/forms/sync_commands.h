#pragma once
// The main window's repository synchronisation commands, between the local
// repository file (LocalDbFilename) and the server named by the main
// window's DbInfo:
//   CopyCubesToServer    the local data sources and cubes replace the
//                        server's (a warning, Yes/No, first);
//   CopyCubesFromServer  the server's replace the local file's (likewise);
//   CommitChanges        the whole local file is stored in the server's
//                        config table, created when missing (a
//                        confirmation, Yes/No, first);
//   GetLatestChanges     the stored copy replaces the local file, and the
//                        cube list shows the new content (likewise).
// Each runs only when the user answers Yes, and only for an administrator:
// anyone else is told so and nothing is asked or changed. A snapshot or a
// copy that fails leaves its target as it was (repository_sync.h,
// repository_copy.h) and shows the error; the repository connection of the
// main window stays open throughout, as both read and write the local file
// through SQLite's own locks. Commit Changes lets a failure to connect or to
// create the config table reach the program-wide error handler.

#include <string>

class TDesktop;

// What a user outside the administrators' group is told.
inline constexpr const char* kSyncNeedsAdministrator =
    "Only administrators can synchronise the repository";

void CopyCubesToServer(TDesktop& Desktop);
void CopyCubesFromServer(TDesktop& Desktop);
void CommitChanges(TDesktop& Desktop);
void GetLatestChanges(TDesktop& Desktop);
