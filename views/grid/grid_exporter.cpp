// Exports written to files through a temporary file.

#include "views/grid/grid_exporter.h"

#include "platform/rtl/atomic_file.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/paths.h"

namespace views::grid {

std::string ExportToFile(const GridExporter& AExporter, const PivotGrid& AGrid,
                         const std::string& AFileName) {
  std::string path = AFileName;
  if (plat::ExtractFileExt(path).empty() && !AExporter.DefaultExt().empty())
    path += "." + AExporter.DefaultExt();
  plat::ReplaceFile(path, [&](plat::Stream& AStream) {
    AExporter.Export(AGrid, AStream);
    // A call told to stop during the last steps replaces nothing either.
    plat::CheckCancelled();
  });
  return path;
}

}  // namespace views::grid
