#pragma once
// The MariaDB server of the tests. CTest starts one per run (fixture
// "mariadb", scripts/mariadb_test_server.sh); a test program run by hand
// starts its own for the run. Each test works in a database of its own.
//
// Without mariadbd on the machine the tests skip, unless PLX_REQUIRE_MARIADB
// is 1 (CI sets it), when they fail.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/db/mysql.h"

namespace plxtest {

struct MariaDbState {
  bool Absent = false;
  std::string Failure;  // why no server is there
  plat::db::MysqlSettings Settings;
};

inline std::map<std::string, std::string> ReadMariaDbState(const std::string& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

inline const MariaDbState& TestMariaDb() {
  static const MariaDbState state = [] {
    MariaDbState s;
    std::string file = PLX_MARIADB_STATE;
    if (std::ifstream(file).good() == false) {
      // Not under ctest: a server for this process alone, its state in a
      // folder made for it (a name from the process id alone may be another
      // process's, whose server the start would stop).
      static std::string own = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string name =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/plx-mariadb-own-XXXXXX";
        return mkdtemp(name.data()) != nullptr ? name : std::string();
      }();
      if (own.empty()) {
        s.Failure = "no folder for the MariaDB test server's state";
        return s;
      }
      const std::string script = std::string(PLX_SOURCE_DIR) + "/scripts/mariadb_test_server.sh";
      if (std::system(("bash '" + script + "' start '" + own + "' >/dev/null").c_str()) != 0) {
        rmdir(own.c_str());
        s.Failure = "the MariaDB test server did not start";
        return s;
      }
      std::atexit([] {
        const std::string stop =
            std::string(PLX_SOURCE_DIR) + "/scripts/mariadb_test_server.sh stop '" + own + "'";
        [[maybe_unused]] const int rc = std::system(("bash " + stop + " >/dev/null").c_str());
        rmdir(own.c_str());
      });
      file = own + "/mariadb.env";
    }
    auto values = ReadMariaDbState(file);
    if (values["absent"] == "1") {
      s.Absent = true;
      s.Failure = "mariadbd is not installed";
      return s;
    }
    if (values["port"].empty()) {
      s.Failure = "the MariaDB test server's state file is incomplete: " + file;
      return s;
    }
    s.Settings.Host = "127.0.0.1";
    s.Settings.Port = static_cast<unsigned>(std::stoul(values["port"]));
    s.Settings.User = values["user"];
    s.Settings.Password = values["password"];
    return s;
  }();
  return state;
}

inline bool MariaDbRequired() {
  const char* v = std::getenv("PLX_REQUIRE_MARIADB");
  return v != nullptr && std::string(v) == "1";
}

// A database of its own on the test server for one test, dropped afterwards.
// Use through MariaDbTest or call Ready() first.
class MariaDbDatabase {
 public:
  MariaDbDatabase() {
    const MariaDbState& s = TestMariaDb();
    if (!s.Failure.empty()) return;
    static std::atomic<int> counter{0};
    Name = "plx_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    plat::db::MysqlConnection admin(s.Settings);
    admin.ExecSQL("CREATE DATABASE " + plat::db::MysqlQuoteName(Name) +
                  " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
    Settings = s.Settings;
    Settings.Database = Name;
  }
  ~MariaDbDatabase() {
    if (Name.empty()) return;
    try {
      plat::db::MysqlConnection admin(TestMariaDb().Settings);
      admin.ExecSQL("DROP DATABASE " + plat::db::MysqlQuoteName(Name));
    } catch (...) {
    }
  }
  bool Ready() const { return !Name.empty(); }

  std::string Name;
  plat::db::MysqlSettings Settings;
};

// Skips the test (or fails it when the server is required) without a server.
#define PLX_NEED_MARIADB()                                               \
  do {                                                                   \
    const ::plxtest::MariaDbState& plx_state = ::plxtest::TestMariaDb(); \
    if (!plx_state.Failure.empty()) {                                    \
      if (plx_state.Absent && !::plxtest::MariaDbRequired()) {           \
        GTEST_SKIP() << "MariaDB tests skipped: " << plx_state.Failure;  \
      }                                                                  \
      FAIL() << "No MariaDB test server: " << plx_state.Failure;         \
    }                                                                    \
  } while (0)

class MariaDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PLX_NEED_MARIADB();
    db_ = std::make_unique<MariaDbDatabase>();
    conn_ = std::make_unique<plat::db::MysqlConnection>(db_->Settings);
    conn_->Open();
  }
  void TearDown() override {
    conn_.reset();
    db_.reset();
  }

  std::unique_ptr<MariaDbDatabase> db_;
  std::unique_ptr<plat::db::MysqlConnection> conn_;
};

}  // namespace plxtest
