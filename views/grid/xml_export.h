#pragma once
// The XML exporter: the grid as an XML for Analysis multidimensional data
// set (format xfXMLA), the document an analysis server answers an MDX query
// with:
//
//   root (namespace urn:schemas-microsoft-com:xml-analysis:mddataset)
//     OlapInfo   the cube's name; per axis its hierarchies; the cell
//                properties VALUE and FORMATTED_VALUE
//     Axes       Axis0 (the columns) and Axis1 (the rows): one Tuple per
//                data column or row in display order, one Member per level
//                of the axis
//     CellData   one Cell per data cell that holds a value, CellOrdinal =
//                column + row * columns, with the typed Value and the
//                formatted text FmtValue
//
// Each level of an axis is a hierarchy named after its field (the measures
// level: after the measures' caption). A member is the position's value at
// that level ([Region].[North]), or the hierarchy's All member where the
// position is a total over the level (its caption: the total's text), or a
// measure ([Measures].[Sum of Amount]).

#include <string>

#include "views/grid/grid_exporter.h"

namespace views::grid {

enum TXMLFormat { xfXMLA };

class XmlExporter : public GridExporter {
 public:
  // xfXMLA, default extension "xml".
  XmlExporter() : GridExporter("xml") {}

  TXMLFormat Format() const { return FFormat; }
  void SetFormat(TXMLFormat AValue) { FFormat = AValue; }
  // The CubeName of CubeInfo; empty: the cube's caption.
  const std::string& CubeName() const { return FCubeName; }
  void SetCubeName(const std::string& AValue) { FCubeName = AValue; }

  void Export(const PivotGrid& AGrid, plat::Stream& AStream) const override;

 private:
  TXMLFormat FFormat = xfXMLA;
  std::string FCubeName;
};

}  // namespace views::grid
