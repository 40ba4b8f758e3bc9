#include "repository/global.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/db/sqlite_open.h"
#include "platform/os/process.h"
#include "platform/rtl/error.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"

namespace {

std::string FromProgramFolder(const std::string& folder, const std::string& path) {
  return !path.empty() && path.front() == '/' ? path : folder + path;
}

// A byte count; anything but digits is 0 (the default).
std::uint64_t ReadBytes(const std::string& text) {
  if (text.empty() || text.size() > 19) return 0;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The trim policy's count of freed bytes and the time of the last trim.
std::atomic<std::uint64_t> gFreedBytes{0};
std::atomic<std::int64_t> gLastTrimMs{-1000000};
constexpr std::uint64_t cTrimAfterBytes = std::uint64_t{64} << 20;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::once_flag gOnce;
std::unique_ptr<TGlobal> gGlobal;

void LoadProcessSettings(const std::string& folder) {
  gGlobal = TGlobal::Load(folder);
  plat::db::SetSqliteBusyTimeout(gGlobal->SqliteBusyTimeoutMs);
}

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
  // A text that is no number reads as either fallback.
  g->ListenerPortText = ini.ReadString("Params", "ListenerPort", "");
  g->ListenerPortReadable =
      ini.ReadInteger("Params", "ListenerPort", 0) == ini.ReadInteger("Params", "ListenerPort", 1);
  g->BindAddress = ini.ReadString("Params", "BindAddress", "");
  g->BindAddressGiven = ini.ValueExists("Params", "BindAddress");
  g->AdminPasswordHash = ini.ReadString("Params", "AdminPasswordHash", "");
  g->SetDataMode(static_cast<TDataMode>(ini.ReadInteger("Params", "Mode", 0) & 0xFF));
  g->CubePool = ini.ReadBool("Params", "CubePool", true);
  g->CubePoolCopiesPerCube = std::max(0, ini.ReadInteger("Params", "CubePoolCopiesPerCube", 0));
  g->CubePoolMaxBytes = ReadBytes(ini.ReadString("Params", "CubePoolMaxBytes", ""));
  g->CubePoolIdleSeconds = ini.ReadInteger("Params", "CubePoolIdleSeconds", 300);
  if (g->CubePoolIdleSeconds <= 0) g->CubePoolIdleSeconds = 300;
  g->CubePoolSlices = ini.ReadBool("Params", "CubePoolSlices", true);
  g->CredentialCache = ini.ReadBool("Params", "CredentialCache", true);
  g->TrimPolicy = ini.ReadBool("Params", "TrimPolicy", true);
  g->SqliteBusyTimeoutMs =
      ini.ReadInteger("Params", "SqliteBusyTimeoutMs", plat::db::kDefaultSqliteBusyTimeoutMs);
  if (g->SqliteBusyTimeoutMs < 0) g->SqliteBusyTimeoutMs = plat::db::kDefaultSqliteBusyTimeoutMs;
  for (const auto& [key, value] : {std::pair{"MaxGridCells", &g->MaxGridCells},
                                   {"MaxReportPages", &g->MaxReportPages},
                                   {"MaxResponseBytes", &g->MaxResponseBytes},
                                   {"MaxCallMemoryBytes", &g->MaxCallMemoryBytes}}) {
    if (const std::uint64_t read = ReadBytes(ini.ReadString("Params", key, ""))) *value = read;
  }
  const std::int32_t key = ini.ReadInteger("Params", "EncKey", cDefaultEncKey);
  g->ENC_KEY = key >= 0 && key <= 0xFFFF ? static_cast<std::uint16_t>(key) : cDefaultEncKey;
  return g;
}

void TGlobal::SetCachePath(const std::string& CachePath) {
  CubeCachePath = CachePath.empty()
                      ? ApplicationPath + "Cache/"
                      : plat::JoinPath(FromProgramFolder(ApplicationPath, CachePath), "");
}

void TGlobal::SetLocalDataPath(const std::string& LocalDataPath) {
  LocalDbFilename =
      plat::JoinPath(FromProgramFolder(ApplicationPath, LocalDataPath), std::string(LocalDbName));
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
    LoadProcessSettings(AApplicationPath);
    loaded = true;
  });
  if (!loaded) throw plat::Error("The process settings are already loaded");
}

TGlobal& Global() {
  std::call_once(gOnce, [] { LoadProcessSettings(plat::ProgramFolder()); });
  return *gGlobal;
}

void TrimWorkingSet() {
  plat::os::TrimMemory();
}

void NoteMemoryFreed(std::uint64_t Bytes) {
  gFreedBytes.fetch_add(Bytes, std::memory_order_relaxed);
}

void TrimWorkingSet(const TGlobal& Settings) {
  if (!Settings.TrimPolicy) {
    TrimWorkingSet();
    return;
  }
  if (gFreedBytes.load(std::memory_order_relaxed) <= cTrimAfterBytes) return;
  std::int64_t last = gLastTrimMs.load();
  const std::int64_t now = NowMs();
  // One thread wins the second; the others go on at once.
  if (now - last < 1000 || !gLastTrimMs.compare_exchange_strong(last, now)) return;
  gFreedBytes.store(0, std::memory_order_relaxed);
  TrimWorkingSet();
}
