/*
 * Turns a cube of the container into the bytes of one answer: a report document, a chart bitmap, a
 * one-row preview or an icon. Except for the icon, the entry points pass Output two callbacks, one
 * that opens the cube (filtered or not) and one that renders it, and Output tells the cube when
 * rendering starts and whether it gave an answer, which decides if a lent slice may return to the
 * pool. An empty array means no answer; limits that are passed and fields that are missing raise
 * instead. Size and memory are checked before or while the bytes are made, against the container's
 * settings.
 */
#include "service/container/cube_outputs.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/cube/base/ranges.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/chart/chart.h"
#include "platform/db/driver_connection.h"
#include "platform/gfx/bmp.h"
#include "platform/gfx/cube_icons.h"
#include "platform/report/html_export.h"
#include "platform/report/pdf_export.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/error.h"
#include "platform/rtl/stream.h"
#include "repository/fact_query.h"
#include "service/container/cube_edits.h"
#include "views/grid/cube_report.h"
#include "views/grid/html_export.h"
#include "views/grid/pivot_grid.h"
#include "views/grid/slice_grid_provider.h"
#include "views/grid/xml_export.h"
#include "views/slice_chart_data.h"

namespace {

// The author every PDF of the service names.
constexpr char cPdfAuthor[] = "KaldrosBuilder";

std::string ReportTypeName(TCubeReportType AType) {
  switch (AType) {
    case TCubeReportType::rtHTML:
      return "rtHTML";
    case TCubeReportType::rtExcel:
      return "rtExcel";
    case TCubeReportType::rtWord:
      return "rtWord";
    case TCubeReportType::rtXML:
      return "rtXML";
    case TCubeReportType::rtPDF:
      return "rtPDF";
  }
  // The switch has no default, so a number outside the listed types lands here and the log still
  // shows it: a value of 42 gives "42".
  return std::to_string(static_cast<std::int32_t>(AType));
}

// On false AOut is left untouched; ChartBitmap passes an uninitialised variable, so the result has
// to be tested before the type is used.
bool SeriesTypeOf(TCubeChartType AType, plat::chart::SeriesType& AOut) {
  using plat::chart::SeriesType;
  switch (AType) {
    case TCubeChartType::ccArea:
      AOut = SeriesType::Area;
      return true;
    case TCubeChartType::ccBar:
      AOut = SeriesType::Bar;
      return true;
    case TCubeChartType::ccHorBar:
      AOut = SeriesType::HorizBar;
      return true;
    case TCubeChartType::ccLine:
      AOut = SeriesType::Line;
      return true;
    case TCubeChartType::ccPie:
      AOut = SeriesType::Pie;
      return true;
    case TCubeChartType::ccPoint:
      AOut = SeriesType::Point;
      return true;
  }
  return false;
}

// The bytes of a byte array as it travels in base64.
std::uint64_t Base64Bytes(std::uint64_t ABytes) {
  // Base64 sends 3 bytes as 4 characters and pads the last group, hence the rounding up: 10 bytes
  // give (10 + 2) / 3 = 4 groups, so 16 characters.
  return (ABytes + 2) / 3 * 4;
}

// The document of an answer, made in memory: no bigger than MaxResponseBytes
// as it travels (base64), its bytes taken from the call's memory budget as
// they are written, and each write a step at which a call told to stop ends.
class TAnswerStream : public plat::MemoryStream {
 public:
  explicit TAnswerStream(const TGlobal& ASettings) : FSettings(ASettings) {}
  // The checks and the budget come before the base class writes, so a refused write leaves the
  // document as it was. The exception passes through the exporter and ends the output.
  std::size_t Write(const void* ABuffer, std::size_t ACount) override {
    plat::CheckCancelled();
    // Counts the write as an append at the end; an exporter that went back to overwrite bytes
    // would be charged as if the document had grown.
    const std::uint64_t size = static_cast<std::uint64_t>(Size()) + ACount;
    RequireAnswerFits(Base64Bytes(size), FSettings);
    // What the stream holds grows by doubling: its capacity is what it takes.
    const std::uint64_t capacity = Capacity(size);
    // Takes just the growth since the last charge. A first write of 100 bytes takes 4096; when the
    // size reaches 5000 the capacity is 8192 and another 4096 are taken; writes up to 8192 then
    // cost nothing more.
    if (capacity > FTaken) {
      plat::TakeCallMemory(capacity - FTaken);
      // Set after the budget has agreed: if TakeCallMemory raises, FTaken still tells what was
      // really taken.
      FTaken = capacity;
    }
    return plat::MemoryStream::Write(ABuffer, ACount);
  }

 private:
  static std::uint64_t Capacity(std::uint64_t ASize) {
    // Doubles from 4096 until the size fits, so 10000 bytes count as 16384. Starting from zero the
    // loop would never end.
    std::uint64_t c = 4096;
    while (c < ASize) c *= 2;
    return c;
  }

  const TGlobal& FSettings;
  // Bytes charged to the call so far; it follows the capacity, not the size, and never goes down.
  std::uint64_t FTaken = 0;
};

// One client filter as a range of the field's new range list.
void MapFilter(const TCubeFilter& AFilter, TplxRange& ARange) {
  // The settings below are made as one update, closed by EndUpdate at the end. No path returns in
  // between, and a new one would have to close the update too.
  ARange.BeginUpdate();
  // A filter whose type is neither text nor value sets nothing, and the range stays as it was
  // added.
  if (AFilter.FilterType == TCubeFilterType::ftText) {
    ARange.SetCompareObject(rcoText);
    ARange.SetText(AFilter.TextValue);
    switch (AFilter.FilterCondition) {
      case TCubeFilterCondition::fcContains:
        ARange.SetTextCondition(rtcContains);
        break;
      case TCubeFilterCondition::fcNotContains:
        ARange.SetTextCondition(rtcNotContains);
        break;
      case TCubeFilterCondition::fcStartsWith:
        ARange.SetTextCondition(rtcStartsWith);
        break;
      case TCubeFilterCondition::fcEndsWith:
        ARange.SetTextCondition(rtcEndsWith);
        break;
      default:  // a value condition keeps the new range's rtcContains
        break;
    }
  } else if (AFilter.FilterType == TCubeFilterType::ftValue) {
    ARange.SetCompareObject(rcoValue);
    // Both bounds are handed over whatever the condition is, so for a one-sided condition such as
    // fcGreater the client's other bound is stored as well.
    ARange.SetLowRange(AFilter.LowValue);
    ARange.SetHighRange(AFilter.HighValue);
    switch (AFilter.FilterCondition) {
      case TCubeFilterCondition::fcGreater:
        ARange.SetValueCondition(rvcGreater);
        break;
      case TCubeFilterCondition::fcGreaterOrEqual:
        ARange.SetValueCondition(rvcGreaterOrEqual);
        break;
      case TCubeFilterCondition::fcLower:
        ARange.SetValueCondition(rvcLess);
        break;
      case TCubeFilterCondition::fcLowerOrEqual:
        ARange.SetValueCondition(rvcLessOrEqual);
        break;
      case TCubeFilterCondition::fcBetween:
        ARange.SetValueCondition(rvcBetween);
        break;
      case TCubeFilterCondition::fcEqual:
        ARange.SetValueCondition(rvcEqual);
        break;
      case TCubeFilterCondition::fcNotEqual:
        ARange.SetValueCondition(rvcNotEqual);
        break;
      default:  // a text condition keeps the new range's rvcBetween
        break;
    }
  }
  ARange.EndUpdate();
}

// A full-text filter is one filter on the field "*".
bool IsFullTextFilter(const TCubeFilterArray& AFilters) {
  // Exactly one filter counts: "*" sent together with a second filter takes the field path, where
  // "*" is looked up like any field name.
  return AFilters.size() == 1 && AFilters[0].FieldName == "*";
}

// Hands memory back to the system when an output ends, on every path
// (under the trim policy of the settings).
struct TTrimAtEnd {
  explicit TTrimAtEnd(const TGlobal& ASettings) : Settings(ASettings) {}
  TTrimAtEnd(const TTrimAtEnd&) = delete;
  TTrimAtEnd& operator=(const TTrimAtEnd&) = delete;
  ~TTrimAtEnd() { TrimWorkingSet(Settings); }
  // A reference, so the settings have to outlive the guard; here they belong to the container,
  // which the outputs work on.
  const TGlobal& Settings;
};

}  // namespace

void RequireAnswerFits(std::uint64_t AWireBytes, const TGlobal& ASettings) {
  // Zero means no limit. An answer of exactly the limit passes: with 1000 set, 1000 bytes travel
  // and 1001 raise. The size given is the one on the wire, after base64.
  const std::uint64_t max = ASettings.MaxResponseBytes;
  if (max > 0 && AWireBytes > max) {
    throw plat::Error("The answer would be larger than MaxResponseBytes (" + std::to_string(max) +
                      " bytes)");
  }
}

TCubeFilterArray TCubeOutputs::FindFieldFilters(const std::string& AFieldName,
                                                const TCubeFilterArray& AFilters) {
  TCubeFilterArray out;
  for (const TCubeFilter& f : AFilters)
    if (f.FieldName == AFieldName) out.push_back(f);
  return out;
}

// Builds one range list for each field name and sets it as that field's filter in one go. It
// changes the slice it is given, so it has to run before BeginOutput, or its alerts would keep a
// lent slice from going back to the pool.
void TCubeOutputs::ApplyFieldFilters(TplxSlice& ASlice, const TCubeFilterArray& AFilters) {
  // The field names in the order they first appear, letter case ignored:
  // the first spelling stands for all.
  std::vector<std::string> names;
  for (const TCubeFilter& f : AFilters) {
    bool seen = false;
    for (const std::string& n : names)
      if (plat::SameTextAscii(n, f.FieldName)) seen = true;
    if (!seen) names.push_back(f.FieldName);
  }
  for (const std::string& name : names) {
    TplxSliceField* field = ASlice.SliceFieldByName(name);
    // Fields handled earlier in the loop keep their new filters when this raises. The caller's
    // cube is dropped with the exception, and as OutputDone was never reached the half-filtered
    // slice is not pooled.
    if (!field) throw plat::Error("Field [" + name + "] doesn't exist");
    const TCubeFilterArray own = FindFieldFilters(name, AFilters);
    TplxRanges ranges;
    for (std::size_t i = 0; i < own.size(); ++i) {
      TplxRange* range = ranges.Add();
      MapFilter(own[i], *range);
      // Conditions on the same field are joined by "or": two fcContains filters "north" and
      // "south" on one field let through a value that holds either text.
      ranges.SetOperator(static_cast<int>(i), rboOr);
    }
    // The range filter is set inside a begin/end pair, so the field treats the change as one
    // update.
    field->BeginUpdateFieldFilter();
    field->SetRangeFilter(ranges);
    field->EndUpdateFieldFilter();
  }
}

// Takes one of two ways. A full-text filter becomes a condition of the fact query, on a cube of
// the call's own; field filters are set on the slice of a cube with all its rows, which the pool
// may lend. An unlisted cube gives none from the opener on the first way and raises ECubeOpenError
// on the second.
std::optional<TOpenedCube> TCubeOutputs::NarrowCube(const TCubeFilterArray& AFilters,
                                                    const std::string& ACubeName) {
  // Each condition costs a pass over its field's values: bounded before the
  // cube opens.
  const std::uint64_t max = Settings().MaxFilterConditions;
  // Zero switches the limit off, and a count equal to it passes.
  if (max > 0 && AFilters.size() > max) {
    throw plat::Error("The filter has " + std::to_string(AFilters.size()) +
                      " conditions, more than the limit MaxFilterConditions of " +
                      std::to_string(max));
  }
  TCubeOpener opener(FContainer);
  if (IsFullTextFilter(AFilters)) {
    std::vector<std::string> fields;
    for (const std::string& entry : TCubeEdits(FContainer).GetCubeFields(ACubeName, true)) {
      // "name|Type": the name is all before the last '|'.
      fields.push_back(entry.substr(0, entry.rfind('|')));
    }
    const TDatabaseInfo* server = FContainer.DbInfo();
    // Here the TFactQuery carries a condition, not a whole query: its SQL goes into the WHERE
    // clause that OpenCubeWithFilter builds, and its Params bind the searched text.
    const TFactQuery condition =
        FullTextCondition(fields, AFilters[0].TextValue, server ? server->DbType : "");
    return opener.OpenCubeWithFilter(ACubeName, condition.SQL, condition.Params);
  }
  // The filters go along with the open because they are part of the key a computed slice is kept
  // under; without them a slice computed for other filters could be lent.
  TOpenedCube cube = opener.OpenCube(ACubeName, {&AFilters});
  // A slice lent computed has these filters already.
  if (!cube.Computed()) ApplyFieldFilters(cube.Slice(), AFilters);
  return cube;
}

// Runs the open, then the rendering, between the two marks the lease needs. If AMake raises,
// OutputDone is skipped and the cube is released on the way out, its slice not kept.
template <class Open, class Make>
TByteDynArray TCubeOutputs::Output(Open&& AOpen, Make&& AMake) {
  // Declared first, so it runs after the cube went.
  const TTrimAtEnd trim(Settings());
  std::optional<TOpenedCube> cube = AOpen();
  // The open found no such cube: the answer is empty and nothing is rendered.
  if (!cube) return {};
  // Comes after the open has restored the layout and set the filters, so the alerts of that work
  // do not count; an alert from here on does.
  cube->BeginOutput();
  TByteDynArray result = AMake(*cube);
  // An empty result means the rendering gave up, for instance on an unknown chart type, and such a
  // slice is not offered back to the pool.
  if (!result.empty()) cube->OutputDone();
  return result;
}

// Writes the slice as a document of the type asked for. A type outside the list or a report that
// cannot be prepared gives an empty array; a passed size limit raises from within the export.
TByteDynArray TCubeOutputs::DoExport(const TOpenedCube& ACube, TCubeReportType AReportType) {
  TAnswerStream out(Settings());
  const views::grid::CellLimit cells = GridLimit();
  // The record is looked up again by its id, since the opened cube does not hold it; if the list
  // has no such record, the document is made with blank caption and description.
  const TCubeInfo* info = FContainer.FindCube(ACube.CubeID());
  const std::string caption = info ? info->CubeID : std::string();
  const std::string description = info ? info->Description : std::string();
  TplxSlice& slice = ACube.Slice();
  switch (AReportType) {
    case TCubeReportType::rtHTML: {
      const views::grid::PivotGrid grid(slice, cells);
      views::grid::HtmlExporter exporter;
      exporter.SetFormat(views::grid::hfHTML);
      exporter.SetRepeatValues(false);
      // The page is named after the cube, as the report is.
      exporter.SetTitle(caption);
      exporter.Export(grid, out);
      break;
    }
    case TCubeReportType::rtXML: {
      const views::grid::PivotGrid grid(slice, cells);
      views::grid::XmlExporter exporter;
      exporter.SetFormat(views::grid::xfXMLA);
      exporter.SetCubeName(caption);
      exporter.Export(grid, out);
      break;
    }
    // Three types share one laid-out report. Excel and Word both receive its HTML form, so the
    // bytes for the two are made the same way; PDF alone has its own exporter.
    case TCubeReportType::rtExcel:
    case TCubeReportType::rtWord:
    case TCubeReportType::rtPDF: {
      const views::grid::PivotGrid grid(slice, cells);
      const views::grid::SliceGridProvider provider(grid);
      // The variables hold the texts as quoted strings, so the report prints
      // them as they are.
      const std::unique_ptr<plat::report::Report> report =
          views::grid::MakeCubeReport(provider, caption, description);
      plat::report::Report::PageLimit limit;
      limit.MaxPages = Settings().MaxReportPages;
      limit.Setting = "MaxReportPages";
      // A PDF's size is not predicted from its objects; TAnswerStream checks it as it is written.
      if (AReportType != TCubeReportType::rtPDF && Settings().MaxResponseBytes > 0) {
        // The HTML document's bytes are known object by object as the pages
        // are laid out: one that would not travel is refused then.
        limit.DocumentBytes = plat::report::HtmlObjectBytes;
        // Turns the wire limit back into raw bytes, the reverse of Base64Bytes: a limit of 1000
        // allows 1000 / 4 * 3 = 750 bytes, which travel as 1000. Dividing first keeps the product
        // from overflowing.
        limit.MaxDocumentBytes = Settings().MaxResponseBytes / 4 * 3;
        limit.DocumentSetting = "MaxResponseBytes";
      }
      report->SetLimit(std::move(limit));
      if (!report->Prepare()) {
        FContainer.WriteLog("The report could not be prepared: " + report->ErrorMessage(), kdError);
        return {};
      }
      if (AReportType == TCubeReportType::rtPDF)
        plat::report::ExportPdf(report->Prepared(), {cPdfAuthor, caption, description}, out);
      else
        plat::report::ExportHtml(report->Prepared(), caption, out);
      break;
    }
    default:
      return {};
  }
  return std::move(out.Bytes());
}

// Cheap refusals come first: the chart type, the cell limit, the answer's size and the memory
// budget are checked before chart data is gathered or a pixel drawn. AFiltered affects just the
// text of an empty chart.
TByteDynArray TCubeOutputs::ChartBitmap(const TOpenedCube& ACube, TCubeChartType AChartType,
                                        bool AFiltered) {
  plat::chart::SeriesType type;
  if (!SeriesTypeOf(AChartType, type)) {
    FContainer.WriteLog(
        "Unknown chart type " + std::to_string(static_cast<std::int32_t>(AChartType)), kdWarning);
    return {};
  }
  TplxSlice& slice = ACube.Slice();
  views::grid::CheckCellLimit(slice, GridLimit());
  // The bitmap's size is known before it is drawn: the drawing surface (4
  // bytes a pixel) and the file are taken from the call's budget first.
  const int width = plat::chart::kDefaultChartWidth, height = plat::chart::kDefaultChartHeight;
  // The size is worked out in 64 bits. A BMP row is padded to a multiple of 4 bytes, which is why
  // the stride is used and not the width times the bytes of a pixel.
  const std::uint64_t file =
      plat::gfx::kBMPHeaderSize + std::uint64_t{plat::gfx::BMPRowStride(width)} * height;
  // This output does not write through TAnswerStream, so it makes both of that stream's checks
  // itself, the answer's size before the memory is taken.
  RequireAnswerFits(Base64Bytes(file), Settings());
  plat::TakeCallMemory(std::uint64_t{4} * width * height + file);
  const plat::chart::ChartData data = views::SliceChartData(slice, views::DefaultChartParam(slice));
  plat::chart::ChartStyle style;
  const TplxFilterManager* filters = slice.FilterManager();
  // When the filters leave no record the chart says so; an unfiltered chart without data keeps the
  // style's own text.
  if (AFiltered && filters != nullptr && filters->GoodRecCount() == 0)
    style.EmptyText = views::grid::kNoRecordText;
  return plat::gfx::EncodeBMP(plat::chart::RenderChart(data, type, plat::chart::kDefaultChartWidth,
                                                       plat::chart::kDefaultChartHeight, style));
}

// ---------------------------------------------------------------- the outputs

TByteDynArray TCubeOutputs::GetCubeReport(TCubeReportType AReportType,
                                          const std::string& ACubeName) {
  // Logged before the open, so a request whose open fails has its line too.
  FContainer.WriteLog(
      "CubeReport [" + ACubeName + "] requested as [" + ReportTypeName(AReportType) + "]", kdInfo);
  // The {} is an output request without filters, not a missing one: it picks the overload that
  // lets the slice come from the pool and go back under the layout alone.
  return Output(
      [&] { return std::optional<TOpenedCube>(TCubeOpener(FContainer).OpenCube(ACubeName, {})); },
      [&](const TOpenedCube& ACube) { return DoExport(ACube, AReportType); });
}

TByteDynArray TCubeOutputs::GetCubeReportWithTextFilter(TCubeReportType AReportType,
                                                        const TCubeFilterArray& AFilters,
                                                        const std::string& ACubeName) {
  return Output([&] { return NarrowCube(AFilters, ACubeName); },
                [&](const TOpenedCube& ACube) { return DoExport(ACube, AReportType); });
}

TByteDynArray TCubeOutputs::GetCubeChart(const std::string& ACubeName, TCubeChartType AChartType) {
  // The pool key holds the layout and filters but not the kind of output, so a slice computed for
  // a plain report can serve this chart, and the other way round.
  return Output(
      [&] { return std::optional<TOpenedCube>(TCubeOpener(FContainer).OpenCube(ACubeName, {})); },
      [&](const TOpenedCube& ACube) { return ChartBitmap(ACube, AChartType, false); });
}

TByteDynArray TCubeOutputs::GetCubeChartWithTextFilter(TCubeChartType AChartType,
                                                       const TCubeFilterArray& AFilters,
                                                       const std::string& ACubeName) {
  return Output([&] { return NarrowCube(AFilters, ACubeName); },
                [&](const TOpenedCube& ACube) { return ChartBitmap(ACube, AChartType, true); });
}

TByteDynArray TCubeOutputs::GetCubePreviewAsHtml(const std::string& ACubeName) {
  // The cube is opened on one fact row and is the call's own, never lent, so the lease marks made
  // in Output do nothing here.
  return Output(
      [&] {
        std::optional<TOpenedCube> cube;
        // Tested first because OpenCubeMinimal answers an unlisted name with an empty cube, which
        // would be exported as a page; this way the answer is empty.
        if (FContainer.CubeExists(ACubeName))
          cube.emplace(TCubeOpener(FContainer).OpenCubeMinimal(ACubeName));
        return cube;
      },
      [&](const TOpenedCube& ACube) { return DoExport(ACube, TCubeReportType::rtHTML); });
}

// Opens no cube: the picture is chosen by the index in the cube's record. An unlisted cube gives
// an empty answer without a log line, an index out of range gives one with a warning.
TByteDynArray TCubeOutputs::GetCubeIcon(const std::string& ACubeName) {
  const TTrimAtEnd trim(Settings());
  TByteDynArray result;
  if (const TCubeInfo* info = FContainer.FindCube(ACubeName)) {
    const int index = info->CubeIconIndex;
    if (index < 0 || index >= plat::gfx::kCubeIconCount)
      FContainer.WriteLog("Cube [" + ACubeName + "] has no icon " + std::to_string(index),
                          kdWarning);
    else
      result = plat::gfx::CubeIconJPEG(index);
  }
  return result;
}
