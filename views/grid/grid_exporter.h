#pragma once
// The exporters of a pivot grid write one document of the grid to a stream:
// the caller decides where the bytes go (a file, a SOAP answer). An export
// writes as it goes, so a stream that fails part-way holds a partial
// document; ExportToFile is the all-or-nothing form for files.

#include <string>

#include "platform/rtl/stream.h"

namespace views::grid {

class PivotGrid;

class GridExporter {
 public:
  virtual ~GridExporter() = default;
  GridExporter(const GridExporter&) = delete;
  GridExporter& operator=(const GridExporter&) = delete;

  // Writes the document of the grid's present picture to AStream.
  virtual void Export(const PivotGrid& AGrid, plat::Stream& AStream) const = 0;

  // The extension (without '.') a file name without one receives.
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& AValue) { FDefaultExt = AValue; }

 protected:
  explicit GridExporter(std::string ADefaultExt) : FDefaultExt(std::move(ADefaultExt)) {}

 private:
  std::string FDefaultExt;
};

// Exports into a file: AFileName, with "." and the exporter's default
// extension appended when its name has no extension. The document goes to a
// temporary file in the same folder, renamed over the target once complete;
// when the export or the disk fails, or the thread's call is told to stop
// (plat::ECancelled), an existing file stays as it was, no temporary file
// is left, and the error passes on. Returns the path written.
std::string ExportToFile(const GridExporter& AExporter, const PivotGrid& AGrid,
                         const std::string& AFileName);

}  // namespace views::grid
