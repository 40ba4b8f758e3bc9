#pragma once
// TPellandrixSvc: the service module of the program Pellandrix2Services. It
// owns the HTTP server with the SOAP web module in front of the operation
// layer, starts and stops it, and writes its own lines (server started, a
// failed start, disposal) to svc.log in the program folder and to the log
// view. The lines of the calls go to the log view only.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http/server.h"
#include "platform/rtl/memory_budget.h"
#include "platform/soap/dispatcher.h"
#include "repository/global.h"
#include "service/container/service_log.h"
#include "service/intf/services_invoker.h"

class TPellandrixSvc {
 public:
  explicit TPellandrixSvc(const TGlobal& Settings = Global());
  // Writes "Disposing service", then stops the server.
  ~TPellandrixSvc();
  TPellandrixSvc(const TPellandrixSvc&) = delete;
  TPellandrixSvc& operator=(const TPellandrixSvc&) = delete;

  // Listens on BindAddress (every local address when empty) and
  // ListenerPort (0: any free port); nothing when already active. Before it
  // listens: a ListenerPort outside 0 to 65535 is refused, connection
  // settings that cannot be read are written as one error line naming the
  // file, a SQLite server repository that does not exist is made (calls
  // never make one: a file gone while the service runs is their error), an
  // unfinished write a killed download left in the local repository file is
  // rolled back, and the cache folder's abandoned temporary files are
  // removed. The
  // line "Listening on http://<address>:<port>/ (<why that address>)"
  // follows "Pellandrix WebServer started". A failure to listen is written
  // as an information line with the error's text and leaves the server
  // inactive.
  void StartServer();
  // Tells the calls in progress to stop (each ends at its next step with
  // its error form, platform/rtl/call_limits.h), then closes the listener
  // and every connection once they ended.
  void StopServer();
  bool Active() const { return FServer->Active(); }
  unsigned short Port() const { return FServer->Port(); }

  // One line to svc.log (appended, the file made mode 0640, under an
  // exclusive lock: one writer at a time, also among processes of the same
  // program folder) and to the log view, if one is set.
  void WriteLog(const std::string& Message, TkdLogType Level);
  // One line to the svc.log of a program folder, for what fails before a
  // module exists (settings that cannot be read).
  static void WriteLogFile(const std::string& ProgramFolder, const std::string& Message,
                           TkdLogType Level);
  void SetLogMemo(TLogView* View) { FLogMemo = View; }

 private:
  void CheckConnectionSettings();
  void CreateRepositoryFile();
  void RecoverLocalRepository();
  void RemoveCacheLeftovers();

  const TGlobal& FSettings;
  // Set while the server stops: the calls look at it between their steps.
  std::atomic<bool> FStopping{false};
  // What all requests may hold at once (MaxServiceMemoryBytes).
  plat::MemoryBudget FMemory;
  TPellandrixInvoker FInvoker;
  plat::soap::WebModule FWebModule;
  std::unique_ptr<plat::http::Server> FServer;
  TLogView* FLogMemo = nullptr;
  std::mutex FLogMutex;
};
