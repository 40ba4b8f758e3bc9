#pragma once
// The process-wide settings of both programs: the files kept beside the
// program, the settings read once from Pellandrix.ini at start, the data mode
// and the repository table names that follow from it, and the language file.
// Set up before anything else runs and read-only afterwards, except
// CurrentLanguage, which the desktop changes on its main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/sqlite_open.h"
#include "repository/multilanguage.h"

inline constexpr std::string_view LocalDbName = "Pellandrix.spn";
inline constexpr std::string_view LocalConfigName = "Pellandrix.xpn";
inline constexpr std::string_view LocalMultiLanguageName = "Language.xml";
inline constexpr std::string_view LocalIniFile = "Pellandrix.ini";
inline constexpr std::string_view CubeExtension = ".cube";
inline constexpr std::string_view NewLine = "\r\n";
// The cipher key when the settings name none ([Params] EncKey).
inline constexpr std::uint16_t cDefaultEncKey = 8147;

// Held as one byte: a Mode of 2 stays 2 (and keeps the server table names).
enum TDataMode : std::uint8_t { dmLocal = 0, dmServer = 1 };

class TGlobal {
 public:
  // The start-up steps against a program folder: the language file when it
  // exists (its read errors propagate), then Pellandrix.ini (missing keys and
  // a missing file give the defaults).
  static std::unique_ptr<TGlobal> Load(const std::string& AApplicationPath);

  std::string ApplicationPath;  // with a trailing '/'
  // CachePath with one trailing '/'; without a CachePath, the folder
  // "Cache/" in the program folder. A relative path counts from the program
  // folder.
  std::string CubeCachePath;
  // The file "Pellandrix.spn" in the folder LocalDataPath (with or without
  // a trailing '/', plat::JoinPath); a relative path counts from the program
  // folder, none is the program folder.
  std::string LocalDbFilename;
  bool UseCaching = true;
  std::int32_t ListenerPort = 8888;
  // Whether the ListenerPort key, when given, is a number; its text as
  // written, for the message when it is not.
  bool ListenerPortReadable = true;
  std::string ListenerPortText;
  // [Params] BindAddress: the address the service listens on; empty for
  // every local address. BindAddressGiven: whether the key is in the file.
  std::string BindAddress;
  bool BindAddressGiven = false;
  // [Params] PublicAddress: "host[:port]" that clients reach the service by
  // besides the machine's own names (a proxy's, a public name); a request
  // whose Host header names its host gets it, port and all, as the WSDL's
  // endpoint, one naming the machine gets the port the service listens on.
  // Empty (or no host and port): none.
  std::string PublicAddress;
  // [Params] AdminPasswordHash: the stored form (password_hash.h) of the
  // initial password of the user "admin" that a new server repository is
  // seeded with. None is built in: without it the seeded user cannot log in.
  std::string AdminPasswordHash;
  TDataMode DataMode = dmLocal;
  // The service's pool of loaded cubes ([Params] CubePool, on unless 0): a
  // cube loaded from its cache file is kept for the next call. At most
  // CubePoolCopiesPerCube copies of one cube (0: one per core), at most
  // CubePoolMaxBytes of them together by their estimate (0: a quarter of the
  // memory), each freed after CubePoolIdleSeconds unused; with
  // CubePoolSlices a computed slice is kept with its cube too.
  bool CubePool = true;
  std::int32_t CubePoolCopiesPerCube = 0;
  std::uint64_t CubePoolMaxBytes = 0;
  std::int32_t CubePoolIdleSeconds = 300;
  bool CubePoolSlices = true;
  // [Params] CredentialCache: a password that passed its check is known for
  // five minutes (credential_cache.h); on unless 0.
  bool CredentialCache = true;
  // [Params] TrimPolicy: memory is given back only when enough was freed
  // (TrimWorkingSet); with 0 at every call. On unless 0.
  bool TrimPolicy = true;
  // [Params] RepositoryPool: the service keeps its repository connections
  // open between calls, and the server settings file as last read
  // (service/container/cube_container.h); with 0 each call opens, reads and
  // closes them as before. On unless 0.
  bool RepositoryPool = true;
  // [Params] SqliteBusyTimeoutMs: how long every SQLite connection of the
  // program waits for a file another writer holds before it fails with
  // "database is locked" (milliseconds; 0 fails at once). Default 10000.
  std::int32_t SqliteBusyTimeoutMs = plat::db::kDefaultSqliteBusyTimeoutMs;
  // What one call of the service may build ([Params]; 0 or anything but
  // digits: the default): MaxGridCells, the data cells (rows by columns) of
  // a grid, chart or report's cross view, 1,000,000; MaxReportPages, the
  // pages of a report, 5,000; MaxResponseBytes, the bytes of an answer's
  // document as it travels (base64), 256 MiB; MaxCallMemoryBytes, the
  // memory a call's grid, report pages and document take by estimate, 1 GiB.
  // Past them the operation answers with its error form, naming the limit.
  std::uint64_t MaxGridCells = 1000000;
  std::uint64_t MaxReportPages = 5000;
  std::uint64_t MaxResponseBytes = std::uint64_t{256} << 20;
  std::uint64_t MaxCallMemoryBytes = std::uint64_t{1} << 30;
  // [Params] MaxServiceMemoryBytes: what all requests of the service may
  // hold at once, request bodies being read and every call's working memory
  // (its grid, pages, document and answer), by the same estimates; 0 or
  // anything but digits: a quarter of the machine's memory. A body past it
  // is answered 503 at once, a call with its error form ("The service is
  // busy").
  std::uint64_t MaxServiceMemoryBytes = 0;
  // [Params] MaxFilterConditions: the filters of one filtered report or
  // chart, 1,000 by default (0 or anything but digits); past it the
  // operation answers with its error form.
  std::uint64_t MaxFilterConditions = 1000;
  std::unique_ptr<TMultilanguage> MultiLang;
  std::string CurrentLanguage = "EN";
  std::uint16_t ENC_KEY = cDefaultEncKey;

  // What the desktop's settings dialog changes while the program runs, as
  // Load reads it: the cache folder (empty: "Cache/" in the program folder),
  // the folder of the local repository file, and the data mode
  // with the table names that follow from it.
  void SetCachePath(const std::string& CachePath);
  void SetLocalDataPath(const std::string& LocalDataPath);
  void SetDataMode(TDataMode Mode);

  std::string CubeInfosTablename = "PellandrixCubeInfos";
  std::string FactSourcesTablename = "PellandrixFactSources";
  std::string UserGroupsTablename = "PellandrixUserGroups";
  std::string UsersTablename = "PellandrixUsers";
  std::string UserGroupCubesTablename = "PellandrixUserGroupsCubes";
};

// The process's settings, loaded from the program's folder on first use
// (thread-safe), unless InitGlobal loaded them first. Loading them also
// gives every SQLite connection of the process their busy timeout.
TGlobal& Global();
// Loads the settings from another folder; only before the first Global().
void InitGlobal(const std::string& AApplicationPath);

// Gives freed memory back to the system; failures are ignored.
void TrimWorkingSet();
// The same under the trim policy of the settings: with TrimPolicy on, only
// when more than 64 MiB were freed since the last trim as counted
// (NoteMemoryFreed), or the memory the allocator keeps in RAM unused grew
// by more than 16 MiB since the last trim as measured; one thread at a time.
// It looks again a second after the last call, so that the memory of the
// answers sent since goes back too.
void TrimWorkingSet(const TGlobal& Settings);
// Counts memory freed for the trim policy (an estimate is enough).
void NoteMemoryFreed(std::uint64_t Bytes);
