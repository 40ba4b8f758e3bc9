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
// level: after the measures' caption, which is the measures' alone: a
// field of that caption, letter case ignored, is numbered as fields of one
// caption are, "Measures 2"). A member is the position's value at that
// level ([Region].[North]), or the hierarchy's All member where the
// position is a total over the level, or the member of the function of an
// additional total there ([Region].[All Maximum]), or a measure
// ([Measures].[Sum of Amount]). A unique name has one caption wherever it
// stands: the All member of an axis's first field is the "Grand total",
// that of a deeper field the "Total" under every parent and in the grand
// total alike.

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
