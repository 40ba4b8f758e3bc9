#pragma once
// The demo fact table the benchmarks load: scripts/make_demo_data.py writes
// it. PLX_DEMO_DB names an existing file; otherwise one of PLX_DEMO_ROWS rows
// (default 1,000,000) is made in a temporary folder, once per run, or in the
// folder PLX_DEMO_DIR names as "demo_ROWS.sqlite", kept there for later runs.

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "platform/db/sqlite.h"

namespace plx_bench {

inline const char* const cDemoSql = "SELECT * FROM sales";

// A demo file of ARows rows, made once per run and size.
inline const std::string& DemoFileOf(long ARows) {
  static std::map<long, std::string> files;
  auto it = files.find(ARows);
  if (it != files.end()) return it->second;
  std::string out;
  if (const char* kept = std::getenv("PLX_DEMO_DIR")) {
    out = std::string(kept) + "/demo_" + std::to_string(ARows) + ".sqlite";
    if (std::filesystem::exists(out)) return files.emplace(ARows, out).first->second;
  } else {
    char folder[] = "/tmp/plx_demo_XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("no temporary folder");
    out = std::string(folder) + "/demo.sqlite";
  }
  const auto script =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "scripts/make_demo_data.py";
  const std::string command =
      "python3 '" + script.string() + "' '" + out + "' " + std::to_string(ARows);
  if (std::system(command.c_str()) != 0) throw std::runtime_error("generator failed");
  return files.emplace(ARows, out).first->second;
}

inline const std::string& DemoFile() {
  static const std::string file = [] {
    if (const char* given = std::getenv("PLX_DEMO_DB")) return std::string(given);
    const char* rowsText = std::getenv("PLX_DEMO_ROWS");
    return DemoFileOf(rowsText ? std::strtol(rowsText, nullptr, 10) : 1000000);
  }();
  return file;
}

// A data source over the demo query, open for as long as it lives; the cube
// makes the given parts of the order date.
struct TDemoSource {
  explicit TDemoSource(TplxDateTypes ADateParts = {}) : connection(DemoFile(), false) {
    connection.Open();
    query = std::make_unique<plat::db::Query>(&connection, cDemoSql);
    db->SetDataSet(query.get());
    source->SetDataSet(db.get());
    if (!ADateParts.Empty()) source->SetDefaultDateSplitPaths(ADateParts);
  }

  plat::db::SqliteConnection connection;
  std::unique_ptr<plat::db::Query> query;
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
};

// A cube opened from the source; the data source is let go, the cube keeps
// its rows. ASeconds, when given, gets the time the open took.
inline TplxOwned<TplxCube> OpenCube(TplxDataSource& ASource, double* ASeconds = nullptr) {
  auto cube = plxCreate<TplxCube>(nullptr);
  cube->SetDataSource(&ASource);
  cube->SetCubeSource(plcs_DataSource);
  const auto start = std::chrono::steady_clock::now();
  cube->Open();
  if (ASeconds)
    *ASeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!cube->Active()) throw std::runtime_error("the cube did not open");
  cube->SetDataSource(nullptr);
  cube->SetCubeSource(plcs_None);
  return cube;
}

// The demo cube with the given parts of the order date, open.
inline TplxOwned<TplxCube> OpenDemoCube(TplxDateTypes ADateParts) {
  TDemoSource source(ADateParts);
  return OpenCube(*source.source);
}

}  // namespace plx_bench
