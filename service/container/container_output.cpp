// The container's outputs: the open cube's slice as a document (grid HTML,
// XML for Analysis, the cube report as HTML or PDF), its chart as a Windows
// bitmap, the cube's icon as a JPEG, the one-row preview, and the two ways a
// client's filter array narrows a cube first. Every document is made in
// memory; nothing is written to disk.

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
#include "service/container/cube_container.h"
#include "views/grid/cube_report.h"
#include "views/grid/html_export.h"
#include "views/grid/pivot_grid.h"
#include "views/grid/slice_grid_provider.h"
#include "views/grid/xml_export.h"
#include "views/slice_chart_data.h"

namespace {

// The author every PDF of the service names.
constexpr char cPdfAuthor[] = "KaldrosBuilder";
// The escape character of the full-text patterns: one that no kind of
// server reads as an escape inside a string literal (MySQL reads '\').
constexpr char cLikeEscape = '!';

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
  return std::to_string(static_cast<std::int32_t>(AType));
}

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
  return (ABytes + 2) / 3 * 4;
}

// The document of an answer, made in memory: no bigger than MaxResponseBytes
// as it travels (base64), its bytes taken from the call's memory budget as
// they are written, and each write a step at which a call told to stop ends.
class TAnswerStream : public plat::MemoryStream {
 public:
  explicit TAnswerStream(const TGlobal& ASettings) : FSettings(ASettings) {}
  std::size_t Write(const void* ABuffer, std::size_t ACount) override {
    plat::CheckCancelled();
    const std::uint64_t size = static_cast<std::uint64_t>(Size()) + ACount;
    TCubeContainer::RequireAnswerFits(Base64Bytes(size), FSettings);
    // What the stream holds grows by doubling: its capacity is what it takes.
    const std::uint64_t capacity = Capacity(size);
    if (capacity > FTaken) {
      plat::TakeCallMemory(capacity - FTaken);
      FTaken = capacity;
    }
    return plat::MemoryStream::Write(ABuffer, ACount);
  }

 private:
  static std::uint64_t Capacity(std::uint64_t ASize) {
    std::uint64_t c = 4096;
    while (c < ASize) c *= 2;
    return c;
  }

  const TGlobal& FSettings;
  std::uint64_t FTaken = 0;
};

// One client filter as a range of the field's new range list.
void MapFilter(const TCubeFilter& AFilter, TplxRange& ARange) {
  ARange.BeginUpdate();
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
  return AFilters.size() == 1 && AFilters[0].FieldName == "*";
}

// The text matched literally by LIKE with cLikeEscape: %, _ and the escape
// character itself escaped, and on SQL Server also '[' (its character sets).
std::string LikeLiteral(const std::string& AText, bool AMsSql) {
  std::string out;
  out.reserve(AText.size() + 8);
  for (const char c : AText) {
    if (c == '%' || c == '_' || c == cLikeEscape || (AMsSql && c == '[')) out += cLikeEscape;
    out += c;
  }
  return out;
}

// Hands memory back to the system when an output ends, on every path
// (under the trim policy of the settings).
struct TTrimAtEnd {
  explicit TTrimAtEnd(const TGlobal& ASettings) : Settings(ASettings) {}
  TTrimAtEnd(const TTrimAtEnd&) = delete;
  TTrimAtEnd& operator=(const TTrimAtEnd&) = delete;
  ~TTrimAtEnd() { TrimWorkingSet(Settings); }
  const TGlobal& Settings;
};

}  // namespace

TFactQuery TCubeContainer::FullTextCondition(const TStringArray& AFields, const std::string& AText,
                                             const std::string& ADbType) {
  const std::string kind = plat::AsciiLower(ADbType);
  const bool mssql = kind == "mssql";
  // The driver ids that quote differently are exactly these kind texts.
  const std::string driver = mssql || kind == "mysql" ? kind : "sqlite";
  TFactQuery out;
  for (const std::string& entry : AFields) {
    // "name|Type": the name is all before the last '|'.
    const std::size_t bar = entry.rfind('|');
    const std::string name = bar == std::string::npos ? entry : entry.substr(0, bar);
    if (!out.SQL.empty()) out.SQL += " OR ";
    out.SQL += plat::db::QuoteNameFor(driver, name);
    out.SQL += " LIKE :plxFullText ESCAPE '";
    out.SQL += cLikeEscape;
    out.SQL += "'";
  }
  out.Params.Set("plxFullText", "%" + LikeLiteral(AText, mssql) + "%");
  return out;
}

void TCubeContainer::RequireAnswerFits(std::uint64_t AWireBytes, const TGlobal& ASettings) {
  const std::uint64_t max = ASettings.MaxResponseBytes;
  if (max > 0 && AWireBytes > max) {
    throw plat::Error("The answer would be larger than MaxResponseBytes (" + std::to_string(max) +
                      " bytes)");
  }
}

TCubeFilterArray TCubeContainer::FindFieldFilters(const std::string& AFieldName,
                                                  const TCubeFilterArray& AFilters) {
  TCubeFilterArray out;
  for (const TCubeFilter& f : AFilters)
    if (f.FieldName == AFieldName) out.push_back(f);
  return out;
}

void TCubeContainer::ApplyFieldFilters(const TCubeFilterArray& AFilters) {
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
    TplxSliceField* field = plSlice->SliceFieldByName(name);
    if (!field) throw plat::Error("Field [" + name + "] doesn't exist");
    const TCubeFilterArray own = FindFieldFilters(name, AFilters);
    TplxRanges ranges;
    for (std::size_t i = 0; i < own.size(); ++i) {
      TplxRange* range = ranges.Add();
      MapFilter(own[i], *range);
      ranges.SetOperator(static_cast<int>(i), rboOr);
    }
    field->BeginUpdateFieldFilter();
    field->SetRangeFilter(ranges);
    field->EndUpdateFieldFilter();
  }
}

bool TCubeContainer::OpenOutputCube(const std::string& ACubeName) {
  TOutputOpen output;
  return OpenCube(ACubeName, &output);
}

bool TCubeContainer::NarrowCube(const TCubeFilterArray& AFilters, const std::string& ACubeName) {
  // Each condition costs a pass over its field's values: bounded before the
  // cube opens.
  const std::uint64_t max = Settings().MaxFilterConditions;
  if (max > 0 && AFilters.size() > max) {
    throw plat::Error("The filter has " + std::to_string(AFilters.size()) +
                      " conditions, more than the limit MaxFilterConditions of " +
                      std::to_string(max));
  }
  if (IsFullTextFilter(AFilters)) {
    const TStringArray fields = GetCubeFields(ACubeName, true);
    const TFactQuery condition =
        FullTextCondition(fields, AFilters[0].TextValue, DbInfo() ? DbInfo()->DbType : "");
    return OpenCubeWithFilter(ACubeName, condition.SQL, condition.Params);
  }
  TOutputOpen output{&AFilters};
  if (!OpenCube(ACubeName, &output)) return false;
  // A slice lent computed has these filters already.
  if (!output.Computed) ApplyFieldFilters(AFilters);
  return true;
}

TByteDynArray TCubeContainer::DoExport(TCubeReportType AReportType) {
  TAnswerStream out(Settings());
  const views::grid::CellLimit cells = GridLimit();
  const std::string caption = FCubeInfo ? FCubeInfo->CubeID : std::string();
  const std::string description = FCubeInfo ? FCubeInfo->Description : std::string();
  switch (AReportType) {
    case TCubeReportType::rtHTML: {
      const views::grid::PivotGrid grid(*plSlice, cells);
      views::grid::HtmlExporter exporter;
      exporter.SetFormat(views::grid::hfHTML);
      exporter.SetRepeatValues(false);
      // The page is named after the cube, as the report is.
      exporter.SetTitle(caption);
      exporter.Export(grid, out);
      break;
    }
    case TCubeReportType::rtXML: {
      const views::grid::PivotGrid grid(*plSlice, cells);
      views::grid::XmlExporter exporter;
      exporter.SetFormat(views::grid::xfXMLA);
      exporter.SetCubeName(caption);
      exporter.Export(grid, out);
      break;
    }
    case TCubeReportType::rtExcel:
    case TCubeReportType::rtWord:
    case TCubeReportType::rtPDF: {
      const views::grid::PivotGrid grid(*plSlice, cells);
      const views::grid::SliceGridProvider provider(grid);
      // The variables hold the texts as quoted strings, so the report prints
      // them as they are.
      const std::unique_ptr<plat::report::Report> report =
          views::grid::MakeCubeReport(provider, caption, description);
      plat::report::Report::PageLimit limit;
      limit.MaxPages = Settings().MaxReportPages;
      limit.Setting = "MaxReportPages";
      if (AReportType != TCubeReportType::rtPDF && Settings().MaxResponseBytes > 0) {
        // The HTML document's bytes are known object by object as the pages
        // are laid out: one that would not travel is refused then.
        limit.DocumentBytes = plat::report::HtmlObjectBytes;
        limit.MaxDocumentBytes = Settings().MaxResponseBytes / 4 * 3;
        limit.DocumentSetting = "MaxResponseBytes";
      }
      report->SetLimit(std::move(limit));
      if (!report->Prepare()) {
        WriteLog("The report could not be prepared: " + report->ErrorMessage(), kdError);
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

TByteDynArray TCubeContainer::GetCubeReport(TCubeReportType AReportType,
                                            const std::string& ACubeName) {
  const TTrimAtEnd trim(Settings());
  TByteDynArray result;
  WriteLog("CubeReport [" + ACubeName + "] requested as [" + ReportTypeName(AReportType) + "]",
           kdInfo);
  if (OpenOutputCube(ACubeName)) {
    StartSliceOutput();
    result = DoExport(AReportType);
    if (!result.empty()) MarkSliceReady();
  }
  return result;
}

TByteDynArray TCubeContainer::GetCubeReportWithTextFilter(TCubeReportType AReportType,
                                                          const TCubeFilterArray& AFilters,
                                                          const std::string& ACubeName) {
  const TTrimAtEnd trim(Settings());
  TByteDynArray result;
  if (NarrowCube(AFilters, ACubeName)) {
    StartSliceOutput();
    result = DoExport(AReportType);
    if (!result.empty()) MarkSliceReady();
  }
  return result;
}

TByteDynArray TCubeContainer::ChartBitmap(TCubeChartType AChartType, bool AFiltered) {
  plat::chart::SeriesType type;
  if (!SeriesTypeOf(AChartType, type)) {
    WriteLog("Unknown chart type " + std::to_string(static_cast<std::int32_t>(AChartType)),
             kdWarning);
    return {};
  }
  views::grid::CheckCellLimit(*plSlice, GridLimit());
  // The bitmap's size is known before it is drawn: the drawing surface (4
  // bytes a pixel) and the file are taken from the call's budget first.
  const int width = plat::chart::kDefaultChartWidth, height = plat::chart::kDefaultChartHeight;
  const std::uint64_t file =
      plat::gfx::kBMPHeaderSize + std::uint64_t{plat::gfx::BMPRowStride(width)} * height;
  RequireAnswerFits(Base64Bytes(file), Settings());
  plat::TakeCallMemory(std::uint64_t{4} * width * height + file);
  const plat::chart::ChartData data =
      views::SliceChartData(*plSlice, views::DefaultChartParam(*plSlice));
  plat::chart::ChartStyle style;
  const TplxFilterManager* filters = plSlice->FilterManager();
  if (AFiltered && filters != nullptr && filters->GoodRecCount() == 0)
    style.EmptyText = views::grid::kNoRecordText;
  return plat::gfx::EncodeBMP(plat::chart::RenderChart(data, type, plat::chart::kDefaultChartWidth,
                                                       plat::chart::kDefaultChartHeight, style));
}

TByteDynArray TCubeContainer::GetCubeChart(const std::string& ACubeName,
                                           TCubeChartType AChartType) {
  const TTrimAtEnd trim(Settings());
  TByteDynArray result;
  if (OpenOutputCube(ACubeName)) {
    StartSliceOutput();
    result = ChartBitmap(AChartType, false);
    if (!result.empty()) MarkSliceReady();
  }
  return result;
}

TByteDynArray TCubeContainer::GetCubeChartWithTextFilter(TCubeChartType AChartType,
                                                         const TCubeFilterArray& AFilters,
                                                         const std::string& ACubeName) {
  const TTrimAtEnd trim(Settings());
  TByteDynArray result;
  if (NarrowCube(AFilters, ACubeName)) {
    StartSliceOutput();
    result = ChartBitmap(AChartType, true);
    if (!result.empty()) MarkSliceReady();
  }
  return result;
}

TByteDynArray TCubeContainer::GetCubeIcon(const std::string& ACubeName) {
  const TTrimAtEnd trim(Settings());
  TByteDynArray result;
  if (const TCubeInfo* info = CubeList.FindByID(ACubeName)) {
    const int index = info->CubeIconIndex;
    if (index < 0 || index >= plat::gfx::kCubeIconCount)
      WriteLog("Cube [" + ACubeName + "] has no icon " + std::to_string(index), kdWarning);
    else
      result = plat::gfx::CubeIconJPEG(index);
  }
  return result;
}

TByteDynArray TCubeContainer::GetCubePreviewAsHtml(const std::string& ACubeName) {
  const TTrimAtEnd trim(Settings());
  TByteDynArray result;
  if (CubeExists(ACubeName)) {
    OpenCubeMinimal(ACubeName);
    result = DoExport(TCubeReportType::rtHTML);
  }
  return result;
}
