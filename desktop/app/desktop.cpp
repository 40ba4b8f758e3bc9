#include "desktop/app/desktop.h"

#include <sys/stat.h>

#include "desktop/designer/query_designer.h"
#include "desktop/designer/query_designer_dialog.h"
#include "desktop/designer/query_designer_form.h"
#include "desktop/forms/about_form.h"
#include "desktop/forms/add_cube_form.h"
#include "desktop/forms/administration_form.h"
#include "desktop/forms/config_form.h"
#include "desktop/forms/cube_icons_form.h"
#include "desktop/forms/login_form.h"
#include "desktop/forms/main_form.h"
#include "desktop/forms/query_editor_form.h"
#include "desktop/forms/splash_form.h"
#include "engine/cube/base/resources.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/application.h"
#include "repository/messages.h"

namespace {

// Runs a window's creation handler as a window system would: an error is
// shown, and the program goes on with the window as far as it got.
void RunCreate(plat::widgets::TForm& Form, const std::function<void()>& Create) {
  try {
    Create();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    if (auto* app = plat::widgets::TApplication::Instance()) {
      app->HandleException(&Form, e);
    } else {
      throw;
    }
  }
}

}  // namespace

TDesktop::TDesktop(TGlobal& ASettings) : Settings(ASettings) {
  if (auto* app = plat::widgets::TApplication::Instance()) {
    const TMessages* messages = &Settings.MultiLang->LanguageMessages();
    app->SetMessageLookup([messages](const std::string& ID) { return messages->Find(ID); });
  }
}

TDesktop::~TDesktop() {
  FAdministrationForm.reset();
  FSplashForm.reset();
  FLoginForm.reset();
  FCubeIconsForm.reset();
  FQueryDesignerDialog.reset();
  FQueryDesignerForm.reset();
  FAboutForm.reset();
  FQueryEditorForm.reset();
  FAddCubeForm.reset();
  FConfigForm.reset();
  FMainForm.reset();
}

void TDesktop::CreateWindows() {
  FMainForm = std::make_unique<TMainForm>(*this);
  RunCreate(*FMainForm, [this] { FMainForm->FormCreate(); });
  FConfigForm = std::make_unique<TConfigForm>(*this);
  FAddCubeForm = std::make_unique<TAddCubeForm>(*this);
  FQueryEditorForm = std::make_unique<TQueryEditorForm>(*this);
  FAboutForm = std::make_unique<TAboutForm>();
  FQueryDesignerForm = std::make_unique<TQueryDesignerForm>(*this);
  FQueryDesignerDialog = std::make_unique<TQueryDesignerDialog>();
  FQueryDesignerForm->QueryDesigner->SetRelationDialog(FQueryDesignerDialog.get());
  FCubeIconsForm = std::make_unique<TCubeIconsForm>(*this);
  RunCreate(*FCubeIconsForm, [this] { FCubeIconsForm->FormCreate(); });
  FLoginForm = std::make_unique<TLoginForm>(*this);
  FSplashForm = std::make_unique<TSplashForm>();
  FAdministrationForm = std::make_unique<TAdministrationForm>(*this);
  RunCreate(*FAdministrationForm, [this] { FAdministrationForm->FormCreate(); });
}

TMessages& TDesktop::Messages() const {
  return Settings.MultiLang->LanguageMessages();
}

std::string TDesktop::ProgramIniFile() const {
  return Settings.ApplicationPath + std::string(LocalIniFile);
}

std::string TDesktop::ServerSettingsFile() const {
  return Settings.ApplicationPath + std::string(LocalConfigName);
}

void TDesktop::UpdateProgramIni(const std::function<void(plat::IniFile&)>& Change) const {
  UpdateIniFile(ProgramIniFile(), Change);
}

void TDesktop::UpdateIniFile(const std::string& Path,
                             const std::function<void(plat::IniFile&)>& Change) {
  plat::IniFile ini(Path);
  Change(ini);
  // The replacement takes the mode of the file it replaces.
  if (plat::FileExists(Path)) ::chmod(Path.c_str(), 0600);
  ini.UpdateFile(0600);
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
