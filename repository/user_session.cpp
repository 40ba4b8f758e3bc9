#include "repository/user_session.h"

#include <openssl/crypto.h>

#include <new>

#include "platform/db/data_set.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/text.h"
#include "repository/credential_cache.h"
#include "repository/cryptor.h"
#include "repository/global.h"
#include "repository/password_hash.h"

namespace {

// A right column: only 1 grants it (Null and other values do not).
bool Flag(const plat::db::Field& f) {
  return !f.IsNull() && f.Value().AsInt64() == 1;
}

struct TUserRow {
  std::int64_t ID = 0;
  std::string Password;
  std::string Name;
  std::string Lastname;
  plat::Variant GroupID;
  bool Active = false;
};

bool FindUser(plat::db::Connection& db, const TGlobal& s, const std::string& userName,
              TUserRow& row) {
  const std::string sql = "SELECT " + db.QuoteName("ID") + ", " + db.QuoteName("Username") + ", " +
                          db.QuoteName("Password") + ", " + db.QuoteName("Name") + ", " +
                          db.QuoteName("Lastname") + ", " + db.QuoteName("UserGroupsID") + ", " +
                          db.QuoteName("Status") + " FROM " + db.QuoteName(s.UsersTablename) +
                          " WHERE UPPER(" + db.QuoteName("Username") +
                          ") = UPPER(:Username) ORDER BY " + db.QuoteName("ID");
  plat::db::Query q(&db, sql);
  q.GetParams().Set("Username", userName);
  for (q.Open(); !q.Eof(); q.Next()) {
    // The server's UPPER may fold more than ASCII; names compare as everywhere else here.
    if (!plat::SameTextAscii(q.FieldByName("Username").AsString(), userName)) continue;
    row.ID = q.FieldByName("ID").Value().AsInt64();
    row.Password = q.FieldByName("Password").AsString();
    row.Name = q.FieldByName("Name").AsString();
    row.Lastname = q.FieldByName("Lastname").AsString();
    row.GroupID = q.FieldByName("UserGroupsID").Value();
    const plat::db::Field& status = q.FieldByName("Status");
    row.Active = !status.IsNull() && status.Value().AsInt64() == 0;
    return true;
  }
  return false;
}

bool FillGroup(plat::db::Connection& db, const TGlobal& s, const plat::Variant& groupID,
               TUserGroupInfo& group) {
  if (groupID.IsEmptyOrNull()) return false;
  const auto q = [&](const char* n) { return db.QuoteName(n); };
  plat::db::Query g(&db, "SELECT " + q("ID") + ", " + q("Name") + ", " + q("IsAdmin") + ", " +
                             q("CreateCube") + ", " + q("EditCube") + ", " + q("DropCube") + ", " +
                             q("ViewCube") + ", " + q("Status") + " FROM " +
                             db.QuoteName(s.UserGroupsTablename) + " WHERE " + q("ID") + " = :ID");
  g.GetParams().Set("ID", groupID);
  g.Open();
  if (g.Eof()) return false;
  // A passive group logs nobody in, as a passive user is not.
  const plat::db::Field& status = g.FieldByName("Status");
  if (status.IsNull() || status.Value().AsInt64() != 0) return false;
  group.ID = g.FieldByName("ID").Value().AsInteger();
  group.Name = g.FieldByName("Name").AsString();
  group.IsAdmin = Flag(g.FieldByName("IsAdmin"));
  group.CanCreateCubes = Flag(g.FieldByName("CreateCube"));
  group.CanEditCubes = Flag(g.FieldByName("EditCube"));
  group.CanDropCubes = Flag(g.FieldByName("DropCube"));
  group.CanViewCubes = Flag(g.FieldByName("ViewCube"));
  g.Close();
  if (group.IsAdmin) return true;
  // Links in table order; a link to a cube row that is gone is passed over.
  plat::db::Query links(&db, "SELECT c." + q("CubeID") + " FROM " +
                                 db.QuoteName(s.UserGroupCubesTablename) + " l JOIN " +
                                 db.QuoteName(s.CubeInfosTablename) + " c ON c." + q("AutoID") +
                                 " = l." + q("CubeId") + " WHERE l." + q("UserGroupsId") +
                                 " = :ID ORDER BY l." + q("ID"));
  links.GetParams().Set("ID", group.ID);
  for (links.Open(); !links.Eof(); links.Next()) {
    group.AssignedCubeIds.Add(links.FieldAt(0).AsString());
  }
  return true;
}

// The stored value equals the cipher text exactly (letter case counts).
bool SameCipherText(const std::string& typed, const std::string& stored) {
  return typed.size() == stored.size() &&
         CRYPTO_memcmp(typed.data(), stored.data(), typed.size()) == 0;
}

}  // namespace

std::string StoredUserPassword(const std::string& Password) {
  return HashUserPassword(Password);
}

std::unique_ptr<TUserInfo> CreateUserSession(plat::db::Connection& ConfigDatabase,
                                             const std::string& UserName,
                                             const std::string& Password) {
  return CreateUserSession(ConfigDatabase, UserName, Password, Global());
}

std::unique_ptr<TUserInfo> CreateUserSession(plat::db::Connection& ConfigDatabase,
                                             const std::string& UserName,
                                             const std::string& Password, const TGlobal& Settings) {
  try {
    return OpenUserSession(ConfigDatabase, UserName, Password, Settings);
  } catch (const ERepositoryUnreadable&) {
    return nullptr;
  }
}

std::unique_ptr<TUserInfo> OpenUserSession(plat::db::Connection& ConfigDatabase,
                                           const std::string& UserName, const std::string& Password,
                                           const TGlobal& Settings) {
  bool checked = false;  // one password check's worth of time was spent
  try {
    TUserRow row;
    const bool found = FindUser(ConfigDatabase, Settings, UserName, row);
    auto user = std::make_unique<TUserInfo>();
    // Whether the row may log in at all: an active user of an active group.
    const bool allowed =
        found && row.Active && FillGroup(ConfigDatabase, Settings, row.GroupID, user->UserGroup());
    bool match = false;
    bool remember = false;
    std::string upgrade;  // the hash that replaces a legacy cipher text
    if (found && IsUserPasswordHash(row.Password)) {
      // A check this password passed against this very column a moment ago
      // stands for a login that may succeed; a refused one costs a whole
      // check whatever the cause, so its time tells nothing of the password.
      TCredentialCache& cache = TCredentialCache::Process();
      const bool cached = Settings.CredentialCache && allowed;
      match = cached && cache.Passed(row.ID, row.Password, Password);
      if (!match) {
        match = VerifyUserPassword(Password, row.Password);
        remember = match && cached;
      }
      checked = true;
    } else if (found) {
      // The cipher holds single-byte text: a password with characters outside
      // that code page would match the cipher of its '?' stand-ins, and its
      // hash would then replace the real password's. Such a password never
      // matches a cipher text.
      const std::string ansi = plat::Utf8ToAnsi(Password);
      const std::string cipher = TCryptorEngine::Encrypt(ansi, Settings.ENC_KEY);
      match = SameCipherText(cipher, row.Password) && plat::AnsiToUtf8(ansi) == Password;
      upgrade = HashUserPassword(Password);
      checked = true;
    }
    if (!allowed || !match) {
      if (!checked) SpendPasswordCheckTime(Password);
      return nullptr;
    }
    // Only a login that fully succeeded is remembered.
    if (remember) TCredentialCache::Process().Remember(row.ID, row.Password, Password);
    user->Username = UserName;
    user->Password = Password;
    user->Name = row.Name;
    user->Lastname = row.Lastname;
    if (!upgrade.empty()) {
      try {
        plat::db::Params p;
        p.Set("New", upgrade);
        p.Set("ID", row.ID);
        p.Set("Old", row.Password);
        const auto q = [&](const char* n) { return ConfigDatabase.QuoteName(n); };
        ConfigDatabase.ExecSQL("UPDATE " + ConfigDatabase.QuoteName(Settings.UsersTablename) +
                                   " SET " + q("Password") + " = :New WHERE " + q("ID") +
                                   " = :ID AND " + q("Password") + " = :Old",
                               p);
      } catch (const plat::Error&) {
        // The login stands; the row is upgraded at a later one.
      }
    }
    return user;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const plat::ECancelled&) {
    throw;
  } catch (const plat::db::EDatabaseError& e) {
    // No answer to the login: the tables did not read.
    if (!checked) SpendPasswordCheckTime(Password);
    throw ERepositoryUnreadable(e.what());
  } catch (const std::exception&) {
    // A row whose values do not convert logs nobody in.
    if (!checked) SpendPasswordCheckTime(Password);
    return nullptr;
  }
}
