#include "service/host/pellandrix_svc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/db/connection_pool.h"
#include "platform/db/driver_connection.h"
#include "platform/db/sqlite.h"
#include "platform/http/message.h"
#include "platform/os/process.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/error.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"
#include "repository/database_info.h"
#include "service/impl/pellandrix_services.h"

namespace {

constexpr char cLogFileName[] = "svc.log";

void AppendToFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (fd < 0) throw plat::EFileError("Cannot open " + path + ": " + std::strerror(errno));
  // One writer at a time, also among processes of the same program folder.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      throw plat::EFileError("Cannot write " + path + ": " + std::strerror(err));
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// The names the WSDL may give clients for this server: the machine's own
// (with the port it listens on) and the public address of the settings (as
// it is written there, its port too).
plat::soap::DispatcherOptions WebModuleOptions(const TGlobal& Settings) {
  plat::soap::DispatcherOptions options;
  options.ServerNames = plat::os::MachineNames();
  const std::string address = plat::soap::ValidHost(Settings.PublicAddress);
  if (!address.empty()) options.PublicAddresses.push_back(address);
  return options;
}

plat::http::ServerOptions ServerOptions(plat::MemoryBudget& Memory) {
  plat::http::ServerOptions options;
  options.Memory = &Memory;
  return options;
}

}  // namespace

TPellandrixSvc::TPellandrixSvc(const TGlobal& Settings)
    : FSettings(Settings),
      FMemory(Settings.MaxServiceMemoryBytes, "MaxServiceMemoryBytes"),
      FInvoker([this, &Settings] {
        return std::make_unique<TPellandrixServices>(Settings, &FStopping);
      }),
      FWebModule(PellandrixServicesContract(), FInvoker, WebModuleOptions(Settings)),
      FServer(std::make_unique<plat::http::Server>(FWebModule, ServerOptions(FMemory))) {}

TPellandrixSvc::~TPellandrixSvc() {
  try {
    WriteLog("Disposing service", kdInfo);
  } catch (const std::exception&) {
    // The module goes all the same.
  }
  StopServer();
}

void TPellandrixSvc::StartServer() {
  if (FServer->Active()) return;
  try {
    FServer->Stop();
    const std::int32_t port = FSettings.ListenerPort;
    // 0 asks the system for any free port; anything outside a port number,
    // or no number at all, is refused rather than cut to one or taken for
    // the default.
    const std::string rule =
        ": ListenerPort in " + std::string(LocalIniFile) + " must be 1 to 65535 (0: any free port)";
    if (!FSettings.ListenerPortReadable)
      throw plat::Error("Cannot listen on port '" + plat::Excerpt(FSettings.ListenerPortText) +
                        "'" + rule);
    if (port < 0 || port > 65535)
      throw plat::Error("Cannot listen on port " + std::to_string(port) + rule);
    CheckConnectionSettings();
    CreateRepositoryFile();
    RecoverLocalRepository();
    RemoveCacheLeftovers();
    const std::string error =
        FServer->Start(FSettings.BindAddress, static_cast<unsigned short>(port));
    if (!error.empty()) throw plat::Error(error);
    WriteLog("Pellandrix WebServer started", kdInfo);
    const std::string ini(LocalIniFile);
    const std::string host =
        FSettings.BindAddress.empty() ? "0.0.0.0" : plat::http::UrlHost(FSettings.BindAddress);
    const std::string why = !FSettings.BindAddress.empty() ? "BindAddress in " + ini
                            : FSettings.BindAddressGiven
                                ? "every local address: BindAddress in " + ini + " is empty"
                                : "every local address: " + ini + " names no BindAddress";
    WriteLog(
        "Listening on http://" + host + ":" + std::to_string(FServer->Port()) + "/ (" + why + ")",
        kdInfo);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    WriteLog(e.what(), kdInfo);
  }
}

void TPellandrixSvc::CheckConnectionSettings() {
  // Every call reads the file again; this line tells at once why they would
  // all answer that the service cannot use its repository settings.
  const std::string file = FSettings.ApplicationPath + std::string(LocalConfigName);
  try {
    TDatabaseInfo info(FSettings.ENC_KEY);
    info.LoadFromFile(file);
    if (!info.KnownDbType()) {
      throw plat::Error("DbType '" + plat::Excerpt(info.DbType) +
                        "' is no database kind (mssql, mysql, sqlite or ora)");
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    WriteLog("The connection settings " + file + " cannot be used: " + e.what(), kdError);
  }
}

void TPellandrixSvc::CreateRepositoryFile() {
  // A SQLite server repository that does not exist yet is made here, once,
  // empty (the first call creates and seeds its tables); calls never make
  // one.
  if (FSettings.DataMode == dmLocal) return;
  const std::string settings = FSettings.ApplicationPath + std::string(LocalConfigName);
  std::string file;
  try {
    TDatabaseInfo info(FSettings.ENC_KEY);
    info.LoadFromFile(settings);
    if (info.GetDbType() != dtSQLite || !info.KnownDbType()) return;
    std::unique_ptr<plat::db::DriverConnection> repository = info.GetFDConnection();
    file = plat::db::SqliteFileOf(repository->Params());
    if (file.empty() || plat::FileExists(file)) return;
    repository->EditParams().Journal = plat::db::SqliteJournal::WriteAheadLog;
    repository->Open();
    repository->Close();
    // For the log view only: svc.log keeps the start, a failed start and
    // the disposal.
    if (FLogMemo != nullptr)
      FLogMemo->Append(LogLine("Created the repository file " + file, kdInfo), kdInfo);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // Told by CheckConnectionSettings when the settings do not read.
    if (!file.empty())
      WriteLog("The repository file " + file + " cannot be created: " + e.what(), kdError);
  }
}

void TPellandrixSvc::RecoverLocalRepository() {
  // A download killed part-way leaves the journal of its unfinished write
  // beside the local file: rolled back here, at the file's first read, the
  // file is the one from before the download, and no journal is left.
  const std::string& file = FSettings.LocalDbFilename;
  if (file.empty() || !plat::FileExists(file + "-journal")) return;
  try {
    plat::db::SqliteConnection local(file, /*create=*/false, plat::db::SqliteJournal::AsItIs);
    local.GetTableNames();
    local.Close();
    if (!plat::FileExists(file + "-journal") && FLogMemo != nullptr) {
      FLogMemo->Append(
          LogLine("Rolled back an unfinished write of the local repository " + file, kdInfo),
          kdInfo);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    WriteLog("The local repository " + file + " cannot be read: " + e.what(), kdError);
  }
}

void TPellandrixSvc::RemoveCacheLeftovers() {
  // Temporary cache files of writers that were killed, held by no one.
  const std::size_t removed = plat::RemoveAbandonedTempFiles(FSettings.CubeCachePath);
  if (removed > 0) {
    WriteLog("Removed " + std::to_string(removed) + " abandoned temporary file(s) from " +
                 FSettings.CubeCachePath,
             kdInfo);
  }
}

void TPellandrixSvc::StopServer() {
  FStopping = true;
  FServer->Stop();
  // No call runs now: the kept repository connections close, so SQLite
  // files are left whole, with no -wal or -shm file beside them.
  plat::db::ConnectionPool::Process().Clear();
  FStopping = false;
}

void TPellandrixSvc::WriteLog(const std::string& Message, TkdLogType Level) {
  const std::string line = LogLine(Message, Level);
  {
    // Lines from two threads of this module never interleave in the file.
    std::lock_guard lock(FLogMutex);
    AppendToFile(FSettings.ApplicationPath + cLogFileName, line + "\n");
  }
  if (FLogMemo != nullptr) FLogMemo->Append(line, Level);
}

void TPellandrixSvc::WriteLogFile(const std::string& ProgramFolder, const std::string& Message,
                                  TkdLogType Level) {
  AppendToFile(plat::JoinPath(ProgramFolder, cLogFileName), LogLine(Message, Level) + "\n");
}
