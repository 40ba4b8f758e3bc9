#pragma once
// Reports over the sales pivot of the pivot tests (a SQLite table, a cube
// loaded from it, a real slice and its grid), long and wide forms of it,
// and the outside readers: poppler's tools for PDF and a Python script
// (Debian's python3 with lxml and Pillow) that drives headless Chromium.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/report/html_export.h"
#include "platform/report/pdf_export.h"
#include "tests/platform/rtl/run_python.h"
#include "tests/views/grid/pivot_test_support.h"
#include "views/grid/cube_report.h"
#include "views/grid/pivot_grid.h"
#include "views/grid/slice_grid_provider.h"

namespace plx_report_test {

using plx_pivot_test::TRun;
using plx_pivot_test::TSale;
using plx_pivot_test::TSalesPivot;

inline const std::string kScripts = std::string(PLX_SOURCE_DIR) + "/tests/views/grid/";

// "Customer 001" ... : the labels of a long pivot's rows.
inline std::string CustomerName(int i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Customer %03d", i);
  return buffer;
}

// ACustomers rows of one level (Region holds the customer), AYears columns
// from 1990 on: sum of Amount.
struct TLongPivot {
  TLongPivot(int ACustomers, int AYears) : names(Names(ACustomers)), t(Sales(names, AYears)) {
    TplxSliceBracket bracket(t.slice.get());
    t.Y()->RemoveFieldByIndex(1);
    bracket.Close({});
  }
  static std::vector<std::string> Names(int ACount) {
    std::vector<std::string> out;
    for (int i = 1; i <= ACount; ++i) out.push_back(CustomerName(i));
    return out;
  }
  static std::vector<TSale> Sales(const std::vector<std::string>& ANames, int AYears) {
    std::vector<TSale> sales;
    for (std::size_t i = 0; i < ANames.size(); ++i)
      for (int y = 0; y < AYears; ++y)
        sales.push_back({1990 + y, ANames[i].c_str(), "Bolt", 1, static_cast<double>(i + y)});
    return sales;
  }
  std::vector<std::string> names;
  TSalesPivot t;
};

// A grid and its provider over a slice.
struct TGrid {
  explicit TGrid(TplxSlice& ASlice) : grid(ASlice), provider(grid) {}
  views::grid::PivotGrid grid;
  views::grid::SliceGridProvider provider;
};

inline std::string Pdf(const plat::report::Report& AReport,
                       const plat::report::PdfProperties& AProperties) {
  plat::MemoryStream out;
  plat::report::ExportPdf(AReport.Prepared(), AProperties, out);
  return plx_pivot_test::Text(out);
}

inline std::string Html(const plat::report::Report& AReport, const std::string& ATitle = "") {
  plat::MemoryStream out;
  plat::report::ExportHtml(AReport.Prepared(), ATitle, out);
  return plx_pivot_test::Text(out);
}

using plx_python::RunCommand;

inline std::string Quoted(const std::string& APath) {
  return plx_python::ShellWord(APath);
}

// pdfinfo's value of a field ("Author", "Page size", ...).
inline std::string PdfInfoField(const std::string& AInfo, const std::string& AField) {
  for (const std::string& line : plx_pivot_test::Lines(AInfo))
    if (line.rfind(AField + ":", 0) == 0) {
      std::string value = line.substr(AField.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  return "<none>";
}

// The text of each page as pdftotext -layout reads it.
inline std::vector<std::string> PdfPages(const std::string& AFile) {
  const TRun run = RunCommand("pdftotext -layout -enc UTF-8 " + Quoted(AFile) + " -");
  EXPECT_EQ(run.Code, 0) << run.Output;
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = run.Output.find('\f', start);
    if (end == std::string::npos) break;
    pages.push_back(run.Output.substr(start, end - start));
    start = end + 1;
  }
  return pages;
}

// Runs read_report.py with Debian's python3.
inline TRun RunReader(const std::vector<std::string>& AArgs) {
  return plx_python::Run(kScripts + "read_report.py", AArgs);
}

}  // namespace plx_report_test
