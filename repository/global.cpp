#include "repository/global.h"

#include <mutex>

#include "platform/os/process.h"
#include "platform/rtl/error.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"

namespace {

std::string FromProgramFolder(const std::string& folder, const std::string& path) {
  return !path.empty() && path.front() == '/' ? path : folder + path;
}

std::once_flag gOnce;
std::unique_ptr<TGlobal> gGlobal;

}  // namespace

std::unique_ptr<TGlobal> TGlobal::Load(const std::string& AApplicationPath) {
  auto g = std::make_unique<TGlobal>();
  g->ApplicationPath = plat::IncludeTrailingPathDelimiter(AApplicationPath);
  const std::string& app = g->ApplicationPath;
  g->MultiLang = std::make_unique<TMultilanguage>();
  const std::string language = app + std::string(LocalMultiLanguageName);
  if (plat::FileExists(language)) g->MultiLang->LoadFromFile(language);

  const plat::IniFile ini(app + std::string(LocalIniFile));
  g->SetCachePath(ini.ReadString("Params", "CachePath", ""));
  g->SetLocalDataPath(ini.ReadString("Params", "LocalDataPath", ""));
  g->UseCaching = ini.ReadBool("Params", "UseCaching", true);
  g->ListenerPort = ini.ReadInteger("Params", "ListenerPort", 8888);
  g->BindAddress = ini.ReadString("Params", "BindAddress", "");
  g->AdminPasswordHash = ini.ReadString("Params", "AdminPasswordHash", "");
  g->SetDataMode(static_cast<TDataMode>(ini.ReadInteger("Params", "Mode", 0) & 0xFF));
  const std::int32_t key = ini.ReadInteger("Params", "EncKey", cDefaultEncKey);
  g->ENC_KEY = key >= 0 && key <= 0xFFFF ? static_cast<std::uint16_t>(key) : cDefaultEncKey;
  return g;
}

void TGlobal::SetCachePath(const std::string& CachePath) {
  CubeCachePath = CachePath.empty() ? ApplicationPath + "Cache/"
                                    : FromProgramFolder(ApplicationPath, CachePath) + "/";
}

void TGlobal::SetLocalDataPath(const std::string& LocalDataPath) {
  LocalDbFilename = FromProgramFolder(ApplicationPath, LocalDataPath) + std::string(LocalDbName);
}

void TGlobal::SetDataMode(TDataMode Mode) {
  DataMode = Mode;
  const bool local = Mode == dmLocal;
  CubeInfosTablename = local ? "CubeInfos" : "PellandrixCubeInfos";
  FactSourcesTablename = local ? "FactSources" : "PellandrixFactSources";
  UserGroupsTablename = local ? "UserGroups" : "PellandrixUserGroups";
  UsersTablename = local ? "Users" : "PellandrixUsers";
  UserGroupCubesTablename = local ? "UserGroupsCubes" : "PellandrixUserGroupsCubes";
}

void InitGlobal(const std::string& AApplicationPath) {
  bool loaded = false;
  std::call_once(gOnce, [&] {
    gGlobal = TGlobal::Load(AApplicationPath);
    loaded = true;
  });
  if (!loaded) throw plat::Error("The process settings are already loaded");
}

TGlobal& Global() {
  std::call_once(gOnce, [] { gGlobal = TGlobal::Load(plat::ProgramFolder()); });
  return *gGlobal;
}

void TrimWorkingSet() {
  plat::os::TrimMemory();
}
