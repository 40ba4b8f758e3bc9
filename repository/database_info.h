#pragma once
// The connection settings of the database server that holds the fact data
// (and, in server mode, the repository): read from and written to the
// server settings file Pellandrix.xpn, with the password enciphered; new
// connections of every kind made from them; the server's catalogs; single
// commands.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/db/driver_connection.h"
#include "platform/rtl/string_list.h"

enum TDatabaseType { dtMsSql = 0, dtOracle = 1, dtMySql = 2, dtSQLite = 3 };

class TDatabaseInfo {
 public:
  // The cipher key of the settings file's password: ENC_KEY of the process
  // settings unless one is given.
  TDatabaseInfo();
  explicit TDatabaseInfo(std::uint16_t AEncKey);
  TDatabaseInfo(const TDatabaseInfo&) = delete;
  TDatabaseInfo& operator=(const TDatabaseInfo&) = delete;
  ~TDatabaseInfo();

  std::string DbType;  // "mssql", "mysql", "sqlite" or "ora", any letter case
  std::string Host;
  std::string Database;
  std::string UserID;
  std::string Password;  // plain in memory only
  std::int32_t Port = 0;
  plat::StringList ExecuteCommandLog;

  const std::string& Filename() const { return FFilename; }
  // Takes the settings of another object (kind, server, database, login,
  // port, file and cipher key); its own connection and log stay its own.
  void Assign(const TDatabaseInfo& Source);
  std::uint16_t EncKey() const { return FEncKey; }

  // Raises plat::Error with the reader's message ("Cannot read Storvelin
  // configuration" without that element); the properties read before a
  // failure keep their new values.
  void LoadFromFile(const std::string& AFilename);
  // Writes Filename (mode 0600, through a temporary file; other content of
  // the file is kept); raises plat::Error on failure.
  void SaveChanges();

  TDatabaseType GetDbType() const;
  // Whether DbType names a kind a connection can be made for ("mssql",
  // "mysql", "sqlite", "ora"; GetDbType takes any other text for Oracle).
  bool KnownDbType() const;
  // A new connection configured from the settings, not yet open.
  std::unique_ptr<plat::db::DriverConnection> GetFDConnection() const;
  static std::string GetOracleDescriptor(const std::string& aServer, const std::string& aDatabase,
                                         std::int32_t aPort);

  // The own connection.
  void Open();
  void Close();
  plat::db::DriverConnection& Connection() { return *FConnection; }

  bool TestConnectionOK() const;
  // Catalog (or, for Oracle, schema) names; empty on any error and for SQLite.
  std::unique_ptr<plat::StringList> GetCatalogNames() const;
  // Runs one command on a new connection; false with the error's class name,
  // message and stack trace (empty) in ExecuteCommandLog.
  bool ExecuteCommand(const std::string& SqlCommand);

 private:
  plat::db::ConnectionParams Params() const;

  std::uint16_t FEncKey;
  std::string FFilename;
  std::unique_ptr<plat::db::DriverConnection> FConnection;
};

// The server settings file as last read, for a server that needs it at
// every call: the file is read again only when its identity (device, inode,
// size, modification time) changed since, so a call costs one stat.
class TServerSettingsCache {
 public:
  // The cache of the process.
  static TServerSettingsCache& Process();
  // Info takes the settings of the file as Info.LoadFromFile reads them,
  // with its cipher key, and raises its errors (a file that cannot be read
  // is read again at the next call); Identity receives the identity of the
  // file they were read at.
  void Load(const std::string& File, TDatabaseInfo& Info, std::string& Identity);

 private:
  struct TEntry {
    std::string Identity;
    std::uint16_t EncKey = 0;
    std::shared_ptr<const TDatabaseInfo> Info;
  };
  std::mutex FLock;
  std::map<std::string, TEntry> FEntries;  // by file
};

// A whole number as the settings write one (an optional '+', decimal
// digits); raises plat::EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt32(const std::string& Text);

// The class name of an exception, for logs ("plat::db::EDatabaseError").
std::string ExceptionClassName(const std::exception& E);
