// Exports written to files: the default extension, and a failed or stopped
// export that leaves the file it would have replaced as it was.

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/report/pdf_export.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/call_limits.h"
#include "tests/views/grid/pivot_test_support.h"
#include "tests/views/grid/report_test_support.h"
#include "views/grid/cube_report.h"
#include "views/grid/html_export.h"
#include "views/grid/ods_export.h"
#include "views/grid/xml_export.h"

namespace {

using namespace plx_pivot_test;
using views::grid::ExportToFile;
using views::grid::PivotGrid;

std::string ReadFile(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> FolderEntries(const std::string& AFolder) {
  std::vector<std::string> names;
  DIR* dir = opendir(AFolder.c_str());
  while (dirent* e = dir ? readdir(dir) : nullptr)
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  if (dir) closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExportToFile, ANameWithoutExtensionGetsTheExportersDefault) {
  TSalesPivot t;
  const PivotGrid grid(*t.slice);
  views::grid::HtmlExporter html;
  html.SetDefaultExt("doc");
  html.SetFormat(views::grid::hfExcel);
  EXPECT_EQ(ExportToFile(html, grid, t.dir + "report"), t.dir + "report.doc");
  plat::MemoryStream stream;
  html.Export(grid, stream);
  EXPECT_EQ(ReadFile(t.dir + "report.doc"), Text(stream));
  // A name with an extension keeps it.
  views::grid::OdsExporter ods;
  EXPECT_EQ(ExportToFile(ods, grid, t.dir + "sheet.xyz"), t.dir + "sheet.xyz");
  EXPECT_EQ(ReadFile(t.dir + "sheet.xyz").substr(0, 2), "PK");
  EXPECT_EQ(ExportToFile(ods, grid, t.dir + "sheet"), t.dir + "sheet.ods");
}

// An exporter whose export fails half-way, as a full disk would.
class TFailingExporter : public views::grid::HtmlExporter {
 public:
  void Export(const PivotGrid& AGrid, plat::Stream& AStream) const override {
    HtmlExporter::Export(AGrid, AStream);
    throw plat::EStreamError("disk full");
  }
};

TEST(ExportToFile, AFailedExportLeavesTheOldFile) {
  TSalesPivot t;
  const PivotGrid grid(*t.slice);
  const std::string target = t.dir + "pivot.html";
  WriteFile(target, "the old export");
  const std::vector<std::string> before = FolderEntries(t.dir);
  EXPECT_THROW(ExportToFile(TFailingExporter(), grid, target), plat::EStreamError);
  EXPECT_EQ(ReadFile(target), "the old export");
  // No temporary file is left behind.
  EXPECT_EQ(FolderEntries(t.dir), before);
  // A folder that does not exist: an error, and nothing is written.
  EXPECT_THROW(ExportToFile(views::grid::HtmlExporter(), grid, t.dir + "missing/pivot.html"),
               plat::Error);
  EXPECT_EQ(FolderEntries(t.dir), before);
}

// A call told to stop at any one of an export's steps (the rows, the
// spreadsheet's compressed blocks, the PDF's pages) ends it with ECancelled,
// and the file it would have replaced stays as it was with no temporary
// file beside it; the same call untold writes the whole file.
TEST(ExportToFile, AnExportStoppedAtAnyOfItsStepsLeavesTheOldFile) {
  plx_report_test::TLongPivot pivot(120, 2);
  const plx_report_test::TGrid g(*pivot.t.slice);
  const auto report =
      views::grid::MakeCubeReport(g.provider, "Sales", "", views::grid::CubeReportForm::Desktop);
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  ASSERT_GT(report->Prepared().Pages.size(), 2u);
  const views::grid::OdsExporter ods;
  const views::grid::HtmlExporter html;
  const views::grid::XmlExporter xml;
  const std::string dir = pivot.t.dir;
  const std::pair<const char*, std::function<void(const std::string&)>> exports[] = {
      {"pivot.ods", [&](const std::string& F) { ExportToFile(ods, g.grid, F); }},
      {"pivot.html", [&](const std::string& F) { ExportToFile(html, g.grid, F); }},
      {"pivot.xml", [&](const std::string& F) { ExportToFile(xml, g.grid, F); }},
      {"pivot.pdf",
       [&](const std::string& F) {
         plat::ReplaceFile(F, [&](plat::Stream& AStream) {
           plat::report::ExportPdf(report->Prepared(), {}, AStream);
         });
       }},
  };
  for (const auto& [name, run] : exports) {
    SCOPED_TRACE(name);
    const std::string target = dir + name;
    // The steps of a whole export.
    int steps = 0;
    {
      plat::CallLimits limits;
      limits.OnStep = [&steps] { ++steps; };
      const plat::CallScope call(std::move(limits));
      run(target);
    }
    const std::string whole = ReadFile(target);
    ASSERT_GE(steps, 2);
    for (int stopAt = 1; stopAt <= steps; ++stopAt) {
      SCOPED_TRACE(stopAt);
      WriteFile(target, "the old export");
      const std::vector<std::string> before = FolderEntries(dir);
      std::atomic<bool> stop{false};
      int step = 0;
      plat::CallLimits limits;
      limits.Stop = &stop;
      limits.OnStep = [&] { stop = ++step >= stopAt; };
      const plat::CallScope call(std::move(limits));
      EXPECT_THROW(run(target), plat::ECancelled);
      EXPECT_EQ(ReadFile(target), "the old export");
      EXPECT_EQ(FolderEntries(dir), before);
    }
    run(target);
    EXPECT_EQ(ReadFile(target).size(), whole.size());
  }
}

}  // namespace
