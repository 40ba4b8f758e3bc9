#include "repository/user_session.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"
#include "repository/credential_cache.h"
#include "repository/cryptor.h"
#include "repository/global.h"
#include "repository/password_hash.h"
#include "tests/platform/db/mariadb_server.h"

namespace {

// A repository with two groups, five users and three cubes, on any kind of
// connection, written through bound parameters.
void MakeRepository(plat::db::Connection& c, std::uint16_t key) {
  c.ExecSQL(
      "CREATE TABLE UserGroups (ID INTEGER, ViewCube INTEGER, DropCube INTEGER, CreateCube INTEGER,"
      " EditCube INTEGER, IsAdmin INTEGER, Name VARCHAR(100), Status INTEGER);"
      "CREATE TABLE Users (ID INTEGER, UserGroupsID INTEGER, Password VARCHAR(100),"
      " Username VARCHAR(100), Name VARCHAR(50), Lastname VARCHAR(50), Status INTEGER);"
      "CREATE TABLE UserGroupsCubes (ID INTEGER, UserGroupsId INTEGER, CubeId INTEGER);"
      "CREATE TABLE CubeInfos (AutoID INTEGER, CubeIcon INTEGER, CubeID VARCHAR(100))");
  c.ExecSQL(
      "INSERT INTO UserGroups VALUES (3, 1, 1, 1, 1, 1, 'ADMIN', 0);"
      "INSERT INTO UserGroups VALUES (5, 1, 0, 0, 1, 0, 'Readers', 0);"
      "INSERT INTO UserGroups VALUES (6, 1, 1, 1, 1, 1, 'Retired', 1);"
      "INSERT INTO CubeInfos VALUES (10, 0, 'Sales');"
      "INSERT INTO CubeInfos VALUES (11, 0, 'Stock');"
      "INSERT INTO CubeInfos VALUES (12, 0, 'Hidden');"
      "INSERT INTO UserGroupsCubes VALUES (1, 5, 11);"
      "INSERT INTO UserGroupsCubes VALUES (2, 5, 10);"
      "INSERT INTO UserGroupsCubes VALUES (3, 5, 99);"  // a cube row that is gone
      "INSERT INTO UserGroupsCubes VALUES (4, 5, 11);"
      "INSERT INTO UserGroupsCubes VALUES (5, 3, 12)");
  const auto user = [&](int id, int group, const std::string& password, const char* name,
                        int status) {
    c.ExecSQL("INSERT INTO Users VALUES (:id, :g, :p, :u, :n, 'Lastname', :s)",
              {{"id", id}, {"g", group}, {"p", password}, {"u", name}, {"n", name}, {"s", status}});
  };
  user(2, 3, TCryptorEngine::Encrypt("admin-pw", key), "admin", 0);  // as seeded: cipher text
  user(4, 5, HashUserPassword("r\xC3\xB6sti"), "reader", 0);
  user(6, 5, HashUserPassword("x"), "gone", 1);
  user(7, 42, HashUserPassword("x"), "orphan", 0);
  user(11, 6, HashUserPassword("x"), "retired", 0);  // in a passive group
  // The cipher text of "admin" under 8147, written in small letters.
  user(8, 5, "7e2ef14399", "lowercase", 0);
  // A six-letter Cyrillic password as the single-byte code page held it.
  user(9, 5, TCryptorEngine::Encrypt("??????", key), "cyrillic", 0);
  user(10, 5, TCryptorEngine::Encrypt("r\xF6sti", key), "latin", 0);
}

std::string PasswordOf(plat::db::Connection& c, int id) {
  plat::db::Query q(&c, "SELECT Password FROM Users WHERE ID = :id");
  q.GetParams().Set("id", id);
  q.Open();
  return q.FieldAt(0).AsString();
}

void LoginCases(plat::db::Connection& c, const TGlobal& g) {
  MakeRepository(c, g.ENC_KEY);
  std::unique_ptr<TUserInfo> reader = CreateUserSession(c, "READER", "r\xC3\xB6sti", g);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Username, "READER");  // as typed
  EXPECT_EQ(reader->Password, "r\xC3\xB6sti");
  EXPECT_EQ(reader->Name, "reader");
  EXPECT_EQ(reader->Lastname, "Lastname");
  const TUserGroupInfo& group = reader->UserGroup();
  EXPECT_EQ(group.ID, 5);
  EXPECT_EQ(group.Name, "Readers");
  EXPECT_FALSE(group.IsAdmin);
  EXPECT_TRUE(group.CanViewCubes);
  EXPECT_TRUE(group.CanEditCubes);
  EXPECT_FALSE(group.CanDropCubes);
  EXPECT_FALSE(group.CanCreateCubes);
  EXPECT_EQ(group.AssignedCubeIds.Lines(), (std::vector<std::string>{"Stock", "Sales", "Stock"}));
  EXPECT_TRUE(group.HasCube("sales"));
  EXPECT_TRUE(group.CanViewCube("Sales"));
  EXPECT_TRUE(group.CanEditCube("Stock"));
  EXPECT_FALSE(group.CanDropCube("Stock"));
  EXPECT_FALSE(group.CanViewCube("Hidden"));
  EXPECT_FALSE(group.CanAddCube());
  EXPECT_FALSE(group.CanAddDataSource());

  // Every failure gives nothing.
  EXPECT_EQ(CreateUserSession(c, "reader", "wrong", g), nullptr);
  EXPECT_EQ(CreateUserSession(c, "reader", "R\xC3\xB6sti", g), nullptr);
  EXPECT_EQ(CreateUserSession(c, "nobody", "r\xC3\xB6sti", g), nullptr);
  EXPECT_EQ(CreateUserSession(c, "gone", "x", g), nullptr);           // not active
  EXPECT_EQ(CreateUserSession(c, "orphan", "x", g), nullptr);         // no group
  EXPECT_EQ(CreateUserSession(c, "retired", "x", g), nullptr);        // a passive group
  EXPECT_EQ(CreateUserSession(c, "lowercase", "admin", g), nullptr);  // lower-case cipher text
  EXPECT_EQ(CreateUserSession(c, "x' OR '1'='1", "x' OR '1'='1", g), nullptr);

  // A legacy cipher matches only a password that the code page holds as it is;
  // the rows stay as they were.
  const std::string cyrillic = PasswordOf(c, 9);
  for (const char* typed :
       {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",  // Japanese
        "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"}) {  // the Cyrillic password
    EXPECT_EQ(CreateUserSession(c, "cyrillic", typed, g), nullptr) << typed;
  }
  EXPECT_EQ(PasswordOf(c, 9), cyrillic);
  EXPECT_NE(CreateUserSession(c, "latin", "r\xC3\xB6sti", g), nullptr);
  EXPECT_TRUE(VerifyUserPassword("r\xC3\xB6sti", PasswordOf(c, 10)));

  // The seeded cipher text logs in once more as it is, and is a hash afterwards.
  EXPECT_EQ(CreateUserSession(c, "admin", "wrong", g), nullptr);
  EXPECT_FALSE(IsUserPasswordHash(PasswordOf(c, 2)));
  std::unique_ptr<TUserInfo> admin = CreateUserSession(c, "Admin", "admin-pw", g);
  ASSERT_NE(admin, nullptr);
  EXPECT_TRUE(admin->UserGroup().IsAdmin);
  EXPECT_EQ(admin->UserGroup().AssignedCubeIds.Count(), 0);
  EXPECT_TRUE(admin->UserGroup().CanDropCube("Anything"));
  const std::string stored = PasswordOf(c, 2);
  EXPECT_TRUE(IsUserPasswordHash(stored));
  EXPECT_LE(stored.size(), 100u);
  EXPECT_NE(CreateUserSession(c, "admin", "admin-pw", g), nullptr);
  EXPECT_EQ(CreateUserSession(c, "admin", "wrong", g), nullptr);
}

class UserSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::CreateUniqueTempFolder("", "plx-session-");
    settings_ = TGlobal::Load(dir_);
  }
  void TearDown() override { plat::DeleteFolder(dir_); }
  std::string dir_;
  std::unique_ptr<TGlobal> settings_;
};

TEST_F(UserSession, LoginAgainstASqliteRepository) {
  plat::db::SqliteConnection c(dir_ + "Pellandrix.spn");
  LoginCases(c, *settings_);
}

TEST_F(UserSession, LoginAgainstAMariaDbRepository) {
  PLX_NEED_MARIADB();
  plxtest::MariaDbDatabase db;
  plat::db::MysqlConnection c(db.Settings);
  LoginCases(c, *settings_);
}

TEST_F(UserSession, ARepositoryWithoutItsTablesLogsNobodyIn) {
  plat::db::SqliteConnection c(dir_ + "empty.spn");
  EXPECT_EQ(CreateUserSession(c, "admin", "admin", *settings_), nullptr);
}

// With the login cache on, a login that passed is known, but the user row,
// its status and group are read every time: a new password, a disabled
// user, a right taken away or a group removed show in the next login.
TEST_F(UserSession, TheLoginCacheNeverHidesAChangeOfTheUserRow) {
  ASSERT_TRUE(settings_->CredentialCache);
  plat::db::SqliteConnection c(dir_ + "Pellandrix.spn");
  MakeRepository(c, settings_->ENC_KEY);
  const std::string reader = "r\xC3\xB6sti";
  ASSERT_NE(CreateUserSession(c, "reader", reader, *settings_), nullptr);
  ASSERT_TRUE(TCredentialCache::Process().Passed(4, PasswordOf(c, 4), reader));
  EXPECT_FALSE(TCredentialCache::Process().Passed(4, PasswordOf(c, 4), "r\xC3\xB6st"));
  EXPECT_FALSE(TCredentialCache::Process().Passed(6, PasswordOf(c, 4), reader));
  // A wrong password is never let in, and never remembered.
  EXPECT_EQ(CreateUserSession(c, "reader", "wrong", *settings_), nullptr);
  EXPECT_FALSE(TCredentialCache::Process().Passed(4, PasswordOf(c, 4), "wrong"));

  c.ExecSQL("UPDATE UserGroups SET EditCube = 0 WHERE ID = 5");
  std::unique_ptr<TUserInfo> user = CreateUserSession(c, "reader", reader, *settings_);
  ASSERT_NE(user, nullptr);
  EXPECT_FALSE(user->UserGroup().CanEditCubes);
  c.ExecSQL("DELETE FROM UserGroupsCubes WHERE CubeId = 10");
  user = CreateUserSession(c, "reader", reader, *settings_);
  ASSERT_NE(user, nullptr);
  EXPECT_FALSE(user->UserGroup().HasCube("Sales"));

  // Right passwords of logins refused for another cause are never
  // remembered, and a remembered one stops counting once the row may no
  // longer log in: such a refusal costs a whole check, as a wrong password.
  for (const char* refused : {"gone", "orphan", "retired"}) {
    EXPECT_EQ(CreateUserSession(c, refused, "x", *settings_), nullptr);
    EXPECT_EQ(CreateUserSession(c, refused, "x", *settings_), nullptr);
  }
  for (const int id : {6, 7, 11})
    EXPECT_FALSE(TCredentialCache::Process().Passed(id, PasswordOf(c, id), "x")) << id;
  c.ExecSQL("UPDATE Users SET Status = 1 WHERE ID = 4");
  EXPECT_EQ(CreateUserSession(c, "reader", reader, *settings_), nullptr);
  c.ExecSQL("UPDATE Users SET Status = 0, UserGroupsID = 42 WHERE ID = 4");
  EXPECT_EQ(CreateUserSession(c, "reader", reader, *settings_), nullptr);
  c.ExecSQL("UPDATE Users SET UserGroupsID = 5 WHERE ID = 4");
  ASSERT_NE(CreateUserSession(c, "reader", reader, *settings_), nullptr);

  // A new password (a new salt): the old one fails at once, the new one logs in.
  c.ExecSQL("UPDATE Users SET Password = :p WHERE ID = 4", {{"p", HashUserPassword("new")}});
  EXPECT_EQ(CreateUserSession(c, "reader", reader, *settings_), nullptr);
  EXPECT_NE(CreateUserSession(c, "reader", "new", *settings_), nullptr);
  // The same password stored again under a new salt is checked anew.
  const std::string again = HashUserPassword("new");
  c.ExecSQL("UPDATE Users SET Password = :p WHERE ID = 4", {{"p", again}});
  EXPECT_FALSE(TCredentialCache::Process().Passed(4, again, "new"));
  EXPECT_NE(CreateUserSession(c, "reader", "new", *settings_), nullptr);
  EXPECT_TRUE(TCredentialCache::Process().Passed(4, again, "new"));

  // With the cache off nothing is remembered.
  TCredentialCache::Process().Clear();
  {
    std::ofstream ini(dir_ + "Pellandrix.ini");
    ini << "[Params]\nCredentialCache=0\n";
  }
  const std::unique_ptr<TGlobal> off = TGlobal::Load(dir_);
  EXPECT_FALSE(off->CredentialCache);
  EXPECT_NE(CreateUserSession(c, "reader", "new", *off), nullptr);
  EXPECT_FALSE(TCredentialCache::Process().Passed(4, again, "new"));
}

TEST(CredentialCache, HoldsAtMostItsCapacity) {
  TCredentialCache cache;
  for (std::size_t i = 0; i < TCredentialCache::cMaxEntries + 10; ++i)
    cache.Remember(static_cast<std::int64_t>(i), "stored", "pw");
  // The first ones made room; the last ones are known.
  int known = 0;
  for (std::size_t i = 0; i < TCredentialCache::cMaxEntries + 10; ++i)
    known += cache.Passed(static_cast<std::int64_t>(i), "stored", "pw") ? 1 : 0;
  EXPECT_EQ(known, static_cast<int>(TCredentialCache::cMaxEntries));
  EXPECT_TRUE(
      cache.Passed(static_cast<std::int64_t>(TCredentialCache::cMaxEntries + 9), "stored", "pw"));
}

TEST(PasswordHash, HashesAreSaltedAndOnlyTheirOwnFormVerifies) {
  const std::string a = HashUserPassword("pw");
  const std::string b = HashUserPassword("pw");
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("$pbkdf2-sha256$100000$"));
  EXPECT_TRUE(VerifyUserPassword("pw", a));
  EXPECT_FALSE(VerifyUserPassword("pW", a));
  EXPECT_FALSE(IsUserPasswordHash("7E2EF14399"));
  // Stored iteration counts: planted ones that weaken the check or make
  // every login slow are not hashes of this form.
  const struct {
    const char* Count;
    bool Accepted;
  } counts[] = {{"000001", false}, {"9999", false},    {"10000", true},    {"200000", true},
                {"200001", false}, {"1000000", false}, {"10000000", false}};
  for (const auto& [count, accepted] : counts) {
    std::string planted = a;
    planted.replace(15, 6, count);
    EXPECT_EQ(IsUserPasswordHash(planted), accepted) << count;
  }
  EXPECT_EQ(a.size(), 91u);
  EXPECT_FALSE(VerifyUserPassword("pw", a.substr(0, a.size() - 2)));
}

}  // namespace
