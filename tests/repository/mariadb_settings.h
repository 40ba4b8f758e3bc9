#pragma once
// Connection settings naming a database of the MariaDB test server.

#include "repository/database_info.h"
#include "tests/platform/db/mariadb_server.h"

namespace plxtest {

inline void UseMariaDb(TDatabaseInfo& Info, const MariaDbDatabase& Db) {
  Info.DbType = "mysql";
  Info.Host = Db.Settings.Host;
  Info.Port = static_cast<std::int32_t>(Db.Settings.Port);
  Info.UserID = Db.Settings.User;
  Info.Password = Db.Settings.Password;
  Info.Database = Db.Name;
}

}  // namespace plxtest
