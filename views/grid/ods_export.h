#pragma once
// The spreadsheet exporter: the grid as an OpenDocument spreadsheet (.ods),
// one sheet laid out like the HTML table (corner, column headers, row
// headers, data), header cells merged over their rectangles, column widths
// and row heights from the slice.
//
// The package is a zip archive whose first entry is "mimetype", stored
// uncompressed and without extra fields (so the file can be recognised by
// its first bytes), followed by META-INF/manifest.xml, meta.xml (creator,
// language), styles.xml and content.xml. Data cells that show their value
// hold it as a number (float, or percentage for the percent modes, whose
// value is the ratio), with the grid's text as the cell's text; other
// values are text. The archive's time stamps are fixed, so the same grid
// gives the same bytes.

#include <string>

#include "views/grid/grid_exporter.h"

namespace views::grid {

class OdsExporter : public GridExporter {
 public:
  // Default extension "ods", language "en", no creator.
  OdsExporter() : GridExporter("ods") {}

  // meta.xml's dc:creator and meta:initial-creator; none when empty.
  const std::string& Creator() const { return FCreator; }
  void SetCreator(const std::string& AValue) { FCreator = AValue; }
  // meta.xml's dc:language.
  const std::string& Language() const { return FLanguage; }
  void SetLanguage(const std::string& AValue) { FLanguage = AValue; }
  // The sheet's name; empty: "Pivot".
  const std::string& SheetName() const { return FSheetName; }
  void SetSheetName(const std::string& AValue) { FSheetName = AValue; }

  void Export(const PivotGrid& AGrid, plat::Stream& AStream) const override;

 private:
  std::string FCreator;
  std::string FLanguage = "en";
  std::string FSheetName;
};

}  // namespace views::grid
