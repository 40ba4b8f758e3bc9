/*
 * Checks the database settings object from its file to a live connection. The fixture tests load
 * and save the XML settings, password included, and run commands on a SQLite file. The other tests
 * map the kind text to a database kind, inspect unopened connections, and log in to a MariaDB
 * server. Loading fixes the file name that a later save writes to, so the order of those two calls
 * matters throughout.
 */
#include "repository/database_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "repository/cryptor.h"
#include "tests/platform/db/mariadb_server.h"

namespace {

class DatabaseInfo : public ::testing::Test {
 protected:
  // Only the folder is created; file_ is just a path until a test writes it.
  void SetUp() override {
    dir_ = plat::CreateUniqueTempFolder("", "plx-dbinfo-");
    file_ = dir_ + "Pellandrix.xpn";
  }
  void TearDown() override { plat::DeleteFolder(dir_); }
  std::string dir_, file_;
};

TEST_F(DatabaseInfo, SettingsFileRoundTripWithAnEncipheredPasswordAndMode0600) {
  // The old file has a root of another name, an unrelated element, an unknown child and no Port.
  // The first three must survive a save, and the missing Port makes the load fail partway.
  std::ofstream(file_) << "<?xml version=\"1.0\"?><Settings><Other keep=\"1\">x</Other>"
                          "<Storvelin><Server>old</Server><Extra/></Storvelin></Settings>";
  // The number is the key of the password cipher, so the object that reads the file back below
  // must be built with the same one.
  TDatabaseInfo a(4711);
  EXPECT_THROW(a.LoadFromFile(file_ + ".none"), plat::Error);  // Filename is kept all the same
  EXPECT_EQ(a.Filename(), file_ + ".none");
  try {
    a.LoadFromFile(file_);
    FAIL();
  } catch (const plat::Error& e) {
    EXPECT_EQ(e.Message(), "'' is not a valid integer value");  // no Port element
  }
  // A failed load is not rolled back: fields read before the error keep their new values.
  EXPECT_EQ(a.Host, "old");  // read before the failure
  a.DbType = "MySql";
  a.Host = "db.local";
  a.Database = "sales";
  a.UserID = "root";
  // The literal is split because "c" is a hex digit and would otherwise be read as part of the
  // \xA9 escape.
  a.Password =
      "s\xC3\xA9"
      "cret";
  a.Port = 3306;
  a.SaveChanges();
  struct stat st {};
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = plat::ReadFileContent(file_);
  EXPECT_NE(text.find("<Other keep=\"1\">x</Other>"), std::string::npos);
  EXPECT_NE(text.find("<Extra />"), std::string::npos);
  // The plain ASCII tail is searched for, so the check holds whichever encoding the accented
  // letter has.
  EXPECT_EQ(text.find("cret"), std::string::npos);  // never in the clear
  // The password is converted to one byte per character before it is enciphered: é goes in as E9,
  // not as C3 A9. Six characters thus give twelve hex digits, where UTF-8 would give fourteen.
  EXPECT_NE(text.find("Text=\"" +
                      TCryptorEngine::Encrypt("s\xE9"
                                              "cret",
                                              4711) +
                      "\""),
            std::string::npos);
  EXPECT_NE(text.find("<DbType>MySql</DbType>"), std::string::npos);

  TDatabaseInfo b(4711);
  b.LoadFromFile(file_);
  // The file keeps the spelling "MySql"; the lower case comes from loading.
  EXPECT_EQ(b.DbType, "mysql");
  EXPECT_EQ(b.Host, "db.local");
  EXPECT_EQ(b.Database, "sales");
  EXPECT_EQ(b.UserID, "root");
  EXPECT_EQ(b.Password,
            "s\xC3\xA9"
            "cret");
  EXPECT_EQ(b.Port, 3306);
  EXPECT_EQ(b.GetDbType(), dtMySql);

  // A read-only settings file is not replaced: the save fails, the file stays.
  ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
  b.Host = "elsewhere";
  try {
    b.SaveChanges();
    FAIL();
  } catch (const plat::Error& e) {
    EXPECT_NE(e.Message().find("Permission denied"), std::string::npos) << e.Message();
  }
  // The failed save must leave both the content and the mode alone, so 0444 is not turned into the
  // 0600 of a successful save.
  EXPECT_EQ(plat::ReadFileContent(file_), text);
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(DatabaseInfo, FilesThatCannotBeReadSayWhy) {
  TDatabaseInfo d(8147);
  std::ofstream(file_) << "<Config><Other/></Config>";
  try {
    d.LoadFromFile(file_);
    FAIL();
  } catch (const plat::Error& e) {
    EXPECT_EQ(e.Message(), "Cannot read Storvelin configuration");
  }
  // "ZZ" is no hex text. Port is given here so that its absence cannot be what makes the load
  // fail.
  std::ofstream(file_) << "<Config><Storvelin><Password Text=\"ZZ\"/><Port>1</Port>"
                          "</Storvelin></Config>";
  EXPECT_THROW(d.LoadFromFile(file_), plat::Error);
  std::ofstream(file_) << "<Config><Storvelin>";
  EXPECT_THROW(d.LoadFromFile(file_), plat::Error);
  // A new file gets the root "Config"; a folder that is missing is an error
  // that leaves nothing behind.
  EXPECT_THROW(d.LoadFromFile(dir_ + "new.xpn"), plat::Error);
  // The load just before failed but kept the new path, which is how this save knows where to
  // create the file.
  d.SaveChanges();
  EXPECT_NE(plat::ReadFileContent(dir_ + "new.xpn").find("<Config>"), std::string::npos);
  EXPECT_THROW(d.LoadFromFile(dir_ + "no/such.xpn"), plat::Error);
  EXPECT_THROW(d.SaveChanges(), plat::Error);
  EXPECT_FALSE(plat::DirectoryExists(dir_ + "no"));
}

TEST(DatabaseInfoKinds, KindsAndConnectionsFromTheSettings) {
  TDatabaseInfo d(8147);
  // Letter case does not matter, and a text that names no other kind, even an empty one, counts as
  // Oracle.
  const std::pair<const char*, TDatabaseType> kinds[] = {
      {"mysql", dtMySql}, {"MySql", dtMySql},   {"MSSQL", dtMsSql},
      {"mssql", dtMsSql}, {"SQLite", dtSQLite}, {"ora", dtOracle},
      {"Ora", dtOracle},  {"", dtOracle},       {"postgres", dtOracle}};
  for (const auto& [text, kind] : kinds) {
    d.DbType = text;
    EXPECT_EQ(d.GetDbType(), kind) << text;
  }
  EXPECT_EQ(TDatabaseInfo::GetOracleDescriptor("h", "s", 1521),
            "(DESCRIPTION = (ADDRESS_LIST = (ADDRESS = (PROTOCOL = TCP)(HOST = h)(PORT = 1521))) "
            "(CONNECT_DATA = (SERVER = DEDICATED)(SERVICE_NAME = s)))");
  d.DbType = "ora";
  d.Host = "h";
  d.Port = 1521;
  d.Database = "s";
  d.UserID = "scott";
  d.Password = "tiger";
  // The connection comes back closed, so its parameters can be inspected without a server.
  auto ora = d.GetFDConnection();
  EXPECT_EQ(ora->Params().Database, TDatabaseInfo::GetOracleDescriptor("h", "s", 1521));
  EXPECT_EQ(ora->Params().AuthMode, "Normal");
  EXPECT_EQ(ora->Params().UserName, "scott");
  EXPECT_EQ(ora->Params().Password, "tiger");
  EXPECT_FALSE(ora->Connected());
  // Host, user and password are still set from the Oracle case. A SQLite connection must take over
  // the database path only.
  d.DbType = "sqlite";
  d.Database = "/tmp/x.db";
  auto lite = d.GetFDConnection();
  EXPECT_EQ(lite->Params().Database, "/tmp/x.db");
  EXPECT_EQ(lite->Params().Server, "");
  EXPECT_EQ(lite->Params().UserName, "");
  EXPECT_EQ(lite->Params().Password, "");
  EXPECT_EQ(d.GetCatalogNames()->Count(), 0);
}

TEST_F(DatabaseInfo, SqliteCommandsTestsAndTheOwnConnection) {
  TDatabaseInfo d(8147);
  d.DbType = "sqlite";
  d.Database = dir_ + "repo.db";
  // The database file does not exist yet; SQLite creates it on opening, so the test succeeds.
  EXPECT_TRUE(d.TestConnectionOK());
  EXPECT_TRUE(d.ExecuteCommand("CREATE TABLE t (v INTEGER)"));
  EXPECT_TRUE(d.ExecuteCommandLog.Empty());
  // A failing command returns false instead of throwing, and the log then starts with the
  // exception's class name followed by its message.
  EXPECT_FALSE(d.ExecuteCommand("CREATE TABLE t (v INTEGER)"));
  ASSERT_EQ(d.ExecuteCommandLog.Count(), 3);
  EXPECT_EQ(d.ExecuteCommandLog[0], "plat::db::EDatabaseError");
  EXPECT_NE(d.ExecuteCommandLog[1].find("already exists"), std::string::npos);
  // The object's own connection sees the table made by ExecuteCommand, as both use the same file.
  d.Open();
  EXPECT_TRUE(d.Connection().Connected());
  EXPECT_EQ(d.Connection().GetTableNames(), std::vector<std::string>{"t"});
  d.Close();
  EXPECT_FALSE(d.Connection().Connected());
  // SQLite creates a missing file but not a missing folder, so this connection must fail.
  d.Database = dir_ + "no/such/dir/repo.db";
  EXPECT_FALSE(d.TestConnectionOK());
}

TEST(DatabaseInfoServer, MariaDbFromTheSettingsFile) {
  PLX_NEED_MARIADB();
  plxtest::MariaDbDatabase db;
  TDatabaseInfo d(8147);
  d.DbType = "mysql";
  d.Host = "127.0.0.1";
  d.Port = static_cast<std::int32_t>(db.Settings.Port);
  d.Database = db.Name;
  d.UserID = db.Settings.User;
  d.Password = db.Settings.Password;
  EXPECT_TRUE(d.TestConnectionOK());
  std::unique_ptr<plat::StringList> catalogs = d.GetCatalogNames();
  EXPECT_GE(catalogs->IndexOf(db.Name), 0);
  EXPECT_TRUE(d.ExecuteCommand("CREATE TABLE t (v INT)"));
  // With a refused login nothing throws: the two tests return false, and the catalog list is empty
  // rather than null.
  d.Password = "wrong";
  EXPECT_FALSE(d.TestConnectionOK());
  EXPECT_FALSE(d.ExecuteCommand("SELECT 1"));
  EXPECT_NE(d.ExecuteCommandLog[1].find("Access denied"), std::string::npos);
  EXPECT_EQ(d.GetCatalogNames()->Count(), 0);
}

}  // namespace
