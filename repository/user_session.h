#pragma once
// A session: proof that a user name and password match a row of the
// repository's user table, with the rights of the user's group and the names
// of the cubes assigned to it.
//
// Stored passwords are salted hashes (password_hash.h). A row that still
// holds the cipher text of older versions logs in when the cipher text of the
// typed password equals it, and is then stored as a hash. Every failed
// login looks the same to the caller, in result and in time. The login
// cache (credential_cache.h) is asked only for a row that may log in (an
// active user of an active group) and remembers only logins that passed.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/db/connection.h"
#include "platform/rtl/error.h"
#include "platform/rtl/string_list.h"

class TGlobal;

class TUserGroupInfo {
 public:
  std::int32_t ID = 0;
  std::string Name;
  bool IsAdmin = false;
  bool CanCreateCubes = false;
  bool CanEditCubes = false;
  bool CanDropCubes = false;
  bool CanViewCubes = false;
  // Cube names in link order, duplicates kept; empty for administrators.
  plat::StringList AssignedCubeIds;

  // Whether the name is assigned, ignoring letter case.
  bool HasCube(const std::string& CubeID) const { return AssignedCubeIds.IndexOf(CubeID) >= 0; }

  // The rights every caller combines the same way.
  bool CanViewCube(const std::string& CubeID) const {
    return (HasCube(CubeID) && CanViewCubes) || IsAdmin;
  }
  bool CanAddCube() const { return CanCreateCubes || IsAdmin; }
  bool CanEditCube(const std::string& CubeID) const {
    return (HasCube(CubeID) && CanEditCubes) || IsAdmin;
  }
  bool CanDropCube(const std::string& CubeID) const {
    return (HasCube(CubeID) && CanDropCubes) || IsAdmin;
  }
  bool CanAddDataSource() const { return IsAdmin; }
};

class TUserInfo {
 public:
  TUserInfo() : FUserGroup(std::make_unique<TUserGroupInfo>()) {}

  std::string Username;  // as typed
  std::string Password;  // as typed, kept in memory only
  std::string Name;
  std::string Lastname;
  TUserGroupInfo& UserGroup() const { return *FUserGroup; }

 private:
  std::unique_ptr<TUserGroupInfo> FUserGroup;
};

// The repository's user or group table could not be read (a server that is
// gone, a damaged file): no login can be decided. The message is the
// database's.
class ERepositoryUnreadable : public plat::Error {
 public:
  using Error::Error;
};

// The session of a user on an open repository connection, or nullptr when
// the login fails (unknown user, wrong password, a user who is not active, a
// missing group); raises ERepositoryUnreadable, after as long as a password
// check takes, when the tables cannot be read. Table names and the cipher
// key come from `Settings`.
std::unique_ptr<TUserInfo> OpenUserSession(plat::db::Connection& ConfigDatabase,
                                           const std::string& UserName, const std::string& Password,
                                           const TGlobal& Settings);

// The same, with nullptr also when the tables cannot be read. Table names
// and the cipher key come from the process settings, or from `Settings`.
std::unique_ptr<TUserInfo> CreateUserSession(plat::db::Connection& ConfigDatabase,
                                             const std::string& UserName,
                                             const std::string& Password);
std::unique_ptr<TUserInfo> CreateUserSession(plat::db::Connection& ConfigDatabase,
                                             const std::string& UserName,
                                             const std::string& Password, const TGlobal& Settings);

// The value to store in the password column for a new or changed password.
std::string StoredUserPassword(const std::string& Password);
