// The grid as an HTML table.

#include "views/grid/html_export.h"

#include "engine/slice/cells/measure_cell.h"
#include "platform/xml/markup_text.h"
#include "views/grid/pivot_grid.h"

namespace plat::pivot {

namespace {

constexpr std::string_view kStyle =
    "table.pivot{border-collapse:collapse;font-family:\"DejaVu Sans\",Arial,sans-serif;"
    "font-size:10pt}\n"
    "table.pivot th,table.pivot td{border:1px solid #b0b0b0;padding:2px 6px;"
    "white-space:nowrap}\n"
    "table.pivot th{background:#eef1f5;font-weight:normal;text-align:left;vertical-align:top}\n"
    "table.pivot th.caption{background:#dde3ea;font-style:italic}\n"
    "table.pivot th.measure{font-weight:bold}\n"
    "table.pivot .total{font-weight:bold;background:#f4f4f4}\n"
    "table.pivot .grand{font-weight:bold;background:#e2e2e2}\n"
    "table.pivot .left{text-align:left}\n"
    "table.pivot .center{text-align:center}\n"
    "table.pivot .right,table.pivot .num{text-align:right}\n";

// Nothing is fetched and no script runs, whatever a caption holds.
constexpr std::string_view kPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'\">\n";

std::string_view AlignmentClass(TAlignment AAlignment) {
  switch (AAlignment) {
    case taRightJustify:
      return "right";
    case taCenter:
      return "center";
    default:
      return "left";
  }
}

class HtmlWriter {
 public:
  HtmlWriter(const PivotGrid& AGrid, Stream& AStream, bool AExcel, bool ARepeat)
      : FGrid(AGrid), FOut(AStream), FExcel(AExcel), FRepeat(ARepeat) {}

  void Document(const std::string& ATitle) {
    if (FExcel)
      FOut << "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
              "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
              "xmlns=\"http://www.w3.org/TR/REC-html40\">\n<head>\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
    else
      FOut << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    FOut << kPolicy << "<title>";
    FOut.Text(ATitle);
    FOut << "</title>\n<style>\n" << kStyle << "</style>\n</head>\n<body>\n";
    Table();
    FOut << "</body>\n</html>\n";
    FOut.Flush();
  }

 private:
  void Table() {
    const HeaderBlock& x = FGrid.ColumnHeader();
    const HeaderBlock& y = FGrid.RowHeader();
    FOut << (FExcel ? "<table class=\"pivot\" border=\"1\">\n" : "<table class=\"pivot\">\n");
    if (FGrid.HeaderRows() > 0) {
      FOut << "<thead>\n";
      for (std::int32_t l = 0; l < FGrid.HeaderRows(); ++l) {
        FOut << "<tr>";
        for (std::int32_t k = 0; k < FGrid.HeaderCols(); ++k) {
          // Level captions above the last row stand next to their headers.
          FOut << (l < FGrid.HeaderRows() - 1 ? "<th class=\"caption right\""
                                              : "<th class=\"caption\"")
               << (FExcel ? " x:str>" : ">");
          FOut.Text(FGrid.CornerCaption(l, k));
          FOut << "</th>";
        }
        for (std::int32_t p = 0; p < FGrid.ColCount(); ++p) Header(x, l, p, true);
        FOut << "</tr>\n";
      }
      FOut << "</thead>\n";
    }
    FOut << "<tbody>\n";
    for (std::int32_t r = 0; r < FGrid.RowCount(); ++r) {
      FOut << "<tr>";
      for (std::int32_t l = 0; l < y.Levels(); ++l) Header(y, l, r, false);
      for (std::int32_t c = 0; c < FGrid.ColCount(); ++c) Data(c, r);
      FOut << "</tr>\n";
    }
    FOut << "</tbody>\n</table>\n";
  }

  void Header(const HeaderBlock& ABlock, std::int32_t ALevel, std::int32_t APosition,
              bool AColumns) {
    const HeaderCell* cell = ABlock.CellAt(ALevel, APosition);
    if (cell == nullptr) {
      FOut << "<th></th>";
      return;
    }
    const bool starts = cell->Level == ALevel && cell->Position == APosition;
    if (!starts && !FRepeat) return;  // inside the span of a cell already written
    FOut << "<th class=\"" << (AColumns ? "col " : "row ") << AlignmentClass(cell->Alignment);
    if (cell->IsGrandTotal())
      FOut << " grand";
    else if (cell->IsTotal())
      FOut << " total";
    if (cell->IsMeasureCaption()) FOut << " measure";
    FOut << "\"";
    if (!FRepeat) {
      const std::int32_t rows = AColumns ? cell->LevelSpan : cell->PositionSpan;
      const std::int32_t cols = AColumns ? cell->PositionSpan : cell->LevelSpan;
      if (rows > 1) FOut << " rowspan=\"" << std::to_string(rows) << "\"";
      if (cols > 1) FOut << " colspan=\"" << std::to_string(cols) << "\"";
    }
    FOut << (FExcel ? " x:str>" : ">");
    FOut.Text(cell->Text);
    FOut << "</th>";
  }

  void Data(std::int32_t ACol, std::int32_t ARow) {
    const TplxMeasureCell cell = FGrid.DataCell(ACol, ARow);
    FOut << "<td class=\""
         << (cell.Alignment == taRightJustify ? std::string_view("num")
                                              : AlignmentClass(cell.Alignment));
    if (cell.IsGrandTotal)
      FOut << " grand";
    else if (cell.IsTotal)
      FOut << " total";
    FOut << "\"";
    if (FExcel && FGrid.DisplayAsOf(cell) == da_Value) {
      const ValueKind kind = KindOf(cell.Value);
      if (kind == ValueKind::Integer || kind == ValueKind::Float)
        FOut << " x:num=\"" << MachineText(cell.Value) << "\"";
    }
    FOut << ">";
    FOut.Text(cell.StrValue);
    FOut << "</td>";
  }

  const PivotGrid& FGrid;
  MarkupWriter FOut;
  bool FExcel;
  bool FRepeat;
};

std::string JoinedMeasureCaptions(const PivotGrid& AGrid) {
  std::string title;
  for (const std::string& caption : AGrid.MeasureCaptions()) {
    if (!title.empty()) title += ", ";
    title += caption;
  }
  return title;
}

}  // namespace

void HtmlExporter::Export(const PivotGrid& AGrid, Stream& AStream) const {
  HtmlWriter(AGrid, AStream, FFormat == hfExcel, FRepeatValues)
      .Document(FTitle.empty() ? JoinedMeasureCaptions(AGrid) : FTitle);
}

}  // namespace plat::pivot
