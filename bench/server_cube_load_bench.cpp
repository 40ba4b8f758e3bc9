// Loading the demo cube from MariaDB and from SQLite, each next to a bare scan
// through its client library that reads every column of every row. The rows
// are the demo table (demo_data.h), copied into a MariaDB server that the benchmark starts on a
// loopback port with scripts/mariadb_test_server.sh (and stops at the end).

#include <benchmark/benchmark.h>
#include <mysql.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "bench/demo_data.h"
#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "platform/db/mysql.h"
#include "platform/db/sqlite.h"

namespace {

// One text for both databases. Its six columns must keep the order of the sales table below, since
// the copy and both bare scans address them by position.
const char* const cSql = plx_bench::cDemoSql;
// Two parents up from bench/ is the top folder. Where the compiler was given a relative path, this
// one is relative too and resolves only from a matching working directory.
const std::filesystem::path cTop = std::filesystem::path(__FILE__).parent_path().parent_path();

struct Demo {
  std::string File;
  plat::db::MysqlSettings Server;
  std::string State;
};

// The command passes through the shell, so callers quote their paths. Any status but zero throws,
// which ends the setup.
void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Runs once, on the first call, and the benchmarks call it before their timed loops. The order
// matters: start the server, read its settings, create the database, copy the rows, then register
// the stop command.
const Demo& TheDemo() {
  static const Demo demo = [] {
    Demo d;
    d.File = plx_bench::DemoFile();
    // mkdtemp writes the folder's final name over the X's, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/plx_server_bench_XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("no temporary folder");
    d.State = std::string(folder) + "/server";
    Run("bash '" + (cTop / "scripts/mariadb_test_server.sh").string() + "' start '" + d.State +
        "' >/dev/null");
    std::map<std::string, std::string> v;
    std::ifstream in(d.State + "/mariadb.env");
    for (std::string line; std::getline(in, line);) {
      // Splits at the first '=' only, so a value may itself contain one. Lines without '=' are
      // skipped.
      const auto eq = line.find('=');
      if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // A missing file, a missing key and an empty value all end up as an empty string here, so this
    // one test covers them before stoul.
    if (v["port"].empty()) throw std::runtime_error("no MariaDB server for the benchmark");
    d.Server.Host = "127.0.0.1";
    d.Server.Port = static_cast<unsigned>(std::stoul(v["port"]));
    d.Server.User = v["user"];
    d.Server.Password = v["password"];
    {
      // Connects with no database named, because demo does not exist yet; Database is set only
      // after this block.
      plat::db::MysqlConnection admin(d.Server);
      admin.ExecSQL("CREATE DATABASE demo CHARACTER SET utf8mb4");
    }
    d.Server.Database = "demo";
    // The same rows, copied a thousand at a time through bound parameters.
    plat::db::MysqlConnection server(d.Server);
    // The INSERT names no columns, so this order has to match the SELECT's.
    server.ExecSQL(
        "CREATE TABLE sales (OrderDate DATE, Region VARCHAR(20), Product VARCHAR(40),"
        " Customer VARCHAR(40), Quantity INTEGER, Amount DOUBLE)");
    plat::db::SqliteConnection lite(d.File, false);
    plat::db::Query q(&lite, cSql);
    std::string insert;
    plat::db::Params params;
    int n = 0;
    // Sends the collected rows as one INSERT and empties the batch. A full batch has 1,000 rows
    // and 6,000 parameters. When the row count is a multiple of 1,000, the last call finds n == 0
    // and must return, as an INSERT without rows is invalid.
    const auto flush = [&] {
      if (n == 0) return;
      server.ExecSQL("INSERT INTO sales VALUES " + insert, params);
      insert.clear();
      params.Clear();
      n = 0;
    };
    // One transaction around the whole copy spares a commit per batch.
    server.ExecSQL("START TRANSACTION");
    for (q.Open(); !q.Eof(); q.Next()) {
      // Parameters are named by row within the batch and by column: the third row's second value
      // is :p2_1. Names repeat from batch to batch, which works because flush clears them.
      const std::string k = std::to_string(n);
      insert += (n ? ",(" : "(");
      for (int c = 0; c < 6; ++c) {
        const std::string name = "p" + k + "_" + std::to_string(c);
        insert += (c ? ", :" : ":") + name;
        params.Set(name, q.FieldAt(c).Value());
      }
      insert += ")";
      if (++n == 1000) flush();
    }
    flush();
    server.ExecSQL("COMMIT");
    // Runs after the demo's own destructor: it keeps the command itself.
    static char stop[4096];
    std::snprintf(stop, sizeof stop, "bash '%s' stop '%s' >/dev/null",
                  (cTop / "scripts/mariadb_test_server.sh").c_str(), d.State.c_str());
    // atexit takes a plain function pointer, so the lambda can capture nothing and reads the
    // static buffer instead.
    std::atexit([] { [[maybe_unused]] const int rc = std::system(stop); });
    return d;
  }();
  return demo;
}

// Mean seconds per bare scan, zero until that benchmark has run; LoadCube then leaves its ratio
// out.
double gBareSqlite = 0;
double gBareMariaDb = 0;

// Wall time, because MariaDB works in another process, whose share this process's processor time
// would miss.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BareSqliteScan(benchmark::State& AState) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(TheDemo().File.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  double total = 0;
  std::int64_t rows = 0;
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    // Preparing and finalizing count as part of the scan, since opening a cube also runs its query
    // from the start.
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, cSql, -1, &stmt, nullptr);
    std::int64_t sum = 0;
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < 6; ++c) {
        // The type decides the accessor, so no value is converted. NULL adds nothing; adding the
        // rest to sum makes the loop really read each value.
        const int t = sqlite3_column_type(stmt, c);
        if (t == SQLITE_INTEGER) sum += sqlite3_column_int64(stmt, c);
        if (t == SQLITE_FLOAT) sum += static_cast<std::int64_t>(sqlite3_column_double(stmt, c));
        if (t == SQLITE_TEXT) sum += sqlite3_column_bytes(stmt, c) + *sqlite3_column_text(stmt, c);
      }
      ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
    total += Seconds(start);
  }
  sqlite3_close(db);
  gBareSqlite = total / static_cast<double>(AState.iterations());
  AState.counters["rows_per_s"] = static_cast<double>(rows) / gBareSqlite;
}

void BM_BareMariaDbScan(benchmark::State& AState) {
  const plat::db::MysqlSettings& s = TheDemo().Server;
  MYSQL* db = mysql_init(nullptr);
  if (!mysql_real_connect(db, s.Host.c_str(), s.User.c_str(), s.Password.c_str(),
                          s.Database.c_str(), s.Port, nullptr, 0))
    throw std::runtime_error(mysql_error(db));
  double total = 0;
  std::int64_t rows = 0;
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    MYSQL_STMT* stmt = mysql_stmt_init(db);
    mysql_stmt_prepare(stmt, cSql, std::strlen(cSql));
    mysql_stmt_execute(stmt);
    MYSQL_TIME date{};
    // A VARCHAR(40) in utf8mb4 takes up to 40 * 4 = 160 bytes, and one more is left for a
    // terminator. Widening a text column means enlarging this.
    char text[3][161];
    int quantity = 0;
    double amount = 0;
    unsigned long lengths[6] = {};
    my_bool nulls[6] = {};
    MYSQL_BIND b[6] = {};
    b[0].buffer_type = MYSQL_TYPE_DATE;
    b[0].buffer = &date;
    // Columns 1 to 3 are the texts and use buffers 0 to 2. Each fetch overwrites the same buffers,
    // so a row's values last only until the next one.
    for (int c = 1; c <= 3; ++c) {
      b[c].buffer_type = MYSQL_TYPE_STRING;
      b[c].buffer = text[c - 1];
      b[c].buffer_length = sizeof text[0];
    }
    // MYSQL_TYPE_LONG is a 32-bit integer, which is why quantity is an int.
    b[4].buffer_type = MYSQL_TYPE_LONG;
    b[4].buffer = &quantity;
    b[5].buffer_type = MYSQL_TYPE_DOUBLE;
    b[5].buffer = &amount;
    for (int c = 0; c < 6; ++c) {
      b[c].length = &lengths[c];
      b[c].is_null = &nulls[c];
    }
    mysql_stmt_bind_result(stmt, b);
    std::int64_t sum = 0;
    rows = 0;
    // The result is not stored first, so rows arrive from the server during the fetches and the
    // transfer is timed. Only 0 continues: the end of the rows, an error or a truncated value
    // stops the loop.
    while (mysql_stmt_fetch(stmt) == 0) {
      sum += date.day + quantity + static_cast<std::int64_t>(amount) + lengths[1] + lengths[2] +
             lengths[3] + text[1][0];
      ++rows;
    }
    mysql_stmt_close(stmt);
    benchmark::DoNotOptimize(sum);
    total += Seconds(start);
  }
  mysql_close(db);
  gBareMariaDb = total / static_cast<double>(AState.iterations());
  AState.counters["rows_per_s"] = static_cast<double>(rows) / gBareMariaDb;
}

// Builds a new cube per iteration over the same data set and times Open alone. ABare is the bare
// scan's mean seconds: a load of 3 s against a scan of 2 s gives x_bare_scan 1.5.
void LoadCube(benchmark::State& AState, plat::db::DataSet& ADataSet, double ABare) {
  double total = 0;
  std::int64_t rows = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    auto db = plxCreate<TplxDBDataSet>(nullptr);
    db->SetDataSet(&ADataSet);
    auto source = plxCreate<TplxDataSource>(nullptr);
    source->SetDataSet(db.get());
    auto cube = plxCreate<TplxCube>(nullptr);
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    AState.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    cube->Open();
    total += Seconds(start);
    AState.PauseTiming();
    if (!cube->Active()) throw std::runtime_error("the cube did not open");
    rows = cube->SourceHolder()->RecordsCount();
    // Freed while the timer is paused; left to the end of the scope, the cube's destruction would
    // fall into the benchmark's reported time.
    cube.reset();
    AState.ResumeTiming();
  }
  const double seconds = total / static_cast<double>(AState.iterations());
  AState.counters["rows_per_s"] = static_cast<double>(rows) / seconds;
  if (ABare > 0) AState.counters["x_bare_scan"] = seconds / ABare;
}

void BM_CubeFromSqlite(benchmark::State& AState) {
  // Declared before the query, which holds a pointer to it, so that it is destroyed after the
  // query.
  plat::db::SqliteConnection connection(TheDemo().File, false);
  plat::db::Query query(&connection, cSql);
  LoadCube(AState, query, gBareSqlite);
}

void BM_CubeFromMariaDb(benchmark::State& AState) {
  plat::db::MysqlConnection connection(TheDemo().Server);
  plat::db::Query query(&connection, cSql);
  LoadCube(AState, query, gBareMariaDb);
}

}  // namespace

// Benchmarks run in the order registered, so each bare scan must stay ahead of its cube load to
// supply the ratio. A filter that skips the scan drops x_bare_scan.
BENCHMARK(BM_BareSqliteScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CubeFromSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareMariaDbScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CubeFromMariaDb)->Unit(benchmark::kMillisecond)->Iterations(3);
