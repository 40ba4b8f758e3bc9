// Exports written to files through a temporary file.

#include "views/grid/grid_exporter.h"

#include "platform/rtl/atomic_file.h"
#include "platform/rtl/paths.h"

namespace plat::pivot {

std::string ExportToFile(const GridExporter& AExporter, const PivotGrid& AGrid,
                         const std::string& AFileName) {
  std::string path = AFileName;
  if (ExtractFileExt(path).empty() && !AExporter.DefaultExt().empty())
    path += "." + AExporter.DefaultExt();
  ReplaceFile(path, [&](Stream& AStream) { AExporter.Export(AGrid, AStream); });
  return path;
}

}  // namespace plat::pivot
