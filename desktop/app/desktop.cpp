#include "desktop/app/desktop.h"

#include "desktop/app/repository_session.h"
#include "engine/cube/base/resources.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/application.h"
#include "repository/messages.h"

TDesktop::TDesktop(TGlobal& ASettings)
    : Settings(ASettings), FRepository(std::make_unique<TRepositorySession>(ASettings)) {
  if (auto* app = plat::widgets::TApplication::Instance()) {
    const TMessages* messages = &Settings.MultiLang->LanguageMessages();
    app->SetMessageLookup([messages](const std::string& ID) { return messages->Find(ID); });
  }
}

TDesktop::~TDesktop() = default;

TMessages& TDesktop::Messages() const {
  return Settings.MultiLang->LanguageMessages();
}

std::string TDesktop::ProgramIniFile() const {
  return Settings.ApplicationPath + std::string(LocalIniFile);
}

void TDesktop::UpdateProgramIni(const std::function<void(plat::IniFile&)>& Change) const {
  UpdateIniFile(ProgramIniFile(), Change);
}

void TDesktop::UpdateIniFile(const std::string& Path,
                             const std::function<void(plat::IniFile&)>& Change) {
  plat::IniFile ini(Path);
  Change(ini);
  ini.UpdatePrivateFile();
}

void LoadGridTexts(const TGlobal& Settings) {
  plxResources().LoadFromFile(Settings.ApplicationPath + "Grid_" + Settings.CurrentLanguage +
                              ".xml");
}

std::string FormatVersionText(int Major, int Minor, int Release, int Build) {
  return "v" + std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release) +
         " build " + std::to_string(Build);
}

std::string GetVersionText() {
  return FormatVersionText(PLX_VERSION_MAJOR, PLX_VERSION_MINOR, PLX_VERSION_RELEASE,
                           PLX_VERSION_BUILD);
}
