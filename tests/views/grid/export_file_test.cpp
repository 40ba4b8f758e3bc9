// Exports written to files: the default extension, and a failed export that
// leaves the file it would have replaced as it was.

#include <dirent.h>
#include <gtest/gtest.h>

#include "tests/views/grid/pivot_test_support.h"
#include "views/grid/html_export.h"
#include "views/grid/ods_export.h"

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

}  // namespace
