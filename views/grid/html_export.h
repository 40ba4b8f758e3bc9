#pragma once
// The HTML exporter: the grid as one table. The column headers and the
// corner form the table head; every body row holds the row header cells
// that start in it and the data cells. Header cells span their rectangles
// (rowspan, colspan) unless RepeatValues is on, which gives every slot a
// cell of its own with the value repeated. Totals and grand totals carry
// the classes "total" and "grand", data cells their alignment ("num" for
// right-aligned numbers). Values never wrap; header texts longer than 32
// characters ("wrap") wrap within 24em. Where no record passes the
// filters, a last row says so under the level captions. Every text is
// escaped; the document declares UTF-8, holds no script and forbids
// scripts through its content policy.
//
// hfHTML writes an HTML5 document with a style sheet. hfExcel writes the
// HTML that office programs open as a sheet or a document (the desktop's
// Word export): their namespaces, a border on the table, headers marked as
// text (x:str) and each data cell that shows its value marked with that
// value (x:num), so a number stays a number there.

#include <string>

#include "views/grid/grid_exporter.h"

namespace views::grid {

enum THTMLFormat { hfHTML, hfExcel };

class HtmlExporter : public GridExporter {
 public:
  // hfHTML, values not repeated, default extension "HTML".
  HtmlExporter() : GridExporter("HTML") {}

  THTMLFormat Format() const { return FFormat; }
  void SetFormat(THTMLFormat AValue) { FFormat = AValue; }
  bool RepeatValues() const { return FRepeatValues; }
  void SetRepeatValues(bool AValue) { FRepeatValues = AValue; }
  // The document's title; empty: the captions of the visible measures.
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& AValue) { FTitle = AValue; }

  void Export(const PivotGrid& AGrid, plat::Stream& AStream) const override;

 private:
  THTMLFormat FFormat = hfHTML;
  bool FRepeatValues = false;
  std::string FTitle;
};

}  // namespace views::grid
