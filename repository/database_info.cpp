/*
 * Reads and writes connection settings in an XML file and turns them into driver connections.
 * Params derives the driver parameters from the current fields; Open applies them to the object's
 * own connection, while GetFDConnection gives a fresh one, which the test, the catalog list and
 * single commands use so that the own connection stays undisturbed. The process-wide
 * TServerSettingsCache reads a file through LoadFromFile, keeps the parsed object in a map guarded
 * by its lock, and copies it into the caller's object with Assign.
 */
#include "repository/database_info.h"

#include <cxxabi.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <typeinfo>

#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"
#include "platform/xml/document.h"
#include "repository/cryptor.h"
#include "repository/global.h"

std::int32_t StrToInt32(const std::string& text) {
  std::int32_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars accepts a leading '-' but not a '+', so the plus is skipped first.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  // A partial parse is refused: "80x" stops at the x, so end differs from last. A number beyond 32
  // bits sets ec.
  if (text.empty() || ec != std::errc() || end != last) {
    throw plat::EConvertError("'" + text + "' is not a valid integer value");
  }
  return value;
}

namespace {

constexpr int kSettingsFileMode = 0600;

}  // namespace

std::string ExceptionClassName(const std::exception& E) {
  const char* raw = typeid(E).name();
  int status = 0;
  char* name = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : raw;
  // The demangled name is a malloc buffer that this function must free, already copied into out;
  // freeing null after a failure does nothing.
  std::free(name);
  return out;
}

TDatabaseInfo::TDatabaseInfo() : TDatabaseInfo(Global().ENC_KEY) {}

TDatabaseInfo::TDatabaseInfo(std::uint16_t AEncKey)
    : FEncKey(AEncKey), FConnection(std::make_unique<plat::db::DriverConnection>()) {}

TDatabaseInfo::~TDatabaseInfo() = default;

void TDatabaseInfo::Assign(const TDatabaseInfo& Source) {
  if (&Source == this) return;
  DbType = Source.DbType;
  Host = Source.Host;
  Database = Source.Database;
  UserID = Source.UserID;
  Password = Source.Password;
  Port = Source.Port;
  FFilename = Source.FFilename;
  FEncKey = Source.FEncKey;
}

void TDatabaseInfo::LoadFromFile(const std::string& AFilename) {
  // Set before reading, so even after a failed load SaveChanges goes to this file.
  FFilename = AFilename;
  try {
    plat::xml::Document doc;
    doc.LoadFromFile(AFilename);
    const plat::xml::Element config = doc.Root().Child("Storvelin");
    if (!config) throw plat::Error("Cannot read Storvelin configuration");
    Host = config.Child("Server").Text();
    Database = config.Child("Database").Text();
    UserID = config.Child("Username").Attribute("Text");
    // Deciphering yields code page bytes, so the conversion to UTF-8 comes after it; SaveChanges
    // runs the opposite steps in reverse order.
    Password = plat::AnsiToUtf8(
        TCryptorEngine::Decrypt(config.Child("Password").Attribute("Text"), FEncKey));
    Port = StrToInt32(config.Child("Port").Text());
    DbType = plat::AsciiLower(config.Child("DbType").Text());
  } catch (const plat::Error& e) {
    // A subclass of plat::Error leaves as plain plat::Error with its message, so callers cannot
    // tell the causes apart by type.
    throw plat::Error(e.Message());
  }
}

void TDatabaseInfo::SaveChanges() {
  try {
    plat::xml::Document doc;
    if (plat::FileExists(FFilename)) {
      doc.LoadFromFile(FFilename);
    } else {
      doc.CreateRoot("Config");
    }
    plat::xml::Element root = doc.Root();
    if (!root) throw plat::Error("The settings file \"" + FFilename + "\" has no root element");
    plat::xml::Element config = root.ChildOrAppend("Storvelin");
    config.ChildOrAppend("Server").SetText(Host);
    config.ChildOrAppend("Database").SetText(Database);
    config.ChildOrAppend("Username").SetAttribute("Text", UserID);
    config.ChildOrAppend("Password")
        .SetAttribute("Text", TCryptorEngine::Encrypt(plat::Utf8ToAnsi(Password), FEncKey));
    config.ChildOrAppend("Port").SetText(std::to_string(Port));
    config.ChildOrAppend("DbType").SetText(DbType);
    doc.SaveToFile(FFilename, kSettingsFileMode);
  } catch (const plat::Error& e) {
    throw plat::Error(e.Message());
  }
}

TDatabaseType TDatabaseInfo::GetDbType() const {
  const std::string kind = plat::AsciiLower(DbType);
  if (kind == "mysql") return dtMySql;
  if (kind == "mssql") return dtMsSql;
  if (kind == "sqlite") return dtSQLite;
  return dtOracle;
}

bool TDatabaseInfo::KnownDbType() const {
  const std::string kind = plat::AsciiLower(DbType);
  return kind == "mysql" || kind == "mssql" || kind == "sqlite" || kind == "ora";
}

std::string TDatabaseInfo::GetOracleDescriptor(const std::string& aServer,
                                               const std::string& aDatabase, std::int32_t aPort) {
  return "(DESCRIPTION = (ADDRESS_LIST = (ADDRESS = (PROTOCOL = TCP)(HOST = " + aServer +
         ")(PORT = " + std::to_string(aPort) +
         "))) (CONNECT_DATA = (SERVER = DEDICATED)(SERVICE_NAME = " + aDatabase + ")))";
}

plat::db::ConnectionParams TDatabaseInfo::Params() const {
  plat::db::ConnectionParams p;
  p.DriverID = DbType;
  const std::string id = plat::AsciiLower(p.DriverID);
  if (id == "ora") {
    p.AuthMode = "Normal";
    // The port travels inside the descriptor, so p.Port keeps its default for this kind.
    p.Database = GetOracleDescriptor(Host, Database, Port);
  } else {
    p.Database = Database;
  }
  if (id == "sqlite") return p;
  p.Server = Host;
  p.UserName = UserID;
  p.Password = Password;
  // The settings dialog offers a port for these kinds too (3306, 0 for the default).
  if (id == "mysql" || id == "mssql") p.Port = Port;
  return p;
}

std::unique_ptr<plat::db::DriverConnection> TDatabaseInfo::GetFDConnection() const {
  return std::make_unique<plat::db::DriverConnection>(Params());
}

void TDatabaseInfo::Open() {
  // Built anew at each Open, so fields changed since the last one take effect now. Connections
  // from GetFDConnection do not get the locking mode set here.
  plat::db::ConnectionParams p = Params();
  p.LockingMode = "lmNormal";
  FConnection->EditParams() = p;
  FConnection->Open();
}

void TDatabaseInfo::Close() {
  FConnection->Close();
}

TServerSettingsCache& TServerSettingsCache::Process() {
  static TServerSettingsCache cache;
  return cache;
}

void TServerSettingsCache::Load(const std::string& File, TDatabaseInfo& Info,
                                std::string& Identity) {
  struct stat st {};
  std::string identity;
  // A failed stat leaves identity empty, which bypasses the cache for both look-up and store.
  if (::stat(File.c_str(), &st) == 0) {
    identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
               std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
  }
  std::shared_ptr<const TDatabaseInfo> known;
  if (!identity.empty()) {
    std::lock_guard lock(FLock);
    const auto found = FEntries.find(File);
    // The key counts too: the same file read with another key deciphers to another password.
    if (found != FEntries.end() && found->second.Identity == identity &&
        found->second.EncKey == Info.EncKey())
      known = found->second.Info;
  }
  if (!known) {
    // Read outside the lock; a file that cannot be read is not remembered.
    auto read = std::make_shared<TDatabaseInfo>(Info.EncKey());
    read->LoadFromFile(File);
    if (!identity.empty()) {
      std::lock_guard lock(FLock);
      // The identity dates from before the read. If the file changed in between, the newer content
      // sits under the older identity, which the next stat will not match, so the file is read
      // again. Two threads may both read it; the later store replaces the earlier.
      FEntries[File] = {identity, Info.EncKey(), read};
    }
    known = std::move(read);
  }
  // Runs outside the lock: the shared pointer keeps the object alive even if another thread
  // replaces the entry. When the read above raises, Info has not been touched.
  Info.Assign(*known);
  Identity = identity;
}

bool TDatabaseInfo::TestConnectionOK() const {
  try {
    GetFDConnection()->Open();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::unique_ptr<plat::StringList> TDatabaseInfo::GetCatalogNames() const {
  auto list = std::make_unique<plat::StringList>();
  try {
    std::unique_ptr<plat::db::DriverConnection> c = GetFDConnection();
    std::vector<std::string> names;
    switch (GetDbType()) {
      case dtMsSql:
        c->EditParams().Database = "master";
        names = c->GetCatalogNames();
        break;
      case dtOracle:
        c->EditParams().Database = GetOracleDescriptor(Host, UserID, Port);
        names = c->GetSchemaNames();
        break;
      case dtMySql:
        c->EditParams().Database = "INFORMATION_SCHEMA";
        names = c->GetCatalogNames();
        break;
      case dtSQLite:
        break;
    }
    // Reached only once the names were fetched, so a failed query gives an empty list.
    for (const std::string& n : names) list->Add(n);
  } catch (const std::exception&) {
    // The list keeps what it holds.
  }
  return list;
}

bool TDatabaseInfo::ExecuteCommand(const std::string& SqlCommand) {
  // Cleared first, so the log is empty after a command that succeeds; a failure leaves three
  // lines.
  ExecuteCommandLog.Clear();
  try {
    GetFDConnection()->ExecSQL(SqlCommand);
    return true;
  } catch (const std::exception& e) {
    ExecuteCommandLog.Add(ExceptionClassName(e));
    ExecuteCommandLog.Add(e.what());
    ExecuteCommandLog.Add("");
    return false;
  }
}
