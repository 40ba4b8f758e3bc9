#include "repository/global.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

// The trim policy: the freed bytes counted since the last trim, what the
// allocator held unused right after it, and whether a thread is trimming.
std::atomic<std::uint64_t> gFreedBytes{0};
std::atomic<std::uint64_t> gUnusedAfterTrim{0};
std::atomic<bool> gTrimming{false};
constexpr std::uint64_t cTrimAfterBytes = std::uint64_t{64} << 20;
// Measured growth is exact enough for a smaller step.
constexpr std::uint64_t cTrimAfterUnusedBytes = std::uint64_t{16} << 20;

std::once_flag gOnce;
std::unique_ptr<TGlobal> gGlobal;

void LoadProcessSettings(const std::string& folder) {
  // Both programs load their settings first: SQLite is set up here, before
  // any connection.
  plat::db::ConfigureSqlite();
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
  // A missing key is the default port; a text that is no number (an empty
  // one too) reads as either fallback.
  g->ListenerPortText = ini.ReadString("Params", "ListenerPort", "");
  g->ListenerPortReadable =
      !ini.ValueExists("Params", "ListenerPort") ||
      ini.ReadInteger("Params", "ListenerPort", 0) == ini.ReadInteger("Params", "ListenerPort", 1);
  g->BindAddress = ini.ReadString("Params", "BindAddress", "");
  g->BindAddressGiven = ini.ValueExists("Params", "BindAddress");
  g->PublicAddress = ini.ReadString("Params", "PublicAddress", "");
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
  g->RepositoryPool = ini.ReadBool("Params", "RepositoryPool", true);
  g->SqliteBusyTimeoutMs =
      ini.ReadInteger("Params", "SqliteBusyTimeoutMs", plat::db::kDefaultSqliteBusyTimeoutMs);
  if (g->SqliteBusyTimeoutMs < 0) g->SqliteBusyTimeoutMs = plat::db::kDefaultSqliteBusyTimeoutMs;
  for (const auto& [key, value] : {std::pair{"MaxGridCells", &g->MaxGridCells},
                                   {"MaxReportPages", &g->MaxReportPages},
                                   {"MaxResponseBytes", &g->MaxResponseBytes},
                                   {"MaxCallMemoryBytes", &g->MaxCallMemoryBytes},
                                   {"MaxServiceMemoryBytes", &g->MaxServiceMemoryBytes},
                                   {"MaxFilterConditions", &g->MaxFilterConditions}}) {
    if (const std::uint64_t read = ReadBytes(ini.ReadString("Params", key, ""))) *value = read;
  }
  if (g->MaxServiceMemoryBytes == 0) g->MaxServiceMemoryBytes = plat::os::PhysicalMemoryBytes() / 4;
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

namespace {

// What the calls freed: counted where it is known (cubes), and measured for
// everything else (grids, pages, documents, answers), as the memory the
// allocator keeps in RAM unused beyond what the last trim left.
void TrimUnderPolicy() {
  const std::uint64_t unused = plat::os::UnusedResidentBytes();
  const std::uint64_t before = gUnusedAfterTrim.load();
  if (gFreedBytes.load(std::memory_order_relaxed) <= cTrimAfterBytes &&
      unused <= before + cTrimAfterUnusedBytes)
    return;
  // One thread trims at a time; the others go on at once.
  bool idle = false;
  if (!gTrimming.compare_exchange_strong(idle, true)) return;
  gFreedBytes.store(0, std::memory_order_relaxed);
  TrimWorkingSet();
  gUnusedAfterTrim.store(plat::os::UnusedResidentBytes());
  gTrimming.store(false);
}

// An output's answer is freed only once it has been sent, after the output
// ended: the policy looks again a second after the last output, so that
// the memory of the last answers goes back too. One thread, started by the
// first output and ended with the process.
class TDeferredTrim {
 public:
  static TDeferredTrim& Instance() {
    static TDeferredTrim trim;
    return trim;
  }
  void Arm() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (FStop) return;
      FDue = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      FArmed = true;
      if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    }
    FWake.notify_one();
  }
  ~TDeferredTrim() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FWake.notify_one();
    if (FThread.joinable()) FThread.join();
  }

 private:
  TDeferredTrim() = default;
  void Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FStop) {
      if (!FArmed) {
        FWake.wait(lock);
        continue;
      }
      if (FWake.wait_until(lock, FDue) != std::cv_status::timeout || !FArmed ||
          std::chrono::steady_clock::now() < FDue)
        continue;
      FArmed = false;
      lock.unlock();
      TrimUnderPolicy();
      lock.lock();
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake;
  std::thread FThread;
  std::chrono::steady_clock::time_point FDue;
  bool FArmed = false;
  bool FStop = false;
};

}  // namespace

void TrimWorkingSet(const TGlobal& Settings) {
  if (!Settings.TrimPolicy) {
    TrimWorkingSet();
    return;
  }
  TrimUnderPolicy();
  TDeferredTrim::Instance().Arm();
}
