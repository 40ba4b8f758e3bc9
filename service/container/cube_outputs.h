#pragma once
// TCubeOutputs: a call's outputs of a cube of the container's list: the
// slice as a document (grid HTML, XML for Analysis, the cube report as HTML
// or PDF), its chart as a Windows bitmap, the cube's icon as a JPEG, the
// one-row preview, and the two ways a client's filter array narrows a cube
// first. Every document is made in memory; nothing is written to disk.
//
// Every output that opens a cube runs one skeleton: the cube opened for the
// output (TCubeOpener), its document or chart made, the slice offered back
// to the pool with a lent cube when something was made, the cube freed or
// given back, and memory handed back to the system on every path. An open
// that fails raises ECubeOpenError, which the operation layer answers with
// an error line and an empty answer.

#include <cstdint>
#include <optional>
#include <string>

#include "repository/global.h"
#include "service/container/cube_container.h"
#include "service/container/cube_opener.h"
#include "service/intf/pellandrix_services_intf.h"
#include "views/grid/pivot_grid.h"

class TCubeOutputs {
 public:
  explicit TCubeOutputs(TCubeContainer& Container) : FContainer(Container) {}

  // The document of the open cube's slice, made in memory: rtHTML the grid
  // as an HTML table (hfHTML, values not repeated), rtXML the grid as an XML
  // for Analysis data set, rtExcel and rtWord both the cube report's HTML,
  // rtPDF the cube report as PDF (author "KaldrosBuilder", title the
  // CubeID, subject the description). Empty for a type outside these, and
  // for a report that cannot be prepared (an error line says why: a report
  // of more than MaxReportPages pages among others). Raises for a slice of
  // more than MaxGridCells data cells (before any is laid out), for a
  // document past MaxResponseBytes, for the call's memory budget passed and
  // for a call told to stop.
  TByteDynArray DoExport(const TOpenedCube& Cube, TCubeReportType ReportType);
  // Opens the cube and exports it; the export's errors pass on.
  TByteDynArray GetCubeReport(TCubeReportType ReportType, const std::string& CubeName);
  // The same after the filters narrowed the cube; their errors (a field the
  // slice does not have) pass on.
  TByteDynArray GetCubeReportWithTextFilter(TCubeReportType ReportType,
                                            const TCubeFilterArray& Filters,
                                            const std::string& CubeName);
  // The chart of the cube's slice: a 24-bit Windows bitmap of 1031 x 656 on
  // $F0F0F0 (an empty chart when the slice has no data). Empty for a chart
  // type outside the enumeration (a warning). Raises before it is drawn for
  // a bitmap past MaxResponseBytes or the call's memory budget, as for a
  // slice past MaxGridCells.
  TByteDynArray GetCubeChart(const std::string& CubeName, TCubeChartType ChartType);
  // The same after the filters narrowed the cube; their errors pass on.
  TByteDynArray GetCubeChartWithTextFilter(TCubeChartType ChartType,
                                           const TCubeFilterArray& Filters,
                                           const std::string& CubeName);
  // The cube's icon drawn on white, 48 x 48, as a baseline JPEG of quality
  // 90. Empty for a cube not in the list, and for an icon index outside the
  // set (then with a warning line).
  TByteDynArray GetCubeIcon(const std::string& CubeName);
  // The rtHTML document of the cube opened on one fact row; empty for a cube
  // not in the list. Errors of the open pass on.
  TByteDynArray GetCubePreviewAsHtml(const std::string& CubeName);
  // The filters of the array whose FieldName is the name exactly, in order.
  static TCubeFilterArray FindFieldFilters(const std::string& FieldName,
                                           const TCubeFilterArray& Filters);

 private:
  const TGlobal& Settings() const { return FContainer.Settings(); }
  // The skeleton of the outputs that open a cube: Open gives the cube (none:
  // the output is empty), Make the answer from it.
  template <class Open, class Make>
  TByteDynArray Output(Open&& AOpen, Make&& AMake);
  // Opens the cube narrowed by the filters: one filter on the field "*" is
  // the full-text form (the fact query under FullTextCondition over every
  // field not starting with '#'); otherwise the cube opens whole and each
  // field named gets its filters as one range list joined by "or" (names
  // compared ignoring case, the first spelling's filters only). None for a
  // cube that the full-text form does not find in the list; raises for a
  // field the slice does not have, and for more filters than
  // MaxFilterConditions (before the cube opens).
  std::optional<TOpenedCube> NarrowCube(const TCubeFilterArray& Filters,
                                        const std::string& CubeName);
  void ApplyFieldFilters(TplxSlice& Slice, const TCubeFilterArray& Filters);
  // The bound on the data cells of a grid, chart or report (MaxGridCells).
  views::grid::CellLimit GridLimit() const { return {Settings().MaxGridCells, "MaxGridCells"}; }
  // AFiltered: the client's filters narrowed the cube, so a chart that no
  // record passes says so.
  TByteDynArray ChartBitmap(const TOpenedCube& Cube, TCubeChartType ChartType, bool AFiltered);

  TCubeContainer& FContainer;
};

// Raises "The answer would be larger than MaxResponseBytes (N bytes)" when
// an answer of WireBytes as it travels (base64 for bytes) would not fit;
// every output checks before it makes what would not.
void RequireAnswerFits(std::uint64_t WireBytes, const TGlobal& Settings);
