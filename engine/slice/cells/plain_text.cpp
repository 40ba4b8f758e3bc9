// Plain text of a range of the pivot table: column headers, row headers and
// data captions as tab-separated lines, for the clipboard.

#include "engine/slice/cells/plain_text.h"

#include <algorithm>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/header_walk.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

namespace {

constexpr std::string_view cplLineBreak = "\r\n";

std::string JoinLines(const std::vector<std::string>& ALines) {
  std::string text;
  for (const std::string& line : ALines) {
    text += line;
    text += cplLineBreak;
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------- builders

TCustomAxisTextBuilder::TCustomAxisTextBuilder(TplxAxisContainer* AxisContainer,
                                               std::int32_t StartCell, std::int32_t StopCell,
                                               bool ACloneHeaders)
    : FAxisContainer(AxisContainer),
      FStartCell(StartCell),
      FStopCell(StopCell),
      FCloneHeaders(ACloneHeaders) {}

std::string& TCustomAxisTextBuilder::Line(std::int32_t i) {
  if (static_cast<std::int64_t>(FPlainText.size()) <= i)
    FPlainText.resize(static_cast<std::size_t>(i) + 1);
  return FPlainText[static_cast<std::size_t>(i)];
}

std::string TCustomAxisTextBuilder::Piece(const TplxSliceDrawHeader& ARec, bool AFirst,
                                          std::int32_t AExtraTabs) const {
  std::string piece = FCloneHeaders || AFirst ? ARec.Text : std::string();
  piece.append(static_cast<std::size_t>(std::max(AExtraTabs, 0)) + 1, '\t');
  return piece;
}

std::string TCustomAxisTextBuilder::BuildText() {
  FPlainText.clear();
  FAxisContainer->TraverseAxis(
      0, static_cast<std::int16_t>(FAxisContainer->VisibleLevelCount() - 1), FStartCell,
      [this](TplxAxisContainer* ASender, const TplxSliceDrawHeader& ARec) {
        return PlainTextProc(ASender, ARec);
      });
  // Only the separator goes: the last byte of a caption may be part of a
  // UTF-8 sequence.
  for (std::string& line : FPlainText)
    if (!line.empty() && line.back() == '\t') line.pop_back();
  return JoinLines(FPlainText);
}

bool TXAxisPlainTextBuilder::PlainTextProc(TplxAxisContainer* /*Sender*/,
                                           const TplxSliceDrawHeader& ARec) {
  const TplxCellRect& r = ARec.TreeRect;
  const std::int32_t p = r.Cell + FStartCell;
  if (p > FStopCell) return true;
  // Further columns the cell covers, up to the stop column.
  const std::int32_t extra = std::min(FStopCell - FStartCell, r.Cell + r.SizeCell - 1) - r.Cell;
  for (std::int32_t i = r.Level; i < r.Level + r.SizeLevel; ++i)
    Line(i) += Piece(ARec, i == r.Level, extra);
  return p >= FStopCell;
}

bool TYAxisPlainTextBuilder::PlainTextProc(TplxAxisContainer* /*Sender*/,
                                           const TplxSliceDrawHeader& ARec) {
  const TplxCellRect& r = ARec.TreeRect;
  const std::int32_t p = r.Cell + FStartCell;
  if (p > FStopCell) return true;
  // Rows past the stop row are not copied.
  const std::int32_t last = std::min(r.Cell + r.SizeCell - 1, FStopCell - FStartCell);
  for (std::int32_t i = r.Cell; i <= last; ++i) {
    // The walk gives a parent after its children: in front of them.
    std::string& line = Line(i);
    line.insert(0, Piece(ARec, i == r.Cell, r.SizeLevel - 1));
  }
  return p >= FStopCell;
}

// ---------------------------------------------------------------- axis and slice

std::string TplxAxisContainer::GetAsPlainText(std::int32_t AStartCell, std::int32_t AStopCell,
                                              bool ACloneHeaders) {
  if (this == Slice()->XAxisContainer())
    return TXAxisPlainTextBuilder(this, AStartCell, AStopCell, ACloneHeaders).BuildText();
  return TYAxisPlainTextBuilder(this, AStartCell, AStopCell, ACloneHeaders).BuildText();
}

namespace {

// The lines of a text whose every line ends in CR LF.
std::vector<std::string> SplitLines(const std::string& AText) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = AText.find(cplLineBreak); at != std::string::npos;
       at = AText.find(cplLineBreak, start)) {
    lines.push_back(AText.substr(start, at - start));
    start = at + cplLineBreak.size();
  }
  if (start < AText.size()) lines.push_back(AText.substr(start));
  return lines;
}

}  // namespace

std::string TplxSlice::GetAsPlainText(std::int32_t AStartRow, std::int32_t AStopRow,
                                      std::int32_t AStartCol, std::int32_t AStopCol,
                                      bool ACloneHeaders) {
  std::vector<std::string> lines =
      SplitLines(FXAxisContainer->GetAsPlainText(AStartCol, AStopCol, ACloneHeaders));
  // The column headers stand above the data columns, right of the row headers.
  const std::size_t headerLines = lines.size();
  const std::string indent(
      static_cast<std::size_t>(std::max<std::int16_t>(FYAxisContainer->VisibleLevelCount(), 0)),
      '\t');
  for (std::string& line : lines) line.insert(0, indent);
  // One line per data row, each read on its own so that a caption holding a
  // line break cannot shift the rows.
  for (std::int32_t row = AStartRow; row <= AStopRow; ++row) {
    std::string line = FMeasuresContainer->GetAsPlainText(row, row, AStartCol, AStopCol);
    if (line.ends_with(cplLineBreak)) line.resize(line.size() - cplLineBreak.size());
    lines.push_back(std::move(line));
  }
  const std::vector<std::string> rowHeaders =
      SplitLines(FYAxisContainer->GetAsPlainText(AStartRow, AStopRow, ACloneHeaders));
  for (std::size_t k = 0; k < rowHeaders.size() && headerLines + k < lines.size(); ++k)
    lines[headerLines + k].insert(0, rowHeaders[k] + '\t');
  return JoinLines(lines);
}
