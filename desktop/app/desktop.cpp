/*
 * Ties the process settings and the repository session to the running application. Construction
 * registers two callbacks, one that finds message texts and one that lists the files save dialogs
 * must not overwrite; destruction withdraws the second. Changes to settings files pass through one
 * routine that reads, changes and writes.
 */
#include "desktop/app/desktop.h"

#include "desktop/app/repository_session.h"
#include "engine/cube/base/resources.h"
#include "platform/os/own_files.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/application.h"
#include "repository/messages.h"

TDesktop::TDesktop(TGlobal& ASettings)
    : Settings(ASettings), FRepository(std::make_unique<TRepositorySession>(ASettings)) {
  if (auto* app = plat::widgets::TApplication::Instance()) {
    // The lookup keeps this pointer, so the messages object must outlive the application's use of
    // it, and Settings.MultiLang must be set before a desktop is constructed.
    const TMessages* messages = &Settings.MultiLang->LanguageMessages();
    app->SetMessageLookup([messages](const std::string& ID) { return messages->Find(ID); });
  }
  // No save dialog of the program writes over one of these.
  plat::os::SetOwnFileLister([this] { return OwnFiles(); });
}

TDesktop::~TDesktop() {
  // The lister holds this desktop's address, so it is withdrawn before the members it reads are
  // destroyed.
  plat::os::SetOwnFileLister({});
}

// Built anew on each call, so a changed LocalDbFilename or server database counts from the next
// call on.
std::vector<plat::os::OwnFile> TDesktop::OwnFiles() const {
  std::vector<plat::os::OwnFile> files = {
      {ProgramIniFile(), "the program settings file"},
      {FRepository->ServerSettingsFile(), "the server settings file"},
      {Settings.ApplicationPath + std::string(LocalMultiLanguageName), "the language file"}};
  // A SQLite database with the journal files beside it.
  const auto database = [&files](const std::string& APath, const std::string& AWhat) {
    // Without this test an unset path would add entries made of bare suffixes such as -wal.
    if (APath.empty()) return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      files.push_back({APath + suffix, AWhat});
  };
  database(Settings.LocalDbFilename, "the local repository");
  const TDatabaseInfo& server = FRepository->DbInfo();
  if (server.GetDbType() == dtSQLite) {
    // In server mode the one file holds the repository and the facts.
    database(server.Database,
             Settings.DataMode == dmServer ? "the repository" : "the fact database");
  }
  return files;
}

TMessages& TDesktop::Messages() const {
  return Settings.MultiLang->LanguageMessages();
}

// No separator is inserted, so ApplicationPath has to end with one.
std::string TDesktop::ProgramIniFile() const {
  return Settings.ApplicationPath + std::string(LocalIniFile);
}

void TDesktop::UpdateProgramIni(const std::function<void(plat::IniFile&)>& Change) const {
  UpdateIniFile(ProgramIniFile(), Change);
}

void TDesktop::UpdateIniFile(const std::string& Path,
                             const std::function<void(plat::IniFile&)>& Change) {
  plat::IniFile ini(Path);
  // If Change throws, the write below is not reached.
  Change(ini);
  ini.UpdatePrivateFile();
}

void LoadGridTexts(const TGlobal& Settings) {
  plxResources().LoadFromFile(Settings.ApplicationPath + "Grid_" + Settings.CurrentLanguage +
                              ".xml");
}

// For example, 3, 1, 0 and 42 give "v3.1.0 build 42".
std::string FormatVersionText(int Major, int Minor, int Release, int Build) {
  return "v" + std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release) +
         " build " + std::to_string(Build);
}

std::string GetVersionText() {
  return FormatVersionText(PLX_VERSION_MAJOR, PLX_VERSION_MINOR, PLX_VERSION_RELEASE,
                           PLX_VERSION_BUILD);
}
