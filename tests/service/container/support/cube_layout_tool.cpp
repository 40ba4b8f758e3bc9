// Writes what the desktop writes for a cube, so the service tests can serve
// cubes laid out as a user laid them out: the slice layout document (the
// repository's CubeObject) of a pivot over a fact query, and optionally the
// cube's cache file.
//
//   cube_layout_tool --fact FILE --sql SQL [--out LAYOUT] [--cache CUBEFILE]
//                    [--rows A,B] [--cols C] [--measure FIELD=CAPTION ...]
//                    [--highlights N=RULES ...]
//
// FILE is a SQLite database; the rows and columns name fields of the query
// in order (a date column's parts as "#Year_OrderDate"); each measure is the
// sum of its field, or the aggregate named after a second '='
// ("Amount=Largest=af_Max"); RULES is a file holding a "HIGHLIGHTS" element, the
// highlight rules of measure N (from 0) as the layout stores them. Without
// --out only the cache file is written (the demo
// service caches its cube so). Exits 1 with a message on stderr when
// anything fails.

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/file_stream.h"
#include "repository/database_info.h"
#include "workspace/cube_open.h"

namespace {

std::vector<std::string> Split(const std::string& AText) {
  std::vector<std::string> out;
  std::stringstream in(AText);
  std::string part;
  while (std::getline(in, part, ','))
    if (!part.empty()) out.push_back(part);
  return out;
}

int Run(int argc, char** argv) {
  std::string fact, sql, out, cache;
  std::vector<std::string> rows, cols;
  struct TMeasure {
    std::string Field, Caption;
    TplxAgrFunc Func = af_Sum;
  };
  std::vector<TMeasure> measures;
  std::vector<std::pair<int, std::string>> highlights;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--fact") {
      fact = value;
    } else if (key == "--sql") {
      sql = value;
    } else if (key == "--out") {
      out = value;
    } else if (key == "--cache") {
      cache = value;
    } else if (key == "--rows") {
      rows = Split(value);
    } else if (key == "--cols") {
      cols = Split(value);
    } else if (key == "--highlights") {
      const std::size_t eq = value.find('=');
      if (eq == std::string::npos) {
        std::cerr << "--highlights takes N=FILE\n";
        return 1;
      }
      highlights.emplace_back(std::stoi(value.substr(0, eq)), value.substr(eq + 1));
    } else if (key == "--measure") {
      const std::size_t eq = value.find('=');
      TMeasure m{value.substr(0, eq), eq == std::string::npos ? value : value.substr(eq + 1)};
      const std::size_t func = m.Caption.rfind("=af_");
      if (func != std::string::npos) {
        const auto named = NameToEnum<TplxAgrFunc>(m.Caption.substr(func + 1));
        if (!named) {
          std::cerr << "unknown aggregate in " << value << "\n";
          return 1;
        }
        m.Func = *named;
        m.Caption.resize(func);
      }
      measures.push_back(std::move(m));
    } else {
      std::cerr << "unknown option " << key << "\n";
      return 1;
    }
  }
  if (fact.empty() || sql.empty() || (out.empty() && cache.empty())) {
    std::cerr << "usage: cube_layout_tool --fact FILE --sql SQL [--out LAYOUT] [--cache FILE]"
                 " ...\n";
    return 1;
  }

  // The cube as both programs open it, with the date and time parts their
  // cubes make.
  TDatabaseInfo facts;
  facts.DbType = "sqlite";
  facts.Database = fact;
  TCubeChain chain(plxCreate<TplxCube>(nullptr));
  chain.Connect(facts);
  if (!chain.OpenFromQuery({sql, {}})) {
    std::cerr << "the cube did not open\n";
    return 1;
  }
  TplxCube& cube = chain.Cube();
  if (!cache.empty()) cube.SaveToFile(cache);
  if (out.empty()) return 0;

  TplxOwned<TplxSlice> slice = NewCubeSlice(cube);
  {
    TplxSliceBracket bracket(slice.get());
    const auto field = [&](const std::string& AName) {
      TplxSliceField* f = slice->SliceFieldByName(AName);
      if (!f) throw std::runtime_error("no field " + AName);
      return f;
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
      slice->YAxisContainer()->InsertField(field(rows[i]), static_cast<std::int16_t>(i), "", "",
                                           true);
    for (std::size_t i = 0; i < cols.size(); ++i)
      slice->XAxisContainer()->InsertField(field(cols[i]), static_cast<std::int16_t>(i), "", "",
                                           true);
    for (const TMeasure& m : measures)
      slice->MeasuresContainer()->AddMeasure(field(m.Field), m.Caption, m.Caption, m.Func);
    slice->MeasuresContainer()->SetContainer(slice->XAxisContainer());
    for (const auto& [measure, file] : highlights) {
      plat::FileStream in(file, plat::FileMode::OpenRead);
      TplxXMLDocument rules;
      rules.LoadFromStream(in);
      slice->MeasuresContainer()
          ->GetMeasure(static_cast<std::int16_t>(measure))
          ->Highlights()
          ->LoadFromXML(*rules.Root());
    }
    slice->SetHideTotalForSingleValue(false);
    bracket.Close({});
  }
  // The stored form of the layout, as a cube's row holds it.
  const std::vector<std::uint8_t> layout = StoredSliceLayout(*slice);
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f || std::fwrite(layout.data(), 1, layout.size(), f) != layout.size()) {
    std::cerr << "cannot write " << out << "\n";
    return 1;
  }
  std::fclose(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
