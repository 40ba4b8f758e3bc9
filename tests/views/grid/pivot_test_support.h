#pragma once
// A sales table in a SQLite file, a cube loaded from it through a query, and
// a slice on the cube (rows Region > Product, columns Year, the sum of
// Amount); the readers written in Python (/usr/bin/python3 with Debian's
// lxml and odf) that check exported files against a GROUP BY of the same
// table.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/stream.h"
#include "tests/engine/cube/cube_test_support.h"
#include "tests/platform/rtl/run_python.h"
#include "views/grid/pivot_grid.h"

namespace plx_pivot_test {

// A member whose name is markup; every export must keep it as text.
inline const std::string kHostile = "<img src=x onerror=alert(1)>";

inline const std::string kScripts = std::string(PLX_SOURCE_DIR) + "/tests/views/grid/";

// Rows of the fact table: Year, Region, Product, Quantity, Amount.
struct TSale {
  int Year;
  const char* Region;
  const char* Product;
  int Quantity;
  double Amount;
};

inline std::vector<TSale> DefaultSales() {
  const std::string* hostile = &kHostile;
  return {
      {2022, "North", "Bolt", 3, 30.5},
      {2022, "North", "Nut", 1, 1234.5},
      {2022, "South", "Bolt", 2, 20.25},
      {2023, "North", "Bolt", 4, 40.0},
      {2023, "North", hostile->c_str(), 1, 7.75},
      {2023, "South", "Glue \"Extra\"", 5, 55.5},
      {2023, "South", "Nut", 2, 3.0},
      {2023, "Z\xC3\xBCrich & Co", "Bolt", 6, 60.0},
      {2024, "North", "Nut", 2, 2.5},
      {2024, "South", "Glue \"Extra\"", 1, 11.1},
      {2024, "Z\xC3\xBCrich & Co", "Nut", 3, 999999.99},
      {2024, "Z\xC3\xBCrich & Co", "Bolt", 1, 0.01},
      {2022, "North", "Bolt", 1, 1.5},
      {2024, "South", "Nut", 7, 70.0},
  };
}

// The table, the cube over it and the slice; a temporary folder for the
// files the test writes.
struct TSalesPivot {
  explicit TSalesPivot(const std::vector<TSale>& ASales = DefaultSales()) {
    dir = plat::CreateUniqueTempFolder("", "plxpivot");
    file = dir + "sales.sqlite";
    connection = std::make_unique<plat::db::SqliteConnection>(file, true);
    connection->Open();
    connection->ExecSQL(
        "CREATE TABLE sales (Year INTEGER, Region VARCHAR(40), Product VARCHAR(40),"
        " Quantity INTEGER, Amount DOUBLE)");
    connection->ExecSQL("BEGIN");
    for (const TSale& s : ASales) {
      plat::db::Params params;
      params.Set("y", s.Year);
      params.Set("r", std::string(s.Region));
      params.Set("p", std::string(s.Product));
      params.Set("q", s.Quantity);
      params.Set("a", s.Amount);
      connection->ExecSQL("INSERT INTO sales VALUES (:y, :r, :p, :q, :a)", params);
    }
    connection->ExecSQL("COMMIT");
    query = std::make_unique<plat::db::Query>(connection.get(), "SELECT * FROM sales");
    cube = std::make_unique<plx_cube_test::TDataSetCube>(*query);
    slice->SetCube(cube->cube.get());
    TplxSliceBracket bracket(slice.get());
    Y()->InsertField(Field("Region"), 0, "", "", true);
    Y()->InsertField(Field("Product"), 1, "", "", true);
    X()->InsertField(Field("Year"), 0, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Sum of Amount", "Sum of Amount", af_Sum);
    Measures()->SetContainer(X());
    slice->SetHideTotalForSingleValue(false);
    bracket.Close({});
  }
  ~TSalesPivot() {
    slice.reset();
    cube.reset();
    query.reset();
    connection.reset();
    if (!std::getenv("PLX_KEEP_TEST_FILES")) plat::DeleteFolder(dir);
  }
  TplxSliceField* Field(const std::string& AName) const { return slice->SliceFieldByName(AName); }
  TplxAxisContainer* X() const { return slice->XAxisContainer(); }
  TplxAxisContainer* Y() const { return slice->YAxisContainer(); }
  TplxMeasuresContainer* Measures() const { return slice->MeasuresContainer(); }

  std::string dir, file;
  std::unique_ptr<plat::db::SqliteConnection> connection;
  std::unique_ptr<plat::db::Query> query;
  std::unique_ptr<plx_cube_test::TDataSetCube> cube;
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
};

// Layouts of the sales pivot beside the default one (the one the SQL
// oracle of read_exports.py knows).
enum class TLayout {
  Default,
  // Two measures on the rows after Region > Product, totals after their
  // values, Product descending.
  MeasuresOnRows,
  // The rows as a tree; North folded.
  TreeFolded,
  // No column fields: the measure alone on the columns.
  RowsOnly,
  // No column fields and the measure on the rows: no column headers at all.
  NoColumnHeaders,
};

inline const char* LayoutName(TLayout ALayout) {
  switch (ALayout) {
    case TLayout::Default:
      return "default";
    case TLayout::MeasuresOnRows:
      return "measures on rows";
    case TLayout::TreeFolded:
      return "tree, North folded";
    case TLayout::RowsOnly:
      return "rows only";
    case TLayout::NoColumnHeaders:
      return "no column headers";
  }
  return "?";
}

inline void ApplyLayout(TSalesPivot& AT, TLayout ALayout) {
  TplxSliceBracket bracket(AT.slice.get());
  switch (ALayout) {
    case TLayout::Default:
      break;
    case TLayout::MeasuresOnRows:
      AT.Measures()->AddMeasure(AT.Field("Quantity"), "Quantity", "Quantity", af_Sum);
      AT.Measures()->SetContainer(AT.Y());
      AT.Measures()->SetPosition(2);
      AT.Y()->SetGrandTotalPosition(pltp_After);
      AT.X()->SetGrandTotalPosition(pltp_After);
      AT.Y()->Fields()->Items(0)->SetTotalPosition(pltp_After);
      AT.Y()->Fields()->Items(1)->SetSortDirection(plsd_Desc);
      break;
    case TLayout::TreeFolded: {
      AT.Y()->SetAxisType(at_Tree);
      bracket.Close({});
      for (std::int32_t i = 0; i < AT.Y()->AxisTree(0).Count; ++i)
        if (AT.Y()->GetDisplayValueLI(0, i) == "North") AT.Y()->SetExpanded(0, i, 0, false);
      return;
    }
    case TLayout::RowsOnly:
      AT.X()->RemoveFieldByIndex(0);
      break;
    case TLayout::NoColumnHeaders:
      AT.X()->RemoveFieldByIndex(0);
      AT.Measures()->SetContainer(AT.Y());
      AT.Measures()->SetPosition(2);
      break;
  }
  bracket.Close({});
}

// A text on one line as read_exports.py writes it.
inline std::string LineText(const std::string& AText) {
  std::string out;
  for (const char c : AText) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// The grid as a table of text lines, every slot holding the text of the
// cell that covers it (spans filled in), as a browser lays out the HTML.
inline std::vector<std::string> ExpectedTable(const views::grid::PivotGrid& AGrid) {
  std::vector<std::string> lines;
  const auto slot = [](const views::grid::HeaderCell* ACell) {
    return ACell == nullptr ? std::string() : LineText(ACell->Text);
  };
  for (std::int32_t l = 0; l < AGrid.HeaderRows(); ++l) {
    std::vector<std::string> cells;
    for (std::int32_t k = 0; k < AGrid.HeaderCols(); ++k)
      cells.push_back(LineText(AGrid.CornerCaption(l, k)));
    for (std::int32_t p = 0; p < AGrid.ColCount(); ++p)
      cells.push_back(slot(AGrid.ColumnHeader().CellAt(l, p)));
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
    lines.push_back(line);
  }
  for (std::int32_t r = 0; r < AGrid.RowCount(); ++r) {
    std::string line;
    for (std::int32_t k = 0; k < AGrid.HeaderCols(); ++k)
      line += (k ? "\t" : "") + slot(AGrid.RowHeader().CellAt(k, r));
    for (std::int32_t c = 0; c < AGrid.ColCount(); ++c)
      line += (AGrid.HeaderCols() + c ? "\t" : "") + LineText(AGrid.DataCell(c, r).StrValue);
    lines.push_back(line);
  }
  return lines;
}

// The lines of a reader's output, and those of them that report problems.
inline std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> lines;
  std::istringstream in(AText);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string Text(const plat::MemoryStream& AStream) {
  return std::string(AStream.Bytes().begin(), AStream.Bytes().end());
}

inline void WriteFile(const std::string& APath, const std::string& ABytes) {
  std::ofstream(APath, std::ios::binary) << ABytes;
}

// Runs a Python reader of tests/views/grid with Debian's python3; its
// exit code and what it printed (stdout and stderr).
using TRun = plx_python::TRun;

inline TRun RunPython(const std::string& AScript, const std::vector<std::string>& AArgs) {
  return plx_python::Run(kScripts + AScript, AArgs);
}

}  // namespace plx_pivot_test
