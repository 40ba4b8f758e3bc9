#pragma once
// Fact databases for the schema and SQL generator tests: the same tables in
// a SQLite file and in a MariaDB database of the test server, with
// connection settings for each, and golden texts under
// tests/fixtures/desktop (written again with PLX_UPDATE_GOLDEN=1).
//
//   Regions(RegionID key, Code)                no text column
//   Customers(CustomerID key, CompanyName, RegionID -> Regions)
//   Employees(EmployeeID key, Name, CustomerID -> Customers)
//   Orders(OrderID auto key, CustomerID -> Customers, Freight decimal,
//          Stamp time stamp, "Unit Price", ParentID -> Orders,
//          EmployeeID -> Employees)
//   "Order"("Order", Qty)                      no key
//   OrdersLines(OrderID -> Orders, LineNo, Qty; key OrderID, LineNo)

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/db/sqlite.h"
#include "repository/database_info.h"
#include "tests/platform/db/mariadb_server.h"
#include "tests/repository/mariadb_settings.h"

namespace plxtest {

inline const char* const kSqliteFactSchema =
    "CREATE TABLE Regions (RegionID INTEGER PRIMARY KEY, Code INTEGER);"
    "CREATE TABLE Customers (CustomerID INTEGER PRIMARY KEY, CompanyName VARCHAR(40),"
    "  RegionID INTEGER REFERENCES Regions(RegionID));"
    "CREATE TABLE Employees (EmployeeID INTEGER PRIMARY KEY, Name VARCHAR(30),"
    "  CustomerID INTEGER REFERENCES Customers(CustomerID));"
    "CREATE TABLE Orders (OrderID INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  CustomerID INTEGER REFERENCES Customers(CustomerID), Freight DECIMAL(10,2),"
    "  Stamp TIMESTAMP, \"Unit Price\" REAL, ParentID INTEGER REFERENCES Orders(OrderID),"
    "  EmployeeID INTEGER REFERENCES Employees(EmployeeID));"
    "CREATE TABLE \"Order\" (\"Order\" INTEGER, Qty INTEGER);"
    "CREATE TABLE OrdersLines (OrderID INTEGER REFERENCES Orders(OrderID), LineNo INTEGER,"
    "  Qty INTEGER, PRIMARY KEY (OrderID, LineNo));";

inline const char* const kMariaDbFactSchema =
    "CREATE TABLE Regions (RegionID INT PRIMARY KEY, Code INT);"
    "CREATE TABLE Customers (CustomerID INT PRIMARY KEY, CompanyName VARCHAR(40),"
    "  RegionID INT, FOREIGN KEY (RegionID) REFERENCES Regions(RegionID));"
    "CREATE TABLE Employees (EmployeeID INT PRIMARY KEY, Name VARCHAR(30), CustomerID INT,"
    "  FOREIGN KEY (CustomerID) REFERENCES Customers(CustomerID));"
    "CREATE TABLE Orders (OrderID INT AUTO_INCREMENT PRIMARY KEY, CustomerID INT,"
    "  Freight DECIMAL(10,2), Stamp TIMESTAMP NULL, `Unit Price` DOUBLE, ParentID INT,"
    "  EmployeeID INT,"
    "  FOREIGN KEY (CustomerID) REFERENCES Customers(CustomerID),"
    "  FOREIGN KEY (ParentID) REFERENCES Orders(OrderID),"
    "  FOREIGN KEY (EmployeeID) REFERENCES Employees(EmployeeID));"
    "CREATE TABLE `Order` (`Order` INT, Qty INT);"
    "CREATE TABLE OrdersLines (OrderID INT, LineNo INT, Qty INT, PRIMARY KEY (OrderID, LineNo),"
    "  FOREIGN KEY (OrderID) REFERENCES Orders(OrderID));";

// Rows both databases hold.
inline const char* const kFactRows =
    "INSERT INTO Regions VALUES (1, 10);"
    "INSERT INTO Customers VALUES (1, 'Alfa', 1), (2, 'Bravo''s', 1), (3, 'Unused', NULL);"
    "INSERT INTO Employees VALUES (1, 'Ann', 1);"
    "INSERT INTO Orders (OrderID, CustomerID, Freight, \"Unit Price\", EmployeeID)"
    "  VALUES (1, 1, 12.5, 3.25, 1), (2, 2, 7, 1.5, 1), (3, NULL, 1, 2, 1);";

// A SQLite fact file in a folder of its own, and settings naming it.
class SqliteFacts {
 public:
  SqliteFacts() {
    static std::atomic<int> counter{0};
    Dir = std::filesystem::temp_directory_path() /
          ("plx-facts-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(Dir);
    Path = (Dir / "facts.db").string();
    plat::db::SqliteConnection c(Path);
    c.ExecSQL(kSqliteFactSchema);
    c.ExecSQL(kFactRows);
    Info.DbType = "sqlite";
    Info.Database = Path;
  }
  ~SqliteFacts() { std::filesystem::remove_all(Dir); }

  std::filesystem::path Dir;
  std::string Path;
  TDatabaseInfo Info{8147};
};

// The same tables in a MariaDB database of the test server.
class MariaDbFacts : public ::testing::Test {
 protected:
  void SetUp() override {
    PLX_NEED_MARIADB();
    Db = std::make_unique<MariaDbDatabase>();
    Conn = std::make_unique<plat::db::MysqlConnection>(Db->Settings);
    Conn->ExecSQL(kMariaDbFactSchema);
    std::string rows = kFactRows;
    for (std::size_t at; (at = rows.find("\"Unit Price\"")) != std::string::npos;)
      rows.replace(at, 12, "`Unit Price`");
    Conn->ExecSQL(rows);
    UseMariaDb(Info, *Db);
  }
  void TearDown() override {
    Conn.reset();
    Db.reset();
  }

  std::unique_ptr<MariaDbDatabase> Db;
  std::unique_ptr<plat::db::MysqlConnection> Conn;
  TDatabaseInfo Info{8147};
};

inline void ExpectGolden(const std::string& Name, const std::string& Text) {
  const std::string path = std::string(PLX_FIXTURES) + "/desktop/" + Name;
  if (std::getenv("PLX_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << Text;
  }
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path;
  std::stringstream golden;
  golden << file.rdbuf();
  EXPECT_EQ(Text, golden.str()) << Name;
}

}  // namespace plxtest
